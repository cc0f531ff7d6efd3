#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <memory>
#include <vector>

#include "dsp/Biquad.h"
#include "dsp/HalfBandOversampler.h"

#include "dsp/CpuFeatures.h"
#include "dsp/FastTanh.h"

#define K417_AIRSATURATOR_SSE2 K417_FAST_TANH_SSE2

// Input saturator with air shelf, the first colouring stage of the wet chain.
//
// The signal is driven by 4 and soft-clipped with a drive that follows its
// low-frequency envelope; only the part of the clipping error above 4 kHz is
// added back, the result is scaled back by 1/4, and a 3.5 kHz high shelf (the
// "air") is faded in as the envelope rises. The stage always runs 8x
// oversampled with linear-phase half-band filters; their latency is part of
// the plug-in's latency.
//
// setShelfGain() may be called from any thread: it stores the gain atomically
// and raises the update flag; the redesign happens on the audio thread at the
// start of the next block.
class AirSaturator
{
public:
    AirSaturator();

    // Message thread; allocates (oversampler, channel states).
    void prepare (double rate, int maximumBlock, int channels);

    void setShelfGain (double gainDb) noexcept;

    // A rate <= 0 means the base rate. Redesigns when the rate changes.
    void setRate (double rate) noexcept;
    void updateCoefficients() noexcept;

    // The whole stage on a buffer, in place: up-sample, process, down-sample.
    // Blocks longer than prepared are run in prepared-size pieces.
    void processBuffer (juce::AudioBuffer<double>& buffer) noexcept;

    // The per-sample algorithm at the processing rate, in place.
    void process (juce::dsp::AudioBlock<double>& block) noexcept;

    int getLatencySamples() const noexcept;
    void reset() noexcept;

    // Lets the stage use AVX2 where the processor has it (the default) or
    // keeps it on the SSE2 baseline; both give the same output.
    void setWideInstructionsAllowed (bool allowed) noexcept;

    // Message thread; allocates.
    void rebuildOversampler();

    double getProcessingRate() const noexcept { return processingRate; }
    const BiquadCoefficients& getShelfCoefficients() const noexcept { return shelf; }
    const BiquadCoefficients& getHighPassCoefficients() const noexcept { return highPass; }

private:
    struct ChannelState
    {
        double follower = 0.0, envelope = 0.0;
        BiquadState highPass, shelf;
    };

    void processChunk (juce::dsp::AudioBlock<double>& block) noexcept;
    void processChannel (double* samples, ChannelState& state, int numSamples) const noexcept;
#if K417_AIRSATURATOR_SSE2
    // The two-lane algorithm (inlined into both below), compiled for the SSE2
    // baseline and for AVX2; the AVX2 form also runs its clip step four lanes
    // wide. Both give the same output to the bit.
    template <bool twoChannels, bool avx2>
    void processLanes (double* left, double* right, ChannelState& a, ChannelState& b, int numSamples) const noexcept;
    template <bool twoChannels>
    void processLanesBaseline (double* left, double* right, ChannelState& a, ChannelState& b,
                               int numSamples) const noexcept;
    template <bool twoChannels>
    K417_TARGET_AVX2 void processLanesAvx2 (double* left, double* right, ChannelState& a, ChannelState& b,
                                            int numSamples) const noexcept;
    template <bool twoChannels>
    void processLanesOnThisProcessor (double* left, double* right, ChannelState& a, ChannelState& b,
                                      int numSamples) const noexcept;
#endif

    // The clip step runs two stereo samples to a register where the
    // processor has AVX2.
    bool wide = false;

    double baseRate = 44100.0;
    int maximumBlock = 512;
    int channelCount = 2;

    double processingRate = 44100.0;

    double drive = 4.0;
    double errorWeight = 1.4;
    std::atomic<double> shelfGainDb { 3.18 };
    bool shelfBlendOn = true;
    double thresholdOffsetDb = -18.0;

    // Nothing changes these: the stage always runs at 8x.
    bool oversamplingOn = true;
    int oversamplingFactor = 8;

    double followerFrequency = 20.0, attackTime = 0.2, releaseTime = 0.25;
    double envelopeScale = 80.0, driveCeiling = 4.0;
    double highPassFrequency = 4000.0, shelfFrequency = 3500.0;

    double followerCoefficient = 0.0, attackCoefficient = 0.0, releaseCoefficient = 0.0;
    double blendThreshold = 0.006;

    BiquadCoefficients highPass, shelf;

    std::atomic<bool> coefficientsNeedUpdate { true };

    std::vector<ChannelState> states;

    // JUCE's three-stage linear-phase FIR oversampler at maximum quality with
    // integer latency, in a faster form with identical output.
    std::unique_ptr<HalfBandOversampler> oversampler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AirSaturator)
};
