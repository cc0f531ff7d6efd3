/*
 * Averages the power of a signal per frequency bin, reduces a band of that spectrum to one mean,
 * and turns a power ratio into decibels. The power is not scaled by window or frame size, so
 * compare spectra made with the same order.
 */
#pragma once

#include <JuceHeader.h>

#include <cmath>
#include <vector>

// Averaged power spectra for the engine's and the noise source's tests.
namespace BandPowerHelpers
{
    // Mean power per bin (Hann-windowed frames of 2^order samples, no overlap).
    inline std::vector<double> averagePowerSpectrum (const std::vector<double>& signal, int order = 12)
    {
        const int size = 1 << order;
        juce::dsp::FFT fft (order);
        // The transform works in place and needs room for twice the frame size.
        std::vector<float> frame ((size_t) (2 * size));
        std::vector<double> power ((size_t) (size / 2 + 1), 0.0);
        int frames = 0;

        // An incomplete last frame is dropped; a signal shorter than one frame gives all zeros.
        for (size_t start = 0; start + (size_t) size <= signal.size(); start += (size_t) size)
        {
            for (int i = 0; i < size; ++i)
            {
                const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size);
                frame[(size_t) i] = (float) (signal[start + (size_t) i] * window);
            }
            std::fill (frame.begin() + size, frame.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform (frame.data());

            for (int k = 0; k <= size / 2; ++k)
                power[(size_t) k] += (double) frame[(size_t) k] * (double) frame[(size_t) k];
            ++frames;
        }

        for (auto& p : power)
            p /= juce::jmax (1, frames);
        return power;
    }

    // Mean power per bin between two frequencies.
    inline double bandPower (const std::vector<double>& spectrum, double rate, double lowHz, double highHz)
    {
        // Undoes size / 2 + 1: 2049 bins mean 4096 samples.
        const int size = (int) (spectrum.size() - 1) * 2;
        // Starts at bin 1 to keep out DC. At 48000 Hz and 4096 samples, 1000 Hz falls at 85.3 and
        // gives 86.
        const int first = juce::jmax (1, (int) std::ceil (lowHz * size / rate));
        const int last = juce::jmin ((int) spectrum.size() - 1, (int) std::floor (highHz * size / rate));
        double sum = 0.0;
        for (int k = first; k <= last; ++k)
            sum += spectrum[(size_t) k];
        // A band without bins gives 0.
        return sum / juce::jmax (1, last - first + 1);
    }

    inline double decibels (double powerRatio) { return 10.0 * std::log10 (powerRatio); }
}
