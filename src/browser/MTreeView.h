#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <optional>

#include "browser/FolderDropHandler.h"
#include "browser/MTreeViewItem.h"

// The folder tree of the preset browser: rows of MTreeViewItems in a
// viewport, row components only for the visible rows, mouse selection,
// open/close buttons, drag start, drop insert points and highlights.
//
// Unlike a stock tree view it handles no key itself (every key goes to
// onKeyPressed and is swallowed), paints its own background and outline,
// indents by 8 pixels unless told otherwise (the look-and-feel is never asked)
// and takes row heights from the items' itemHeight.
class MTreeView : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::FileDragAndDropTarget,
                  public juce::DragAndDropTarget
{
public:
    MTreeView();
    ~MTreeView() override;

    // Receives every key press; whatever it answers, the key is used up.
    std::function<bool (const juce::KeyPress&)> onKeyPressed;

    //==========================================================================
    void setRootItem (MTreeViewItem* newRootItem);
    void deleteRootItem();
    MTreeViewItem* getRootItem() const noexcept { return rootItem; }

    void setRootItemVisible (bool shouldBeVisible);
    bool isRootItemVisible() const noexcept { return rootItemVisible; }
    void setDefaultOpenness (bool isOpenByDefault);
    bool areItemsOpenByDefault() const noexcept { return defaultOpenness; }
    void setMultiSelectEnabled (bool canMultiSelect) noexcept { multiSelectEnabled = canMultiSelect; }
    bool isMultiSelectEnabled() const noexcept { return multiSelectEnabled; }
    void setOpenCloseButtonsVisible (bool shouldBeVisible);
    bool areOpenCloseButtonsVisible() const noexcept { return openCloseButtonsVisible; }

    // What the folders do with drops; not owned, and must outlive the tree's
    // items (or be reset to nullptr first). Without one no folder takes a drop.
    void setDropHandler (FolderDropHandler* handler) noexcept { dropHandler = handler; }
    FolderDropHandler* getDropHandler() const noexcept { return dropHandler; }

    void setIndentSize (int newIndentSize);
    int getIndentSize() const noexcept;
    juce::Viewport* getViewport() const noexcept;

    //==========================================================================
    int getNumRowsInTree() const;
    MTreeViewItem* getItemOnRow (int index) const;
    MTreeViewItem* getItemAt (int yInView) const noexcept;
    MTreeViewItem* getSelectedItem (int index) const noexcept;
    int getNumSelectedItems (int maximumDepthToSearchTo = -1) const noexcept;
    void clearSelectedItems();
    juce::Component* getItemComponent (const MTreeViewItem* item) const;
    void scrollToKeepItemVisible (const MTreeViewItem* item);
    void moveSelectedRow (int delta);
    void moveByPages (int numPages);
    // Moves the selection one row at a time in the direction's sign until the
    // selected item's top reaches targetY, nothing is selected, or the row
    // stops changing.
    void moveSelectionTowards (int targetY, int direction);
    bool toggleOpenSelectedItem();

    // Lays the rows out at once instead of on the next message.
    void updateVisibleItems();

    // Asks the parent component to lay out again, once per batch: however many
    // folders a scan opens, the parent's resized runs once on a later message.
    void requestParentLayout();

    //==========================================================================
    // The interface of the tree's look-and-feel. The view itself never calls
    // it: the open/close button is drawn through the stock tree look's
    // drawTreeviewPlusMinusBox, no lines are drawn and the indent is the view's.
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        virtual void drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                               juce::Colour backgroundColour, bool isItemOpen, bool isMouseOver) = 0;
        virtual bool areLinesDrawnForTreeView (MTreeView& view) = 0;
        virtual int getTreeViewIndentSize (MTreeView& view) = 0;
    };

    //==========================================================================
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void colourChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    class MTreeViewport;
    class ContentComponent;
    class ItemComponent;
    class InsertPointHighlight;
    class TargetGroupHighlight;

private:
    friend class MTreeViewItem;
    struct InsertPoint;

    void itemsChanged() noexcept;
    void recalculateIfNeeded();
    void itemBeingDeleted (const MTreeViewItem* item);
    void handleDrag (const juce::StringArray& files, const SourceDetails& details);
    void handleDrop (const juce::StringArray& files, const SourceDetails& details);
    void showDragHighlight (const InsertPoint& insertPoint) noexcept;
    void hideDragHighlight() noexcept;
    ContentComponent* getContentComponent() const noexcept;

    std::unique_ptr<MTreeViewport> viewport;
    MTreeViewItem* rootItem = nullptr;
    FolderDropHandler* dropHandler = nullptr;
    std::unique_ptr<InsertPointHighlight> dragInsertPointHighlight;
    std::unique_ptr<TargetGroupHighlight> dragTargetGroupHighlight;
    int indentSize = -1;
    bool defaultOpenness = false, rootItemVisible = true, multiSelectEnabled = false, openCloseButtonsVisible = true;
    bool parentLayoutPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTreeView)
};
