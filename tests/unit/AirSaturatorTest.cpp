#include <gtest/gtest.h>

#include "SignalTestHelpers.h"

#include <JuceHeader.h>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "dsp/AirSaturator.h"
#include "dsp/CpuFeatures.h"

namespace
{
    using namespace SignalTestHelpers;

    // Runs a mono signal through the stage (all channels get the same input)
    // in blocks of the given size and returns channel 0.
    std::vector<double> run (AirSaturator& sat, const std::vector<double>& input, int channels, int blockSize)
    {
        return runInBlocks ([&] (juce::AudioBuffer<double>& buffer) { sat.processBuffer (buffer); }, input, channels,
                            blockSize);
    }

    double magnitudeDb (const BiquadCoefficients& c, double frequency, double rate)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * frequency / rate);
        const auto h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
        return toDb (std::abs (h));
    }

    bool isStable (const BiquadCoefficients& c)
    {
        // Both poles of z^2 + a1 z + a2 inside the unit circle.
        return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
    }

    bool isFinite (const BiquadCoefficients& c)
    {
        return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
            && std::isfinite (c.a2);
    }

    // Gain of a plain up/down round trip through the stage's oversampling
    // filters at one frequency: their passband ripple, to be divided out.
    double roundTripGain (const std::vector<double>& x, double frequency, double rate, int start, int length)
    {
        juce::dsp::Oversampling<double> roundTrip (1, 3, juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple,
                                                   true, true);
        roundTrip.initProcessing (x.size());
        auto z = x;
        double* channels[] = { z.data() };
        juce::dsp::AudioBlock<double> block (channels, 1, z.size());
        roundTrip.processSamplesUp (block);
        roundTrip.processSamplesDown (block);
        return toneAmplitude (z, frequency, rate, start, length) / toneAmplitude (x, frequency, rate, start, length);
    }

    AirSaturator& prepared (AirSaturator& sat, double rate, int block, int channels, double shelfDb)
    {
        sat.prepare (rate, block, channels);
        sat.setShelfGain (shelfDb);
        return sat;
    }
}

TEST (AirSaturatorTest, ImpulsePeaksAtReportedLatencyAtEveryRate)
{
    // The linear-phase chain must be compensated exactly, or the dry path and
    // an external key drift against the wet signal.
    juce::dsp::Oversampling<double> reference (2, 3, juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple, true,
                                               true);
    reference.initProcessing (256);
    const int expected = juce::roundToInt (reference.getLatencyInSamples());

    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        AirSaturator sat;
        prepared (sat, rate, 256, 2, 0.4);

        const int latency = sat.getLatencySamples();
        EXPECT_EQ (latency, expected) << rate;
        EXPECT_GT (latency, 0);

        std::vector<double> impulse (1024, 0.0);
        impulse[3] = 1e-3;
        const auto y = run (sat, impulse, 2, 256);

        size_t peak = 0;
        for (size_t i = 0; i < y.size(); ++i)
            if (std::abs (y[i]) > std::abs (y[peak]))
                peak = i;

        EXPECT_EQ ((int) peak, 3 + latency) << rate;
        EXPECT_NEAR (y[peak], 1e-3, 2e-4) << rate;
    }
}

TEST (AirSaturatorTest, SilenceInSilenceOut)
{
    AirSaturator sat;
    prepared (sat, 48000.0, 512, 2, 1.2);
    const auto y = run (sat, std::vector<double> (4096, 0.0), 2, 512);

    for (double v : y)
        ASSERT_EQ (v, 0.0);
}

TEST (AirSaturatorTest, QuietSinePassesAtUnityGain)
{
    // With no envelope the clip drive is tiny, the error vanishes and the
    // shelf is blended out: apart from the oversampling filters' passband
    // ripple (measured on a plain up/down round trip) the stage is transparent.
    const double rate = 48000.0;
    const int length = 24000; // the second half holds whole periods of every tone

    for (double frequency : { 100.0, 1000.0, 5000.0, 12000.0, 20000.0 })
    {
        const auto x = sine (1e-4, frequency, rate, length);

        AirSaturator sat;
        prepared (sat, rate, 512, 2, 1.2);
        const auto y = run (sat, x, 2, 512);

        const double ripple = roundTripGain (x, frequency, rate, length / 2, length / 2);
        const double gain = toneAmplitude (y, frequency, rate, length / 2, length / 2) / 1e-4;
        EXPECT_NEAR (toDb (ripple), 0.0, 0.02) << frequency;
        EXPECT_NEAR (toDb (gain / ripple), 0.0, 0.001) << frequency;
    }
}

TEST (AirSaturatorTest, SaturationCurveAtKnownLevels)
{
    // A 1 kHz sine at rising levels, measured after the envelope has settled:
    // level of the fundamental and of the 5th harmonic (above the 4 kHz
    // high-pass, so its clipping error is added back), both relative to the
    // input amplitude. The figures pin the stage's curve.
    struct Case
    {
        double amplitude, fundamentalDb, fifthDb;
    };
    const Case cases[] = {
        { 0.01, -0.0059, -150.0 },
        { 0.1, 0.0431, -64.168 },
        { 0.5, 0.5793, -29.576 },
        { 1.0, 0.6318, -34.573 },
    };

    const double rate = 48000.0;
    const int length = 96000;

    for (const auto& c : cases)
    {
        AirSaturator sat;
        prepared (sat, rate, 512, 2, 0.4);
        const auto y = run (sat, sine (c.amplitude, 1000.0, rate, length), 2, 512);
        const double fundamental = toDb (toneAmplitude (y, 1000.0, rate, length / 2, length / 2) / c.amplitude);
        const double fifth = toDb (toneAmplitude (y, 5000.0, rate, length / 2, length / 2) / c.amplitude);
        EXPECT_NEAR (fundamental, c.fundamentalDb, 0.001) << c.amplitude;

        if (c.amplitude < 0.05)
            EXPECT_LT (fifth, c.fifthDb) << c.amplitude; // no measurable distortion
        else
            EXPECT_NEAR (fifth, c.fifthDb, 0.01) << c.amplitude;
    }
}

TEST (AirSaturatorTest, AirShelfFollowsModAtTheProcessingRate)
{
    // A small DC bias holds the envelope above the blend threshold, so the
    // output is fully shelved; the tones on top measure the shelf, with the
    // oversampling filters' ripple divided out. The shelf must be designed for
    // the oversampled rate: designed at the base rate it would be 0.016 dB
    // higher at 8 kHz.
    // With the bias of 0.001 the envelope settles at twice the threshold and
    // the clip drive stays so low that its error costs about 0.0001 dB.
    const double rate = 44100.0;
    const int length = 44100;
    const double bias = 0.001, amplitude = 2e-4;

    for (double gainDb : { 0.4, 1.2 })
    {
        BiquadCoefficients expected;
        designHighShelf (expected, 3500.0, 0.9, gainDb, 8.0 * rate);

        for (double frequency : { 500.0, 3500.0, 8000.0, 16000.0 })
        {
            const auto x = sine (amplitude, frequency, rate, length, bias);
            AirSaturator sat;
            prepared (sat, rate, 512, 2, gainDb);
            const auto y = run (sat, x, 2, 512);

            EXPECT_DOUBLE_EQ (sat.getProcessingRate(), 8.0 * rate);
            const double measured = toDb (toneAmplitude (y, frequency, rate, length / 2, length / 2) / amplitude
                                          / roundTripGain (x, frequency, rate, length / 2, length / 2));
            EXPECT_NEAR (measured, magnitudeDb (expected, frequency, 8.0 * rate), 0.002)
                << gainDb << " dB at " << frequency;
        }
    }
}

TEST (AirSaturatorTest, ModSwitchTakesEffectAtTheNextBlock)
{
    // A quarter of the rate: every 4 samples hold whole periods, so the DC
    // bias does not leak into the short measurement windows.
    const double rate = 44100.0, frequency = 11025.0, amplitude = 2e-4;
    const int block = 512;
    AirSaturator sat;
    prepared (sat, rate, block, 2, 0.4);

    const auto x = sine (amplitude, frequency, rate, 40 * block, 0.002);
    std::vector<double> first (x.begin(), x.begin() + 20 * block), second (x.begin() + 20 * block, x.end());
    const auto y1 = run (sat, first, 2, block);
    sat.setShelfGain (1.2);
    const auto y2 = run (sat, second, 2, block);

    BiquadCoefficients off, on;
    designHighShelf (off, 3500.0, 0.9, 0.4, 8.0 * rate);
    designHighShelf (on, 3500.0, 0.9, 1.2, 8.0 * rate);

    // Measured over the block right after the switch (past the oversampler's
    // latency): no ramp, the new shelf is there at once.
    const int latency = sat.getLatencySamples();
    EXPECT_NEAR (toDb (toneAmplitude (y1, frequency, rate, 10 * block, 10 * block) / amplitude),
                 magnitudeDb (off, frequency, 8.0 * rate), 0.01);
    EXPECT_NEAR (toDb (toneAmplitude (y2, frequency, rate, (latency + 16) & ~3, block) / amplitude),
                 magnitudeDb (on, frequency, 8.0 * rate), 0.02);
}

TEST (AirSaturatorTest, DesignsStayFiniteAndStableFrom22kTo192k)
{
    juce::Random random (417);

    for (double rate : { 22050.0, 24000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        AirSaturator sat;
        prepared (sat, rate, 512, 2, 1.2);

        std::vector<double> noise (8192);
        for (auto& v : noise)
            v = random.nextDouble() * 2.0 - 1.0;

        const auto y = run (sat, noise, 2, 512);
        EXPECT_DOUBLE_EQ (sat.getProcessingRate(), 8.0 * rate);
        EXPECT_TRUE (isFinite (sat.getShelfCoefficients()) && isStable (sat.getShelfCoefficients())) << rate;
        EXPECT_TRUE (isFinite (sat.getHighPassCoefficients()) && isStable (sat.getHighPassCoefficients())) << rate;

        for (double v : y)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 2.0) << rate;
    }

    // Below 8.2 kHz the 4 kHz high-pass, below 7.2 kHz the 3.5 kHz shelf are
    // clamped to 0.49 x rate.
    for (double processingRate : { 4000.0, 7000.0, 8000.0 })
    {
        AirSaturator sat;
        prepared (sat, 44100.0, 512, 2, 1.2);
        sat.setRate (processingRate);
        sat.updateCoefficients();
        EXPECT_TRUE (isFinite (sat.getShelfCoefficients()) && isStable (sat.getShelfCoefficients())) << processingRate;
        EXPECT_TRUE (isFinite (sat.getHighPassCoefficients()) && isStable (sat.getHighPassCoefficients()))
            << processingRate;
    }
}

TEST (AirSaturatorTest, LongBlocksAreProcessedInPreparedPieces)
{
    // A block longer than prepared must neither overrun the oversampler nor
    // sound different from the same signal in prepared-size blocks.
    const auto x = sine (0.7, 997.0, 48000.0, 3000);

    AirSaturator chunked, whole;
    prepared (chunked, 48000.0, 64, 2, 1.2);
    prepared (whole, 48000.0, 64, 2, 1.2);

    const auto expected = run (chunked, x, 2, 64);
    const auto y = run (whole, x, 2, 3000);

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (y[i], expected[i]) << i;
}

namespace
{
    // The stage written out plainly: JUCE's FIR oversampler around the
    // per-sample algorithm, one channel after the other.
    struct ReferenceSaturator
    {
        explicit ReferenceSaturator (double baseRate, int maximumBlock, double shelfDb)
            : oversampler (2, 3, juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple, true, true)
        {
            oversampler.initProcessing ((size_t) maximumBlock);
            const double r = 8.0 * baseRate;
            v = std::exp (-2.0 * pi * 20.0 / r);
            attack = std::exp (-1.0 / (0.2 * r));
            release = std::exp (-1.0 / (0.25 * r));
            designHighPass (highPass, 4000.0, 0.7071067811865476, r);
            designHighShelf (shelf, 3500.0, 0.9, shelfDb, r);
        }

        void process (juce::AudioBuffer<double>& buffer)
        {
            juce::dsp::AudioBlock<double> block (buffer);
            auto up = oversampler.processSamplesUp (block);

            for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
            {
                auto& s = state[ch];
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                {
                    const double h = 4.0 * up.getSample ((int) ch, (int) i);
                    s.f = (1.0 - v) * h + v * s.f;
                    const double t = std::abs (3.056 * s.f);
                    const double c = t > s.e ? attack : release;
                    s.e = (1.0 - c) * t + c * s.e;
                    const double b = juce::jlimit (1e-6, 4.0, 80.0 * s.e);
                    const double p = processBiquad (highPass, s.hp, std::tanh (b * h) / b - h);
                    const double d = (1.4 * p + h) / 4.0;
                    const double sh = processBiquad (shelf, s.shelf, d);
                    const double k = juce::jlimit (0.0, 1.0, s.e / 0.006);
                    const double j = k * k * (3.0 - 2.0 * k);
                    up.setSample ((int) ch, (int) i, (1.0 - j) * d + j * sh);
                }
            }

            oversampler.processSamplesDown (block);
        }

        juce::dsp::Oversampling<double> oversampler;
        double v, attack, release;
        BiquadCoefficients highPass, shelf;
        struct State
        {
            double f = 0.0, e = 0.0;
            BiquadState hp, shelf;
        } state[2];
    };
}

TEST (AirSaturatorTest, OutputEqualsThePlainFormOfTheStage)
{
    // The stage runs a faster oversampler and both channels side by side; its
    // output must equal the plain form (JUCE's oversampler, one channel at a
    // time) to rounding.
    const int block = 256;
    juce::Random random (5);

    for (double shelfDb : { 0.4, 1.2 })
    {
        AirSaturator sat;
        prepared (sat, 44100.0, block, 2, shelfDb);
        ReferenceSaturator reference (44100.0, block, shelfDb);

        juce::AudioBuffer<double> a (2, block), b (2, block);
        double worst = 0.0;

        for (int n = 0; n < 40; ++n)
        {
            // Quiet, loud and clipped passages with a DC drift, to move the
            // envelope through the whole blend and drive range.
            const double level = n < 10 ? 1e-3 : n < 25 ? 0.3 : 1.5;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    a.setSample (ch, i,
                                 level * (random.nextDouble() - 0.5) + 0.01 * std::sin (0.001 * (n * block + i) + ch));
            b.makeCopyOf (a);

            sat.processBuffer (a);
            reference.process (b);

            double peak = 0.0, difference = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    peak = std::max (peak, std::abs (b.getSample (ch, i)));
                    difference = std::max (difference, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                }
            worst = std::max (worst, difference / peak);
        }

        EXPECT_LE (worst, 1e-12) << shelfDb;
    }
}

// Where the processor has AVX2 the stage runs a wider form of the same
// arithmetic; it must give the baseline's output to the bit.
TEST (AirSaturatorTest, WideAndBaselineFormsGiveTheSameOutputToTheBit)
{
    if (! cpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";

    for (const int channels : { 1, 2, 3 })
        for (const int block : { 256, 77 })
        {
            SCOPED_TRACE (std::to_string (channels) + " channels, blocks of " + std::to_string (block));
            AirSaturator wide, baseline;
            prepared (wide, 48000.0, block, channels, 1.2);
            prepared (baseline, 48000.0, block, channels, 1.2);
            baseline.setWideInstructionsAllowed (false);

            juce::Random random (11);
            juce::AudioBuffer<double> a (channels, block), b (channels, block);
            for (int n = 0; n < 30; ++n)
            {
                const double level = n < 8 ? 1e-3 : n < 20 ? 0.3 : 1.5;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < block; ++i)
                        a.setSample (ch, i, level * (random.nextDouble() - 0.5));
                b.makeCopyOf (a);
                wide.processBuffer (a);
                baseline.processBuffer (b);
                for (int ch = 0; ch < channels; ++ch)
                    ASSERT_EQ (
                        std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (double) * (size_t) block), 0)
                        << "block " << n << ", channel " << ch;
            }
        }
}

TEST (AirSaturatorTest, MonoAndStereoPreparationsAgree)
{
    // Channels are processed in pairs where possible; a lone channel, and a
    // buffer with fewer channels than prepared, must sound the same.
    const auto x = sine (0.8, 440.0, 48000.0, 4096, 0.05);

    AirSaturator mono, stereo, stereoFedMono;
    prepared (mono, 48000.0, 512, 1, 1.2);
    prepared (stereo, 48000.0, 512, 2, 1.2);
    prepared (stereoFedMono, 48000.0, 512, 2, 1.2);

    const auto a = run (mono, x, 1, 512);
    const auto b = run (stereo, x, 2, 512);
    const auto c = run (stereoFedMono, x, 1, 512);

    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_NEAR (a[i], b[i], 1e-12) << i;
        ASSERT_EQ (a[i], c[i]) << i;
    }
}

TEST (AirSaturatorTest, ProcessingNeverAllocates)
{
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "allocations are not counted in this build";

    AirSaturator sat;
    prepared (sat, 48000.0, 256, 2, 0.4);

    juce::AudioBuffer<double> block (2, 256), longBlock (2, 1000), mono (1, 256);
    for (auto* b : { &block, &longBlock, &mono })
        for (int ch = 0; ch < b->getNumChannels(); ++ch)
            for (int i = 0; i < b->getNumSamples(); ++i)
                b->setSample (ch, i, 0.9 * std::sin (0.07 * i));

    AllocationCounter::Scope scope;
    sat.processBuffer (block);
    sat.setShelfGain (1.2);
    sat.processBuffer (longBlock);
    sat.processBuffer (mono);
    sat.reset();
    sat.processBuffer (block);
    EXPECT_EQ (scope.allocations(), 0);
}
