#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <functional>

class PluginProcessor;

// The level providers the panel hands to its meters. Each reads only the
// values the processor publishes in atomic cells, takes no lock and writes
// nothing the audio thread writes. All return dB.
class MeterProviders
{
public:
    using Provider = std::function<float()>;

    // VU face: the floor -63 while bypassed; otherwise both block averages of
    // the side are consumed (left, then right, even in mono) and the left one
    // (mono) or the mean of both is returned.
    static float vuInputLevel (PluginProcessor& processor);
    static float vuOutputLevel (PluginProcessor& processor);

    // Peak face: the left peak level, or for a stereo instance the larger of left and right.
    static float peakInputLevel (const PluginProcessor& processor);
    static float peakOutputLevel (const PluginProcessor& processor);

    // Gain reduction (0 or negative dB): the strongest reduction of that
    // channel since the previous read; the read clears it.
    static float grLevelLeft (PluginProcessor& processor);
    static float grLevelRight (PluginProcessor& processor);

    // The same as callables over a processor that outlives them.
    static Provider vuInput (PluginProcessor& p)
    {
        return [&p] { return vuInputLevel (p); };
    }
    static Provider vuOutput (PluginProcessor& p)
    {
        return [&p] { return vuOutputLevel (p); };
    }
    static Provider peakInput (PluginProcessor& p)
    {
        return [&p] { return peakInputLevel (p); };
    }
    static Provider peakOutput (PluginProcessor& p)
    {
        return [&p] { return peakOutputLevel (p); };
    }
    static Provider grLeft (PluginProcessor& p)
    {
        return [&p] { return grLevelLeft (p); };
    }
    static Provider grRight (PluginProcessor& p)
    {
        return [&p] { return grLevelRight (p); };
    }

    // The "Trim In" value the IO meter's bar adds, and the prepared channel
    // count the GR meter follows.
    static const std::atomic<float>* trimIn (PluginProcessor& p);
    static std::function<int()> channelCount (const PluginProcessor& p);

    MeterProviders() = delete;
};
