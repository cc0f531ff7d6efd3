// Cost of each stage of the chain on its own, in ns per stereo base-rate
// sample ("ns_per_stereo_sample"), on stereo blocks of 512 samples at 48 kHz
// (or at the rate given): the profile of the engine.

#include <benchmark/benchmark.h>

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/CompressorEngine.h"
#include "dsp/GainMatch.h"
#include "dsp/LatencyDelay.h"
#include "dsp/LowEndStage.h"
#include "dsp/MixStage.h"
#include "dsp/NoiseSource.h"
#include "dsp/PolyphaseIIROversampler.h"

namespace
{
    constexpr int blockSize = 512;
    constexpr double baseRate = 48000.0;

    void fillWithProgramme (juce::AudioBuffer<double>& buffer, double rate)
    {
        juce::Random random (417);
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const double t = i / rate;
                buffer.setSample (ch, i,
                                  (0.25 * std::sin (twoPi * 110.0 * t) + 0.15 * std::sin (twoPi * 440.0 * t))
                                          * (ch == 0 ? 1.0 : 0.9)
                                      + 0.01 * (2.0 * random.nextDouble() - 1.0));
            }
    }

    // On a shared machine the fastest repetition is the most faithful figure:
    // with --benchmark_repetitions=N the "_min" row holds it.
    void addMinimum (benchmark::internal::Benchmark* b)
    {
        b->ComputeStatistics ("min",
                              [] (const std::vector<double>& v)
                              { return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end()); });
    }

    // One to three stages, up and down.
    void oversamplerArguments (benchmark::internal::Benchmark* b)
    {
        addMinimum (b);
        b->ArgNames ({ "stages", "down" });
        for (int stages = 1; stages <= 3; ++stages)
            for (int down = 0; down <= 1; ++down)
                b->Args ({ stages, down });
    }

    void reportPerSample (benchmark::State& state, int samplesPerIteration)
    {
        state.counters["ns_per_stereo_sample"] = benchmark::Counter (
            1.0e-9 * (double) state.iterations() * samplesPerIteration,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
    }

    // The compressor engine's oversampler of a number of stages (the
    // engine's own configuration, both channels as two lanes), up and down
    // separately; in its AVX form where the processor has it, or on the
    // SSE2 baseline.
    void runCompressorOversampler (benchmark::State& state, bool wide)
    {
        const int stages = (int) state.range (0);
        const bool down = state.range (1) != 0;
        PolyphaseIIROversampler os;
        os.prepare (stages, 2, blockSize);
        os.setWideInstructionsAllowed (wide);

        juce::AudioBuffer<double> buffer (2, blockSize);
        fillWithProgramme (buffer, baseRate);
        juce::dsp::AudioBlock<double> block (buffer);

        for (auto _ : state)
        {
            if (down)
            {
                // The down-sampler reads the oversampler's own buffer, which
                // the up-sampler filled once.
                os.processSamplesDown (block);
                state.PauseTiming();
                os.processSamplesUp (block);
                state.ResumeTiming();
            }
            else
            {
                os.processSamplesUp (block);
            }
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportPerSample (state, blockSize);
    }

    void BM_StageCompressorOversampler (benchmark::State& state) { runCompressorOversampler (state, true); }

    void BM_StageCompressorOversamplerBaseline (benchmark::State& state) { runCompressorOversampler (state, false); }

    // The per-sample compressor loop at a processing rate, with no
    // oversampler around it: ns per processed stereo sample. Feedback
    // detection unless the detector is given (0 feed-forward).
    void runCompressorLoop (benchmark::State& state, double rate, bool drive, int detector)
    {
        CompressorEngine engine;
        engine.prepare (rate, blockSize, 2);
        engine.setVth (-10.0f);
        engine.setRatio (2.0f);
        engine.setRelease (120.0f);
        engine.setProgramWindow (2.0f);
        engine.setLink (1.0f);
        engine.setDetectorSource ((float) detector);
        engine.setKeyHighPass (60.0f);
        engine.setDriveAmount (60.0f);
        engine.setDriveOn (drive);
        engine.setNoiseMode (0.0f);
        engine.setOutputLevel (0.0f);

        juce::AudioBuffer<double> source (2, blockSize * 64), buffer (2, blockSize);
        fillWithProgramme (source, rate);
        int position = 0;

        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, position, blockSize);
            position = (position + blockSize) % (source.getNumSamples() - blockSize);
            engine.processOversampledBlock (buffer, nullptr);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportPerSample (state, blockSize);
    }

    void BM_StageCompressorLoop (benchmark::State& state)
    {
        runCompressorLoop (state, (double) state.range (0), state.range (1) != 0, 1);
    }

    // The same loop detecting feed-forward: no sample waits for the previous
    // one's output, so the difference to feedback is the time the loop
    // spends waiting along the feedback path.
    void BM_StageCompressorLoopFeedForward (benchmark::State& state)
    {
        runCompressorLoop (state, (double) state.range (0), true, 0);
    }

    void BM_StageLowEnd (benchmark::State& state)
    {
        LowEndStage lowEnd;
        lowEnd.prepare (baseRate, blockSize, 2);
        lowEnd.setHigh (true);

        juce::AudioBuffer<double> source (2, blockSize), buffer (2, blockSize);
        fillWithProgramme (source, baseRate);

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            lowEnd.process (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportPerSample (state, blockSize);
    }

    void BM_StageNoise (benchmark::State& state)
    {
        NoiseSource noise;
        noise.prepareWithSeed (baseRate, 1u, 2u);
        noise.setMode (1);
        juce::AudioBuffer<double> buffer (2, blockSize);

        for (auto _ : state)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample (0, i, noise.nextSample (0));
                buffer.setSample (1, i, noise.nextSample (1));
            }
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportPerSample (state, blockSize);
    }

    void BM_StageMetersAndGainMatch (benchmark::State& state)
    {
        GainMatch gainMatch;
        gainMatch.prepare (baseRate);
        gainMatch.setInputReferences (-12.0, -12.5);
        gainMatch.setOutputReferences (-14.0, -14.5);

        juce::AudioBuffer<double> source (2, blockSize), buffer (2, blockSize);
        fillWithProgramme (source, baseRate);

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            gainMatch.measureWetLevel (buffer);
            gainMatch.apply (buffer, true, true);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportPerSample (state, blockSize);
    }

    // The frame around the wet chain: the bypass and dry copies through their
    // latency delays and the dry/wet mix.
    void BM_StageMixAndBypassFrame (benchmark::State& state)
    {
        const juce::dsp::ProcessSpec spec { baseRate, (juce::uint32) blockSize, 2 };
        MixStage mix;
        mix.prepare (spec);
        mix.setWetMix (0.2f);
        LatencyDelay bypassDelay (48000), dryDelay (48000);
        for (auto* d : { &bypassDelay, &dryDelay })
        {
            d->prepare (spec);
            d->setDelay (71.0, -1);
        }

        juce::AudioBuffer<double> source (2, blockSize), buffer (2, blockSize), bypassDry (2, blockSize),
            dry (2, blockSize);
        fillWithProgramme (source, baseRate);

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            bypassDry.makeCopyOf (buffer, true);
            bypassDelay.processBuffer (bypassDry);
            dry.makeCopyOf (buffer, true);
            dryDelay.processBuffer (dry);
            mix.getWetBuffer().makeCopyOf (buffer, true);
            mix.process (dry);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, dry, ch, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportPerSample (state, blockSize);
    }
}

BENCHMARK (BM_StageCompressorOversampler)->Apply (oversamplerArguments);
BENCHMARK (BM_StageCompressorOversamplerBaseline)->Apply (oversamplerArguments);
BENCHMARK (BM_StageCompressorLoop)
    ->Apply (addMinimum)
    ->ArgNames ({ "rate", "drive" })
    ->Args ({ 48000, 1 })
    ->Args ({ 48000, 0 })
    ->Args ({ 96000, 1 })
    ->Args ({ 192000, 1 })
    ->Args ({ 384000, 1 });
BENCHMARK (BM_StageCompressorLoopFeedForward)->Apply (addMinimum)->ArgNames ({ "rate" })->Arg (48000)->Arg (384000);
BENCHMARK (BM_StageLowEnd)->Apply (addMinimum);
BENCHMARK (BM_StageNoise)->Apply (addMinimum);
BENCHMARK (BM_StageMetersAndGainMatch)->Apply (addMinimum);
BENCHMARK (BM_StageMixAndBypassFrame)->Apply (addMinimum);
