/*
 * Turns levels into a gain: block RMS feeds a slow glide, the distance between the input reference
 * and the wet level is held per channel in dB, and a ramp multiplies the signal by it. apply()
 * reads what measureWetLevel() and the reference setters left behind, so those calls come first in
 * a block. A commit crosses threads through a gain and a flag, and taking it snaps the ramps to 1.
 */
#include "dsp/GainMatch.h"

#include <cmath>

namespace
{
    double blockRmsDb (const juce::AudioBuffer<double>& b, int channel) noexcept
    {
        const int n = b.getNumSamples();
        if (n < 1 || channel >= b.getNumChannels())
            return -100.0;
        const auto* d = b.getReadPointer (channel);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += d[i] * d[i];
        const double rms = std::sqrt (sum / n);
        // The test for zero keeps log10 away from 0, and -100 dB is the floor: an RMS of 0.5 gives
        // about -6.02, an RMS of 1e-7 gives -100.
        return rms > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (rms)) : -100.0;
    }
}

GainMatch::GainMatch()
{
    for (auto& s : wetLevel)
        s.setCurrentAndTargetValue (-100.0);
    for (auto& s : matchGain)
        s.setCurrentAndTargetValue (1.0);
}

void GainMatch::prepare (double sampleRate)
{
    for (auto& s : wetLevel)
    {
        s.reset ((int) std::floor ((double) wetLevelRampSeconds * sampleRate));
        s.setCurrentAndTargetValue (-100.0);
    }
    for (auto& s : matchGain)
    {
        s.reset ((int) std::floor (0.5 * sampleRate));
        s.setCurrentAndTargetValue (1.0);
    }
    held[0] = held[1] = 0.0;
    outputRef[0] = outputRef[1] = -100.0;
}

void GainMatch::measureWetLevel (const juce::AudioBuffer<double>& wet) noexcept
{
    const int n = wet.getNumSamples();
    const double left = blockRmsDb (wet, 0);
    const double right = wet.getNumChannels() >= 2 ? blockRmsDb (wet, 1) : left;
    wetLevel[0].setTargetValue (left);
    wetLevel[1].setTargetValue (right);
    // A changed target restarts the 3.5 s ramp from the current value, so a block closes just a
    // part of the gap: at 48 kHz, 480 of 168000 steps, about 0.29 %.
    wetLevel[0].skip (n);
    wetLevel[1].skip (n);
}

void GainMatch::apply (juce::AudioBuffer<double>& wet, bool matchOn, bool transient) noexcept
{
    const bool stereo = wet.getNumChannels() >= 2;

    const double inL = inputRef[0];
    const double inR = stereo ? inputRef[1] : inL;

    double wetL, wetR;
    // The gain read here is the one the last block ended on. An output of -10 dB at gain 2 means
    // about -16.02 dB unmatched; the 1e-6 floor keeps the logarithm finite.
    if (transient)
    {
        // The output level without the match gain that produced it.
        wetL = outputRef[0] - 20.0 * std::log10 (juce::jmax (1e-6, matchGain[0].getCurrentValue()));
        wetR = stereo ? outputRef[1] - 20.0 * std::log10 (juce::jmax (1e-6, matchGain[1].getCurrentValue())) : wetL;
    }
    else
    {
        wetL = wetLevel[0].getCurrentValue();
        wetR = stereo ? wetLevel[1].getCurrentValue() : wetL;
    }

    publishedWetLevel.store ((float) (stereo ? (wetL + wetR) / 2.0 : wetL), std::memory_order_relaxed);

    // Silence on either side holds the last difference instead of running to the clamp.
    const auto difference = [] (double in, double w, double previous)
    { return (in <= -99.0 || w <= -99.0) ? previous : juce::jlimit (-60.0, 60.0, in - w); };
    held[0] = difference (inL, wetL, held[0]);
    held[1] = difference (inR, wetR, held[1]);

    publishedDifference.store ((float) (stereo ? (held[0] + held[1]) / 2.0 : held[0]), std::memory_order_relaxed);

    // The difference is tracked and published with matching off too; the target is then 1. A held
    // 6 dB gives a gain of about 1.995.
    matchGain[0].setTargetValue (matchOn ? std::pow (10.0, held[0] / 20.0) : 1.0);
    matchGain[1].setTargetValue (matchOn ? std::pow (10.0, held[1] / 20.0) : 1.0);

    const int n = wet.getNumSamples();
    if (wet.getNumChannels() < 1)
        return;
    auto* left = wet.getWritePointer (0);
    for (int i = 0; i < n; ++i)
        left[i] *= matchGain[0].getNextValue();
    if (stereo)
    {
        auto* right = wet.getWritePointer (1);
        for (int i = 0; i < n; ++i)
            right[i] *= matchGain[1].getNextValue();
    }
}

void GainMatch::commit (double trimOutDb) noexcept
{
    commitGain.store (trimOutDb <= -100.0 ? 0.0 : std::pow (10.0, trimOutDb / 20.0));
    commitFlag.store (true, std::memory_order_release);
}

std::optional<double> GainMatch::takeCommit() noexcept
{
    // Reading and clearing in one step hands out a commit once. The acquire pairs with the release
    // in commit(), so the gain stored before the flag is visible here.
    if (! commitFlag.exchange (false, std::memory_order_acq_rel))
        return std::nullopt;

    // A ramp down to 1 would for its duration apply the match gain on top of a trim that already
    // contains it.
    for (auto& s : matchGain)
        s.setCurrentAndTargetValue (1.0);
    return commitGain.load();
}
