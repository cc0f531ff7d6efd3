#include "dsp/AirSaturator.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // 1/S - 1 for the shelf slope S = 0.9, as the stage has always rounded it.
    constexpr double shelfSlopeTerm = 0.11111111111111116;

    // Scales the low-passed drive into the envelope that sets the clip drive.
    constexpr double envelopeGain = 3.056;

    double clampFrequency (double f, double lowest, double rate) noexcept
    {
        return std::fmin (std::fmax (f, lowest), 0.49 * rate);
    }

    bool sameRate (double a, double b) noexcept
    {
        return std::abs (a - b) <= std::numeric_limits<double>::epsilon() * std::fmax (std::abs (a), std::abs (b));
    }
}

AirSaturator::AirSaturator()
{
    states.resize (2);
    rebuildOversampler();
}

void AirSaturator::prepare (double rate, int newMaximumBlock, int channels)
{
    baseRate = rate > 0.0 ? rate : 44100.0;
    maximumBlock = std::max (1, newMaximumBlock);
    channelCount = std::max (1, channels);
    states.assign ((size_t) channelCount, ChannelState{});

    rebuildOversampler();
    setRate (oversamplingOn ? baseRate * oversamplingFactor : baseRate);

    for (auto& s : states)
        s = {};

    if (oversampler != nullptr)
        oversampler->reset();
}

void AirSaturator::setShelfGain (double gainDb) noexcept
{
    shelfGainDb.store (gainDb);
    coefficientsNeedUpdate.exchange (true);
}

void AirSaturator::setRate (double rate) noexcept
{
    if (rate <= 0.0)
        rate = baseRate;

    if (! sameRate (rate, processingRate))
    {
        processingRate = rate;
        updateCoefficients();
    }
}

void AirSaturator::updateCoefficients() noexcept
{
    const double r = processingRate;

    followerCoefficient = std::exp (-twoPi * followerFrequency / r);
    attackCoefficient = std::exp (-1.0 / (std::max (attackTime, 1e-5) * r));
    releaseCoefficient = std::exp (-1.0 / (std::max (releaseTime, 1e-5) * r));

    designHighPass (highPass, clampFrequency (highPassFrequency, 10.0, r), 0.7071067811865476, r);
    designHighShelfWithSlopeTerm (shelf, clampFrequency (shelfFrequency, 10.0, r), shelfSlopeTerm, shelfGainDb.load(), r);

    blendThreshold = std::max (1e-6, 0.006 * juce::Decibels::decibelsToGain (thresholdOffsetDb + 18.0));
}

void AirSaturator::processBuffer (juce::AudioBuffer<double>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), channelCount);
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const bool resampled = oversamplingOn && oversampler != nullptr;
    setRate (resampled ? baseRate * oversamplingFactor : baseRate);

    if (coefficientsNeedUpdate.exchange (false))
        updateCoefficients();

    juce::dsp::AudioBlock<double> whole (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);

    // The oversampler is sized for the prepared block; never ask it for more.
    for (int start = 0; start < numSamples; start += maximumBlock)
    {
        auto chunk = whole.getSubBlock ((size_t) start, (size_t) std::min (maximumBlock, numSamples - start));
        processChunk (chunk);
    }
}

void AirSaturator::processChunk (juce::dsp::AudioBlock<double>& block) noexcept
{
    if (oversamplingOn && oversampler != nullptr)
    {
        auto up = oversampler->processSamplesUp (block);
        process (up);
        oversampler->processSamplesDown (block);
    }
    else
    {
        process (block);
    }
}

void AirSaturator::process (juce::dsp::AudioBlock<double>& block) noexcept
{
    const size_t numChannels = std::min (block.getNumChannels(), states.size());
    const size_t numSamples = block.getNumSamples();

    const double g = std::max (drive, 1e-6);
    const double v = followerCoefficient;
    const double attack = attackCoefficient, release = releaseCoefficient;
    const double threshold = blendThreshold;
    const BiquadCoefficients hp = highPass, sh = shelf;

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto& st = states[ch];
        double* samples = block.getChannelPointer (ch);

        double f = st.follower, e = st.envelope;
        BiquadState hps = st.highPass, shs = st.shelf;

        for (size_t i = 0; i < numSamples; ++i)
        {
            const double h = g * samples[i];

            f = (1.0 - v) * h + v * f;

            const double target = std::abs (envelopeGain * f);
            const double c = target > e ? attack : release;
            e = (1.0 - c) * target + c * e;

            const double b = juce::jlimit (1e-6, driveCeiling, envelopeScale * e);
            const double err = std::tanh (b * h) / b - h;

            const double p = processBiquad (hp, hps, err);
            const double d = (errorWeight * p + h) / g;
            const double s = processBiquad (sh, shs, d);

            double out = d;

            if (shelfBlendOn)
            {
                const double k = juce::jlimit (0.0, 1.0, e / threshold);
                const double j = k * k * (3.0 - 2.0 * k);
                out = (1.0 - j) * d + j * s;
            }

            samples[i] = out;
        }

        st.follower = f;
        st.envelope = e;
        st.highPass = hps;
        st.shelf = shs;
    }
}

int AirSaturator::getLatencySamples() const noexcept
{
    if (oversamplingOn && oversampler != nullptr)
        return juce::roundToInt (oversampler->getLatencyInSamples());

    return 0;
}

void AirSaturator::reset() noexcept
{
    for (auto& s : states)
        s = {};

    if (oversampler != nullptr)
        oversampler->reset();
}

void AirSaturator::rebuildOversampler()
{
    const size_t stages = oversamplingFactor == 2 ? 1 : oversamplingFactor == 4 ? 2 : 3;

    oversampler = std::make_unique<juce::dsp::Oversampling<double>> (
        (size_t) channelCount, stages, juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple, true, true);
    oversampler->initProcessing ((size_t) std::max (1, maximumBlock));
    oversampler->reset();
}
