// Cost of the input saturator on its own (part of the engine benchmark): the
// whole stage, its 8x FIR oversampling round trip (JUCE's, for comparison,
// and the stage's own), and its per-sample loop at the oversampled rate, on
// stereo blocks of 512 samples at 48 kHz. "ns_per_stereo_sample" is the cost
// per stereo base-rate sample.

#include <benchmark/benchmark.h>

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/AirSaturator.h"
#include "dsp/HalfBandOversampler.h"

namespace
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;

    void fillWithMusicLikeSignal (juce::AudioBuffer<double>& buffer)
    {
        juce::Random random (417);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.4 * std::sin (0.031 * i + ch) + 0.1 * (random.nextDouble() - 0.5));
    }

    // On a shared machine the fastest repetition is the most faithful figure:
    // with --benchmark_repetitions=N the "_min" row holds it.
    void addMinimum (benchmark::internal::Benchmark* b)
    {
        b->ComputeStatistics ("min",
                              [] (const std::vector<double>& v)
                              { return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end()); });
    }

    void report (benchmark::State& state)
    {
        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
        state.counters["ns_per_stereo_sample"] = benchmark::Counter (
            1.0e-9 * (double) state.iterations() * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
            benchmark::Counter::OneK::kIs1000);
    }
}

static void BM_AirSaturator (benchmark::State& state)
{
    AirSaturator saturator;
    saturator.prepare (rate, blockSize, 2);
    saturator.setShelfGain (1.2);

    juce::AudioBuffer<double> source (2, blockSize), buffer (2, blockSize);
    fillWithMusicLikeSignal (source);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        saturator.processBuffer (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    report (state);
}
BENCHMARK (BM_AirSaturator)->Unit (benchmark::kMicrosecond)->Apply (addMinimum);

// One 8x up and down round trip of a 512-sample stereo block.
template <typename Oversampler>
static void runOversamplerRoundTrip (benchmark::State& state, Oversampler& oversampler)
{
    oversampler.initProcessing (blockSize);

    juce::AudioBuffer<double> buffer (2, blockSize);
    fillWithMusicLikeSignal (buffer);
    juce::dsp::AudioBlock<double> block (buffer);

    for (auto _ : state)
    {
        oversampler.processSamplesUp (block);
        oversampler.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    report (state);
}

static void BM_JuceFirOversampler8x (benchmark::State& state)
{
    juce::dsp::Oversampling<double> oversampler (2, 3, juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple,
                                                 true, true);
    runOversamplerRoundTrip (state, oversampler);
}
BENCHMARK (BM_JuceFirOversampler8x)->Unit (benchmark::kMicrosecond)->Apply (addMinimum);

static void BM_HalfBandOversampler8x (benchmark::State& state)
{
    HalfBandOversampler oversampler (2, 3);
    runOversamplerRoundTrip (state, oversampler);
}
BENCHMARK (BM_HalfBandOversampler8x)->Unit (benchmark::kMicrosecond)->Apply (addMinimum);

// The per-sample algorithm alone on an already up-sampled block (8 x 512).
static void BM_AirSaturatorPerSampleLoop (benchmark::State& state)
{
    AirSaturator saturator;
    saturator.prepare (rate, blockSize, 2);
    saturator.setShelfGain (1.2);
    saturator.updateCoefficients();

    juce::AudioBuffer<double> source (2, 8 * blockSize), buffer (2, 8 * blockSize);
    fillWithMusicLikeSignal (source);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<double> block (buffer);
        saturator.process (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    report (state);
}
BENCHMARK (BM_AirSaturatorPerSampleLoop)->Unit (benchmark::kMicrosecond)->Apply (addMinimum);
