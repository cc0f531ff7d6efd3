#pragma once

#include <cmath>

// Biquad filters shared by every engine stage: transposed direct form II,
// coefficients normalised by a0, designs after the audio-EQ cookbook.
//
// Every design clamps its frequency to at most 0.49 of the processing rate.
// Without the clamp a design above Nyquist (the 15 kHz shelf or the 22037 Hz
// low-pass at a 22.05 or 24 kHz base rate) becomes unstable and the output
// runs to infinity.

struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

struct BiquadState
{
    double s1 = 0.0, s2 = 0.0;

    void reset() noexcept { s1 = s2 = 0.0; }
};

inline double processBiquad (const BiquadCoefficients& c, BiquadState& s, double x) noexcept
{
    const double y = c.b0 * x + s.s1;
    s.s1 = c.b1 * x - c.a1 * y + s.s2;
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
}

// One biquad with the state of two channels.
struct StereoBiquad
{
    BiquadCoefficients coefficients;
    BiquadState state[2];

    double process (int channel, double x) noexcept { return processBiquad (coefficients, state[channel], x); }
    void reset() noexcept
    {
        state[0].reset();
        state[1].reset();
    }
    void setPassThrough() noexcept { coefficients = {}; }
};

namespace biquad_detail
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    inline double clampFrequency (double f, double rate) noexcept
    {
        return rate > 0.0 ? std::fmin (f, 0.49 * rate) : f;
    }

    inline void normalise (BiquadCoefficients& c, double a0, double b0, double b1, double b2, double a1,
                           double a2) noexcept
    {
        c.b0 = b0 / a0;
        c.b1 = b1 / a0;
        c.b2 = b2 / a0;
        c.a1 = a1 / a0;
        c.a2 = a2 / a0;
    }
}

// Second-order high-pass; f <= 0 passes the signal.
inline void designHighPass (BiquadCoefficients& c, double f, double q, double rate) noexcept
{
    if (f <= 0.0 || rate <= 0.0)
    {
        c = {};
        return;
    }
    const double w0 = 2.0 * biquad_detail::pi * biquad_detail::clampFrequency (f, rate) / rate;
    const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    biquad_detail::normalise (c, 1.0 + alpha, (1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, -2.0 * cw, 1.0 - alpha);
}

inline void designPeakingEq (BiquadCoefficients& c, double f, double q, double gainDb, double rate) noexcept
{
    if (rate <= 0.0)
    {
        c = {};
        return;
    }
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * biquad_detail::pi * biquad_detail::clampFrequency (f, rate) / rate;
    const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    biquad_detail::normalise (c, 1.0 + alpha / A, 1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, -2.0 * cw,
                              1.0 - alpha / A);
}

// High shelf with slope S. The slope term (1/S - 1) may be given precomputed,
// as some stages specify its rounded value.
inline void designHighShelfWithSlopeTerm (BiquadCoefficients& c, double f, double slopeTerm, double gainDb,
                                          double rate) noexcept
{
    if (rate <= 0.0)
    {
        c = {};
        return;
    }
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * biquad_detail::pi * biquad_detail::clampFrequency (f, rate) / rate;
    const double cw = std::cos (w0);
    const double alpha = std::sin (w0) / 2.0 * std::sqrt ((A + 1.0 / A) * slopeTerm + 2.0);
    const double k = 2.0 * std::sqrt (A) * alpha;
    biquad_detail::normalise (c, (A + 1.0) - (A - 1.0) * cw + k, A * ((A + 1.0) + (A - 1.0) * cw + k),
                              -2.0 * A * ((A - 1.0) + (A + 1.0) * cw), A * ((A + 1.0) + (A - 1.0) * cw - k),
                              2.0 * ((A - 1.0) - (A + 1.0) * cw), (A + 1.0) - (A - 1.0) * cw - k);
}

inline void designHighShelf (BiquadCoefficients& c, double f, double slope, double gainDb, double rate) noexcept
{
    designHighShelfWithSlopeTerm (c, f, 1.0 / slope - 1.0, gainDb, rate);
}

inline void designOnePoleHighPass (BiquadCoefficients& c, double f, double rate) noexcept
{
    if (rate <= 0.0)
    {
        c = {};
        return;
    }
    const double t = std::tan (biquad_detail::pi * biquad_detail::clampFrequency (f, rate) / rate);
    c.b0 = 1.0 / (1.0 + t);
    c.b1 = -1.0 / (1.0 + t);
    c.b2 = 0.0;
    c.a1 = (t - 1.0) / (t + 1.0);
    c.a2 = 0.0;
}

inline void designOnePoleLowPass (BiquadCoefficients& c, double f, double rate) noexcept
{
    if (rate <= 0.0)
    {
        c = {};
        return;
    }
    const double t = std::tan (biquad_detail::pi * biquad_detail::clampFrequency (f, rate) / rate);
    c.b0 = t / (1.0 + t);
    c.b1 = t / (1.0 + t);
    c.b2 = 0.0;
    c.a1 = (t - 1.0) / (t + 1.0);
    c.a2 = 0.0;
}
