#pragma once

#include <cstdint>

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
