#pragma once

#include <JuceHeader.h>

// The "Mix" stage: blends a dry signal with the wet signal held in the
// stage's own buffer, through JUCE's dry/wet mixer (linear rule, 0.05 s gain
// ramps, no dry delay: the engine aligns the dry signal itself).
class MixStage
{
public:
    MixStage();

    void prepare (const juce::dsp::ProcessSpec& spec);

    // x is the dry fraction (Mix / 100): wet proportion = clamp (1 - x, 0, 1),
    // worked out in single precision. Audio thread (the engine applies its
    // settings at the start of a block).
    void setWetMix (float dryFraction);

    // Mixes the target (taken as the dry signal) with the wet buffer and
    // leaves the result in the target. With the wet buffer itself as the
    // target the wet signal is blended with itself.
    void process (juce::AudioBuffer<double>& target);

    juce::AudioBuffer<double>& getWetBuffer() noexcept { return wetBuffer; }
    double getWetProportion() const noexcept { return wetProportion; }

private:
    juce::AudioBuffer<double> wetBuffer { 1, 4096 };
    juce::dsp::DryWetMixer<double> mixer;
    double wetProportion = 1.0;
    int preparedChannels = 0;
    int preparedBlock = 0;
};
