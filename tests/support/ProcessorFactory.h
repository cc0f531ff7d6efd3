#pragma once

#include <JuceHeader.h>
#include <memory>

#include "processor/PluginProcessor.h"

// Creates a processor as the given wrapper would (VST3 unless said otherwise).
inline std::unique_ptr<PluginProcessor> makeProcessor (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

inline juce::RangedAudioParameter& parameterOf (PluginProcessor& p, const juce::String& id)
{
    auto* param = p.getValueTreeState().getParameter (id);
    if (param == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *param;
}

// Sets a parameter to a plain value as a host would.
inline void setPlain (PluginProcessor& p, const juce::String& id, float plain)
{
    auto& param = parameterOf (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (plain));
}
