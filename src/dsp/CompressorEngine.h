#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "dsp/Biquad.h"
#include "dsp/CompressorCurves.h"
#include "dsp/CpuFeatures.h"
#include "dsp/NoiseSource.h"
#include "dsp/PolyphaseIIROversampler.h"

// The compressor core of the engine: Vth drive, detector (feed-forward,
// feedback or external key), tabulated gain computer with level-dependent
// attack, release and program-window memory, the level-dependent shaper, the
// drive section, post EQ and noise, run at the base rate or oversampled.
//
// Threading: everything except the four published gain-reduction peaks (and
// the published mode, rate and latency) belongs to the audio thread. The
// setters are called there, at the start of a block, by SubProcessor; prepare
// runs on the message thread while the host is not processing.
class CompressorEngine
{
public:
    CompressorEngine();
    ~CompressorEngine();

    // Builds every oversampler for the base rate and clears all state. Allocates.
    void prepare (double baseRate, int maximumBlock, int channels);

    // 0 off, 1 2x, 2 up to 192 kHz, 3 up to 384 kHz. A mode whose oversampler
    // was not built (base rate at or above its target) runs as mode 0.
    void setOversamplingMode (int mode);

    // Rate of the per-sample loop in the current mode.
    double getProcessingRate() const noexcept;

    // Designs every rate-dependent filter and coefficient for a processing rate.
    void updateCoefficients (double rate);

    // One block through the engine, in place; the key is used only with the
    // external key on and at least as many samples as the block.
    void processOversampledBlock (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>* key);

    void reset();

    // Lets the per-sample loop and the oversamplers use AVX2 and AVX where the
    // processor has them (the default) or keeps them on the SSE2 baseline;
    // both give the same output. Message thread, not while processing.
    void setWideInstructionsAllowed (bool allowed) noexcept;

    bool isModeAvailable (int mode) const noexcept;
    int getLatencySamples() const noexcept { return latencySamples.load (std::memory_order_relaxed); }
    int getCurrentMode() const noexcept { return currentMode.load (std::memory_order_relaxed); }

    // Invoked on the thread that applied a new mode (usually the audio
    // thread): it must only post work elsewhere.
    void setModeChangedCallback (std::function<void (int)> cb) { modeChanged = std::move (cb); }

    // Raw parameter values (Link already divided by 100).
    void setVth (float v);
    void setOutputLevel (float v);
    void setRatio (float v);
    void setProgramWindow (float v);
    void setRelease (float milliseconds);
    void setLink (float v);
    void setKeyHighPass (float hz);
    void setDetectorSource (float v);
    void setExternalKey (float v);
    void setNoiseMode (float v);

    // Drive section.
    void setDriveOn (bool on);
    void setDriveAmount (float percent);
    void setDriveMix (float value);
    void setDriveGainDb (float dB);
    void setDriveTrimDb (float dB);
    void setPeakBlend (float value);

    // Deepest reduction (dB, <= 0) since the previous take, for the editor's
    // meter and for the host.
    float takeGainReductionLeft() noexcept { return editorPeakLeft.exchange (0.0f); }
    float takeGainReductionRight() noexcept { return editorPeakRight.exchange (0.0f); }
    float takeHostGainReductionLeft() noexcept { return hostPeakLeft.exchange (0.0f); }
    float takeHostGainReductionRight() noexcept { return hostPeakRight.exchange (0.0f); }

    // Stage count (log2 of the factor) of a mode at the current base rate;
    // 0 when the mode does not oversample.
    int getStageCount (int mode) const noexcept;

    // Stage count for a base rate and a target processing rate (at most 3).
    static int stageCountFor (double baseRate, double targetRate) noexcept;

private:
    using Oversampler = PolyphaseIIROversampler;

    static constexpr int maxChannels = 2;

    // Per-channel state of the per-sample loop.
    struct ChannelState
    {
        double keyMeanSquare = 0.0;
        double inputMeanSquare = 0.0;
        double inputPeak = 0.0;
        double filteredPeak = 0.0;
        double shapedPeak = 0.0;
        double smoothedReduction = 0.0;
        double window = 0.0;
        double feedback = 0.0;
    };

    // The five drive values, in the order of their smoothers.
    enum DriveValue
    {
        driveMixValue,
        driveGainValue,
        postPeakLiftValue,
        driveTrimValue,
        peakBlendValue,
        numDriveValues
    };
    using DriveSmoothers = std::array<juce::SmoothedValue<double>, numDriveValues>;

    struct KeyChannels
    {
        const double* channel0 = nullptr;
        const double* channel1 = nullptr;
    };

    Oversampler* mainOversampler (int mode) const noexcept;
    Oversampler* keyOversampler (int mode) const noexcept;
    void updateWindowCoefficients() noexcept;
    void processChunk (juce::dsp::AudioBlock<double> block, const juce::AudioBuffer<double>* key, int keyOffset);
    void processSamples (juce::dsp::AudioBlock<double>& block, bool lowPassOn, KeyChannels key);
    // The per-sample loop (inlined into both of the two below), and the same
    // loop compiled for the SSE2 baseline and for AVX2 (three-operand forms
    // of the same operations: the two give the same output to the bit).
    template <bool ramping, typename Pairs>
    void runSampleLoop (double* const* io, const double* const* key, int n, bool stereo, bool lowPassOn,
                        float (&peaks)[maxChannels]) noexcept;
    template <bool ramping>
    void runSampleLoopBaseline (double* const* io, const double* const* key, int n, bool stereo, bool lowPassOn,
                                float (&peaks)[maxChannels]) noexcept;
    template <bool ramping>
    K417_TARGET_AVX2 void runSampleLoopAvx2 (double* const* io, const double* const* key, int n, bool stereo,
                                             bool lowPassOn, float (&peaks)[maxChannels]) noexcept;
    void setDriveValue (DriveValue which, double value) noexcept;
    void clearState() noexcept;
    void publishModeAndLatency() noexcept;

    static void reRamp (juce::SmoothedValue<double>& smoother, int steps) noexcept;

    std::function<void (int)> modeChanged;
    std::unique_ptr<Oversampler> mainOversampler1;
    std::unique_ptr<Oversampler> keyOversamplers[3];
    bool externalKey = false;
    std::unique_ptr<Oversampler> mainOversampler2, mainOversampler3;

    std::atomic<int> currentMode { 0 };
    int requestedMode = 0;
    int stageCount2 = 0, stageCount3 = 0;

    double baseRate = 44100.0;
    int maximumBlock = 512;
    int numChannels = 2;

    double vthDb = -10.0, vthGain = 10.0;
    int ratioIndex = 2, windowIndex = 0;
    double windowTime = 0.075;
    double link = 1.0;
    double outputDb = 0.0, outputGain = 1.0;
    double keyHighPassHz = 0.0;
    int detectorSource = 1;

    juce::SmoothedValue<double> vthSmoother, outputSmoother;
    bool snapVth = false, snapOutput = false; // from prepare to the first block

    ChannelState channels[maxChannels];

    double processingRate = 44100.0;
    double detectorCoefficient = 0.0;
    double peakDecay1 = 0.0, peakDecay2 = 0.0;
    double releaseCoefficient = 0.0;
    double attackAtRest = 0.0; // the attack coefficient with no reduction
    int windowFollowCountdown = 0;
    double windowFall = 0.0, windowRise = 0.0;
    double releaseTime = 0.04;

    StereoBiquad keyHighPass, drivePathHighPass, drivePathLowPeak, postShelf, postPeak, mode1LowPass;

    std::atomic<float> editorPeakLeft { 0.0f }, editorPeakRight { 0.0f };
    std::atomic<float> hostPeakLeft { 0.0f }, hostPeakRight { 0.0f };

    NoiseSource noise;

    // Drive section: the five stored values and their smoothers.
    bool driveOn = false;
    std::array<double, numDriveValues> driveValues { 0.35, 1.6788040181225592, 0.3, 0.7674119899639935, 1.0 };
    DriveSmoothers driveSmoothers;
    double lastDesignedLift = 0.0;
    bool snapDrive = true;

    std::atomic<int> latencySamples { 0 };

    // Whether the loop runs its AVX2 form (where the processor has it), and
    // whether the oversamplers may take theirs.
    bool wide = false;
    bool wideAllowed = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorEngine)
};
