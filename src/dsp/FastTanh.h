#pragma once

#include <cmath>

#include "dsp/LanesInline.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define K417_FAST_TANH_SSE2 1
#else
#define K417_FAST_TANH_SSE2 0
#endif

// Hyperbolic tangent of two doubles at once, to within a few units in the
// last place of std::tanh (relative), without a library call: a rational
// approximation below 0.625 and 1 - 2 / (exp(2|x|) + 1) above, with exp by
// range reduction to +-ln2/2 and a Pade approximant (the classic Cephes
// designs). The saturator calls it 16 times per stereo sample.
//
// The algorithm is written once, on the compiler's vector types, for any
// number of lanes: fastTanh2 is its SSE2 form; a function compiled for AVX
// gets the four-lane form from fastTanhLanes<__m256d, __m256i>. Each
// lane computes the same double operations in the same order, so every lane
// count gives the same result to the bit.

#if K417_FAST_TANH_SSE2
// The vectors are passed by reference: the four-lane form is compiled as
// part of its AVX caller and never crosses a call boundary.
template <typename V, typename Bits>
K417_LANES_INLINE void fastTanhLanes (const V& x, V& result) noexcept
{
    // A constant in every lane is V {} + c; a where a mask is set and b
    // elsewhere is (mask & a) | (~mask & b) on the bits.
    const V one = V {} + 1.0, two = V {} + 2.0;
    const long long signBit = (long long) 0x8000000000000000ull;

    const Bits sign = (Bits) x & signBit;
    const V a = (V) ((Bits) x & ~signBit);

    // exp(t) for t = 2|x|, capped where tanh is 1 to the last bit.
    const V doubled = a + a, cap = V {} + 44.0;
    const Bits belowCap = doubled < cap;
    const V t = (V) ((belowCap & (Bits) doubled) | (~belowCap & (Bits) cap));
    const double roundingMagic = 6755399441055744.0; // 1.5 x 2^52
    const V n = (t * 1.4426950408889634073599 + roundingMagic) - roundingMagic;
    V r = t - n * 6.93145751953125E-1;
    r = r - n * 1.42860682030941723212E-6;

    const V rr = r * r;
    V px = 1.26177193074810590878E-4 * rr + 3.02994407707441961300E-2;
    px = r * (px * rr + 9.99999999999999999910E-1);
    V qx = 3.00198505138664455042E-6 * rr + 2.52448340349684104192E-3;
    qx = qx * rr + 2.27265548208155028766E-1;
    qx = qx * rr + 2.00000000000000000009E0;
    const V expR = one + two * (px / (qx - px));

    // 2^n from its exponent bits (n is a whole number in 0..64).
    const Bits bits = (Bits) (n + (6755399441055744.0 + 1023.0)) << 52;
    const V e = expR * (V) bits;

    // Below 0.625: x + x^3 P(x^2) / Q(x^2); above: 1 - 2 / (e + 1). One
    // division serves both.
    const V z = a * a;
    V p = -9.64399179425052238628E-1 * z + -9.92877231001918586564E1;
    p = p * z + -1.61468768441708447952E3;
    V q = z + 1.12811678491632931402E2;
    q = q * z + 2.23548839060100448583E3;
    q = q * z + 4.84406305325125486048E3;

    const Bits small = a < 0.625;
    const V numerator = (V) ((small & (Bits) p) | (~small & (Bits) two));
    const V denominator = (V) ((small & (Bits) q) | (~small & (Bits) (e + one)));
    const V ratio = numerator / denominator;

    const V nearZero = a + (a * z) * ratio;
    const V farFromZero = one - ratio;

    result = (V) ((small & (Bits) nearZero) | (~small & (Bits) farFromZero) | sign);
}

inline __m128d fastTanh2 (__m128d x) noexcept
{
    __m128d result;
    fastTanhLanes<__m128d, __m128i> (x, result);
    return result;
}
#endif

inline double fastTanh (double x) noexcept
{
#if K417_FAST_TANH_SSE2
    return _mm_cvtsd_f64 (fastTanh2 (_mm_set_sd (x)));
#else
    return std::tanh (x);
#endif
}
