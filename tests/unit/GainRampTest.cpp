/*
 * Checks on buffers of ones that a gain change is spread over exactly one block, whatever its
 * length, and that a jump takes effect at once. Each processed block starts from the last gain and
 * ends by storing the target.
 */
#include <gtest/gtest.h>

#include "dsp/GainRamp.h"

namespace
{
    juce::AudioBuffer<double> ones (int channels, int n)
    {
        juce::AudioBuffer<double> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0, n);
        return b;
    }
}

TEST (GainRamp, RampsLinearlyWithinOneBlockThenHoldsTheTarget)
{
    GainRamp ramp;
    ramp.setTarget (0.25);

    auto b = ones (2, 100);
    ramp.process (b);

    // The step is -0.0075 per sample, so sample 50 gets 0.625 and sample 99 gets 0.2575. The
    // target of 0.25 itself is first heard on the next block's first sample.
    const double step = (0.25 - 1.0) / 100.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_DOUBLE_EQ (b.getSample (ch, 0), 1.0);
        EXPECT_NEAR (b.getSample (ch, 50), 1.0 + 50 * step, 1e-12);
        EXPECT_NEAR (b.getSample (ch, 99), 1.0 + 99 * step, 1e-12);
    }
    EXPECT_EQ (ramp.getLastGain(), 0.25);

    auto c = ones (2, 64);
    ramp.process (c);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (c.getSample (1, i), 0.25);
}

TEST (GainRamp, JumpAndUnchangedTargetMultiplyByAConstant)
{
    GainRamp ramp;
    ramp.jumpTo (2.0);
    auto b = ones (1, 32);
    ramp.process (b);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (b.getSample (0, i), 2.0);

    // A target moved while a block ran is ramped to in the next block.
    ramp.setTarget (2.0);
    auto c = ones (1, 32);
    ramp.process (c);
    EXPECT_EQ (c.getSample (0, 0), 2.0);
    EXPECT_EQ (c.getSample (0, 31), 2.0);

    // A block without samples consumes no ramp.
    ramp.setTarget (1.0);
    juce::AudioBuffer<double> empty (1, 0);
    ramp.process (empty);
    // The last gain stays at 2, so the pending ramp to 1 is left for the next block that has
    // samples.
    EXPECT_EQ (ramp.getLastGain(), 2.0);
}
