// The tree view itself: indent, keys, rows, selection moves, insert points,
// drag start, painting of the background, outline and rows.

#include <gtest/gtest.h>

#include "MessageLoopWait.h"
#include "TreeTestHelpers.h"
#include "WidgetTestHelpers.h"
#include "X11Errors.h"
#include "browser/LookAndFeel_MTree.h"

using TreeTest::FixedItem;
using TreeTest::pump;

namespace
{
    // Hidden root with A (closed, one child), B (no children), C (open, two
    // children): rows A 0-20, B 20-40, C 40-60, C1 60-80, C2 80-100.
    struct FixedTree
    {
        FixedTree()
        {
            view.setSize (200, 300);
            view.setRootItemVisible (false);

            root = new FixedItem ("root");
            a = root->add ("A");
            a1 = a->add ("A1");
            b = root->add ("B");
            c = root->add ("C");
            c1 = c->add ("C1");
            c2 = c->add ("C2");

            root->setOpen (true);
            a->setOpen (false);
            c->setOpen (true);
            view.setRootItem (root);
            view.updateVisibleItems();
        }

        ~FixedTree()
        {
            view.setLookAndFeel (nullptr);
            view.deleteRootItem();
        }

        // Drops at a point of the view and tells which item took it at which index.
        std::pair<FixedItem*, int> dropAt (int x, int y)
        {
            for (auto* item : { root, a, a1, b, c, c1, c2 })
                item->drops = 0;

            view.itemDropped (juce::DragAndDropTarget::SourceDetails (juce::var ("drag"), &view, { x, y }));

            for (auto* item : { root, a, a1, b, c, c1, c2 })
                if (item->drops > 0)
                    return { item, item->lastDropIndex };
            return { nullptr, -1 };
        }

        MTreeView view;
        FixedItem* root = nullptr;
        FixedItem *a = nullptr, *a1 = nullptr, *b = nullptr, *c = nullptr, *c1 = nullptr, *c2 = nullptr;
    };
}

TEST (MTreeView, IndentIsEightUnlessSetWhateverTheLookSays)
{
    LookAndFeel_MTree look;
    FixedTree tree;
    tree.view.setLookAndFeel (&look);
    ASSERT_EQ (look.getTreeViewIndentSize (tree.view), 18);

    EXPECT_EQ (tree.view.getIndentSize(), 8);
    // Hidden root: top-level rows sit one indent in (the button strip), their
    // children two.
    EXPECT_EQ (tree.a->getIndentX(), 8);
    EXPECT_EQ (tree.c1->getIndentX(), 16);

    tree.view.setIndentSize (12);
    EXPECT_EQ (tree.view.getIndentSize(), 12);
    EXPECT_EQ (tree.c1->getIndentX(), 24);

    tree.view.setIndentSize (-1);
    EXPECT_EQ (tree.c1->getIndentX(), 16);

    tree.view.setOpenCloseButtonsVisible (false);
    EXPECT_EQ (tree.c1->getIndentX(), 8);
}

TEST (MTreeView, EveryKeyIsSwallowedAndOnlyForwarded)
{
    FixedTree tree;
    tree.b->setSelected (true, true);

    for (const auto& key : { juce::KeyPress (juce::KeyPress::downKey), juce::KeyPress (juce::KeyPress::upKey),
                             juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::endKey),
                             juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress ('a') })
    {
        EXPECT_TRUE (tree.view.keyPressed (key));
        EXPECT_TRUE (tree.view.getViewport()->keyPressed (key));
    }
    EXPECT_EQ (tree.view.getSelectedItem (0), tree.b);
    EXPECT_TRUE (tree.c->isOpen());
    EXPECT_EQ (tree.view.getViewport()->getViewPositionY(), 0);

    juce::Array<int> seen;
    tree.view.onKeyPressed = [&seen] (const juce::KeyPress& k)
    {
        seen.add (k.getKeyCode());
        return false;
    };
    EXPECT_TRUE (tree.view.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (tree.view.getViewport()->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
    EXPECT_EQ (seen, juce::Array<int> ({ juce::KeyPress::downKey, juce::KeyPress::pageDownKey }));
    EXPECT_EQ (tree.view.getSelectedItem (0), tree.b);
}

TEST (MTreeView, RowsCountFromTheFirstVisibleItem)
{
    FixedTree tree;
    EXPECT_EQ (tree.view.getNumRowsInTree(), 5);
    EXPECT_EQ (tree.view.getItemOnRow (0), tree.a);
    EXPECT_EQ (tree.view.getItemOnRow (3), tree.c1);
    EXPECT_EQ (tree.view.getItemOnRow (5), nullptr);
    EXPECT_EQ (tree.view.getItemOnRow (-1), nullptr);
    EXPECT_EQ (tree.a->getRowNumberInTree(), 0);
    EXPECT_EQ (tree.c2->getRowNumberInTree(), 4);
    EXPECT_EQ (tree.a1->getRowNumberInTree(), 0); // inside a closed item: its parent's row

    EXPECT_EQ (tree.view.getItemAt (30), tree.b);
    EXPECT_EQ (tree.view.getItemAt (250), nullptr);

    tree.view.setRootItemVisible (true);
    tree.view.updateVisibleItems();
    EXPECT_EQ (tree.view.getNumRowsInTree(), 6);
    EXPECT_EQ (tree.view.getItemOnRow (0), tree.root);
    EXPECT_EQ (tree.a->getRowNumberInTree(), 1);
}

TEST (MTreeView, MoveSelectedRowClampsToTheRows)
{
    FixedTree tree;

    tree.view.moveSelectedRow (1); // no selection: from row 0
    EXPECT_EQ (tree.view.getSelectedItem (0), tree.b);

    tree.view.moveSelectedRow (-100);
    EXPECT_EQ (tree.view.getSelectedItem (0), tree.a);

    tree.view.moveSelectedRow (100);
    EXPECT_EQ (tree.view.getSelectedItem (0), tree.c2);
    EXPECT_EQ (tree.view.getNumSelectedItems(), 1);

    tree.view.moveSelectedRow (-2);
    EXPECT_EQ (tree.view.getSelectedItem (0), tree.c);

    EXPECT_TRUE (tree.view.toggleOpenSelectedItem());
    EXPECT_FALSE (tree.c->isOpen());
    EXPECT_EQ (tree.view.getNumRowsInTree(), 3);

    tree.view.moveByPages (1);
    EXPECT_EQ (tree.view.getSelectedItem (0), tree.c); // last row already

    MTreeView empty;
    empty.moveSelectedRow (1);
    EXPECT_EQ (empty.getSelectedItem (0), nullptr);
}

TEST (MTreeView, InsertPointsFollowTheRowQuarters)
{
    FixedTree tree;

    struct Case
    {
        int x, y;
        const char* target;
        int index;
    };
    const Case cases[] = {
        { 100, 10, "A", 0 },     // middle half of a closed row with children
        { 100, 30, "B", 0 },     // middle half of a row without children
        { 100, 22, "root", 1 },  // upper quarter: the parent, before the row
        { 190, 38, "root", 2 },  // lower quarter: the parent, after the row
        { 100, 45, "root", 2 },  // an open row with children: its parent
        { 100, 65, "C", 0 },     // upper part of the first child row
        { 190, 98, "C", 2 },     // below the last child, pointer right of it
        { 0, 98, "root", 3 },    // ... pointer at its left edge: out to the root
        { 100, 250, "root", 3 }, // below the last row: the root, at the end
    };

    for (const auto& c : cases)
    {
        const auto [item, index] = tree.dropAt (c.x, c.y);
        ASSERT_NE (item, nullptr) << c.x << ", " << c.y;
        EXPECT_EQ (item->name, c.target) << c.x << ", " << c.y;
        EXPECT_EQ (index, c.index) << c.x << ", " << c.y;
    }

    // A row that is not interested does not take the middle half: its parent does.
    tree.b->acceptsDrops = false;
    const auto [item, index] = tree.dropAt (100, 30);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->name, "root");
    EXPECT_EQ (index, 1);

    // A refusing target gets nothing.
    tree.root->acceptsDrops = false;
    EXPECT_EQ (tree.dropAt (100, 250).first, nullptr);
}

TEST (MTreeView, HighlightsFollowAnInterestedHover)
{
    FixedTree tree;
    const auto childCount = [&tree] { return tree.view.getNumChildComponents(); };
    const auto base = childCount();

    tree.view.itemDragMove (juce::DragAndDropTarget::SourceDetails (juce::var ("drag"), &tree.view, { 100, 30 }));
    EXPECT_EQ (childCount(), base + 2);

    tree.b->acceptsDrops = false;
    tree.root->acceptsDrops = false;
    tree.view.itemDragMove (juce::DragAndDropTarget::SourceDetails (juce::var ("drag"), &tree.view, { 100, 31 }));
    EXPECT_EQ (childCount(), base);

    tree.b->acceptsDrops = true;
    tree.view.itemDragMove (juce::DragAndDropTarget::SourceDetails (juce::var ("drag"), &tree.view, { 100, 30 }));
    EXPECT_EQ (childCount(), base + 2);
    tree.view.itemDragExit (juce::DragAndDropTarget::SourceDetails (juce::var ("drag"), &tree.view, { 100, 30 }));
    EXPECT_EQ (childCount(), base);

    // The hovered item deleted under the highlight takes the highlight with it.
    tree.view.itemDragMove (juce::DragAndDropTarget::SourceDetails (juce::var ("drag"), &tree.view, { 100, 30 }));
    EXPECT_EQ (childCount(), base + 2);
    tree.root->removeSubItem (1);
    tree.b = nullptr;
    EXPECT_EQ (childCount(), base);
}

namespace
{
    // A window holding the tree, with real mouse input through its peer. The
    // tests that open one are the "Desktop" suite, which the test script runs
    // one at a time.
    struct DragHost : public juce::Component, public juce::DragAndDropContainer
    {
        DragHost()
        {
            setSize (240, 200);
            addAndMakeVisible (tree.view);
            tree.view.setBounds (getLocalBounds());
            TreeTest::ensureWindowManagerAtoms();
            // A drag looks for the window under the pointer among every
            // client's windows, one of which may be gone by the time it asks.
            X11Errors::ignoreInThisProcess();
            addToDesktop (0);
            setVisible (true);
            pump();
            tree.view.updateVisibleItems();
        }

        ~DragHost() override { removeFromDesktop(); }

        // Moves onto a row, presses and moves right past the drag threshold.
        void startRowDrag()
        {
            send ({ 60.0f, 30.0f }, false);
            send ({ 60.0f, 30.0f }, true);
            send ({ 80.0f, 30.0f }, true);
        }

        void send (juce::Point<float> p, bool buttonDown)
        {
            time += 20;
            getPeer()->handleMouseEvent (
                juce::MouseInputSource::InputSourceType::mouse, p,
                buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        }

        // Press, move by dx, and tell whether a drag is running then.
        bool dragStartsAfter (juce::Point<float> from, float dx)
        {
            send (from, false);
            send (from, true);
            send (from + juce::Point<float> (dx, 0.0f), true);
            const auto started = isDragAndDropActive();
            send (from + juce::Point<float> (dx, 0.0f), false);
            finishDrag();
            return started;
        }

        // The drag image leaves on its own timer (and after its fly-back).
        void finishDrag()
        {
            MessageLoopWait::until ([this] { return ! isDragAndDropActive(); });
        }

        FixedTree tree;
        juce::int64 time = juce::Time::currentTimeMillis();
    };
}

TEST (MTreeViewDesktopTest, DragStartsAfterFivePixelsRightOfTheIndentWithADescription)
{
    DragHost host;
    ASSERT_NE (host.getPeer(), nullptr);

    // Row B: 20 to 40, label from x = 8.
    EXPECT_FALSE (host.dragStartsAfter ({ 60.0f, 30.0f }, 4.0f));
    EXPECT_FALSE (host.isDragAndDropActive());
    EXPECT_TRUE (host.dragStartsAfter ({ 60.0f, 30.0f }, 6.0f));
    EXPECT_FALSE (host.isDragAndDropActive());

    // Pressed in the indent (left of the label): no drag.
    EXPECT_FALSE (host.dragStartsAfter ({ 3.0f, 30.0f }, 20.0f));

    // A void description: no drag.
    host.tree.b->dragDescription = juce::var();
    EXPECT_FALSE (host.dragStartsAfter ({ 60.0f, 30.0f }, 20.0f));
}

TEST (MTreeViewDesktopTest, MouseSelectsAndTheButtonStripToggles)
{
    DragHost host;
    ASSERT_NE (host.getPeer(), nullptr);

    host.send ({ 60.0f, 30.0f }, true);
    host.send ({ 60.0f, 30.0f }, false);
    EXPECT_EQ (host.tree.view.getSelectedItem (0), host.tree.b);

    // Row A's button strip is x 0 to 8.
    host.send ({ 4.0f, 10.0f }, true);
    host.send ({ 4.0f, 10.0f }, false);
    EXPECT_TRUE (host.tree.a->isOpen());
    EXPECT_EQ (host.tree.view.getSelectedItem (0), host.tree.b);
}

TEST (MTreeViewDesktopTest, AnItemDeletedWhileItsRowIsDraggedIsSafe)
{
    DragHost host;
    ASSERT_NE (host.getPeer(), nullptr);

    host.startRowDrag();
    ASSERT_TRUE (host.isDragAndDropActive());
    host.send ({ 80.0f, 50.0f }, true);

    host.tree.root->removeSubItem (1); // B, the dragged row
    host.tree.b = nullptr;
    EXPECT_EQ (host.tree.view.getNumRowsInTree(), 4);
    pump();

    host.send ({ 90.0f, 60.0f }, true);
    host.send ({ 90.0f, 60.0f }, false);
    host.finishDrag();
    EXPECT_FALSE (host.isDragAndDropActive());
    EXPECT_EQ (host.tree.view.getItemAt (30), host.tree.c);
}

TEST (MTreeView, ScrollToKeepItemVisibleBringsRowsIntoView)
{
    MTreeView view;
    view.setSize (100, 60);
    view.setRootItemVisible (false);
    auto* root = new FixedItem ("root");
    for (int i = 0; i < 20; ++i)
        root->add ("row" + juce::String (i));
    root->setOpen (true);
    view.setRootItem (root);
    view.updateVisibleItems();

    view.scrollToKeepItemVisible (root->getSubItem (10));
    EXPECT_EQ (view.getViewport()->getViewPositionY(), 11 * 20 - view.getViewport()->getViewHeight());
    view.updateVisibleItems();
    EXPECT_NE (view.getItemComponent (root->getSubItem (10)), nullptr);
    // Visible rows plus two on each side have row components, no more.
    EXPECT_EQ (view.getItemComponent (root->getSubItem (0)), nullptr);
    EXPECT_NE (view.getItemComponent (root->getSubItem (6)), nullptr);
    EXPECT_EQ (view.getItemComponent (root->getSubItem (5)), nullptr);
    EXPECT_NE (view.getItemComponent (root->getSubItem (12)), nullptr);
    EXPECT_EQ (view.getItemComponent (root->getSubItem (13)), nullptr);

    view.scrollToKeepItemVisible (root->getSubItem (2));
    EXPECT_EQ (view.getViewport()->getViewPositionY(), 40);

    view.deleteRootItem();
}

TEST (MTreeView, PaintsItsBackgroundAndAnOutlineOnThreeEdges)
{
    MTreeView view;
    view.setSize (100, 60);
    const auto image = WidgetTest::render (view);

    const auto inside = image.getPixelAt (50, 30);
    EXPECT_EQ (inside.getAlpha(), 255);
    EXPECT_NEAR (inside.getRed(), 0x2b, 2); // 0x555555 at half alpha over black

    for (const auto& edge : { juce::Point<int> (0, 30), juce::Point<int> (50, 0), juce::Point<int> (50, 59) })
        EXPECT_GT (image.getPixelAt (edge.x, edge.y).getRed(), inside.getRed() + 40) << edge.toString();

    // The right edge lies outside the view.
    EXPECT_EQ (image.getPixelAt (99, 30), inside);

    view.setColour (juce::TreeView::backgroundColourId, juce::Colours::black.withAlpha (0.9f));
    EXPECT_FALSE (view.isOpaque());
    view.setColour (juce::TreeView::backgroundColourId, juce::Colours::black);
    EXPECT_TRUE (view.isOpaque());
}

TEST (MTreeView, SelectedRowIsFilledAcrossItsWholeWidth)
{
    LookAndFeel_MTree look;
    FixedTree tree;
    tree.view.setLookAndFeel (&look);
    tree.view.setIndentSize (16);
    tree.view.updateVisibleItems();

    auto rowImage = [&tree] (MTreeViewItem* item)
    {
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        item->draw (g, 200, false);
        return image;
    };

    EXPECT_EQ (rowImage (tree.b).getPixelAt (1, 2).getAlpha(), 0);
    tree.b->setSelected (true, true);
    const auto selected = rowImage (tree.b);
    for (const int x : { 0, 5, 100, 199 })
        EXPECT_EQ (selected.getPixelAt (x, 2).getAlpha(), 0x80) << x;

    // A has a child: its chevron is drawn in the strip left of its label.
    const auto a = rowImage (tree.a);
    int ink = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 16; ++x)
            ink += a.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
    EXPECT_GT (ink, 5);

    // B has none.
    tree.b->setSelected (false, false);
    const auto b = rowImage (tree.b);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ (b.getPixelAt (x, y).getAlpha(), 0);
}

TEST (MTreeView, DestructionLeavesTheItemsToTheirOwner)
{
    std::unique_ptr<FixedItem> root (new FixedItem ("root"));
    auto* child = root->add ("child");
    {
        MTreeView view;
        view.setRootItem (root.get());
        EXPECT_EQ (child->getOwnerView(), &view);
    }
    EXPECT_EQ (root->getOwnerView(), nullptr);
    EXPECT_EQ (child->getOwnerView(), nullptr);

    // An item moved to another view leaves the first.
    MTreeView first, second;
    first.setRootItem (root.get());
    second.setRootItem (root.get());
    EXPECT_EQ (first.getRootItem(), nullptr);
    EXPECT_EQ (child->getOwnerView(), &second);
    second.setRootItem (nullptr);
}

TEST (MTreeViewDesktopTest, TheWholeTreeDeletedDuringARowDragIsSafe)
{
    DragHost host;
    ASSERT_NE (host.getPeer(), nullptr);

    host.startRowDrag();
    ASSERT_TRUE (host.isDragAndDropActive());

    host.tree.view.deleteRootItem(); // as a rebuild of the browser's tree does
    EXPECT_EQ (host.tree.view.getNumRowsInTree(), 0);
    EXPECT_EQ (host.tree.view.getItemAt (30), nullptr);

    const auto snapshot = host.createComponentSnapshot (host.getLocalBounds());
    EXPECT_TRUE (snapshot.isValid());

    host.send ({ 90.0f, 60.0f }, true);
    host.send ({ 90.0f, 60.0f }, false);
    host.finishDrag();
    EXPECT_FALSE (host.isDragAndDropActive());
}

TEST (MTreeViewDesktopTest, RowsAndTreeDescribeThemselvesForAccessibility)
{
    DragHost host;
    ASSERT_NE (host.getPeer(), nullptr);
    auto& tree = host.tree;

    auto* row = tree.view.getItemComponent (tree.b);
    ASSERT_NE (row, nullptr);
    auto* rowHandler = row->getAccessibilityHandler();
    ASSERT_NE (rowHandler, nullptr);
    EXPECT_EQ (rowHandler->getRole(), juce::AccessibilityRole::treeItem);
    EXPECT_EQ (rowHandler->getTitle(), "Level 0 row 1");
    EXPECT_FALSE (rowHandler->getCurrentState().isSelected());
    EXPECT_FALSE (rowHandler->getCurrentState().isExpandable());

    tree.b->setSelected (true, true);
    EXPECT_TRUE (rowHandler->getCurrentState().isSelected());

    auto* cRow = tree.view.getItemComponent (tree.c)->getAccessibilityHandler();
    ASSERT_NE (cRow, nullptr);
    EXPECT_TRUE (cRow->getCurrentState().isExpandable());
    EXPECT_TRUE (cRow->getCurrentState().isExpanded());
    ASSERT_NE (cRow->getCellInterface(), nullptr);
    EXPECT_EQ (cRow->getCellInterface()->getDisclosedRows().size(), 2u);

    auto* treeHandler = tree.view.getAccessibilityHandler();
    ASSERT_NE (treeHandler, nullptr);
    EXPECT_EQ (treeHandler->getRole(), juce::AccessibilityRole::tree);
    auto* table = treeHandler->getTableInterface();
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->getNumRows(), 5);
    EXPECT_EQ (table->getNumColumns(), 1);
    EXPECT_EQ (table->getRowHandler (1), rowHandler);
    const auto span = table->getRowSpan (*rowHandler);
    ASSERT_TRUE (span.hasValue());
    EXPECT_EQ (span->begin, 1);

    // Toggle deselects the selected row; press selects it again through a click.
    ASSERT_TRUE (rowHandler->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_FALSE (tree.b->isSelected());
    ASSERT_TRUE (rowHandler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (tree.b->isSelected());
}
