#include <gtest/gtest.h>

#include <JuceHeader.h>
#include <cmath>

#include "dsp/PolyphaseIIROversampler.h"

namespace
{
    using JuceOversampling = juce::dsp::Oversampling<double>;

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

    JuceOversampling reference ((size_t) channels, (size_t) stages, JuceOversampling::filterHalfBandPolyphaseIIR, true,
                                true);
    reference.initProcessing (maximumBlock);
    PolyphaseIIROversampler ours;
    ours.prepare (stages, channels, maximumBlock);

    EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
    EXPECT_EQ (ours.getFactor(), 1 << stages);

    juce::AudioBuffer<double> a (channels, maximumBlock), b (channels, maximumBlock);
    const int lengths[] = { 256, 1,   77,  256, 200, 3,   256, 256, 256, 256,
                            256, 256, 256, 256, 256, 256, 256, 256, 256, 256 };
    int position = 0;
    int compared = 0;

    for (int round = 0; round < 2; ++round)
    {
        for (int length : lengths)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    a.setSample (c, i, testSignal (c, position + i));
            b.makeCopyOf (a, true);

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

    EXPECT_GT (compared, 5000);
}

INSTANTIATE_TEST_SUITE_P (StagesAndChannels, PolyphaseIIROversamplerMatch,
                          ::testing::Values (OversamplerCase { 1, 2 }, OversamplerCase { 2, 2 },
                                             OversamplerCase { 3, 2 }, OversamplerCase { 1, 1 },
                                             OversamplerCase { 3, 1 }),
                          [] (const auto& testCase) {
                              return "stages" + std::to_string (testCase.param.stages) + "_channels"
                                  + std::to_string (testCase.param.channels);
                          });
