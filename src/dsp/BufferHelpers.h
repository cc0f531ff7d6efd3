#pragma once

#include <JuceHeader.h>

// Buffer copies and gains shared by the engine and the processor.
//
// Copies keep juce::AudioBuffer's cleared-state rule: a source marked clear
// writes zeros (or nothing when the destination is marked clear as well).
// Resizing never reallocates when the destination's storage is large enough.

// Resizes the destination to the source's channels and samples and copies it.
void copyBufferResizing (const juce::AudioBuffer<double>& source, juce::AudioBuffer<double>& destination);

// Multiplies every sample of a buffer that is not marked clear by the gain.
// Unlike AudioBuffer::applyGain this also multiplies for gains of 1 and 0, so
// the result does not depend on the gain's value (a gain of 0 keeps NaNs and
// signs, a gain of 1 changes nothing by definition).
void applyGainToAllChannels (juce::AudioBuffer<double>& buffer, double gain) noexcept;

// Resizes the double buffer to the float buffer's channels and samples and
// widens every sample.
void copyToDoubleBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<double>& destination);

// Narrows the first channels and samples of the double buffer into the float
// buffer; both counts are limited to what the two buffers hold.
void copyFromDoubleBuffer (const juce::AudioBuffer<double>& source, juce::AudioBuffer<float>& destination,
                           int numChannels, int numSamples) noexcept;
