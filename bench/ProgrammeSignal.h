#pragma once

#include <JuceHeader.h>
#include <cmath>

namespace ProgrammeSignal
{
    // A busy programme-like signal: three tones under a moving envelope plus
    // a little noise, peaking around -6 dBFS, the second channel 0.9 times
    // the first. Four seconds, looped by the benchmarks.
    inline juce::AudioBuffer<double> make (double rate, int numChannels = 2)
    {
        const int length = (int) (4.0 * rate);
        juce::AudioBuffer<double> signal (numChannels, length);
        juce::Random random (417);
        constexpr double twoPi = juce::MathConstants<double>::twoPi;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double envelope = 0.55 + 0.45 * std::sin (twoPi * 1.7 * t);
            const double tones = 0.25 * std::sin (twoPi * 110.0 * t) + 0.15 * std::sin (twoPi * 440.0 * t)
                + 0.08 * std::sin (twoPi * 1830.0 * t);
            for (int c = 0; c < numChannels; ++c)
                signal.setSample (c, i,
                                  envelope * tones * (c == 0 ? 1.0 : 0.9) + 0.01 * (2.0 * random.nextDouble() - 1.0));
        }
        return signal;
    }
}
