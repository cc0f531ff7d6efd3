/*
 * Drives the GainMatch stage alone with reference levels in dB and buffers of ones, so that each
 * output sample is the applied gain itself. Each block sets the input and output references and
 * then calls apply, which publishes the difference and moves the gain. The tests cover the ramp,
 * the clamp, silence, the sustained mode's own level measurement, mono and the commit.
 */
#include <gtest/gtest.h>

#include "dsp/GainMatch.h"

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;

    juce::AudioBuffer<double> ones (int channels = 2)
    {
        juce::AudioBuffer<double> b (channels, block);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0, block);
        return b;
    }

    // Runs blocks of ones through the stage. As in the processor, the output
    // reference is the level after the match gain: the wet level plus the gain
    // applied so far. Returns the last block.
    juce::AudioBuffer<double> run (GainMatch& gm, int blocks, double in, double wet, bool match, bool transient)
    {
        juce::AudioBuffer<double> b;
        for (int i = 0; i < blocks; ++i)
        {
            b = ones();
            gm.setInputReferences (in, in);
            // A wet level of -16 dB with a gain of 6 dB so far gives an output reference of -10
            // dB. Silence is passed on as it is, because adding the gain would lift it above the
            // silence level.
            const double applied = wet <= -99.0 ? 0.0 : 20.0 * std::log10 (gm.getMatchGain (0));
            gm.setOutputReferences (wet + applied, wet + applied);
            gm.apply (b, match, transient);
        }
        return b;
    }
}

TEST (GainMatch, EqualLevelsGiveNoDifference)
{
    GainMatch gm;
    gm.prepare (rate);
    const auto b = run (gm, 10, -12.0, -12.0, true, true);
    EXPECT_EQ (gm.getPublishedDifference(), 0.0f);
    EXPECT_DOUBLE_EQ (b.getSample (0, block - 1), 1.0);
    EXPECT_DOUBLE_EQ (b.getSample (1, 0), 1.0);
}

TEST (GainMatch, QuieterWetIsBroughtUpOverHalfASecond)
{
    GainMatch gm;
    gm.prepare (rate);
    // Transient mode: the output reference with the match gain divided out.
    for (int i = 0; i < 50; ++i)
    {
        run (gm, 1, -10.0, -16.0, true, true);
        // The reference rises with the gain, yet the difference has to stay at 6 dB; otherwise the
        // stage would chase its own output.
        EXPECT_NEAR (gm.getPublishedDifference(), 6.0f, 1e-4f);
    }
    // 50 blocks of 10 ms = 0.5 s: the ramp has arrived.
    EXPECT_NEAR (gm.getMatchGain (0), 1.9952623, 1e-6);
    EXPECT_NEAR (gm.getMatchGain (1), 1.9952623, 1e-6);

    // Match off glides back to unity; the difference is still published.
    run (gm, 50, -10.0, -16.0, false, true);
    EXPECT_NEAR (gm.getMatchGain (0), 1.0, 1e-9);
    EXPECT_NEAR (gm.getPublishedDifference(), 6.0f, 1e-4f);
}

TEST (GainMatch, DifferencesAreClampedAndSilenceHoldsTheLast)
{
    GainMatch gm;
    gm.prepare (rate);
    // 0 - (-90) would be 90 dB; the limit of 60 dB corresponds to a gain of 1000.
    run (gm, 60, 0.0, -90.0, true, true);
    EXPECT_FLOAT_EQ (gm.getPublishedDifference(), 60.0f);
    EXPECT_NEAR (gm.getMatchGain (0), 1000.0, 1e-6);

    gm.prepare (rate);
    // Five blocks are only 50 ms of the half-second ramp, so the gain is still rising towards 3 dB
    // when the silent blocks begin.
    run (gm, 5, -10.0, -13.0, true, true);
    EXPECT_NEAR (gm.getPublishedDifference(), 3.0f, 1e-5f);
    const double gain = gm.getMatchGain (0);
    run (gm, 5, -100.0, -13.0, true, true); // input silent
    EXPECT_NEAR (gm.getPublishedDifference(), 3.0f, 1e-5f);
    run (gm, 5, -10.0, -100.0, true, true); // output silent
    EXPECT_NEAR (gm.getPublishedDifference(), 3.0f, 1e-5f);
    EXPECT_GT (gm.getMatchGain (0), gain) << "the held difference keeps driving the same target";
}

TEST (GainMatch, SustainedModeGlidesOverThreeAndAHalfSeconds)
{
    GainMatch gm;
    gm.prepare (rate);
    juce::AudioBuffer<double> half (2, block);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (half.getWritePointer (ch), 0.5, block);

    // The RMS of a constant 0.5 is 0.5, or -6.02 dB.
    const double target = 20.0 * std::log10 (0.5);
    for (int i = 0; i < 175; ++i) // 1.75 s
        gm.measureWetLevel (half);
    auto b = ones();
    gm.setInputReferences (target, target);
    gm.apply (b, false, false);
    // 1.75 s is half of the 3.5 s glide, which is linear in dB: from -100 towards -6.02 it stands
    // at -53.01.
    EXPECT_NEAR (gm.getPublishedWetLevel(), -100.0 + (target + 100.0) / 2.0, 1e-6);

    // The second half of the glide; together the two loops make 350 blocks of 10 ms. The level is
    // published only by the apply that follows.
    for (int i = 0; i < 175; ++i)
        gm.measureWetLevel (half);
    gm.apply (b, false, false);
    EXPECT_NEAR (gm.getPublishedWetLevel(), target, 1e-6);
    EXPECT_NEAR (gm.getPublishedDifference(), 0.0f, 1e-6f);
}

TEST (GainMatch, MonoUsesTheLeftSideOnly)
{
    GainMatch gm;
    gm.prepare (rate);
    for (int i = 0; i < 60; ++i)
    {
        auto b = ones (1);
        gm.setInputReferences (-10.0, -50.0);
        // Unlike in run(), the output reference stays fixed while the gain grows. Dividing the
        // gain out then makes the wet level look ever quieter, so the difference climbs above the
        // initial 6 dB.
        gm.setOutputReferences (-16.0, -90.0);
        gm.apply (b, true, true);
    }
    EXPECT_GT (gm.getPublishedDifference(), 6.0f) << "difference of the left side, not a mean with the right";
    EXPECT_DOUBLE_EQ (gm.getMatchGain (1), 1.0) << "in mono only the left smoother advances";
}

// A commit is a one-time handover: takeCommit returns the trim as a linear factor, 5 dB being
// 1.778, and is empty before a commit and after it has been taken.
TEST (GainMatch, CommitDropsTheMatchGainAndHandsOverTheTrimGain)
{
    GainMatch gm;
    gm.prepare (rate);
    run (gm, 60, -10.0, -13.0, true, true);
    EXPECT_FALSE (gm.takeCommit().has_value());

    gm.commit (5.0);
    const auto gain = gm.takeCommit();
    ASSERT_TRUE (gain.has_value());
    EXPECT_NEAR (*gain, std::pow (10.0, 5.0 / 20.0), 1e-12);
    EXPECT_DOUBLE_EQ (gm.getMatchGain (0), 1.0);
    EXPECT_DOUBLE_EQ (gm.getMatchGain (1), 1.0);
    EXPECT_FALSE (gm.takeCommit().has_value()) << "taken once";

    gm.commit (-100.0);
    // -100 dB counts as silence and gives exactly 0, not the 0.00001 of the plain formula.
    EXPECT_DOUBLE_EQ (*gm.takeCommit(), 0.0);
}
