#pragma once

#include <JuceHeader.h>

// What the browser puts into a drag: juce::DynamicObjects with the kind
// first, {"kind": "dir", "path": folder} for a folder of the tree and
// {"kind": "files", "paths": [preset, ...]} for rows of the preset list, and
// how a drop target reads them back. Kinds are compared exactly.
class PresetDragDescription
{
public:
    static juce::var makeDirDrag (const juce::String& folderPath);
    static juce::var makeFilesDrag (const juce::StringArray& presetPaths);

    // A "dir" description: the folder (empty for a path that is not absolute).
    static bool parseDirDrag (const juce::var& description, juce::File& folder);

    // A "files" description: its files, none for a missing "paths" list; true
    // when there is at least one.
    static bool parseFilesDrag (const juce::var& description, juce::Array<juce::File>& files);
};
