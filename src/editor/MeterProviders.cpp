/*
 * Turns the processor's published readings into one dB figure per meter, folding left and right
 * together for the VU and peak faces and keeping them apart for gain reduction. VU and
 * gain-reduction reads consume what they return, so two meters polling the same one would take
 * values from each other.
 */
#include "editor/MeterProviders.h"

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

namespace
{
    int preparedChannels (const PluginProcessor& processor) { return processor.getPreparedChannels(); }

    bool isBypassed (PluginProcessor& processor)
    {
        const auto* bypass = processor.getValueTreeState().getRawParameterValue (qx_k417_bypass_b);
        // A missing parameter counts as not bypassed, and any value other than zero counts as
        // bypassed.
        return bypass != nullptr && bypass->load (std::memory_order_relaxed) != 0.0f;
    }

    float vuLevel (PluginProcessor& processor, bool input)
    {
        if (isBypassed (processor))
            return (float) ProcessorMeters::publishedFloor;

        // Both averages are taken, so that a mono instance leaves no stale
        // right-hand value behind for a later stereo read.
        const double left = processor.takeBlockAverage (input, 0);
        const double right = processor.takeBlockAverage (input, 1);
        // The mean is taken of the dB figures themselves: -10 and -20 give -15.
        return (float) (preparedChannels (processor) == 1 ? left : 0.5 * (left + right));
    }

    float peakLevel (const PluginProcessor& processor, bool input)
    {
        const double left = processor.getPeakLevel (input, 0);
        // The right channel is not read for a mono instance.
        if (preparedChannels (processor) == 1)
            return (float) left;
        return (float) juce::jmax (left, processor.getPeakLevel (input, 1));
    }
}

float MeterProviders::vuInputLevel (PluginProcessor& processor) { return vuLevel (processor, true); }
float MeterProviders::vuOutputLevel (PluginProcessor& processor) { return vuLevel (processor, false); }
float MeterProviders::peakInputLevel (const PluginProcessor& processor) { return peakLevel (processor, true); }
float MeterProviders::peakOutputLevel (const PluginProcessor& processor) { return peakLevel (processor, false); }

float MeterProviders::grLevelLeft (PluginProcessor& processor) { return processor.takeGainReductionLeft(); }

float MeterProviders::grLevelRight (PluginProcessor& processor) { return processor.takeGainReductionRight(); }

const std::atomic<float>* MeterProviders::trimIn (PluginProcessor& p)
{
    return p.getValueTreeState().getRawParameterValue (qx_k417_inout_s);
}

std::function<int()> MeterProviders::channelCount (const PluginProcessor& p)
{
    // The count is read afresh on each call, so a meter follows a later change of layout.
    return [&p] { return p.getPreparedChannels(); };
}
