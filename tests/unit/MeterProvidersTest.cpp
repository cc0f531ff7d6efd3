// The meters' level providers on a real, prepared processor fed with blocks:
// what each returns, that the VU reads consume the block averages, bypass,
// mono, and the gain-reduction reads. Also an IO meter driven by them.

#include <gtest/gtest.h>

#include <cmath>

#include "ProcessorFactory.h"
#include "processor/Identifiers.h"
#include "widgets/IOMeter.h"
#include "editor/MeterProviders.h"

namespace
{
    double dbOf (double amplitude) { return 20.0 * std::log10 (amplitude); }
    double amplitudeOf (double db) { return std::pow (10.0, db / 20.0); }

    struct ProviderFixture
    {
        explicit ProviderFixture (int mainChannels = 2) : channels (mainChannels)
        {
            const auto set = mainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            EXPECT_TRUE (processor->setBusesLayout (layout));
            processor->prepareToPlay (44100.0, 512);
            // The processor's meter timer would glide the levels; these tests step nothing but blocks.
            processor->stopTimer (PluginProcessor::meterTimer);
        }

        ~ProviderFixture() { processor->releaseResources(); }

        // One block of constant levels (left, right) on the main input; the sidechain is silent.
        void block (double left, double right, int n = 512)
        {
            juce::AudioBuffer<double> b (processor->getTotalNumInputChannels(), n);
            b.clear();
            for (int i = 0; i < n; ++i)
            {
                b.setSample (0, i, left);
                if (channels > 1)
                    b.setSample (1, i, right);
            }
            juce::MidiBuffer midi;
            processor->processBlock (b, midi);
        }

        // A block of a 1 kHz sine of the given amplitude on every main channel.
        void sineBlock (double amplitude, int n = 512)
        {
            juce::AudioBuffer<double> b (processor->getTotalNumInputChannels(), n);
            b.clear();
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    b.setSample (
                        ch, i,
                        amplitude
                            * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (sineOffset + i) / 44100.0));
            sineOffset += n;
            juce::MidiBuffer midi;
            processor->processBlock (b, midi);
        }

        int channels;
        int sineOffset = 0;
        std::unique_ptr<PluginProcessor> processor = makeProcessor();
    };
}

TEST (MeterProviders, VuReadsConsumeTheBlockAveragesAndMeanBothSides)
{
    ProviderFixture fx;
    for (int i = 0; i < 4; ++i)
        fx.block (amplitudeOf (-21.0), amplitudeOf (-27.0));
    EXPECT_NEAR (MeterProviders::vuInputLevel (*fx.processor), -24.0f, 1e-3f);
    // No block in between: the same (last-read) values again.
    EXPECT_NEAR (MeterProviders::vuInputLevel (*fx.processor), -24.0f, 1e-3f);

    // The read reset the averages, so a quieter block shows at once: the
    // two-block windows now hold (-21, -40) and (-27, -40).
    fx.block (amplitudeOf (-40.0), amplitudeOf (-40.0));
    EXPECT_NEAR (MeterProviders::vuInputLevel (*fx.processor), 0.5f * (-30.5f + -33.5f), 1e-3f);

    // The output read takes both output averages and returns their mean.
    fx.block (amplitudeOf (-20.0), amplitudeOf (-30.0));
    const float output = MeterProviders::vuOutputLevel (*fx.processor);
    const double left = fx.processor->takeBlockAverage (false, 0), right = fx.processor->takeBlockAverage (false, 1);
    EXPECT_NEAR (output, 0.5 * (left + right), 1e-4);
    EXPECT_GT (left, right);

    // The callables read the same; the input windows hold (-40, -20) and (-40, -30).
    const auto provider = MeterProviders::vuInput (*fx.processor);
    EXPECT_NEAR (provider(), 0.5f * (-30.0f + -35.0f), 1e-3f);
}

TEST (MeterProviders, PeakReadsTakeTheLouderSideOfAStereoInstance)
{
    ProviderFixture fx;
    fx.block (0.25, 0.5);
    EXPECT_NEAR (MeterProviders::peakInputLevel (*fx.processor), dbOf (0.5), 1e-4);
    fx.block (0.5, 0.125);
    EXPECT_NEAR (MeterProviders::peakInputLevel (*fx.processor), dbOf (0.5), 1e-4);
    const double outLeft = fx.processor->getPeakLevel (false, 0), outRight = fx.processor->getPeakLevel (false, 1);
    EXPECT_GT (outLeft, -63.0);
    EXPECT_FLOAT_EQ (MeterProviders::peakOutputLevel (*fx.processor), (float) juce::jmax (outLeft, outRight));
    // Peak reads consume nothing.
    EXPECT_FLOAT_EQ (MeterProviders::peakOutputLevel (*fx.processor), (float) juce::jmax (outLeft, outRight));
}

TEST (MeterProviders, MonoReadsTheLeftSideOnly)
{
    ProviderFixture fx (1);
    for (int i = 0; i < 4; ++i)
        fx.block (amplitudeOf (-12.0), 0.0);
    EXPECT_NEAR (MeterProviders::vuInputLevel (*fx.processor), -12.0f, 1e-3f);
    EXPECT_NEAR (MeterProviders::peakInputLevel (*fx.processor), -12.0f, 1e-3f);
    EXPECT_FLOAT_EQ (MeterProviders::peakOutputLevel (*fx.processor), (float) fx.processor->getPeakLevel (false, 0));
}

TEST (MeterProviders, BypassedVuReadsTheFloorWhileThePeakFaceMeasures)
{
    ProviderFixture fx;
    setPlain (*fx.processor, qx_k417_bypass_b, 1.0f);
    for (int i = 0; i < 4; ++i)
        fx.block (0.5, 0.5);
    EXPECT_FLOAT_EQ (MeterProviders::vuInputLevel (*fx.processor), -63.0f);
    EXPECT_FLOAT_EQ (MeterProviders::vuOutputLevel (*fx.processor), -63.0f);
    EXPECT_NEAR (MeterProviders::peakInputLevel (*fx.processor), dbOf (0.5), 1e-4);

    // Through the meter: the VU face sits on its floor, the peak face reads the block.
    IOMeter meter (MeterProviders::trimIn (*fx.processor), MeterProviders::vuInput (*fx.processor),
                   MeterProviders::peakInput (*fx.processor), MeterProviders::vuOutput (*fx.processor),
                   MeterProviders::peakOutput (*fx.processor), 501.0f, 323.0f, 240.0f, 152.0f);
    meter.stopTimer (IOMeter::meterTimer);
    meter.timerCallback (IOMeter::meterTimer);
    EXPECT_FLOAT_EQ (meter.getInputLevel(), -60.0f);
    EXPECT_FLOAT_EQ (meter.getOutputLevel(), -60.0f);
    meter.setMode (IOMeter::peakFace);
    meter.timerCallback (IOMeter::meterTimer);
    EXPECT_NEAR (meter.getInputLevel(), dbOf (0.5), 1e-4);
    EXPECT_NEAR (meter.getInputHold(), dbOf (0.5), 1e-4);

    // Back to the VU face after bypass: the first reading is the largest
    // block average published since the last VU reading.
    setPlain (*fx.processor, qx_k417_bypass_b, 0.0f);
    meter.setMode (IOMeter::vuFace);
    meter.timerCallback (IOMeter::meterTimer);
    EXPECT_NEAR (meter.getInputLevel(), dbOf (0.5) + 3.0, 1e-3);
}

TEST (MeterProviders, GainReductionReadsTakeTheStrongestReductionOnce)
{
    ProviderFixture fx;
    setPlain (*fx.processor, qx_k417_vth_s, -25.0f);
    setPlain (*fx.processor, qx_k417_ratio_s, 0.0f); // the limiting ratio
    for (int i = 0; i < 20; ++i)
        fx.sineBlock (0.9);

    const float left = MeterProviders::grLevelLeft (*fx.processor);
    const float right = MeterProviders::grLevelRight (*fx.processor);
    EXPECT_LT (left, -1.0f);
    EXPECT_LT (right, -1.0f);
    EXPECT_FLOAT_EQ (MeterProviders::grLevelLeft (*fx.processor), 0.0f) << "the read clears the register";
    EXPECT_FLOAT_EQ (MeterProviders::grRight (*fx.processor)(), 0.0f);

    // The host's reading is a separate pair: the editor's reads leave it alone.
    auto& compressor = fx.processor->getEngine().getCompressor();
    EXPECT_FLOAT_EQ (compressor.takeHostGainReductionLeft(), left);
}
