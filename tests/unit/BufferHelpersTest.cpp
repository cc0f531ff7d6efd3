/*
 * Checks the buffer helpers on small JUCE buffers whose contents are set sample by sample, so each
 * expected value can be worked out by hand. The gain is applied in place. The copies run from
 * source to destination and are checked for the resulting size, the cleared flag and the samples
 * that must stay untouched. Comparisons are exact, because the chosen operations lose no
 * precision.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AllocationCounter.h"
#include "dsp/BufferHelpers.h"

TEST (BufferHelpers, GainMultipliesEverySampleAlsoForZeroAndOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // A real multiplication by zero leaves traces that a fill with zeros would not: -0.5 * 0.0 is
    // -0.0, whose sign bit is set, and NaN * 0.0 stays NaN.
    juce::AudioBuffer<double> b (2, 3);
    b.setSample (0, 0, -0.5);
    b.setSample (0, 1, nan);
    b.setSample (0, 2, 0.25);
    b.setSample (1, 0, 2.0);
    b.setSample (1, 1, -1.0);
    b.setSample (1, 2, 0.0);

    // JUCE's applyGain would write plain zeros and mark the buffer clear.
    applyGainToAllChannels (b, 0.0);
    EXPECT_FALSE (b.hasBeenCleared());
    EXPECT_TRUE (std::signbit (b.getSample (0, 0)));
    EXPECT_TRUE (std::isnan (b.getSample (0, 1)));
    EXPECT_TRUE (std::signbit (b.getSample (1, 1)));

    juce::AudioBuffer<double> c (1, 2);
    c.setSample (0, 0, 0.3);
    c.setSample (0, 1, -0.7);
    applyGainToAllChannels (c, 1.0);
    EXPECT_EQ (c.getSample (0, 0), 0.3);
    // Multiplying by -2 only changes sign and exponent, so 0.3 gives exactly -0.6.
    applyGainToAllChannels (c, -2.0);
    EXPECT_EQ (c.getSample (0, 0), -0.6);
    EXPECT_EQ (c.getSample (0, 1), 1.4);

    juce::AudioBuffer<double> cleared (2, 8);
    cleared.clear();
    applyGainToAllChannels (cleared, 3.0);
    EXPECT_TRUE (cleared.hasBeenCleared());
}

TEST (BufferHelpers, CopyResizesWithoutReallocatingAndKeepsTheClearedState)
{
    // Sized the way the engine sizes its buffers when it is prepared.
    juce::AudioBuffer<double> dst;
    dst.setSize (2, 512);
    juce::AudioBuffer<double> src (1, 100);
    for (int i = 0; i < 100; ++i)
        src.setSample (0, i, i * 0.01);
    juce::AudioBuffer<double> src2 (2, 512);
    src2.clear();

    long allocations = 0;
    {
        // Only the two copies run inside the scope, and the count is read before it ends, so setup
        // and assertions cannot add to it.
        AllocationCounter::Scope scope;
        copyBufferResizing (src, dst);
        // Growing back within the storage does not reallocate either.
        copyBufferResizing (src2, dst);
        allocations = scope.allocations();
    }
    if (AllocationCounter::isActive())
    {
        EXPECT_EQ (allocations, 0);
    }

    EXPECT_EQ (dst.getNumChannels(), 2);
    EXPECT_EQ (dst.getNumSamples(), 512);
    EXPECT_TRUE (dst.hasBeenCleared());
    EXPECT_EQ (dst.getSample (1, 511), 0.0);

    // dst still carries the cleared flag from src2 here, so this copy must also drop it.
    copyBufferResizing (src, dst);
    EXPECT_EQ (dst.getNumChannels(), 1);
    EXPECT_EQ (dst.getNumSamples(), 100);
    EXPECT_FALSE (dst.hasBeenCleared());
    EXPECT_EQ (dst.getSample (0, 99), 0.99);

    // Copying into itself changes nothing.
    copyBufferResizing (src, src);
    EXPECT_EQ (src.getSample (0, 50), 0.5);
}

TEST (BufferHelpers, FloatAndDoubleConversionsCoverOnlyWhatBothBuffersHold)
{
    juce::AudioBuffer<float> f (3, 16);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 16; ++i)
            f.setSample (ch, i, 0.1f * (float) (ch + 1) + 0.001f * (float) i);

    juce::AudioBuffer<double> d;
    copyToDoubleBuffer (f, d);
    ASSERT_EQ (d.getNumChannels(), 3);
    ASSERT_EQ (d.getNumSamples(), 16);
    EXPECT_EQ (d.getSample (2, 15), (double) f.getSample (2, 15));

    applyGainToAllChannels (d, -1.0);
    juce::AudioBuffer<float> back (3, 16);
    back.clear();
    // Two channels and ten samples: (1, 9) is the last sample written, while (1, 10) and channel 2
    // keep the zeros from clear().
    copyFromDoubleBuffer (d, back, 2, 10);
    EXPECT_EQ (back.getSample (1, 9), -f.getSample (1, 9));
    EXPECT_EQ (back.getSample (1, 10), 0.0f);
    EXPECT_EQ (back.getSample (2, 0), 0.0f);

    // Asking for more than there is is limited to what there is.
    juce::AudioBuffer<float> small (1, 4);
    copyFromDoubleBuffer (d, small, 8, 100);
    EXPECT_EQ (small.getSample (0, 3), -f.getSample (0, 3));
}
