/*
 * Holds the two-lane exp, log, expm1, tanh, min, max and clamp to the standard library's results.
 * The accuracy tests go through worstOver, which feeds random pairs to a lane function and returns
 * the worst error under the measure it is given; the others compare chosen values or whole bit
 * patterns. Where AVX2 dispatch is compiled in, a last test compares the four-lane exp and log
 * with the two-lane ones bit for bit, and skips itself on a processor without AVX2. The random
 * generators have fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include "dsp/CpuFeatures.h"
#include "dsp/LanePairs.h"
#include "dsp/TwoLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

namespace
{
    // Distance in units in the last place between two finite doubles of the same sign.
    double ulpsApart (double a, double b)
    {
        // Catches 0.0 against -0.0, which are equal in value although their bit patterns lie far
        // apart.
        if (a == b)
            return 0.0;
        std::int64_t x, y;
        // Read as integers, the bit patterns of finite doubles of one sign are in numeric order,
        // so neighbours differ by 1: 1.0 against 1.0 + 2^-52 gives 1.
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return std::abs ((double) (x - y));
    }

    struct Range
    {
        const char* name;
        double low, high;
        bool logarithmic; // spread the arguments over the decades between low and high
    };

    // Largest difference of both lanes against the library over random
    // arguments of a range, with the lanes fed different arguments.
    template <typename Measure>
    double worstOver (const Range& range, const std::function<TwoLanes (TwoLanes)>& lanes,
                      const std::function<double (double)>& library, Measure measure)
    {
        std::mt19937_64 random (417);
        // A logarithmic range is drawn evenly in the exponent and turned back by exp below, so low
        // must be above zero. From 1.0e-30 to 1.0e6 each of the 36 decades gets about 1/36 of the
        // draws; drawn linearly, about nine in ten would lie above 1.0e5.
        std::uniform_real_distribution<double> spread (range.logarithmic ? std::log (range.low) : range.low,
                                                       range.logarithmic ? std::log (range.high) : range.high);
        double worst = 0.0;
        for (int i = 0; i < 20000; ++i)
        {
            const double a = range.logarithmic ? std::exp (spread (random)) : spread (random);
            const double b = range.logarithmic ? std::exp (spread (random)) : spread (random);
            const TwoLanes got = lanes (TwoLanes (a, b));
            worst = std::max (worst, measure (got.lane0(), library (a)));
            worst = std::max (worst, measure (got.lane1(), library (b)));
        }
        return worst;
    }
}

TEST (TwoLanes, ExpAndLogAgreeWithTheLibraryToAUnitInTheLastPlace)
{
    const auto ulps = [] (double got, double want) { return ulpsApart (got, want); };

    // The wide range stops at 700 because e^x overflows a double just below 710, and falls out of
    // the normal range near -708.
    for (const Range& r : { Range { "small", -0.01, 0.01, false }, Range { "gains", -6.0, 6.0, false },
                            Range { "wide", -700.0, 700.0, false } })
    {
        SCOPED_TRACE (r.name);
        EXPECT_LE (worstOver (
                       r, [] (TwoLanes x) { return exp (x); }, [] (double x) { return std::exp (x); }, ulps),
                   1.0);
    }

    for (const Range& r : { Range { "near one", 0.5, 2.0, false }, Range { "mean squares", 1.0e-30, 1.0e6, true },
                            Range { "extremes", 1.0e-300, 1.0e300, true } })
    {
        SCOPED_TRACE (r.name);
        EXPECT_LE (worstOver (
                       r, [] (TwoLanes x) { return log (x); }, [] (double x) { return std::log (x); }, ulps),
                   1.0);
    }
}

TEST (TwoLanes, Expm1StaysAccurateNearZeroAndTanhToTheLastBitOfOne)
{
    // Relative, because expm1 (1.0e-6) is itself about 1.0e-6: an absolute bound of 4.0e-16 would
    // let through a relative error of 4.0e-10.
    const auto relative = [] (double got, double want) { return std::abs (got - want) / std::abs (want); };
    EXPECT_LE (worstOver (
                   { "tiny", -1.0e-6, 1.0e-6, false }, [] (TwoLanes x) { return expm1 (x); },
                   [] (double x) { return std::expm1 (x); }, relative),
               4.0e-16);
    EXPECT_LE (worstOver (
                   { "small", -0.5, 2.0, false }, [] (TwoLanes x) { return expm1 (x); },
                   [] (double x) { return std::expm1 (x); }, relative),
               4.0e-16);

    // tanh: to within 2^-52 absolute everywhere (the gain curve adds it to
    // a table value), both signs, and exactly +-1 far out.
    const auto absolute = [] (double got, double want) { return std::abs (got - want); };
    EXPECT_LE (worstOver (
                   { "tanh", -30.0, 30.0, false }, [] (TwoLanes x) { return tanh (x); },
                   [] (double x) { return std::tanh (x); }, absolute),
               2.3e-16);
    // Both arguments are far past the point where tanh rounds to one. At 1.0e6 a quotient of two
    // plain exponentials would be infinity over infinity, a NaN.
    const TwoLanes far = tanh (TwoLanes (1.0e6, -400.0));
    EXPECT_EQ (far.lane0(), 1.0);
    EXPECT_EQ (far.lane1(), -1.0);
}

TEST (TwoLanes, SpecialValues)
{
    // exp(0) is 1 and log(1) is 0 exactly; log(+inf) is +inf; a NaN stays a NaN.
    const TwoLanes e = exp (TwoLanes (0.0, -0.0));
    EXPECT_EQ (e.lane0(), 1.0);
    EXPECT_EQ (e.lane1(), 1.0);
    const TwoLanes l = log (TwoLanes (1.0, HUGE_VAL));
    EXPECT_EQ (l.lane0(), 0.0);
    EXPECT_EQ (l.lane1(), HUGE_VAL);
    // The NaN sits in lane 0 here and in lane 1 for tanh, so each position is tried once.
    EXPECT_TRUE (std::isnan (exp (TwoLanes (std::nan (""), 0.0)).lane0()));
    EXPECT_TRUE (std::isnan (tanh (TwoLanes (0.0, std::nan (""))).lane1()));
    EXPECT_EQ (tanh (TwoLanes (0.0)).lane0(), 0.0);
}

TEST (TwoLanes, MinMaxAndClampMatchTheStandardOnesToTheBit)
{
    // std::min / std::max return their first argument on a tie or a NaN.
    const double values[] = { -1.0, 0.0, -0.0, 2.5, std::nan ("") };
    for (const double a : values)
        for (const double b : values)
        {
            // Bits are compared because == would call 0.0 and -0.0 the same and a NaN different
            // from itself. The order of arguments counts too: std::min (NaN, 2.5) is NaN, while
            // std::min (2.5, NaN) is 2.5.
            const auto bits = [] (double x)
            {
                std::uint64_t u;
                std::memcpy (&u, &x, sizeof u);
                return u;
            };
            EXPECT_EQ (bits (minOf (TwoLanes (a), TwoLanes (b)).lane0()), bits (std::min (a, b))) << a << " " << b;
            EXPECT_EQ (bits (maxOf (TwoLanes (a), TwoLanes (b)).lane0()), bits (std::max (a, b))) << a << " " << b;
            EXPECT_EQ (bits (clampTo (TwoLanes (a), TwoLanes (-0.5), TwoLanes (1.0)).lane0()),
                       bits (std::clamp (a, -0.5, 1.0)))
                << a;
        }
}

#if K417_HAS_AVX_DISPATCH
namespace
{
    // Both pairs of lanes through the four-lane forms, as the loop's AVX2
    // form takes them.
    K417_TARGET_AVX2 void fourLanes (const double* x, double* expOut, double* logOut)
    {
        TwoLanes a = TwoLanes::load (x, x + 1), b = TwoLanes::load (x + 2, x + 3);
        // The four-lane functions overwrite their arguments, so log needs copies taken before exp
        // runs.
        TwoLanes c = a, d = b;
        LanePairsWide::exp (a, b);
        LanePairsWide::log (c, d);
        a.store (expOut, expOut + 1);
        b.store (expOut + 2, expOut + 3);
        c.store (logOut, logOut + 1);
        d.store (logOut + 2, logOut + 3);
    }
}

TEST (TwoLanes, FourLanesGiveTheTwoLaneResultsToTheBit)
{
    // Has to come before the first call of fourLanes, which is built for AVX2 instructions.
    if (! cpuHasAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";

    // Each lane on its own, whatever its neighbours hold.
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> exponent (-700.0, 700.0), decades (-300.0, 300.0);
    for (int i = 0; i < 20000; ++i)
    {
        double e[4], l[4];
        for (int k = 0; k < 4; ++k)
        {
            // Even lanes span +-700 and odd ones only +-0.7, so neighbours usually differ widely
            // in size.
            e[k] = k % 2 == 0 ? exponent (random) : exponent (random) * 1.0e-3;
            l[k] = std::pow (10.0, decades (random));
        }
        // One infinity in the first round shows that it leaves the three finite lanes beside it
        // unchanged.
        if (i == 0)
            l[3] = HUGE_VAL;

        double wideExp[4], wideLog[4], ignored[4];
        // Each call computes both functions, so the half that does not suit the input, such as the
        // log of a negative exponent, goes to ignored.
        fourLanes (e, wideExp, ignored);
        fourLanes (l, ignored, wideLog);

        for (int k = 0; k < 4; k += 2)
        {
            // With k = 0 this checks lanes 0 and 1, with k = 2 lanes 2 and 3, each pair as 16 raw
            // bytes.
            double narrow[2];
            exp (TwoLanes::load (e + k, e + k + 1)).store (narrow, narrow + 1);
            ASSERT_EQ (std::memcmp (narrow, wideExp + k, sizeof (narrow)), 0) << e[k] << " " << e[k + 1];
            log (TwoLanes::load (l + k, l + k + 1)).store (narrow, narrow + 1);
            ASSERT_EQ (std::memcmp (narrow, wideLog + k, sizeof (narrow)), 0) << l[k] << " " << l[k + 1];
        }
    }
}
#endif
