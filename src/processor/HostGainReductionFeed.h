#pragma once

#include <functional>

// Turns the engine's host gain-reduction peaks into what the host is shown,
// once per tick of the processor's host timer. The peaks come through a
// function so that the source can be replaced (the processor reads its engine).
class HostGainReductionFeed
{
public:
    // The deepest reduction of each channel since the last take, in dB (0 or
    // negative); taking them starts both afresh.
    struct Peaks
    {
        float left = 0.0f, right = 0.0f;
    };
    using PeakSource = std::function<Peaks()>;

    explicit HostGainReductionFeed (PeakSource source);

    void setPeakSource (PeakSource source);

    // Takes the peaks: the reduction as a positive number of dB, at most 35,
    // and 0 while bypassed (the peaks are taken all the same).
    float takeReduction (bool bypassed);

    // The normalised value of the host's "Gain Reduction" meter parameter.
    // VST3 hosts get one minus the linear gain; the AAX meter reads the
    // reduction over 35 dB with the skew 0.43.
    static float toVST3Value (float reductionDb);
    static float toMeterValue (float reductionDb);

    static constexpr float maximumReductionDb = 35.0f;

private:
    PeakSource source;
};
