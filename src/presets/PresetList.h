#pragma once

#include <JuceHeader.h>

#include "processor/PresetStore.h"

// Processor-side owner of the presets folder,
// <common documents>/Quorix/K417 VRT Tavro/Presets, and the rules for the
// preset files in it.
//
// File names are taken with juce::File's own name functions: on this platform
// the backslash is an ordinary character, not a separator. Extensions and the
// Default preset's name are compared ignoring letter case, as on the file
// systems the presets are shared with.
class PresetList : public PresetStore
{
public:
    PresetList(); // creates the presets folder when it is missing
    ~PresetList() override;

    const juce::File& getPresetsFolder() const noexcept override { return presetsFolder; }

    void setValueTreeState (juce::AudioProcessorValueTreeState* s) noexcept override { valueTreeState = s; }
    void setUndoManager (juce::UndoManager* u) noexcept override { undoManager = u; }

    // Writes the Default preset when it is missing and loads it into the processor.
    void scanPresetFiles (PresetStateTarget& owner) override;

    // Returns the list of full preset paths, with the Default preset's path
    // appended when it had to be written: then the live state gets the entries
    // presetname "Default", wwidth 765 and wheight 562, and the file the whole
    // state. The caller holds the processor's state lock.
    juce::StringArray ensureDefaultPreset (juce::StringArray presetPaths);

    // Every preset file below the presets folder, at any depth, in the order of
    // the walk; names beginning with a dot are left out. Linked folders are
    // walked like real ones, each real folder once (so a link back up the tree
    // ends the descent), and only folders and files that isInsidePresetsFolder
    // accepts are walked and listed, so every listed file is one that
    // getPresetFileForName accepts.
    juce::Array<juce::File> findPresetFiles() const;

    // The Default preset: "Default.K417Preset" directly in the presets folder,
    // that exact name first, else the first name equal to it ignoring case.
    // juce::File() when there is none. A file of that name in a sub-folder is
    // an ordinary user preset.
    juce::File findDefaultPresetFile() const override;

    // The preset file that a stored preset name (a path relative to the presets
    // folder, without the extension) stands for, or juce::File() when the name
    // is empty, absolute, contains a ".." part or names a file that
    // isInsidePresetsFolder refuses. A stored name is never trusted to point
    // anywhere else.
    juce::File getPresetFileForName (const juce::String& relativeName) const override;

    // Entries of the Default preset file (see DefaultPresetFile).
    juce::var getDefaultPresetValue (const juce::String& key, const juce::String& childType) const override;
    bool setDefaultPresetValue (const juce::var& value, const juce::String& key, const juce::String& childType,
                                const juce::var& valueForNewEntry) const override;

    // Whether the file or folder (existing or not) lies inside the presets
    // tree: isInsidePresetsTree (PresetStore) of this list's presets folder.
    bool isInsidePresetsFolder (const juce::File& file) const;

    // Whether the folder has a direct sub-folder that the browser's tree shows
    // (name not beginning with a dot, not hidden).
    static bool hasVisibleSubfolders (const juce::File& folder);

    // Whether an existing file (not a folder) has the base name "Default" in any
    // letter case, whatever its extension.
    static bool isDefaultPresetFile (const juce::File& file);

    // A preset file's name: the extension ".K417Preset" (any case), no leading dot.
    static bool isPresetFileName (const juce::String& fileName);

    // Replaces the file's whole content through a hidden temporary file beside
    // it that is moved over it once completely written and flushed to the
    // disk, so a failed write, a crash or a power loss leaves the old file
    // whole (replaceFileContentDurably). False when anything failed.
    static bool replaceFileContent (const juce::File& file, const juce::MemoryBlock& bytes);

    // "Default.K417Preset" (a function: the extension is a constant of another
    // file, whose initialisation order relative to this one is not fixed).
    static juce::String defaultPresetFileName();
    // The first file directly in the folder whose name is the Default preset's
    // file name in any letter case, else juce::File().
    static juce::File findDefaultNameInAnyCase (const juce::File& folder);

private:
    static juce::File pickDefault (const juce::Array<juce::File>& candidates);

    juce::File presetsFolder;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::UndoManager* undoManager = nullptr;
};
