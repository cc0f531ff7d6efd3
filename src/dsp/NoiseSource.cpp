#include "dsp/NoiseSource.h"

#include "dsp/Biquad.h"

#include <cmath>
#include <random>

void NoiseSource::prepare (double newRate)
{
    std::uint32_t first = 0, second = 0;

    // A platform without an entropy source throws here; the fallback seed
    // below then takes over.
    try
    {
        std::random_device device;
        first = (std::uint32_t) device();
        second = (std::uint32_t) device();
    }
    catch (...)
    {
        first = second = 0;
    }

    prepareWithSeed (newRate, first, second);
}

void NoiseSource::prepareWithSeed (double newRate, std::uint32_t firstDraw, std::uint32_t secondDraw) noexcept
{
    rate = newRate;

    std::uint64_t seed = ((std::uint64_t) firstDraw << 32) | (std::uint64_t) secondDraw;
    if (seed == 0)
        seed = fallbackSeed;

    channels[0].generator = seed;
    channels[1].generator = seed ^ secondChannelMask;

    // Low shelf, 1500 Hz, +10 dB, slope 1 (the frequency kept below Nyquist,
    // as every design in the engine).
    if (rate > 0.0)
    {
        const double A = std::pow (10.0, 0.25);
        const double w0 = 2.0 * biquad_detail::pi * biquad_detail::clampFrequency (1500.0, rate) / rate;
        const double cw = std::cos (w0);
        const double k = 2.0 * std::sqrt (A) * std::sin (w0);
        const double a0 = (A + 1.0) + (A - 1.0) * cw + k;
        b0 = A * ((A + 1.0) - (A - 1.0) * cw + k) / a0;
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw) / a0;
        b2 = A * ((A + 1.0) - (A - 1.0) * cw - k) / a0;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw) / a0;
        a2 = ((A + 1.0) + (A - 1.0) * cw - k) / a0;
    }
    else
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
    }

    // Uniform in -level..level has an RMS of level / sqrt(3): -72.93 dBFS at full.
    level = std::pow (10.0, -3.6) / 1.113 / 0.5773502691896257;

    resetFilters();
}

void NoiseSource::resetFilters() noexcept
{
    for (auto& ch : channels)
        ch.s1 = ch.s2 = 0.0;
}
