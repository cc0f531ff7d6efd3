#pragma once

#include <JuceHeader.h>

// Input saturator with air shelf (placeholder: passes audio through with no
// latency until the real stage lands; the interface is final).
class AirSaturator
{
public:
    AirSaturator() = default;

    void prepare (double, int, int) {}
    void setShelfGain (double) {}
    void processBuffer (juce::AudioBuffer<double>&) {}
    int getLatencySamples() const noexcept { return 0; }
    void reset() {}
};
