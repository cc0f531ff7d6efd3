/*
 * Shows a tree of items in a scrolling viewport and keeps components just for the rows in or near
 * the visible area. Changes to the root, the size or the items lead to
 * MTreeViewport::recalculatePositions, which lets the items store new positions, sizes the content
 * component and then matches row components to items. The content component turns mouse input into
 * selection, opening and drags, while keys go to the owner's callback. A drag over the view
 * becomes an InsertPoint, which drives both the highlights and the drop. Rows and highlights refer
 * to items by raw pointer, so they have to go before their item does.
 */
#include "browser/MTreeView.h"

#include <algorithm>
#include <vector>

//==============================================================================
// One visible row: draws its item and forwards the mouse to the content.
class MTreeView::ItemComponent : public juce::Component, public juce::TooltipClient
{
public:
    // The row keeps a reference to the item but owns the component the item creates, so that
    // component is deleted with the row each time the row scrolls out of reach.
    explicit ItemComponent (MTreeViewItem& itemToShow)
        : item (itemToShow), customComponent (itemToShow.createItemComponent())
    {
        // An item may have no component of its own; the row then shows just what the item draws.
        if (customComponent != nullptr)
            addAndMakeVisible (*customComponent);
    }

    MTreeViewItem& getRepresentedItem() const noexcept { return item; }

    void setMouseIsOverButton (bool isOver)
    {
        if (mouseIsOverButton != isOver)
        {
            mouseIsOverButton = isOver;
            repaint();
        }
    }

    void paint (juce::Graphics& g) override { item.draw (g, getWidth(), mouseIsOverButton); }

    void resized() override
    {
        // The area left of the indent stays free for the open/close button. With an indent of 24
        // in a row 200 wide, the component gets x 24 and width 176.
        if (customComponent != nullptr)
            customComponent->setBounds (getLocalBounds().withTrimmedLeft (item.getIndentX()));
    }

    juce::String getTooltip() override { return item.getTooltip(); }

    // Defined after the row, because its inline methods need the complete ItemComponent.
    class ItemAccessibilityHandler;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    // Must not outlive the item: itemBeingDeleted and clearRows in the content component drop the
    // row first.
    MTreeViewItem& item;
    std::unique_ptr<juce::Component> customComponent;
    bool mouseIsOverButton = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemComponent)
};

// Presents a row as a tree item to assistive technology. Title, help and state are read from the
// item on each query, so nothing here has to be updated when the item changes.
class MTreeView::ItemComponent::ItemAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ItemAccessibilityHandler (ItemComponent& row)
        : juce::AccessibilityHandler (row, juce::AccessibilityRole::treeItem, makeActions (row),
                                      { std::make_unique<ItemCellInterface> (row) }),
          rowComponent (row)
    {
    }

    juce::String getTitle() const override { return rowComponent.getRepresentedItem().getAccessibilityName(); }
    juce::String getHelp() const override { return rowComponent.getRepresentedItem().getTooltip(); }

    juce::AccessibleState getCurrentState() const override
    {
        // The base class supplies the general component state; the tree-specific flags are added
        // on top of it.
        auto& item = rowComponent.getRepresentedItem();
        auto state = juce::AccessibilityHandler::getCurrentState().withSelectable();

        if (auto* view = item.getOwnerView())
            if (view->isMultiSelectEnabled())
                state = state.withMultiSelectable();

        // An item that cannot have children reports neither expanded nor collapsed.
        if (item.mightContainSubItems())
        {
            state = state.withExpandable();
            state = item.isOpen() ? state.withExpanded() : state.withCollapsed();
        }

        return item.isSelected() ? state.withSelected() : state;
    }

    class ItemCellInterface : public juce::AccessibilityCellInterface
    {
    public:
        explicit ItemCellInterface (ItemComponent& row) : rowComponent (row) {}

        // Counts the steps up to the root: the root gives 0, its children 1, their children 2. The
        // root counts as a level even when it is hidden.
        int getDisclosureLevel() const override
        {
            int depth = 0;
            for (auto* p = rowComponent.getRepresentedItem().getParentItem(); p != nullptr; p = p->getParentItem())
                ++depth;
            return depth;
        }

        // Lists the direct children of an open item. Children too far outside the visible area
        // have no row component and so no handler, and are left out.
        std::vector<const juce::AccessibilityHandler*> getDisclosedRows() const override
        {
            std::vector<const juce::AccessibilityHandler*> rows;
            auto& item = rowComponent.getRepresentedItem();
            auto* view = item.getOwnerView();

            if (view == nullptr || ! item.isOpen())
                return rows;

            for (int i = 0; i < item.getNumSubItems(); ++i)
                if (auto* row = view->getItemComponent (item.getSubItem (i)))
                    if (auto* handler = row->getAccessibilityHandler())
                        rows.push_back (handler);

            return rows;
        }

        const juce::AccessibilityHandler* getTableHandler() const override
        {
            if (auto* view = rowComponent.getRepresentedItem().getOwnerView())
                return view->getAccessibilityHandler();
            return nullptr;
        }

    private:
        ItemComponent& rowComponent;
    };

private:
    // Makes up a single left or popup click for actions that come without a mouse event. The
    // position is the centre in row coordinates, so a row of 200 by 20 gives (100, 10); the press
    // and the event share that position and time, and the event does not count as dragged.
    static juce::MouseEvent makeClickEvent (ItemComponent& row, juce::ModifierKeys mods)
    {
        const auto centre = row.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 centre,
                 mods,
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &row,
                 &row,
                 now,
                 centre,
                 now,
                 1,
                 false };
    }

    // Static because it runs while the base class is being initialised, before rowComponent is
    // set.
    static juce::AccessibilityActions makeActions (ItemComponent& row)
    {
        // The actions hold no plain reference to the row: scrolling can delete it, and an action
        // called after that does nothing.
        juce::Component::SafePointer<ItemComponent> safeRow (&row);
        auto withItem = [safeRow] (auto&& action)
        {
            return [safeRow, action]
            {
                if (safeRow != nullptr)
                    action (*safeRow, safeRow->getRepresentedItem());
            };
        };

        return juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::focus,
                        withItem (
                            [] (ItemComponent&, MTreeViewItem& item)
                            {
                                if (auto* view = item.getOwnerView())
                                    view->scrollToKeepItemVisible (&item);
                            }))
            .addAction (juce::AccessibilityActionType::press,
                        withItem (
                            [] (ItemComponent& r, MTreeViewItem& item) {
                                // The same method receives normal and popup clicks; the item can
                                // tell them apart by the modifiers.
                                item.itemClicked (
                                    makeClickEvent (r, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
                            }))
            .addAction (juce::AccessibilityActionType::showMenu,
                        withItem (
                            [] (ItemComponent& r, MTreeViewItem& item) {
                                item.itemClicked (makeClickEvent (
                                    r, juce::ModifierKeys (juce::ModifierKeys::popupMenuClickModifier)));
                            }))
            .addAction (juce::AccessibilityActionType::toggle,
                        withItem (
                            [] (ItemComponent&, MTreeViewItem& item)
                            {
                                // The new state is fixed before scrolling. Scrolling may rebuild
                                // the rows, so the code after it uses the item and not the row
                                // component.
                                const auto select = ! item.isSelected();
                                if (select)
                                    if (auto* view = item.getOwnerView())
                                        view->scrollToKeepItemVisible (&item);

                                auto* view = item.getOwnerView();
                                // The second argument is false just when the view allows several
                                // selected items, so toggling one then leaves the others as they
                                // are.
                                item.setSelected (select, view == nullptr || ! view->isMultiSelectEnabled());
                            }));
    }

    ItemComponent& rowComponent;
};

// Placed here because ItemAccessibilityHandler has to be complete before it can be created.
std::unique_ptr<juce::AccessibilityHandler> MTreeView::ItemComponent::createAccessibilityHandler()
{
    return std::make_unique<ItemAccessibilityHandler> (*this);
}

//==============================================================================
// The viewed component: holds the row components of the visible rows and does
// the mouse handling of the whole tree.
class MTreeView::ContentComponent : public juce::Component, public juce::TooltipClient, public juce::AsyncUpdater
{
public:
    explicit ContentComponent (MTreeView& view) : owner (view) {}

    // Deletes the rows while this component is still whole, since a child component detaches
    // itself from its parent when it is destroyed.
    ~ContentComponent() override { rows.clear(); }

    // Deferred on purpose: the viewport resizes this component in the middle of its own
    // recalculation, and a direct call would start a second one inside the first.
    void resized() override { triggerAsyncUpdate(); }

    juce::String getTooltip() override
    {
        if (auto* row = getRowAt (getMouseXYRelative()))
            return row->getRepresentedItem().getTooltip();
        return owner.getTooltip();
    }

    // This component is also a mouse listener of the rows, so events may arrive in the coordinates
    // of a row or of a component within it. They are converted here, and the handlers below can
    // rely on content coordinates.
    void mouseDown (const juce::MouseEvent& e) override { handleMouseDown (e.getEventRelativeTo (this)); }
    void mouseUp (const juce::MouseEvent& e) override { handleMouseUp (e.getEventRelativeTo (this)); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { handleDoubleClick (e.getEventRelativeTo (this)); }
    void mouseDrag (const juce::MouseEvent& e) override { handleMouseDrag (e.getEventRelativeTo (this)); }
    void mouseMove (const juce::MouseEvent& e) override { updateRowUnderMouse (e.getEventRelativeTo (this)); }
    void mouseExit (const juce::MouseEvent& e) override { updateRowUnderMouse (e.getEventRelativeTo (this)); }

    // Takes content coordinates. It finds just rows that have a component, so a point far outside
    // the visible area gives null even if an item lies there.
    ItemComponent* getRowAt (juce::Point<int> p) const
    {
        for (auto& row : rows)
            if (row->getBounds().contains (p))
                return row.get();
        return nullptr;
    }

    // Compares addresses and never reads through the given pointer, so null or an item already
    // being destroyed simply matches or does not match.
    ItemComponent* getRowFor (const MTreeViewItem* item) const
    {
        for (auto& row : rows)
            if (&row->getRepresentedItem() == item)
                return row.get();
        return nullptr;
    }

    void itemBeingDeleted (const MTreeViewItem* item)
    {
        for (auto it = rows.begin(); it != rows.end(); ++it)
        {
            if (&(*it)->getRepresentedItem() != item)
                continue;

            // Cleared before the row is erased, or the next mouse move would call into a deleted
            // component.
            if (rowUnderMouse == it->get())
                rowUnderMouse = nullptr;

            // If the drag runs in this very row, its drop mark must not stay behind once the row
            // is gone.
            if (isMouseDraggingIn (**it))
                owner.hideDragHighlight();

            // Erasing invalidates the iterator, so the loop ends here. An item has at most one
            // row, so there is nothing further to find.
            rows.erase (it);
            return;
        }
    }

    // Drops every row component, also one a drag runs in: used when the
    // items they show leave the view.
    void clearRows()
    {
        // The hover pointer and the guard are released while the rows still exist; the guard can
        // then reset the flag it set on its row.
        rowUnderMouse = nullptr;
        dragGuard.reset();
        rows.clear();
    }

    // Gives every visible row, plus two before and two after, a row
    // component, and drops the others (except one a mouse drag runs in).
    void updateComponents()
    {
        const auto wanted = getVisibleItems();

        std::vector<std::unique_ptr<ItemComponent>> kept;
        // One extra place for a dragged row that has left the visible range.
        kept.reserve (wanted.size() + 1);

        for (auto* item : wanted)
        {
            // Rows already moved to the new list leave null pointers behind in the old one, hence
            // the null test before reading the item.
            auto it =
                std::find_if (rows.begin(), rows.end(),
                              [item] (const auto& r) { return r != nullptr && &r->getRepresentedItem() == item; });
            if (it != rows.end())
            {
                kept.push_back (std::move (*it));
            }
            else
            {
                auto row = std::make_unique<ItemComponent> (*item);
                addAndMakeVisible (*row);
                // The flag decides whether clicks on components nested in the row reach the tree
                // too, or stay with the item's own component.
                row->addMouseListener (this, item->customComponentUsesTreeViewMouseHandler());
                kept.push_back (std::move (row));
            }
        }

        // What is left in the old list belongs to items that are no longer wanted.
        for (auto& old : rows)
        {
            if (old == nullptr)
                continue;

            // The mouse events of a running drag are delivered to the component it began in, so
            // deleting that row would cut the drag off. It goes in a later update, after the drag
            // has ended.
            if (isMouseDraggingIn (*old))
            {
                kept.push_back (std::move (old));
            }
            else if (rowUnderMouse == old.get())
            {
                // This row is deleted by the assignment below, so the hover pointer has to let go
                // of it now.
                rowUnderMouse = nullptr;
            }
        }

        rows = std::move (kept);

        // Reused rows are placed again as well, because items above them may have opened, closed
        // or changed height. An item at y 40 with height 20 in a content width of 300 gets the
        // bounds (0, 40, 300, 20).
        for (auto& row : rows)
        {
            auto& item = row->getRepresentedItem();
            row->setBounds (0, item.y, getWidth(), item.itemHeight);
        }
    }

private:
    void handleAsyncUpdate() override { owner.updateVisibleItems(); }

    // True if a drag is over the component or one of its children. The first dragging source that
    // has a component under it gives the answer; further sources are not looked at.
    static bool isMouseDraggingIn (const juce::Component& c)
    {
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.isDragging())
                if (auto* under = source.getComponentUnderMouse())
                    return &c == under || c.isParentOf (under);
        return false;
    }

    // The button strip is one indent wide and ends where the item begins. With an item at x 24 and
    // an indent of 8 it covers x 16 to 23.
    bool isInButtonStrip (const MTreeViewItem& item, int x) const
    {
        const auto indentX = item.getIndentX();
        return x < indentX && x >= indentX - owner.getIndentSize();
    }

    void handleMouseDown (const juce::MouseEvent& e)
    {
        // Comes before the enabled test, so the button highlight follows the mouse in a disabled
        // tree too.
        updateRowUnderMouse (e);

        isDragging = false;
        // The guard of the last drag is kept past the mouse release and let go at the next press.
        // It has to go before a new one is made, since its destructor would clear the flag the new
        // guard has just set on the same row.
        dragGuard.reset();
        selectOnMouseUp = false;

        if (! isEnabled())
            return;

        auto* row = getRowAt (e.getPosition());
        if (row == nullptr)
            return;

        auto& item = row->getRepresentedItem();
        const auto indentX = item.getIndentX();

        // With buttons visible, a press left of the item never selects. It toggles inside the
        // button strip and does nothing further left, under the indents of the parents.
        if (e.x < indentX && owner.openCloseButtonsVisible)
        {
            // Any item toggles here, also one without sub-folders: opening it
            // reads its folder again.
            if (isInButtonStrip (item, e.x))
                item.setOpen (! item.isOpen());
            return;
        }

        // In multi-selection a press on an already selected item changes nothing yet. The decision
        // waits for the release, so that a drag can start with the whole selection intact; a popup
        // press leaves the selection as it is.
        if (! owner.multiSelectEnabled)
            item.setSelected (true, true);
        else if (item.isSelected())
            selectOnMouseUp = ! e.mods.isPopupMenu();
        else
            selectWithModifiers (item, e.mods);

        // With hidden buttons a press in the indent selects the row but is not passed to the item
        // as a click. The item gets a position relative to itself: with the item at (24, 40), a
        // press at (30, 45) arrives as (6, 5).
        if (e.x >= indentX)
            item.itemClicked (e.withNewPosition (e.position - item.getItemPosition (false).getPosition().toFloat()));
    }

    void handleMouseUp (const juce::MouseEvent& e)
    {
        updateRowUnderMouse (e);

        // Completes the selection put off by the press. After a drag mouseWasClicked is false and
        // the selection stays; a release outside any row changes nothing either.
        if (isEnabled() && selectOnMouseUp && e.mouseWasClicked())
            if (auto* row = getRowAt (e.getPosition()))
                selectWithModifiers (row->getRepresentedItem(), e.mods);
    }

    void handleDoubleClick (const juce::MouseEvent& e)
    {
        // The third click of a quick series is ignored, so a triple click does not open or
        // activate the item twice.
        if (! isEnabled() || e.getNumberOfClicks() == 3)
            return;

        if (auto* row = getRowAt (e.getPosition()))
        {
            auto& item = row->getRepresentedItem();
            const auto pos = item.getItemPosition (false);
            // With buttons visible a double click in the indent is not passed on, as its presses
            // already toggled the item or did nothing.
            if (e.x >= pos.getX() || ! owner.openCloseButtonsVisible)
                item.itemDoubleClicked (e.withNewPosition (e.position - pos.getPosition().toFloat()));
        }
    }

    void handleMouseDrag (const juce::MouseEvent& e)
    {
        // A drag needs at least 5 pixels of movement, so a slightly shaky click remains a click.
        // Once isDragging is set, further movement of the same gesture is ignored here.
        if (! isEnabled() || isDragging || e.mouseWasClicked() || e.getDistanceFromDragStart() < 5
            || e.mods.isPopupMenu())
            return;

        // Set before the remaining tests: if one of them refuses the drag, it is not tried again
        // until the next press.
        isDragging = true;

        // The row is looked up where the button went down, because the pointer may already be over
        // a neighbour.
        auto* row = getRowAt (e.getMouseDownPosition());
        if (row == nullptr)
            return;

        auto& item = row->getRepresentedItem();
        auto pos = item.getItemPosition (false);
        if (e.getMouseDownX() < pos.getX())
            return;

        // A void value or an empty string means that the item cannot be dragged.
        const auto description = item.getDragSourceDescription();
        if (description.isVoid() || (description.isString() && description.toString().isEmpty()))
            return;

        auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
        if (container == nullptr)
            return;

        // Limits the picture to the height of the item's own row.
        pos.setHeight (item.itemHeight);
        // The snapshot has twice the resolution and is shown at half its size, which keeps it
        // sharp. At a component scale of 1, a row of 100 by 20 gives an image of 200 by 40 pixels,
        // drawn as 100 by 20.
        const auto scale = 2.0f;
        auto image =
            createComponentSnapshot (pos, true, juce::Component::getApproximateScaleFactorForComponent (row) * scale);
        image.multiplyAllAlphas (0.6f);

        // The offset keeps the picture where it was grabbed. With the row at (24, 40) and the
        // pointer at (30, 45) it is (-6, -5).
        const auto offset = pos.getPosition() - e.getPosition();
        container->startDragging (description, &owner, juce::ScaledImage (image, scale), true, &offset, &e.source);

        // The viewport does not scroll by dragging while the row is dragged.
        dragGuard = std::make_unique<ScrollGuard> (*row);
    }

    void updateRowUnderMouse (const juce::MouseEvent& e)
    {
        if (! owner.openCloseButtonsVisible)
            return;

        ItemComponent* newRow = nullptr;
        if (auto* row = getRowAt (e.getPosition()))
        {
            auto& item = row->getRepresentedItem();
            // The highlight is given just to items that might have children, although a press in
            // the strip toggles the others too.
            if (isInButtonStrip (item, e.x) && item.mightContainSubItems())
                newRow = row;
        }

        // Rows are touched just when the hovered one changes, so moving within a strip causes no
        // repaint. The stored pointer is used without a check, which is why code that deletes rows
        // has to clear it first.
        if (rowUnderMouse != newRow)
        {
            if (rowUnderMouse != nullptr)
                rowUnderMouse->setMouseIsOverButton (false);
            if (newRow != nullptr)
                newRow->setMouseIsOverButton (true);
            rowUnderMouse = newRow;
        }
    }

    // Shift extends the selection, Command toggles one item, and a plain click selects the item
    // alone. Shift without any selection falls through to the other two cases.
    void selectWithModifiers (MTreeViewItem& item, juce::ModifierKeys mods)
    {
        auto* first = owner.getSelectedItem (0);
        if (mods.isShiftDown() && first != nullptr)
        {
            auto* last = owner.getSelectedItem (owner.getNumSelectedItems() - 1);
            if (last == nullptr)
                return;

            auto start = first->getRowNumberInTree();
            auto end = last->getRowNumberInTree();
            if (start > end)
                std::swap (start, end);

            // The range runs from the clicked row to one end of the present selection: the start
            // if the click lies above the end, otherwise the end. With rows 2 to 5 selected, a
            // click on row 8 selects 5 to 8 and a click on row 0 selects 0 to 2. Rows outside the
            // range keep their state.
            auto ours = item.getRowNumberInTree();
            auto other = ours < end ? start : end;
            if (ours > other)
                std::swap (ours, other);

            for (int i = ours; i <= other; ++i)
                if (auto* rowItem = owner.getItemOnRow (i))
                    rowItem->setSelected (true, false);
        }
        else
        {
            // With Command the item flips and the others stay. Without it the item ends up
            // selected, even if it already was, and the others are dropped.
            const auto command = mods.isCommandDown();
            item.setSelected (! command || ! item.isSelected(), ! command);
        }
    }

    // Items of the visible rows in order, with two more on each side. The
    // walk goes down to the first visible row through the stored positions
    // instead of stepping over every row above it, so scrolling far down a
    // large tree costs no more than at the top.
    std::vector<MTreeViewItem*> getVisibleItems() const
    {
        std::vector<MTreeViewItem*> items;
        auto* root = owner.rootItem;
        if (root == nullptr)
            return items;

        // The viewport scrolls by moving this component upwards, so its negated y is the first
        // visible line. At y -300 in a viewport 200 high, rows that overlap 300 to 500 are wanted.
        const auto top = -getY();
        const auto bottom = top + getParentHeight();

        // Null if nothing ends below the visible top. Both walks that follow accept this and the
        // list stays empty.
        auto* item = findFirstRowEndingBelow (top);

        // Collected from the nearest row upwards, so it is inserted in reverse to give the order
        // of the tree.
        std::vector<MTreeViewItem*> before;
        for (auto* p = item; before.size() < 2;)
        {
            p = previousRow (p);
            if (p == nullptr)
                break;
            before.push_back (p);
        }
        items.insert (items.end(), before.rbegin(), before.rend());

        while (item != nullptr && item->y < bottom)
        {
            items.push_back (item);
            item = nextRow (item);
        }

        // At this point item is the first row below the visible area, or null at the end of the
        // tree.
        for (int extra = 0; extra < 2 && item != nullptr; ++extra)
        {
            items.push_back (item);
            item = nextRow (item);
        }

        return items;
    }

    // Needs a root and positions stored by updatePositions. Suppose A covers y 0 to 90 and B
    // starts at 90 with height 20 and a total height of 200. For yPos 100, A is skipped as a whole
    // and B is returned, as its own row ends at 110. For yPos 120 the search goes on among the
    // children of B.
    MTreeViewItem* findFirstRowEndingBelow (int yPos) const
    {
        auto* item = owner.rootItem;
        if (owner.rootItemVisible && item->y + item->itemHeight > yPos)
            return item;

        for (;;)
        {
            // A closed item shows no children. For a hidden root this means that there are no rows
            // at all, which is why the view opens such a root.
            if (! item->isOpen())
                return nullptr;

            MTreeViewItem* next = nullptr;
            for (auto* child : item->subItems)
            {
                if (child->y + child->totalHeight > yPos)
                {
                    next = child;
                    break;
                }
            }

            if (next == nullptr)
                return nullptr;

            // The subtree reaches below yPos; if its own row does too, that is the answer,
            // otherwise the answer lies among its children.
            if (next->y + next->itemHeight > yPos)
                return next;

            item = next;
        }
    }

    bool isHiddenRoot (const MTreeViewItem* item) const noexcept
    {
        return item == owner.rootItem && ! owner.rootItemVisible;
    }

    // Steps through the tree in display order: the first child of an open item, otherwise the next
    // sibling, otherwise the next sibling of the nearest ancestor that has one. Null follows the
    // last row.
    MTreeViewItem* nextRow (MTreeViewItem* item) const
    {
        if (item == nullptr)
            return nullptr;

        if (item->isOpen() && ! item->subItems.isEmpty())
            return item->subItems.getFirst();

        while (auto* parent = item->parentItem)
        {
            const auto index = parent->subItems.indexOf (item);
            if (index + 1 < parent->subItems.size())
                return parent->subItems.getUnchecked (index + 1);
            item = parent;
        }

        return nullptr;
    }

    // The reverse of nextRow. A first child is preceded by its parent, unless that is the hidden
    // root, which has no row.
    MTreeViewItem* previousRow (MTreeViewItem* item) const
    {
        if (item == nullptr)
            return nullptr;

        auto* parent = item->parentItem;
        if (parent == nullptr)
            return nullptr;

        const auto index = parent->subItems.indexOf (item);
        if (index <= 0)
            return isHiddenRoot (parent) ? nullptr : parent;

        // The row above is not always the previous sibling: if that is open, it is the last
        // visible row inside it.
        auto* p = parent->subItems.getUnchecked (index - 1);
        while (p->isOpen() && ! p->subItems.isEmpty())
            p = p->subItems.getLast();
        return p;
    }

    // Sets the flag on the dragged row for as long as the guard lives. The row may be deleted
    // during this time, so it is held by a SafePointer and tested at the end.
    struct ScrollGuard
    {
        explicit ScrollGuard (ItemComponent& row) : guarded (&row) { row.setViewportIgnoreDragFlag (true); }
        ~ScrollGuard()
        {
            if (guarded != nullptr)
                guarded->setViewportIgnoreDragFlag (false);
        }

        juce::Component::SafePointer<ItemComponent> guarded;
    };

    MTreeView& owner;
    // Owns the row components, with at most one per item. A dragged row that is out of range
    // stands at the end, so the order need not match the screen.
    std::vector<std::unique_ptr<ItemComponent>> rows;
    // Points into rows without owning; it has to be cleared before its row is deleted.
    ItemComponent* rowUnderMouse = nullptr;
    bool isDragging = false, selectOnMouseUp = false;
    std::unique_ptr<ScrollGuard> dragGuard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};

//==============================================================================
class MTreeView::MTreeViewport : public juce::Viewport, public juce::AsyncUpdater
{
public:
    explicit MTreeViewport (MTreeView& view) : owner (view) {}

    // Vertical scrolling swaps the rows at once, so no gap shows. A change of x goes through the
    // content's resized and leads to a full recalculation later. As lastX begins at -1, the first
    // call with x 0 takes that second way.
    void visibleAreaChanged (const juce::Rectangle<int>& area) override
    {
        const auto scrolledSideways = area.getX() != lastX;
        lastX = area.getX();
        updateRows (scrolledSideways);

        // Assistive technology is told later and once for several scroll steps, when the pending
        // update runs.
        structureChanged = true;
        triggerAsyncUpdate();
    }

    // The tree gets every key first; it takes them all.
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (owner.keyPressed (key))
            return true;
        return juce::Viewport::keyPressed (key);
    }

    // The cast relies on the MTreeView constructor, which installs a ContentComponent as the
    // viewed component. Null before that.
    ContentComponent* getContent() const noexcept { return static_cast<ContentComponent*> (getViewedComponent()); }

    // Asynchronous calls made before the update runs are merged into a single pass. The
    // synchronous way does the work before it returns, for callers that read positions next. The
    // latest call decides the position to scroll to afterwards, also when it gives none.
    void recalculatePositions (bool async, std::optional<juce::Point<int>> positionAfterwards = {})
    {
        needsRecalculating = true;
        pendingViewPosition = positionAfterwards;

        if (async)
            triggerAsyncUpdate();
        else
            handleAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        // A direct call does the work of a pending one too, so that one is dropped.
        cancelPendingUpdate();

        if (std::exchange (structureChanged, false))
            if (auto* handler = owner.getAccessibilityHandler())
                handler->notifyAccessibilityEvent (juce::AccessibilityEvent::structureChanged);

        // The flag is cleared before the work begins. A request made during the pass sets it again
        // and is not lost.
        if (! std::exchange (needsRecalculating, false))
            return;

        if (auto* root = owner.rootItem)
        {
            // A hidden root is placed above the content so that its first child starts at y 0.
            // With a root height of 20 it lies at -20, and the content is 20 less high than the
            // whole tree.
            const auto startY = owner.rootItemVisible ? 0 : -root->itemHeight;
            root->updatePositions (startY);
            // The content is at least as wide as the visible area and otherwise has 50 pixels to
            // spare beside the widest item. This has to precede updateRows, which takes the row
            // width from it.
            getViewedComponent()->setSize (juce::jmax (getMaximumVisibleWidth(), root->totalWidth + 50),
                                           root->totalHeight + startY);
        }
        else
        {
            getViewedComponent()->setSize (0, 0);
        }

        updateRows (false);

        // Comes last, since the viewport limits the position by the size of the content.
        if (auto position = std::exchange (pendingViewPosition, {}))
            setViewPosition (*position);
    }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        // Keeps the viewport itself out of the accessibility tree, so that the rows appear
        // directly under the tree view.
        return createIgnoredAccessibilityHandler (*this);
    }

    void updateRows (bool viaResize)
    {
        if (auto* content = getContent())
        {
            if (viaResize)
                content->resized();
            else
                content->updateComponents();
        }
        repaint();
    }

    MTreeView& owner;
    int lastX = -1;
    bool structureChanged = false, needsRecalculating = false;
    std::optional<juce::Point<int>> pendingViewPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTreeViewport)
};

//==============================================================================
class MTreeView::InsertPointHighlight : public juce::Component
{
public:
    InsertPointHighlight()
    {
        setSize (100, 12);
        setAlwaysOnTop (true);
        // The mark lies right under the pointer during a drag; it must let the pointer through so
        // that the view stays the drop target.
        setInterceptsMouseClicks (false, false);
    }

    void setTargetPosition (const InsertPoint& insertPoint, int viewWidth) noexcept;

    void paint (juce::Graphics& g) override
    {
        // For the height of 12 this is a ring 8 wide at (2, 2), and a line that starts at x 10 on
        // the middle height, 6, and runs to the right edge.
        const auto h = (float) getHeight();
        juce::Path p;
        p.addEllipse (2.0f, 2.0f, h - 4.0f, h - 4.0f);
        p.startNewSubPath (h - 2.0f, h / 2.0f);
        p.lineTo ((float) getWidth(), h / 2.0f);

        g.setColour (getLookAndFeel().findColour (juce::TreeView::dragAndDropIndicatorColourId));
        g.strokePath (p, juce::PathStrokeType (2.0f));
    }

    // Remembers the target the mark was last placed for, so that handleDrag can tell whether it
    // moved. The item is not owned; the mark is removed when that item is deleted.
    MTreeViewItem* lastItem = nullptr;
    int lastIndex = 0;
};

// Outlines the row of the item that would receive the drop, while the other highlight marks the
// place among its children.
class MTreeView::TargetGroupHighlight : public juce::Component
{
public:
    TargetGroupHighlight()
    {
        setAlwaysOnTop (true);
        setInterceptsMouseClicks (false, false);
    }

    // The item must not be null; handleDrag tests that before it shows a highlight. The outline is
    // limited to the item's own row.
    void setTargetPosition (MTreeViewItem* item) noexcept
    {
        auto r = item->getItemPosition (true);
        r.setHeight (item->itemHeight);
        setBounds (r);
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (getLookAndFeel().findColour (juce::TreeView::dragAndDropIndicatorColourId));
        g.drawRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 3.0f, 2.0f);
    }
};

//==============================================================================
// Where a drop at a point of the view goes: the item that receives it and
// the index among its children.
struct MTreeView::InsertPoint
{
    InsertPoint (MTreeView& view, const juce::StringArray& files, const SourceDetails& details)
        : pos (details.localPosition), item (view.getItemAt (details.localPosition.y))
    {
        if (item != nullptr)
        {
            auto itemPos = item->getItemPosition (true);
            // The starting point is a drop in front of the item under the pointer; the steps below
            // change it where needed.
            insertIndex = item->getIndexInParent();
            const auto pointerY = pos.y;
            // From here pos.y is the height of the insert line, so the pointer's own y is kept
            // apart.
            pos.y = itemPos.getY();

            if (item->getNumSubItems() == 0 || ! item->isOpen())
            {
                const auto interested =
                    files.size() > 0 ? item->isInterestedInFileDrag (files) : item->isInterestedInDragSource (details);
                // The middle half of a row without open children drops into it.
                if (interested && pointerY > itemPos.getY() + itemPos.getHeight() / 4
                    && pointerY < itemPos.getBottom() - itemPos.getHeight() / 4)
                {
                    // For a row at y 100 with height 20, a pointer at 106 to 114 lands here. The
                    // drop becomes the first child, and the line is drawn one indent deeper under
                    // the row.
                    insertIndex = 0;
                    pos.x = itemPos.getX() + view.getIndentSize();
                    pos.y = itemPos.getBottom();
                    return;
                }
            }

            // In the lower half the drop goes behind the item, so the line moves to the bottom of
            // the row and the index goes up by one.
            if (pointerY > itemPos.getCentreY())
            {
                pos.y += item->itemHeight;

                // Behind a last child the same line could mean several levels, and the pointer's x
                // decides. With a last child at x 40 and its parent at x 32, a pointer at x 35
                // picks the place behind the parent. The climb ends at the direct children of the
                // root, as nothing can be placed beside the root.
                while (item->isLastOfSiblings() && item->getParentItem() != nullptr
                       && item->getParentItem()->getParentItem() != nullptr)
                {
                    if (pos.x > itemPos.getX())
                        break;

                    item = item->getParentItem();
                    itemPos = item->getItemPosition (true);
                    insertIndex = item->getIndexInParent();
                }

                ++insertIndex;
            }

            pos.x = itemPos.getX();
            // The receiver is the parent of the item found. For the root this gives null, which
            // both handleDrag and handleDrop test.
            item = item->getParentItem();
        }
        else if (auto* root = view.getRootItem())
        {
            // No row lies under the pointer, for example below the last one, so the drop is added
            // at the end of the root's children. Without a root, item stays null.
            item = root;
            insertIndex = root->getNumSubItems();
            pos = root->getItemPosition (true).getBottomLeft();
            pos.x += view.getIndentSize();
        }
    }

    juce::Point<int> pos;
    MTreeViewItem* item;
    int insertIndex = 0;
};

// Centres the mark on the insert point and lets it run to the right edge. With a height of 12, the
// point (30, 50) and a view width of 200, the bounds are (24, 44, 176, 12), so the ring sits on x
// 30. Defined here because InsertPoint has to be complete.
void MTreeView::InsertPointHighlight::setTargetPosition (const InsertPoint& insertPoint, int viewWidth) noexcept
{
    lastItem = insertPoint.item;
    lastIndex = insertPoint.insertIndex;
    const auto offset = getHeight() / 2;
    setBounds (insertPoint.pos.x - offset, insertPoint.pos.y - offset, viewWidth - (insertPoint.pos.x - offset),
               getHeight());
}

//==============================================================================
MTreeView::MTreeView()
{
    viewport = std::make_unique<MTreeViewport> (*this);
    addAndMakeVisible (viewport.get());
    // The viewport takes ownership of the content component and deletes it with itself.
    viewport->setViewedComponent (new ContentComponent (*this));

    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
}

MTreeView::~MTreeView()
{
    // The view does not delete the root item, so it only detaches it; items that live on must not
    // call back into a destroyed view.
    if (rootItem != nullptr)
        rootItem->setOwnerView (nullptr);

    dragInsertPointHighlight.reset();
    dragTargetGroupHighlight.reset();
    viewport.reset();
}

// The null test covers calls that arrive while the viewport is being created or torn down.
MTreeView::ContentComponent* MTreeView::getContentComponent() const noexcept
{
    return viewport != nullptr ? viewport->getContent() : nullptr;
}

void MTreeView::setRootItem (MTreeViewItem* newRootItem)
{
    if (rootItem == newRootItem)
        return;

    // An item tree can belong to one view at a time, so another view gives it up before this one
    // takes it.
    if (newRootItem != nullptr && newRootItem->ownerView != nullptr && newRootItem->ownerView != this)
        newRootItem->ownerView->setRootItem (nullptr);

    if (rootItem != nullptr)
    {
        // The old items may be deleted right after this: no row may keep
        // pointing at them.
        hideDragHighlight();
        if (auto* content = getContentComponent())
            content->clearRows();
        rootItem->setOwnerView (nullptr);
    }

    rootItem = newRootItem;

    // The item learns its view before it is opened below, so that opening already finds the right
    // owner.
    if (newRootItem != nullptr)
        newRootItem->setOwnerView (this);

    // A hidden root has to be open or none of its children would get a row. It is closed first so
    // that opening is a real change even for a root that was open before.
    if (rootItem != nullptr && (defaultOpenness || ! rootItemVisible))
    {
        rootItem->setOpen (false);
        rootItem->setOpen (true);
    }

    viewport->recalculatePositions (false);
}

void MTreeView::deleteRootItem()
{
    // The item has to live through setRootItem, which still calls it to detach it. The deleter
    // destroys it at the end of the function, when no row refers to it any more.
    const std::unique_ptr<MTreeViewItem> deleter (rootItem);
    setRootItem (nullptr);
}

void MTreeView::setRootItemVisible (bool shouldBeVisible)
{
    rootItemVisible = shouldBeVisible;

    if (rootItem != nullptr && (defaultOpenness || ! rootItemVisible))
    {
        rootItem->setOpen (false);
        rootItem->setOpen (true);
    }

    viewport->recalculatePositions (false);
}

void MTreeView::setDefaultOpenness (bool isOpenByDefault)
{
    if (defaultOpenness != isOpenByDefault)
    {
        defaultOpenness = isOpenByDefault;
        viewport->recalculatePositions (true);
    }
}

void MTreeView::setOpenCloseButtonsVisible (bool shouldBeVisible)
{
    if (openCloseButtonsVisible != shouldBeVisible)
    {
        openCloseButtonsVisible = shouldBeVisible;
        viewport->recalculatePositions (true);
    }
}

void MTreeView::setIndentSize (int newIndentSize)
{
    // Calling resized keeps the bounds and schedules a recalculation, which places items and their
    // components by the new indent.
    if (indentSize != newIndentSize)
    {
        indentSize = newIndentSize;
        resized();
    }
}

int MTreeView::getIndentSize() const noexcept
{
    // The look-and-feel is never asked: 8 pixels until the owner sets one.
    return indentSize >= 0 ? indentSize : 8;
}

juce::Viewport* MTreeView::getViewport() const noexcept { return viewport.get(); }

// Deferred, so a series of item changes costs one recalculation. Use updateVisibleItems where the
// new positions are needed at once.
void MTreeView::itemsChanged() noexcept
{
    if (viewport != nullptr)
        viewport->recalculatePositions (true);
}

void MTreeView::updateVisibleItems()
{
    if (viewport != nullptr)
        viewport->recalculatePositions (false);
}

// Recalculates at once and without testing whether anything has changed.
void MTreeView::recalculateIfNeeded() { updateVisibleItems(); }

void MTreeView::requestParentLayout()
{
    // A scan of the whole hierarchy opens every folder in turn; a layout per
    // folder would lay out the whole tree once for each of them.
    if (parentLayoutPending || getParentComponent() == nullptr)
        return;

    // Further requests are dropped until the message has run, so a whole series of openings leads
    // to one layout.
    parentLayoutPending = true;
    // View and parent may both be deleted before the message arrives, so each is held weakly and
    // tested on its own.
    juce::Component::SafePointer<MTreeView> safeView (this);
    juce::Component::SafePointer<juce::Component> safeParent (getParentComponent());

    juce::MessageManager::callAsync (
        [safeView, safeParent]
        {
            // Cleared before the parent's layout runs, so a request made during that layout
            // schedules another one.
            if (safeView != nullptr)
                safeView->parentLayoutPending = false;
            if (safeParent != nullptr)
                safeParent->resized();
        });
}

void MTreeView::itemBeingDeleted (const MTreeViewItem* item)
{
    // The item may already be partly destroyed, so its address is compared and nothing is read
    // from it.
    if (dragInsertPointHighlight != nullptr && dragInsertPointHighlight->lastItem == item)
        hideDragHighlight();

    if (auto* content = getContentComponent())
        content->itemBeingDeleted (item);
}

//==============================================================================
int MTreeView::getNumRowsInTree() const
{
    // The item's count includes the root itself. A hidden, open root with three closed children
    // counts 4, which gives 3 rows.
    return rootItem != nullptr ? rootItem->getNumRows() - (rootItemVisible ? 0 : 1) : 0;
}

MTreeViewItem* MTreeView::getItemOnRow (int index) const
{
    if (index < 0)
        return nullptr;

    // Rows are counted from the first visible one. With a hidden root, row 0 is its first child,
    // which the root counts as row 1.
    if (! rootItemVisible)
        ++index;

    if (rootItem != nullptr)
        return rootItem->getItemOnRow (index);

    return nullptr;
}

MTreeViewItem* MTreeView::getItemAt (int yInView) const noexcept
{
    if (auto* content = getContentComponent())
        if (auto* row = content->getRowAt (content->getLocalPoint (this, juce::Point<int> (0, yInView))))
            return &row->getRepresentedItem();
    return nullptr;
}

MTreeViewItem* MTreeView::getSelectedItem (int index) const noexcept
{
    return rootItem != nullptr ? rootItem->getSelectedItemWithIndex (index) : nullptr;
}

int MTreeView::getNumSelectedItems (int maximumDepthToSearchTo) const noexcept
{
    return rootItem != nullptr ? rootItem->countSelectedItemsRecursively (maximumDepthToSearchTo) : 0;
}

void MTreeView::clearSelectedItems()
{
    if (rootItem != nullptr)
        rootItem->deselectAllRecursively (nullptr);
}

juce::Component* MTreeView::getItemComponent (const MTreeViewItem* item) const
{
    if (auto* content = getContentComponent())
        return content->getRowFor (item);
    return nullptr;
}

void MTreeView::scrollToKeepItemVisible (const MTreeViewItem* item)
{
    // Null is allowed and does nothing; showCell relies on that when a handler belongs to no row.
    if (item == nullptr || item->ownerView != this)
        return;

    // The stored positions may be out of date if a recalculation is still pending, so it is done
    // now.
    updateVisibleItems();

    // An item inside a closed parent has no row, so the view scrolls to the ancestor that stands
    // for it.
    item = item->getDeepestOpenParentItem();

    const auto top = item->y;
    const auto viewTop = viewport->getViewPositionY();

    if (top < viewTop)
        viewport->setViewPosition (viewport->getViewPositionX(), top);
    else if (top + item->itemHeight > viewTop + viewport->getViewHeight())
        viewport->setViewPosition (viewport->getViewPositionX(), top + item->itemHeight - viewport->getViewHeight());
}

void MTreeView::moveSelectedRow (int delta)
{
    const auto numRows = getNumRowsInTree();
    if (numRows <= 0)
        return;

    // Without a selection the count starts from row 0.
    int row = 0;
    if (auto* first = getSelectedItem (0))
        row = first->getRowNumberInTree();

    row = juce::jlimit (0, numRows - 1, row + delta);

    for (;;)
    {
        auto* item = getItemOnRow (row);
        if (item == nullptr)
            return;

        // Rows that cannot be selected are skipped one at a time in the direction of travel. If
        // the end of the tree is reached that way, the old selection stays.
        if (! item->canBeSelected())
        {
            const auto next = juce::jlimit (0, numRows - 1, row + (delta < 0 ? -1 : 1));
            if (next == row)
                return;
            row = next;
            continue;
        }

        item->setSelected (true, true);
        scrollToKeepItemVisible (item);
        return;
    }
}

void MTreeView::moveByPages (int numPages)
{
    if (auto* current = getSelectedItem (0))
    {
        const auto pos = current->getItemPosition (false);
        // A page is the view height less one row. From y 100 in a view 200 high with rows of 20,
        // one page down aims at 280.
        moveSelectionTowards (pos.getY() + numPages * (getHeight() - pos.getHeight()), numPages);
    }
}

// Moves the selection step by step, by direction rows at a time, until it reaches targetY. Row
// heights may differ, so the target cannot be turned into a row number directly.
void MTreeView::moveSelectionTowards (int targetY, int direction)
{
    auto* current = getSelectedItem (0);
    if (current == nullptr)
        return;

    auto currentRow = current->getRowNumberInTree();

    for (;;)
    {
        moveSelectedRow (direction);
        current = getSelectedItem (0);
        if (current == nullptr)
            return;

        const auto y = current->getItemPosition (false).getY();
        if ((direction < 0 && y <= targetY) || (direction > 0 && y >= targetY))
            return;

        // If the row did not change, the end of the tree or a run of unselectable rows stops the
        // movement; without this test the loop would not end.
        const auto newRow = current->getRowNumberInTree();
        if (newRow == currentRow)
            return;
        currentRow = newRow;
    }
}

// Returns whether there was something to toggle: false without a selection or if the first
// selected item cannot have children.
bool MTreeView::toggleOpenSelectedItem()
{
    if (auto* first = getSelectedItem (0))
    {
        if (first->mightContainSubItems())
        {
            first->setOpen (! first->isOpen());
            return true;
        }
    }
    return false;
}

//==============================================================================
void MTreeView::enablementChanged() { repaint(); }

void MTreeView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    // The half transparent grey over black gives an opaque dark grey of about 43 out of 255 per
    // channel.
    g.fillAll (juce::Colour (0xff555555).withAlpha ((juce::uint8) 0x80));
}

void MTreeView::paintOverChildren (juce::Graphics& g)
{
    // The rectangle is wider than the view, so only its top, left and bottom
    // edges show.
    g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0x80));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, 1.1f * (float) getWidth(), (float) getHeight()), 1.0f);
}

bool MTreeView::keyPressed (const juce::KeyPress& key)
{
    // Every key goes to the owner and is used up: the tree moves no selection
    // and the viewport scrolls by no key of its own.
    if (onKeyPressed)
        onKeyPressed (key);
    return true;
}

void MTreeView::resized()
{
    viewport->setBounds (getLocalBounds());
    viewport->recalculatePositions (true);
}

void MTreeView::colourChanged()
{
    setOpaque (findColour (juce::TreeView::backgroundColourId).isOpaque());
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> MTreeView::createAccessibilityHandler()
{
    // Describes the tree as a table with one column, whose rows are numbered as in getItemOnRow.
    class TableInterface : public juce::AccessibilityTableInterface
    {
    public:
        explicit TableInterface (MTreeView& view) : tree (view) {}

        int getNumRows() const override { return tree.getNumRowsInTree(); }
        int getNumColumns() const override { return 1; }

        const juce::AccessibilityHandler* getRowHandler (int row) const override
        {
            // Rows outside the range kept by the content component have no handler, and null is
            // returned for them.
            if (auto* item = tree.getItemOnRow (row))
                if (auto* rowComponent = tree.getItemComponent (item))
                    return rowComponent->getAccessibilityHandler();
            return nullptr;
        }

        const juce::AccessibilityHandler* getCellHandler (int, int) const override { return nullptr; }
        const juce::AccessibilityHandler* getHeaderHandler() const override { return nullptr; }

        juce::Optional<Span> getRowSpan (const juce::AccessibilityHandler& handler) const override
        {
            if (auto* item = findItem (handler))
                return Span { item->getRowNumberInTree(), 1 };
            return juce::nullopt;
        }

        juce::Optional<Span> getColumnSpan (const juce::AccessibilityHandler&) const override { return Span { 0, 1 }; }

        void showCell (const juce::AccessibilityHandler& handler) const override
        {
            tree.scrollToKeepItemVisible (findItem (handler));
        }

    private:
        const MTreeViewItem* findItem (const juce::AccessibilityHandler& handler) const
        {
            // The handler may belong to a component nested inside a row, so the search climbs the
            // parents until it meets the row.
            for (auto* c = &handler.getComponent(); c != nullptr; c = c->getParentComponent())
                if (auto* row = dynamic_cast<const ItemComponent*> (c))
                    return &row->getRepresentedItem();
            return nullptr;
        }

        MTreeView& tree;
    };

    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::tree, juce::AccessibilityActions {},
        juce::AccessibilityHandler::Interfaces { std::make_unique<TableInterface> (*this) });
}

//==============================================================================
void MTreeView::showDragHighlight (const InsertPoint& insertPoint) noexcept
{
    // Repeats the drag events every 100 milliseconds while the pointer rests, so scrolling at the
    // edge goes on without movement.
    beginDragAutoRepeat (100);

    // Both highlights are made together and removed together, so testing one is enough.
    if (dragInsertPointHighlight == nullptr)
    {
        dragInsertPointHighlight = std::make_unique<InsertPointHighlight>();
        dragTargetGroupHighlight = std::make_unique<TargetGroupHighlight>();
        addAndMakeVisible (dragInsertPointHighlight.get());
        addAndMakeVisible (dragTargetGroupHighlight.get());
    }

    dragInsertPointHighlight->setTargetPosition (insertPoint, viewport->getViewWidth());
    dragTargetGroupHighlight->setTargetPosition (insertPoint.item);
}

void MTreeView::hideDragHighlight() noexcept
{
    dragInsertPointHighlight.reset();
    dragTargetGroupHighlight.reset();
}

void MTreeView::handleDrag (const juce::StringArray& files, const SourceDetails& details)
{
    // Scrolls when the pointer is within 20 pixels of an edge. This comes first because it changes
    // which row lies under the pointer.
    const auto scrolled = viewport->autoScroll (details.localPosition.x, details.localPosition.y, 20, 10);

    InsertPoint insertPoint (*this, files, details);

    if (insertPoint.item == nullptr)
    {
        hideDragHighlight();
        return;
    }

    // The item is asked again just if the target may have changed or no mark is shown, so small
    // movements over an accepted place cost little.
    if (scrolled || dragInsertPointHighlight == nullptr || dragInsertPointHighlight->lastItem != insertPoint.item
        || dragInsertPointHighlight->lastIndex != insertPoint.insertIndex)
    {
        const auto interested = files.size() > 0 ? insertPoint.item->isInterestedInFileDrag (files)
                                                 : insertPoint.item->isInterestedInDragSource (details);
        if (interested)
            showDragHighlight (insertPoint);
        else
            hideDragHighlight();
    }
}

void MTreeView::handleDrop (const juce::StringArray& files, const SourceDetails& details)
{
    hideDragHighlight();

    // The place is worked out anew from the drop position and not taken from the last highlight.
    InsertPoint insertPoint (*this, files, details);
    // At the edge of a visible root's row the receiver is null; the root then takes the drop
    // itself.
    if (insertPoint.item == nullptr)
        insertPoint.item = rootItem;

    if (insertPoint.item == nullptr)
        return;

    // A filled file list marks a file drop; the internal drag passes an empty one.
    if (files.size() > 0)
    {
        if (insertPoint.item->isInterestedInFileDrag (files))
            insertPoint.item->filesDropped (files, insertPoint.insertIndex);
    }
    else if (insertPoint.item->isInterestedInDragSource (details))
    {
        insertPoint.item->itemDropped (details, insertPoint.insertIndex);
    }
}

// The view accepts every drag. Whether a drop is possible is decided per item, in handleDrag and
// handleDrop.
bool MTreeView::isInterestedInFileDrag (const juce::StringArray&) { return true; }

void MTreeView::fileDragEnter (const juce::StringArray& files, int x, int y) { fileDragMove (files, x, y); }

void MTreeView::fileDragMove (const juce::StringArray& files, int x, int y)
{
    // A file drag gets source details with a void description, so both kinds of drag share one way
    // to find the target.
    handleDrag (files, SourceDetails (juce::var(), this, { x, y }));
}

void MTreeView::fileDragExit (const juce::StringArray&) { hideDragHighlight(); }

void MTreeView::filesDropped (const juce::StringArray& files, int x, int y)
{
    handleDrop (files, SourceDetails (juce::var(), this, { x, y }));
}

bool MTreeView::isInterestedInDragSource (const SourceDetails&) { return true; }

void MTreeView::itemDragEnter (const SourceDetails& details) { itemDragMove (details); }

void MTreeView::itemDragMove (const SourceDetails& details) { handleDrag (juce::StringArray(), details); }

void MTreeView::itemDragExit (const SourceDetails&) { hideDragHighlight(); }

void MTreeView::itemDropped (const SourceDetails& details) { handleDrop (juce::StringArray(), details); }
