#pragma once

#include <JuceHeader.h>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// What lies inside a presets tree (PresetStore::isInsidePresetsTree tells
// the whole rule), for the one presets folder it is made with. Where the
// presets folder and the folders above it lie is looked up once, when a link
// first asks: a walk of the tree or a listing asks about many paths and
// would otherwise look them up again for every link it meets.
class PresetsTreeRule
{
public:
    explicit PresetsTreeRule (juce::File presetsFolder);

    // Whether the file or folder (existing or not) lies inside the tree.
    bool takes (const juce::File& file) const;

    // For a walk that has already taken the folder a link lies in, and the
    // link's name: whether the linked folder at the path (written with or
    // without the links on the way) is inside too, that is, whether it leads
    // to a folder that is neither the presets folder nor one above it.
    bool takesLinkedFolder (const std::string& path) const;

private:
    using FolderId = std::pair<dev_t, ino_t>;

    // The presets folder and every folder above it; empty when where it lies
    // can't be told.
    const std::vector<FolderId>& presetsFolderAndAbove() const;
    bool isPresetsFolderOrAbove (const FolderId& folder) const;

    juce::File presetsFolder;
    mutable std::vector<FolderId> foldersAtAndAbove;
    mutable bool foldersLookedUp = false;
};
