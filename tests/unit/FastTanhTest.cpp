#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/FastTanh.h"

TEST (FastTanhTest, MatchesStdTanhToAFewUlps)
{
    // Dense logarithmic sweep from subnormal-adjacent to saturated arguments,
    // both signs, across the 0.625 switch between the two approximations.
    constexpr double ulp = std::numeric_limits<double>::epsilon();
    double worst = 0.0;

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
    EXPECT_TRUE (std::signbit (fastTanh (-0.0)));
    EXPECT_EQ (fastTanh (30.0), 1.0);
    EXPECT_EQ (fastTanh (-30.0), -1.0);
    EXPECT_EQ (fastTanh (1e300), 1.0);
    EXPECT_EQ (fastTanh (std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ (fastTanh (-std::numeric_limits<double>::infinity()), -1.0);
    EXPECT_EQ (fastTanh (1e-200), 1e-200);
}
