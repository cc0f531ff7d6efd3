#pragma once

#include <JuceHeader.h>

class MTreeViewItem;

// Brings the folder tree up to date after a drop, keeping the folders open
// that were open: after a drop between folders the presets hierarchy is
// scanned again later (from the message queue) and the target folder
// selected; after an import the target item's own sub-tree is rebuilt at once
// and left open.
class PresetTreeRefresh
{
public:
    static void refreshAfterDrop (MTreeViewItem& item, const juce::File& targetFolder);
    static void refreshAfterImport (MTreeViewItem& item);
};
