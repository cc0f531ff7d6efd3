#pragma once

#include <cstdint>

#include "dsp/TwoLanes.h"

// The hiss generator behind the "Noise" switch: xorshift64 white noise per
// channel, coloured by a +10 dB low shelf at 1500 Hz.
//
// The shelf is designed for the base rate only, also when the engine runs
// oversampled; the hiss then has its corner at 1500 Hz times the factor and
// spreads over the wider band before down-sampling. That is the product's
// sound, kept on purpose.
class NoiseSource
{
public:
    static constexpr std::uint64_t fallbackSeed = 0x9e3779b97f4a7c15ull;
    static constexpr std::uint64_t secondChannelMask = 0xa5a5a5a5a5a5a5a5ull;

    NoiseSource() = default;

    // 0 off, 1 half (-20 dB), 2 full.
    void setMode (int newMode) noexcept { mode = newMode < 0 ? 0 : (newMode > 2 ? 2 : newMode); }
    int getMode() const noexcept { return mode; }

    // Reseeds from the platform's non-deterministic random source and designs
    // the shelf for the given rate. Message thread.
    void prepare (double rate);

    // The same with the two 32-bit seed draws given.
    void prepareWithSeed (double rate, std::uint32_t firstDraw, std::uint32_t secondDraw) noexcept;

    // One noise sample of channel 0 or 1; exactly 0 when off (the generator
    // then stands still).
    double nextSample (int channel) noexcept
    {
        if (mode == 0)
            return 0.0;

        auto& ch = channels[channel];
        const double v = nextUniform (ch.generator) * level * (mode == 1 ? 0.1 : 1.0);
        const double y = b0 * v + ch.s1;
        ch.s1 = b1 * v - a1 * y + ch.s2;
        ch.s2 = b2 * v - a2 * y;
        return y;
    }

    // One xorshift64 step; returns the new state read as signed and scaled to -1..1.
    static double nextUniform (std::uint64_t& s) noexcept
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (double) (std::int64_t) s * 0x1.0p-63;
    }

    // Both channels' generators and shelves as the two lanes of SSE2
    // registers, for a loop that keeps them there: next() gives what
    // nextSample (0) and nextSample (1) would, in the two lanes. Taken with
    // getLanes() and handed back with setLanes() after the loop.
    struct Lanes
    {
        __m128i generators;
        TwoLanes s1, s2;
        double b0, b1, b2, a1, a2;
        double level, scale; // the level and the mode's factor

        K417_LANES_INLINE TwoLanes next() noexcept
        {
            __m128i g = generators;
            g = _mm_xor_si128 (g, _mm_slli_epi64 (g, 13));
            g = _mm_xor_si128 (g, _mm_srli_epi64 (g, 7));
            g = _mm_xor_si128 (g, _mm_slli_epi64 (g, 17));
            generators = g;
            const TwoLanes uniform = TwoLanes ((double) (std::int64_t) _mm_cvtsi128_si64 (g),
                                               (double) (std::int64_t) _mm_cvtsi128_si64 (_mm_unpackhi_epi64 (g, g)))
                * 0x1.0p-63;
            const TwoLanes v = uniform * level * scale;
            const TwoLanes y = TwoLanes (b0) * v + s1;
            s1 = TwoLanes (b1) * v - TwoLanes (a1) * y + s2;
            s2 = TwoLanes (b2) * v - TwoLanes (a2) * y;
            return y;
        }
    };

    Lanes getLanes() const noexcept
    {
        return { _mm_set_epi64x ((long long) channels[1].generator, (long long) channels[0].generator),
                 TwoLanes (channels[0].s1, channels[1].s1),
                 TwoLanes (channels[0].s2, channels[1].s2),
                 b0,
                 b1,
                 b2,
                 a1,
                 a2,
                 level,
                 mode == 1 ? 0.1 : 1.0 };
    }

    void setLanes (const Lanes& lanes) noexcept
    {
        channels[0].generator = (std::uint64_t) _mm_cvtsi128_si64 (lanes.generators);
        channels[1].generator =
            (std::uint64_t) _mm_cvtsi128_si64 (_mm_unpackhi_epi64 (lanes.generators, lanes.generators));
        channels[0].s1 = lanes.s1.lane0();
        channels[1].s1 = lanes.s1.lane1();
        channels[0].s2 = lanes.s2.lane0();
        channels[1].s2 = lanes.s2.lane1();
    }

    // Clears the shelf's filter states (the generators keep running).
    void resetFilters() noexcept;

    std::uint64_t getGeneratorState (int channel) const noexcept { return channels[channel].generator; }
    double getLevel() const noexcept { return level; }

private:
    struct ChannelState
    {
        std::uint64_t generator = fallbackSeed;
        double s1 = 0.0, s2 = 0.0;
    };

    int mode = 0;
    double rate = 44100.0;
    double level = 0.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    ChannelState channels[2];
};
