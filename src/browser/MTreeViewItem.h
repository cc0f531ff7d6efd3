#pragma once

#include <JuceHeader.h>

#include <functional>
#include <map>
#include <memory>

class FolderDropHandler;
class PresetsTreeRule;
class MTreeView;

// One node of the browser's folder tree: one folder on disk. It carries the
// node interface of juce::TreeViewItem as its own members so that MTreeView
// can lay it out, draw it, select, open and close it and use it for drag and
// drop. The component side is never used: an item is never shown itself, the
// view's row components call draw().
//
// Opening an item lists the sub-folders of its folder as child items, existing
// folders first and names in natural order.
//
// Symbolic links keep the tree bounded by the real folders on disk: a link
// back to the folder itself or an ancestor is cut; a real folder is listed
// through links in one place of the tree only (the first link that opens it;
// any other link to it is shown, lists its presets, and has no sub-folders);
// and a linked folder that leads outside the tree's own folder, or a link
// inside a linked folder, is closed until the user opens it.
class MTreeViewItem : public juce::Component
{
public:
    enum class Openness
    {
        opennessDefault = 0,
        opennessClosed = 1,
        opennessOpen = 2
    };

    MTreeViewItem (const juce::File& folder, std::function<void (const juce::File&)> onFolderSelected);
    ~MTreeViewItem() override;

    //==========================================================================
    // Node virtuals, in the order of juce::TreeViewItem's.
    virtual bool mightContainSubItems();
    virtual juce::String getUniqueName() const;
    virtual void itemOpennessChanged (bool isNowOpen);
    virtual int getItemWidth() const;
    virtual bool canBeSelected() const;
    virtual std::unique_ptr<juce::Component> createItemComponent();
    virtual void paintItem (juce::Graphics& g, int width, int height);
    virtual void paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                                       juce::Colour backgroundColour, bool isMouseOver);
    virtual void paintHorizontalConnectingLine (juce::Graphics& g, const juce::Line<float>& line);
    virtual void paintVerticalConnectingLine (juce::Graphics& g, const juce::Line<float>& line);
    virtual bool customComponentUsesTreeViewMouseHandler() const;
    virtual void itemClicked (const juce::MouseEvent& e);
    virtual void itemDoubleClicked (const juce::MouseEvent& e);
    virtual void itemSelectionChanged (bool isNowSelected);
    virtual void ownerViewChanged (MTreeView* newOwner);
    virtual juce::String getTooltip();
    virtual juce::String getAccessibilityName();

    // Drag and drop. The defaults give no drag and accept nothing; the
    // browser's folder items fill them in.
    virtual juce::var getDragSourceDescription();
    virtual bool isInterestedInFileDrag (const juce::StringArray& files);
    virtual void filesDropped (const juce::StringArray& files, int insertIndex);
    virtual bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details);
    virtual void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex);

    // The favourites node says so itself: a real folder that happens to be
    // named like the favourites folder is an ordinary folder.
    virtual bool isFavoritesNode() const { return false; }

    //==========================================================================
    MTreeViewItem* getParentItem() const noexcept { return parentItem; }
    MTreeView* getOwnerView() const noexcept { return ownerView; }
    // The owner view's drop handler, if there is one.
    FolderDropHandler* getDropHandler() const noexcept;
    const juce::File& getFolder() const noexcept { return folder; }

    // The item of a folder at or below this one, found by its path: the items
    // on the way are opened (which lists them), no others. Null when the tree
    // does not show that folder.
    MTreeViewItem* findFolderItem (const juce::File& target);

    int getNumSubItems() const noexcept;
    MTreeViewItem* getSubItem (int index) const noexcept;
    void addSubItem (MTreeViewItem* newItem, int insertPosition = -1);
    void removeSubItem (int index);
    void clearSubItems();

    bool isOpen() const noexcept;
    void setOpen (bool shouldBeOpen);
    Openness getOpenness() const noexcept { return openness; }
    void setOpenness (Openness newOpenness);
    void restoreToDefaultOpenness();
    bool isFullyOpen() const noexcept;

    bool isSelected() const noexcept { return selected; }
    void setSelected (bool shouldBeSelected, bool deselectOtherItemsFirst);
    void deselectAllRecursively (MTreeViewItem* itemToIgnore);

    MTreeViewItem* getTopLevelItem() noexcept;
    const MTreeViewItem* getDeepestOpenParentItem() const noexcept;
    int getIndexInParent() const noexcept;
    bool isLastOfSiblings() const noexcept;
    int getRowNumberInTree() const noexcept;
    int getNumRows() const noexcept;
    MTreeViewItem* getItemOnRow (int index) noexcept;
    int countSelectedItemsRecursively (int depth) const noexcept;
    MTreeViewItem* getSelectedItemWithIndex (int index) noexcept;

    void setOwnerView (MTreeView* newOwner) noexcept;
    void treeHasChanged() const noexcept;
    void repaintItem() const;

    int getIndentX() const noexcept;
    juce::Rectangle<int> getItemPosition (bool relativeToTreeViewTopLeft) const noexcept;
    void updatePositions (int newY);
    void draw (juce::Graphics& g, int width, bool isMouseOverButton);

    // Openness of this item and its sub-tree as XML ("OPEN" / "CLOSED" with an
    // "id" of the unique name), kept in memory only.
    std::unique_ptr<juce::XmlElement> getOpennessState() const;
    void restoreOpennessState (const juce::XmlElement& element);

    // Saves an item's openness state when made and restores it when it ends.
    class OpennessRestorer
    {
    public:
        explicit OpennessRestorer (MTreeViewItem& item);
        ~OpennessRestorer();

    private:
        MTreeViewItem& treeViewItem;
        std::unique_ptr<juce::XmlElement> oldOpenness;

        JUCE_DECLARE_NON_COPYABLE (OpennessRestorer)
    };

    //==========================================================================
    juce::File folder;
    std::function<void (const juce::File&)> onFolderSelected;

    // Row height and label width, written directly by the browser's layout.
    int itemHeight = 20;
    int itemWidth = 50;

protected:
    // Depth as the accessibility name and the open/close button count it:
    // -1 for a hidden root.
    int getDisplayDepth() const noexcept;

private:
    friend class MTreeView;

    template <typename Callback>
    void forEachListedSubFolder (Callback&& callback) const;
    bool leadsToAncestor (const juce::File& subFolder, bool subFolderIsLink, juce::String& realPath) const;
    bool isReachedThroughLink() const;
    const juce::String& getCanonicalPath() const;
    const MTreeViewItem& getTreeFolderItem() const;
    MTreeViewItem& getTreeFolderItem();
    const PresetsTreeRule& getInsideRule() const;
    bool leadsInsideTreeFolder (const juce::String& realPath) const;
    bool isListedElsewhere() const;
    bool claimListing();
    void releaseListing();
    int getIndentSize() const noexcept;
    void removeSubItemsQuietly (int index);
    void deselectSiblingsForClick();
    std::unique_ptr<juce::XmlElement> getOpennessStateInternal() const;
    bool isFullyOpenAsByDefault() const noexcept;

    MTreeView* ownerView = nullptr;
    MTreeViewItem* parentItem = nullptr;
    juce::OwnedArray<MTreeViewItem> subItems;
    Openness openness = Openness::opennessDefault;
    int y = 0, totalHeight = 0, totalWidth = 0;
    int uid = 0;
    bool selected = false, redrawNeeded = true, drawLinesInside = false, drawLinesSet = false,
         drawsInLeftMargin = false, drawsInRightMargin = false;
    mutable juce::String canonicalPath; // worked out once, only where a link may close a loop
    mutable int linkOnTheWay = -1;      // -1 not known yet, else whether a link leads to this folder
    bool viaLink = false;               // a link lies between the tree's own folder and this one
    bool opensByDefault = true;         // false for a linked folder outside the tree's own folder
    bool listsThroughLink = false;      // holds its real folder's entry in linkedListings

    // Kept by the tree's own folder item: the real folders listed through a
    // link, each with the one item that lists it.
    std::unique_ptr<std::map<juce::String, const MTreeViewItem*>> linkedListings;

    // Kept by the tree's own folder item for one scan of the tree: the rule
    // for what is inside it, which looks up where that folder lies once.
    mutable std::unique_ptr<PresetsTreeRule> insideRule;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTreeViewItem)
};

// Natural order of two names: digit runs compare as numbers, everything else
// one character at a time ignoring case. -1, 0 or +1.
int naturalCompare (const juce::String& s, const juce::String& t);

// Whether a goes before b: existing folders first, then names in natural order.
bool compareFolderItems (const MTreeViewItem& a, const MTreeViewItem& b);
