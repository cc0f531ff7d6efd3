#pragma once

#include <JuceHeader.h>
#include <atomic>

// Linear per-block gain ramp (Trim In, Trim Out). The target may be written
// from any thread; process() runs on the audio thread and ramps each block
// from the last applied gain to the target.
class GainRamp
{
public:
    GainRamp() = default;

    // The next block ramps from the last gain to this one.
    void setTarget (double gain) noexcept { target.exchange (gain); }

    // The next block runs at this gain without a ramp.
    void jumpTo (double gain) noexcept
    {
        target.exchange (gain);
        last.exchange (gain);
    }

    void process (juce::AudioBuffer<double>& buffer) noexcept;

    double getTarget() const noexcept { return target.load(); }
    double getLastGain() const noexcept { return last.load(); }

private:
    double scale = 1.0;
    std::atomic<double> target { 1.0 };
    std::atomic<double> last { 1.0 };
};
