#pragma once

#include <JuceHeader.h>

#include "presets/PresetBrowserActions.h"
#include "presets/PresetFileOperations.h"
#include "processor/PlatformTrash.h"

class MPresetManager;

// Connects the browser's save, rename, delete and new-folder flows to the
// preset manager: its list and selection, its state, its panels and the
// notifier. The manager owns one and forwards its buttons, panel
// confirmations and Ctrl+S to `actions`.
class PresetBrowserConnection : private PresetBrowserActions::Host
{
public:
    explicit PresetBrowserConnection (MPresetManager& manager);
    ~PresetBrowserConnection() override;

    PlatformTrash trash;
    PresetFileOperations operations;
    PresetBrowserActions actions;

private:
    bool hasSelectedRow() override;
    juce::File getSelectedFile() override;
    juce::File getCurrentFolder() override;
    juce::String getCurrentPresetName() override;
    juce::String getCurrentPresetNote() override;
    void setStateNote (const juce::String& note) override;
    juce::MemoryBlock copyState() override;
    bool isCurrentPreset (const juce::File& preset) override;
    void makeCurrentPreset (const juce::File& preset) override;
    bool isPanelVisible (PresetBrowserActions::Panel panel) override;
    void hidePanel (PresetBrowserActions::Panel panel) override;
    void showQuestion (PresetBrowserActions::Panel panel, const juce::String& text, bool noticeOnly) override;
    void showNamePanel (PresetBrowserActions::Panel panel, const juce::String& name, const juce::String& note) override;
    void notify (const juce::String& title, const juce::String& message) override;
    void presetWritten (const juce::File& preset) override;
    void presetRenamed (const juce::File& from, const juce::File& to) override;
    void presetDeleted (const juce::File& preset) override;
    void folderChanged (const juce::File& folderToShow) override;

    juce::Component* panelFor (PresetBrowserActions::Panel panel);
    void selectRow (const juce::File& file, bool scroll);

    MPresetManager& manager;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserConnection)
};
