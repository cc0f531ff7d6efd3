/*
 * Delays each channel by a whole number of samples in a ring buffer whose write and read positions
 * step backwards. A sample pushed d steps ago therefore lies d places above the read position, and
 * a new delay only changes that offset. Each push needs one matching pop on the same channel, push
 * first, to keep the positions in step; processBuffer() does the same for a whole block. prepare()
 * has to come before setDelay(), as it zeroes the delays.
 */
#include "dsp/LatencyDelay.h"

LatencyDelay::LatencyDelay (int maximumDelay) : size (juce::jmax (maximumDelay + 1, 4)) {}

void LatencyDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // One second of samples replaces the constructor's size, and setDelay() clamps to the new one.
    size = juce::jmax (1, (int) spec.sampleRate);
    const int channels = (int) spec.numChannels;
    buffer.setSize (channels, size);
    buffer.clear();
    writePos.assign ((size_t) channels, 0);
    readPos.assign ((size_t) channels, 0);
    delay[0] = delay[1] = 0.0;
    intDelay[0] = intDelay[1] = 0;
}

void LatencyDelay::setDelay (double samples, int channel)
{
    const double d = samples < 0.0 ? 0.0 : juce::jmin (samples, (double) (size - 1));
    for (int c = 0; c < 2; ++c)
    {
        if (channel == -1 || channel == c)
        {
            delay[c] = d;
            // The fraction is dropped: 10.7 gives 10.
            intDelay[c] = (int) d;
        }
    }
}

void LatencyDelay::pushSample (int channel, double value) noexcept
{
    if (! juce::isPositiveAndBelow (channel, buffer.getNumChannels()))
        return;

    auto& w = writePos[(size_t) channel];
    buffer.setSample (channel, w, value);
    w = (w + size - 1) % size;
}

double LatencyDelay::popSample (int channel, double delaySamples) noexcept
{
    if (delaySamples >= 0.0)
        setDelay (delaySamples, channel);

    // A channel the line was not prepared for has no storage.
    if (! juce::isPositiveAndBelow (channel, buffer.getNumChannels()))
        return 0.0;

    auto& r = readPos[(size_t) channel];
    // Channels from 2 on share channel 1's delay.
    const double result = buffer.getSample (channel, (r + intDelay[juce::jmin (channel, 1)]) % size);
    r = (r + size - 1) % size;
    return result;
}

void LatencyDelay::processBuffer (juce::AudioBuffer<double>& io) noexcept
{
    const int channels = juce::jmin (2, io.getNumChannels(), buffer.getNumChannels());
    const int n = io.getNumSamples();

    // pushSample() then popSample() for every sample, with the positions
    // stepped by a compare instead of a division: both stay in 0 .. size - 1
    // and the delay is at most size - 1.
    for (int c = 0; c < channels; ++c)
    {
        auto* data = io.getWritePointer (c);
        auto* line = buffer.getWritePointer (c);
        const int d = intDelay[c];
        int w = writePos[(size_t) c], r = readPos[(size_t) c];

        for (int i = 0; i < n; ++i)
        {
            line[w] = data[i];
            w = w == 0 ? size - 1 : w - 1;

            // With size 4, r = 3 and d = 1, at is 4 and wraps to 0, the slot written one sample
            // earlier.
            const int at = r + d;
            data[i] = line[at >= size ? at - size : at];
            r = r == 0 ? size - 1 : r - 1;
        }

        writePos[(size_t) c] = w;
        readPos[(size_t) c] = r;
    }
}

void LatencyDelay::reset() noexcept
{
    // Both positions restart together; the delays stay set.
    std::fill (writePos.begin(), writePos.end(), 0);
    std::fill (readPos.begin(), readPos.end(), 0);
    buffer.clear();
}
