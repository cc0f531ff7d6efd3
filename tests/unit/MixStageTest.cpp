/*
 * Checks how a stage blends a dry and a wet signal. The wet signal is written into the stage's own
 * buffer first, then process overwrites the dry block it is given with the mix. Despite its name,
 * setWetMix takes the dry fraction: 0 is all wet, 1 all dry. A value set before prepare holds from
 * the first sample, a later one is reached by a ramp.
 */
#include <gtest/gtest.h>

#include "dsp/MixStage.h"

namespace
{
    void fill (juce::AudioBuffer<double>& b, double v)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), v, b.getNumSamples());
    }

    // One block: dry signal `dry`, wet signal `wet`; returns the mixed block.
    juce::AudioBuffer<double> mixBlock (MixStage& stage, int n, double dry, double wet)
    {
        // The last argument keeps the existing memory when it is large enough. Old contents may be
        // lost, since fill writes every sample.
        stage.getWetBuffer().setSize (2, n, false, false, true);
        fill (stage.getWetBuffer(), wet);
        juce::AudioBuffer<double> target (2, n);
        fill (target, dry);
        stage.process (target);
        return target;
    }
}

TEST (MixStage, DryFractionGivesTheWetProportionClamped)
{
    MixStage stage;
    EXPECT_EQ (stage.getWetProportion(), 1.0);

    // The proportion is 1 - x held to 0..1: -0.5 would give 1.5 and becomes 1.
    const std::pair<float, double> rows[] = {
        { 0.0f, 1.0 }, { 1.0f, 0.0 }, { 0.25f, 0.75 }, { -0.5f, 1.0 }, { 1.5f, 0.0 }
    };
    for (const auto& [x, expected] : rows)
    {
        stage.setWetMix (x);
        EXPECT_EQ (stage.getWetProportion(), expected) << x;
    }
}

TEST (MixStage, BlendsLinearlyAndGlidesOverFiftyMilliseconds)
{
    MixStage stage;
    stage.setWetMix (0.0f);
    stage.prepare ({ 44100.0, 4096, 2 });

    // Mix 0 after preparation: the wet signal alone, no ramp.
    auto wetOnly = mixBlock (stage, 256, 1.0, -1.0);
    EXPECT_EQ (wetOnly.getSample (0, 0), -1.0);
    EXPECT_EQ (wetOnly.getSample (1, 255), -1.0);

    // Mix 0 -> 100 %: a straight line from wet to dry over 0.05 s (2205 samples).
    stage.setWetMix (1.0f);
    auto ramp = mixBlock (stage, 4096, 1.0, -1.0);
    // The first sample is already one step of 2 / 2205 along, so index 2204 is the first to reach
    // the dry level.
    EXPECT_NEAR (ramp.getSample (0, 0), -1.0 + 2.0 / 2205.0, 1e-9);
    EXPECT_NEAR (ramp.getSample (0, 1102), 0.0, 2e-3);
    EXPECT_LT (ramp.getSample (0, 2203), 1.0);
    EXPECT_NEAR (ramp.getSample (1, 2204), 1.0, 1e-12);
    EXPECT_NEAR (ramp.getSample (1, 4095), 1.0, 1e-12);
}

TEST (MixStage, TheWetBufferAsTargetMixesTheWetSignalWithItself)
{
    MixStage stage;
    stage.setWetMix (0.3f);
    stage.prepare ({ 48000.0, 128, 2 });

    auto& wet = stage.getWetBuffer();
    for (int i = 0; i < 128; ++i)
    {
        wet.setSample (0, i, std::sin (i * 0.1));
        wet.setSample (1, i, std::cos (i * 0.1));
    }
    // Both inputs share memory here. Each output is 0.7 s + 0.3 s = s only if the wet sample is
    // read before it is overwritten.
    stage.process (wet);
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_NEAR (wet.getSample (0, i), std::sin (i * 0.1), 1e-15);
        ASSERT_NEAR (wet.getSample (1, i), std::cos (i * 0.1), 1e-15);
    }
}

TEST (MixStage, ABlockBeyondThePreparedSizeGoesOutWetInsteadOfOverrunning)
{
    MixStage stage;
    stage.setWetMix (1.0f);
    stage.prepare ({ 44100.0, 64, 1 });

    auto out = mixBlock (stage, 100, 1.0, 0.5);
    EXPECT_EQ (out.getNumSamples(), 100);
    // The mix asks for dry only, which would be 1.0; 0.5 shows the wet signal went out.
    EXPECT_EQ (out.getSample (0, 99), 0.5);
}
