#pragma once

#include <JuceHeader.h>

class PluginProcessor;

// Processor-side owner of the presets folder:
// <common documents>/Quorix/K417 VRT Tavro/Presets.
class PresetList
{
public:
    PresetList();   // creates the presets folder when it is missing
    ~PresetList();

    const juce::File& getPresetsFolder() const noexcept { return presetsFolder; }

    void setValueTreeState (juce::AudioProcessorValueTreeState* s) noexcept { valueTreeState = s; }
    void setUndoManager (juce::UndoManager* u) noexcept { undoManager = u; }

    // Writes the Default preset when it is missing and loads it into the processor.
    void scanPresetFiles (PluginProcessor& processor);

private:
    juce::File presetsFolder;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::UndoManager* undoManager = nullptr;
};
