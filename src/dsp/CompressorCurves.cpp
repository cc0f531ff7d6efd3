/*
 * Looks up gain reduction columns, maps the drive knob to its four values and gives the inline
 * curves of the header their scalar entry points. gainCurve chains the column lookup and the
 * evaluation, so a null column passes through as 0 dB.
 */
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
        // Level comes last so that a column is three adjacent doubles, which one pointer can
        // describe.
        double values[numTabulatedRatios][numVthColumns][3];

        constexpr GainColumns() noexcept : values()
        {
            for (int r = 0; r < numTabulatedRatios; ++r)
                for (int c = 0; c < numVthColumns; ++c)
                    for (int l = 0; l < 3; ++l)
                        values[r][c][l] = gainTable[r][l][c];
        }
    };

    // Built at compile time with static storage, so pointers into it stay valid while the program
    // runs.
    constexpr GainColumns gainColumns;

}

const double* gainCurveColumn (int ratioIndex, double vth) noexcept
{
    if (ratioIndex >= numTabulatedRatios || ratioIndex < 0)
        return nullptr;

    // Takes the nearest column without blending: -12 dB gives 2.6, hence column 3 (-10 dB), and 30
    // dB is held at column 7.
    const int column = std::clamp ((int) std::round ((vth + 25.0) / 5.0), 0, numVthColumns - 1);
    return gainColumns.values[ratioIndex][column];
}

double gainCurve (double level, int ratioIndex, double vth) noexcept
{
    return gainCurveFromColumn (level, gainCurveColumn (ratioIndex, vth));
}

double interpolateCoefficient (double a, double b, double lnA, double lnB, double t) noexcept
{
    // The logarithms must belong to a and b, which then supply only the sign: from 1 to 4 at t =
    // 0.5 the result is 2, not 2.5.
    return curve_detail::interpolate (a, b, lnA, lnB, t);
}

ShaperRecord scaleCurveBelowKnee (const ShaperRecord& row, double level) noexcept
{
    // The level is not tested: -21 dB gives gain 1 and returns the row's coefficients unchanged,
    // -27 dB gives about 0.501.
    return scaleCurveBelowKneeWithGain (row, decibelsToGain (level + 21.0));
}

ShaperRecord shaperCurve (double level) noexcept { return shaperCurve (level, kneeGain (level)); }

ShaperRecord driveCurve (double level) noexcept { return driveCurve (level, kneeGain (level)); }

void storeMaxMagnitude (std::atomic<float>& cell, float value) noexcept
{
    float current = cell.load (std::memory_order_relaxed);

    // A failed exchange reloads current, so a larger value stored meanwhile by another thread ends
    // the loop. The sign is kept, and a NaN is never stored because its comparison is false.
    while (std::abs (value) > std::abs (current))
        if (cell.compare_exchange_weak (current, value, std::memory_order_relaxed))
            break;
}

DriveAmountValues driveValuesForAmount (float percent) noexcept
{
    // Limited before the power, since a negative base would give NaN. At 50 percent c is about
    // 0.406, giving mix 0.0925, gain 2.12 dB, trim -1.02 dB and blend 0.44; 0 percent still gives
    // 0.5 dB of gain.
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
