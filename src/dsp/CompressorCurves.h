#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

#include "dsp/LanePairs.h"
#include "dsp/TwoLanes.h"

// The compressor's tabulated curves: the gain computer, the level-dependent
// shaper of the main path and of the drive path, and the helpers they share.
// Pure functions, safe to call per sample on the audio thread. The curves
// the per-sample loop evaluates take a double or the two channels' TwoLanes:
// the same algorithm, lane by lane (the lanes select where the scalar form
// branches).

// One shaper record: c0 is the clip level, c1..c5 the coefficients of
// u, u^2, u^3, u^5 and u^7; fade scales the drive effect down at very low levels.
template <typename Value>
struct ShaperRecordOf
{
    Value c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0, c4 = 0.0, c5 = 0.0;
    Value fade = 1.0;
};

using ShaperRecord = ShaperRecordOf<double>;
using ShaperLanes = ShaperRecordOf<TwoLanes>;

// Per-sample decibel conversions. exp and log are two to three times cheaper
// than pow and log10 and agree with them to within a few units in the last
// place, so the per-sample loop uses these (on TwoLanes, the two-lane ones).
template <typename Value>
K417_LANES_INLINE Value decibelsToGain (Value dB) noexcept
{
    using std::exp;
    return exp (dB * 0.11512925464970228420); // ln(10) / 20
}

// Decibels per unit of the natural logarithm of a power: 10 / ln(10).
inline constexpr double decibelsPerLogOfPower = 4.3429448190325182765;

template <typename Value>
K417_LANES_INLINE Value powerToDecibels (Value power) noexcept
{
    using std::log;
    return log (power) * decibelsPerLogOfPower;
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
inline double gainCurveFromColumn (double levelDb, const double* column) noexcept;
inline TwoLanes gainCurveFromColumn (TwoLanes levelDb, const double* column) noexcept;

// Main shaper coefficients for a shaper (input) level in dB.
ShaperRecord shaperCurve (double levelDb) noexcept;

// Drive shaper coefficients for a shaper level in dB (no fade).
ShaperRecord driveCurve (double levelDb) noexcept;

// The gain g = 10^((level + 21) / 20) that both shapers use below -21 dB
// (1 at and above -21 dB, where it is not used).
inline double kneeGain (double levelDb) noexcept;

// Both curves with the knee gain of their level already computed, so a
// caller evaluating both for one level computes it once.
inline ShaperRecord shaperCurve (double levelDb, double kneeGainOfLevel) noexcept;
inline ShaperRecord driveCurve (double levelDb, double kneeGainOfLevel) noexcept;
// On lanes, the level comes with the root of the mean square it was taken
// from (10 log10 of the mean square): then 10^((level + c) / 20) is that root
// times 10^(c / 20), a square root where the scalar form takes an exp.
inline TwoLanes kneeGain (TwoLanes levelDb, TwoLanes rootMeanSquare) noexcept;
template <typename Pairs = LanePairsNarrow>
inline ShaperLanes shaperCurve (TwoLanes levelDb, TwoLanes kneeGainOfLevel, TwoLanes rootMeanSquare) noexcept;
inline ShaperLanes driveCurve (TwoLanes levelDb, TwoLanes kneeGainOfLevel) noexcept;

// Coefficient transform below the -21 dB breakpoint: keeps the clip level and
// rescales the polynomial so it behaves as the knee row would at a level
// (levelDb + 21) dB lower. The result's fade is 1.
ShaperRecord scaleCurveBelowKnee (const ShaperRecord& kneeRow, double levelDb) noexcept;

// The same transform for a precomputed gain g = 10^((level + 21) / 20).
template <typename Value>
inline ShaperRecordOf<Value> scaleCurveBelowKneeWithGain (const ShaperRecord& kneeRow, Value g) noexcept;

// Interpolation of one coefficient between two breakpoints: geometric when
// both are non-zero with the same sign (in the log domain, from the given
// natural logarithms of their magnitudes), else linear.
double interpolateCoefficient (double a, double b, double lnA, double lnB, double t) noexcept;

// The shaper polynomial c1 u + c2 u^2 + c3 u^3 + c4 u^5 + c5 u^7.
template <typename Value>
K417_LANES_INLINE Value evaluateShaper (const ShaperRecordOf<Value>& c, Value u) noexcept
{
    const Value u2 = u * u;
    const Value u3 = u2 * u;
    const Value u5 = u3 * u2;
    const Value u7 = u5 * u2;
    return c.c1 * u + c.c2 * u2 + c.c3 * u3 + c.c4 * u5 + c.c5 * u7;
}

// Per lane: condition ? a : b, for every coefficient.
K417_LANES_INLINE ShaperLanes select (LaneMask condition, const ShaperLanes& a, const ShaperLanes& b) noexcept
{
    return { select (condition, a.c0, b.c0),    select (condition, a.c1, b.c1), select (condition, a.c2, b.c2),
             select (condition, a.c3, b.c3),    select (condition, a.c4, b.c4), select (condition, a.c5, b.c5),
             select (condition, a.fade, b.fade) };
}

// Keeps, in the cell, whichever of its value and the new one has the larger
// magnitude (lock-free; a reader takes the cell by exchanging it with 0).
void storeMaxMagnitude (std::atomic<float>& cell, float value) noexcept;

// The four drive values that the "Drive Amt" knob sets, in single precision.
struct DriveAmountValues
{
    float mix = 0.0f;       // minimum blend of the drive shaper
    float gainDb = 0.0f;    // gain before the main shaper
    float trimDb = 0.0f;    // gain after the post filters
    float peakBlend = 0.0f; // normaliser blend of the main shaper
};

DriveAmountValues driveValuesForAmount (float percent) noexcept;

//==============================================================================
// The curves the per-sample loop evaluates for every sample, defined here so
// that they inline into it.
namespace curve_detail
{
    // Breakpoints of both shapers, at -21, -15 and -9 dB.
    inline constexpr double breakpointLevels[3] = { -21.0, -15.0, -9.0 };

    inline constexpr ShaperRecord shaperRows[3] = {
        { 0.01772, 0.99449, 0.0101757, 44.9207, -305717.0, 813575000.0, 1.0 },
        { 0.02494, 0.99731, 0.0375088, 10.8988, -51162.5, 75823100.0, 1.0 },
        { 0.04975, 0.99063, 0.0362441, 12.7213, -8094.69, 2020330.0, 1.0 },
    };

    inline constexpr ShaperRecord driveRows[3] = {
        { 0.0613, 0.97515, 0.0600578, 21.617, -10511.6, 1953970.0, 1.0 },
        { 0.0678, 0.9809, 0.0646101, 13.9404, -5626.71, 853693.0, 1.0 },
        { 0.0775, 0.98722, 0.0678779, 6.88179, -2225.31, 269693.0, 1.0 },
    };

    // ln|c2|..ln|c5| of the main shaper's rows, for the geometric interpolation;
    // computed once per process.
    struct LogRow
    {
        double c2, c3, c4, c5;
    };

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

    inline const ShaperLogTable shaperLogs;

    // 1 / the width of segment i: the per-sample loop multiplies rather than
    // divides (the two differ by a unit in the last place at most).
    template <int i>
    inline constexpr double segmentScale = 1.0 / (breakpointLevels[i + 1] - breakpointLevels[i]);

    template <typename Value>
    K417_LANES_INLINE Value lerp (double a, double b, Value t) noexcept
    {
        return a + t * (b - a);
    }

    template <typename Value>
    K417_LANES_INLINE Value interpolate (double a, double b, double lnA, double lnB, Value t) noexcept
    {
        if (a != 0.0 && b != 0.0 && ((a > 0.0) == (b > 0.0)))
        {
            using std::exp;
            const Value magnitude = exp (lnA + t * (lnB - lnA));
            return a > 0.0 ? magnitude : -magnitude;
        }

        return lerp (a, b, t);
    }

    // The curves between breakpoints i and i + 1. With the segment known at
    // compile time the rows are constants, so the sign tests of the
    // interpolation and the row differences fold away. The four geometric
    // coefficients take their exponentials two at a time (Pairs: see
    // LanePairs.h).
    template <int i, typename Pairs, typename Value>
    K417_LANES_INLINE ShaperRecordOf<Value> shaperSegment (Value level) noexcept
    {
        constexpr ShaperRecord a = shaperRows[i], b = shaperRows[i + 1];
        const auto& la = shaperLogs.rows[i];
        const auto& lb = shaperLogs.rows[i + 1];
        const Value t = (level - breakpointLevels[i]) * segmentScale<i>;

        ShaperRecordOf<Value> r;
        r.c0 = lerp (a.c0, b.c0, t);
        r.c1 = lerp (a.c1, b.c1, t);

        constexpr auto geometric = [] (double x, double y) { return x != 0.0 && y != 0.0 && ((x > 0.0) == (y > 0.0)); };
        if constexpr (geometric (a.c2, b.c2) && geometric (a.c3, b.c3) && geometric (a.c4, b.c4)
                      && geometric (a.c5, b.c5))
        {
            Value m2 = la.c2 + t * (lb.c2 - la.c2), m3 = la.c3 + t * (lb.c3 - la.c3);
            Value m4 = la.c4 + t * (lb.c4 - la.c4), m5 = la.c5 + t * (lb.c5 - la.c5);
            Pairs::exp (m2, m3);
            Pairs::exp (m4, m5);
            r.c2 = a.c2 > 0.0 ? m2 : -m2;
            r.c3 = a.c3 > 0.0 ? m3 : -m3;
            r.c4 = a.c4 > 0.0 ? m4 : -m4;
            r.c5 = a.c5 > 0.0 ? m5 : -m5;
        }
        else
        {
            r.c2 = interpolate (a.c2, b.c2, la.c2, lb.c2, t);
            r.c3 = interpolate (a.c3, b.c3, la.c3, lb.c3, t);
            r.c4 = interpolate (a.c4, b.c4, la.c4, lb.c4, t);
            r.c5 = interpolate (a.c5, b.c5, la.c5, lb.c5, t);
        }
        r.fade = 1.0;
        return r;
    }

    template <int i, typename Value>
    K417_LANES_INLINE ShaperRecordOf<Value> driveSegment (Value level) noexcept
    {
        constexpr ShaperRecord a = driveRows[i], b = driveRows[i + 1];
        const Value t = (level - breakpointLevels[i]) * segmentScale<i>;

        ShaperRecordOf<Value> r;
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

inline double gainCurveFromColumn (double level, const double* column) noexcept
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

template <typename Value>
K417_LANES_INLINE ShaperRecordOf<Value> scaleCurveBelowKneeWithGain (const ShaperRecord& row, Value g) noexcept
{
    const Value g2 = g * g;
    const Value g4 = g2 * g2;
    const Value g6 = g4 * g2;
    const double c0sq = row.c0 * row.c0;
    const double c0p4 = c0sq * c0sq;
    const double c0p6 = c0p4 * c0sq;

    ShaperRecordOf<Value> r;
    r.c0 = row.c0;
    r.c2 = row.c2 * g;
    r.c3 = row.c3 * g2 + 1.25 * c0sq * row.c4 * (g2 - g4) + c0p4 * row.c5 * (1.3125 * (g2 - g6) - 2.1875 * (g4 - g6));
    r.c4 = row.c4 * g4 + 1.75 * c0sq * row.c5 * (g4 - g6);
    r.c5 = row.c5 * g6;
    r.c1 = row.c1 + 0.75 * c0sq * (row.c3 - r.c3) + 0.625 * c0p4 * (row.c4 - r.c4) + 0.546875 * c0p6 * (row.c5 - r.c5);
    r.fade = 1.0;
    return r;
}

inline double kneeGain (double level) noexcept { return level > -21.0 ? 1.0 : decibelsToGain (level + 21.0); }

inline ShaperRecord shaperCurve (double level, double g) noexcept
{
    if (level > -21.0)
    {
        if (level >= -9.0)
            return curve_detail::shaperRows[2];

        return level <= -15.0 ? curve_detail::shaperSegment<0, LanePairsNarrow> (level)
                              : curve_detail::shaperSegment<1, LanePairsNarrow> (level);
    }

    auto r = scaleCurveBelowKneeWithGain (curve_detail::shaperRows[0], g);
    r.fade = level < -45.0 ? decibelsToGain (level + 45.0) : 1.0;
    return r;
}

inline ShaperRecord driveCurve (double level, double g) noexcept
{
    if (level > -21.0)
    {
        if (level >= -9.0)
            return curve_detail::driveRows[2];

        return level <= -15.0 ? curve_detail::driveSegment<0> (level) : curve_detail::driveSegment<1> (level);
    }

    return scaleCurveBelowKneeWithGain (curve_detail::driveRows[0], g);
}

//==============================================================================
// The same curves on two lanes: each piece is evaluated when a lane needs it
// and taken where the scalar form would branch to it.
namespace curve_detail
{
    // value = compute() in the lanes where it holds.
    template <typename Value, typename Compute>
    K417_LANES_INLINE void takeWhere (LaneMask where, Value& value, Compute&& compute) noexcept
    {
        if (where.all())
            value = compute();
        else if (where.any())
            value = select (where, compute(), value);
    }
}

K417_LANES_INLINE TwoLanes gainCurveFromColumn (TwoLanes level, const double* column) noexcept
{
    using curve_detail::takeWhere;

    if (column == nullptr)
        return 0.0;

    const double t1 = column[0];
    const double t2 = column[1];
    const double t3 = column[2];

    // Each range holds the next: the narrower one takes its lanes after.
    // The divisions by constants are multiplications by their reciprocals
    // here (a unit in the last place at most).
    TwoLanes g = 0.0;
    takeWhere (! (level <= -9.0), g,
               [&]() K417_LAMBDA_INLINE
               { return clampTo (t3 + 12.0 * tanh (((t3 - t2) / 6.0) * (level + 9.0) * (1.0 / 12.0)), -48.0, 48.0); });
    takeWhere (level <= -9.0, g, [&]() K417_LAMBDA_INLINE { return t2 + (level + 15.0) * (1.0 / 6.0) * (t3 - t2); });
    takeWhere (level <= -15.0, g, [&]() K417_LAMBDA_INLINE { return t1 + (level + 21.0) * (1.0 / 6.0) * (t2 - t1); });
    takeWhere (level < -21.0, g, [&]() K417_LAMBDA_INLINE { return t1 * ((level + 35.0) * (1.0 / 14.0)); });
    takeWhere (level <= -35.0, g, [&]() K417_LAMBDA_INLINE { return TwoLanes (0.0); });
    return g;
}

K417_LANES_INLINE TwoLanes kneeGain (TwoLanes level, TwoLanes rootMeanSquare) noexcept
{
    constexpr double gainOf21Db = 11.220184543019634; // 10^(21 / 20)
    return select (level > -21.0, 1.0, rootMeanSquare * gainOf21Db);
}

namespace curve_detail
{
    // Either curve on lanes: the constant last row at and above -9 dB, a
    // segment between the breakpoints, the knee row scaled below -21 dB.
    template <typename Segment0, typename Segment1, typename BelowKnee>
    K417_LANES_INLINE ShaperLanes curveOnLanes (TwoLanes level, const ShaperRecord& top, Segment0&& segment0,
                                                Segment1&& segment1, BelowKnee&& belowKnee) noexcept
    {
        const LaneMask aboveKnee = level > -21.0;
        const LaneMask between = aboveKnee && ! (level >= -9.0);

        ShaperLanes r { top.c0, top.c1, top.c2, top.c3, top.c4, top.c5, top.fade };
        takeWhere (between && level <= -15.0, r, segment0);
        takeWhere (between && ! (level <= -15.0), r, segment1);
        takeWhere (! aboveKnee, r, belowKnee);
        return r;
    }
}

template <typename Pairs>
K417_LANES_INLINE ShaperLanes shaperCurve (TwoLanes level, TwoLanes g, TwoLanes rootMeanSquare) noexcept
{
    using namespace curve_detail;
    return curveOnLanes (
        level, shaperRows[2], [&]() K417_LAMBDA_INLINE { return shaperSegment<0, Pairs> (level); },
        [&]() K417_LAMBDA_INLINE { return shaperSegment<1, Pairs> (level); },
        [&]() K417_LAMBDA_INLINE
        {
            auto below = scaleCurveBelowKneeWithGain (shaperRows[0], g);
            below.fade = 1.0;
            constexpr double gainOf45Db = 177.82794100389228; // 10^(45 / 20)
            below.fade = select (level < -45.0, rootMeanSquare * gainOf45Db, 1.0);
            return below;
        });
}

K417_LANES_INLINE ShaperLanes driveCurve (TwoLanes level, TwoLanes g) noexcept
{
    using namespace curve_detail;
    return curveOnLanes (
        level, driveRows[2], [&]() K417_LAMBDA_INLINE { return driveSegment<0> (level); },
        [&]() K417_LAMBDA_INLINE { return driveSegment<1> (level); },
        [&]() K417_LAMBDA_INLINE { return scaleCurveBelowKneeWithGain (driveRows[0], g); });
}
