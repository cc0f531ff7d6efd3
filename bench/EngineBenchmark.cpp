// Real-time factor (seconds of stereo audio per second of CPU on one core) of
// the whole SubProcessor chain and of the compressor engine alone, per
// oversampling mode, sample rate and block size; and the cost of silence
// after a loud signal relative to the signal itself.

#include <benchmark/benchmark.h>

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "dsp/CompressorEngine.h"
#include "dsp/SubProcessor.h"
#include "ProgrammeSignal.h"
#include "processor/Identifiers.h"

namespace
{
    constexpr int numChannels = 2;

    // A setting that keeps every stage busy: compressing, Drive on, noise on.
    void configure (SubProcessor& sub, int mode)
    {
        const std::pair<const juce::String*, float> values[] = {
            { &qx_k417_os_s, (float) mode }, { &qx_k417_vth_s, -10.0f }, { &qx_k417_ratio_s, 2.0f },
            { &qx_k417_rls_s, 120.0f },      { &qx_k417_pwin_s, 2.0f },  { &qx_k417_link_s, 100.0f },
            { &qx_k417_scmode_s, 1.0f },     { &qx_k417_sc_s, 60.0f },   { &qx_k417_stckdrv_s, 1.0f },
            { &qx_k417_drvamt_s, 60.0f },    { &qx_k417_noise_s, 1.0f }, { &qx_k417_air_b, 1.0f },
            { &qx_k417_alt_s, 1.0f },        { &qx_k417_inout_s, 3.0f }, { &qx_k417_trimout_s, -3.0f },
            { &qx_k417_mix_s, 20.0f },       { &qx_k417_out_s, 0.0f },
        };
        for (const auto& [id, value] : values)
            sub.setParameter (*id, value);
    }

    void configure (CompressorEngine& engine)
    {
        engine.setVth (-10.0f);
        engine.setRatio (2.0f);
        engine.setRelease (120.0f);
        engine.setProgramWindow (2.0f);
        engine.setLink (1.0f);
        engine.setDetectorSource (1.0f);
        engine.setKeyHighPass (60.0f);
        engine.setDriveAmount (60.0f);
        engine.setDriveOn (true);
        engine.setNoiseMode (1.0f);
        engine.setOutputLevel (0.0f);
    }

    // Feeds consecutive blocks of a looped signal.
    struct Feeder
    {
        const juce::AudioBuffer<double>& signal;
        int position = 0;

        void fill (juce::AudioBuffer<double>& block)
        {
            const int n = block.getNumSamples();
            if (position + n > signal.getNumSamples())
                position = 0;
            for (int c = 0; c < numChannels; ++c)
                block.copyFrom (c, 0, signal, c, position, n);
            position += n;
        }
    };

    double threadCpuSeconds()
    {
        timespec ts {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
    }

    void reportRealTimeFactor (benchmark::State& state, int block, double rate)
    {
        state.counters["rtf"] =
            benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
    }

    //==============================================================================
    void BM_SubProcessor (benchmark::State& state)
    {
        const int mode = (int) state.range (0);
        const double rate = (double) state.range (1);
        const int block = (int) state.range (2);

        const auto signal = ProgrammeSignal::make (rate, numChannels);
        Feeder feeder { signal };
        SubProcessor sub ("main");
        sub.prepare ({ rate, (juce::uint32) block, (juce::uint32) numChannels });
        configure (sub, mode);

        juce::AudioBuffer<double> buffer (numChannels, block);
        for (int i = 0; i < (int) (0.5 * rate) / block; ++i) // settle
        {
            feeder.fill (buffer);
            sub.process (buffer, nullptr);
        }

        for (auto _ : state)
        {
            feeder.fill (buffer);
            sub.process (buffer, nullptr);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportRealTimeFactor (state, block, rate);
        state.counters["latency"] = sub.getLatencySamples();
    }

    // Silence after a loud signal, where every state decays towards zero and
    // denormals would slow a stage down. Two identical chains run side by
    // side, block by block: one keeps getting the signal, the other had two
    // seconds of it (at +12 dB Trim In) followed by five seconds of silence
    // before the measurement and silence throughout. Each block is timed on
    // the thread's CPU clock, so machine load affects both alike.
    // "silence_over_signal" is the cost of a silent block relative to a block
    // of signal; "rtf" is the silent chain's real-time factor.
    void BM_SubProcessorSilenceAfterSignal (benchmark::State& state)
    {
        const int mode = (int) state.range (0);
        const double rate = (double) state.range (1);
        const int block = (int) state.range (2);

        const auto signal = ProgrammeSignal::make (rate, numChannels);
        Feeder loudFeeder { signal }, quietFeeder { signal };
        SubProcessor loud ("main"), quiet ("main");
        juce::AudioBuffer<double> loudBuffer (numChannels, block), quietBuffer (numChannels, block);

        for (auto* sub : { &loud, &quiet })
        {
            sub->prepare ({ rate, (juce::uint32) block, (juce::uint32) numChannels });
            configure (*sub, mode);
            sub->setParameter (qx_k417_inout_s, 12.0f);
        }

        const int signalBlocks = (int) (2.0 * rate) / block;
        for (int i = 0; i < signalBlocks; ++i)
        {
            loudFeeder.fill (loudBuffer);
            loud.process (loudBuffer, nullptr);
            quietFeeder.fill (quietBuffer);
            quiet.process (quietBuffer, nullptr);
        }
        for (int i = 0; i < (int) (5.0 * rate) / block; ++i)
        {
            quietBuffer.clear();
            quiet.process (quietBuffer, nullptr);
        }

        double signalSeconds = 0.0, silenceSeconds = 0.0;
        for (auto _ : state)
        {
            loudFeeder.fill (loudBuffer);
            const double t0 = threadCpuSeconds();
            loud.process (loudBuffer, nullptr);
            const double t1 = threadCpuSeconds();
            quietBuffer.clear();
            const double t2 = threadCpuSeconds();
            quiet.process (quietBuffer, nullptr);
            const double t3 = threadCpuSeconds();
            signalSeconds += t1 - t0;
            silenceSeconds += t3 - t2;
            benchmark::DoNotOptimize (loudBuffer.getReadPointer (0));
            benchmark::DoNotOptimize (quietBuffer.getReadPointer (0));
        }

        const double audioSeconds = (double) state.iterations() * block / rate;
        state.counters["rtf"] = silenceSeconds > 0.0 ? audioSeconds / silenceSeconds : 0.0;
        state.counters["signal_rtf"] = signalSeconds > 0.0 ? audioSeconds / signalSeconds : 0.0;
        state.counters["silence_over_signal"] = signalSeconds > 0.0 ? silenceSeconds / signalSeconds : 0.0;
        state.counters["silent_seconds"] = 5.0 + audioSeconds;
    }

    void BM_CompressorEngine (benchmark::State& state)
    {
        const int mode = (int) state.range (0);
        const double rate = (double) state.range (1);
        const int block = (int) state.range (2);

        const auto signal = ProgrammeSignal::make (rate, numChannels);
        Feeder feeder { signal };
        CompressorEngine engine;
        engine.setOversamplingMode (mode);
        engine.prepare (rate, block, numChannels);
        configure (engine);

        juce::AudioBuffer<double> buffer (numChannels, block);
        for (auto _ : state)
        {
            feeder.fill (buffer);
            engine.processOversampledBlock (buffer, nullptr);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportRealTimeFactor (state, block, rate);
    }

    // On a shared machine the fastest of several repetitions is the most
    // faithful figure; run with --benchmark_repetitions=N to get it.
    double fastest (const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end()); }

    double slowest (const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element (v.begin(), v.end()); }

    void addStatistics (benchmark::internal::Benchmark* b)
    {
        // "min" of the times, and "max" of the counters (the best real-time factor).
        b->ComputeStatistics ("min", fastest);
        b->ComputeStatistics ("max", slowest);
    }

    void chainArguments (benchmark::internal::Benchmark* b)
    {
        addStatistics (b);
        b->ArgNames ({ "os", "rate", "block" });
        for (const int mode : { 0, 1, 2, 3 })
            for (const int rate : { 44100, 48000, 96000 })
                for (const int block : { 64, 512 })
                    b->Args ({ mode, rate, block });
    }

    void silenceArguments (benchmark::internal::Benchmark* b)
    {
        addStatistics (b);
        b->ArgNames ({ "os", "rate", "block" });
        for (const int mode : { 0, 1, 2, 3 })
            b->Args ({ mode, 48000, 512 });
        b->MinTime (2.0);
    }

    void engineArguments (benchmark::internal::Benchmark* b)
    {
        addStatistics (b);
        b->ArgNames ({ "os", "rate", "block" });
        for (const int mode : { 0, 1, 2, 3 })
            for (const int rate : { 44100, 48000, 96000 })
                b->Args ({ mode, rate, 512 });
    }
}

BENCHMARK (BM_SubProcessor)->Apply (chainArguments);
BENCHMARK (BM_SubProcessorSilenceAfterSignal)->Apply (silenceArguments);
BENCHMARK (BM_CompressorEngine)->Apply (engineArguments);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
