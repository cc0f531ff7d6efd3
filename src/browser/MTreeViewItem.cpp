#include "browser/MTreeViewItem.h"
#include "browser/MTreeView.h"
#include "JuceCompat.h"
#include "browser/PresetTreeRefresh.h"
#include "browser/PresetDragDescription.h"
#include "processor/PresetsTreeRule.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <utility>
#include <vector>

namespace
{
    // Atomic, so items constructed at the same moment on different threads still get different
    // numbers.
    std::atomic<int> nextItemUid { 0 };

    // Other Unicode digits are left out on purpose: the number comparison strips '0' and relies on
    // the ten digits having consecutive codes.
    bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // Sort key of a folder item, read once before sorting: the file system
    // may change while the sort runs, and std::sort needs a comparison that
    // stays the same throughout.
    struct FolderSortKey
    {
        bool isDirectory;
        juce::String name;
        MTreeViewItem* item;
        bool isNew;
    };

    // A strict ordering, as std::sort requires: two equal keys answer false both ways round. The
    // item pointer takes no part.
    bool keyGoesFirst (const FolderSortKey& a, const FolderSortKey& b)
    {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;

        // Names that compare as 0, such as "Bass 1" and "bass 01", count as equivalent, and
        // std::sort may leave them in either order.
        return naturalCompare (a.name, b.name) < 0;
    }

    juce::String canonicalPathOf (const juce::File& file)
    {
        // The error_code overload reports a missing or unreadable path here instead of throwing;
        // the path is then used as given, with its links unresolved.
        std::error_code error;
        const auto resolved =
            std::filesystem::canonical (std::filesystem::path (file.getFullPathName().toStdString()), error);
        return error ? file.getFullPathName() : juce::String (resolved.string());
    }

    // A name from a folder listing put below a folder's path. Unlike
    // juce::File::getChildFile it takes a name beginning with "~" as a name.
    juce::String childPath (const juce::String& folderPath, const juce::String& name)
    {
        return folderPath.endsWithChar ('/') ? folderPath + name : folderPath + "/" + name;
    }
}

//==============================================================================
int naturalCompare (const juce::String& s, const juce::String& t)
{
    // Both strings are walked in step. "Preset 2" sorts before "Preset 10": the text matches up to
    // the digits, where a run of length 1 meets one of length 2, giving -1.
    auto a = s.getCharPointer();
    auto b = t.getCharPointer();

    for (;;)
    {
        const auto ca = *a;
        const auto cb = *b;

        if (ca == 0 && cb == 0)
            return 0;
        // A string that ends first is a prefix of the other as far as the comparison goes, and
        // sorts before it.
        if (ca == 0)
            return -1;
        if (cb == 0)
            return 1;

        // Numbers are compared as a whole only where both sides stand on a digit; a digit against
        // any other character falls through to the plain comparison below.
        if (isAsciiDigit (ca) && isAsciiDigit (cb))
        {
            // The terminator is not '0', so this stops at the end of the string. A run of nothing
            // but zeros becomes length 0, which makes "0" and "000" equal.
            while (*a == '0')
                ++a;
            while (*b == '0')
                ++b;

            auto endA = a;
            auto endB = b;
            int lengthA = 0, lengthB = 0;
            while (isAsciiDigit (*endA))
            {
                ++endA;
                ++lengthA;
            }
            while (isAsciiDigit (*endB))
            {
                ++endB;
                ++lengthB;
            }

            // Digit runs are compared by their length without leading zeros,
            // then digit by digit: the same order as their values, but no
            // number of digits can overflow.
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;

            // Both runs have the same length here, so checking one end is enough.
            for (; a != endA; ++a, ++b)
                if (*a != *b)
                    return *a < *b ? -1 : 1;

            a = endA;
            b = endB;
            // No extra step forward: both pointers already stand behind their digits, on a
            // character that has not been compared yet.
            continue;
        }

        // Case is ignored, so a result of 0 means equal in sort order, not identical text.
        const auto la = (juce::uint32) juce::CharacterFunctions::toLowerCase (ca);
        const auto lb = (juce::uint32) juce::CharacterFunctions::toLowerCase (cb);
        if (la != lb)
            return la < lb ? -1 : 1;

        ++a;
        ++b;
    }
}

bool compareFolderItems (const MTreeViewItem& a, const MTreeViewItem& b)
{
    return keyGoesFirst ({ a.getFolder().isDirectory(), a.getFolder().getFileName(), nullptr, false },
                         { b.getFolder().isDirectory(), b.getFolder().getFileName(), nullptr, false });
}

//==============================================================================
MTreeViewItem::MTreeViewItem (const juce::File& f, std::function<void (const juce::File&)> callback)
    : folder (f), onFolderSelected (std::move (callback)), uid (nextItemUid++)
{
}

MTreeViewItem::~MTreeViewItem()
{
    if (ownerView != nullptr)
        ownerView->itemBeingDeleted (this);

    subItems.clear();
    releaseListing();
}

//==============================================================================
const juce::String& MTreeViewItem::getCanonicalPath() const
{
    if (canonicalPath.isEmpty())
        canonicalPath = canonicalPathOf (folder);
    return canonicalPath;
}

bool MTreeViewItem::isReachedThroughLink() const
{
    // A negative value means not worked out yet; after that 0 or 1 is kept for the item's
    // lifetime.
    if (linkOnTheWay < 0)
    {
        // Below a parent with a folder, one link anywhere above is enough. At the top there is no
        // parent to ask, so the path is compared with its resolved form: if "/presets" is a link
        // to "/data/presets" the two differ, and everything below inherits the answer.
        if (parentItem != nullptr && parentItem->folder != juce::File())
            linkOnTheWay = (parentItem->isReachedThroughLink() || folder.isSymbolicLink()) ? 1 : 0;
        else
            linkOnTheWay = getCanonicalPath() != folder.getFullPathName() ? 1 : 0;
    }
    return linkOnTheWay == 1;
}

// A symbolic link inside the presets folder may point back up the tree. Since
// every new folder item opens and scans at once, such a link would make the
// scan descend without end; a sub-folder that is this folder or one of its
// ancestors once links are resolved is therefore not listed. A loop can only
// close where a link lies on the way, so folders reached without any link
// cost no extra look-ups.
bool MTreeViewItem::leadsToAncestor (const juce::File& subFolder, bool subFolderIsLink, juce::String& realPath) const
{
    if (! subFolderIsLink && ! isReachedThroughLink())
        return false;

    // Worked out from this folder's real path, which holds no links, so that
    // only the sub-folder's own link is resolved: resolving its whole path
    // asks the disk about every folder on the way, and a path through links
    // may run through hundreds of them.
    const auto inRealFolder = childPath (getCanonicalPath(), subFolder.getFileName());
    realPath =
        subFolderIsLink ? canonicalPathOf (juce::File::createFileWithoutCheckingPath (inRealFolder)) : inRealFolder;
    for (auto* item = this; item != nullptr; item = item->parentItem)
        if (item->folder != juce::File() && item->getCanonicalPath() == realPath)
            return true;

    return false;
}

// The folder the tree lists (the presets folder): the topmost item that has a
// folder of its own.
const MTreeViewItem& MTreeViewItem::getTreeFolderItem() const
{
    auto* item = this;
    while (item->parentItem != nullptr && item->parentItem->folder != juce::File())
        item = item->parentItem;
    return *item;
}

MTreeViewItem& MTreeViewItem::getTreeFolderItem()
{
    return const_cast<MTreeViewItem&> (std::as_const (*this).getTreeFolderItem());
}

const PresetsTreeRule& MTreeViewItem::getInsideRule() const
{
    auto& owner = getTreeFolderItem();
    if (owner.insideRule == nullptr)
        owner.insideRule = std::make_unique<PresetsTreeRule> (owner.folder);
    return *owner.insideRule;
}

bool MTreeViewItem::leadsInsideTreeFolder (const juce::String& realPath) const
{
    const auto own = getTreeFolderItem().getCanonicalPath();
    return realPath == own || realPath.startsWith (own.endsWithChar ('/') ? own : own + "/");
}

// Links can reach one real folder by ever more paths: 17 folders, each
// holding two links to the next, made 2^17 items. Through links, a real
// folder is therefore listed in one place of the tree only, by the item that
// opened it first; every other item reached through a link to it shows no
// sub-folders (selected, it lists its presets as any folder does) until that
// item is gone. A folder reached without a link is one of a kind and always
// listed, so the tree holds at most two listings of each real folder.
bool MTreeViewItem::isListedElsewhere() const
{
    if (! viaLink)
        return false;

    const auto& owner = getTreeFolderItem();
    if (owner.linkedListings == nullptr)
        return false;

    const auto entry = owner.linkedListings->find (getCanonicalPath());
    return entry != owner.linkedListings->end() && entry->second != this;
}

bool MTreeViewItem::claimListing()
{
    if (! viaLink)
        return true;

    auto& owner = getTreeFolderItem();
    if (owner.linkedListings == nullptr)
        owner.linkedListings = std::make_unique<std::map<juce::String, const MTreeViewItem*>>();

    const auto entry = owner.linkedListings->try_emplace (getCanonicalPath(), this).first;
    if (entry->second != this)
        return false;

    listsThroughLink = true;
    return true;
}

void MTreeViewItem::releaseListing()
{
    if (! listsThroughLink)
        return;

    listsThroughLink = false;
    auto& owner = getTreeFolderItem();
    if (owner.linkedListings == nullptr)
        return;

    const auto entry = owner.linkedListings->find (getCanonicalPath());
    if (entry != owner.linkedListings->end() && entry->second == this)
        owner.linkedListings->erase (entry);
}

// The direct sub-folders the tree shows, in the order the file system lists
// them: not beginning with a dot (which is what hidden means here), not
// leading back to this folder or an ancestor, and, for a link, taken by the
// presets tree's rule from the tree's folder (no link to that folder or above
// it). The entry types come with the listing, so only links cost a look-up; a
// listing that asks every entry for its size, dates and permissions made a
// large tree slow to build. A folder reached through links is read at its
// real path: along the path through the links, the system resolves every link
// on the way again for each look-up, and such a path may run through hundreds
// of them. The callback gets each sub-folder, whether it is a link, and its
// real path where that was worked out (empty elsewhere); it stops the walk by
// answering false.
template <typename Callback>
void MTreeViewItem::forEachListedSubFolder (Callback&& callback) const
{
    namespace fs = std::filesystem;

    if (folder == juce::File())
        return;

    const auto& insideRule = getInsideRule();
    const auto& readAt = isReachedThroughLink() ? getCanonicalPath() : folder.getFullPathName();
    std::error_code error;
    fs::directory_iterator it (fs::path (readAt.toStdString()), fs::directory_options::skip_permission_denied, error);

    for (; ! error && it != fs::directory_iterator(); it.increment (error))
    {
        const auto& entry = *it;
        std::error_code typeError;
        if (! entry.is_directory (typeError) || typeError)
            continue;

        const auto name = entry.path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;

        const juce::File subFolder (childPath (folder.getFullPathName(), juce::CharPointer_UTF8 (name.c_str())));
        const auto isLink = entry.is_symlink (typeError);
        juce::String realPath;
        if ((isLink && ! insideRule.takesLinkedFolder (entry.path().native()))
            || leadsToAncestor (subFolder, isLink, realPath))
            continue;

        if (! callback (subFolder, isLink, realPath))
            return;
    }
}

bool MTreeViewItem::mightContainSubItems()
{
    if (isListedElsewhere())
        return false;

    bool found = false;
    forEachListedSubFolder (
        [&found] (const juce::File&, bool, const juce::String&)
        {
            found = true;
            return false;
        });
    return found;
}

// The full path doubles as the id in the saved openness state, so a renamed or moved folder no
// longer finds its old entry.
juce::String MTreeViewItem::getUniqueName() const { return folder.getFullPathName(); }

void MTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    // Closing keeps the children; they are only hidden.
    if (! isNowOpen)
        return;

    // Prune: only the favourites node survives. It is told by the item itself,
    // so a real folder named like the favourites folder is rescanned like any
    // other folder instead of being kept (and then listed a second time).
    for (int i = subItems.size(); --i >= 0;)
    {
        if (subItems.getUnchecked (i)->isFavoritesNode())
            continue;

        if (ownerView != nullptr)
            removeSubItem (i);
        else
            removeSubItemsQuietly (i);
    }

    // A scan of the whole tree looks up again where the tree's folder lies.
    if (&getTreeFolderItem() == this)
        insideRule.reset();

    // A real folder listed elsewhere through a link stays without children.
    if (! claimListing())
        return;

    // Scan: the direct sub-folders. Their sort keys are read here, once: a
    // comparison that asked the disk could change its answer in the middle of
    // the sort.
    std::vector<FolderSortKey> keys;
    for (auto* survivor : subItems)
        keys.push_back ({ survivor->folder.isDirectory(), survivor->folder.getFileName(), survivor, false });

    forEachListedSubFolder (
        [this, &keys] (const juce::File& subFolder, bool isLink, const juce::String& realPath)
        {
            auto* child = new MTreeViewItem (subFolder, onFolderSelected);
            child->linkOnTheWay = (isLink || isReachedThroughLink()) ? 1 : 0;
            child->viaLink = viaLink || isLink;
            if (realPath.isNotEmpty())
                child->canonicalPath = realPath;

            // Shown closed until the user opens it: a linked folder outside
            // the tree's own folder, which may lead anywhere up to the whole
            // file system, and so do the folders below it; and a link inside
            // a linked folder, since links that lead on to further links
            // would open a path of folders hundreds deep at once.
            child->opensByDefault =
                ! child->viaLink || (! (isLink && viaLink) && leadsInsideTreeFolder (child->getCanonicalPath()));
            keys.push_back ({ true, subFolder.getFileName(), child, true });
            return true;
        });

    // The owner lays out again (item heights and widths) once the scan is
    // done; however many folders open in this batch, that happens once.
    if (ownerView != nullptr && ownerView->getParentComponent() != nullptr)
        ownerView->requestParentLayout();

    // The children are added, and so opened, in their sorted order: where
    // several links lead to one real folder, the one highest in the tree
    // lists it.
    std::sort (keys.begin(), keys.end(), keyGoesFirst);
    for (const auto& key : keys)
        if (key.isNew)
            addSubItem (key.item);

    // The keys hold exactly the children (opening a child touches only its
    // own children); should that ever differ, the order is left alone.
    if ((int) keys.size() == subItems.size())
    {
        auto** raw = subItems.getRawDataPointer();
        for (size_t i = 0; i < keys.size(); ++i)
            raw[i] = keys[i].item;
    }
}

MTreeViewItem* MTreeViewItem::findFolderItem (const juce::File& target)
{
    // The favourites node carries a path inside the presets folder but is no
    // folder: a real folder of that name is found as itself.
    if (isFavoritesNode())
        return nullptr;

    // An item's path is its parent's and one name more, so only the items
    // whose paths lead to the target can hold it; opening any other would
    // list folders for nothing, and a linked one may lead anywhere.
    const auto path = folder.getFullPathName(), wanted = target.getFullPathName();
    if (path.isNotEmpty())
    {
        if (path == wanted)
            return this;
        if (! wanted.startsWith (path.endsWithChar ('/') ? path : path + "/"))
            return nullptr;
    }

    if (! isOpen())
        setOpen (true);

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* found = getSubItem (i)->findFolderItem (target))
            return found;

    return nullptr;
}

// A negative width means "fill what is left of the row": getItemPosition and draw both replace it
// with the available width less the indent.
int MTreeViewItem::getItemWidth() const { return itemWidth; }

bool MTreeViewItem::canBeSelected() const { return true; }

std::unique_ptr<juce::Component> MTreeViewItem::createItemComponent() { return nullptr; }

int MTreeViewItem::getIndentSize() const noexcept { return ownerView != nullptr ? ownerView->getIndentSize() : 8; }

void MTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    // Coordinates start at the item's indent, because draw has moved the origin there and clipped
    // to the row.
    const auto indent = getIndentSize();

    g.setFont (compat::makeFont (juce::Typeface::Ptr(), 0.8f * (float) height));

    // A faint guide under the centre of the children's open/close buttons.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    // The cast drops the fraction so the line sits on a whole coordinate: an indent of 8 gives 4,
    // one of 9 also gives 4.
    const auto x = (float) (int) ((float) indent * 0.5f);
    g.drawLine (x, 0.0f, x, (float) height);

    g.setColour (juce::Colour (0xffffffff));
    g.drawText (folder.getFileName(), juce::Rectangle<int> (indent + 5, 0, juce::jmax (width, 0), height),
                juce::Justification::centredLeft, true);
}

void MTreeViewItem::paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                                          juce::Colour backgroundColour, bool isMouseOver)
{
    if (ownerView == nullptr)
        return;

    // The cast is to the stock tree's interface, not MTreeView's own; a look-and-feel without it
    // simply gets no button drawn.
    if (auto* look = dynamic_cast<juce::TreeView::LookAndFeelMethods*> (&ownerView->getLookAndFeel()))
        look->drawTreeviewPlusMinusBox (g, area, backgroundColour, isOpen(), isMouseOver);
}

void MTreeViewItem::paintHorizontalConnectingLine (juce::Graphics& g, const juce::Line<float>& line)
{
    if (ownerView == nullptr)
        return;

    g.setColour (ownerView->findColour (juce::TreeView::linesColourId));
    g.drawLine (line);
}

void MTreeViewItem::paintVerticalConnectingLine (juce::Graphics& g, const juce::Line<float>& line)
{
    if (ownerView == nullptr)
        return;

    g.setColour (ownerView->findColour (juce::TreeView::linesColourId));
    g.drawLine (line);
}

bool MTreeViewItem::customComponentUsesTreeViewMouseHandler() const { return false; }

void MTreeViewItem::deselectSiblingsForClick()
{
    // A top-level item has no siblings to go through, so the view clears the whole selection.
    if (parentItem == nullptr)
    {
        if (ownerView != nullptr)
            ownerView->clearSelectedItems();
        return;
    }

    // Covers this item as well as its siblings. Selected items elsewhere in the tree are left to
    // the setSelected call that follows in itemClicked.
    for (auto* child : parentItem->subItems)
    {
        if (! child->selected)
            continue;

        // Cleared before any notification goes out, so listeners already see the new state.
        child->selected = false;
        if (auto* view = child->ownerView)
        {
            view->repaint();
            if (auto* handler = view->getAccessibilityHandler())
                handler->notifyAccessibilityEvent (juce::AccessibilityEvent::rowSelectionChanged);
        }
        child->itemSelectionChanged (false);
    }
}

void MTreeViewItem::itemClicked (const juce::MouseEvent&)
{
    // Clearing this item's own selection first makes the selection below
    // report the folder again, so a click always reaches the callback.
    deselectSiblingsForClick();
    setSelected (true, true);

    // Independent of setSelected, so the folder is reported even if canBeSelected refused the
    // selection.
    if (onFolderSelected)
        onFolderSelected (folder);
}

void MTreeViewItem::itemDoubleClicked (const juce::MouseEvent&)
{
    // Folders with nothing to show keep their openness on a double click.
    if (mightContainSubItems())
        setOpen (! isOpen());
}

void MTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    // Deselection is not reported, so moving from one folder to another does not pass on the one
    // being left.
    if (isNowSelected && onFolderSelected)
        onFolderSelected (folder);
}

void MTreeViewItem::ownerViewChanged (MTreeView*) {}

juce::String MTreeViewItem::getTooltip() { return {}; }

int MTreeViewItem::getDisplayDepth() const noexcept
{
    // A visible root has depth 0 and its children 1; with the root hidden it gets -1 and its
    // children 0. draw relies on the negative value to leave out the root's button.
    int depth = (ownerView == nullptr || ownerView->rootItemVisible) ? 0 : -1;
    for (auto* p = parentItem; p != nullptr; p = p->parentItem)
        ++depth;
    return depth;
}

juce::String MTreeViewItem::getAccessibilityName()
{
    const auto tooltip = getTooltip();
    if (tooltip.isNotEmpty())
        return tooltip;

    // Both numbers count from zero: the second child of a visible root reads "Level 1 row 1".
    return "Level " + juce::String (getDisplayDepth()) + " row " + juce::String (getIndexInParent());
}

juce::var MTreeViewItem::getDragSourceDescription()
{
    // Checked when the drag starts, so a folder that has gone from the disk since the scan gives
    // an empty description.
    if (! folder.isDirectory())
        return {};

    return PresetDragDescription::makeDirDrag (folder.getFullPathName());
}

FolderDropHandler* MTreeViewItem::getDropHandler() const noexcept
{
    return ownerView != nullptr ? ownerView->getDropHandler() : nullptr;
}

bool MTreeViewItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    auto* handler = getDropHandler();
    return handler != nullptr && handler->isInterestedInFileDrag (files, folder);
}

void MTreeViewItem::filesDropped (const juce::StringArray& files, int)
{
    auto* handler = getDropHandler();
    // The folder may have disappeared since the item was made, so it is checked again at the
    // moment of the drop.
    if (handler == nullptr || ! folder.isDirectory())
        return;

    // Imports always copy; Shift is not looked at.
    const auto outcome = handler->importFiles (files, folder);
    PresetTreeRefresh::refreshAfterImport (*this);

    if (outcome.message.isNotEmpty())
        handler->showMessage (outcome.title, outcome.message);
}

bool MTreeViewItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    auto* handler = getDropHandler();
    return handler != nullptr && handler->isInterestedInDragSource (details.description, folder);
}

void MTreeViewItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    auto* handler = getDropHandler();
    if (handler == nullptr)
        return;

    // Shift counts as it is at the moment of dropping, not when the drag began.
    const auto copy = juce::ModifierKeys::currentModifiers.isShiftDown();

    juce::File source;
    const auto isFolder = PresetDragDescription::parseDirDrag (details.description, source);
    const auto outcome = handler->drop (details.description, folder, copy);

    // A folder drop refreshes only when it was done; a preset drop always
    // (some presets may have gone even when others could not).
    if (! isFolder || outcome.succeeded)
    {
        // Copied because the refresh may rescan, and a rescan deletes and remakes children,
        // possibly this item. From there on only local variables are used, the handler pointer
        // included.
        const auto target = folder;
        auto callback = onFolderSelected;
        PresetTreeRefresh::refreshAfterDrop (*this, target);
        if (callback != nullptr)
            callback (target);
    }

    if (outcome.message.isNotEmpty())
        handler->showMessage (outcome.title, outcome.message);
}

//==============================================================================
int MTreeViewItem::getNumSubItems() const noexcept { return subItems.size(); }

// An index out of range gives nullptr, not an error.
MTreeViewItem* MTreeViewItem::getSubItem (int index) const noexcept { return subItems[index]; }

void MTreeViewItem::addSubItem (MTreeViewItem* newItem, int insertPosition)
{
    if (newItem == nullptr)
        return;

    // Unlinked while the view is set, so ownerViewChanged sees the item without a parent.
    newItem->parentItem = nullptr;
    newItem->setOwnerView (ownerView);
    newItem->y = 0;
    newItem->totalHeight = 0;
    newItem->totalWidth = 0;
    // Provisional: the parent is not set yet, and updatePositions asks for the width again once
    // the item is in place.
    newItem->itemWidth = newItem->getItemWidth();
    newItem->parentItem = this;

    subItems.insert (insertPosition, newItem);

    if (ownerView != nullptr)
        treeHasChanged();

    // Has to come last. The scan this starts walks the parent chain to detect link loops and needs
    // the view to resolve default openness.
    if (newItem->isOpen())
        newItem->itemOpennessChanged (true);
}

// Deletes one child and its branch without telling the view.
void MTreeViewItem::removeSubItemsQuietly (int index) { subItems.remove (index, true); }

void MTreeViewItem::removeSubItem (int index)
{
    if (! juce::isPositiveAndBelow (index, subItems.size()))
        return;

    subItems.remove (index, true);
    treeHasChanged();
}

void MTreeViewItem::clearSubItems()
{
    if (subItems.isEmpty())
        return;

    subItems.clear (true);
    treeHasChanged();
}

bool MTreeViewItem::isOpen() const noexcept
{
    if (openness == Openness::opennessDefault)
        return ownerView != nullptr && ownerView->defaultOpenness && opensByDefault;

    return openness == Openness::opennessOpen;
}

void MTreeViewItem::setOpen (bool shouldBeOpen)
{
    // Compares the effective state, so asking an item that is open by default to open leaves it
    // following the default.
    if (isOpen() != shouldBeOpen)
        setOpenness (shouldBeOpen ? Openness::opennessOpen : Openness::opennessClosed);
}

void MTreeViewItem::setOpenness (Openness newOpenness)
{
    const auto wasOpen = isOpen();
    openness = newOpenness;
    const auto nowOpen = isOpen();

    // Going from default to explicitly open in a view that opens by default changes nothing
    // visible, and so starts no rescan.
    if (wasOpen != nowOpen)
    {
        treeHasChanged();
        itemOpennessChanged (nowOpen);
    }
}

void MTreeViewItem::restoreToDefaultOpenness() { setOpenness (Openness::opennessDefault); }

// Open all the way down, and every item below one that opens by default: a
// sub-tree the openness state may leave out, since it comes back so anyway. A
// linked folder the user opened would come back closed.
bool MTreeViewItem::isFullyOpenAsByDefault() const noexcept
{
    if (! opensByDefault || ! isOpen())
        return false;

    for (auto* child : subItems)
        if (! child->isFullyOpenAsByDefault())
            return false;

    return true;
}

bool MTreeViewItem::isFullyOpen() const noexcept
{
    if (! isOpen())
        return false;

    // One closed item anywhere below is enough for false, even one without children; an open item
    // without children counts as fully open.
    for (auto* child : subItems)
        if (! child->isFullyOpen())
            return false;

    return true;
}

void MTreeViewItem::setSelected (bool shouldBeSelected, bool deselectOtherItemsFirst)
{
    // Refused before anything else happens, so the existing selection stays as it was.
    if (shouldBeSelected && ! canBeSelected())
        return;

    // This item is spared, so one that is already selected is not switched off and on again with
    // needless notifications.
    if (deselectOtherItemsFirst)
        getTopLevelItem()->deselectAllRecursively (this);

    if (shouldBeSelected == selected)
        return;

    selected = shouldBeSelected;

    if (ownerView != nullptr)
    {
        ownerView->repaint();

        // Only visible rows have a component, so an item scrolled out of view is selected without
        // moving the accessibility focus.
        if (selected)
            if (auto* row = ownerView->getItemComponent (this))
                if (auto* rowHandler = row->getAccessibilityHandler())
                    if (! rowHandler->hasFocus (false))
                        rowHandler->grabFocus();

        if (auto* handler = ownerView->getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::rowSelectionChanged);
    }

    itemSelectionChanged (selected);
}

void MTreeViewItem::deselectAllRecursively (MTreeViewItem* itemToIgnore)
{
    // The second false matters: true would start again from the top item for each item visited.
    if (this != itemToIgnore)
        setSelected (false, false);

    for (auto* child : subItems)
        child->deselectAllRecursively (itemToIgnore);
}

MTreeViewItem* MTreeViewItem::getTopLevelItem() noexcept
{
    auto* item = this;
    while (item->parentItem != nullptr)
        item = item->parentItem;
    return item;
}

const MTreeViewItem* MTreeViewItem::getDeepestOpenParentItem() const noexcept
{
    const MTreeViewItem* result = this;
    // Goes on to the top instead of stopping at the first closed parent, so the result is the
    // highest closed ancestor, the one whose row hides this item. If all ancestors are open, it is
    // the item itself.
    for (auto* p = parentItem; p != nullptr; p = p->parentItem)
        if (! p->isOpen())
            result = p;
    return result;
}

int MTreeViewItem::getIndexInParent() const noexcept
{
    return parentItem == nullptr ? 0 : parentItem->subItems.indexOf (this);
}

bool MTreeViewItem::isLastOfSiblings() const noexcept
{
    return parentItem == nullptr || parentItem->subItems.getLast() == this;
}

int MTreeViewItem::getRowNumberInTree() const noexcept
{
    if (parentItem == nullptr || ownerView == nullptr)
        return 0;

    // A hidden item takes the row of the closed ancestor that hides it.
    if (! parentItem->isOpen())
        return parentItem->getRowNumberInTree();

    // Root visible, first child A open with two children, then B: B is on row 1 + 0 + 3 = 4. With
    // the root hidden it is 3; the subtraction happens just at the level below the root, and
    // deeper items inherit it through the recursion.
    int row = 1 + parentItem->getRowNumberInTree();
    for (auto* sibling : parentItem->subItems)
    {
        if (sibling == this)
            break;
        row += sibling->getNumRows();
    }

    // Rows count from the first visible item: a hidden root has no row.
    if (parentItem->parentItem == nullptr && ! ownerView->rootItemVisible)
        --row;

    return row;
}

int MTreeViewItem::getNumRows() const noexcept
{
    int rows = 1;
    if (isOpen())
        for (auto* child : subItems)
            rows += child->getNumRows();
    return rows;
}

MTreeViewItem* MTreeViewItem::getItemOnRow (int index) noexcept
{
    // The index is relative to this item, which is its own row 0. In a root with A (3 rows)
    // followed by B, index 4 becomes 3, A's rows take it to 0, and B answers.
    if (index == 0)
        return this;

    if (index > 0 && isOpen())
    {
        --index;
        for (auto* child : subItems)
        {
            const auto rows = child->getNumRows();
            if (index < rows)
                return child->getItemOnRow (index);
            index -= rows;
        }
    }

    return nullptr;
}

int MTreeViewItem::countSelectedItemsRecursively (int depth) const noexcept
{
    int count = selected ? 1 : 0;
    // A depth of 0 counts this item alone. A negative depth moves away from 0 with each level, so
    // it searches the whole branch.
    if (depth != 0)
        for (auto* child : subItems)
            count += child->countSelectedItemsRecursively (depth - 1);
    return count;
}

MTreeViewItem* MTreeViewItem::getSelectedItemWithIndex (int index) noexcept
{
    if (selected)
    {
        if (index == 0)
            return this;
        --index;
    }

    if (index >= 0)
    {
        for (auto* child : subItems)
        {
            if (auto* found = child->getSelectedItemWithIndex (index))
                return found;
            // Reached when the child held too few selected items, so the index cannot turn
            // negative here. Items are counted parent first, then children in order, closed
            // branches included.
            index -= child->countSelectedItemsRecursively (-1);
        }
    }

    return nullptr;
}

void MTreeViewItem::setOwnerView (MTreeView* newOwner) noexcept
{
    if (ownerView != newOwner)
    {
        ownerView = newOwner;
        ownerViewChanged (newOwner);
    }

    // Runs even when this item's view is unchanged, so the whole branch ends up with the same
    // view, or with none for nullptr.
    for (auto* child : subItems)
        child->setOwnerView (newOwner);
}

void MTreeViewItem::treeHasChanged() const noexcept
{
    if (ownerView != nullptr)
        ownerView->itemsChanged();
}

void MTreeViewItem::repaintItem() const
{
    if (ownerView != nullptr)
        if (auto* row = ownerView->getItemComponent (this))
            row->repaint();
}

//==============================================================================
int MTreeViewItem::getIndentX() const noexcept
{
    const bool rootVisible = ownerView == nullptr || ownerView->rootItemVisible;
    const bool buttonsShown = ownerView == nullptr || ownerView->openCloseButtonsVisible;

    // Leaves one column for the open/close button left of the content. With an indent of 8 and a
    // visible root, the root's content starts at 8 with its button at 0, and its child's at 16
    // with the button at 8.
    int levels = (rootVisible ? 1 : 0) + (buttonsShown ? 0 : -1);
    for (auto* p = parentItem; p != nullptr; p = p->parentItem)
        ++levels;

    return levels * getIndentSize();
}

juce::Rectangle<int> MTreeViewItem::getItemPosition (bool relativeToTreeViewTopLeft) const noexcept
{
    const auto indentX = getIndentX();
    auto width = itemWidth;

    if (width < 0 && ownerView != nullptr)
        width = ownerView->getViewport()->getViewWidth() - indentX;

    // The height is that of the whole branch, open children included, not just this row; the row
    // alone is itemHeight high.
    juce::Rectangle<int> r (indentX, y, juce::jmax (0, width), totalHeight);

    // Turns content coordinates into view coordinates by taking off the scroll offset.
    if (relativeToTreeViewTopLeft && ownerView != nullptr)
        r -= ownerView->getViewport()->getViewPosition();

    return r;
}

void MTreeViewItem::updatePositions (int newY)
{
    y = newY;
    totalHeight = itemHeight;
    itemWidth = getItemWidth();
    // No indent in the total width: the browser's layout puts the depth into
    // each item's width itself.
    totalWidth = juce::jmax (itemWidth, 0);

    // Children of a closed item are not visited and keep their old positions. With rows 20 high,
    // an open item at 0 with two closed children puts them at 20 and 40 and totals 60.
    if (isOpen())
    {
        auto runningY = newY + itemHeight;
        for (auto* child : subItems)
        {
            child->updatePositions (runningY);
            runningY += child->totalHeight;
            totalHeight += child->totalHeight;
            totalWidth = juce::jmax (totalWidth, child->totalWidth);
        }
    }
}

void MTreeViewItem::draw (juce::Graphics& g, int width, bool isMouseOverButton)
{
    if (ownerView == nullptr)
        return;

    const auto indentX = getIndentX();

    // Selection fills the whole row, indent and open/close button included.
    if (selected)
    {
        g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0x80));
        g.fillRect (0, 0, width, itemHeight);
    }

    {
        // The moved origin and the clip end with this block, because the button below is placed in
        // coordinates of the full row.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (indentX, 0);
        if (g.reduceClipRegion (0, 0, width - indentX, itemHeight))
            paintItem (g, itemWidth < 0 ? width - indentX : itemWidth, itemHeight);
    }

    const auto indent = getIndentSize();
    const auto depth = getDisplayDepth();

    if (depth < 0 || ! ownerView->openCloseButtonsVisible)
        return;

    // No connecting lines: nothing in the browser switches them on.

    if (mightContainSubItems())
    {
        auto background = ownerView->findColour (juce::TreeView::backgroundColourId);
        // The look-and-feel is handed this colour as the button's background, so a transparent one
        // is replaced.
        if (background.isTransparent())
            background = juce::Colours::white;

        paintOpenCloseButton (g, juce::Rectangle<int> (depth * indent, 0, indent, itemHeight).toFloat(), background,
                              isMouseOverButton);
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> MTreeViewItem::getOpennessStateInternal() const
{
    const auto name = getUniqueName();
    if (name.isEmpty())
        return nullptr;

    std::unique_ptr<juce::XmlElement> element;

    if (isOpen())
    {
        if (ownerView != nullptr && ownerView->defaultOpenness && isFullyOpenAsByDefault())
            return nullptr;

        element = std::make_unique<juce::XmlElement> ("OPEN");
        for (int i = subItems.size(); --i >= 0;)
            if (auto childState = subItems.getUnchecked (i)->getOpennessStateInternal())
                element->prependChildElement (childState.release());
    }
    else
    {
        if (ownerView != nullptr && ! ownerView->defaultOpenness)
            return nullptr;

        element = std::make_unique<juce::XmlElement> ("CLOSED");
    }

    element->setAttribute ("id", name);
    return element;
}

std::unique_ptr<juce::XmlElement> MTreeViewItem::getOpennessState() const { return getOpennessStateInternal(); }

void MTreeViewItem::restoreOpennessState (const juce::XmlElement& element)
{
    if (element.hasTagName ("CLOSED"))
    {
        setOpen (false);
        return;
    }

    if (! element.hasTagName ("OPEN"))
        return;

    // Must come before the children are collected, since opening deletes and remakes them. An item
    // that is already open is not rescanned.
    setOpen (true);

    juce::Array<MTreeViewItem*> unmatched;
    for (auto* child : subItems)
        unmatched.add (child);

    for (auto* childElement : element.getChildIterator())
    {
        const auto id = childElement->getStringAttribute ("id");
        for (int i = 0; i < unmatched.size(); ++i)
        {
            auto* child = unmatched.getUnchecked (i);
            if (child->getUniqueName() == id)
            {
                // Each child is matched at most once, and those left over at the end are the ones
                // without a saved entry.
                unmatched.remove (i);
                child->restoreOpennessState (*childElement);
                break;
            }
        }
    }

    // No entry meant default openness when the state was saved. The lookup compares pointers
    // without following them, so a child deleted during the restoring above is passed over.
    for (auto* child : unmatched)
        if (subItems.contains (child))
            child->restoreToDefaultOpenness();
}

// The state is taken now and put back on destruction, so the item must outlive this object. Its
// children may be replaced in between, as they are found again by path.
MTreeViewItem::OpennessRestorer::OpennessRestorer (MTreeViewItem& item)
    : treeViewItem (item), oldOpenness (item.getOpennessState())
{
}

MTreeViewItem::OpennessRestorer::~OpennessRestorer()
{
    // There is no state when the item matched the default at the start; changes made since then
    // are left as they are.
    if (oldOpenness != nullptr)
        treeViewItem.restoreOpennessState (*oldOpenness);
}
