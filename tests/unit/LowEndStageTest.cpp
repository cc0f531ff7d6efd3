#include <gtest/gtest.h>

#include "SignalTestHelpers.h"

#include <JuceHeader.h>
#include <cmath>
#include <complex>
#include <vector>

#include "AllocationCounter.h"
#include "dsp/LowEndStage.h"

namespace
{
    using namespace SignalTestHelpers;

    // Runs a mono signal through the stage (all channels get the same input)
    // in blocks of the given size and returns channel 0.
    std::vector<double> run (LowEndStage& stage, const std::vector<double>& input, int channels, int blockSize)
    {
        return runInBlocks ([&] (juce::AudioBuffer<double>& buffer) { stage.process (buffer); }, input, channels,
                            blockSize);
    }

    bool isStable (const BiquadCoefficients& c) { return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2; }

    double magnitude (const BiquadCoefficients& c, double frequency, double rate)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * frequency / rate);
        return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1));
    }
}

TEST (LowEndStageTest, PinnedFundamentalOfALoud180HzSine)
{
    // The stage's level-dependent response, measured once and pinned so that
    // it does not change by accident: output level of the fundamental of a
    // 0.5-amplitude 180 Hz sine, after one second, in both switch states.
    struct Case
    {
        double rate;
        bool high;
        double levelDb;
    };
    const Case cases[] = {
        { 44100.0, false, -1.408944 },
        { 44100.0, true, 0.321084 },
        { 48000.0, false, -1.408839 },
        { 48000.0, true, 0.321170 },
    };

    for (const auto& c : cases)
    {
        LowEndStage stage;
        stage.setHigh (c.high);
        stage.prepare (c.rate, 512, 2);
        const int length = (int) (2.0 * c.rate);
        const auto y = run (stage, sine (0.5, 180.0, c.rate, length), 2, 512);
        const double level = toDb (toneAmplitude (y, 180.0, c.rate, length / 2, length / 2) / 0.5);
        EXPECT_NEAR (level, c.levelDb, 1e-5) << c.rate << (c.high ? " high" : " normal");
    }
}

TEST (LowEndStageTest, QuietBandGetsTheBaseBellAndTheFullSaturationTerm)
{
    // A quiet band adds no lift; its saturation error is linear in the band,
    // b (1 - tanh^2(0.15)) - b, and in phase with it at the centre, so the
    // small-signal gain at 180 Hz is the bell's 10^(G/20) minus tanh^2(0.15).
    const double rate = 44100.0;
    const int length = 44100;
    const double t = std::tanh (0.15);

    for (bool high : { false, true })
    {
        LowEndStage stage;
        stage.setHigh (high);
        stage.prepare (rate, 512, 2);
        const auto y = run (stage, sine (1e-4, 180.0, rate, length), 2, 512);
        const double expected = std::pow (10.0, (high ? 1.7 : 0.3) / 20.0) - t * t;
        EXPECT_NEAR (toneAmplitude (y, 180.0, rate, length / 2, length / 2) / 1e-4, expected, 1e-4) << high;
    }
}

TEST (LowEndStageTest, SilenceInSilenceOut)
{
    LowEndStage stage;
    stage.prepare (48000.0, 512, 2);
    for (double v : run (stage, std::vector<double> (4096, 0.0), 2, 512))
        ASSERT_EQ (v, 0.0);
}

TEST (LowEndStageTest, AltDrvMovesTheBellWithA15msTimeConstant)
{
    const double rate = 48000.0, amplitude = 1e-4;
    const double t2 = std::tanh (0.15) * std::tanh (0.15);
    const int cycle = (int) (rate / 180.0 * 3.0); // three periods of 180 Hz = 800 samples

    LowEndStage stage;
    stage.prepare (rate, 256, 2);
    const auto x = sine (amplitude, 180.0, rate, (int) rate);

    std::vector<double> before (x.begin(), x.begin() + 24000), after (x.begin() + 24000, x.end());
    auto y = run (stage, before, 2, 256);
    stage.setHigh (true);
    const auto yAfter = run (stage, after, 2, 256);
    y.insert (y.end(), yAfter.begin(), yAfter.end());

    // Gain over three periods (800 samples) centred at a time after the
    // switch, against the same window average of the base gain's path
    // 1.7 - 1.4 exp(-t / 15 ms). While the gain moves, the bell's own delay
    // (about 1.5 ms at its centre) lags it by up to 0.07 dB.
    auto window = [&] (double seconds, auto&& gainAt)
    {
        const int first = 24000 + (int) (seconds * rate) - cycle / 2;
        double sum = 0.0;
        for (int i = first; i < first + cycle; ++i)
            sum += gainAt (i);
        return sum / cycle;
    };

    auto expectedGain = [&] (int i)
    {
        const double t = (i - 24000) / rate;
        return std::pow (10.0, (t < 0.0 ? 0.3 : 1.7 - 1.4 * std::exp (-t / 0.015)) / 20.0);
    };

    for (double seconds : { 0.005, 0.015, 0.045, 0.2 })
    {
        const int first = 24000 + (int) (seconds * rate) - cycle / 2;
        const double measured = toneAmplitude (y, 180.0, rate, first, cycle) / amplitude + t2;
        EXPECT_NEAR (toDb (measured), toDb (window (seconds, expectedGain)), seconds < 0.1 ? 0.1 : 0.005) << seconds;
    }

    // A fresh preparation starts at the target, without a ramp.
    LowEndStage fresh;
    fresh.setHigh (true);
    fresh.prepare (rate, 256, 2);
    const auto z = run (fresh, sine (amplitude, 180.0, rate, 2 * cycle), 2, 256);
    EXPECT_NEAR (toDb (toneAmplitude (z, 180.0, rate, cycle, cycle) / amplitude + t2), 1.7, 0.01);
}

TEST (LowEndStageTest, DcOffsetPassesAndSaturationAddsNoDc)
{
    // The saturation is biased (tanh(4b + 0.15)), so a loud band rectifies
    // into DC; the blocker removes it and the bell passes the offset as is.
    const double rate = 44100.0;
    const int length = 3 * 44100;
    LowEndStage stage;
    stage.prepare (rate, 512, 2);
    const auto y = run (stage, sine (0.5, 180.0, rate, length, 0.1), 2, 512);

    // Mean over a whole number of periods (180 Hz x 2 s = 360 periods).
    double mean = 0.0;
    const int start = length - 2 * 44100;
    for (int i = start; i < length; ++i)
        mean += y[(size_t) i];
    mean /= (length - start);

    EXPECT_NEAR (mean, 0.1, 1e-5);
}

TEST (LowEndStageTest, DesignsStayFiniteAndStableFrom22kTo192k)
{
    juce::Random random (417);

    for (double rate : { 22050.0, 24000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        BiquadCoefficients bp;
        LowEndStage::designBandPass (180.0, rate, 0.7, bp);
        EXPECT_TRUE (isStable (bp)) << rate;
        EXPECT_NEAR (magnitude (bp, 180.0, rate), 1.0, 1e-12) << rate;

        LowEndStage stage;
        stage.setHigh (true);
        stage.prepare (rate, 512, 2);
        std::vector<double> noise (8192);
        for (auto& v : noise)
            v = random.nextDouble() * 2.0 - 1.0;
        for (double v : run (stage, noise, 2, 512))
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 4.0) << rate;
    }

    // Design frequencies outside 20 Hz .. 0.49 x rate are clamped.
    BiquadCoefficients low, lowest, high, highest;
    LowEndStage::designBandPass (5.0, 44100.0, 0.7, low);
    LowEndStage::designBandPass (20.0, 44100.0, 0.7, lowest);
    LowEndStage::designBandPass (30000.0, 44100.0, 0.7, high);
    LowEndStage::designBandPass (0.49 * 44100.0, 44100.0, 0.7, highest);
    EXPECT_EQ (low.a1, lowest.a1);
    EXPECT_EQ (low.b0, lowest.b0);
    EXPECT_EQ (high.a1, highest.a1);
    EXPECT_EQ (high.b0, highest.b0);
    EXPECT_TRUE (isStable (high));
}

TEST (LowEndStageTest, OnlyPreparedChannelsAreProcessed)
{
    LowEndStage stage;
    stage.prepare (44100.0, 512, 1);

    juce::AudioBuffer<double> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.5 * std::sin (2.0 * pi * 180.0 * i / 44100.0));

    juce::AudioBuffer<double> original (buffer);
    stage.process (buffer);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (1, i), original.getSample (1, i));

    double difference = 0.0;
    for (int i = 0; i < 512; ++i)
        difference = std::max (difference, std::abs (buffer.getSample (0, i) - original.getSample (0, i)));
    EXPECT_GT (difference, 1e-4);
}

TEST (LowEndStageTest, ProcessingNeverAllocates)
{
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "allocations are not counted in this build";

    LowEndStage stage;
    stage.prepare (48000.0, 256, 2);

    juce::AudioBuffer<double> block (2, 256), longBlock (2, 1000);
    for (auto* b : { &block, &longBlock })
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b->getNumSamples(); ++i)
                b->setSample (ch, i, 0.5 * std::sin (0.02 * i));

    AllocationCounter::Scope scope;
    stage.process (block);
    stage.setHigh (true);
    stage.process (longBlock);
    stage.process (block);
    EXPECT_EQ (scope.allocations(), 0);
}
