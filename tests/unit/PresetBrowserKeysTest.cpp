// What the browser's keys mean in the tree, in the list and for the quick save.

#include <gtest/gtest.h>

#include "presets/PresetBrowserKeys.h"

namespace
{
    using Tree = PresetBrowserKeys::TreeAction;
    using List = PresetBrowserKeys::ListAction;

    // The text character is left at 0, so what a key means here can depend only on its code and
    // modifiers.
    juce::KeyPress key (int code, int mods = 0) { return juce::KeyPress (code, juce::ModifierKeys (mods), 0); }
}

TEST (PresetBrowserKeys, TreeKeysCountOnlyWithoutModifiers)
{
    // The last two entries have no meaning in the tree even without modifiers: left has nowhere to
    // go, and letters are not handled.
    const std::vector<std::pair<int, Tree>> plain {
        { juce::KeyPress::upKey, Tree::up },
        { juce::KeyPress::downKey, Tree::down },
        { juce::KeyPress::homeKey, Tree::first },
        { juce::KeyPress::endKey, Tree::last },
        { juce::KeyPress::pageUpKey, Tree::pageUp },
        { juce::KeyPress::pageDownKey, Tree::pageDown },
        { juce::KeyPress::returnKey, Tree::toggleOpen },
        { juce::KeyPress::rightKey, Tree::toList },
        { juce::KeyPress::leftKey, Tree::none },
        { 'a', Tree::none },
    };

    for (const auto& [code, action] : plain)
    {
        EXPECT_EQ (PresetBrowserKeys::treeActionFor (key (code)), action) << code;
        // One modifier at a time is enough to turn an action into none, so the browser's own
        // shortcuts don't also move the tree.
        for (const auto mod :
             { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
            EXPECT_EQ (PresetBrowserKeys::treeActionFor (key (code, mod)), Tree::none) << code << " " << mod;
    }
}

TEST (PresetBrowserKeys, ListKeysIgnoreModifiers)
{
    // The casts give all the values in the braces one type, which the loop needs to deduce its
    // list.
    for (const auto mod : { 0, (int) juce::ModifierKeys::shiftModifier, (int) juce::ModifierKeys::ctrlModifier })
    {
        EXPECT_EQ (PresetBrowserKeys::listActionFor (key (juce::KeyPress::leftKey, mod)), List::toTree);
        EXPECT_EQ (PresetBrowserKeys::listActionFor (key (juce::KeyPress::returnKey, mod)), List::closeBrowser);
        EXPECT_EQ (PresetBrowserKeys::listActionFor (key (juce::KeyPress::upKey, mod)), List::up);
        EXPECT_EQ (PresetBrowserKeys::listActionFor (key (juce::KeyPress::downKey, mod)), List::down);
        EXPECT_EQ (PresetBrowserKeys::listActionFor (key (juce::KeyPress::rightKey, mod)), List::none);
        EXPECT_EQ (PresetBrowserKeys::listActionFor (key (juce::KeyPress::homeKey, mod)), List::none);
    }
}

TEST (PresetBrowserKeys, ListRowsHoldAtTheEndsAndStartAtTheFirst)
{
    // last is the row selected before the key and rows the number of rows. A row of -1 means none,
    // both going in and coming out.
    struct Case
    {
        List action;
        int last, rows, expected;
    };
    // The results match a step of one, held within 0 and rows - 1. Down from 9 with 5 rows gives
    // 10, held at 4; Up from -1 gives -2, held at 0. With no rows that range is empty, and the
    // answer is -1.
    const std::vector<Case> cases {
        { List::down, 4, 5, 4 }, // Down on the last row stays (and reloads it)
        { List::up, 0, 5, 0 },   // Up on the first row stays
        { List::up, -1, 5, 0 },  // nothing selected: the first row, both ways
        { List::down, -1, 5, 0 },  { List::down, 1, 5, 2 },
        { List::up, 3, 5, 2 },     { List::down, 9, 5, 4 }, // a stale selection beyond the rows
        { List::down, -1, 0, -1 },                          // no rows: nothing to select
        { List::up, 0, 0, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetBrowserKeys::listRowAfter (c.action, c.last, c.rows), c.expected)
            << (int) c.action << " " << c.last << " " << c.rows;

    // Going from the tree to the list keeps a valid row and otherwise takes the first. A stale row
    // 7 of 3 therefore gives 0, not the last row as listRowAfter would.
    EXPECT_EQ (PresetBrowserKeys::listRowForTreeRight (-1, 3), 0);
    EXPECT_EQ (PresetBrowserKeys::listRowForTreeRight (2, 3), 2);
    EXPECT_EQ (PresetBrowserKeys::listRowForTreeRight (7, 3), 0);
    EXPECT_EQ (PresetBrowserKeys::listRowForTreeRight (-1, 0), -1);
}

TEST (PresetBrowserKeys, SaveShortcutIsCtrlSWithAnyOtherModifiers)
{
    // Both letter cases are tried because the key code may arrive as either. Ctrl is what decides:
    // Shift or Alt beside it changes nothing, and Shift alone is not enough.
    const auto ctrl = (int) juce::ModifierKeys::ctrlModifier;
    EXPECT_TRUE (PresetBrowserKeys::isSaveShortcut (key ('s', ctrl)));
    EXPECT_TRUE (PresetBrowserKeys::isSaveShortcut (key ('S', ctrl)));
    EXPECT_TRUE (PresetBrowserKeys::isSaveShortcut (key ('S', ctrl | juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (PresetBrowserKeys::isSaveShortcut (key ('s', ctrl | juce::ModifierKeys::altModifier)));
    EXPECT_FALSE (PresetBrowserKeys::isSaveShortcut (key ('s')));
    EXPECT_FALSE (PresetBrowserKeys::isSaveShortcut (key ('S', juce::ModifierKeys::shiftModifier)));
    EXPECT_FALSE (PresetBrowserKeys::isSaveShortcut (key ('d', ctrl)));
}
