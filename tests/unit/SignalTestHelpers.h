#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Test signals and measurements shared by the stage tests.
namespace SignalTestHelpers
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    // Runs a mono signal through a stage (every channel gets the same input) in
    // blocks of the given size and returns channel 0. `process` takes the block.
    template <typename Process>
    std::vector<double> runInBlocks (Process&& process, const std::vector<double>& input, int channels, int blockSize)
    {
        std::vector<double> out (input.size());
        juce::AudioBuffer<double> buffer (channels, blockSize);

        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            const int n = (int) std::min<size_t> ((size_t) blockSize, input.size() - start);
            buffer.setSize (channels, n, false, false, true);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, input[start + (size_t) i]);

            process (buffer);

            for (int i = 0; i < n; ++i)
                out[start + (size_t) i] = buffer.getSample (0, i);
        }

        return out;
    }

    inline std::vector<double> sine (double amplitude, double frequency, double rate, int length, double offset = 0.0)
    {
        std::vector<double> x ((size_t) length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = offset + amplitude * std::sin (2.0 * pi * frequency * i / rate);
        return x;
    }

    // Amplitude of one frequency over [start, start + length), by correlation.
    inline double toneAmplitude (const std::vector<double>& y, double frequency, double rate, int start, int length)
    {
        double re = 0.0, im = 0.0;
        for (int i = start; i < start + length; ++i)
        {
            const double w = 2.0 * pi * frequency * i / rate;
            re += y[(size_t) i] * std::cos (w);
            im += y[(size_t) i] * std::sin (w);
        }
        return 2.0 * std::sqrt (re * re + im * im) / length;
    }

    inline double toDb (double gain) { return 20.0 * std::log10 (gain); }
}
