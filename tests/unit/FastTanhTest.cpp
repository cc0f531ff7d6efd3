/*
 * Checks fastTanh() against std::tanh() within four units of relative rounding error, then at
 * zero, in saturation and at the infinities. Where the AVX2 build is enabled, the last test runs
 * the same input through the four-lane and two-lane forms and demands identical bits. It skips
 * itself on a processor without AVX2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/CpuFeatures.h"
#include "dsp/FastTanh.h"

#if K417_HAS_AVX_DISPATCH
#include <immintrin.h>
#endif

TEST (FastTanhTest, MatchesStdTanhToAFewUlps)
{
    // Dense logarithmic sweep from subnormal-adjacent to saturated arguments,
    // both signs, across the 0.625 switch between the two approximations.
    constexpr double ulp = std::numeric_limits<double>::epsilon();
    double worst = 0.0;

    // Growing by 0.07 % a step gives about a million magnitudes. Zero is never reached, so the
    // division by the expected value below is defined.
    for (double magnitude = 1e-300; magnitude < 40.0; magnitude *= 1.0007)
    {
        for (double x : { magnitude, -magnitude })
        {
            const double expected = std::tanh (x);
            const double relative = std::abs (fastTanh (x) - expected) / std::abs (expected);
            worst = std::max (worst, relative);
            ASSERT_LE (relative, 4.0 * ulp) << x;
        }
    }

    for (double x : { 0.6249999999999999, 0.625, 0.6250000000000001, 19.0, 19.1, 22.0, 44.0 })
        EXPECT_LE (std::abs (fastTanh (x) - std::tanh (x)), 4.0 * ulp * std::tanh (x)) << x;

    EXPECT_LE (worst, 4.0 * ulp);
}

TEST (FastTanhTest, ExactAtZeroAndSaturatedAtTheEnds)
{
    EXPECT_EQ (fastTanh (0.0), 0.0);
    // -0.0 == 0.0 is true, so an equality check couldn't see a lost sign.
    EXPECT_TRUE (std::signbit (fastTanh (-0.0)));
    EXPECT_EQ (fastTanh (30.0), 1.0);
    EXPECT_EQ (fastTanh (-30.0), -1.0);
    EXPECT_EQ (fastTanh (1e300), 1.0);
    EXPECT_EQ (fastTanh (std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ (fastTanh (-std::numeric_limits<double>::infinity()), -1.0);
    EXPECT_EQ (fastTanh (1e-200), 1e-200);
}

#if K417_FAST_TANH_SSE2 && K417_HAS_AVX_DISPATCH
namespace
{
    // Must run only after cpuHasAvx2() has said yes. The unaligned load and store accept any
    // offset into the vector.
    K417_TARGET_AVX2 void fourLanes (const double* x, double* y)
    {
        __m256d result;
        fastTanhLanes<__m256d, __m256i> (_mm256_loadu_pd (x), result);
        _mm256_storeu_pd (y, result);
    }
}

TEST (FastTanhTest, FourLanesGiveTheTwoLaneResultToTheBit)
{
    if (! cpuHasAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";

    // Each lane on its own, whatever its neighbours hold: both branches, the
    // switch between them, the cap, signed zeros and the infinities.
    std::vector<double> x;
    // The third value closes in on the switch from above: 0.625625 at magnitude 1, huge at tiny
    // magnitudes.
    for (double magnitude = 1e-300; magnitude < 60.0; magnitude *= 1.003)
        x.insert (x.end(), { magnitude, -magnitude, 0.625 * (1.0 + 1e-3 / magnitude) });
    x.insert (x.end(),
              { 0.0, -0.0, 0.6249999999999999, 0.625, 22.0, 44.0, std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity() });
    // The loop below reads four values at a time and would otherwise run past the end.
    while (x.size() % 4 != 0)
        x.push_back (0.5);

    for (size_t i = 0; i < x.size(); i += 4)
    {
        double wide[4];
        fourLanes (x.data() + i, wide);

        for (size_t k = 0; k < 4; k += 2)
        {
            double narrow[2];
            _mm_storeu_pd (narrow, fastTanh2 (_mm_loadu_pd (x.data() + i + k)));
            ASSERT_EQ (std::memcmp (narrow, wide + k, sizeof (narrow)), 0) << x[i + k] << " " << x[i + k + 1];
        }
    }
}
#endif
