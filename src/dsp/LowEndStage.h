#pragma once

#include <JuceHeader.h>

// Low-end bell and saturation after the compressor (placeholder: passes audio
// through until the real stage lands; the interface is final).
class LowEndStage
{
public:
    LowEndStage() = default;

    void prepare (double, int, int) {}
    void setHigh (bool) {}
    void process (juce::AudioBuffer<double>&) {}
};
