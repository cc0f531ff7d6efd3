#include "dsp/GainRamp.h"

void GainRamp::process (juce::AudioBuffer<double>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (n < 1)
        return;

    const double targetGain = target.load();
    const double start = last.load() * scale;
    const double end = targetGain * scale;
    const double step = (end - start) / (double) (float) n;

    if (! buffer.hasBeenCleared())
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            double* data = buffer.getWritePointer (ch);

            if (step == 0.0)
            {
                juce::FloatVectorOperations::multiply (data, start, n);
                continue;
            }

            double gain = start;
            for (int i = 0; i < n; ++i)
            {
                data[i] *= gain;
                gain += step;
            }
        }
    }

    // The next block starts where this one was heading, even if the target
    // moved meanwhile: that move is ramped in the next block.
    last.exchange (targetGain);
}
