#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <vector>

#include "dsp/Biquad.h"
#include "dsp/FastTanh.h"

#define K417_LOWEND_SSE2 K417_FAST_TANH_SSE2

// Low-end stage after the compressor, at the base rate: a 180 Hz bell lifted
// by a base gain ("Alt Drv": 0.3 dB normal, 1.7 dB high) plus up to 0.3 dB as
// the 180 Hz band gets louder, and a DC-blocked, level-dependent saturation of
// that band.
//
// setHigh() may be called from any thread: it stores the switch atomically;
// the audio thread reads it once at the start of each block.
class LowEndStage
{
public:
    LowEndStage();

    // Message thread; allocates the channel states.
    void prepare (double rate, int maximumBlock, int channels);

    void setHigh (bool shouldBeHigh) noexcept;

    // In place on the channels that have a state.
    void process (juce::AudioBuffer<double>& buffer) noexcept;

    void updateCoefficients() noexcept;

    // Constant-peak band-pass (unity gain at the centre), frequency clamped to
    // 20 Hz .. 0.49 x rate.
    static void designBandPass (double frequency, double rate, double q, BiquadCoefficients& out) noexcept;

private:
    struct ChannelState
    {
        BiquadState band;
        double envelope = 0.0;
        BiquadState bell;
        double baseGainDb = 0.0;
        double previousError = 0.0;
        double dcBlocked = 0.0;
    };

    double targetBaseGainDb() const noexcept;

#if K417_LOWEND_SSE2
    template <bool twoChannels>
    void processLanes (double* left, double* right, ChannelState& first, ChannelState& second, int numSamples,
                       double target) const noexcept;
#else
    void processChannel (double* samples, ChannelState& state, int numSamples, double target) const noexcept;
#endif

    double rate = 44100.0;
    int maximumBlock = 512;
    int channelCount = 2;

    std::atomic<bool> high { false };

    double frequency = 180.0, q = 0.7;
    double baseGainHighDb = 1.7, baseGainNormalDb = 0.3, envelopeLiftDb = 0.3;
    double attackTime = 0.2, releaseTime = 0.25;
    double thresholdDb = -33.0;
    double saturationDrive = 4.0, saturationBias = 0.15;

    BiquadCoefficients band;
    double bellCos = 1.0, bellAlpha = 0.0;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0;
    double threshold = 1.0;
    double tanhBias = 0.0;
    double baseGainCoefficient = 0.0;
    double dcCoefficient = 0.0;

    std::atomic<bool> coefficientsNeedUpdate { true };

    std::vector<ChannelState> states;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowEndStage)
};
