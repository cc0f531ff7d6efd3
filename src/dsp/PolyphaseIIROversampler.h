#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <emmintrin.h>
#include <vector>

// A 2^stages times oversampler of cascaded half-band polyphase allpass IIR
// stages, with the same filters, latency and fractional-delay compensation
// as juce::dsp::Oversampling<double> (filterHalfBandPolyphaseIIR, maximum
// quality, integer latency), and the same output to the bit. It runs both
// channels at once, as the two lanes of one SSE2 register: each lane does the
// scalar arithmetic of one channel in the same order. Where the processor has
// AVX, a wider form runs the direct and the delayed path of both channels in
// one 256-bit register, and all stages of a block in one pass with their
// states in registers: the same operations per lane in the same order, so
// the same output to the bit.
//
// One or two channels. prepare allocates; everything else is audio-thread safe.
class PolyphaseIIROversampler
{
public:
    void prepare (int numStages, int numChannels, int maximumBlock);
    void reset() noexcept;

    // Lets the AVX form run where the processor has it (the default), or keeps
    // to the SSE2 baseline. Both keep their states in the same place and give
    // the same output, so this may change at any time, from any thread: it
    // holds from the next up- or down-sampling on.
    void setWideInstructionsAllowed (bool allowed) noexcept;

    // True where the next blocks run the AVX form.
    bool usesWideInstructions() const noexcept
    {
        return hasAvx && wideAllowed.load (std::memory_order_relaxed) && wideUp != nullptr && wideDown != nullptr;
    }

    int getFactor() const noexcept { return 1 << (int) stages.size(); }
    double getLatencyInSamples() const noexcept { return latency; }

    // Up-samples at most the prepared block of (up to two) channels; the
    // result lives in the last stage's buffer until the next call.
    juce::dsp::AudioBlock<double> processSamplesUp (const juce::dsp::AudioBlock<const double>& input) noexcept;

    // Down-samples the last stage's buffer into the block (which has the
    // length of the block that was up-sampled).
    void processSamplesDown (juce::dsp::AudioBlock<double>& output) noexcept;

private:
    // The state of one allpass for both channels: lane 0 the first, lane 1 the second.
    struct LanePair
    {
        __m128d v = _mm_setzero_pd();
    };

    struct AllpassChain
    {
        std::vector<double> alpha;   // the direct path's coefficients, then the delayed path's
        std::vector<LanePair> state; // one per allpass
        int directCount = 0;

        void reset() noexcept;
        void snapStatesToZero() noexcept;
    };

    struct Stage
    {
        AllpassChain up, down;
        __m128d delayDown = _mm_setzero_pd();
        juce::AudioBuffer<double> buffer; // this stage's output at its doubled rate
    };

    struct WideKernels;
    using Kernel = void (*) (PolyphaseIIROversampler&, const double*, const double*, double*, double*, int) noexcept;

    static void upStage (Stage& stage, const double* in0, const double* in1, double* out0, double* out1,
                         int n) noexcept;
    static void downStage (Stage& stage, const double* in0, const double* in1, double* out0, double* out1,
                           int n) noexcept;

    void delayBaseline (double* out0, double* out1, int n) noexcept;

    std::vector<Stage> stages;
    int channels = 2;
    double latency = 0.0, fractionalDelay = 0.0;

    // The first-order Thiran allpass that delays the down-sampled output by
    // the fractional part of the latency, for both lanes: y = x1 + a (x - y1).
    bool delayOn = false;
    double delayAlpha = 0.0;
    __m128d delayInput = _mm_setzero_pd(), delayOutput = _mm_setzero_pd();

    // The AVX kernels for this configuration of stages (null where the
    // section counts are not ones they are built for).
    Kernel wideUp = nullptr, wideDown = nullptr;
    bool hasAvx = false;
    std::atomic<bool> wideAllowed { true }; // may be set from another thread than the audio one
};
