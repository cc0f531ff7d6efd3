#include "dsp/LowEndStage.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
}

LowEndStage::LowEndStage() { states.resize (2); }

void LowEndStage::prepare (double newRate, int newMaximumBlock, int channels)
{
    rate = newRate > 0.0 ? newRate : 44100.0;
    maximumBlock = std::max (1, newMaximumBlock);
    channelCount = std::max (1, channels);
    states.assign ((size_t) channelCount, ChannelState {});

    // After preparation the bell starts at its target, without a ramp.
    const double target = targetBaseGainDb();

    for (auto& s : states)
        s.baseGainDb = target;

    updateCoefficients();
    coefficientsNeedUpdate.store (false);
}

void LowEndStage::setHigh (bool shouldBeHigh) noexcept { high.store (shouldBeHigh); }

double LowEndStage::targetBaseGainDb() const noexcept { return high.load() ? baseGainHighDb : baseGainNormalDb; }

void LowEndStage::designBandPass (double f, double r, double bandQ, BiquadCoefficients& out) noexcept
{
    f = std::fmin (std::fmax (f, 20.0), 0.49 * r);
    const double w0 = twoPi * f / r;
    const double alpha = std::sin (w0) / (2.0 * bandQ);
    const double a0 = 1.0 + alpha;

    out.b0 = alpha / a0;
    out.b1 = 0.0;
    out.b2 = -alpha / a0;
    out.a1 = -2.0 * std::cos (w0) / a0;
    out.a2 = (1.0 - alpha) / a0;
}

void LowEndStage::updateCoefficients() noexcept
{
    designBandPass (frequency, rate, q, band);

    // The bell shares the band-pass's clamped centre.
    const double w0 = twoPi * std::fmin (std::fmax (frequency, 20.0), 0.49 * rate) / rate;
    bellCos = std::cos (w0);
    bellAlpha = std::sin (w0) / (2.0 * q);

    attackCoefficient = std::exp (-1.0 / (std::max (attackTime, 1e-5) * rate));
    releaseCoefficient = std::exp (-1.0 / (std::max (releaseTime, 1e-5) * rate));
    threshold = std::max (1e-6, juce::Decibels::decibelsToGain (thresholdDb));
    baseGainCoefficient = std::exp (-1.0 / (0.015 * rate));
    dcCoefficient = std::exp (-twoPi * 8.0 / rate);
    tanhBias = std::tanh (saturationBias);
}

void LowEndStage::process (juce::AudioBuffer<double>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), (int) states.size());
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    if (coefficientsNeedUpdate.exchange (false))
        updateCoefficients();

    const double target = targetBaseGainDb();
    const BiquadCoefficients bp = band;
    const double cw = bellCos, alpha = bellAlpha;
    const double attack = attackCoefficient, release = releaseCoefficient;
    const double thr = threshold;
    const double k = baseGainCoefficient, d = dcCoefficient;
    const double drv = saturationDrive, bias = saturationBias, tb = tanhBias;
    const double lift = envelopeLiftDb;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& st = states[(size_t) ch];
        double* samples = buffer.getWritePointer (ch);

        BiquadState bs = st.band, bell = st.bell;
        double e = st.envelope, gain = st.baseGainDb, sPrev = st.previousError, u = st.dcBlocked;

        for (int i = 0; i < numSamples; ++i)
        {
            const double x = samples[i];
            const double b = processBiquad (bp, bs, x);
            const double mag = std::abs (b);

            e = mag > e ? attack * e + (1.0 - attack) * mag : release * e + (1.0 - release) * mag;

            const double level = juce::jlimit (0.0, 1.0, e / thr);
            const double y = level * level * (3.0 - 2.0 * level);

            gain = k * gain + (1.0 - k) * target;

            // The bell is redesigned every sample as its gain follows the band.
            const double A = std::pow (10.0, (gain + lift * y) / 40.0);
            const double n = 1.0 / (1.0 + alpha / A);
            BiquadCoefficients bc;
            bc.b0 = (1.0 + alpha * A) * n;
            bc.b1 = -2.0 * cw * n;
            bc.a1 = bc.b1;
            bc.b2 = (1.0 - alpha * A) * n;
            bc.a2 = (1.0 - alpha / A) * n;
            const double shaped = processBiquad (bc, bell, x);

            const double s = (std::tanh (drv * b + bias) - tb) / drv - b;
            u = d * u + (s - sPrev);
            sPrev = s;

            samples[i] = shaped + u * (1.0 - 0.5 * y * y * y);
        }

        st.band = bs;
        st.bell = bell;
        st.envelope = e;
        st.baseGainDb = gain;
        st.previousError = sPrev;
        st.dcBlocked = u;
    }
}
