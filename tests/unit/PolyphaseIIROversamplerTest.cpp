/*
 * Checks a polyphase IIR oversampler for bit-exact output, first against JUCE's own oversampler
 * and then between its AVX form and its SSE2 baseline. Both tests run the same path: up-sample a
 * block, shape the result with tanh inside the oversampler's own storage, then down-sample back
 * into the source buffer. Filter states carry over from block to block, so the oversamplers
 * compared must see the same blocks in the same order and be reset at the same point. Each test is
 * repeated for several stage and channel counts.
 */
#include <gtest/gtest.h>

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/CpuFeatures.h"
#include "dsp/PolyphaseIIROversampler.h"

namespace
{
    using JuceOversampling = juce::dsp::Oversampling<double>;

    // Each stage doubles the rate, so stages is an exponent: 3 stages give a factor of 1 << 3 = 8.
    struct OversamplerCase
    {
        int stages;
        int channels;
    };

    class PolyphaseIIROversamplerMatch : public ::testing::TestWithParam<OversamplerCase>
    {
    };

    // A signal with a decaying tail, so the states also pass through the
    // range where they are snapped to zero.
    double testSignal (int channel, int i)
    {
        // Full level up to sample 3000, then a fall by a factor of e every 40 samples. At sample
        // 4376 the envelope is exp(-34.4), about 1e-15.
        const double envelope = i < 3000 ? 1.0 : std::exp (-(i - 3000) / 40.0);
        return envelope * (0.6 * std::sin (0.031 * i + channel) + 0.3 * std::sin (0.7 * i * (channel + 1)));
    }
}

// Up and down, through something non-linear in between, over blocks of
// changing length: the same samples to the bit as the library's oversampler,
// and the same latency.
TEST_P (PolyphaseIIROversamplerMatch, SameOutputAndLatencyAsTheLibrarysOversampler)
{
    const auto [stages, channels] = GetParam();
    constexpr int maximumBlock = 256;

    // The library takes the channels first and prepare below takes the stages first; a swap would
    // still compile. Its second argument is an exponent as well. The two flags ask for maximum
    // quality and for a latency of whole samples, and both affect the output being matched.
    JuceOversampling reference ((size_t) channels, (size_t) stages, JuceOversampling::filterHalfBandPolyphaseIIR, true,
                                true);
    reference.initProcessing (maximumBlock);
    PolyphaseIIROversampler ours;
    ours.prepare (stages, channels, maximumBlock);

    EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
    EXPECT_EQ (ours.getFactor(), 1 << stages);

    juce::AudioBuffer<double> a (channels, maximumBlock), b (channels, maximumBlock);
    // One pass over this table is 4377 samples. The lengths 1, 3 and 77 make blocks end at odd
    // places, so state has to carry over correctly there.
    const int lengths[] = { 256, 1,   77,  256, 200, 3,   256, 256, 256, 256,
                            256, 256, 256, 256, 256, 256, 256, 256, 256, 256 };
    int position = 0;
    int compared = 0;

    // The position is not rewound between rounds, so the first round covers the loud part and the
    // start of the tail, and the second runs on the faint rest from cleared states.
    for (int round = 0; round < 2; ++round)
    {
        for (int length : lengths)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    a.setSample (c, i, testSignal (c, position + i));
            b.makeCopyOf (a, true);

            // The blocks are views of the first length samples, not copies, so down-sampling
            // writes its result back into a and b. That is why a is filled anew for each block.
            juce::dsp::AudioBlock<double> blockA (a.getArrayOfWritePointers(), (size_t) channels, (size_t) length);
            juce::dsp::AudioBlock<double> blockB (b.getArrayOfWritePointers(), (size_t) channels, (size_t) length);

            auto upA = reference.processSamplesUp (blockA);
            auto upB = ours.processSamplesUp (blockB);
            ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
            ASSERT_EQ (upB.getNumChannels(), (size_t) channels);

            for (int c = 0; c < channels; ++c)
                for (size_t i = 0; i < upA.getNumSamples(); ++i)
                {
                    ASSERT_EQ (upA.getSample (c, (int) i), upB.getSample (c, (int) i))
                        << "up, channel " << c << ", sample " << i;
                    // Both sides receive the value shaped from the reference, so the down-sampling
                    // filters start from identical input. The tanh adds harmonics that those
                    // filters have to deal with.
                    const double shaped = std::tanh (2.0 * upA.getSample (c, (int) i));
                    upA.setSample (c, (int) i, shaped);
                    upB.setSample (c, (int) i, shaped);
                }

            reference.processSamplesDown (blockA);
            ours.processSamplesDown (blockB);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (a.getSample (c, i), b.getSample (c, i))
                        << "down, channel " << c << ", sample " << position + i;

            position += length;
            compared += length;
        }

        // A reset clears both alike.
        reference.reset();
        ours.reset();
    }

    // Guards against the loops passing without comparing anything; two rounds come to 8754
    // samples.
    EXPECT_GT (compared, 5000);
}

INSTANTIATE_TEST_SUITE_P (StagesAndChannels, PolyphaseIIROversamplerMatch,
                          ::testing::Values (OversamplerCase { 1, 2 }, OversamplerCase { 2, 2 },
                                             OversamplerCase { 3, 2 }, OversamplerCase { 1, 1 },
                                             OversamplerCase { 3, 1 }),
                          [] (const auto& testCase) {
                              // Builds readable test names: 3 stages and 1 channel give
                              // stages3_channels1.
                              return "stages" + std::to_string (testCase.param.stages) + "_channels"
                                  + std::to_string (testCase.param.channels);
                          });

namespace
{
    class PolyphaseIIROversamplerWideForm : public ::testing::TestWithParam<OversamplerCase>
    {
    };

    // Two seconds of programme at 48 kHz: tones under a moving envelope with
    // a little noise, a loud stretch and a decay into silence (where the
    // states are snapped to zero), then the programme again.
    double programme (int channel, int i, juce::Random& random)
    {
        // The signal repeats every 48000 samples. By the end of a cycle the decay has reached
        // about exp(-60), so the next one starts abruptly out of near silence.
        const int cycle = i % 48000;
        const double t = cycle / 48000.0;
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        // Moves between 0.1 and 1.0; the loud stretch multiplies this by 3.
        double level = 0.55 + 0.45 * std::sin (twoPi * 1.7 * t);
        if (cycle >= 20000 && cycle < 26000)
            level *= 3.0;
        else if (cycle >= 30000)
            level *= std::exp (-(cycle - 30000) / 300.0);
        const double tones = 0.25 * std::sin (twoPi * 110.0 * t + channel) + 0.15 * std::sin (twoPi * 440.0 * t)
            + 0.08 * std::sin (twoPi * 1830.0 * t * (1 + channel)) + 0.05 * std::sin (twoPi * 17500.0 * t);
        // Each call draws one random number, so the noise depends on the order in which samples
        // and channels are requested.
        return level * (tones + 0.01 * (2.0 * random.nextDouble() - 1.0));
    }
}

// The AVX form against the SSE2 baseline, up and down through something
// non-linear, over blocks of odd and changing lengths: the same samples to
// the bit. A third oversampler changes between the two forms from block to
// block, which their shared states must allow.
TEST_P (PolyphaseIIROversamplerWideForm, SameOutputAsTheBaselineToTheBit)
{
    // The skip ends the test here, since the assertion below that the wide form is in use cannot
    // hold without AVX.
    if (! cpuHasAvx())
        GTEST_SKIP() << "the processor has no AVX";

    const auto [stages, channels] = GetParam();
    constexpr int maximumBlock = 512;
    constexpr int total = 96000;

    PolyphaseIIROversampler baseline, wide, alternating;
    baseline.prepare (stages, channels, maximumBlock);
    wide.prepare (stages, channels, maximumBlock);
    alternating.prepare (stages, channels, maximumBlock);
    // Only the baseline is switched. The wide one stays as prepare left it, so the next assertion
    // also shows that AVX is used by default.
    baseline.setWideInstructionsAllowed (false);
    ASSERT_TRUE (wide.usesWideInstructions());
    ASSERT_FALSE (baseline.usesWideInstructions());

    PolyphaseIIROversampler* const all[] = { &baseline, &wide, &alternating };
    juce::AudioBuffer<double> buffers[3];
    for (auto& b : buffers)
        b.setSize (channels, maximumBlock);

    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    juce::Random random (417);
    const int lengths[] = { 512, 1, 77, 3, 256, 333, 2, 511, 64, 5 };
    int position = 0;

    for (int block = 0; position < total; ++block)
    {
        // The table adds up to 1764 samples and is cycled. The last block is cut to what remains:
        // after 95849 samples the next entry, 256, becomes 151.
        const int length = std::min (lengths[block % (int) std::size (lengths)], total - position);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < channels; ++c)
                buffers[0].setSample (c, i, programme (c, position + i, random));
        // Copied rather than generated again, because further calls would draw different noise.
        buffers[1].makeCopyOf (buffers[0], true);
        buffers[2].makeCopyOf (buffers[0], true);
        // Blocks 1, 4, 7 and so on use the baseline, the others AVX. As 3 and the table's 10
        // entries share no factor, each length meets both forms.
        alternating.setWideInstructionsAllowed (block % 3 != 1);

        juce::dsp::AudioBlock<double> blocks[3];
        juce::dsp::AudioBlock<double> ups[3];
        for (int k = 0; k < 3; ++k)
        {
            blocks[k] = juce::dsp::AudioBlock<double> (buffers[k].getArrayOfWritePointers(), (size_t) channels,
                                                       (size_t) length);
            ups[k] = all[k]->processSamplesUp (blocks[k]);
            // A block of 77 samples with 3 stages must come back as 77 << 3 = 616.
            ASSERT_EQ (ups[k].getNumSamples(), (size_t) (length << stages));
            ASSERT_EQ (ups[k].getNumChannels(), (size_t) channels);
        }

        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < ups[0].getNumSamples(); ++i)
            {
                const double expected = ups[0].getSample (c, (int) i);
                ASSERT_EQ (expected, ups[1].getSample (c, (int) i)) << "up, channel " << c << ", block " << block;
                ASSERT_EQ (expected, ups[2].getSample (c, (int) i)) << "up, channel " << c << ", block " << block;
                // Shaped once from the baseline's value and written to all three, so down-sampling
                // starts from equal input.
                const double shaped = std::tanh (2.0 * expected);
                for (auto& up : ups)
                    up.setSample (c, (int) i, shaped);
            }

        for (int k = 0; k < 3; ++k)
            all[k]->processSamplesDown (blocks[k]);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
            {
                const double expected = buffers[0].getSample (c, i);
                ASSERT_EQ (expected, buffers[1].getSample (c, i))
                    << "down, channel " << c << ", sample " << position + i;
                ASSERT_EQ (expected, buffers[2].getSample (c, i))
                    << "down, channel " << c << ", sample " << position + i;
            }

        // The position moves on first, so the condition below holds for just one block, the one
        // that runs from 47628 to 48140. By its end the programme has started again, so the reset
        // has live states to clear.
        position += length;

        // A reset halfway clears all alike.
        if (position >= total / 2 && position - length < total / 2)
            for (auto* os : all)
                os->reset();
    }
}

// Covers each pairing of one to three stages with one or two channels.
INSTANTIATE_TEST_SUITE_P (StagesAndChannels, PolyphaseIIROversamplerWideForm,
                          ::testing::Values (OversamplerCase { 1, 1 }, OversamplerCase { 1, 2 },
                                             OversamplerCase { 2, 1 }, OversamplerCase { 2, 2 },
                                             OversamplerCase { 3, 1 }, OversamplerCase { 3, 2 }),
                          [] (const auto& testCase) {
                              return "stages" + std::to_string (testCase.param.stages) + "_channels"
                                  + std::to_string (testCase.param.channels);
                          });
