#include <gtest/gtest.h>

#include "dsp/CompressorCurves.h"

#include <cmath>

namespace
{
    struct GainCase
    {
        double level;
        int ratio;
        double vth;
        double expected;
        double tolerance;
    };

    // Harmonic amplitudes (sine coefficients, odd, and the cosine coefficient of
    // the second harmonic) of the shaper polynomial driven by a full-scale sine
    // u = c0 sin(theta).
    struct Harmonics
    {
        double h1, h2, h3, h5, h7;
    };

    Harmonics harmonicsAtFullScale (const ShaperRecord& r)
    {
        constexpr int steps = 4096;
        Harmonics h {};
        for (int i = 0; i < steps; ++i)
        {
            const double theta = 2.0 * M_PI * (i + 0.5) / steps;
            const double y = evaluateShaper (r, r.c0 * std::sin (theta));
            h.h1 += y * std::sin (theta);
            h.h2 += y * std::cos (2.0 * theta);
            h.h3 += y * std::sin (3.0 * theta);
            h.h5 += y * std::sin (5.0 * theta);
            h.h7 += y * std::sin (7.0 * theta);
        }
        const double scale = 2.0 / steps;
        return { h.h1 * scale, h.h2 * scale, h.h3 * scale, h.h5 * scale, h.h7 * scale };
    }
}

TEST (CompressorCurves, GainCurveFollowsTheTable)
{
    const GainCase cases[] = {
        // "5:1" at Vth 0: the breakpoints, the segments between and the bend above -9 dB.
        { -21.0, 2, 0.0, 0.0, 1e-12 },
        { -18.0, 2, 0.0, -0.915, 1e-12 },
        { -15.0, 2, 0.0, -1.83, 1e-12 },
        { -12.0, 2, 0.0, -4.105, 1e-12 },
        { -9.0, 2, 0.0, -6.38, 1e-12 },
        { -3.0, 2, 0.0, -10.724, 5e-4 },
        { 0.0, 2, 0.0, -12.553, 5e-4 },
        // Below -21 dB the -21 dB value is scaled linearly down to 0 at -35 dB.
        { -28.0, 0, -25.0, -11.41, 1e-12 },
        { -35.0, 0, -25.0, 0.0, 0.0 },
        { -60.0, 0, -25.0, 0.0, 0.0 },
        { -25.0, 3, -5.0, -1.39 * 10.0 / 14.0, 1e-12 },
        // Other ratios and Vth columns.
        { -18.0, 4, -10.0, -4.49, 1e-12 },
        { -9.0, 1, 5.0, -3.89, 1e-12 },
        { -15.0, 0, 10.0, -0.09, 1e-12 },
        { -15.0, 3, -20.0, -18.45, 1e-12 },
        // Vth between columns snaps to the nearest column; outside the range it clamps.
        { -15.0, 2, -1.0, -1.83, 1e-12 },
        { -15.0, 2, 2.4, -1.83, 1e-12 },
        { -15.0, 2, 3.0, -0.47, 1e-12 },
        { -15.0, 2, -40.0, -25.77, 1e-12 },
        { -15.0, 2, 30.0, 0.0, 1e-12 },
        // "Linear" (and anything past the table) never reduces.
        { -3.0, 5, -25.0, 0.0, 0.0 },
        { 20.0, 5, -25.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (gainCurve (c.level, c.ratio, c.vth), c.expected, c.tolerance)
            << "level " << c.level << " ratio " << c.ratio << " vth " << c.vth;
}

TEST (CompressorCurves, GainCurveBendsIntoALimitTwelveDecibelsBeyondTheLastBreakpoint)
{
    // "Limit" at Vth -25: -9 dB gives -34.56, and far above it the curve tends to -46.56.
    EXPECT_NEAR (gainCurve (200.0, 0, -25.0), -34.56 - 12.0, 1e-9);
    EXPECT_TRUE (std::isfinite (gainCurve (1.0e300, 0, -25.0)));

    // Continuous at -9 dB and as steep as the last segment there.
    const double below = gainCurve (-9.0 - 1e-6, 2, 0.0);
    const double above = gainCurve (-9.0 + 1e-6, 2, 0.0);
    EXPECT_NEAR ((above - below) / 2e-6, (-6.38 + 1.83) / 6.0, 1e-4);
}

TEST (CompressorCurves, ShaperRowsAtTheBreakpoints)
{
    const auto at9 = shaperCurve (-9.0);
    EXPECT_DOUBLE_EQ (at9.c0, 0.04975);
    EXPECT_DOUBLE_EQ (at9.c5, 2020330.0);
    EXPECT_DOUBLE_EQ (shaperCurve (12.0).c4, -8094.69);

    const auto at15 = shaperCurve (-15.0);
    EXPECT_DOUBLE_EQ (at15.c0, 0.02494);
    EXPECT_DOUBLE_EQ (at15.c1, 0.99731);
    EXPECT_NEAR (at15.c2, 0.0375088, 1e-15);
    EXPECT_NEAR (at15.c4, -51162.5, 1e-9);
    EXPECT_NEAR (at15.c5, 75823100.0, 1e-6);

    const auto at21 = shaperCurve (-21.0);
    EXPECT_DOUBLE_EQ (at21.c0, 0.01772);
    EXPECT_DOUBLE_EQ (at21.c1, 0.99449);
    EXPECT_DOUBLE_EQ (at21.c3, 44.9207);
    EXPECT_DOUBLE_EQ (at21.c5, 813575000.0);
    EXPECT_DOUBLE_EQ (at21.fade, 1.0);
}

TEST (CompressorCurves, ShaperInterpolatesClipLinearlyAndCoefficientsGeometrically)
{
    const auto mid = shaperCurve (-18.0);
    EXPECT_NEAR (mid.c0, (0.01772 + 0.02494) / 2.0, 1e-15);
    EXPECT_NEAR (mid.c1, (0.99449 + 0.99731) / 2.0, 1e-15);
    EXPECT_NEAR (mid.c2, std::sqrt (0.0101757 * 0.0375088), 1e-15);
    EXPECT_NEAR (mid.c3, std::sqrt (44.9207 * 10.8988), 1e-12);
    EXPECT_NEAR (mid.c4, -std::sqrt (305717.0 * 51162.5), 1e-8);
    EXPECT_NEAR (mid.c5, std::sqrt (813575000.0 * 75823100.0), 1e-4);

    const auto upper = shaperCurve (-11.0); // two thirds of the way from -15 to -9
    EXPECT_NEAR (upper.c3, 10.8988 * std::pow (12.7213 / 10.8988, 2.0 / 3.0), 1e-12);

    // Mixed signs or a zero fall back to linear interpolation.
    EXPECT_NEAR (interpolateCoefficient (-2.0, 4.0, std::log (2.0), std::log (4.0), 0.25), -0.5, 1e-15);
    EXPECT_NEAR (interpolateCoefficient (0.0, 4.0, 0.0, std::log (4.0), 0.25), 1.0, 1e-15);
    EXPECT_NEAR (interpolateCoefficient (-1.0, -4.0, 0.0, std::log (4.0), 0.5), -2.0, 1e-15);
}

TEST (CompressorCurves, BelowTheKneeHarmonicsScaleWithLevelAndTheFundamentalStays)
{
    // The transform keeps the full-scale fundamental and scales the second,
    // third, fifth and seventh harmonics by g, g^2, g^4 and g^6.
    const auto knee = shaperCurve (-21.0);
    const auto reference = harmonicsAtFullScale (knee);

    for (const double level : { -24.0, -27.0, -33.0 })
    {
        const double g = std::pow (10.0, (level + 21.0) / 20.0);
        const auto scaled = shaperCurve (level);
        ASSERT_DOUBLE_EQ (scaled.c0, knee.c0);
        const auto h = harmonicsAtFullScale (scaled);

        EXPECT_NEAR (h.h1, reference.h1, 1e-12 * std::abs (reference.h1) + 1e-15) << level;
        EXPECT_NEAR (h.h2, g * reference.h2, 1e-9 * std::abs (reference.h2)) << level;
        EXPECT_NEAR (h.h3, g * g * reference.h3, 1e-9 * std::abs (reference.h3)) << level;
        EXPECT_NEAR (h.h5, std::pow (g, 4.0) * reference.h5, 1e-9 * std::abs (reference.h5)) << level;
        EXPECT_NEAR (h.h7, std::pow (g, 6.0) * reference.h7, 1e-9 * std::abs (reference.h7)) << level;
    }
}

TEST (CompressorCurves, ShaperFadesOutBelowMinus45)
{
    EXPECT_DOUBLE_EQ (shaperCurve (-30.0).fade, 1.0);
    EXPECT_DOUBLE_EQ (shaperCurve (-45.0).fade, 1.0);
    EXPECT_NEAR (shaperCurve (-65.0).fade, 0.1, 1e-15);
    EXPECT_NEAR (shaperCurve (-300.0).fade, std::pow (10.0, -12.75), 1e-25);
    EXPECT_DOUBLE_EQ (driveCurve (-65.0).fade, 1.0);
}

TEST (CompressorCurves, DriveCurveAtKnownPoints)
{
    const auto at9 = driveCurve (-5.0);
    EXPECT_DOUBLE_EQ (at9.c0, 0.0775);
    EXPECT_DOUBLE_EQ (at9.c3, 6.88179);

    // Linear in every coefficient between the rows.
    const auto mid = driveCurve (-18.0);
    EXPECT_NEAR (mid.c0, (0.0613 + 0.0678) / 2.0, 1e-15);
    EXPECT_NEAR (mid.c2, (0.0600578 + 0.0646101) / 2.0, 1e-15);
    EXPECT_NEAR (mid.c4, (-10511.6 - 5626.71) / 2.0, 1e-9);
    EXPECT_NEAR (mid.c5, (1953970.0 + 853693.0) / 2.0, 1e-6);

    const auto at12 = driveCurve (-12.0);
    EXPECT_NEAR (at12.c3, (13.9404 + 6.88179) / 2.0, 1e-12);

    // At -21 dB the row itself; below it the shared knee transform of the drive row.
    const auto at21 = driveCurve (-21.0);
    EXPECT_DOUBLE_EQ (at21.c1, 0.97515);
    EXPECT_DOUBLE_EQ (at21.c5, 1953970.0);

    const auto below = driveCurve (-30.0);
    const auto expected = scaleCurveBelowKnee (at21, -30.0);
    EXPECT_DOUBLE_EQ (below.c1, expected.c1);
    EXPECT_DOUBLE_EQ (below.c3, expected.c3);
    EXPECT_NEAR (below.c2, 0.0600578 * std::pow (10.0, -9.0 / 20.0), 1e-15);
    EXPECT_NEAR (below.c5, 1953970.0 * std::pow (10.0, -54.0 / 20.0), 1e-9);
}

TEST (CompressorCurves, DriveAmountValuesAtTheEndsAndInBetween)
{
    const auto zero = driveValuesForAmount (0.0f);
    EXPECT_FLOAT_EQ (zero.mix, 0.03f);
    EXPECT_FLOAT_EQ (zero.gainDb, 0.5f);
    EXPECT_FLOAT_EQ (zero.trimDb, -0.15f);
    EXPECT_FLOAT_EQ (zero.peakBlend, 0.05f);

    const auto full = driveValuesForAmount (100.0f);
    EXPECT_FLOAT_EQ (full.mix, 0.28f);
    EXPECT_FLOAT_EQ (full.gainDb, 4.5f);
    EXPECT_EQ (full.trimDb, -0.15f - 2.1499998569488525f); // single precision, not -2.3 exactly
    EXPECT_FLOAT_EQ (full.peakBlend, 1.0f);

    const auto half = driveValuesForAmount (50.0f);
    const float c = std::pow (0.5f, 1.3f);
    EXPECT_FLOAT_EQ (half.mix, 0.25f * 0.25f + 0.03f);
    EXPECT_FLOAT_EQ (half.gainDb, 4.0f * c + 0.5f);
    EXPECT_FLOAT_EQ (half.peakBlend, 0.95f * c + 0.05f);

    // Out of range amounts clamp.
    EXPECT_FLOAT_EQ (driveValuesForAmount (250.0f).gainDb, 4.5f);
    EXPECT_FLOAT_EQ (driveValuesForAmount (-20.0f).mix, 0.03f);
}

TEST (CompressorCurves, StoreMaxMagnitudeKeepsTheDeeperValue)
{
    std::atomic<float> cell { -3.0f };
    storeMaxMagnitude (cell, -6.0f);
    EXPECT_EQ (cell.load(), -6.0f);

    cell.store (-9.0f);
    storeMaxMagnitude (cell, -6.0f);
    EXPECT_EQ (cell.load(), -9.0f);

    cell.store (0.0f);
    storeMaxMagnitude (cell, 0.0f);
    EXPECT_EQ (cell.load(), 0.0f);
    storeMaxMagnitude (cell, -0.5f);
    EXPECT_EQ (cell.exchange (0.0f), -0.5f);
    EXPECT_EQ (cell.load(), 0.0f);
}
