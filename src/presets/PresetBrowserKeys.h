#pragma once

#include <JuceHeader.h>

// What the preset browser's keys mean. The tree and the list hand every key to
// the manager, which asks here what to do and then does it on its own
// components.
class PresetBrowserKeys
{
public:
    enum class TreeAction
    {
        none,
        up,
        down,
        first,
        last,
        pageUp,
        pageDown,
        toggleOpen, // Return: open or close the selected folder
        toList      // Right: select (or keep) a list row, load it, focus the list
    };

    enum class ListAction
    {
        none,
        toTree,       // Left: focus the tree, deselect the rows
        closeBrowser, // Return
        up,
        down // move the selection and load the row
    };

    // Tree keys count only without Shift, Ctrl and Alt.
    static TreeAction treeActionFor (const juce::KeyPress& key);

    // The list does not look at modifiers: Shift+Down moves like Down.
    static ListAction listActionFor (const juce::KeyPress& key);

    // The row Up or Down selects from the last selected row (-1 for none):
    // Up and Down with nothing selected both give the first row; the ends of
    // the list hold. -1 when the list has no rows.
    static int listRowAfter (ListAction action, int lastSelectedRow, int numRows);

    // The row Right selects in the list: the last selected one, else the first.
    static int listRowForTreeRight (int lastSelectedRow, int numRows);

    // Ctrl+S (any other modifiers, either letter case): the quick save.
    static bool isSaveShortcut (const juce::KeyPress& key);
};
