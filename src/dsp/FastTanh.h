#pragma once

#include <cmath>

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

#if K417_FAST_TANH_SSE2
inline __m128d fastTanh2 (__m128d x) noexcept
{
    const __m128d one = _mm_set1_pd (1.0), two = _mm_set1_pd (2.0);
    const __m128d signMask = _mm_set1_pd (-0.0);

    const __m128d sign = _mm_and_pd (x, signMask);
    const __m128d a = _mm_andnot_pd (signMask, x);

    // exp(t) for t = 2|x|, capped where tanh is 1 to the last bit.
    const __m128d t = _mm_min_pd (_mm_add_pd (a, a), _mm_set1_pd (44.0));
    const __m128d roundingMagic = _mm_set1_pd (6755399441055744.0); // 1.5 x 2^52
    const __m128d n =
        _mm_sub_pd (_mm_add_pd (_mm_mul_pd (t, _mm_set1_pd (1.4426950408889634073599)), roundingMagic), roundingMagic);
    __m128d r = _mm_sub_pd (t, _mm_mul_pd (n, _mm_set1_pd (6.93145751953125E-1)));
    r = _mm_sub_pd (r, _mm_mul_pd (n, _mm_set1_pd (1.42860682030941723212E-6)));

    const __m128d rr = _mm_mul_pd (r, r);
    __m128d px =
        _mm_add_pd (_mm_mul_pd (_mm_set1_pd (1.26177193074810590878E-4), rr), _mm_set1_pd (3.02994407707441961300E-2));
    px = _mm_mul_pd (r, _mm_add_pd (_mm_mul_pd (px, rr), _mm_set1_pd (9.99999999999999999910E-1)));
    __m128d qx =
        _mm_add_pd (_mm_mul_pd (_mm_set1_pd (3.00198505138664455042E-6), rr), _mm_set1_pd (2.52448340349684104192E-3));
    qx = _mm_add_pd (_mm_mul_pd (qx, rr), _mm_set1_pd (2.27265548208155028766E-1));
    qx = _mm_add_pd (_mm_mul_pd (qx, rr), _mm_set1_pd (2.00000000000000000009E0));
    const __m128d expR = _mm_add_pd (one, _mm_mul_pd (two, _mm_div_pd (px, _mm_sub_pd (qx, px))));

    // 2^n from its exponent bits (n is a whole number in 0..64).
    const __m128i bits =
        _mm_slli_epi64 (_mm_castpd_si128 (_mm_add_pd (n, _mm_set1_pd (6755399441055744.0 + 1023.0))), 52);
    const __m128d e = _mm_mul_pd (expR, _mm_castsi128_pd (bits));

    // Below 0.625: x + x^3 P(x^2) / Q(x^2); above: 1 - 2 / (e + 1). One
    // division serves both.
    const __m128d z = _mm_mul_pd (a, a);
    __m128d p =
        _mm_add_pd (_mm_mul_pd (_mm_set1_pd (-9.64399179425052238628E-1), z), _mm_set1_pd (-9.92877231001918586564E1));
    p = _mm_add_pd (_mm_mul_pd (p, z), _mm_set1_pd (-1.61468768441708447952E3));
    __m128d q = _mm_add_pd (z, _mm_set1_pd (1.12811678491632931402E2));
    q = _mm_add_pd (_mm_mul_pd (q, z), _mm_set1_pd (2.23548839060100448583E3));
    q = _mm_add_pd (_mm_mul_pd (q, z), _mm_set1_pd (4.84406305325125486048E3));

    const __m128d small = _mm_cmplt_pd (a, _mm_set1_pd (0.625));
    const __m128d numerator = _mm_or_pd (_mm_and_pd (small, p), _mm_andnot_pd (small, two));
    const __m128d denominator = _mm_or_pd (_mm_and_pd (small, q), _mm_andnot_pd (small, _mm_add_pd (e, one)));
    const __m128d ratio = _mm_div_pd (numerator, denominator);

    const __m128d nearZero = _mm_add_pd (a, _mm_mul_pd (_mm_mul_pd (a, z), ratio));
    const __m128d farFromZero = _mm_sub_pd (one, ratio);
    const __m128d result = _mm_or_pd (_mm_and_pd (small, nearZero), _mm_andnot_pd (small, farFromZero));

    return _mm_or_pd (result, sign);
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
