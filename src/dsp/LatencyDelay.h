#pragma once

#include <JuceHeader.h>
#include <vector>

// Two-channel integer delay line that keeps dry, bypass and key signals
// aligned with the oversampling latency.
class LatencyDelay
{
public:
    explicit LatencyDelay (int maximumDelay);

    void prepare (const juce::dsp::ProcessSpec& spec);

    // channel 0, 1, or -1 for both; negative delays give 0, long ones size - 1.
    void setDelay (double samples, int channel);

    void pushSample (int channel, double value) noexcept;
    double popSample (int channel, double delaySamples = -1.0) noexcept;

    // Delays channels 0 and 1 of the buffer in place; never touches a channel
    // the line was not prepared for, nor channels from 2 on.
    void processBuffer (juce::AudioBuffer<double>& buffer) noexcept;

    void reset() noexcept;

    int getSize() const noexcept { return size; }
    int getNumChannels() const noexcept { return buffer.getNumChannels(); }
    int getDelay (int channel) const noexcept { return intDelay[(size_t) juce::jlimit (0, 1, channel)]; }

private:
    double sampleRate = 44100.0;
    juce::AudioBuffer<double> buffer;
    std::vector<int> writePos, readPos;
    double delay[2] { 0.0, 0.0 };
    int intDelay[2] { 0, 0 };
    int size = 4;
};
