// The folder tree: scans on opening, natural order, hidden folders, link
// loops, folders reached again through links, folders linked from outside,
// openness state, selection reports and the coalesced layout.

#include <gtest/gtest.h>

#include <unistd.h>

#include "MessageLoopWait.h"
#include "TreeTestHelpers.h"
#include "browser/FavoritesTreeItem.h"
#include "browser/FolderDropHandler.h"
#include "browser/LookAndFeel_MTree.h"
#include "browser/PresetDragDescription.h"
#include "browser/SuperRootItem.h"

using TreeTest::pump;

TEST (NaturalCompare, OrdersNamesAsNumbersAndLetters)
{
    // The same 25 digits as in the table, compared with themselves at the end: the equal case for
    // a run too long for a 64-bit value.
    const juce::String digits25 = "x1234567890123456789012345";

    struct Case
    {
        const char* s;
        juce::String t;
        int expected;
    };
    // Leading zeros don't count, so "a007" equals "a7" and 31 zeros before a 1 still equal "x1".
    // Length therefore decides between long runs only once the zeros are gone: 25 digits beat the
    // two of "x99".
    const Case cases[] = {
        { "Bass 1", "bass 2", -1 },
        { "bass 2", "Bass 10", -1 },
        { "Bass 10", "Bass 9", 1 },
        { "a007", "a7", 0 },
        { "abc", "abcd", -1 },
        { "", "a", -1 },
        { "", "", 0 },
        { "file02", "file1", 1 },
        { "a10b", "a10c", -1 },
        { "ABC", "abc", 0 },
        // Digit runs longer than a 64-bit value: by length, then digit by digit.
        { "x1234567890123456789012345", "x1234567890123456789012344", 1 },
        { "x1234567890123456789012345", "x99", 1 },
        { "x0000000000000000000000000000001", "x1", 0 },
        { "x99999999999999999999999", "x99999999999999999999999a", -1 },
    };

    for (const auto& c : cases)
    {
        // The result is compared with exactly -1, 0 or 1, so a bare difference of characters would
        // fail here.
        EXPECT_EQ (naturalCompare (c.s, c.t), c.expected) << c.s << " vs " << c.t;
        // Swapping the arguments must flip the sign. Sorting relies on this, and each table row
        // covers both directions.
        EXPECT_EQ (naturalCompare (c.t, c.s), -c.expected) << c.t << " vs " << c.s;
    }

    EXPECT_EQ (naturalCompare (digits25, digits25), 0);
}

using FolderTree = TreeTest::FolderFixture;

namespace
{
    // The browser's arrangement: a hidden super root holding the favourites
    // node and the presets folder item, default openness on.
    struct BrowserTree
    {
        // Default openness is set before the items are attached, so the scan at the end opens the
        // folders it finds and goes on into them. An empty onSelect is allowed for tests that
        // don't look at reports.
        explicit BrowserTree (const juce::File& presets, std::function<void (const juce::File&)> onSelect = nullptr)
        {
            host.setSize (300, 400);
            host.addAndMakeVisible (view);
            view.setBounds (0, 0, 300, 400);
            view.setDefaultOpenness (true);
            view.setRootItemVisible (false);

            // The items are made with plain new and handed to the tree. favourites and presetsItem
            // only point into it and are invalid once the root item has been deleted.
            auto* superRoot = new SuperRootItem();
            favourites = new FavoritesTreeItem (onSelect);
            superRoot->addSubItem (favourites);
            presetsItem = new MTreeViewItem (presets, onSelect);
            superRoot->addSubItem (presetsItem);
            view.setRootItem (superRoot);
            // As the browser does: the presets folder item lists its folder.
            presetsItem->itemOpennessChanged (true);
            view.updateVisibleItems();
        }

        // The body of a destructor runs before the members are destroyed, so the view still exists
        // while its items go.
        ~BrowserTree() { view.deleteRootItem(); }

        struct Host : public juce::Component
        {
            // Counts how often the view's owner is laid out. setSize() in the constructor above
            // already causes one call, so tests compare counts instead of expecting a total.
            void resized() override { ++layouts; }
            int layouts = 0;
        };

        // The host is declared before the view, so the view is destroyed first, while its parent
        // still exists.
        Host host;
        MTreeView view;
        FavoritesTreeItem* favourites = nullptr;
        MTreeViewItem* presetsItem = nullptr;
    };

    // Looks at direct children only and matches the name exactly, case included. Gives nullptr
    // when there is no such child, so callers assert on the result before using it.
    MTreeViewItem* findChild (MTreeViewItem& item, const juce::String& name)
    {
        for (int i = 0; i < item.getNumSubItems(); ++i)
            if (item.getSubItem (i)->getFolder().getFileName() == name)
                return item.getSubItem (i);
        return nullptr;
    }
}

TEST_F (FolderTree, OpeningListsSubFoldersInNaturalOrderAndDescends)
{
    makeFolder ("Bass 10");
    makeFolder ("bass 2");
    makeFolder ("Bass 1");
    makeFolder ("Bass 1/Deep/Deeper");
    makeFolder ("Leads");

    BrowserTree tree (root);

    // "bass 2" stands between "Bass 1" and "Bass 10": case is ignored and 2 is less than 10, where
    // plain text order would put "Bass 10" second.
    ASSERT_EQ (childNames (*tree.presetsItem), juce::StringArray ({ "Bass 1", "bass 2", "Bass 10", "Leads" }));

    // Default openness makes every new item open: the scan went all the way down.
    auto* bass1 = tree.presetsItem->getSubItem (0);
    // These assertions stop the test before the nested getSubItem() calls below can reach a child
    // that isn't there.
    ASSERT_EQ (bass1->getNumSubItems(), 1);
    ASSERT_EQ (bass1->getSubItem (0)->getNumSubItems(), 1);
    EXPECT_EQ (bass1->getSubItem (0)->getSubItem (0)->getFolder().getFileName(), "Deeper");
    EXPECT_TRUE (bass1->getSubItem (0)->isOpen());

    // Rows: favourites, presets, 4 folders, Deep, Deeper.
    EXPECT_EQ (tree.view.getNumRowsInTree(), 8);
    EXPECT_EQ (tree.view.getItemOnRow (0), tree.favourites);
    EXPECT_EQ (tree.view.getItemOnRow (1), tree.presetsItem);
    EXPECT_EQ (tree.view.getItemOnRow (2), bass1);
    // Rows count from 0, so with eight rows the last is 7 and row 8 is the first one past the end.
    EXPECT_EQ (tree.view.getItemOnRow (8), nullptr);
    EXPECT_EQ (tree.favourites->getRowNumberInTree(), 0);
    // Rows run depth first: favourites 0, presets 1, "Bass 1" 2 and its child "Deep" 3. The hidden
    // super root takes no row.
    EXPECT_EQ (bass1->getSubItem (0)->getRowNumberInTree(), 3);
}

TEST_F (FolderTree, HiddenAndDotFoldersAreNeitherListedNorGiveAButton)
{
    makeFolder ("Only dots/.git");
    makeFolder ("Only dots/.cache");
    makeFolder (".git");
    makeFolder ("Visible");

    BrowserTree tree (root);

    EXPECT_EQ (childNames (*tree.presetsItem), juce::StringArray ({ "Only dots", "Visible" }));
    auto* onlyDots = findChild (*tree.presetsItem, "Only dots");
    ASSERT_NE (onlyDots, nullptr);
    EXPECT_EQ (onlyDots->getNumSubItems(), 0);
    // The open button must agree with the scan. "Only dots" does have folders on disk, but none
    // that would be listed, so a button would open onto nothing.
    EXPECT_FALSE (onlyDots->mightContainSubItems());
    EXPECT_TRUE (tree.presetsItem->mightContainSubItems());

    // An item for a folder that doesn't exist, outside any tree, must answer as well.
    EXPECT_FALSE (MTreeViewItem (root.getChildFile ("missing"), nullptr).mightContainSubItems());
}

TEST_F (FolderTree, ReopeningRebuildsFromDisk)
{
    makeFolder ("Keep");
    makeFolder ("Gone");

    BrowserTree tree (root);
    // Closed before the disk changes, so that opening it again is what brings the new listing.
    tree.presetsItem->setOpen (false);

    makeFolder ("New");
    root.getChildFile ("Gone").deleteRecursively();

    // Closed: the children stay as they were, only hidden.
    EXPECT_EQ (childNames (*tree.presetsItem), juce::StringArray ({ "Gone", "Keep" }));
    // The two rows left are the favourites node and the presets folder.
    EXPECT_EQ (tree.view.getNumRowsInTree(), 2);

    tree.presetsItem->setOpen (true);
    EXPECT_EQ (childNames (*tree.presetsItem), juce::StringArray ({ "Keep", "New" }));
    // Index 1 is "New". It had no item before this scan, so its openness comes from the default
    // and not from an earlier state.
    EXPECT_TRUE (tree.presetsItem->getSubItem (1)->isOpen());
}

TEST_F (FolderTree, SymbolicLinkLoopsEndTheScan)
{
    makeFolder ("A/Inner");
    makeFolder ("B");
    // A relative link target is resolved from the folder that holds the link: "Up" leads to the
    // presets folder, "Self" to A itself, and "ToA" in B to its sibling A.
    ASSERT_EQ (symlink ("..", root.getChildFile ("A/Up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (".", root.getChildFile ("A/Self").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("../A", root.getChildFile ("B/ToA").getFullPathName().toRawUTF8()), 0);

    BrowserTree tree (root);

    auto* a = findChild (*tree.presetsItem, "A");
    auto* b = findChild (*tree.presetsItem, "B");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (childNames (*a), juce::StringArray ({ "Inner" }));

    // A link that closes no loop is an ordinary folder; inside it, the link
    // back to the presets folder is left out again.
    auto* toA = findChild (*b, "ToA");
    ASSERT_NE (toA, nullptr);
    EXPECT_EQ (childNames (*toA), juce::StringArray ({ "Inner" }));
    // Favourites, presets, A, its Inner, B, ToA and the Inner seen through ToA make seven rows.
    // One followed loop would add more.
    EXPECT_EQ (tree.view.getNumRowsInTree(), 7);
}

TEST_F (FolderTree, SymbolicLinkLoopBelowALinkedPresetsFolderEnds)
{
    makeFolder ("Real/Sub");
    // The presets folder is itself reached through a link. "Back" leads to Real, while the path
    // being scanned starts with Linked, so comparing the written paths wouldn't show the loop. It
    // shows only once links are resolved.
    const auto linked = root.getChildFile ("Linked");
    ASSERT_EQ (symlink (root.getChildFile ("Real").getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (symlink (root.getChildFile ("Real").getFullPathName().toRawUTF8(),
                        root.getChildFile ("Real/Sub/Back").getFullPathName().toRawUTF8()),
               0);

    BrowserTree tree (linked);
    auto* sub = findChild (*tree.presetsItem, "Sub");
    ASSERT_NE (sub, nullptr);
    EXPECT_EQ (sub->getNumSubItems(), 0);
}

// A link to a folder above the tree's folder closes no loop among the items,
// but shows the tree's folder inside itself and puts its ancestors in reach of
// Rename, Delete and drags: such a link is not listed, at any depth, and does
// not make an open/close button appear.
TEST_F (FolderTree, LinksToTheTopFolderOrAboveAreNotListed)
{
    const auto home = TestEnvironment::getHome();
    const auto library = home.getChildFile ("outside/lib");
    ASSERT_TRUE (library.getChildFile ("Keys").createDirectory());
    ASSERT_TRUE (library.createSymbolicLink (root.getChildFile ("Lib"), true));
    ASSERT_TRUE (home.createSymbolicLink (root.getChildFile ("home"), true));
    ASSERT_TRUE (home.createSymbolicLink (library.getChildFile ("back"), true));
    ASSERT_TRUE (root.createSymbolicLink (makeFolder ("Only").getChildFile ("self"), true));

    BrowserTree tree (root);

    EXPECT_EQ (childNames (*tree.presetsItem).joinIntoString (","), "Lib,Only");
    auto* lib = findChild (*tree.presetsItem, "Lib");
    ASSERT_NE (lib, nullptr);
    lib->setOpen (true); // a library linked from outside opens when the user opens it
    EXPECT_EQ (childNames (*lib).joinIntoString (","), "Keys");
    auto* only = findChild (*tree.presetsItem, "Only");
    ASSERT_NE (only, nullptr);
    EXPECT_EQ (only->getNumSubItems(), 0);
    EXPECT_FALSE (only->mightContainSubItems());

    home.getChildFile ("outside").deleteRecursively();
}

namespace
{
    void makeLink (const juce::File& target, const juce::File& link)
    {
        ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0)
            << link.getFullPathName();
    }

    int countItems (const MTreeViewItem& item)
    {
        int n = 1;
        for (int i = 0; i < item.getNumSubItems(); ++i)
            n += countItems (*item.getSubItem (i));
        return n;
    }

    // What a user can reach by opening every folder that offers to open,
    // again and again until none is left.
    void openEverythingThatOpens (MTreeViewItem& item)
    {
        if (! item.isOpen() && item.mightContainSubItems())
            item.setOpen (true);
        for (int i = 0; i < item.getNumSubItems(); ++i)
            openEverythingThatOpens (*item.getSubItem (i));
    }

    // Seventeen real folders R01 to R17, each but the last holding two links,
    // "a" and "b", to the next. The first lies in the presets folder; the rest
    // lie in the presets folder too, or in a folder outside it.
    juce::File makeDoublingChain (const juce::File& presets, const juce::File& restIn, int count)
    {
        const auto name = [] (int i) { return "R" + juce::String (i).paddedLeft ('0', 2); };
        const auto first = presets.getChildFile (name (1));
        EXPECT_TRUE (first.createDirectory());
        for (int i = 2; i <= count; ++i)
            EXPECT_TRUE (restIn.getChildFile (name (i)).createDirectory());

        for (int i = 1; i < count; ++i)
        {
            const auto from = i == 1 ? first : restIn.getChildFile (name (i));
            makeLink (restIn.getChildFile (name (i + 1)), from.getChildFile ("a"));
            makeLink (restIn.getChildFile (name (i + 1)), from.getChildFile ("b"));
        }
        return first;
    }
}

// Before, every path through the links was an item of its own: 2 to the
// power 17 of them. Now a real folder is listed through a link in one place
// only, and a folder outside the presets folder opens when the user opens it.
TEST_F (FolderTree, LinksThatDoubleThePathsGiveItemsBoundedByTheRealFolders)
{
    constexpr int realFolders = 17;
    const auto outside = TestEnvironment::getHome().getChildFile ("ChainOutside");
    outside.deleteRecursively();

    struct Case
    {
        const char* where;
        juce::File restIn;
        int itemsBuilt, itemsOpenedByUser;
    };
    // Inside: R01 to R17 open at their own places, each with its two links;
    // the first lists the next folder, whose own links are shown closed and
    // cannot open (that folder's first link lists the one after), the second
    // is shown and not opened. Outside: the presets folder shows R01 and its
    // two links, closed; opened all the way, the first links lead on and
    // every second link is shown and not opened. The three extra items are
    // the hidden super root, the favourites node and the presets folder.
    const Case cases[] = {
        { "inside", root, 3 + 5 * realFolders - 6, 3 + 5 * realFolders - 6 },
        { "outside", outside, 3 + 3, 3 + 1 + 2 * (realFolders - 1) },
    };

    for (const auto& c : cases)
    {
        root.deleteRecursively();
        root.createDirectory();
        makeDoublingChain (root, c.restIn, realFolders);

        BrowserTree tree (root);
        EXPECT_EQ (countItems (*tree.view.getRootItem()), c.itemsBuilt) << c.where;

        for (int pass = 0; pass < realFolders + 1; ++pass)
            openEverythingThatOpens (*tree.presetsItem);
        EXPECT_EQ (countItems (*tree.view.getRootItem()), c.itemsOpenedByUser) << c.where;
    }

    outside.deleteRecursively();
}

// Two links lead to the same real folder: the first one in the tree lists its
// sub-folders, the second is shown, lists its presets when selected and never
// opens into the same folder again, until the first one is gone.
TEST_F (FolderTree, AFolderReachedAgainThroughASecondLinkIsShownButNotOpened)
{
    makeFolder ("Kits/Acoustic");
    makeFolder ("Shortcuts");
    makeLink (root.getChildFile ("Kits"), root.getChildFile ("Shortcuts/One"));
    makeLink (root.getChildFile ("Kits"), root.getChildFile ("Shortcuts/Two"));

    juce::Array<juce::File> reported;
    BrowserTree tree (root, [&reported] (const juce::File& f) { reported.add (f); });

    auto* kits = findChild (*tree.presetsItem, "Kits");
    auto* shortcuts = findChild (*tree.presetsItem, "Shortcuts");
    ASSERT_NE (kits, nullptr);
    ASSERT_NE (shortcuts, nullptr);
    auto* one = findChild (*shortcuts, "One");
    auto* two = findChild (*shortcuts, "Two");
    ASSERT_NE (one, nullptr);
    ASSERT_NE (two, nullptr);

    EXPECT_EQ (childNames (*kits), juce::StringArray ({ "Acoustic" }));
    EXPECT_EQ (childNames (*one), juce::StringArray ({ "Acoustic" }));
    EXPECT_EQ (two->getNumSubItems(), 0);
    EXPECT_FALSE (two->mightContainSubItems()); // no open/close button

    // Opened again by any way the tree offers, it still lists nothing.
    two->setOpen (false);
    two->setOpen (true);
    tree.view.updateVisibleItems();
    two->setSelected (true, true);
    EXPECT_FALSE (tree.view.toggleOpenSelectedItem());
    two->itemDoubleClicked (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0,
                                              0, &tree.view, &tree.view, juce::Time(), {}, juce::Time(), 2, false));
    EXPECT_EQ (two->getNumSubItems(), 0);
    EXPECT_EQ (countItems (*tree.view.getRootItem()), 3 + 6);

    // Selected, it reports its own path, whose presets the list shows.
    ASSERT_FALSE (reported.isEmpty());
    EXPECT_EQ (reported.getLast(), root.getChildFile ("Shortcuts/Two"));

    // With the first link gone, the second one opens on the next scan.
    ASSERT_TRUE (root.getChildFile ("Shortcuts/One").deleteFile());
    shortcuts->setOpen (false);
    shortcuts->setOpen (true);
    ASSERT_EQ (childNames (*shortcuts), juce::StringArray ({ "Two" }));
    EXPECT_EQ (childNames (*shortcuts->getSubItem (0)), juce::StringArray ({ "Acoustic" }));
}

// A link found inside a linked folder is shown closed: links leading on to
// further links would otherwise open a path of folders hundreds deep at once.
// Here its folder is listed where the link lies in its own folder.
TEST_F (FolderTree, ALinkInsideALinkedFolderIsShownClosed)
{
    makeFolder ("Store/X");
    makeFolder ("Store/Y/Deep");
    makeFolder ("Shortcuts");
    makeLink (root.getChildFile ("Store/Y"), root.getChildFile ("Store/X/ToY"));
    makeLink (root.getChildFile ("Store/X"), root.getChildFile ("Shortcuts/ToX"));

    BrowserTree tree (root);
    auto* toX = findChild (*findChild (*tree.presetsItem, "Shortcuts"), "ToX");
    ASSERT_NE (toX, nullptr);
    EXPECT_TRUE (toX->isOpen());
    ASSERT_EQ (childNames (*toX), juce::StringArray ({ "ToY" }));
    auto* nested = toX->getSubItem (0);
    EXPECT_FALSE (nested->isOpen());
    EXPECT_EQ (nested->getNumSubItems(), 0);
    EXPECT_FALSE (nested->mightContainSubItems());
    nested->setOpen (true);
    EXPECT_EQ (nested->getNumSubItems(), 0);

    auto* toY = findChild (*findChild (*findChild (*tree.presetsItem, "Store"), "X"), "ToY");
    ASSERT_NE (toY, nullptr);
    EXPECT_TRUE (toY->isOpen());
    EXPECT_EQ (childNames (*toY), juce::StringArray ({ "Deep" }));
}

// A linked folder that leads outside the presets folder may lead into any
// part of the disk: it is shown closed and opens one level at a time, when
// the user opens it; what the user opened stays open through a rescan.
TEST_F (FolderTree, AFolderLinkedFromOutsideOpensOneLevelAtATime)
{
    const auto library = TestEnvironment::getHome().getChildFile ("OutsideLibrary");
    library.deleteRecursively();
    ASSERT_TRUE (library.getChildFile ("Bass/Deep/Deeper").createDirectory());
    ASSERT_TRUE (library.getChildFile ("Keys").createDirectory());
    makeFolder ("Drums/Kicks");
    makeLink (library, root.getChildFile ("Library"));

    BrowserTree tree (root);
    auto* linked = findChild (*tree.presetsItem, "Library");
    ASSERT_NE (linked, nullptr);
    EXPECT_FALSE (linked->isOpen());
    EXPECT_EQ (linked->getNumSubItems(), 0);
    EXPECT_TRUE (linked->mightContainSubItems()); // it has its open/close button
    EXPECT_EQ (childNames (*findChild (*tree.presetsItem, "Drums")), juce::StringArray ({ "Kicks" }));

    linked->setOpen (true);
    ASSERT_EQ (childNames (*linked), juce::StringArray ({ "Bass", "Keys" }));
    auto* bass = linked->getSubItem (0);
    EXPECT_FALSE (bass->isOpen());
    EXPECT_EQ (bass->getNumSubItems(), 0);
    bass->setOpen (true);
    ASSERT_EQ (childNames (*bass), juce::StringArray ({ "Deep" }));
    EXPECT_FALSE (bass->getSubItem (0)->isOpen());

    // Back to the default openness: still closed.
    bass->getSubItem (0)->restoreToDefaultOpenness();
    EXPECT_FALSE (bass->getSubItem (0)->isOpen());

    // The rescan of the refresh after a drop, which keeps the openness.
    const auto rescanAsAfterADrop = [&tree]
    {
        {
            MTreeViewItem::OpennessRestorer restorer (*tree.presetsItem);
            tree.presetsItem->setOpen (true);
            tree.presetsItem->clearSubItems();
            tree.presetsItem->itemOpennessChanged (true);
        }
        return findChild (*tree.presetsItem, "Library");
    };

    // The refresh after a drop keeps what the user opened, and no more.
    linked = rescanAsAfterADrop();
    ASSERT_NE (linked, nullptr);
    EXPECT_TRUE (linked->isOpen());
    bass = findChild (*linked, "Bass");
    ASSERT_NE (bass, nullptr);
    EXPECT_TRUE (bass->isOpen());
    ASSERT_EQ (childNames (*bass), juce::StringArray ({ "Deep" }));
    EXPECT_FALSE (bass->getSubItem (0)->isOpen());
    EXPECT_FALSE (findChild (*linked, "Keys")->isOpen());

    // Opened all the way down, it stays so through the next rescan too.
    openEverythingThatOpens (*linked);
    auto* deepest = findChild (*findChild (*findChild (*linked, "Bass"), "Deep"), "Deeper");
    ASSERT_NE (deepest, nullptr);
    for (auto* item : { findChild (*linked, "Keys"), deepest })
        item->setOpen (true); // folders without sub-folders, opened all the same
    linked = rescanAsAfterADrop();
    ASSERT_NE (linked, nullptr);
    EXPECT_TRUE (linked->isOpen());
    EXPECT_TRUE (findChild (*linked, "Keys")->isOpen());
    auto* deeper = findChild (*findChild (*findChild (*linked, "Bass"), "Deep"), "Deeper");
    ASSERT_NE (deeper, nullptr);
    EXPECT_TRUE (deeper->isOpen());

    library.deleteRecursively();
}

TEST_F (FolderTree, OpennessStateRoundTripKeepsClosedFoldersClosed)
{
    makeFolder ("Drums/Kicks");
    makeFolder ("Drums/Snares");
    makeFolder ("Keys/Organs");
    makeFolder ("Pads");

    BrowserTree tree (root);
    auto* drums = findChild (*tree.presetsItem, "Drums");
    ASSERT_NE (drums, nullptr);
    drums->setOpen (false);

    // The state holds just what differs from default openness. With Drums closed it is one OPEN
    // element for the presets folder with one CLOSED child, while Keys and Pads leave no trace.
    auto state = tree.presetsItem->getOpennessState();
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->hasTagName ("OPEN"));
    EXPECT_EQ (state->getStringAttribute ("id"), root.getFullPathName());
    ASSERT_EQ (state->getNumChildElements(), 1); // fully open folders give nothing
    EXPECT_TRUE (state->getChildElement (0)->hasTagName ("CLOSED"));
    EXPECT_EQ (state->getChildElement (0)->getStringAttribute ("id"), drums->getUniqueName());

    // The refresh after a drop: the whole hierarchy is scanned again, then the
    // saved state is put back.
    {
        // The restorer puts the state back when it is destroyed, at the closing brace. The block
        // is therefore needed: checks inside it would still see the freshly scanned, fully open
        // tree.
        MTreeViewItem::OpennessRestorer restorer (*tree.presetsItem);
        tree.presetsItem->setOpen (true);
        // This ends the old child items, so drums must not be used from here on. The checks below
        // look the folders up again by name.
        tree.presetsItem->clearSubItems();
        tree.presetsItem->itemOpennessChanged (true);
    }

    auto* newDrums = findChild (*tree.presetsItem, "Drums");
    auto* newKeys = findChild (*tree.presetsItem, "Keys");
    ASSERT_NE (newDrums, nullptr);
    ASSERT_NE (newKeys, nullptr);
    EXPECT_FALSE (newDrums->isOpen());
    EXPECT_TRUE (newKeys->isOpen());
    EXPECT_TRUE (tree.presetsItem->isOpen());

    // Fully open with default openness on: nothing to remember.
    newDrums->setOpen (true);
    // A null state is a regular answer and means that nothing differs from the default. Code that
    // saves the state has to allow for it.
    EXPECT_EQ (tree.presetsItem->getOpennessState(), nullptr);

    // Any other tag changes nothing.
    newKeys->restoreOpennessState (juce::XmlElement ("SOMETHING"));
    EXPECT_TRUE (newKeys->isOpen());
}

TEST_F (FolderTree, ARealFolderNamedFavIsAnOrdinaryFolder)
{
    // This needs a file system that tells case apart, or both calls would name one folder.
    // naturalCompare() rates the two names equal, so the expected list also fixes the order of
    // such a tie.
    makeFolder ("FAV/Inside");
    makeFolder ("fav");

    BrowserTree tree (root);
    EXPECT_EQ (childNames (*tree.presetsItem), juce::StringArray ({ "FAV", "fav" }));

    // Two rounds of closing and opening: an item left over from an earlier scan would appear in
    // the list as a duplicate.
    tree.presetsItem->setOpen (false);
    tree.presetsItem->setOpen (true);
    tree.presetsItem->setOpen (false);
    tree.presetsItem->setOpen (true);

    // Listed once, rescanned like the others, and not the favourites node.
    EXPECT_EQ (childNames (*tree.presetsItem), juce::StringArray ({ "FAV", "fav" }));
    EXPECT_FALSE (tree.presetsItem->getSubItem (0)->isFavoritesNode());
    EXPECT_EQ (tree.presetsItem->getSubItem (0)->getNumSubItems(), 1);
    EXPECT_TRUE (tree.favourites->isFavoritesNode());
}

TEST_F (FolderTree, ExistingFoldersGoBeforeMissingOnes)
{
    makeFolder ("b");
    const MTreeViewItem existing (root.getChildFile ("b"), nullptr);
    // "a" is never created. By name alone it would come before "b", so the checks show that
    // existence outranks the name.
    const MTreeViewItem missing (root.getChildFile ("a"), nullptr);

    EXPECT_TRUE (compareFolderItems (existing, missing));
    EXPECT_FALSE (compareFolderItems (missing, existing));
    // An item must not go before itself, since standard sorting requires a strict order.
    EXPECT_FALSE (compareFolderItems (existing, existing));
}

TEST_F (FolderTree, AccessibilityNamesCountFromTheFirstVisibleLevel)
{
    makeFolder ("First");
    makeFolder ("Second");

    BrowserTree tree (root);
    EXPECT_EQ (tree.favourites->getAccessibilityName(), "Level 0 row 0");
    EXPECT_EQ (tree.presetsItem->getAccessibilityName(), "Level 0 row 1");
    // The row in the name is the position among the siblings, not the row in the tree: "First" is
    // on tree row 2 but is called row 0 of level 1. The hidden super root isn't counted as a
    // level.
    EXPECT_EQ (tree.presetsItem->getSubItem (0)->getAccessibilityName(), "Level 1 row 0");
    EXPECT_EQ (tree.presetsItem->getSubItem (1)->getAccessibilityName(), "Level 1 row 1");
}

TEST_F (FolderTree, SelectionAndClicksReportTheFolder)
{
    makeFolder ("One");
    makeFolder ("Two");

    // Declared before the tree, whose callback holds a reference to it, so it is destroyed after
    // the tree.
    juce::Array<juce::File> reported;
    BrowserTree tree (root, [&reported] (const juce::File& f) { reported.add (f); });

    auto* one = tree.presetsItem->getSubItem (0);
    auto* two = tree.presetsItem->getSubItem (1);
    ASSERT_NE (one, nullptr);

    // The second argument deselects the other items first. That is why selecting "Two" further
    // down leaves a single selected item.
    one->setSelected (true, true);
    EXPECT_EQ (reported, juce::Array<juce::File> ({ one->getFolder() }));

    // Selecting what is selected reports nothing; a click always reports, twice.
    one->setSelected (true, true);
    EXPECT_EQ (reported.size(), 1);

    reported.clear();
    // The click goes straight to the item with a made-up event, without a window or real mouse
    // input. The item is already selected here, so both reports come from the click itself.
    one->itemClicked (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0,
                                        &tree.view, &tree.view, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (reported, juce::Array<juce::File> ({ one->getFolder(), one->getFolder() }));
    EXPECT_TRUE (one->isSelected());

    two->setSelected (true, true);
    EXPECT_FALSE (one->isSelected());
    EXPECT_EQ (tree.view.getNumSelectedItems(), 1);
    EXPECT_EQ (tree.view.getSelectedItem (0), two);

    // The favourites node selects like any item and says what it is.
    reported.clear();
    tree.favourites->setSelected (true, true);
    ASSERT_EQ (reported.size(), 1);
    EXPECT_TRUE (tree.view.getSelectedItem (0)->isFavoritesNode());
}

TEST_F (FolderTree, AScanLaysTheOwnerOutOnceNotOncePerFolder)
{
    for (int i = 0; i < 30; ++i)
        makeFolder ("Folder " + juce::String (i) + "/Sub");

    BrowserTree tree (root);
    MessageLoopWait::flush();
    const auto afterBuild = tree.host.layouts;
    EXPECT_GE (afterBuild, 1);

    tree.presetsItem->setOpen (false);
    tree.presetsItem->setOpen (true); // 61 folders open in this scan
    MessageLoopWait::flush();
    EXPECT_EQ (tree.host.layouts, afterBuild + 1);
}

TEST_F (FolderTree, PostedLayoutIsSkippedWhenTheOwnerIsGone)
{
    makeFolder ("A");
    auto tree = std::make_unique<BrowserTree> (root);
    tree->presetsItem->setOpen (false);
    tree->presetsItem->setOpen (true);
    tree.reset();
    MessageLoopWait::flush(); // the posted layout finds its owner gone and does nothing
    SUCCEED();
}

namespace
{
    // The tree drawn as the browser draws it: its look, size, indent,
    // background and the row sizes its layout gives.
    void layOutAsTheBrowser (BrowserTree& tree, LookAndFeel_MTree& look)
    {
        tree.view.setLookAndFeel (&look);
        tree.view.setSize (306, 233);
        tree.view.setIndentSize (22);
        tree.view.setColour (juce::TreeView::backgroundColourId, juce::Colours::black.withAlpha (0.9f));

        std::function<void (MTreeViewItem&, int)> layOut = [&] (MTreeViewItem& item, int depth)
        {
            item.itemHeight = 21;
            item.itemWidth = 153 + depth * 22;
            for (int i = 0; i < item.getNumSubItems(); ++i)
                layOut (*item.getSubItem (i), depth + 1);
        };
        layOut (*tree.view.getRootItem(), 0);
    }

    // The visible rows written as a PNG for a person to look at.
    bool saveScreenshot (BrowserTree& tree, const char* fileName)
    {
        const auto image = tree.view.createComponentSnapshot (tree.view.getLocalBounds());
        const auto folder = juce::File (K417_TEST_BINARY_DIR).getChildFile ("screenshots");
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        file.deleteFile();
        juce::FileOutputStream out (file);
        return juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

TEST_F (FolderTree, ScreenshotOfTheBrowserTree)
{
    makeFolder ("Bass/Sub Bass");
    makeFolder ("Bass/Reese");
    makeFolder ("Keys 10");
    makeFolder ("Keys 9/Closed inside");
    makeFolder ("Pads");

    LookAndFeel_MTree look;
    BrowserTree tree (root);
    layOutAsTheBrowser (tree, look);
    findChild (*tree.presetsItem, "Keys 9")->setOpen (false);
    findChild (*tree.presetsItem, "Bass")->setSelected (true, true);
    tree.view.updateVisibleItems();

    ASSERT_TRUE (saveScreenshot (tree, "folder-tree.png"));

    // Rows: Favorites, Presets, Bass (selected), Reese, Sub Bass, Keys 9, Keys 10, Pads.
    EXPECT_EQ (tree.view.getNumRowsInTree(), 8);
    tree.view.setLookAndFeel (nullptr);
}

// Linked folders as the user sees them: a library linked from outside shown
// closed with its open/close button, the first link to a folder open, a
// second link to it without a button.
TEST_F (FolderTree, ScreenshotOfLinkedFolders)
{
    const auto library = TestEnvironment::getHome().getChildFile ("ShotLibrary");
    library.deleteRecursively();
    ASSERT_TRUE (library.getChildFile ("Strings").createDirectory());
    makeFolder ("Kits/Acoustic");
    makeFolder ("Shortcuts");
    makeLink (library, root.getChildFile ("Library"));
    makeLink (root.getChildFile ("Kits"), root.getChildFile ("Shortcuts/One"));
    makeLink (root.getChildFile ("Kits"), root.getChildFile ("Shortcuts/Two"));

    LookAndFeel_MTree look;
    BrowserTree tree (root);
    layOutAsTheBrowser (tree, look);
    tree.view.updateVisibleItems();

    ASSERT_TRUE (saveScreenshot (tree, "folder-tree-links.png"));

    // Rows: Favorites, Presets, Kits, Acoustic, Library (closed), Shortcuts,
    // One, Acoustic, Two.
    EXPECT_EQ (tree.view.getNumRowsInTree(), 9);
    tree.view.setLookAndFeel (nullptr);
    library.deleteRecursively();
}

namespace
{
    // Stands in for the real handler: it answers with whatever accepts and outcome hold and notes
    // its arguments. Both questions note their target even when the answer is no, so the test can
    // check that each call named the right folder.
    struct RecordingDropHandler : public FolderDropHandler
    {
        bool isInterestedInDragSource (const juce::var&, const juce::File& target) override
        {
            targets.add (target);
            return accepts;
        }

        bool isInterestedInFileDrag (const juce::StringArray&, const juce::File& target) override
        {
            targets.add (target);
            return accepts;
        }

        Outcome drop (const juce::var&, const juce::File& target, bool copy) override
        {
            targets.add (target);
            copies.add (copy);
            return outcome;
        }

        Outcome importFiles (const juce::StringArray& files, const juce::File& target) override
        {
            targets.add (target);
            imported.addArray (files);
            return outcome;
        }

        void showMessage (const juce::String& title, const juce::String& message) override
        {
            messages.add (title + " / " + message);
        }

        bool accepts = true;
        // Left at its default this stands for a drop that has nothing to say. A test fills in
        // title and message to play a refusal.
        Outcome outcome;
        juce::Array<juce::File> targets;
        juce::Array<bool> copies;
        juce::StringArray imported, messages;
    };
}

TEST_F (FolderTree, FoldersHandTheirDropsToTheTreesHandlerAndTakeNoneWithout)
{
    makeFolder ("Drums");
    BrowserTree tree (root);
    auto* drums = findChild (*tree.presetsItem, "Drums");
    ASSERT_NE (drums, nullptr);

    const juce::DragAndDropTarget::SourceDetails details (
        PresetDragDescription::makeDirDrag (root.getChildFile ("Other").getFullPathName()), &tree.view, {});
    const juce::StringArray files { "/somewhere/a.K417Preset" };

    // No handler: nothing is taken and nothing happens.
    EXPECT_FALSE (drums->isInterestedInDragSource (details));
    EXPECT_FALSE (drums->isInterestedInFileDrag (files));
    // With no handler set, these calls must simply return. There is nothing to record yet, so the
    // check is that they do so without a crash.
    drums->itemDropped (details, 0);
    drums->filesDropped (files, 0);

    RecordingDropHandler handler;
    tree.view.setDropHandler (&handler);

    EXPECT_TRUE (drums->isInterestedInDragSource (details));
    EXPECT_TRUE (drums->isInterestedInFileDrag (files));
    handler.accepts = false;
    EXPECT_FALSE (drums->isInterestedInDragSource (details));

    // A refused folder drop shows its message; an import always copies.
    handler.outcome.title = "Move Folder";
    handler.outcome.message = "A folder with the same name already exists here.";
    drums->itemDropped (details, 0);
    // A plain drop asks for a move, so the copy flag arrives as false.
    EXPECT_EQ (handler.copies, juce::Array<bool> ({ false }));
    EXPECT_EQ (handler.messages,
               juce::StringArray ({ "Move Folder / A folder with the same name already exists here." }));

    // Back to the default outcome: the import below must add no message, so the count stays at the
    // one from the refused drop.
    handler.outcome = {};
    drums->filesDropped (files, 0);
    EXPECT_EQ (handler.imported, files);
    EXPECT_EQ (handler.messages.size(), 1);

    // Questions, drop and import must all name the item's own folder, not the presets folder or
    // the dragged one.
    for (const auto& target : handler.targets)
        EXPECT_EQ (target, root.getChildFile ("Drums"));

    // The handler is declared after the tree and so is destroyed first. Without this line the view
    // would be left holding a pointer to a dead handler while it is torn down.
    tree.view.setDropHandler (nullptr);
}
