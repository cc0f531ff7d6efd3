/*
 * Checks a two-channel hiss source from its seed to its spectrum. Preparation turns two 32-bit
 * draws into one 64-bit generator state per channel; each sample then advances its channel's
 * state, is scaled to the level and passes a low shelf. The mode decides whether that happens at
 * all: off leaves the states untouched, 1 is the half level and 2 the full one. Fixed seeds make
 * most runs repeatable, and the last test compares a two-lane path with the single-channel one.
 */
#include <gtest/gtest.h>

#include "dsp/NoiseSource.h"
#include "BandPowerHelpers.h"

#include <cmath>
#include <vector>

using namespace BandPowerHelpers;

TEST (NoiseSource, OffIsExactSilenceAndTheGeneratorsStandStill)
{
    NoiseSource noise;
    // No mode is set here, so the silence below is also the state a prepared source starts in.
    noise.prepareWithSeed (48000.0, 0x01234567u, 0x89abcdefu);
    const auto before0 = noise.getGeneratorState (0);
    const auto before1 = noise.getGeneratorState (1);

    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (noise.nextSample (0), 0.0);
        ASSERT_EQ (noise.nextSample (1), 0.0);
    }

    EXPECT_EQ (noise.getGeneratorState (0), before0);
    EXPECT_EQ (noise.getGeneratorState (1), before1);

    noise.setMode (2);
    EXPECT_NE (noise.nextSample (0), 0.0);
    EXPECT_NE (noise.getGeneratorState (0), before0);
}

TEST (NoiseSource, SeedsFromTwoDrawsWithAFallbackForZero)
{
    NoiseSource noise;
    noise.prepareWithSeed (44100.0, 0x12345678u, 0x9abcdef0u);
    // The first draw forms the upper 32 bits and the second the lower. Channel 1 starts from the
    // same value XORed with a constant, so the two channels differ.
    EXPECT_EQ (noise.getGeneratorState (0), 0x123456789abcdef0ull);
    EXPECT_EQ (noise.getGeneratorState (1), 0x123456789abcdef0ull ^ 0xa5a5a5a5a5a5a5a5ull);

    // Xorshift maps zero to zero, so a zero state would stay silent for good and is replaced. Only
    // the joined value counts: draws of 0 and 1 below give the valid state 1.
    noise.prepareWithSeed (44100.0, 0u, 0u);
    EXPECT_EQ (noise.getGeneratorState (0), 0x9e3779b97f4a7c15ull);
    EXPECT_EQ (noise.getGeneratorState (1), 0x9e3779b97f4a7c15ull ^ 0xa5a5a5a5a5a5a5a5ull);

    noise.prepareWithSeed (44100.0, 0u, 1u);
    EXPECT_EQ (noise.getGeneratorState (0), 1ull);

    // The platform's random source reseeds every preparation.
    noise.prepare (44100.0);
    const auto first = noise.getGeneratorState (0);
    noise.prepare (44100.0);
    EXPECT_NE (noise.getGeneratorState (0), first);
}

// The shifts are 13 left, 7 right and 17 left. From 1 the state goes to 0x2001, 0x2041 and then
// 0x40822041. The result is the new state read as a signed number over 2^63, which lies in -1..1.
TEST (NoiseSource, GeneratorIsXorshift64)
{
    std::uint64_t s = 1;
    const double v = NoiseSource::nextUniform (s);
    EXPECT_EQ (s, 0x40822041ull);
    EXPECT_EQ (v, (double) 0x40822041ll / 9223372036854775808.0);

    // States with the top bit set read as negative values.
    std::uint64_t t = 0x8000000000000001ull;
    const double negative = NoiseSource::nextUniform (t);
    EXPECT_EQ (t, 0x8100000040822041ull);
    EXPECT_EQ (negative, (double) (std::int64_t) t / 9223372036854775808.0);
    EXPECT_LT (negative, 0.0);
}

TEST (NoiseSource, FullAndHalfLevels)
{
    NoiseSource noise;
    noise.prepareWithSeed (48000.0, 7u, 11u);
    EXPECT_NEAR (noise.getLevel(), 0.000390900, 5e-10);

    // White noise before the shelf: uniform in -level..level, RMS -72.93 dBFS.
    std::uint64_t state = 0x0123456789abcdefull;
    double sum = 0.0;
    constexpr int count = 1 << 17;
    for (int i = 0; i < count; ++i)
    {
        const double v = NoiseSource::nextUniform (state) * noise.getLevel();
        sum += v * v;
    }
    const double rms = std::sqrt (sum / count);
    // A uniform distribution has an RMS of its peak over the square root of 3: 0.0003909 / 1.732 =
    // 0.0002257.
    EXPECT_NEAR (rms, 0.000225686, 0.000225686 * 0.01);
    EXPECT_NEAR (20.0 * std::log10 (rms), -72.93, 0.1);

    // "HALF" is the same noise 20 dB down, not 6 dB.
    NoiseSource full, half;
    // Equal seeds make both sources draw the same numbers, so the levels can be compared sample by
    // sample.
    full.prepareWithSeed (48000.0, 3u, 5u);
    half.prepareWithSeed (48000.0, 3u, 5u);
    full.setMode (2);
    half.setMode (1);
    for (int i = 0; i < 2000; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double f = full.nextSample (c);
            ASSERT_NEAR (half.nextSample (c), 0.1 * f, 1e-17);
        }
}

TEST (NoiseSource, ShelfLiftsTheLowBandByTenDecibels)
{
    constexpr double rate = 48000.0;
    NoiseSource noise;
    noise.prepareWithSeed (rate, 42u, 43u);
    noise.setMode (2);

    std::vector<double> left (1 << 18), right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = noise.nextSample (0);
        right[i] = noise.nextSample (1);
    }

    const auto spectrum = averagePowerSpectrum (left);
    const double lift =
        decibels (bandPower (spectrum, rate, 50.0, 400.0) / bandPower (spectrum, rate, 8000.0, 20000.0));
    EXPECT_NEAR (lift, 10.0, 0.6);

    // The channels are decorrelated.
    double lr = 0.0, ll = 0.0, rr = 0.0;
    // This is the normalised correlation. Over 262144 independent white samples it would scatter
    // by about 1 / 512 = 0.002, so 0.02 leaves room for the shelf's colouring.
    for (size_t i = 0; i < left.size(); ++i)
    {
        lr += left[i] * right[i];
        ll += left[i] * left[i];
        rr += right[i] * right[i];
    }
    EXPECT_LT (std::abs (lr / std::sqrt (ll * rr)), 0.02);
}

// The compressor's loop takes both channels' hiss as two lanes: the same
// samples to the bit as one channel at a time, and the same state after.
TEST (NoiseSource, BothChannelsAsLanesGiveTheSamplesOfEachChannel)
{
    for (const int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        NoiseSource one, both;
        for (auto* n : { &one, &both })
        {
            n->prepareWithSeed (384000.0, 0x0badf00du, 0x5eed1234u);
            n->setMode (mode);
        }

        auto lanes = both.getLanes();
        for (int i = 0; i < 20000; ++i)
        {
            const double first = one.nextSample (0);
            const double second = one.nextSample (1);
            const TwoLanes pair = lanes.next();
            ASSERT_EQ (pair.lane0(), first) << i;
            ASSERT_EQ (pair.lane1(), second) << i;
        }
        // Hands the advanced state back to the source, so that it can carry on one channel at a
        // time. The next samples are compared as well as the generators because they also depend
        // on the shelf's memory.
        both.setLanes (lanes);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (both.getGeneratorState (ch), one.getGeneratorState (ch));
            EXPECT_EQ (both.nextSample (ch), one.nextSample (ch));
        }
    }
}
