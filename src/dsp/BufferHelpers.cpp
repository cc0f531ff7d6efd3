/*
 * Copies audio between buffers and across sample precisions, and scales it in place. Both copies
 * into a double buffer size it first, while the narrowing copy leaves the float buffer's size
 * alone and writes only where the two buffers overlap.
 */
#include "dsp/BufferHelpers.h"

void copyBufferResizing (const juce::AudioBuffer<double>& source, juce::AudioBuffer<double>& destination)
{
    if (&source == &destination)
        return;

    // makeCopyOf resizes without reallocating when it fits and follows the
    // cleared-state rule: a clear source only clears a destination that is
    // not clear already.
    destination.makeCopyOf (source, true);
}

void applyGainToAllChannels (juce::AudioBuffer<double>& buffer, double gain) noexcept
{
    // Asking for a write pointer drops the buffer's cleared mark, so leaving early keeps that mark
    // for later steps.
    if (buffer.hasBeenCleared())
        return;

    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, n);
}

void copyToDoubleBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<double>& destination)
{
    const int channels = source.getNumChannels();
    const int n = source.getNumSamples();
    // Old contents are neither kept nor zeroed, so each path below must fill or clear the whole
    // destination.
    destination.setSize (channels, n, false, false, true);

    if (source.hasBeenCleared())
    {
        destination.clear();
        return;
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* src = source.getReadPointer (ch);
        double* dst = destination.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            dst[i] = (double) src[i];
    }
}

void copyFromDoubleBuffer (const juce::AudioBuffer<double>& source, juce::AudioBuffer<float>& destination,
                           int numChannels, int numSamples) noexcept
{
    // Asking for two channels from a mono source writes channel 0 only; the destination's channel
    // 1 keeps what it held.
    const int channels = juce::jmin (numChannels, source.getNumChannels(), destination.getNumChannels());
    const int n = juce::jmin (numSamples, source.getNumSamples(), destination.getNumSamples());

    for (int ch = 0; ch < channels; ++ch)
    {
        const double* src = source.getReadPointer (ch);
        float* dst = destination.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            dst[i] = (float) src[i];
    }
}
