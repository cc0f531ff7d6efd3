/*
 * Compares HalfBandOversampler with JUCE's own FIR oversampler, which serves as the reference for
 * latency and output. Both get the same blocks, are sampled up, shaped by the same non-linearity
 * and sampled down again. Filter history carries over from block to block, so both have to see the
 * same sequence of sizes. The last test checks one channel through a stereo instance against a
 * mono instance.
 */
#include <gtest/gtest.h>

#include <JuceHeader.h>
#include <cmath>

#include "dsp/HalfBandOversampler.h"

namespace
{
    using JuceOversampling = juce::dsp::Oversampling<double>;

    // The peak over all channels, which relativeError uses as its scale.
    double maxAbs (const juce::dsp::AudioBlock<double>& b)
    {
        double m = 0.0;
        for (size_t ch = 0; ch < b.getNumChannels(); ++ch)
            for (size_t i = 0; i < b.getNumSamples(); ++i)
                m = std::max (m, std::abs (b.getSample ((int) ch, (int) i)));
        return m;
    }

    // Largest difference relative to the reference's peak.
    double relativeError (const juce::dsp::AudioBlock<double>& reference, const juce::dsp::AudioBlock<double>& b)
    {
        double d = 0.0;
        for (size_t ch = 0; ch < reference.getNumChannels(); ++ch)
            for (size_t i = 0; i < reference.getNumSamples(); ++i)
                d = std::max (d, std::abs (reference.getSample ((int) ch, (int) i) - b.getSample ((int) ch, (int) i)));
        const double peak = maxAbs (reference);
        // With a silent reference there is no peak to divide by, so the absolute difference is
        // returned.
        return peak > 0.0 ? d / peak : d;
    }

    // Works in place on the block that processSamplesUp returned. That block belongs to the
    // oversampler, and processSamplesDown reads it from there, as it is given only the
    // destination.
    void shape (juce::dsp::AudioBlock<double>& b)
    {
        // Something non-linear between up- and down-sampling, as in use.
        for (size_t ch = 0; ch < b.getNumChannels(); ++ch)
            for (size_t i = 0; i < b.getNumSamples(); ++i)
                b.setSample ((int) ch, (int) i, std::tanh (3.0 * b.getSample ((int) ch, (int) i)));
    }
}

TEST (HalfBandOversamplerTest, LatencyEqualsJucesFirOversampler)
{
    for (int stages = 1; stages <= 3; ++stages)
    {
        // The second argument is an exponent, so 3 stages mean a factor of 8. The last flag asks
        // JUCE for a latency in whole samples, which the second check below also expects of the
        // fast version.
        JuceOversampling reference (2, (size_t) stages, JuceOversampling::filterHalfBandFIREquiripple, true, true);
        reference.initProcessing (64);
        HalfBandOversampler fast (2, stages);
        fast.initProcessing (64);

        EXPECT_EQ (fast.getLatencyInSamples(), reference.getLatencyInSamples()) << stages;
        EXPECT_EQ (fast.getLatencyInSamples(), std::round (fast.getLatencyInSamples())) << stages;
        EXPECT_EQ (fast.getOversamplingFactor(), (int) reference.getOversamplingFactor());
    }
}

TEST (HalfBandOversamplerTest, OutputEqualsJucesFirOversampler)
{
    // Up-sampled blocks and the round trip through a non-linearity must equal
    // JUCE's to rounding (1e-12 of the peak), over uneven block sizes that
    // cross every history boundary.
    const int maximumBlock = 256;
    // Odd and even sizes, from a single sample up to the prepared maximum, with long blocks next
    // to very short ones.
    const int sizes[] = { 1, 7, 256, 100, 3, 255, 64, 2, 129, 256, 17 };

    for (int stages = 1; stages <= 3; ++stages)
    {
        JuceOversampling reference (2, (size_t) stages, JuceOversampling::filterHalfBandFIREquiripple, true, true);
        reference.initProcessing ((size_t) maximumBlock);
        HalfBandOversampler fast (2, stages);
        fast.initProcessing (maximumBlock);

        // Seeded with the stage count, so a failure can be repeated.
        juce::Random random (stages);
        juce::AudioBuffer<double> input (2, maximumBlock), expected (2, maximumBlock), actual (2, maximumBlock);

        // No reset between rounds, so each round begins with the history left by the one before.
        for (int round = 0; round < 3; ++round)
        {
            for (int n : sizes)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        input.setSample (ch, i, random.nextDouble() * 1.6 - 0.8);

                // Copies the whole buffer, but only the first n samples are processed through the
                // sub-blocks below.
                expected.makeCopyOf (input, true);
                actual.makeCopyOf (input, true);
                auto expectedBlock = juce::dsp::AudioBlock<double> (expected).getSubBlock (0, (size_t) n);
                auto actualBlock = juce::dsp::AudioBlock<double> (actual).getSubBlock (0, (size_t) n);

                auto upExpected = reference.processSamplesUp (expectedBlock);
                auto upActual = fast.processSamplesUp (actualBlock);
                // Each stage doubles the length: 7 samples become 56 with three stages.
                ASSERT_EQ (upActual.getNumSamples(), (size_t) (n << stages));
                ASSERT_EQ (upActual.getNumChannels(), 2u);
                ASSERT_LE (relativeError (upExpected, upActual), 1e-12) << stages << " stages, block " << n;

                shape (upExpected);
                shape (upActual);
                reference.processSamplesDown (expectedBlock);
                fast.processSamplesDown (actualBlock);
                ASSERT_LE (relativeError (expectedBlock, actualBlock), 1e-12) << stages << " stages, block " << n;
            }
        }

        // And after a reset both start again from silence.
        reference.reset();
        fast.reset();
        // The impulses sit at different places and have opposite signs in the two channels, so
        // leftover history or swapped channels would show.
        juce::AudioBuffer<double> impulse (2, 32);
        impulse.clear();
        impulse.setSample (0, 0, 1.0);
        impulse.setSample (1, 5, -1.0);
        expected.makeCopyOf (impulse);
        actual.makeCopyOf (impulse);
        juce::dsp::AudioBlock<double> e (expected), a (actual);
        reference.processSamplesUp (e);
        fast.processSamplesUp (a);
        reference.processSamplesDown (e);
        fast.processSamplesDown (a);
        EXPECT_LE (relativeError (e, a), 1e-12) << stages;
    }
}

TEST (HalfBandOversamplerTest, FewerChannelsThanPreparedTouchOnlyThoseChannels)
{
    HalfBandOversampler stereo (2, 3), mono (1, 3);
    stereo.initProcessing (128);
    mono.initProcessing (128);

    juce::AudioBuffer<double> a (1, 128), b (1, 128);
    for (int i = 0; i < 128; ++i)
        a.setSample (0, i, std::sin (0.05 * i));
    b.makeCopyOf (a);

    juce::dsp::AudioBlock<double> blockA (a), blockB (b);
    // The returned block has as many channels as the input, not the two that were prepared.
    EXPECT_EQ (stereo.processSamplesUp (blockA).getNumChannels(), 1u);
    mono.processSamplesUp (blockB);
    stereo.processSamplesDown (blockA);
    mono.processSamplesDown (blockB);

    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
}
