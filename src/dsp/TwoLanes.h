#pragma once

#include <cmath>
#include <cstdint>
#include <emmintrin.h>

#include "dsp/LanesInline.h"

// Two doubles as the two lanes of one SSE2 register, for the compressor's
// per-sample loop: lane 0 is the first channel, lane 1 the second. Each
// operation does, in each lane, what the scalar operator does, in the same
// order, so arithmetic written on lanes gives the scalar result to the bit.
// exp and log are our own (the C library has no two-lane form on the SSE2
// baseline): within one unit in the last place of the exact value, as the
// library's are, so the two agree to a unit or two.
struct TwoLanes
{
    __m128d v;

    TwoLanes() noexcept : v (_mm_setzero_pd()) {}
    TwoLanes (__m128d x) noexcept : v (x) {}
    TwoLanes (double x) noexcept : v (_mm_set1_pd (x)) {}
    TwoLanes (double lane0, double lane1) noexcept : v (_mm_set_pd (lane1, lane0)) {}

    static TwoLanes load (const double* lane0, const double* lane1) noexcept
    {
        return _mm_loadh_pd (_mm_load_sd (lane0), lane1);
    }

    void store (double* lane0, double* lane1) const noexcept
    {
        _mm_store_sd (lane0, v);
        _mm_storeh_pd (lane1, v);
    }

    double lane0() const noexcept { return _mm_cvtsd_f64 (v); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    // The lanes exchanged.
    TwoLanes swapped() const noexcept { return _mm_shuffle_pd (v, v, 1); }

    TwoLanes& operator+= (TwoLanes o) noexcept { return v = _mm_add_pd (v, o.v), *this; }
    TwoLanes& operator-= (TwoLanes o) noexcept { return v = _mm_sub_pd (v, o.v), *this; }
    TwoLanes& operator*= (TwoLanes o) noexcept { return v = _mm_mul_pd (v, o.v), *this; }
};

inline TwoLanes operator+ (TwoLanes a, TwoLanes b) noexcept { return _mm_add_pd (a.v, b.v); }
inline TwoLanes operator- (TwoLanes a, TwoLanes b) noexcept { return _mm_sub_pd (a.v, b.v); }
inline TwoLanes operator* (TwoLanes a, TwoLanes b) noexcept { return _mm_mul_pd (a.v, b.v); }
inline TwoLanes operator/ (TwoLanes a, TwoLanes b) noexcept { return _mm_div_pd (a.v, b.v); }
inline TwoLanes operator- (TwoLanes a) noexcept { return _mm_xor_pd (a.v, _mm_set1_pd (-0.0)); }

// A per-lane condition: all bits set in a lane where it holds.
struct LaneMask
{
    __m128d m;

    static LaneMask allLanes() noexcept { return { _mm_castsi128_pd (_mm_set1_epi32 (-1)) }; }

    bool any() const noexcept { return _mm_movemask_pd (m) != 0; }
    bool all() const noexcept { return _mm_movemask_pd (m) == 3; }
};

inline LaneMask operator<(TwoLanes a, TwoLanes b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
inline LaneMask operator<= (TwoLanes a, TwoLanes b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
inline LaneMask operator> (TwoLanes a, TwoLanes b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
inline LaneMask operator>= (TwoLanes a, TwoLanes b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
inline LaneMask operator== (TwoLanes a, TwoLanes b) noexcept { return { _mm_cmpeq_pd (a.v, b.v) }; }
inline LaneMask operator&& (LaneMask a, LaneMask b) noexcept { return { _mm_and_pd (a.m, b.m) }; }
inline LaneMask operator|| (LaneMask a, LaneMask b) noexcept { return { _mm_or_pd (a.m, b.m) }; }
inline LaneMask operator!(LaneMask a) noexcept { return { _mm_xor_pd (a.m, LaneMask::allLanes().m) }; }

// Per lane: condition ? a : b.
inline TwoLanes select (LaneMask condition, TwoLanes a, TwoLanes b) noexcept
{
    return _mm_or_pd (_mm_and_pd (condition.m, a.v), _mm_andnot_pd (condition.m, b.v));
}

// std::min (a, b) and std::max (a, b) per lane, to the bit (they return a
// when the two compare equal or either is a NaN).
inline TwoLanes minOf (TwoLanes a, TwoLanes b) noexcept { return _mm_min_pd (b.v, a.v); }
inline double minOf (double a, double b) noexcept { return b < a ? b : a; }
inline double maxOf (double a, double b) noexcept { return a < b ? b : a; }
inline TwoLanes maxOf (TwoLanes a, TwoLanes b) noexcept { return _mm_max_pd (b.v, a.v); }
inline TwoLanes clampTo (TwoLanes x, TwoLanes lo, TwoLanes hi) noexcept { return minOf (maxOf (x, lo), hi); }
inline TwoLanes sqrt (TwoLanes a) noexcept { return _mm_sqrt_pd (a.v); }
inline TwoLanes abs (TwoLanes a) noexcept { return _mm_andnot_pd (_mm_set1_pd (-0.0), a.v); }

namespace two_lanes_detail
{
    // 2^(j / 128) for j = 0..127: the nearest double's bits, and what it
    // misses, relative.
    constexpr int expTableBits = 7;
    constexpr int expTableSize = 1 << expTableBits;

    struct ExpTable
    {
        alignas (16) double entries[expTableSize][2]; // bits of the nearest double (as a double), relative tail

        ExpTable() noexcept
        {
            for (int j = 0; j < expTableSize; ++j)
            {
                const long double exact = std::exp2 ((long double) j / expTableSize);
                const double nearest = (double) exact;
                entries[j][0] = nearest;
                entries[j][1] = (double) ((exact - (long double) nearest) / (long double) nearest);
            }
        }
    };

    inline const ExpTable expTable;

    // exp, expm1 and log are written once on the compiler's vector types, for
    // any number of lanes: TwoLanes uses the two-lane form, a loop compiled
    // for AVX2 may take four lanes at once (FourLanes.h). Every lane computes
    // the same operations in the same order, so every lane count gives the
    // same result to the bit. V holds doubles, Bits the same lanes as
    // unsigned 64-bit integers. The vectors go by reference: a four-lane form
    // is compiled as part of its AVX2 caller and never crosses a call.
    template <typename V>
    struct BitsFor
    {
        typedef unsigned long long type __attribute__ ((vector_size (sizeof (V))));
    };

    template <typename V>
    using BitsOf = typename BitsFor<V>::type;

    // e^x = power (1 + p) with x split into k ln2 / 128 + r, |r| <= ln2 / 256:
    // power = 2^(k / 128) from the table's value of 2^(k mod 128 / 128), p
    // the table's tail plus the Taylor polynomial of e^r - 1 to r^5 (its
    // error is below 2^-60 on that range). For x in -708..709.7.
    template <typename V>
    K417_LANES_INLINE void expParts (const V& x, V& power, V& p) noexcept
    {
        using Bits = BitsOf<V>;
        constexpr int lanes = (int) (sizeof (V) / sizeof (double));
        constexpr double scale = 184.66496523378731;   // 128 / ln2
        constexpr double shifter = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to a whole number
        // ln2 / 128 in two parts; the first has enough trailing zero bits
        // that k times it is exact for every k in range.
        constexpr double ln2High = 0x1.62e42fefa0000p-8, ln2Low = 0x1.cf79abc9e3b3ap-47;

        const V shifted = x * scale + shifter;
        const V k = shifted - shifter;
        const V r = (x - k * ln2High) - k * ln2Low;

        // The low bits of the shifted value hold k (two's complement); k / 128,
        // rounded down, goes into the exponent field.
        const Bits kBits = (Bits) shifted;
        const Bits exponent = (kBits >> expTableBits) << 52;
        V entry {}, tail {}; // every lane is set below
        for (int lane = 0; lane < lanes; ++lane)
        {
            const double* e = expTable.entries[(int) kBits[lane] & (expTableSize - 1)];
            entry[lane] = e[0];
            tail[lane] = e[1];
        }
        power = (V) ((Bits) entry + exponent);

        // p = tail + r + r^2 (1/2 + r/6) + r^4 (1/24 + r/120)
        const V r2 = r * r;
        const V r4 = r2 * r2;
        const V p23 = 0.5 + r * (1.0 / 6.0);
        const V p45 = 1.0 / 24.0 + r * (1.0 / 120.0);
        p = ((tail + r) + r2 * p23) + r4 * p45;
    }

    // e^x per lane (see exp below).
    template <typename V>
    K417_LANES_INLINE void expLanes (const V& x, V& result) noexcept
    {
        V power, p;
        expParts (x, power, p);
        result = power + power * p;
    }

    // e^x - 1 per lane (see expm1 below).
    template <typename V>
    K417_LANES_INLINE void expm1Lanes (const V& x, V& result) noexcept
    {
        V power, p;
        expParts (x, power, p);
        result = (power - 1.0) + power * p;
    }

    // The natural logarithm per lane, of a positive normal number or
    // +infinity (callers floor their argument). x = 2^k m with m in
    // [sqrt(1/2), sqrt(2)); ln m = 2 atanh (f / (2 + f)) for f = m - 1, by the
    // classic minimax series of fdlibm's log (error below 2^-58.45),
    // recombined as fdlibm does so the result stays within one unit in the
    // last place. The coefficients and the recombination come from fdlibm's
    // e_log.c, which carries this notice:
    //   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
    //   Developed at SunSoft, a Sun Microsystems, Inc. business.
    //   Permission to use, copy, modify, and distribute this software is freely
    //   granted, provided that this notice is preserved.
    template <typename V>
    K417_LANES_INLINE void logLanes (const V& x, V& result) noexcept
    {
        using Bits = BitsOf<V>;
        const Bits bits = (Bits) x;
        // Moves m's lower bound sqrt(1/2) to the bottom of the mantissa range.
        const Bits shiftedBits = bits + (0x3ff0000000000000ull - 0x3fe6a09e667f3bcdull);
        const Bits mantissaBits = (shiftedBits & 0x000fffffffffffffull) + 0x3fe6a09e667f3bcdull;
        // The exponent field (0..2047) as a double: or-ed into 2^52, less 2^52 and the bias.
        const V k = (V) ((shiftedBits >> 52) | 0x4330000000000000ull) - (4503599627370496.0 + 1023.0);

        const V f = (V) mantissaBits - 1.0;
        const V s = f / (2.0 + f);
        const V z = s * s;
        const V w = z * z;

        constexpr double lg1 = 6.666666666666735130e-01, lg2 = 3.999999999940941908e-01, lg3 = 2.857142874366239149e-01,
                         lg4 = 2.222219843214978396e-01, lg5 = 1.818357216161805012e-01, lg6 = 1.531383769920937332e-01,
                         lg7 = 1.479819860511658591e-01;
        const V t1 = w * (lg2 + w * (lg4 + w * lg6));
        const V t2 = z * (lg1 + w * (lg3 + w * (lg5 + w * lg7)));
        const V R = t2 + t1;
        const V hfsq = (0.5 * f) * f;

        constexpr double ln2High = 6.93147180369123816490e-01, ln2Low = 1.90821492927058770002e-10;
        // k ln2High - ((hfsq - (s (hfsq + R) + k ln2Low)) - f)
        const V inner = hfsq - (s * (hfsq + R) + k * ln2Low);
        const V y = k * ln2High - (inner - f);

        const Bits infinite = (Bits) (x == HUGE_VAL);
        result = (V) ((infinite & bits) | (~infinite & (Bits) y));
    }
}

// e^x per lane, within 0.51 units in the last place, for x in -708..709.7
// (beyond, the exponent field does not hold the power; a NaN stays a NaN).
// Every caller's argument is bounded well inside.
K417_LANES_INLINE TwoLanes exp (TwoLanes x) noexcept
{
    TwoLanes result;
    two_lanes_detail::expLanes (x.v, result.v);
    return result;
}

// e^x - 1 per lane on the same range, accurate relative to the result also
// near 0 (where the power is 1 exactly and the result is p).
K417_LANES_INLINE TwoLanes expm1 (TwoLanes x) noexcept
{
    TwoLanes result;
    two_lanes_detail::expm1Lanes (x.v, result.v);
    return result;
}

// tanh per lane: e / (e + 2) for e = expm1 (2 |x|), with the sign of x; 2|x|
// is capped at 44, where tanh is 1 to the last bit. A NaN stays a NaN.
K417_LANES_INLINE TwoLanes tanh (TwoLanes x) noexcept
{
    const __m128d sign = _mm_and_pd (x.v, _mm_set1_pd (-0.0));
    const __m128d a = _mm_andnot_pd (_mm_set1_pd (-0.0), x.v);
    const TwoLanes e = expm1 (TwoLanes (_mm_min_pd (_mm_set1_pd (44.0), _mm_add_pd (a, a))));
    return _mm_or_pd (sign, _mm_div_pd (e.v, _mm_add_pd (e.v, _mm_set1_pd (2.0))));
}

// The natural logarithm per lane, of a positive normal number or +infinity
// (callers floor their argument), within one unit in the last place.
K417_LANES_INLINE TwoLanes log (TwoLanes x) noexcept
{
    TwoLanes result;
    two_lanes_detail::logLanes (x.v, result.v);
    return result;
}
