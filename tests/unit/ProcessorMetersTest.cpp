/*
 * Unit tests that pin the numeric behaviour of the level filter and of the meters built on it,
 * first alone and then through the whole processor. Each meter test feeds constant, silent or sine
 * blocks through the measuring calls and compares the levels read back with values worked out by
 * hand or by a separately driven filter. Peak decay moves only when an advance has been requested
 * and a further block is measured, so the order of those calls matters. The last two tests run
 * measuring and reading on two threads at once.
 */
#include <gtest/gtest.h>

#include "dsp/MeterBallisticsFilter.h"
#include "processor/ProcessorMeters.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    // Gives every sample in all channels the same value, so RMS and peak of a block are both
    // exactly the magnitude of that value.
    juce::AudioBuffer<double> constantBlock (int channels, int n, double value)
    {
        juce::AudioBuffer<double> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, value);
        return b;
    }

    // A 1 kHz tone at 48 kHz repeats every 48 samples, and offset moves the starting phase. A
    // 512-sample block holds about 10.67 cycles, so its RMS is only close to amplitude / sqrt(2).
    juce::AudioBuffer<double> sineBlock (int channels, int n, double amplitude, int offset = 0)
    {
        juce::AudioBuffer<double> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i,
                             amplitude
                                 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (offset + i) / 48000.0));
        return b;
    }

    // Runs both preparation steps, setUp and then prepareAverages, with one shared spec. The
    // caller owns the result, and tests that bind a reference to it must keep the pointer alive.
    std::unique_ptr<ProcessorMeters> prepared (double rate, int block, int channels)
    {
        auto m = std::make_unique<ProcessorMeters>();
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) block, (juce::uint32) channels };
        m->setUp (spec);
        m->prepareAverages (spec);
        return m;
    }
}

TEST (MeterBallisticsFilter, CoefficientsAndResponse)
{
    MeterBallisticsFilter f;
    f.prepare ({ 44100.0, 512, 1 });
    // With no times set, the coefficients must match an attack of 1 ms and a release of 100 ms,
    // the last divisors in these two formulas.
    EXPECT_NEAR (f.getAttackCoefficient(), std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / 44100.0 / 1.0),
                 1e-12);
    EXPECT_NEAR (f.getReleaseCoefficient(),
                 std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / 44100.0 / 100.0), 1e-12);

    f.setAttackTime (0.9);
    f.setReleaseTime (1.1);
    // For 0.9 ms at 44.1 kHz: exp(-2 * pi * 1000 / 44100 / 0.9) = exp(-0.1583), about 0.85359. The
    // longer release gives a coefficient nearer to 1, hence a slower change.
    EXPECT_NEAR (f.getAttackCoefficient(), 0.8535881, 1e-7);
    EXPECT_NEAR (f.getReleaseCoefficient(), 0.8785139, 1e-7);

    // RMS type: a rise of x^2 from 0 gives sqrt((1 - c) x^2); the state is a float.
    const double y = f.processSample (0.5);
    // 0.25 * 0.1464119 is about 0.0366, whose root is about 0.1913. The state holds the squared
    // value, the return value its root.
    EXPECT_NEAR (y, std::sqrt (0.25 * (1.0 - 0.8535881)), 1e-7);
    EXPECT_FLOAT_EQ (f.getState(), (float) (0.25 * (1.0 - f.getAttackCoefficient())));
    // A fall uses the release coefficient.
    const float s = f.getState();
    EXPECT_NEAR (f.processSample (0.0), std::sqrt ((double) s * f.getReleaseCoefficient()), 1e-9);

    // Times below 0.001 ms make the filter follow at once; peak type works on magnitude.
    MeterBallisticsFilter instant;
    instant.setAttackTime (0.0);
    instant.setLevelType (MeterBallisticsFilter::peakType);
    EXPECT_DOUBLE_EQ (instant.processSample (-0.25), 0.25);
}

TEST (ProcessorMeters, VuPeriodAndWindowLength)
{
    // The period is 30 ms in samples: 0.03 * 44100 = 1323 and 0.03 * 48000 = 1440.
    EXPECT_EQ (prepared (44100.0, 512, 2)->getVuPeriod(), 1323);
    EXPECT_EQ (prepared (48000.0, 512, 2)->getVuPeriod(), 1440);

    // Pairs of prepared block size and expected window length, counted in blocks. The length does
    // not simply shrink as blocks grow: 65536 gives 16, and a block size of 0 still yields a
    // usable 8.
    const std::pair<int, int> table[] = { { 32, 4 },   { 64, 3 },   { 128, 3 },   { 256, 2 },    { 512, 2 },
                                          { 1024, 2 }, { 2048, 1 }, { 32768, 1 }, { 65536, 16 }, { 0, 8 } };
    for (const auto& [block, n] : table)
        EXPECT_EQ (prepared (48000.0, block, 2)->getWindowLength(), n) << block;
}

TEST (ProcessorMeters, TwoVuStepsInOneLongBlockUseTheSameLevels)
{
    auto meters = prepared (48000.0, 4096, 2);
    auto& m = *meters;
    // 2880 samples are exactly two VU periods of 1440 at 48 kHz, so a single call has to step the
    // needle filter twice.
    const auto b = constantBlock (2, 2880, 0.1);
    m.measureInput (b, 2, true);

    // Two steps of the needle filter on the same (level + 3 dB) input.
    MeterBallisticsFilter f;
    // The expected filter is prepared at 44100 although the meters run at 48000; the match
    // therefore requires needle coefficients that do not follow the meter's sample rate.
    f.prepare ({ 44100.0, 512, 1 });
    f.setAttackTime (0.9);
    f.setReleaseTime (1.1);
    // An amplitude of 0.1 is -20 dB, so u is -17 dB and the filter input about 0.1413. The first
    // result is dropped because that call only builds up state; the 3 dB come off again after the
    // second.
    const double u = ProcessorMeters::toDb (0.1) + 3.0;
    f.processSample (std::pow (10.0, u / 20.0));
    const double y = f.processSample (std::pow (10.0, u / 20.0));
    EXPECT_NEAR (m.getBallisticReference (true, 0), ProcessorMeters::toDb (y) - 3.0, 1e-6);
}

// Reads consume the average, so repeating them after each of 20 silent blocks checks that neither
// the measuring nor the restart after a read leaves the -63 dB floor.
TEST (ProcessorMeters, SilenceKeepsThePublishedFloor)
{
    auto meters = prepared (48000.0, 512, 2);
    auto& m = *meters;
    const auto silence = constantBlock (2, 512, 0.0);
    for (int i = 0; i < 20; ++i)
    {
        m.measureInput (silence, 2, true);
        m.measureOutput (silence, 2);
        EXPECT_DOUBLE_EQ (m.takeBlockAverage (true, 0), -63.0);
        EXPECT_DOUBLE_EQ (m.takeBlockAverage (false, 1), -63.0);
    }
    EXPECT_DOUBLE_EQ (m.getPeakLevel (true, 0), -63.0);
}

TEST (ProcessorMeters, PeakJumpsUpAndFallsOverTwoSecondsOfRamp)
{
    auto meters = prepared (44100.0, 512, 2);
    auto& m = *meters;
    // Full scale is 0 dB, and a rise shows at once, without any requested advance.
    m.measureInput (constantBlock (2, 512, 1.0), 2, true);
    EXPECT_DOUBLE_EQ (m.getPeakLevel (true, 0), 0.0);
    EXPECT_DOUBLE_EQ (m.getPeakLevel (true, 1), 0.0);

    const auto silence = constantBlock (2, 512, 0.0);
    m.measureInput (silence, 2, true); // starts the glide to the floor
    EXPECT_DOUBLE_EQ (m.getPeakLevel (true, 0), 0.0);

    // Ten 50 ms ticks are one second of wall clock and half the ramp; the
    // audio thread applies them at its next block.
    for (int tick = 0; tick < 10; ++tick)
        m.requestAdvance (m.advancePerTick());
    m.measureInput (silence, 2, true);
    // Ten advances of 4410 make 44100, half of the 88200 that the whole fall takes, so the peak is
    // halfway from 0 to -63 dB. The decay is linear in dB.
    EXPECT_NEAR (m.getPeakLevel (true, 0), -31.5, 1e-9);

    for (int tick = 0; tick < 10; ++tick)
        m.requestAdvance (m.advancePerTick());
    m.measureInput (silence, 2, true);
    EXPECT_DOUBLE_EQ (m.getPeakLevel (true, 0), -63.0);
    EXPECT_EQ (m.advancePerTick(), 4410);
}

TEST (ProcessorMeters, ConsumingReadsKeepTheLargestAverageAndRepeatTheLastRead)
{
    auto meters = prepared (48000.0, 512, 2);
    auto& m = *meters;
    m.measureInput (sineBlock (2, 512, 0.5), 2, true);
    m.measureInput (constantBlock (2, 512, 0.0), 2, true);

    // The window of 2 block levels: the first block's average was the larger one.
    const double rms = ProcessorMeters::toDb (0.5 / std::sqrt (2.0));
    const double first = m.takeBlockAverage (true, 0);
    EXPECT_NEAR (first, (rms + -63.0) / 2.0, 0.05);
    EXPECT_DOUBLE_EQ (m.takeBlockAverage (true, 0), first) << "no block in between: the last read again";
    m.measureInput (constantBlock (2, 512, 0.0), 2, true);
    EXPECT_DOUBLE_EQ (m.takeBlockAverage (true, 0), -63.0) << "after a read the average restarts from the floor";
}

TEST (ProcessorMeters, MonoInputLeavesTheRightSideAtItsSetUpValues)
{
    auto meters = prepared (48000.0, 512, 1);
    auto& m = *meters;
    const auto b = constantBlock (1, 512, 0.25);
    // 400 blocks of 512 samples last about 4.27 s, ample time for the right side to move if mono
    // input reached it.
    for (int i = 0; i < 400; ++i)
        m.measureInput (b, 1, false);

    // The untouched values differ by meter: -60 for VU and needle, -100 for the sustained level,
    // -63 for the peak. Only the block average mirrors the left channel.
    EXPECT_DOUBLE_EQ (m.getVuLevel (true, 1), -60.0);
    EXPECT_DOUBLE_EQ (m.getSustainedLevel (1), -100.0);
    EXPECT_NEAR (m.getBallisticReference (true, 1), -60.0, 1e-3);
    EXPECT_DOUBLE_EQ (m.getPeakLevel (true, 1), -63.0);
    EXPECT_NEAR (m.takeBlockAverage (true, 1), m.takeBlockAverage (true, 0), 1e-12) << "right repeats channel 0";
}

TEST (ProcessorMeters, GainMatchReferencesFollowTheMode)
{
    auto meters = prepared (48000.0, 512, 2);
    auto& m = *meters;
    const auto b = constantBlock (2, 512, 0.5);
    ProcessorMeters::References transient {}, sustained {};
    for (int i = 0; i < 200; ++i)
    {
        // The last argument selects which reference is returned, true for the needle level and
        // false for the sustained one. Both calls measure the block, so 200 passes feed 400
        // blocks.
        transient = m.measureInput (b, 2, true);
        sustained = m.measureInput (b, 2, false);
    }
    // The transient value was taken one block before the getter is read, so this equality relies
    // on the filter having settled on the constant level.
    EXPECT_DOUBLE_EQ (transient.left, m.getBallisticReference (true, 0));
    EXPECT_DOUBLE_EQ (sustained.left, m.getSustainedLevel (0));
    // 400 blocks of 512 at 48 kHz are longer than the 3.5 s window: it has arrived.
    EXPECT_NEAR (sustained.left, ProcessorMeters::toDb (0.5), 1e-9);
    // Once settled, the 3 dB added before the needle filter and removed after it cancel, leaving
    // the plain level of about -6.02 dB.
    EXPECT_NEAR (transient.left, ProcessorMeters::toDb (0.5), 0.01);

    const auto out = m.measureOutput (b, 2);
    EXPECT_DOUBLE_EQ (out.left, m.getBallisticReference (false, 0));
}

// The VU floor is -60 dB, not the -63 dB used by peaks and block averages. One reset call must
// cover input and output on both channels.
TEST (ProcessorMeters, EmptyBlockDropsTheVuLevelsToTheMeterFloor)
{
    auto meters = prepared (48000.0, 512, 2);
    auto& m = *meters;
    m.measureInput (constantBlock (2, 512, 0.5), 2, true);
    m.measureOutput (constantBlock (2, 512, 0.5), 2);
    m.resetForEmptyBlock();
    for (bool input : { true, false })
        for (int ch : { 0, 1 })
            EXPECT_DOUBLE_EQ (m.getVuLevel (input, ch), -60.0);
}

TEST (ProcessorMeters, BlockBeforePreparationIsHarmless)
{
    // Built directly instead of through prepared(), so neither setUp nor prepareAverages has run
    // when the blocks arrive. The average must stay at its floor and the peak must remain a finite
    // number.
    ProcessorMeters m;
    const auto b = constantBlock (2, 64, 0.5);
    m.measureInput (b, 2, true);
    m.measureOutput (b, 2);
    EXPECT_DOUBLE_EQ (m.takeBlockAverage (true, 0), -63.0);
    EXPECT_TRUE (std::isfinite (m.getPeakLevel (false, 0)));
}

// The audio thread measures while the message thread advances and reads.
TEST (ProcessorMetersRace, TimerAndAudioThreadShareNothingUnsafely)
{
    // Preparation finishes before the thread starts; from then on only the audio thread measures,
    // while this thread requests advances and does the reading.
    auto meters = prepared (48000.0, 256, 2);
    auto& m = *meters;
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            int offset = 0;
            auto b = sineBlock (2, 256, 0.5);
            while (! stop.load())
            {
                // The quotient goes up by one per pass, so the reference mode alternates between
                // blocks and both paths run against the readers.
                m.measureInput (b, 2, (offset / 256) % 2 == 0);
                m.measureOutput (b, 2);
                offset += 256;
            }
        });

    double sink = 0.0;
    for (int i = 0; i < 2000; ++i)
    {
        m.requestAdvance (m.advancePerTick());
        sink += m.takeBlockAverage (i % 2 == 0, i % 2) + m.getPeakLevel (true, 0) + m.getBallisticReference (false, 1);
        // Every reader of the meters is safe on this thread, not only those the editor uses today.
        sink += m.getVuLevel (i % 2 == 0, i % 2) + m.getSustainedLevel (i % 2) + m.getWindowLength() + m.getVuPeriod();
    }
    // The flag must be set before join, or the loop never ends. The thread uses locals by
    // reference, so it has to finish before they go away; a fatal assertion placed above the join
    // would return with the thread still running.
    stop = true;
    audio.join();
    EXPECT_TRUE (std::isfinite (sink));
}

#include "ProcessorFactory.h"

// The same through the processor: its meter timer on one thread, its audio
// callback on another, the editor's reads on the first.
TEST (ProcessorMetersRace, ProcessorMeterTimerAgainstProcessBlock)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            juce::MidiBuffer midi;
            const auto source = sineBlock (4, 256, 0.5);
            // Starting as a copy gives b the size of source, so the later makeCopyOf calls, told
            // to avoid reallocating, can reuse its storage.
            auto b = source;
            while (! stop.load())
            {
                // A fresh block each time: fed back in place, the gain would grow
                // until the levels are no longer finite.
                b.makeCopyOf (source, true);
                p->processBlock (b, midi);
            }
        });

    double sink = 0.0;
    for (int i = 0; i < 500; ++i)
    {
        // The callback is invoked directly with the meter timer's id, so the test needs no running
        // message loop and ticks as fast as this loop turns.
        p->timerCallback (PluginProcessor::meterTimer);
        sink += p->takeBlockAverage (true, 0) + p->takeBlockAverage (false, 1) + p->getPeakLevel (false, 0)
            + p->getEngine().getGainMatchDifference() + p->getEngine().getGainMatchWetLevel();
        const auto& meters = p->getMeters();
        sink += meters.getVuLevel (false, 0) + meters.getSustainedLevel (0) + meters.getBallisticReference (true, 1);
        // Gives the audio thread a chance to run between passes, so that its blocks interleave
        // with the reads.
        std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_TRUE (std::isfinite (sink));
}
