/*
 * Takes the two channel peaks from a replaceable source, reduces them to one positive dB figure
 * and maps such a figure onto a 0 to 1 scale in two ways.
 */
#include "processor/HostGainReductionFeed.h"

#include <JuceHeader.h>
#include <cmath>

HostGainReductionFeed::HostGainReductionFeed (PeakSource s) : source (std::move (s)) {}

void HostGainReductionFeed::setPeakSource (PeakSource s) { source = std::move (s); }

float HostGainReductionFeed::takeReduction (bool bypassed)
{
    const auto peaks = source != nullptr ? source() : Peaks {};

    // Comparisons rather than std::max, so that a NaN peak counts as nothing.
    float g = 0.0f;
    if (-peaks.left > g)
        g = -peaks.left;
    if (-peaks.right > g)
        g = -peaks.right;
    if (g > maximumReductionDb)
        g = maximumReductionDb;

    return bypassed ? 0.0f : g;
}

float HostGainReductionFeed::toVST3Value (float reductionDb)
{
    // 6 dB gives 1 - 0.501, about 0.5.
    return juce::jlimit (0.0f, 1.0f, 1.0f - std::pow (10.0f, -reductionDb / 20.0f));
}

float HostGainReductionFeed::toMeterValue (float reductionDb)
{
    // 17.5 dB is half of the range: 0.5 to the power 0.43 gives about 0.74.
    const juce::NormalisableRange<float> meterRange (0.0f, 1.0f, 0.00001f, 0.43f);
    return meterRange.convertTo0to1 (reductionDb / maximumReductionDb);
}
