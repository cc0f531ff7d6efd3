#pragma once

#include <JuceHeader.h>
#include <functional>

#include "browser/FolderDropHandler.h"

// The preset browser's drops: what PresetDragAndDrop does on disk below the
// presets folder, with its messages shown through the PresetNotifier.
class PresetDropHandler : public FolderDropHandler
{
public:
    // owner: the browser whose destruction closes the boxes this shows.
    PresetDropHandler (juce::File presetsRoot, const void* owner);

    bool isInterestedInDragSource (const juce::var& description, const juce::File& target) override;
    bool isInterestedInFileDrag (const juce::StringArray& files, const juce::File& target) override;
    Outcome drop (const juce::var& description, const juce::File& target, bool copy) override;
    Outcome importFiles (const juce::StringArray& files, const juce::File& target) override;
    void showMessage (const juce::String& title, const juce::String& message) override;

    // Told of every folder or preset that a drop moved (PresetDragAndDrop::onMoved).
    std::function<void (const juce::File& from, const juce::File& to)> onMoved;

private:
    juce::File root;
    const void* owner;
};
