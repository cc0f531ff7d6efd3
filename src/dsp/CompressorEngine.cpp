#include "dsp/CompressorEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace
{
    constexpr double programWindowSeconds[6] = { 0.075, 0.15, 0.35, 0.75, 2.0, 6.0 };

    // Detector scaling of the key (internal, external alike).
    constexpr double keyScale = 0.72694;

    constexpr double mode2TargetRate = 192000.0;
    constexpr double mode3TargetRate = 384000.0;

    // Ramp lengths of the smoothers, and how long the window follows the
    // target after a Vth or Output change.
    constexpr double vthRampSeconds = 0.03;
    constexpr double outputRampSeconds = 0.015;
    constexpr double driveRampSeconds = 0.019;
    constexpr double windowFollowSeconds = 0.08;

    // Values of the five drive smoothers in Stock (mix, gain, post-peak lift,
    // trim, peak blend), and the gain and trim that preparation stores (the
    // full-amount values).
    constexpr double stockDriveValues[] = { 0.0, 1.0, 0.0, 1.0, 0.0 };
    constexpr double preparedDriveGainExponent = 0.225, preparedDriveTrimExponent = -0.115;

    // The post peak: 240 Hz, Q 1, 0.4 dB plus the post-peak lift, redesigned
    // once the lift has moved by more than the tolerance.
    constexpr double postPeakHz = 240.0, postPeakQ = 1.0, postPeakBaseDb = 0.4, postPeakRedesignDb = 0.001;

    // Level-dependent attack: the time constant runs from 3 ms with no
    // reduction down to 0.3 ms as the reduction deepens.
    constexpr double attackDepthSeconds = 0.0027, attackFloorSeconds = 0.0003, attackDepthScaleDb = 10.0;

    template <typename Value>
    K417_LANES_INLINE Value attackCoefficient (Value reductionDb, double rate) noexcept
    {
        using std::exp;
        return exp (-1.0
                    / ((attackDepthSeconds * exp (minOf (reductionDb, Value (0.0)) * (1.0 / attackDepthScaleDb))
                        + attackFloorSeconds)
                       * rate));
    }

    // Lower bound of both shapers' normaliser peaks.
    constexpr double shaperPeakFloor = 1.0e-6;

    // In Stock the drive shaper joins in below -0.1 dB of reduction and is
    // fully in at 20 dB.
    constexpr double stockDriveOnsetDb = -0.1, stockDriveFullDb = 20.0;

    // Floor of the mean squares before their level in dB.
    constexpr double meanSquareFloor = 1.0e-30;

    inline int rampSteps (double seconds, double rate) noexcept { return (int) std::floor (seconds * rate); }

    // The levels in dB of two mean squares.
    template <typename Pairs>
    K417_LANES_INLINE void levelsDb (TwoLanes& meanSquareA, TwoLanes& meanSquareB) noexcept
    {
        meanSquareA = maxOf (meanSquareFloor, meanSquareA);
        meanSquareB = maxOf (meanSquareFloor, meanSquareB);
        Pairs::log (meanSquareA, meanSquareB);
        meanSquareA = meanSquareA * decibelsPerLogOfPower; // as powerToDecibels
        meanSquareB = meanSquareB * decibelsPerLogOfPower;
    }

    // The lanes rounded to single precision (and back), as the meters store them.
    inline TwoLanes roundedToFloat (TwoLanes x) noexcept { return _mm_cvtps_pd (_mm_cvtpd_ps (x.v)); }

    // One of the loop's biquads with both channels' states as two lanes
    // (processBiquad on each lane); a single channel runs in both lanes and
    // keeps lane 0.
    struct LaneBiquad
    {
        TwoLanes b0, b1, b2, a1, a2, s1, s2;

        LaneBiquad (const StereoBiquad& f, bool stereo) noexcept
            : b0 (f.coefficients.b0), b1 (f.coefficients.b1), b2 (f.coefficients.b2), a1 (f.coefficients.a1),
              a2 (f.coefficients.a2), s1 (f.state[0].s1, f.state[stereo ? 1 : 0].s1),
              s2 (f.state[0].s2, f.state[stereo ? 1 : 0].s2)
        {
        }

        TwoLanes process (TwoLanes x) noexcept
        {
            const TwoLanes y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }

        void storeTo (StereoBiquad& f, bool stereo) const noexcept
        {
            f.state[0].s1 = s1.lane0();
            f.state[0].s2 = s2.lane0();
            if (stereo)
            {
                f.state[1].s1 = s1.lane1();
                f.state[1].s2 = s2.lane1();
            }
        }
    };
}

CompressorEngine::CompressorEngine() : wide (cpuHasAvx2())
{
    vthSmoother.setCurrentAndTargetValue (vthGain);
    outputSmoother.setCurrentAndTargetValue (outputGain);
    static_assert (std::size (stockDriveValues) == (size_t) numDriveValues, "one Stock value per drive value");

    for (int i = 0; i < numDriveValues; ++i)
        driveSmoothers[(size_t) i].setCurrentAndTargetValue (stockDriveValues[i]);
    updateCoefficients (processingRate);
}

CompressorEngine::~CompressorEngine() = default;

void CompressorEngine::setWideInstructionsAllowed (bool allowed) noexcept
{
    wideAllowed = allowed;
    wide = allowed && cpuHasAvx2();
    for (auto* os : { mainOversampler1.get(), mainOversampler2.get(), mainOversampler3.get(), keyOversamplers[0].get(),
                      keyOversamplers[1].get(), keyOversamplers[2].get() })
        if (os != nullptr)
            os->setWideInstructionsAllowed (allowed);
}

//==============================================================================
int CompressorEngine::stageCountFor (double rate, double target) noexcept
{
    if (rate >= target)
        return 0;
    if (2.0 * rate >= target)
        return 1;
    if (4.0 * rate >= target)
        return 2;
    return 3;
}

int CompressorEngine::getStageCount (int mode) const noexcept
{
    switch (mode)
    {
        case 1:
            return 1;
        case 2:
            return stageCount2;
        case 3:
            return stageCount3;
        default:
            return 0;
    }
}

CompressorEngine::Oversampler* CompressorEngine::mainOversampler (int mode) const noexcept
{
    switch (mode)
    {
        case 1:
            return mainOversampler1.get();
        case 2:
            return mainOversampler2.get();
        case 3:
            return mainOversampler3.get();
        default:
            return nullptr;
    }
}

CompressorEngine::Oversampler* CompressorEngine::keyOversampler (int mode) const noexcept
{
    return mode >= 1 && mode <= 3 ? keyOversamplers[mode - 1].get() : nullptr;
}

bool CompressorEngine::isModeAvailable (int mode) const noexcept
{
    if (mode == 0 || mode == 1)
        return true;
    return (mode == 2 || mode == 3) && mainOversampler (mode) != nullptr;
}

double CompressorEngine::getProcessingRate() const noexcept
{
    const int mode = getCurrentMode();
    return baseRate * (double) (1 << (mainOversampler (mode) != nullptr ? getStageCount (mode) : 0));
}

void CompressorEngine::publishModeAndLatency() noexcept
{
    const auto* os = mainOversampler (getCurrentMode());
    latencySamples.store (os != nullptr ? (int) std::lround (os->getLatencyInSamples()) : 0, std::memory_order_relaxed);
}

//==============================================================================
void CompressorEngine::prepare (double rate, int maximumBlockSize, int channelCount)
{
    const int previousMode = getCurrentMode();

    baseRate = rate;
    maximumBlock = std::max (1, maximumBlockSize);
    numChannels = std::max (1, channelCount);

    stageCount2 = stageCountFor (baseRate, mode2TargetRate);
    stageCount3 = stageCountFor (baseRate, mode3TargetRate);

    auto build = [this] (int stages) -> std::unique_ptr<Oversampler>
    {
        if (stages < 1)
            return {};

        auto os = std::make_unique<Oversampler>();
        os->prepare (stages, std::min (numChannels, maxChannels), maximumBlock);
        os->setWideInstructionsAllowed (wideAllowed);
        return os;
    };

    mainOversampler1 = build (1);
    mainOversampler2 = build (stageCount2);
    mainOversampler3 = build (stageCount3);
    keyOversamplers[0] = build (1);
    keyOversamplers[1] = build (stageCount2);
    keyOversamplers[2] = build (stageCount3);

    currentMode.store (isModeAvailable (requestedMode) ? requestedMode : 0);
    processingRate = getProcessingRate();
    updateCoefficients (processingRate);

    noise.prepare (baseRate);

    const int driveSteps = rampSteps (driveRampSeconds, processingRate);
    for (int i = 0; i < numDriveValues; ++i)
    {
        driveSmoothers[(size_t) i].reset (driveSteps);
        driveSmoothers[(size_t) i].setCurrentAndTargetValue (stockDriveValues[i]);
    }
    snapDrive = true;
    driveValues[driveGainValue] = std::pow (10.0, preparedDriveGainExponent);
    driveValues[driveTrimValue] = std::pow (10.0, preparedDriveTrimExponent);
    lastDesignedLift = 0.0;

    vthSmoother.reset (rampSteps (vthRampSeconds, processingRate));
    vthSmoother.setCurrentAndTargetValue (vthGain);
    outputSmoother.reset (rampSteps (outputRampSeconds, processingRate));
    outputSmoother.setCurrentAndTargetValue (outputGain);
    // A Vth or Output set after preparation and before the first block (the
    // processor re-sends every parameter) jumps rather than ramps: a fresh
    // engine holds Vth -10 dB, and a ramp from there to the session's Vth
    // would drive the first 30 ms of audio up to 20 dB too hot.
    snapVth = snapOutput = true;

    reset();
    publishModeAndLatency();

    if (getCurrentMode() != previousMode && modeChanged)
        modeChanged (getCurrentMode());
}

void CompressorEngine::reset()
{
    for (auto* os : { mainOversampler1.get(), mainOversampler2.get(), mainOversampler3.get(), keyOversamplers[0].get(),
                      keyOversamplers[1].get(), keyOversamplers[2].get() })
        if (os != nullptr)
            os->reset();

    clearState();
}

void CompressorEngine::clearState() noexcept
{
    for (auto* f : { &keyHighPass, &drivePathHighPass, &drivePathLowPeak, &postShelf, &postPeak, &mode1LowPass })
        f->reset();

    for (auto& ch : channels)
        ch = ChannelState();

    windowFollowCountdown = 0;

    editorPeakLeft.store (0.0f);
    editorPeakRight.store (0.0f);
    hostPeakLeft.store (0.0f);
    hostPeakRight.store (0.0f);

    noise.resetFilters();
}

void CompressorEngine::reRamp (juce::SmoothedValue<double>& smoother, int steps) noexcept
{
    // Keeps an unfinished ramp going towards the same target over the new length.
    const double current = smoother.getCurrentValue();
    const double target = smoother.getTargetValue();
    smoother.reset (steps);
    smoother.setCurrentAndTargetValue (current);
    smoother.setTargetValue (target);
}

void CompressorEngine::setOversamplingMode (int mode)
{
    requestedMode = mode;
    const int effective = isModeAvailable (mode) ? mode : 0;
    const int previous = getCurrentMode();

    if (effective == previous)
        return;

    if (auto* os = mainOversampler (previous))
        os->reset();
    if (auto* os = keyOversampler (previous))
        os->reset();

    if ((previous == 1) != (effective == 1))
        mode1LowPass.reset();

    currentMode.store (effective);
    publishModeAndLatency();
    processingRate = getProcessingRate();
    updateCoefficients (processingRate);

    const int driveSteps = rampSteps (driveRampSeconds, processingRate);
    for (auto& smoother : driveSmoothers)
        reRamp (smoother, driveSteps);
    lastDesignedLift = 0.0;

    reRamp (vthSmoother, rampSteps (vthRampSeconds, processingRate));
    reRamp (outputSmoother, rampSteps (outputRampSeconds, processingRate));

    if (modeChanged)
        modeChanged (effective);
}

//==============================================================================
void CompressorEngine::updateCoefficients (double rate)
{
    designHighPass (keyHighPass.coefficients, keyHighPassHz, 0.7071067811865476, rate);
    designOnePoleHighPass (drivePathHighPass.coefficients, 21.5, rate);
    designPeakingEq (drivePathLowPeak.coefficients, 16.0, 0.7, 5.5, rate);
    // Both post filters and the mode-1 low-pass are clamped below Nyquist by
    // the designs (at a 22.05 or 24 kHz base rate the 15 kHz shelf would
    // otherwise be unstable).
    designHighShelf (postShelf.coefficients, 15000.0, 1.0, 0.5, rate);
    designPeakingEq (postPeak.coefficients, postPeakHz, postPeakQ, postPeakBaseDb, rate);
    designOnePoleLowPass (mode1LowPass.coefficients, 22037.0, rate);

    if (rate > 0.0)
    {
        detectorCoefficient = 1.0 - std::exp (-1.0 / (0.01 * rate));
        peakDecay1 = peakDecay2 = std::exp (-1.0 / (0.2 * rate));
        releaseCoefficient = 1.0 - std::exp (-1.0 / (rate * releaseTime));
        attackAtRest = attackCoefficient (0.0, rate);
    }

    updateWindowCoefficients();
}

void CompressorEngine::updateWindowCoefficients() noexcept
{
    const double rate = processingRate;
    if (rate <= 0.0)
        return;

    const double w = windowTime;
    const double fallTime = windowIndex == 4 ? 0.67 : std::min (w, 2.0);
    windowRise = 1.0 - std::exp (-1.0 / (w * rate));
    windowFall = 1.0 - std::exp (-1.0 / (fallTime * rate));
}

//==============================================================================
void CompressorEngine::setVth (float v)
{
    vthDb = v;
    vthGain = std::pow (10.0, (10.0 - vthDb) / 20.0);
    if (std::exchange (snapVth, false))
        vthSmoother.setCurrentAndTargetValue (vthGain);
    else
        vthSmoother.setTargetValue (vthGain);
    windowFollowCountdown = (int) std::lround (windowFollowSeconds * processingRate);
}

void CompressorEngine::setOutputLevel (float v)
{
    outputDb = v;
    outputGain = std::pow (10.0, outputDb / 20.0);
    if (std::exchange (snapOutput, false))
        outputSmoother.setCurrentAndTargetValue (outputGain);
    else
        outputSmoother.setTargetValue (outputGain);
    windowFollowCountdown = (int) std::lround (windowFollowSeconds * processingRate);
}

void CompressorEngine::setRatio (float v) { ratioIndex = std::clamp ((int) std::lround (v), 0, 5); }

void CompressorEngine::setProgramWindow (float v)
{
    windowIndex = std::clamp ((int) std::lround (v), 0, 5);
    windowTime = programWindowSeconds[windowIndex];
    updateWindowCoefficients();
}

void CompressorEngine::setRelease (float milliseconds)
{
    releaseTime = std::max ((double) milliseconds / 1000.0, 0.001);
    if (processingRate > 0.0)
        releaseCoefficient = 1.0 - std::exp (-1.0 / (processingRate * releaseTime));
}

void CompressorEngine::setLink (float v) { link = std::clamp ((double) v, 0.0, 1.0); }

void CompressorEngine::setKeyHighPass (float hz)
{
    keyHighPassHz = hz < 0.0f ? 0.0 : std::min ((double) hz, 200.0);
    designHighPass (keyHighPass.coefficients, keyHighPassHz, 0.7071067811865476, processingRate);
}

void CompressorEngine::setDetectorSource (float v) { detectorSource = std::clamp ((int) std::lround (v), 0, 1); }

void CompressorEngine::setExternalKey (float v) { externalKey = v > 0.5f; }

void CompressorEngine::setNoiseMode (float v) { noise.setMode (std::clamp ((int) std::lround (v), 0, 2)); }

//==============================================================================
void CompressorEngine::setDriveOn (bool on)
{
    driveOn = on;

    const auto target = [this] (int i) { return driveOn ? driveValues[(size_t) i] : stockDriveValues[i]; };

    if (snapDrive)
    {
        // The first switch after preparation jumps, so a session opens with
        // its sound rather than a ramp into it.
        for (int i = 0; i < numDriveValues; ++i)
            driveSmoothers[(size_t) i].setCurrentAndTargetValue (target (i));
        snapDrive = false;
        lastDesignedLift = -1.0e9;
        return;
    }

    for (int i = 0; i < numDriveValues; ++i)
        driveSmoothers[(size_t) i].setTargetValue (target (i));
}

// Stores one drive value; only while Drive is on does its smoother follow
// (in Stock the smoothers stay at the Stock values).
void CompressorEngine::setDriveValue (DriveValue which, double value) noexcept
{
    driveValues[(size_t) which] = value;
    if (driveOn)
        driveSmoothers[(size_t) which].setTargetValue (value);
}

void CompressorEngine::setDriveAmount (float percent)
{
    const auto v = driveValuesForAmount (percent);
    setDriveMix (v.mix);
    setDriveGainDb (v.gainDb);
    setDriveTrimDb (v.trimDb);
    setPeakBlend (v.peakBlend);
}

void CompressorEngine::setDriveMix (float value)
{
    setDriveValue (driveMixValue, (double) std::clamp (value, 0.0f, 0.7f));
}

void CompressorEngine::setDriveGainDb (float dB)
{
    setDriveValue (driveGainValue, dB < 0.0f ? 1.0 : (double) std::pow (10.0f, std::min (dB, 6.0f) / 20.0f));
}

void CompressorEngine::setDriveTrimDb (float dB)
{
    setDriveValue (driveTrimValue, (double) std::pow (10.0f, std::clamp (dB, -12.0f, 12.0f) / 20.0f));
}

void CompressorEngine::setPeakBlend (float value)
{
    setDriveValue (peakBlendValue, (double) std::clamp (value, 0.0f, 1.0f));
}

//==============================================================================
void CompressorEngine::processOversampledBlock (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>* key)
{
    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    // Settings that arrive once audio runs ramp as usual.
    snapVth = snapOutput = false;

    const bool useKey = externalKey && key != nullptr && key->getNumSamples() >= n && key->getNumChannels() >= 1;
    const auto* usedKey = useKey ? key : nullptr;
    const int mode = getCurrentMode();

    juce::dsp::AudioBlock<double> block (buffer);

    if (mode == 0 || mainOversampler (mode) == nullptr)
    {
        processChunk (block, usedKey, 0);
        return;
    }

    // The oversamplers hold at most the prepared block; a larger block from
    // the host goes through in pieces.
    for (int start = 0; start < n; start += maximumBlock)
    {
        const int length = std::min (maximumBlock, n - start);
        processChunk (block.getSubBlock ((size_t) start, (size_t) length), usedKey, start);
    }
}

void CompressorEngine::processChunk (juce::dsp::AudioBlock<double> block, const juce::AudioBuffer<double>* key,
                                     int keyOffset)
{
    const int mode = getCurrentMode();
    auto* os = mainOversampler (mode);

    if (mode == 0 || os == nullptr)
    {
        KeyChannels k;
        if (key != nullptr)
        {
            k.channel0 = key->getReadPointer (0, keyOffset);
            k.channel1 = key->getReadPointer (key->getNumChannels() >= 2 ? 1 : 0, keyOffset);
        }
        processSamples (block, false, k);
        return;
    }

    // The oversamplers are built for the prepared channel count; up-sample no more.
    const auto used = std::min (block.getNumChannels(), (size_t) std::min (numChannels, maxChannels));
    auto input = block.getSubsetChannelBlock (0, used);
    auto upsampled = os->processSamplesUp (input).getSubsetChannelBlock (0, used);

    KeyChannels k;
    if (key != nullptr)
    {
        if (auto* kos = keyOversampler (mode))
        {
            const auto keyChannels =
                std::min ((size_t) key->getNumChannels(), (size_t) std::min (numChannels, maxChannels));
            juce::dsp::AudioBlock<const double> keyBlock (key->getArrayOfReadPointers(), keyChannels,
                                                          (size_t) keyOffset, input.getNumSamples());
            auto keyUp = kos->processSamplesUp (keyBlock);
            k.channel0 = keyUp.getChannelPointer (0);
            k.channel1 = keyUp.getChannelPointer (keyChannels >= 2 ? 1 : 0);
        }
    }

    processSamples (upsampled, mode == 1, k);
    os->processSamplesDown (input);
}

//==============================================================================
void CompressorEngine::processSamples (juce::dsp::AudioBlock<double>& block, bool lowPassOn, KeyChannels key)
{
    const int n = (int) block.getNumSamples();
    const int numChans = (int) block.getNumChannels();
    if (n <= 0 || numChans <= 0)
        return;

    const bool stereo = numChans >= 2;

    // The post peak follows the lift in block steps.
    const double lift = driveSmoothers[postPeakLiftValue].getCurrentValue();
    if (std::abs (lift - lastDesignedLift) > postPeakRedesignDb)
    {
        designPeakingEq (postPeak.coefficients, postPeakHz, postPeakQ, lift + postPeakBaseDb, processingRate);
        lastDesignedLift = lift;
    }

    double* const io[maxChannels] = { block.getChannelPointer (0), stereo ? block.getChannelPointer (1) : nullptr };
    const double* const keys[maxChannels] = { key.channel0, key.channel1 };
    float peaks[maxChannels] = { 0.0f, 0.0f };

    // With every per-sample smoother at rest (the usual case) their values
    // are constants of the block.
    const bool ramping = vthSmoother.isSmoothing() || outputSmoother.isSmoothing()
        || driveSmoothers[driveMixValue].isSmoothing() || driveSmoothers[driveGainValue].isSmoothing()
        || driveSmoothers[driveTrimValue].isSmoothing() || driveSmoothers[peakBlendValue].isSmoothing();
    if (wide)
    {
        if (ramping)
            runSampleLoopAvx2<true> (io, keys, n, stereo, lowPassOn, peaks);
        else
            runSampleLoopAvx2<false> (io, keys, n, stereo, lowPassOn, peaks);
    }
    else if (ramping)
        runSampleLoopBaseline<true> (io, keys, n, stereo, lowPassOn, peaks);
    else
        runSampleLoopBaseline<false> (io, keys, n, stereo, lowPassOn, peaks);

    driveSmoothers[postPeakLiftValue].skip (n);

    if (! stereo)
        peaks[1] = peaks[0];

    storeMaxMagnitude (editorPeakLeft, peaks[0]);
    storeMaxMagnitude (hostPeakLeft, peaks[0]);
    storeMaxMagnitude (editorPeakRight, peaks[1]);
    storeMaxMagnitude (hostPeakRight, peaks[1]);
}

// The per-sample loop for one or two channels, the two channels as the two
// lanes of TwoLanes; a single channel runs in both lanes (so where the two
// channels meet, the link and the fade of the main shaper, it meets itself)
// and keeps lane 0.
template <bool ramping, typename Pairs>
K417_LANES_INLINE void CompressorEngine::runSampleLoop (double* const* io, const double* const* key, int n, bool stereo,
                                                        bool lowPassOn, float (&peaks)[maxChannels]) noexcept
{
    // Coefficients, read once per block.
    // The gain computer's column, copied so that no store to the audio can
    // alias it (null for "Linear").
    const double* const tableColumn = gainCurveColumn (ratioIndex, vthDb);
    double column[3] = {};
    if (tableColumn != nullptr)
        std::copy (tableColumn, tableColumn + 3, column);
    const double* const gainColumn = tableColumn != nullptr ? column : nullptr;
    const double k = link;
    const double a = detectorCoefficient;
    const double release = releaseCoefficient;
    const double fall = windowFall, rise = windowRise;
    const double rate = processingRate;
    const double restingAttack = attackAtRest;
    const double decay1 = peakDecay1, decay2 = peakDecay2;
    const bool keyed = key[0] != nullptr;
    const bool feedback = detectorSource == 1;
    const bool drive = driveOn;
    const bool noiseOn = noise.getMode() != 0;

    double* const out0 = io[0];
    double* const out1 = stereo ? io[1] : io[0];
    const double* const key0 = key[0];
    const double* const key1 = stereo ? key[1] : key[0];
    const int second = stereo ? 1 : 0;

    // The loop works on local copies of every state it advances (written back
    // below), so that none of it can alias the audio and the compiler keeps it
    // in registers.
    auto lanesOf = [&] (double ChannelState::*field) K417_LAMBDA_INLINE
    { return TwoLanes (channels[0].*field, channels[second].*field); };
    TwoLanes keyMeanSquare = lanesOf (&ChannelState::keyMeanSquare);
    TwoLanes inputMeanSquare = lanesOf (&ChannelState::inputMeanSquare);
    TwoLanes inputPeak = lanesOf (&ChannelState::inputPeak);
    TwoLanes filteredPeak = lanesOf (&ChannelState::filteredPeak);
    TwoLanes shapedPeak = lanesOf (&ChannelState::shapedPeak);
    TwoLanes smoothedReduction = lanesOf (&ChannelState::smoothedReduction);
    TwoLanes window = lanesOf (&ChannelState::window);
    TwoLanes feedbackSample = lanesOf (&ChannelState::feedback);
    TwoLanes peak (0.0);

    LaneBiquad keyHp (keyHighPass, stereo), driveHp (drivePathHighPass, stereo), drivePeak (drivePathLowPeak, stereo),
        shelf (postShelf, stereo), peakEq (postPeak, stereo), lowPass (mode1LowPass, stereo);
    auto vthRamp = vthSmoother, outputRamp = outputSmoother;
    auto drives = driveSmoothers;
    auto hiss = noise;
    auto hissLanes = noise.getLanes();
    int followCountdown = windowFollowCountdown;

    // A smoother's next value; at rest it is its target.
    auto next = [] (juce::SmoothedValue<double>& smoother) K417_LAMBDA_INLINE
    {
        if constexpr (ramping)
            return smoother.getNextValue();
        else
            return smoother.getTargetValue();
    };

    // Timing: level-dependent attack, else release, towards the target f;
    // the window follows a rising target for a while after a Vth or Output
    // change, then its own memory. Returns the applied reduction, the deeper
    // of the smoothed reduction and the window.
    auto time = [&] (TwoLanes f, bool follow) K417_LAMBDA_INLINE
    {
        const LaneMask attacking = smoothedReduction > f;
        const LaneMask atRest = f >= 0.0;
        TwoLanes c = restingAttack;
        if ((attacking && ! atRest).any())
            c = select (atRest, restingAttack, attackCoefficient (f, rate));
        smoothedReduction = select (attacking, (1.0 - c) * f + c * smoothedReduction,
                                    release * f + (1.0 - release) * smoothedReduction);

        if (follow)
            window = select (f > window, f, window);

        window = select (window > f, (1.0 - fall) * window + fall * f, rise * f + (1.0 - rise) * window);

        return minOf (smoothedReduction, window);
    };

    auto mainShaper = [] (const ShaperLanes& r, double gain, double blendTimesFade, TwoLanes filteredPeakOf,
                          TwoLanes inputPeakOf, TwoLanes filtered) K417_LAMBDA_INLINE
    {
        const TwoLanes z =
            maxOf (shaperPeakFloor, ((1.0 - blendTimesFade) * filteredPeakOf + blendTimesFade * inputPeakOf) / r.c0);
        const TwoLanes u = clampTo (gain * filtered / z, -r.c0, r.c0);
        return evaluateShaper (r, u) * z;
    };

    // Drive: the drive shaper, blended in by the drive mix, and in Stock too
    // as the reduction deepens.
    auto driveShaper = [] (TwoLanes y, TwoLanes shapedPeakOf, TwoLanes blend, TwoLanes level, TwoLanes levelKneeGain)
                           K417_LAMBDA_INLINE
    {
        const auto d = driveCurve (level, levelKneeGain);
        const TwoLanes z = maxOf (shaperPeakFloor, shapedPeakOf / d.c0);
        const TwoLanes u = clampTo (y / z, -d.c0, d.c0);
        return blend * evaluateShaper (d, u) * z + (1.0 - blend) * y;
    };

    for (int i = 0; i < n; ++i)
    {
        // Vth drive and output gain.
        const double d = next (vthRamp);
        const double w = next (outputRamp);

        const TwoLanes x = TwoLanes::load (out0 + i, out1 + i);
        const TwoLanes e = d * x;

        // Detector: the key through its high-pass, the mean squares of key
        // and input, and their levels in dB.
        const TwoLanes keySample =
            keyed ? d * TwoLanes::load (key0 + i, key1 + i) * keyScale : (feedback ? feedbackSample : keyScale * e);
        const TwoLanes j = keyHp.process (keySample);
        keyMeanSquare = a * (j * j) + (1.0 - a) * keyMeanSquare;
        inputMeanSquare = a * (x * x) + (1.0 - a) * inputMeanSquare;
        TwoLanes keyLevel = keyMeanSquare, inputLevel = inputMeanSquare;
        levelsDb<Pairs> (keyLevel, inputLevel);
        const TwoLanes inputRoot = sqrt (maxOf (meanSquareFloor, inputMeanSquare));

        // Gain computer; the link blends each channel's level with the mean
        // of the two levels in dB.
        TwoLanes f = 0.0;
        if (gainColumn != nullptr)
        {
            const TwoLanes M = (keyLevel + keyLevel.swapped()) / 2.0 * k;
            f = gainCurveFromColumn ((1.0 - k) * keyLevel + M, gainColumn);
        }

        // Timing, and the block's deepest reductions.
        const bool follow = followCountdown > 0;
        if (follow)
            --followCountdown;

        const TwoLanes g = time (f, follow);
        const LaneMask deeper = abs (g) > abs (peak);
        if (deeper.any())
            peak = select (deeper, roundedToFloat (g), peak);

        // Input peaks, drive-path filters and filtered peaks.
        inputPeak = maxOf (decay1 * inputPeak, abs (e));
        const TwoLanes filtered = drivePeak.process (driveHp.process (e));
        filteredPeak = maxOf (decay1 * filteredPeak, abs (filtered));

        // Main shaper; the fade of the quieter channel applies to both.
        const TwoLanes knee = kneeGain (inputLevel, inputRoot);
        const ShaperLanes curve = shaperCurve<Pairs> (inputLevel, knee, inputRoot);

        const double h = std::min (curve.fade.lane0(), curve.fade.lane1());
        const double blend = next (drives[peakBlendValue]);
        const double gain = next (drives[driveGainValue]);
        const double G = (gain - 1.0) * h + 1.0;
        const double th = blend * h;

        TwoLanes y = mainShaper (curve, G, th, filteredPeak, inputPeak, filtered);

        // Reduction, feedback sources and shaped peaks.
        // (A channel with no reduction keeps its sample: times 1, exactly.)
        const LaneMask noReduction = g == 0.0;
        y *= noReduction.all() ? TwoLanes (1.0) : select (noReduction, 1.0, decibelsToGain (g));
        feedbackSample = w * y;
        shapedPeak = maxOf (decay2 * shapedPeak, abs (y));

        // Drive.
        const double m = next (drives[driveMixValue]);
        const LaneMask driven = drive ? LaneMask::allLanes() : g < stockDriveOnsetDb;
        if (driven.any())
            y = select (driven,
                        driveShaper (y, shapedPeak, maxOf (m, clampTo (-g * (1.0 / stockDriveFullDb), 0.0, 1.0)),
                                     inputLevel, knee),
                        y);

        // Post chain: shelf, peak, drive trim, noise, output gain, mode-1 low-pass.
        const double r = next (drives[driveTrimValue]);
        const double trim = (r - 1.0) * h + 1.0;
        const TwoLanes post = peakEq.process (shelf.process (y));
        TwoLanes hissSample = 0.0;
        if (noiseOn)
        {
            if (stereo)
                hissSample = hissLanes.next();
            else
                hissSample = hiss.nextSample (0);
        }
        TwoLanes out = (hissSample + trim * post) * w;
        if (lowPassOn)
            out = lowPass.process (out);

        if (stereo)
            out.store (out0 + i, out1 + i);
        else
            out0[i] = out.lane0();
    }

    auto storeLanes = [&] (double ChannelState::*field, TwoLanes v, bool secondToo)
    {
        channels[0].*field = v.lane0();
        if (secondToo)
            channels[1].*field = stereo ? v.lane1() : v.lane0();
    };

    // A single channel's partner mirrors its levels, peaks and feedback.
    storeLanes (&ChannelState::keyMeanSquare, keyMeanSquare, true);
    storeLanes (&ChannelState::inputMeanSquare, inputMeanSquare, true);
    storeLanes (&ChannelState::inputPeak, inputPeak, true);
    storeLanes (&ChannelState::filteredPeak, filteredPeak, true);
    storeLanes (&ChannelState::shapedPeak, shapedPeak, true);
    storeLanes (&ChannelState::feedback, feedbackSample, true);
    storeLanes (&ChannelState::smoothedReduction, smoothedReduction, stereo);
    storeLanes (&ChannelState::window, window, stereo);

    peaks[0] = (float) peak.lane0();
    peaks[1] = (float) peak.lane1();

    keyHp.storeTo (keyHighPass, stereo);
    driveHp.storeTo (drivePathHighPass, stereo);
    drivePeak.storeTo (drivePathLowPeak, stereo);
    shelf.storeTo (postShelf, stereo);
    peakEq.storeTo (postPeak, stereo);
    lowPass.storeTo (mode1LowPass, stereo);
    vthSmoother = vthRamp;
    outputSmoother = outputRamp;
    driveSmoothers = drives;
    noise = hiss;
    if (stereo && noiseOn)
        noise.setLanes (hissLanes);
    windowFollowCountdown = followCountdown;
}

template <bool ramping>
void CompressorEngine::runSampleLoopBaseline (double* const* io, const double* const* key, int n, bool stereo,
                                              bool lowPassOn, float (&peaks)[maxChannels]) noexcept
{
    runSampleLoop<ramping, LanePairsNarrow> (io, key, n, stereo, lowPassOn, peaks);
}

template <bool ramping>
K417_TARGET_AVX2 void CompressorEngine::runSampleLoopAvx2 (double* const* io, const double* const* key, int n,
                                                           bool stereo, bool lowPassOn,
                                                           float (&peaks)[maxChannels]) noexcept
{
    runSampleLoop<ramping, LanePairsWide> (io, key, n, stereo, lowPassOn, peaks);
}
