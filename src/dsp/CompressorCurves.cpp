#include "dsp/CompressorCurves.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Gain reduction (dB) per ratio index, at the detector levels -21, -15 and
    // -9 dB, for the Vth columns -25, -20, -15, -10, -5, 0, 5 and 10 dB.
    constexpr int numVthColumns = 8;

    constexpr double gainTable[numTabulatedRatios][3][numVthColumns] = {
        { { -22.82, -17.846, -12.916, -8.006, -3.136, 0.0, -0.12, -0.09 },
          { -28.78, -23.84, -18.91, -14.0, -9.13, -4.36, -0.12, -0.09 },
          { -34.56, -29.61, -24.67, -19.74, -14.83, -9.96, -5.16, -0.77 } },
        { { -21.59, -17.08, -12.16, -7.28, -2.47, 0.0, 0.0, -0.17 },
          { -27.41, -22.48, -17.56, -12.68, -7.87, -3.24, 0.0, -0.17 },
          { -32.95, -28.01, -23.08, -18.18, -13.32, -8.53, -3.89, -0.27 } },
        { { -20.78, -15.73, -10.86, -6.07, -1.42, 0.0, -0.47, 0.0 },
          { -25.77, -20.53, -15.66, -10.87, -6.22, -1.83, -0.47, 0.0 },
          { -30.51, -25.19, -20.35, -15.55, -10.82, -6.38, -1.61, -0.84 } },
        { { -19.11, -14.45, -9.8, -5.39, -1.39, 0.0, 0.0, -0.1 },
          { -23.24, -18.45, -13.8, -9.39, -5.39, -2.12, 0.0, -0.1 },
          { -27.02, -22.2, -17.47, -12.92, -8.65, -4.88, -1.83, -0.35 } },
        { { -15.34, -10.85, -6.67, -2.99, 0.0, -0.95, 0.0, -0.07 },
          { -18.3, -13.85, -9.67, -5.99, -2.93, -0.95, 0.0, -0.07 },
          { -19.41, -15.08, -11.12, -7.73, -4.82, -2.39, -0.59, -0.19 } },
    };

    // The table rearranged by column: values[ratio][column] = {T1, T2, T3}.
    struct GainColumns
    {
        double values[numTabulatedRatios][numVthColumns][3];

        constexpr GainColumns() noexcept : values()
        {
            for (int r = 0; r < numTabulatedRatios; ++r)
                for (int c = 0; c < numVthColumns; ++c)
                    for (int l = 0; l < 3; ++l)
                        values[r][c][l] = gainTable[r][l][c];
        }
    };

    constexpr GainColumns gainColumns;

    // Breakpoints of both shapers, at -21, -15 and -9 dB.
    constexpr double breakpointLevels[3] = { -21.0, -15.0, -9.0 };

    constexpr ShaperRecord shaperRows[3] = {
        { 0.01772, 0.99449, 0.0101757, 44.9207, -305717.0, 813575000.0, 1.0 },
        { 0.02494, 0.99731, 0.0375088, 10.8988, -51162.5, 75823100.0, 1.0 },
        { 0.04975, 0.99063, 0.0362441, 12.7213, -8094.69, 2020330.0, 1.0 },
    };

    constexpr ShaperRecord driveRows[3] = {
        { 0.0613, 0.97515, 0.0600578, 21.617, -10511.6, 1953970.0, 1.0 },
        { 0.0678, 0.9809, 0.0646101, 13.9404, -5626.71, 853693.0, 1.0 },
        { 0.0775, 0.98722, 0.0678779, 6.88179, -2225.31, 269693.0, 1.0 },
    };

    // ln|c2|..ln|c5| of the main shaper's rows, for the geometric interpolation;
    // computed once per process.
    struct LogRow { double c2, c3, c4, c5; };

    struct ShaperLogTable
    {
        LogRow rows[3];

        ShaperLogTable() noexcept
        {
            for (int i = 0; i < 3; ++i)
                rows[i] = { std::log (std::abs (shaperRows[i].c2)), std::log (std::abs (shaperRows[i].c3)),
                            std::log (std::abs (shaperRows[i].c4)), std::log (std::abs (shaperRows[i].c5)) };
        }
    };

    const ShaperLogTable shaperLogs;

    inline double lerp (double a, double b, double t) noexcept { return a + t * (b - a); }

    inline double interpolate (double a, double b, double lnA, double lnB, double t) noexcept
    {
        if (a != 0.0 && b != 0.0 && ((a > 0.0) == (b > 0.0)))
        {
            const double magnitude = std::exp (lnA + t * (lnB - lnA));
            return a > 0.0 ? magnitude : -magnitude;
        }

        return lerp (a, b, t);
    }

    // The curves between breakpoints i and i + 1. With the segment known at
    // compile time the rows are constants, so the sign tests of the
    // interpolation and the row differences fold away.
    template <int i>
    ShaperRecord shaperSegment (double level) noexcept
    {
        constexpr ShaperRecord a = shaperRows[i], b = shaperRows[i + 1];
        const auto& la = shaperLogs.rows[i];
        const auto& lb = shaperLogs.rows[i + 1];
        const double t = (level - breakpointLevels[i]) / (breakpointLevels[i + 1] - breakpointLevels[i]);

        ShaperRecord r;
        r.c0 = lerp (a.c0, b.c0, t);
        r.c1 = lerp (a.c1, b.c1, t);
        r.c2 = interpolate (a.c2, b.c2, la.c2, lb.c2, t);
        r.c3 = interpolate (a.c3, b.c3, la.c3, lb.c3, t);
        r.c4 = interpolate (a.c4, b.c4, la.c4, lb.c4, t);
        r.c5 = interpolate (a.c5, b.c5, la.c5, lb.c5, t);
        r.fade = 1.0;
        return r;
    }

    template <int i>
    ShaperRecord driveSegment (double level) noexcept
    {
        constexpr ShaperRecord a = driveRows[i], b = driveRows[i + 1];
        const double t = (level - breakpointLevels[i]) / (breakpointLevels[i + 1] - breakpointLevels[i]);

        ShaperRecord r;
        r.c0 = lerp (a.c0, b.c0, t);
        r.c1 = lerp (a.c1, b.c1, t);
        r.c2 = lerp (a.c2, b.c2, t);
        r.c3 = lerp (a.c3, b.c3, t);
        r.c4 = lerp (a.c4, b.c4, t);
        r.c5 = lerp (a.c5, b.c5, t);
        r.fade = 1.0;
        return r;
    }
}

const double* gainCurveColumn (int ratioIndex, double vth) noexcept
{
    if (ratioIndex >= numTabulatedRatios || ratioIndex < 0)
        return nullptr;

    const int column = std::clamp ((int) std::round ((vth + 25.0) / 5.0), 0, numVthColumns - 1);
    return gainColumns.values[ratioIndex][column];
}

double gainCurve (double level, int ratioIndex, double vth) noexcept
{
    return gainCurveFromColumn (level, gainCurveColumn (ratioIndex, vth));
}

double gainCurveFromColumn (double level, const double* column) noexcept
{
    if (column == nullptr || level <= -35.0)
        return 0.0;

    const double t1 = column[0];
    const double t2 = column[1];
    const double t3 = column[2];

    if (level < -21.0)
        return t1 * ((level + 35.0) / 14.0);

    if (level <= -15.0)
        return t1 + (level + 21.0) / 6.0 * (t2 - t1);

    if (level <= -9.0)
        return t2 + (level + 15.0) / 6.0 * (t3 - t2);

    // Past the last breakpoint the curve keeps the slope of its last segment
    // and bends smoothly into a limit 12 dB beyond the -9 dB value.
    const double g = t3 + 12.0 * std::tanh (((t3 - t2) / 6.0) * (level + 9.0) / 12.0);
    return std::clamp (g, -48.0, 48.0);
}

double interpolateCoefficient (double a, double b, double lnA, double lnB, double t) noexcept
{
    return interpolate (a, b, lnA, lnB, t);
}

ShaperRecord scaleCurveBelowKneeWithGain (const ShaperRecord& row, double g) noexcept
{
    const double g2 = g * g;
    const double g4 = g2 * g2;
    const double g6 = g4 * g2;
    const double c0sq = row.c0 * row.c0;
    const double c0p4 = c0sq * c0sq;
    const double c0p6 = c0p4 * c0sq;

    ShaperRecord r;
    r.c0 = row.c0;
    r.c2 = row.c2 * g;
    r.c3 = row.c3 * g2 + 1.25 * c0sq * row.c4 * (g2 - g4)
         + c0p4 * row.c5 * (1.3125 * (g2 - g6) - 2.1875 * (g4 - g6));
    r.c4 = row.c4 * g4 + 1.75 * c0sq * row.c5 * (g4 - g6);
    r.c5 = row.c5 * g6;
    r.c1 = row.c1 + 0.75 * c0sq * (row.c3 - r.c3) + 0.625 * c0p4 * (row.c4 - r.c4)
         + 0.546875 * c0p6 * (row.c5 - r.c5);
    r.fade = 1.0;
    return r;
}

double kneeGain (double level) noexcept
{
    return level > -21.0 ? 1.0 : decibelsToGain (level + 21.0);
}

ShaperRecord scaleCurveBelowKnee (const ShaperRecord& row, double level) noexcept
{
    return scaleCurveBelowKneeWithGain (row, decibelsToGain (level + 21.0));
}

ShaperRecord shaperCurve (double level) noexcept
{
    return shaperCurve (level, kneeGain (level));
}

ShaperRecord driveCurve (double level) noexcept
{
    return driveCurve (level, kneeGain (level));
}

ShaperRecord shaperCurve (double level, double g) noexcept
{
    if (level > -21.0)
    {
        if (level >= -9.0)
            return shaperRows[2];

        return level <= -15.0 ? shaperSegment<0> (level) : shaperSegment<1> (level);
    }

    auto r = scaleCurveBelowKneeWithGain (shaperRows[0], g);
    r.fade = level < -45.0 ? decibelsToGain (level + 45.0) : 1.0;
    return r;
}

ShaperRecord driveCurve (double level, double g) noexcept
{
    if (level > -21.0)
    {
        if (level >= -9.0)
            return driveRows[2];

        return level <= -15.0 ? driveSegment<0> (level) : driveSegment<1> (level);
    }

    return scaleCurveBelowKneeWithGain (driveRows[0], g);
}

void storeMaxMagnitude (std::atomic<float>& cell, float value) noexcept
{
    float current = cell.load (std::memory_order_relaxed);

    while (std::abs (value) > std::abs (current))
        if (cell.compare_exchange_weak (current, value, std::memory_order_relaxed))
            break;
}

DriveAmountValues driveValuesForAmount (float percent) noexcept
{
    const float a = std::clamp (percent / 100.0f, 0.0f, 1.0f);
    const float c = std::pow (a, 1.3f);
    const float a2 = a * a;

    DriveAmountValues v;
    v.mix = std::clamp (0.25f * a2 + 0.03f, 0.0f, 0.7f);
    v.gainDb = std::clamp (4.0f * c + 0.5f, 0.0f, 6.0f);
    // The coefficient is the single-precision value nearest 2.15.
    v.trimDb = std::clamp (-0.15f - 2.1499998569488525f * c, -12.0f, 12.0f);
    v.peakBlend = std::clamp (0.95f * c + 0.05f, 0.0f, 1.0f);
    return v;
}
