#pragma once

#include <JuceHeader.h>
#include <memory>

class PresetStateTarget;

// The preset files as the processor and its editor reach them. The list that
// keeps them is built with the presets, on top of the processor's identifiers
// and state bytes, so the processor holds it through this face only and gets
// it from createPresetStore, which the presets define.
class PresetStore
{
public:
    virtual ~PresetStore() = default;

    virtual const juce::File& getPresetsFolder() const noexcept = 0;

    // Where the Default preset is written into the live state when it has to
    // be created.
    virtual void setValueTreeState (juce::AudioProcessorValueTreeState* state) noexcept = 0;
    virtual void setUndoManager (juce::UndoManager* undoManager) noexcept = 0;

    // Writes the Default preset when it is missing and loads it into the owner.
    virtual void scanPresetFiles (PresetStateTarget& owner) = 0;

    // The Default preset file, or juce::File() when there is none.
    virtual juce::File findDefaultPresetFile() const = 0;

    // The preset file a stored preset name stands for, or juce::File() when the
    // name could lead anywhere outside the presets folder.
    virtual juce::File getPresetFileForName (const juce::String& relativeName) const = 0;

    // One entry of the Default preset, read or written in the file itself.
    virtual juce::var getDefaultPresetValue (const juce::String& key, const juce::String& childType) const = 0;
    virtual bool setDefaultPresetValue (const juce::var& value, const juce::String& key, const juce::String& childType,
                                        const juce::var& valueForNewEntry) const = 0;

    // The one rule for what lies inside a presets tree, for every operation,
    // list and lookup on it, the browser's tree and list included:
    // - The path leads down from the presets folder (never the folder itself)
    //   by plain names: no empty, "." or ".." part, so it never leaves the
    //   tree by a parent step, and no name that the tree does not show (one
    //   beginning with a dot, which marks hidden files and folders here).
    // - Folders on the way may be symbolic links: a library of presets linked
    //   into the presets folder works like a real folder (the browser's tree
    //   cuts links that loop back). A linked folder that leads to the presets
    //   folder or to a folder above it is no part of the tree, nor is anything
    //   reached through it.
    // - A path that is itself a symbolic link to something other than a folder
    //   (a file or nothing) must lead to a place inside one of the folders on
    //   its way, and into none that the tree does not show, so no preset file
    //   is a door to a file the tree does not show.
    static bool isInsidePresetsTree (const juce::File& presetsFolder, const juce::File& file);
};

// The preset list; it creates the presets folder when it is missing.
std::unique_ptr<PresetStore> createPresetStore();
