/*
 * Translates key presses into actions and works out which list row follows, without touching a
 * component or keeping state. The caller first asks for the action, then for the row, and applies
 * both itself.
 */
#include "presets/PresetBrowserKeys.h"

PresetBrowserKeys::TreeAction PresetBrowserKeys::treeActionFor (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return TreeAction::none;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::upKey)
        return TreeAction::up;
    if (code == juce::KeyPress::downKey)
        return TreeAction::down;
    if (code == juce::KeyPress::homeKey)
        return TreeAction::first;
    if (code == juce::KeyPress::endKey)
        return TreeAction::last;
    if (code == juce::KeyPress::pageUpKey)
        return TreeAction::pageUp;
    if (code == juce::KeyPress::pageDownKey)
        return TreeAction::pageDown;
    if (code == juce::KeyPress::returnKey)
        return TreeAction::toggleOpen;
    if (code == juce::KeyPress::rightKey)
        return TreeAction::toList;
    return TreeAction::none;
}

PresetBrowserKeys::ListAction PresetBrowserKeys::listActionFor (const juce::KeyPress& key)
{
    // Compares the bare code: comparing the KeyPress with it would also demand that no modifier is
    // down.
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey)
        return ListAction::toTree;
    if (code == juce::KeyPress::returnKey)
        return ListAction::closeBrowser;
    if (code == juce::KeyPress::upKey)
        return ListAction::up;
    if (code == juce::KeyPress::downKey)
        return ListAction::down;
    return ListAction::none;
}

int PresetBrowserKeys::listRowAfter (ListAction action, int lastSelectedRow, int numRows)
{
    // Must come before the clamps, whose upper limit would otherwise be -1, below their lower
    // limit of 0.
    if (numRows <= 0)
        return -1;

    if (action == ListAction::up)
        return juce::jlimit (0, numRows - 1, lastSelectedRow - 1);

    if (action == ListAction::down)
        return juce::jlimit (0, numRows - 1, lastSelectedRow + 1);

    // Other actions keep the row. The lower limit of -1 preserves "nothing selected"; with 5 rows,
    // a stale 7 becomes 4.
    return juce::jlimit (-1, numRows - 1, lastSelectedRow);
}

int PresetBrowserKeys::listRowForTreeRight (int lastSelectedRow, int numRows)
{
    if (numRows <= 0)
        return -1;

    // A stale row falls back to the first instead of being clamped: 7 of 5 rows gives 0 here.
    return lastSelectedRow >= 0 && lastSelectedRow < numRows ? lastSelectedRow : 0;
}

bool PresetBrowserKeys::isSaveShortcut (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // Tests the key code, not the text character, which can be a control character while Ctrl is
    // held.
    return key.getModifiers().isCtrlDown() && (code == 's' || code == 'S');
}
