#pragma once

#include <JuceHeader.h>
#include <vector>

// Cascaded 2x oversampler with JUCE's linear-phase equiripple half-band FIR
// filters and integer-latency compensation, computing exactly what
// juce::dsp::Oversampling<double> (filterHalfBandFIREquiripple, maximum
// quality, integer latency) computes, only faster.
//
// JUCE's stages shift their whole delay line by two samples for every sample
// and accumulate each output in one long dependent chain. Here each stage
// keeps a linear history per block (moved once per block) and computes
// several outputs side by side, each with the same products summed in the
// same order, so the results equal JUCE's to the last bit. The fractional
// delay that makes the latency whole is the same first-order Thiran allpass.
class HalfBandOversampler
{
public:
    // Designs the filters; allocates.
    HalfBandOversampler (int numChannels, int numStages);
    ~HalfBandOversampler();

    // Sizes the buffers for blocks of up to maximumBlock input samples; allocates.
    void initProcessing (int maximumBlock);
    void reset() noexcept;

    // Latency in base-rate samples, including the fractional compensation (a
    // whole number).
    double getLatencyInSamples() const noexcept;
    double getUncompensatedLatency() const noexcept;

    int getOversamplingFactor() const noexcept { return 1 << (int) stages.size(); }
    int getNumChannels() const noexcept { return numChannels; }
    int getMaximumBlock() const noexcept { return maximumBlock; }

    // The block may have fewer channels than prepared and no more samples than
    // prepared (larger blocks are cut to the prepared size).
    juce::dsp::AudioBlock<double> processSamplesUp (const juce::dsp::AudioBlock<const double>& input) noexcept;
    void processSamplesDown (juce::dsp::AudioBlock<double>& output) noexcept;

private:
    struct HalfBand
    {
        std::vector<double> taps; // the even taps h[0], h[2] .. h[c - 1]
        double centre = 0.0;      // h[c]
        int c = 0;                // centre index; the filter has 2c + 1 taps

        int order() const noexcept { return 2 * c; }
    };

    struct Stage
    {
        HalfBand up, down;
        // Per channel: the up filter's c past inputs (doubled) then the block;
        // the up-sampled block; the down filter's c past even samples then the
        // block's even samples; its (c + 1) / 2 past odd samples then the odd.
        juce::AudioBuffer<double> upHistory, output, downEven, downOdd;
        std::vector<double> sums; // scratch: the up filter's even outputs
    };

    static HalfBand design (float transitionWidth, float stopbandDb);
    static void upsample (const HalfBand& f, double* history, double* sums, const double* input, double* output, int n,
                          bool wide) noexcept;
    static void downsample (const HalfBand& f, double* even, double* odd, const double* input, double* output, int n,
                            bool wide) noexcept;

    int numChannels = 1;
    // The filters run four outputs to a register where the processor has AVX.
    bool wide = false;
    int maximumBlock = 0;
    std::vector<Stage> stages;

    double fractionalDelay = 0.0, thiranAlpha = 0.0;
    std::vector<double> thiranInput, thiranOutput; // per channel: previous input and output

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfBandOversampler)
};
