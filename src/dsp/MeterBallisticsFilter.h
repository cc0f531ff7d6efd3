#pragma once

#include <JuceHeader.h>

// One-pole ballistics filter of one meter channel, shared by the processor's
// VU references and the editor's needles and lamps. It works on power (RMS
// type) or on magnitude (peak type) and has separate rise and fall times.
class MeterBallisticsFilter
{
public:
    static constexpr int rmsType = 1;
    static constexpr int peakType = 0;

    MeterBallisticsFilter();

    // Only the sample rate of the ProcessSpec is used.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void updateCoefficients();

    // Times in milliseconds of the filter's formula; each updates the coefficients.
    void setAttackTime (double ms);
    void setReleaseTime (double ms);
    void setLevelType (int type) noexcept { levelType = type; }

    double processSample (double x) noexcept;
    void reset() noexcept { state = 0.0f; }

    double getAttackCoefficient() const noexcept { return attackCoefficient; }
    double getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    float getState() const noexcept { return state; }

private:
    float cornerFrequency = 1000.0f;
    float state = 0.0f;
    double sampleRate = 44100.0;
    double exponentFactor;
    double attackTime = 1.0, releaseTime = 100.0;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0;
    int levelType = rmsType;
};
