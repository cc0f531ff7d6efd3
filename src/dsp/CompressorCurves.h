#pragma once

#include <atomic>
#include <cmath>

// The compressor's tabulated curves: the gain computer, the level-dependent
// shaper of the main path and of the drive path, and the helpers they share.
// Pure functions, safe to call per sample on the audio thread.

// One shaper record: c0 is the clip level, c1..c5 the coefficients of
// u, u^2, u^3, u^5 and u^7; fade scales the drive effect down at very low levels.
struct ShaperRecord
{
    double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0, c4 = 0.0, c5 = 0.0;
    double fade = 1.0;
};

// Per-sample decibel conversions. exp and log are two to three times cheaper
// than pow and log10 and agree with them to within a few units in the last
// place, so the per-sample loop uses these.
inline double decibelsToGain (double dB) noexcept
{
    return std::exp (dB * 0.11512925464970228420);   // ln(10) / 20
}

inline double powerToDecibels (double power) noexcept
{
    return std::log (power) * 4.3429448190325182765;  // 10 / ln(10)
}

// Number of ratio choices that use the gain table ("Limit" .. "2:1"); index 5
// ("Linear") switches the gain computer off.
constexpr int numTabulatedRatios = 5;

// Gain reduction in dB for a detector level, ratio index and Vth.
double gainCurve (double levelDb, int ratioIndex, double vthDb) noexcept;

// The table values of one ratio and Vth column at -21, -15 and -9 dB; null
// for a ratio without a table ("Linear"). Lets a caller pick the column once
// per block.
const double* gainCurveColumn (int ratioIndex, double vthDb) noexcept;

// gainCurve for a column picked by gainCurveColumn (0 for null).
double gainCurveFromColumn (double levelDb, const double* column) noexcept;

// Main shaper coefficients for a shaper (input) level in dB.
ShaperRecord shaperCurve (double levelDb) noexcept;

// Drive shaper coefficients for a shaper level in dB (no fade).
ShaperRecord driveCurve (double levelDb) noexcept;

// The gain g = 10^((level + 21) / 20) that both shapers use below -21 dB
// (1 at and above -21 dB, where it is not used).
double kneeGain (double levelDb) noexcept;

// Both curves with the knee gain of their level already computed, so a
// caller evaluating both for one level computes it once.
ShaperRecord shaperCurve (double levelDb, double kneeGainOfLevel) noexcept;
ShaperRecord driveCurve (double levelDb, double kneeGainOfLevel) noexcept;

// Coefficient transform below the -21 dB breakpoint: keeps the clip level and
// rescales the polynomial so it behaves as the knee row would at a level
// (levelDb + 21) dB lower. The result's fade is 1.
ShaperRecord scaleCurveBelowKnee (const ShaperRecord& kneeRow, double levelDb) noexcept;

// The same transform for a precomputed gain g = 10^((level + 21) / 20).
ShaperRecord scaleCurveBelowKneeWithGain (const ShaperRecord& kneeRow, double g) noexcept;

// Interpolation of one coefficient between two breakpoints: geometric when
// both are non-zero with the same sign (in the log domain, from the given
// natural logarithms of their magnitudes), else linear.
double interpolateCoefficient (double a, double b, double lnA, double lnB, double t) noexcept;

// The shaper polynomial c1 u + c2 u^2 + c3 u^3 + c4 u^5 + c5 u^7.
inline double evaluateShaper (const ShaperRecord& c, double u) noexcept
{
    const double u2 = u * u;
    const double u3 = u2 * u;
    const double u5 = u3 * u2;
    const double u7 = u5 * u2;
    return c.c1 * u + c.c2 * u2 + c.c3 * u3 + c.c4 * u5 + c.c5 * u7;
}

// Keeps, in the cell, whichever of its value and the new one has the larger
// magnitude (lock-free; a reader takes the cell by exchanging it with 0).
void storeMaxMagnitude (std::atomic<float>& cell, float value) noexcept;

// The four drive values that the "Drive Amt" knob sets, in single precision.
struct DriveAmountValues
{
    float mix = 0.0f;        // minimum blend of the drive shaper
    float gainDb = 0.0f;     // gain before the main shaper
    float trimDb = 0.0f;     // gain after the post filters
    float peakBlend = 0.0f;  // normaliser blend of the main shaper
};

DriveAmountValues driveValuesForAmount (float percent) noexcept;
