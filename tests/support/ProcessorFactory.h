#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>
#include <memory>

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

// Creates a processor as the given wrapper would (VST3 unless said otherwise).
inline std::unique_ptr<PluginProcessor>
makeProcessor (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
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

// Mono or stereo main and side-chain inputs and output, prepared at 44.1 kHz.
inline void prepareWithChannels (PluginProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (44100.0, 512);
}

// Writes a preset file below root (relativePath without the extension) holding
// the processor's current state with the output gain set to outValue; the
// processor keeps its own output gain.
inline juce::File writePresetWithOut (PluginProcessor& p, const juce::File& root, const juce::String& relativePath,
                                      float outValue)
{
    auto file = root.getChildFile (relativePath + presetExtension);
    file.getParentDirectory().createDirectory();
    const auto old = p.getValueTreeState().getParameter (qx_k417_out_s)->getValue();
    setPlain (p, qx_k417_out_s, outValue);
    juce::MemoryBlock bytes;
    p.copyStateToMemory (bytes);
    p.getValueTreeState().getParameter (qx_k417_out_s)->setValueNotifyingHost (old);
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}
