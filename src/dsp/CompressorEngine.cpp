#include "dsp/CompressorEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    constexpr double programWindowSeconds[6] = { 0.075, 0.15, 0.35, 0.75, 2.0, 6.0 };

    // Detector scaling of the key (internal, external alike).
    constexpr double keyScale = 0.72694;

    constexpr double mode2TargetRate = 192000.0;
    constexpr double mode3TargetRate = 384000.0;

    // Values of the five drive smoothers in Stock: mix, gain, post-peak lift, trim, peak blend.
    constexpr double stockMix = 0.0, stockGain = 1.0, stockLift = 0.0, stockTrim = 1.0, stockBlend = 0.0;

    inline int rampSteps (double seconds, double rate) noexcept
    {
        return (int) std::floor (seconds * rate);
    }

    inline double levelDb (double meanSquare) noexcept
    {
        return powerToDecibels (std::max (1.0e-30, meanSquare));
    }
}

CompressorEngine::CompressorEngine()
{
    vthSmoother.setCurrentAndTargetValue (vthGain);
    outputSmoother.setCurrentAndTargetValue (outputGain);
    driveMixSmoother.setCurrentAndTargetValue (stockMix);
    driveGainSmoother.setCurrentAndTargetValue (stockGain);
    postPeakLiftSmoother.setCurrentAndTargetValue (stockLift);
    driveTrimSmoother.setCurrentAndTargetValue (stockTrim);
    peakBlendSmoother.setCurrentAndTargetValue (stockBlend);
    updateCoefficients (processingRate);
}

CompressorEngine::~CompressorEngine() = default;

//==============================================================================
int CompressorEngine::stageCountFor (double rate, double target) noexcept
{
    if (rate >= target)      return 0;
    if (2.0 * rate >= target) return 1;
    if (4.0 * rate >= target) return 2;
    return 3;
}

int CompressorEngine::getStageCount (int mode) const noexcept
{
    switch (mode)
    {
        case 1:  return 1;
        case 2:  return stageCount2;
        case 3:  return stageCount3;
        default: return 0;
    }
}

CompressorEngine::Oversampler* CompressorEngine::mainOversampler (int mode) const noexcept
{
    switch (mode)
    {
        case 1:  return mainOversampler1.get();
        case 2:  return mainOversampler2.get();
        case 3:  return mainOversampler3.get();
        default: return nullptr;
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

        auto os = std::make_unique<Oversampler> ((size_t) numChannels, (size_t) stages,
                                                 Oversampler::filterHalfBandPolyphaseIIR, true, true);
        os->initProcessing ((size_t) maximumBlock);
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

    const int driveSteps = rampSteps (0.019, processingRate);
    for (auto* s : { &driveMixSmoother, &driveGainSmoother, &postPeakLiftSmoother, &driveTrimSmoother, &peakBlendSmoother })
        s->reset (driveSteps);
    driveMixSmoother.setCurrentAndTargetValue (stockMix);
    driveGainSmoother.setCurrentAndTargetValue (stockGain);
    postPeakLiftSmoother.setCurrentAndTargetValue (stockLift);
    driveTrimSmoother.setCurrentAndTargetValue (stockTrim);
    peakBlendSmoother.setCurrentAndTargetValue (stockBlend);
    snapDrive = true;
    driveGain = std::pow (10.0, 0.225);
    driveTrim = std::pow (10.0, -0.115);
    lastDesignedLift = 0.0;

    vthSmoother.reset (rampSteps (0.03, processingRate));
    vthSmoother.setCurrentAndTargetValue (vthGain);
    outputSmoother.reset (rampSteps (0.015, processingRate));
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
    for (auto* os : { mainOversampler1.get(), mainOversampler2.get(), mainOversampler3.get(),
                      keyOversamplers[0].get(), keyOversamplers[1].get(), keyOversamplers[2].get() })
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

    if (auto* os = mainOversampler (previous)) os->reset();
    if (auto* os = keyOversampler (previous))  os->reset();

    if ((previous == 1) != (effective == 1))
        mode1LowPass.reset();

    currentMode.store (effective);
    publishModeAndLatency();
    processingRate = getProcessingRate();
    updateCoefficients (processingRate);

    const int driveSteps = rampSteps (0.019, processingRate);
    for (auto* s : { &driveMixSmoother, &driveGainSmoother, &postPeakLiftSmoother, &driveTrimSmoother, &peakBlendSmoother })
        reRamp (*s, driveSteps);
    lastDesignedLift = 0.0;

    reRamp (vthSmoother, rampSteps (0.03, processingRate));
    reRamp (outputSmoother, rampSteps (0.015, processingRate));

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
    designPeakingEq (postPeak.coefficients, 240.0, 1.0, 0.4, rate);
    designOnePoleLowPass (mode1LowPass.coefficients, 22037.0, rate);

    if (rate > 0.0)
    {
        detectorCoefficient = 1.0 - std::exp (-1.0 / (0.01 * rate));
        peakDecay1 = peakDecay2 = std::exp (-1.0 / (0.2 * rate));
        releaseCoefficient = 1.0 - std::exp (-1.0 / (rate * releaseTime));
        attackAtRest = std::exp (-1.0 / ((0.0027 * 1.0 + 0.0003) * rate));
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
    windowFollowCountdown = (int) std::lround (0.08 * processingRate);
}

void CompressorEngine::setOutputLevel (float v)
{
    outputDb = v;
    outputGain = std::pow (10.0, outputDb / 20.0);
    if (std::exchange (snapOutput, false))
        outputSmoother.setCurrentAndTargetValue (outputGain);
    else
        outputSmoother.setTargetValue (outputGain);
    windowFollowCountdown = (int) std::lround (0.08 * processingRate);
}

void CompressorEngine::setRatio (float v)
{
    ratioIndex = std::clamp ((int) std::lround (v), 0, 5);
}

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

void CompressorEngine::setLink (float v)
{
    link = std::clamp ((double) v, 0.0, 1.0);
}

void CompressorEngine::setKeyHighPass (float hz)
{
    keyHighPassHz = hz < 0.0f ? 0.0 : std::min ((double) hz, 200.0);
    designHighPass (keyHighPass.coefficients, keyHighPassHz, 0.7071067811865476, processingRate);
}

void CompressorEngine::setDetectorSource (float v)
{
    detectorSource = std::clamp ((int) std::lround (v), 0, 1);
}

void CompressorEngine::setExternalKey (float v)
{
    externalKey = v > 0.5f;
}

void CompressorEngine::setNoiseMode (float v)
{
    noise.setMode (std::clamp ((int) std::lround (v), 0, 2));
}

//==============================================================================
void CompressorEngine::setDriveOn (bool on)
{
    driveOn = on;

    const double targets[5] = { on ? driveMix : stockMix,     on ? driveGain : stockGain,
                                on ? postPeakLift : stockLift, on ? driveTrim : stockTrim,
                                on ? peakBlend : stockBlend };
    juce::SmoothedValue<double>* smoothers[5] = { &driveMixSmoother, &driveGainSmoother, &postPeakLiftSmoother,
                                                  &driveTrimSmoother, &peakBlendSmoother };

    if (snapDrive)
    {
        // The first switch after preparation jumps, so a session opens with
        // its sound rather than a ramp into it.
        for (int i = 0; i < 5; ++i)
            smoothers[i]->setCurrentAndTargetValue (targets[i]);
        snapDrive = false;
        lastDesignedLift = -1.0e9;
        return;
    }

    for (int i = 0; i < 5; ++i)
        smoothers[i]->setTargetValue (targets[i]);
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
    driveMix = (double) std::clamp (value, 0.0f, 0.7f);
    if (driveOn)
        driveMixSmoother.setTargetValue (driveMix);
}

void CompressorEngine::setDriveGainDb (float dB)
{
    driveGain = dB < 0.0f ? 1.0 : (double) std::pow (10.0f, std::min (dB, 6.0f) / 20.0f);
    if (driveOn)
        driveGainSmoother.setTargetValue (driveGain);
}

void CompressorEngine::setDriveTrimDb (float dB)
{
    driveTrim = (double) std::pow (10.0f, std::clamp (dB, -12.0f, 12.0f) / 20.0f);
    if (driveOn)
        driveTrimSmoother.setTargetValue (driveTrim);
}

void CompressorEngine::setPeakBlend (float value)
{
    peakBlend = (double) std::clamp (value, 0.0f, 1.0f);
    if (driveOn)
        peakBlendSmoother.setTargetValue (peakBlend);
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

void CompressorEngine::processChunk (juce::dsp::AudioBlock<double> block, const juce::AudioBuffer<double>* key, int keyOffset)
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
    const auto used = std::min (block.getNumChannels(), (size_t) numChannels);
    auto input = block.getSubsetChannelBlock (0, used);
    auto upsampled = os->processSamplesUp (input).getSubsetChannelBlock (0, used);

    KeyChannels k;
    if (key != nullptr)
    {
        if (auto* kos = keyOversampler (mode))
        {
            const auto keyChannels = std::min ((size_t) key->getNumChannels(), (size_t) numChannels);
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
    double* const io0 = block.getChannelPointer (0);
    double* const io1 = stereo ? block.getChannelPointer (1) : nullptr;
    const double* const key0 = key.channel0;
    const double* const key1 = key.channel1;

    // Coefficients, read once per block.
    const double release = releaseCoefficient;
    const double* const gainColumn = gainCurveColumn (ratioIndex, vthDb);   // null for "Linear"
    const double k = link;
    const double a = detectorCoefficient;
    const double fall = windowFall, rise = windowRise;
    const double rate = processingRate;
    const double restingAttack = attackAtRest;
    const double decay1 = peakDecay1, decay2 = peakDecay2;
    const bool feedback = detectorSource == 1;
    const bool drive = driveOn;

    const double lift = postPeakLiftSmoother.getCurrentValue();
    if (std::abs (lift - lastDesignedLift) > 0.001)
    {
        designPeakingEq (postPeak.coefficients, 240.0, 1.0, lift + 0.4, rate);
        lastDesignedLift = lift;
    }

    // The loop works on local copies of every state it advances (written back
    // below), so that none of it can alias the audio and the compiler keeps it
    // in registers.
    ChannelState c0 = channels[0], c1 = channels[1];
    auto keyHp = keyHighPass, driveHp = drivePathHighPass, drivePeak = drivePathLowPeak;
    auto shelf = postShelf, peakEq = postPeak, lowPass = mode1LowPass;
    auto vthRamp = vthSmoother, outputRamp = outputSmoother;
    auto mixRamp = driveMixSmoother, gainRamp = driveGainSmoother, trimRamp = driveTrimSmoother, blendRamp = peakBlendSmoother;
    auto hiss = noise;
    int followCountdown = windowFollowCountdown;

    float peak0 = 0.0f, peak1 = 0.0f;

    auto attackCoefficient = [rate, restingAttack] (double target) noexcept
    {
        if (target >= 0.0)
            return restingAttack;
        return std::exp (-1.0 / ((0.0027 * std::exp (std::min (target, 0.0) / 10.0) + 0.0003) * rate));
    };

    // Level-dependent attack, else release (both towards the target f).
    auto smooth = [&attackCoefficient, release] (ChannelState& ch, double f) noexcept
    {
        if (ch.smoothedReduction > f)
        {
            const double c = attackCoefficient (f);
            ch.smoothedReduction = (1.0 - c) * f + c * ch.smoothedReduction;
        }
        else
        {
            ch.smoothedReduction = release * f + (1.0 - release) * ch.smoothedReduction;
        }
    };

    // Program-window memory.
    auto updateWindow = [fall, rise] (ChannelState& ch, double f) noexcept
    {
        if (ch.window > f)
            ch.window = (1.0 - fall) * ch.window + fall * f;
        else
            ch.window = rise * f + (1.0 - rise) * ch.window;
    };

    auto mainShaper = [] (const ShaperRecord& r, double gain, double blendTimesFade, double filteredPeak,
                          double inputPeak, double filtered) noexcept
    {
        const double z = std::max (1.0e-6, ((1.0 - blendTimesFade) * filteredPeak + blendTimesFade * inputPeak) / r.c0);
        const double u = std::clamp (gain * filtered / z, -r.c0, r.c0);
        return evaluateShaper (r, u) * z;
    };

    auto driveShaper = [] (double y, double shapedPeak, double blend, double level, double levelKneeGain) noexcept
    {
        const auto d = driveCurve (level, levelKneeGain);
        const double z = std::max (1.0e-6, shapedPeak / d.c0);
        const double u = std::clamp (y / z, -d.c0, d.c0);
        return blend * evaluateShaper (d, u) * z + (1.0 - blend) * y;
    };

    for (int i = 0; i < n; ++i)
    {
        // Vth drive and output gain.
        const double d = vthRamp.getNextValue();
        const double w = outputRamp.getNextValue();
        const double x0 = io0[i];
        const double x1 = stereo ? io1[i] : 0.0;
        const double e0 = d * x0;
        const double e1 = d * x1;

        // Detector inputs.
        double k0, k1;
        if (key0 != nullptr)
        {
            k0 = d * key0[i] * keyScale;
            k1 = stereo ? d * key1[i] * keyScale : 0.0;
        }
        else if (feedback)
        {
            k0 = c0.feedback;
            k1 = c1.feedback;
        }
        else
        {
            k0 = keyScale * e0;
            k1 = keyScale * e1;
        }

        // Key high-pass, mean squares and levels.
        const double j0 = keyHp.process (0, k0);
        c0.keyMeanSquare = a * (j0 * j0) + (1.0 - a) * c0.keyMeanSquare;
        c0.inputMeanSquare = a * (x0 * x0) + (1.0 - a) * c0.inputMeanSquare;

        if (stereo)
        {
            const double j1 = keyHp.process (1, k1);
            c1.keyMeanSquare = a * (j1 * j1) + (1.0 - a) * c1.keyMeanSquare;
            c1.inputMeanSquare = a * (x1 * x1) + (1.0 - a) * c1.inputMeanSquare;
        }
        else
        {
            c1.keyMeanSquare = c0.keyMeanSquare;
            c1.inputMeanSquare = c0.inputMeanSquare;
        }

        const double D0 = levelDb (c0.keyMeanSquare);
        const double D1 = stereo ? levelDb (c1.keyMeanSquare) : D0;
        const double S0 = levelDb (c0.inputMeanSquare);
        const double S1 = stereo ? levelDb (c1.inputMeanSquare) : S0;

        // Gain computer; the link blends each channel's level with the mean
        // of the two levels in dB.
        double f0 = 0.0, f1 = 0.0;
        if (gainColumn != nullptr)
        {
            const double M = (D0 + D1) / 2.0 * k;
            f0 = gainCurveFromColumn ((1.0 - k) * D0 + M, gainColumn);
            f1 = stereo ? gainCurveFromColumn ((1.0 - k) * D1 + M, gainColumn) : f0;
        }

        // Attack, release, window follow and window memory.
        smooth (c0, f0);
        if (followCountdown > 0)
        {
            --followCountdown;
            if (f0 > c0.window)
                c0.window = f0;
            if (stereo && f1 > c1.window)
                c1.window = f1;
        }
        updateWindow (c0, f0);

        if (stereo)
        {
            smooth (c1, f1);
            updateWindow (c1, f1);
        }

        // Applied reduction (the deeper of the two) and block peaks.
        const double g0 = std::min (c0.smoothedReduction, c0.window);
        const double g1 = stereo ? std::min (c1.smoothedReduction, c1.window) : g0;

        if (std::abs (g0) > std::abs (peak0))
            peak0 = (float) g0;
        if (stereo && std::abs (g1) > std::abs (peak1))
            peak1 = (float) g1;

        // Input peaks, drive-path filters and filtered peaks.
        c0.inputPeak = std::max (decay1 * c0.inputPeak, std::abs (e0));
        const double N0 = drivePeak.process (0, driveHp.process (0, e0));
        c0.filteredPeak = std::max (decay1 * c0.filteredPeak, std::abs (N0));

        double N1 = 0.0;
        if (stereo)
        {
            c1.inputPeak = std::max (decay1 * c1.inputPeak, std::abs (e1));
            N1 = drivePeak.process (1, driveHp.process (1, e1));
            c1.filteredPeak = std::max (decay1 * c1.filteredPeak, std::abs (N1));
        }
        else
        {
            c1.inputPeak = c0.inputPeak;
            c1.filteredPeak = c0.filteredPeak;
        }

        // Main shaper.
        const double kneeGain0 = kneeGain (S0);
        const double kneeGain1 = stereo ? kneeGain (S1) : kneeGain0;
        const auto A = shaperCurve (S0, kneeGain0);
        const auto B = stereo ? shaperCurve (S1, kneeGain1) : A;
        const double h = std::min (A.fade, B.fade);
        const double t = blendRamp.getNextValue();
        const double v = gainRamp.getNextValue();
        const double G = (v - 1.0) * h + 1.0;
        const double th = t * h;

        double y0 = mainShaper (A, G, th, c0.filteredPeak, c0.inputPeak, N0);
        double y1 = stereo ? mainShaper (B, G, th, c1.filteredPeak, c1.inputPeak, N1) : 0.0;

        // Reduction, feedback sources and shaped peaks.
        if (g0 != 0.0)
            y0 *= decibelsToGain (g0);
        if (stereo && g1 != 0.0)
            y1 *= decibelsToGain (g1);

        c0.feedback = w * y0;
        c1.feedback = stereo ? w * y1 : c0.feedback;

        c0.shapedPeak = std::max (decay2 * c0.shapedPeak, std::abs (y0));
        c1.shapedPeak = stereo ? std::max (decay2 * c1.shapedPeak, std::abs (y1)) : c0.shapedPeak;

        // Drive shaper: blended in by the drive mix, and in Stock too as the
        // reduction deepens (fully at 20 dB).
        const double m = mixRamp.getNextValue();
        if (drive || g0 < -0.1)
            y0 = driveShaper (y0, c0.shapedPeak, std::max (m, std::clamp (-g0 / 20.0, 0.0, 1.0)), S0, kneeGain0);
        if (stereo && (drive || g1 < -0.1))
            y1 = driveShaper (y1, c1.shapedPeak, std::max (m, std::clamp (-g1 / 20.0, 0.0, 1.0)), S1, kneeGain1);

        // Post chain: shelf, peak, drive trim, noise, output gain, mode-1 low-pass.
        const double r = trimRamp.getNextValue();
        const double trim = (r - 1.0) * h + 1.0;

        y0 = peakEq.process (0, shelf.process (0, y0));
        double out0 = (hiss.nextSample (0) + trim * y0) * w;
        if (lowPassOn)
            out0 = lowPass.process (0, out0);
        io0[i] = out0;

        if (stereo)
        {
            y1 = peakEq.process (1, shelf.process (1, y1));
            double out1 = (hiss.nextSample (1) + trim * y1) * w;
            if (lowPassOn)
                out1 = lowPass.process (1, out1);
            io1[i] = out1;
        }
    }

    channels[0] = c0;
    channels[1] = c1;
    keyHighPass = keyHp;
    drivePathHighPass = driveHp;
    drivePathLowPeak = drivePeak;
    postShelf = shelf;
    postPeak = peakEq;
    mode1LowPass = lowPass;
    vthSmoother = vthRamp;
    outputSmoother = outputRamp;
    driveMixSmoother = mixRamp;
    driveGainSmoother = gainRamp;
    driveTrimSmoother = trimRamp;
    peakBlendSmoother = blendRamp;
    noise = hiss;
    windowFollowCountdown = followCountdown;

    postPeakLiftSmoother.skip (n);

    if (! stereo)
        peak1 = peak0;

    storeMaxMagnitude (editorPeakLeft, peak0);
    storeMaxMagnitude (hostPeakLeft, peak0);
    storeMaxMagnitude (editorPeakRight, peak1);
    storeMaxMagnitude (hostPeakRight, peak1);
}
