#pragma once

#include <JuceHeader.h>
#include <functional>

#include "presets/PresetFileOperations.h"

// Drags of folders and presets inside the browser, and preset files dropped
// from the system, onto folders of the tree: the drag descriptions, which
// folder accepts what, and what a drop does on disk. The tree items call
// these with their own folder as the target and show the Result's message
// when it has one.
//
// The descriptions are the browser's (PresetDragDescription).
class PresetDragAndDrop
{
public:
    using Result = PresetFileOperations::Result;

    // Targets and sources must lie inside this folder.
    explicit PresetDragAndDrop (juce::File presetsRoot);
    ~PresetDragAndDrop();

    // Told of every folder or preset that a drop moved (never of copies), with
    // its old and its new path, right after it moved.
    std::function<void (const juce::File& from, const juce::File& to)> onMoved;

    // A folder accepts another folder unless it is that folder or lies inside
    // it (compared by resolved paths, so a link can't smuggle a folder into
    // its own sub-folder); it accepts presets when every one is an existing
    // ".K417Preset" file other than a Default preset. Shift makes no
    // difference here.
    bool isInterestedInDragSource (const juce::var& description, const juce::File& target) const;

    // Files from the system: the same rules as for presets.
    bool isInterestedInFileDrag (const juce::StringArray& files, const juce::File& target) const;

    // Moves (or with copy, copies) the folder into the target. A file or folder
    // of its name already there gives the name-clash box and changes nothing.
    // Copies never follow symbolic links (a link is copied as the link). A
    // folder that is a link moves as the link and still leads where it led,
    // also when its target is written relative to it.
    Result dropFolder (const juce::File& source, const juce::File& target, bool copy) const;

    // Moves or copies each preset into the target; presets whose name is taken
    // there stay where they are and the others go. A preset from outside the
    // presets tree is always copied; a preset that is a link moves as the link
    // and still leads where it led. Result::changed tells whether to
    // refresh, which the browser does in any case.
    Result dropPresets (const juce::Array<juce::File>& presets, const juce::File& target, bool copy) const;

    // A drop of either kind of description.
    Result drop (const juce::var& description, const juce::File& target, bool copy) const;

    // Copies files from the system into the target, never moving them.
    Result importFiles (const juce::StringArray& files, const juce::File& target) const;

    // Recursive copy into a new folder: symbolic links are copied as links,
    // nothing existing is replaced, and it stops at the first failure.
    static bool copyFolder (const juce::File& source, const juce::File& destination);

    static const char* const copyFolderTitle;
    static const char* const moveFolderTitle;
    static const char* const folderClashText;
    static const char* const copyPresetTitle;
    static const char* const movePresetTitle;
    static const char* const importPresetTitle;

private:
    bool isDroppablePreset (const juce::File& file) const;
    bool isTargetFolder (const juce::File& target) const;

    juce::File root;

    JUCE_DECLARE_NON_COPYABLE (PresetDragAndDrop)
};
