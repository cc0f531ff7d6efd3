/*
 * Sends impulses and ramps through a LatencyDelay in place and reads the delay from where the
 * samples land. A helper constructs and prepares an instance; each test then sets a delay, with
 * channel -1 addressing every channel, and processes a buffer. Tests of stored history process a
 * second buffer on the same instance, so the order of the calls matters there.
 */
#include <gtest/gtest.h>

#include "dsp/LatencyDelay.h"

namespace
{
    LatencyDelay preparedDelay (double rate, int channels)
    {
        // This 48000 does not fix the final size: after prepare at 1000 Hz, getSize() is 1000.
        LatencyDelay d (48000);
        d.prepare ({ rate, 512, (juce::uint32) channels });
        return d;
    }

    juce::AudioBuffer<double> impulses (int channels, int n, int at)
    {
        juce::AudioBuffer<double> b (channels, n);
        b.clear();
        // Heights differ per channel (1.0, 2.0, ...), so swapped channels would show up.
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, at, 1.0 + ch);
        return b;
    }

    // Exact comparison with zero works because whole-sample delays return input values unaltered;
    // -1 means the channel is silent.
    int firstNonZero (const juce::AudioBuffer<double>& b, int ch)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (ch, i) != 0.0)
                return i;
        return -1;
    }
}

TEST (LatencyDelay, DelaysByExactlyTheRequestedWholeSamples)
{
    for (const int d : { 0, 1, 7, 300 })
    {
        SCOPED_TRACE (d);
        auto delay = preparedDelay (44100.0, 2);
        delay.setDelay (d, -1);

        auto b = impulses (2, 1024, 10);
        delay.processBuffer (b);

        EXPECT_EQ (firstNonZero (b, 0), 10 + d);
        EXPECT_EQ (firstNonZero (b, 1), 10 + d);
        EXPECT_EQ (b.getSample (0, 10 + d), 1.0);
        EXPECT_EQ (b.getSample (1, 10 + d), 2.0);
    }
}

TEST (LatencyDelay, ClampsRequestsToItsSizeAndTruncatesFractions)
{
    auto delay = preparedDelay (1000.0, 2);
    ASSERT_EQ (delay.getSize(), 1000);

    // The limit is size - 1, so 5000 becomes 999.
    delay.setDelay (5000.0, -1);
    EXPECT_EQ (delay.getDelay (0), 999);
    EXPECT_EQ (delay.getDelay (1), 999);

    // Only channel 0 is addressed, so channel 1 must keep its 999.
    delay.setDelay (-3.0, 0);
    EXPECT_EQ (delay.getDelay (0), 0);
    EXPECT_EQ (delay.getDelay (1), 999);

    delay.setDelay (4.9, 1);
    EXPECT_EQ (delay.getDelay (1), 4);

    // The longest delay still comes out intact over a block boundary.
    delay.setDelay (999.0, -1);
    auto b = impulses (2, 1200, 0);
    delay.processBuffer (b);
    EXPECT_EQ (firstNonZero (b, 0), 999);
}

TEST (LatencyDelay, ALongerDelayRepeatsAndAShorterOneSkipsTheDifference)
{
    // A ramp makes the jump visible: after the change the output continues
    // from the input (difference) samples back.
    auto delay = preparedDelay (44100.0, 1);
    delay.setDelay (10, -1);

    juce::AudioBuffer<double> b (1, 64);
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, i + 1.0);
    delay.processBuffer (b);
    // Input 63 holds 64.0, and ten samples back is 54.0.
    EXPECT_EQ (b.getSample (0, 63), 54.0);

    delay.setDelay (4, -1);
    juce::AudioBuffer<double> c (1, 4);
    for (int i = 0; i < 4; ++i)
        c.setSample (0, i, 65.0 + i);
    delay.processBuffer (c);
    // 65 - 4 = 61, so the ramp values 55 to 60 are never output.
    EXPECT_EQ (c.getSample (0, 0), 61.0);
}

TEST (LatencyDelay, NeverTouchesChannelsItHasNoStorageForOrFromTwoOn)
{
    // Prepared for one channel: with a mono main bus plus a sidechain the
    // second channel of a host buffer is the sidechain.
    auto mono = preparedDelay (44100.0, 1);
    mono.setDelay (3, -1);
    auto b = impulses (2, 32, 0);
    mono.processBuffer (b);
    EXPECT_EQ (firstNonZero (b, 0), 3);
    EXPECT_EQ (firstNonZero (b, 1), 0);

    mono.pushSample (1, 5.0);
    EXPECT_EQ (mono.popSample (1), 0.0);

    // Four channels are prepared, yet only the first two are delayed.
    auto stereo = preparedDelay (44100.0, 4);
    stereo.setDelay (3, -1);
    auto c = impulses (4, 32, 0);
    stereo.processBuffer (c);
    EXPECT_EQ (firstNonZero (c, 1), 3);
    EXPECT_EQ (firstNonZero (c, 2), 0);
    EXPECT_EQ (firstNonZero (c, 3), 0);

    // Unprepared: no storage at all, the buffer passes.
    LatencyDelay unprepared (100);
    unprepared.setDelay (3, -1);
    auto d = impulses (2, 8, 0);
    unprepared.processBuffer (d);
    EXPECT_EQ (firstNonZero (d, 0), 0);
}

TEST (LatencyDelay, ResetForgetsThePast)
{
    auto delay = preparedDelay (44100.0, 2);
    delay.setDelay (5, -1);
    // Three samples are fewer than the delay of five, so the impulse is still stored at the reset;
    // otherwise it would emerge at index 2 of the next buffer.
    auto b = impulses (2, 3, 0);
    delay.processBuffer (b);

    delay.reset();
    juce::AudioBuffer<double> silence (2, 16);
    silence.clear();
    delay.processBuffer (silence);
    EXPECT_EQ (firstNonZero (silence, 0), -1);
    EXPECT_EQ (firstNonZero (silence, 1), -1);
}
