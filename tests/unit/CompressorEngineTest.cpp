#include <gtest/gtest.h>

#include "dsp/CompressorCurves.h"
#include "dsp/CompressorEngine.h"
#include "dsp/NoiseSource.h"
#include "dsp/SubProcessor.h"
#include "processor/Identifiers.h"
#include "BandPowerHelpers.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace BandPowerHelpers;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double keyScale = 0.72694;

    using Generator = std::function<double (int channel, long long sample)>;

    Generator sine (double amplitude, double hz, double rate)
    {
        return [=] (int, long long n) { return amplitude * std::cos (2.0 * pi * hz * (double) n / rate); };
    }

    Generator silence()
    {
        return [] (int, long long) { return 0.0; };
    }

    // The Vth gain applied before the detector and the shaper.
    double vthGain (double vth) { return std::pow (10.0, (10.0 - vth) / 20.0); }

    // Amplitude of a sine whose feed-forward detector level is the given dB.
    double amplitudeForDetectorLevel (double levelDb, double vth)
    {
        return std::sqrt (2.0 * std::pow (10.0, levelDb / 10.0)) / (keyScale * vthGain (vth));
    }

    // One engine with a block buffer, run from signal generators.
    struct Rig
    {
        CompressorEngine engine;
        double rate;
        int channels;
        int block;
        juce::AudioBuffer<double> buffer, key;
        long long position = 0;
        std::vector<double> recorded[2];
        bool recording = false;

        explicit Rig (double sampleRate, int numChannels = 2, int blockSize = 480, int mode = 0,
                      bool switchDriveOff = true)
            : rate (sampleRate), channels (numChannels), block (blockSize)
        {
            engine.setOversamplingMode (mode);
            engine.prepare (rate, block, channels);
            buffer.setSize (channels, block);

            // A neutral setting: feed-forward, no reduction, Stock, no noise.
            engine.setDetectorSource (0.0f);
            engine.setLink (1.0f);
            engine.setRelease (40.0f);
            engine.setProgramWindow (0.0f);
            engine.setOutputLevel (0.0f);
            engine.setRatio (5.0f);
            engine.setVth (10.0f);
            engine.setKeyHighPass (0.0f);
            engine.setExternalKey (0.0f);
            engine.setNoiseMode (0.0f);
            engine.setDriveAmount (0.0f);
            if (switchDriveOff)
                engine.setDriveOn (false);
        }

        void run (double seconds, const Generator& main, const Generator& keySignal = {}, int keyChannels = 2,
                  int keyLength = -1)
        {
            const auto total = (long long) std::llround (seconds * rate);
            for (long long done = 0; done < total;)
            {
                const int n = (int) std::min<long long> (block, total - done);
                buffer.setSize (channels, n, false, false, true);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (c, i, main (c, position + i));

                const juce::AudioBuffer<double>* keyBuffer = nullptr;
                if (keySignal)
                {
                    key.setSize (keyChannels, keyLength < 0 ? n : keyLength, false, false, true);
                    for (int c = 0; c < keyChannels; ++c)
                        for (int i = 0; i < key.getNumSamples(); ++i)
                            key.setSample (c, i, keySignal (c, position + i));
                    keyBuffer = &key;
                }

                engine.processOversampledBlock (buffer, keyBuffer);

                if (recording)
                    for (int c = 0; c < std::min (channels, 2); ++c)
                        for (int i = 0; i < n; ++i)
                            recorded[c].push_back (buffer.getSample (c, i));

                position += n;
                done += n;
            }
        }

        // Deepest reduction of each channel over a last stretch of a steady signal.
        std::pair<double, double> settledReduction (const Generator& main, const Generator& keySignal = {},
                                                    int keyChannels = 2, double seconds = 0.6)
        {
            run (seconds, main, keySignal, keyChannels);
            takeLeft();
            takeRight();
            run (0.1, main, keySignal, keyChannels);
            return { takeLeft(), takeRight() };
        }

        double takeLeft()
        {
            const double editor = engine.takeGainReductionLeft();
            EXPECT_EQ (editor, engine.takeHostGainReductionLeft());
            return editor;
        }

        double takeRight()
        {
            const double editor = engine.takeGainReductionRight();
            EXPECT_EQ (editor, engine.takeHostGainReductionRight());
            return editor;
        }

        void configure (int ratio, double vth, int detector = 0)
        {
            engine.setRatio ((float) ratio);
            engine.setVth ((float) vth);
            engine.setDetectorSource ((float) detector);
        }
    };

    bool allFinite (const std::vector<double>& v, double limit)
    {
        for (const double x : v)
            if (! std::isfinite (x) || std::abs (x) > limit)
                return false;
        return true;
    }

    // Amplitude of one frequency in a recording (integer number of cycles assumed long).
    double amplitudeAt (const std::vector<double>& v, size_t start, double hz, double rate)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = start; i < v.size(); ++i)
        {
            re += v[i] * std::cos (2.0 * pi * hz * (double) i / rate);
            im += v[i] * std::sin (2.0 * pi * hz * (double) i / rate);
        }
        return 2.0 * std::sqrt (re * re + im * im) / (double) (v.size() - start);
    }
}

//==============================================================================
TEST (CompressorEngine, LatencyAndRatePerModeIncludingFallBacks)
{
    struct Case
    {
        double rate;
        int mode;
        double processingRate;
        int latency;
    };
    // Latency of 2x, 4x and 8x polyphase IIR oversampling (integer latency), at the base rate.
    constexpr int l2 = 4, l4 = 6, l8 = 6;
    const Case cases[] = {
        { 44100.0, 0, 44100.0, 0 },
        { 44100.0, 1, 88200.0, l2 },
        { 44100.0, 2, 352800.0, l8 },
        { 44100.0, 3, 352800.0, l8 },
        { 48000.0, 0, 48000.0, 0 },
        { 48000.0, 1, 96000.0, l2 },
        { 48000.0, 2, 192000.0, l4 },
        { 48000.0, 3, 384000.0, l8 },
        { 96000.0, 0, 96000.0, 0 },
        { 96000.0, 1, 192000.0, l2 },
        { 96000.0, 2, 192000.0, l2 },
        { 96000.0, 3, 384000.0, l4 },
        { 192000.0, 0, 192000.0, 0 },
        { 192000.0, 1, 384000.0, l2 },
        // At 192 kHz "OS :2" has nothing to do and runs at the base rate without latency.
        { 192000.0, 2, 192000.0, 0 },
        { 192000.0, 3, 384000.0, l2 },
    };

    for (const auto& c : cases)
    {
        // Selected before preparation (as after a session load) and switched afterwards.
        CompressorEngine before;
        before.setOversamplingMode (c.mode);
        before.prepare (c.rate, 512, 2);

        CompressorEngine after;
        after.prepare (c.rate, 512, 2);
        after.setOversamplingMode (c.mode);

        for (auto* e : { &before, &after })
        {
            EXPECT_EQ (e->getLatencySamples(), c.latency) << c.rate << " mode " << c.mode;
            EXPECT_DOUBLE_EQ (e->getProcessingRate(), c.processingRate) << c.rate << " mode " << c.mode;
        }
    }

    CompressorEngine e;
    e.prepare (192000.0, 512, 2);
    EXPECT_TRUE (e.isModeAvailable (0));
    EXPECT_TRUE (e.isModeAvailable (1));
    EXPECT_FALSE (e.isModeAvailable (2));
    EXPECT_TRUE (e.isModeAvailable (3));
}

TEST (CompressorEngine, ChainLatencyAddsTheEngineToTheSaturator)
{
    // The whole chain reports the saturator's fixed part plus the engine's
    // part of the current mode, from the block after the switch on.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SubProcessor sub ("main");
        sub.prepare ({ rate, 256, 2 });
        juce::AudioBuffer<double> buffer (2, 256);
        buffer.clear();
        sub.process (buffer, nullptr);
        const int saturatorPart = sub.getLatencySamples();

        for (const int mode : { 1, 2, 3, 0 })
        {
            sub.setParameter (qx_k417_os_s, (float) mode);
            sub.process (buffer, nullptr);

            CompressorEngine reference;
            reference.prepare (rate, 256, 2);
            reference.setOversamplingMode (mode);
            EXPECT_EQ (sub.getLatencySamples(), saturatorPart + reference.getLatencySamples())
                << rate << " mode " << mode;
            EXPECT_EQ (sub.getCompressor().getLatencySamples(), reference.getLatencySamples());
        }
    }
}

TEST (CompressorEngine, ReportedLatencyIsTheSignalDelay)
{
    // A quiet tone comes out of each oversampled mode later than out of mode 0
    // by the reported latency (the integer-latency setting pads the fraction).
    auto phaseDelay = [] (int mode)
    {
        Rig rig (48000.0, 1, 480, mode);
        rig.recording = true;
        const double hz = 1000.0;
        rig.run (0.5, sine (0.001, hz, rig.rate));

        const auto& out = rig.recorded[0];
        double re = 0.0, im = 0.0;
        for (size_t i = 4800; i < out.size(); ++i)
        {
            re += out[i] * std::cos (2.0 * pi * hz * (double) i / rig.rate);
            im += out[i] * std::sin (2.0 * pi * hz * (double) i / rig.rate);
        }
        return std::make_pair (std::atan2 (im, re) / (2.0 * pi * hz / rig.rate), rig.engine.getLatencySamples());
    };

    const double reference = phaseDelay (0).first;
    for (const int mode : { 1, 2, 3 })
    {
        const auto [delay, latency] = phaseDelay (mode);
        EXPECT_GT (latency, 0);
        EXPECT_NEAR (delay - reference, latency, 0.5) << "mode " << mode;
    }
}

TEST (CompressorEngine, ModeChangedCallbackAndFallBack)
{
    CompressorEngine e;
    std::vector<int> calls;
    e.setModeChangedCallback ([&calls] (int m) { calls.push_back (m); });

    e.setOversamplingMode (2); // not built yet: runs as mode 0, nothing changes
    EXPECT_TRUE (calls.empty());

    e.prepare (48000.0, 256, 2);
    ASSERT_EQ (calls, std::vector<int> ({ 2 }));
    EXPECT_EQ (e.getCurrentMode(), 2);

    e.setOversamplingMode (2);
    EXPECT_EQ (calls.size(), 1u);

    e.setOversamplingMode (3);
    EXPECT_EQ (calls.back(), 3);

    e.prepare (192000.0, 256, 2); // mode 3 still exists at 192 kHz
    EXPECT_EQ (calls.size(), 2u);

    e.setOversamplingMode (2); // falls back to mode 0
    EXPECT_EQ (calls.back(), 0);
    EXPECT_EQ (e.getCurrentMode(), 0);
    EXPECT_EQ (e.getLatencySamples(), 0);

    e.prepare (48000.0, 256, 2); // the requested mode is available again
    EXPECT_EQ (calls.back(), 2);
    EXPECT_EQ (e.getCurrentMode(), 2);
}

//==============================================================================
TEST (CompressorEngine, FeedForwardStaticReductionOfASteadySine)
{
    struct Case
    {
        int ratio;
        double vth;
        double detectorDb;
        double expected;
        int mode;
    };
    const Case cases[] = {
        { 2, 0.0, -15.0, -1.83, 0 },
        { 2, 0.0, -12.0, -4.105, 0 },
        { 2, 0.0, -3.0, -10.724, 0 },
        { 0, -25.0, -28.0, -11.41, 0 },
        { 4, -10.0, -18.0, -4.49, 0 },
        { 1, 5.0, -9.0, -3.89, 0 },
        { 3, -5.0, -25.0, -1.39 * 10.0 / 14.0, 0 },
        { 0, -10.0, -40.0, 0.0, 0 },
        { 5, -25.0, -3.0, 0.0, 0 },
        // The same in the oversampled modes.
        { 2, 0.0, -12.0, -4.105, 1 },
        { 0, -25.0, -28.0, -11.41, 3 },
    };

    for (const auto& c : cases)
    {
        Rig rig (48000.0, 2, 480, c.mode);
        rig.configure (c.ratio, c.vth, 0);
        const auto [left, right] =
            rig.settledReduction (sine (amplitudeForDetectorLevel (c.detectorDb, c.vth), 2000.0, rig.rate));
        EXPECT_NEAR (left, c.expected, 0.04)
            << "ratio " << c.ratio << " vth " << c.vth << " level " << c.detectorDb << " mode " << c.mode;
        EXPECT_NEAR (right, c.expected, 0.04);
        if (c.expected == 0.0)
        {
            EXPECT_EQ (left, 0.0);
            EXPECT_EQ (right, 0.0);
        }
    }
}

TEST (CompressorEngine, FeedbackStaticReductionOfASteadySine)
{
    // In feedback the detector hears the reduced, shaped signal times the
    // output gain, with neither the 0.72694 scale nor the Vth gain. For a
    // steady sine the shaper output is the normalised polynomial of the input
    // level's record, so the reduction is the fixed point
    // g = gainCurve (L_shaped + 20 log10 (output gain) + g).
    struct Case
    {
        int ratio;
        double vth;
        double amplitude;
        double outputDb;
    };
    const Case cases[] = {
        { 0, -10.0, 0.02, 0.0 },
        { 0, -10.0, 0.02, -6.0 },
        { 2, 0.0, 0.3, 0.0 },
        { 3, -15.0, 0.1, 4.0 },
    };

    for (const auto& c : cases)
    {
        const double inputLevel = 10.0 * std::log10 (c.amplitude * c.amplitude / 2.0);
        const auto record = shaperCurve (inputLevel);
        double meanSquare = 0.0;
        constexpr int steps = 4096;
        for (int i = 0; i < steps; ++i)
        {
            const double y = evaluateShaper (record, record.c0 * std::sin (2.0 * pi * (i + 0.5) / steps));
            meanSquare += y * y / steps;
        }
        const double peak = vthGain (c.vth) * c.amplitude;
        const double shapedLevel = 10.0 * std::log10 (meanSquare * std::pow (peak / record.c0, 2.0)) + c.outputDb;

        double lo = -40.0, hi = 0.0; // g - gainCurve (level + g) rises with g
        for (int i = 0; i < 200; ++i)
        {
            const double g = 0.5 * (lo + hi);
            (g - gainCurve (shapedLevel + g, c.ratio, c.vth) > 0.0 ? hi : lo) = g;
        }
        const double expected = 0.5 * (lo + hi);
        ASSERT_LT (expected, -0.5);

        Rig rig (48000.0);
        rig.configure (c.ratio, c.vth, 1);
        rig.engine.setOutputLevel ((float) c.outputDb);
        const auto [left, right] = rig.settledReduction (sine (c.amplitude, 1000.0, rig.rate));
        EXPECT_NEAR (left, expected, 0.06) << "ratio " << c.ratio << " vth " << c.vth << " output " << c.outputDb;
        EXPECT_NEAR (right, expected, 0.06);
    }
}

TEST (CompressorEngine, LinkAveragesTheLevelsInDecibels)
{
    // A signal on one side only: with Link 100 the mean of a real level and
    // the silent side's -300 dB is far below the curve, so nothing is reduced.
    const double amplitude = amplitudeForDetectorLevel (-9.0, -10.0);
    const Generator leftOnly = [amplitude] (int c, long long n)
    { return c == 0 ? amplitude * std::cos (2.0 * pi * 2000.0 * (double) n / 48000.0) : 0.0; };

    {
        Rig rig (48000.0);
        rig.configure (0, -10.0);
        const auto [left, right] = rig.settledReduction (leftOnly);
        EXPECT_EQ (left, 0.0);
        EXPECT_EQ (right, 0.0);
    }
    {
        Rig rig (48000.0);
        rig.configure (0, -10.0);
        rig.engine.setLink (0.0f);
        const auto [left, right] = rig.settledReduction (leftOnly);
        EXPECT_NEAR (left, -19.74, 0.05);
        EXPECT_EQ (right, 0.0);
    }
    {
        // Levels 6 dB apart at Link 50: each side hears half its own level
        // plus half the mean of the two (-13.5 and -16.5 dB).
        const double a0 = amplitudeForDetectorLevel (-12.0, 0.0), a1 = amplitudeForDetectorLevel (-18.0, 0.0);
        Rig rig (48000.0);
        rig.configure (2, 0.0);
        rig.engine.setLink (0.5f);
        const auto [left, right] =
            rig.settledReduction ([=] (int c, long long n)
                                  { return (c == 0 ? a0 : a1) * std::cos (2.0 * pi * 2000.0 * (double) n / 48000.0); });
        const double mean = (-12.0 - 18.0) / 2.0 * 0.5; // (D0 + D1) / 2 x k
        EXPECT_NEAR (left, gainCurve (0.5 * -12.0 + mean, 2, 0.0), 0.04);
        EXPECT_NEAR (right, gainCurve (0.5 * -18.0 + mean, 2, 0.0), 0.04);
    }
}

TEST (CompressorEngine, MonoPublishesTheLeftReductionOnTheRight)
{
    Rig rig (44100.0, 1);
    rig.configure (0, -10.0);
    rig.run (0.5, sine (amplitudeForDetectorLevel (-15.0, -10.0), 1000.0, rig.rate));
    const float left = rig.engine.takeGainReductionLeft();
    EXPECT_LT (left, -10.0f);
    EXPECT_EQ (rig.engine.takeGainReductionRight(), left);
    EXPECT_EQ (rig.engine.takeHostGainReductionLeft(), left);
    EXPECT_EQ (rig.engine.takeHostGainReductionRight(), left);
    // Taken cells read 0 until the next block.
    EXPECT_EQ (rig.engine.takeGainReductionLeft(), 0.0f);
}

//==============================================================================
namespace
{
    // Reduction after the gain computer is switched off at once (ratio "Linear"),
    // sampled at the first sample of each 48-sample block (the reduction only
    // recovers from there, so each block's peak is its first sample).
    std::vector<double> releaseCurve (float releaseMs, int window, double loudSeconds, double releaseSeconds)
    {
        Rig rig (48000.0, 2, 48);
        rig.configure (0, -10.0);
        rig.engine.setRelease (releaseMs);
        rig.engine.setProgramWindow ((float) window);
        const auto loud = sine (amplitudeForDetectorLevel (-9.0, -10.0), 2000.0, rig.rate);
        rig.run (loudSeconds, loud);
        rig.engine.setRatio (5.0f);
        rig.takeLeft();

        std::vector<double> curve;
        for (int i = 0; i < (int) (releaseSeconds * 1000.0); ++i)
        {
            rig.run (0.001, loud);
            curve.push_back (rig.takeLeft());
        }
        return curve;
    }
}

TEST (CompressorEngine, ReleaseAndProgramWindowTiming)
{
    // Release 400 ms with the 75 ms window: the release governs.
    {
        const auto curve = releaseCurve (400.0f, 0, 1.0, 0.4);
        EXPECT_NEAR (curve[0], -19.74, 0.1);
        EXPECT_NEAR (curve[300] / curve[100], std::exp (-0.2 / 0.4), 1e-5);
    }
    // Release 40 ms with the 6 s window: the window memory holds the reduction.
    // It built up with a 2 s time constant (the fall time is capped at 2 s)
    // and lets go with 6 s.
    {
        const auto curve = releaseCurve (40.0f, 5, 1.0, 0.5);
        EXPECT_NEAR (curve[500 - 1] / curve[300 - 1], std::exp (-0.2 / 6.0), 1e-5);
        EXPECT_NEAR (curve[300 - 1] / -19.74, (1.0 - std::exp (-1.0 / 2.0)) * std::exp (-0.3 / 6.0), 0.02);
    }
    // The 2 s window builds up with 0.67 s and lets go with 2 s.
    {
        const auto curve = releaseCurve (40.0f, 4, 1.0, 0.5);
        EXPECT_NEAR (curve[500 - 1] / curve[300 - 1], std::exp (-0.2 / 2.0), 1e-5);
        EXPECT_NEAR (curve[300 - 1] / -19.74, (1.0 - std::exp (-1.0 / 0.67)) * std::exp (-0.3 / 2.0), 0.02);
    }
    // With a short release and window the reduction is gone within 0.5 s.
    {
        const auto curve = releaseCurve (40.0f, 0, 1.0, 0.5);
        EXPECT_GT (curve.back(), -0.05);
    }
}

TEST (CompressorEngine, VthOrOutputChangeLetsTheWindowFollowForEightyMilliseconds)
{
    // After a loud stretch the 6 s window holds a deep reduction; for 80 ms
    // after a change of Vth or Output it cannot hold more than the present target.
    auto heldAfterQuiet = [] (bool touchOutput)
    {
        Rig rig (48000.0);
        rig.configure (0, -10.0);
        rig.engine.setProgramWindow (5.0f);
        rig.run (1.0, sine (amplitudeForDetectorLevel (-9.0, -10.0), 2000.0, rig.rate));
        if (touchOutput)
            rig.engine.setOutputLevel (0.0f);
        rig.run (0.3, silence());
        rig.takeLeft();
        rig.run (0.01, silence());
        return rig.takeLeft();
    };

    EXPECT_LT (heldAfterQuiet (false), -6.0);
    EXPECT_GT (heldAfterQuiet (true), -0.5);
}

//==============================================================================
TEST (CompressorEngine, ExternalKeyDrivesTheDetector)
{
    const double keyAmplitude = amplitudeForDetectorLevel (-15.0, 0.0);
    const auto quietMain = sine (0.001, 1000.0, 48000.0);
    const auto keyTone = sine (keyAmplitude, 2000.0, 48000.0);

    for (const int mode : { 0, 2 })
    {
        // The key overrides the internal source, feedback included.
        Rig rig (48000.0, 2, 480, mode);
        rig.configure (2, 0.0, 1);
        rig.engine.setExternalKey (1.0f);
        const auto [left, right] = rig.settledReduction (quietMain, keyTone);
        EXPECT_NEAR (left, -1.83, 0.04) << "mode " << mode;
        EXPECT_NEAR (right, -1.83, 0.04);
    }
    {
        // A mono key feeds both channels.
        Rig rig (48000.0);
        rig.configure (2, 0.0, 0);
        rig.engine.setExternalKey (1.0f);
        const auto [left, right] = rig.settledReduction (quietMain, keyTone, 1);
        EXPECT_NEAR (left, -1.83, 0.04);
        EXPECT_NEAR (right, -1.83, 0.04);
    }
    {
        // Switched off, the key is ignored.
        Rig rig (48000.0);
        rig.configure (2, 0.0, 0);
        const auto [left, right] = rig.settledReduction (quietMain, keyTone);
        EXPECT_EQ (left, 0.0);
        EXPECT_EQ (right, 0.0);
    }
    {
        // A key shorter than the block is not used.
        Rig rig (48000.0);
        rig.configure (2, 0.0, 0);
        rig.engine.setExternalKey (1.0f);
        rig.run (0.5, quietMain, keyTone, 2, 100);
        EXPECT_EQ (rig.engine.takeGainReductionLeft(), 0.0f);
    }
}

TEST (CompressorEngine, KeyHighPassFiltersTheDetectorOnly)
{
    // A 50 Hz key 6 dB over the curve's start is 24 dB down after a 200 Hz
    // high-pass, below the curve; 1000 Hz clamps to 200 Hz.
    auto reductionWithHighPass = [] (float hz)
    {
        Rig rig (48000.0);
        rig.configure (2, 0.0, 0);
        rig.engine.setKeyHighPass (hz);
        return rig.settledReduction (sine (amplitudeForDetectorLevel (-15.0, 0.0), 50.0, 48000.0)).first;
    };

    EXPECT_LT (reductionWithHighPass (0.0f), -1.0);
    EXPECT_LT (reductionWithHighPass (-5.0f), -1.0);
    EXPECT_GT (reductionWithHighPass (200.0f), -1.0e-3);
    EXPECT_GT (reductionWithHighPass (1000.0f), -1.0e-3);
    EXPECT_LT (reductionWithHighPass (20.0f), -1.0);
}

//==============================================================================
TEST (CompressorEngine, LinearRatioNeverReducesButStillShapes)
{
    Rig rig (48000.0);
    rig.configure (5, -25.0, 0);
    rig.recording = true;
    const double amplitude = 4.0;
    rig.run (0.5, sine (amplitude, 1000.0, rig.rate));
    EXPECT_EQ (rig.engine.takeGainReductionLeft(), 0.0f);
    EXPECT_EQ (rig.engine.takeGainReductionRight(), 0.0f);

    // The shaper normalises to the signal's own peak, so the 35 dB of Vth
    // drive passes at full level, with the -9 dB record's harmonics added:
    // for u = c0 sin, the fundamental is c1 c0 + 3/4 c3 c0^3 + 5/8 c4 c0^5 +
    // 35/64 c5 c0^7 and the third -(1/4 c3 c0^3 + 5/16 c4 c0^5 + 21/64 c5 c0^7).
    const double c0 = 0.04975, c1 = 0.99063, c3 = 12.7213, c4 = -8094.69, c5 = 2020330.0;
    const double h1 =
        c1 * c0 + 0.75 * c3 * std::pow (c0, 3) + 0.625 * c4 * std::pow (c0, 5) + 0.546875 * c5 * std::pow (c0, 7);
    const double h3 = 0.25 * c3 * std::pow (c0, 3) + 0.3125 * c4 * std::pow (c0, 5) + 0.328125 * c5 * std::pow (c0, 7);

    const auto& out = rig.recorded[0];
    const double fundamental = amplitudeAt (out, 4800, 1000.0, rig.rate);
    const double third = amplitudeAt (out, 4800, 3000.0, rig.rate);
    EXPECT_NEAR (fundamental / (amplitude * vthGain (-25.0)), h1 / c0, 0.02);
    EXPECT_NEAR (20.0 * std::log10 (third / fundamental), 20.0 * std::log10 (std::abs (h3) / h1), 0.5);
}

TEST (CompressorEngine, FirstVthAfterPreparationJumpsLaterOnesRamp)
{
    // A fresh engine holds Vth -10 dB; the session's Vth arrives after
    // preparation and must not ramp down from 20 dB of drive.
    Rig rig (48000.0);
    rig.recording = true;
    const auto input = sine (0.1, 1000.0, rig.rate);
    rig.run (0.01, input);
    double peak = 0.0;
    for (const double x : rig.recorded[0])
        peak = std::max (peak, std::abs (x));
    EXPECT_LT (peak, 0.13);

    // A later change ramps over 30 ms: 1 ms in, the 20 dB step has barely begun.
    rig.engine.setVth (-10.0f);
    rig.recorded[0].clear();
    rig.run (0.001, input);
    rig.run (0.1, input);
    double early = 0.0, late = 0.0;
    for (size_t i = 0; i < 48; ++i)
        early = std::max (early, std::abs (rig.recorded[0][i]));
    for (size_t i = 2400; i < rig.recorded[0].size(); ++i)
        late = std::max (late, std::abs (rig.recorded[0][i]));
    EXPECT_LT (early, 0.2);
    EXPECT_GT (late, 0.8);

    // Once audio has run, even the first Vth after preparation ramps.
    CompressorEngine engine;
    engine.prepare (48000.0, 480, 1);
    engine.setRatio (5.0f);
    juce::AudioBuffer<double> buffer (1, 480);
    auto fill = [&buffer] (int offset)
    {
        for (int i = 0; i < 480; ++i)
            buffer.setSample (0, i, 0.01 * std::cos (2.0 * pi * 1000.0 * (offset + i) / 48000.0));
    };
    fill (0);
    engine.processOversampledBlock (buffer, nullptr); // Vth -10 dB of a fresh engine: 20 dB of drive
    engine.setVth (10.0f);
    fill (480);
    engine.processOversampledBlock (buffer, nullptr);
    EXPECT_GT (buffer.getMagnitude (0, 0, 48), 0.08);
}

TEST (CompressorEngine, StableAtLowBaseRates)
{
    // 15 kHz and 22037 Hz lie above Nyquist here; the designs clamp them.
    for (const double rate : { 22050.0, 24000.0 })
        for (const int mode : { 0, 1 })
        {
            Rig rig (rate, 2, 256, mode);
            rig.configure (0, -25.0, 0);
            rig.engine.setDriveAmount (100.0f);
            rig.engine.setDriveOn (true);
            rig.engine.setNoiseMode (2.0f);
            rig.recording = true;
            juce::Random random (1234);
            rig.run (2.0, [&random] (int, long long) { return 2.0 * random.nextDouble() - 1.0; });
            EXPECT_TRUE (allFinite (rig.recorded[0], 100.0)) << rate << " mode " << mode;
            EXPECT_TRUE (allFinite (rig.recorded[1], 100.0)) << rate << " mode " << mode;
        }
}

TEST (CompressorEngine, FullScaleSquaresStayFiniteAtAnyLevel)
{
    for (const double amplitude : { 1.0, 15.85, 1000.0 })
        for (const int mode : { 0, 1, 2, 3 })
            for (const int detector : { 0, 1 })
                for (const int ratio : { 0, 5 })
                {
                    Rig rig (48000.0, 2, 512, mode);
                    rig.configure (ratio, -25.0, detector);
                    rig.engine.setDriveAmount (100.0f);
                    rig.engine.setDriveOn (true);
                    rig.engine.setOutputLevel (8.0f);
                    rig.engine.setNoiseMode (2.0f);
                    rig.engine.setExternalKey (detector == 1 ? 0.0f : 1.0f);
                    rig.recording = true;
                    const Generator square = [amplitude] (int c, long long n)
                    { return ((n / (c == 0 ? 24 : 7)) % 2 == 0) ? amplitude : -amplitude; };
                    rig.run (0.15, square, square);
                    EXPECT_TRUE (allFinite (rig.recorded[0], 1.0e7))
                        << amplitude << " mode " << mode << " det " << detector << " ratio " << ratio;
                    EXPECT_TRUE (allFinite (rig.recorded[1], 1.0e7))
                        << amplitude << " mode " << mode << " det " << detector << " ratio " << ratio;
                }
}

TEST (CompressorEngine, FullScaleSquaresWithTrimsAtTheTopStayFiniteThroughTheWholeChain)
{
    for (const int mode : { 0, 1, 2, 3 })
    {
        SubProcessor sub ("main");
        sub.prepare ({ 48000.0, 512, 2 });
        for (const auto& [id, value] : std::vector<std::pair<juce::String, float>> { { qx_k417_inout_s, 12.0f },
                                                                                     { qx_k417_trimout_s, 12.0f },
                                                                                     { qx_k417_out_s, 8.0f },
                                                                                     { qx_k417_vth_s, -25.0f },
                                                                                     { qx_k417_ratio_s, 0.0f },
                                                                                     { qx_k417_stckdrv_s, 1.0f },
                                                                                     { qx_k417_drvamt_s, 100.0f },
                                                                                     { qx_k417_noise_s, 2.0f },
                                                                                     { qx_k417_os_s, (float) mode },
                                                                                     { qx_k417_air_b, 1.0f },
                                                                                     { qx_k417_alt_s, 1.0f } })
            sub.setParameter (id, value);

        juce::AudioBuffer<double> buffer (2, 512);
        bool finite = true;
        for (int b = 0; b < 20; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, (((b * 512 + i) / 30) % 2 == 0) ? 15.85 : -15.85);
            sub.process (buffer, nullptr);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    finite = finite && std::isfinite (buffer.getSample (c, i));
        }
        EXPECT_TRUE (finite) << "mode " << mode;
    }
}

//==============================================================================
TEST (CompressorEngine, NoiseOffIsExactSilence)
{
    for (const int mode : { 0, 1, 2, 3 })
    {
        Rig rig (44100.0, 2, 512, mode);
        rig.configure (0, -25.0, 0);
        rig.engine.setDriveAmount (100.0f);
        rig.engine.setDriveOn (true);
        rig.recording = true;
        rig.run (0.2, silence());
        for (int c = 0; c < 2; ++c)
            for (const double x : rig.recorded[c])
                ASSERT_EQ (x, 0.0) << "mode " << mode;
    }
}

TEST (CompressorEngine, NoiseLevelsFollowTheModeAndTheOutput)
{
    auto noiseRms = [] (int noiseMode, float outputDb)
    {
        Rig rig (48000.0);
        rig.engine.setNoiseMode ((float) noiseMode);
        rig.engine.setOutputLevel (outputDb);
        rig.recording = true;
        rig.run (2.0, silence());
        double sum = 0.0;
        for (const double x : rig.recorded[0])
            sum += x * x;
        return std::sqrt (sum / (double) rig.recorded[0].size());
    };

    // The reference: the shelf-coloured noise of the source on its own.
    NoiseSource reference;
    reference.prepare (48000.0);
    reference.setMode (2);
    double sum = 0.0;
    constexpr int count = 96000;
    for (int i = 0; i < count; ++i)
    {
        const double v = reference.nextSample (0);
        sum += v * v;
    }
    const double referenceRms = std::sqrt (sum / count);

    const double full = noiseRms (2, 0.0f);
    EXPECT_NEAR (full / referenceRms, 1.0, 0.03);
    EXPECT_NEAR (noiseRms (1, 0.0f) / full, 0.1, 0.005);
    EXPECT_NEAR (noiseRms (2, 6.0f) / full, std::pow (10.0, 6.0 / 20.0), 0.06);
    EXPECT_EQ (noiseRms (0, 6.0f), 0.0);
}

TEST (CompressorEngine, NoiseShelfStaysDesignedForTheBaseRate)
{
    // The shelf is designed for the base rate but runs at the processing rate:
    // oversampled 4x its corner moves from 1500 Hz to 6 kHz, so the 2..4 kHz
    // band is lifted nearly as much as the low band.
    auto lift = [] (int mode)
    {
        Rig rig (48000.0, 1, 512, mode);
        rig.engine.setNoiseMode (2.0f);
        rig.recording = true;
        rig.run (4.0, silence());
        const auto spectrum = averagePowerSpectrum (rig.recorded[0]);
        return decibels (bandPower (spectrum, 48000.0, 50.0, 400.0) / bandPower (spectrum, 48000.0, 2000.0, 4000.0));
    };

    const double baseRate = lift (0);
    const double oversampled = lift (2);
    EXPECT_GT (baseRate, 6.0);
    EXPECT_LT (oversampled, 3.0);
    EXPECT_GT (baseRate - oversampled, 4.0);
}

TEST (CompressorEngine, ModeOneLowPassActsOnlyInModeOne)
{
    auto level = [] (int mode)
    {
        Rig rig (44100.0, 1, 441, mode);
        rig.recording = true;
        rig.run (0.5, sine (0.01, 10000.0, 44100.0));
        return 20.0 * std::log10 (amplitudeAt (rig.recorded[0], 4410, 10000.0, 44100.0));
    };

    const double mode2 = level (2);
    EXPECT_NEAR (mode2, level (3), 0.02);
    EXPECT_NEAR (level (1) - mode2,
                 20.0
                     * std::log10 (
                         1.0 / std::hypot (1.0, std::tan (pi * 10000.0 / 88200.0) / std::tan (pi * 22037.0 / 88200.0))),
                 0.1);
    EXPECT_NEAR (level (0), mode2, 0.25);
}

//==============================================================================
TEST (CompressorEngine, DriveAmountIsInaudibleInStock)
{
    auto render = [] (float amount)
    {
        Rig rig (48000.0);
        rig.configure (2, -5.0, 0);
        rig.engine.setDriveAmount (amount);
        rig.recording = true;
        rig.run (0.3, sine (0.3, 440.0, 48000.0));
        return rig.recorded[0];
    };

    EXPECT_EQ (render (0.0f), render (100.0f));
}

TEST (CompressorEngine, DriveSnapsAfterPreparationAndRampsLater)
{
    const auto input = sine (0.1, 1000.0, 48000.0);

    Rig snapped (48000.0, 2, 480, 0, false), ramped (48000.0), stock (48000.0);
    snapped.engine.setDriveAmount (100.0f);
    snapped.engine.setDriveOn (true); // first switch after preparation: jumps
    ramped.engine.setDriveAmount (100.0f);
    ramped.engine.setDriveOn (true); // the rig's own Stock switch took the snap: ramps

    for (auto* r : { &snapped, &ramped, &stock })
    {
        r->recording = true;
        r->run (0.5, input);
    }

    // Over the first half millisecond the ramp has barely left Stock.
    double snapDiff = 0.0, rampDiff = 0.0;
    for (size_t i = 0; i < 24; ++i)
    {
        snapDiff = std::max (snapDiff, std::abs (snapped.recorded[0][i] - stock.recorded[0][i]));
        rampDiff = std::max (rampDiff, std::abs (ramped.recorded[0][i] - stock.recorded[0][i]));
    }
    EXPECT_GT (snapDiff, 1e-3);
    EXPECT_LT (rampDiff, 0.1 * snapDiff);

    // Well after the 19 ms ramp both sound the same.
    double lateDiff = 0.0;
    for (size_t i = 12000; i < snapped.recorded[0].size(); ++i)
        lateDiff = std::max (lateDiff, std::abs (snapped.recorded[0][i] - ramped.recorded[0][i]));
    EXPECT_LT (lateDiff, 1e-9);
}

TEST (CompressorEngine, ResetClearsStateAndPeaks)
{
    Rig rig (48000.0, 2, 480, 1);
    rig.configure (0, -25.0, 1);
    rig.run (0.3, sine (0.5, 1000.0, rig.rate));
    rig.engine.reset();
    EXPECT_EQ (rig.engine.takeGainReductionLeft(), 0.0f);
    EXPECT_EQ (rig.engine.takeHostGainReductionRight(), 0.0f);

    rig.recording = true;
    rig.run (0.05, silence());
    for (const double x : rig.recorded[0])
        ASSERT_EQ (x, 0.0);
}

TEST (CompressorEngine, BlocksLargerThanPreparedAreProcessedWhole)
{
    // The host may hand over more samples than announced; the engine splits
    // them for the oversamplers and the result matches small blocks.
    Rig small (48000.0, 2, 128, 2), large (48000.0, 2, 128, 2);
    small.configure (2, -10.0, 0);
    large.configure (2, -10.0, 0);
    large.block = 1000;
    small.recording = large.recording = true;
    const auto input = sine (0.2, 700.0, 48000.0);
    small.run (0.1, input);
    large.run (0.1, input);
    ASSERT_EQ (small.recorded[0].size(), large.recorded[0].size());
    double diff = 0.0;
    for (size_t i = 0; i < small.recorded[0].size(); ++i)
        diff = std::max (diff, std::abs (small.recorded[0][i] - large.recorded[0][i]));
    EXPECT_LT (diff, 1e-9);
}
