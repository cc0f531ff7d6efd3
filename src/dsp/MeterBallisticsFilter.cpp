/*
 * Smooths a level with a one-pole filter that picks its coefficient by whether the input is above
 * the state. prepare() and the time setters recompute both coefficients, so processSample() needs
 * no exponentials.
 */
#include "dsp/MeterBallisticsFilter.h"

#include <cmath>

MeterBallisticsFilter::MeterBallisticsFilter()
    : exponentFactor (-2.0 * juce::MathConstants<double>::pi * (double) cornerFrequency / sampleRate)
{
    updateCoefficients();
}

void MeterBallisticsFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    state = 0.0f;
    updateCoefficients();
}

void MeterBallisticsFilter::updateCoefficients()
{
    exponentFactor =
        sampleRate > 0.0 ? -2.0 * juce::MathConstants<double>::pi * (double) cornerFrequency / sampleRate : 0.0;
    // At 44100 Hz the factor is about -0.1425, so 1 ms gives exp (-0.1425) = 0.867. A time below
    // 0.001 gives 0, which follows the input at once.
    attackCoefficient = attackTime < 0.001 ? 0.0 : std::exp (exponentFactor / attackTime);
    releaseCoefficient = releaseTime < 0.001 ? 0.0 : std::exp (exponentFactor / releaseTime);
}

void MeterBallisticsFilter::setAttackTime (double ms)
{
    attackTime = ms;
    updateCoefficients();
}

void MeterBallisticsFilter::setReleaseTime (double ms)
{
    releaseTime = ms;
    updateCoefficients();
}

double MeterBallisticsFilter::processSample (double x) noexcept
{
    const double y = levelType == rmsType ? x * x : std::abs (x);
    const double c = y > (double) state ? attackCoefficient : releaseCoefficient;
    const double result = y + ((double) state - y) * c;
    state = (float) result;
    // In RMS type the state stays in power; only the returned value is a root.
    return levelType == rmsType ? std::sqrt (result) : result;
}
