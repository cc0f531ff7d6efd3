// The preset bar and browser: layout, panels, list and favourites, loading
// and navigation, the unsaved-changes marker and preset notes.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include <JuceHeader.h>

#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "MessageLoopWait.h"
#include "WidgetTestHelpers.h"
#include "browser/MListBoxModel.h"
#include "browser/PresetDragDescription.h"
#include "presets/MPresetManager.h"
#include "presets/PresetNotifier.h"
#include "processor/Identifiers.h"
#include "processor/SettingsFile.h"
#include "processor/StateBytes.h"

#include <functional>

#include <sys/stat.h>

namespace
{
    // The state child for the stored name of the current preset: with its folders, without the
    // extension, and empty when no preset is current.
    const juce::String presetNameKey { "qx_k417_presetname" };

    // Runs the message loop for the time given, whether or not messages arrive. A test that waits
    // for a condition calls it in small steps and sets its own deadline.
    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Title and text are kept apart, so a test can compare the title exactly and look for just a
    // part of the text.
    struct RecordedMessage
    {
        juce::String title, text;
    };

    // A processor, its presets folder with a few presets and a manager of
    // the main panel's size; message boxes are recorded.
    struct BrowserFixture : public ::testing::Test
    {
        void SetUp() override
        {
            // Wiping first matters: the processor made below is asked for the presets folder,
            // which lies under this home, and tests count on the Default preset in it.
            TestEnvironment::wipeHome();
            PresetNotifier::setRecorder (
                [this] (const juce::String& t, const juce::String& m) {
                    messages.push_back ({ t, m });
                });
            processor = makeProcessor();
            root = processor->getPresetList().getPresetsFolder();
        }

        void TearDown() override
        {
            // Some tests have already reset the manager, which does no harm: resetting an empty
            // pointer does nothing. Otherwise it has to go before the processor it works on.
            manager.reset();
            processor.reset();
            // Without a recorder the notifier opens real message boxes again, which the two tests
            // about closing boxes make use of.
            PresetNotifier::setRecorder (nullptr);
        }

        // A preset holding the current state with one parameter changed.
        juce::File writePreset (const juce::String& relativePath, float outValue = 0.0f)
        {
            return writePresetWithOut (*processor, root, relativePath, outValue);
        }

        // A second call builds the new manager completely before the old one is destroyed, so the
        // two exist side by side for a moment. References to the old one are invalid afterwards.
        MPresetManager& makeManager (int w = 765, int h = 281)
        {
            manager = std::make_unique<MPresetManager> (*processor);
            manager->setBounds (0, 0, w, h);
            return *manager;
        }

        // Reads the live parameter. As the tests write each preset with a value of its own, this
        // tells which one was really loaded, whatever the bar says.
        float out() { return processor->getValueTreeState().getRawParameterValue (qx_k417_out_s)->load(); }
        juce::String stateName() { return processor->getStateChildValue (presetNameKey, extraTypeName).toString(); }

        std::unique_ptr<PluginProcessor> processor;
        std::unique_ptr<MPresetManager> manager;
        juce::File root;
        std::vector<RecordedMessage> messages;
    };

    // Cuts each path down to its base name in the same order, so an expected list can be written
    // as "Default,Real".
    juce::StringArray namesOf (const juce::StringArray& paths)
    {
        juce::StringArray names;
        for (const auto& p : paths)
            names.add (MListBoxModel::getBaseName (p));
        return names;
    }
}

//==============================================================================
TEST_F (BrowserFixture, LayoutAtTheMainPanelsSize)
{
    writePreset ("Drums/Kick");
    // A preset two folders down gives Drums a sub-folder, so the tree has several levels whose
    // widths can be compared.
    writePreset ("Drums/Loops/Fast");
    auto& m = makeManager();

    // Previous ends at 170, two pixels before the name button. That one ends at 172 + 420 = 592,
    // one pixel before Next.
    EXPECT_EQ (m.presetNameButton.getBounds(), juce::Rectangle<int> (172, 0, 420, 19));
    EXPECT_EQ (m.previousButton.getBounds(), juce::Rectangle<int> (140, 0, 30, 19));
    EXPECT_EQ (m.nextButton.getBounds(), juce::Rectangle<int> (593, 0, 30, 19));

    juce::ToggleButton* footer[] = { &m.newFolderButton, &m.saveButton,   &m.saveAsButton,
                                     &m.renameButton,    &m.deleteButton, &m.closeButton };
    // A sixth of the width 765 is 127.5, and the positions are its multiples cut to whole pixels:
    // 127.5 gives 127, 382.5 gives 382 and 637.5 gives 637.
    const int xs[] = { 0, 127, 255, 382, 510, 637 };
    const char* texts[] = { "New Fldr", "Save", "Save as", "Rename", "Delete", "Close" };
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ (footer[k]->getBounds(), juce::Rectangle<int> (xs[k], 256, 127, 19)) << texts[k];
        EXPECT_EQ (footer[k]->getButtonText(), texts[k]);
    }

    // Tree and list share the width as 306 + 459 = 765, two fifths to three fifths. Both end at 19
    // + 233 = 252, four pixels above the footer.
    EXPECT_EQ (m.tree.getBounds(), juce::Rectangle<int> (0, 19, 306, 233));
    EXPECT_EQ (m.list.getBounds(), juce::Rectangle<int> (306, 19, 459, 233));
    // The casts give the braced list one element type, since the panels belong to different
    // classes. All five share one place: four fifths of the width, 612, centred at 76.5 and cut to
    // 76.
    for (juce::Component* panel : { (juce::Component*) &m.overwritePanel, (juce::Component*) &m.deletePanel,
                                    (juce::Component*) &m.renameWarningPanel, (juce::Component*) &m.saveAsPanel,
                                    (juce::Component*) &m.renamePanel })
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (76, 84, 612, 112));

    EXPECT_EQ (m.tree.getIndentSize(), 22);
    EXPECT_EQ (m.list.getRowHeight(), 21);

    // Item widths grow by one indent per level.
    ASSERT_NE (m.superRootItem, nullptr);
    // Half the tree's width of 306 is 153. With an indent of 22 the next levels are 175 and 197
    // wide.
    EXPECT_EQ (m.superRootItem->itemWidth, 153);
    EXPECT_EQ (m.rootFolderItem->itemWidth, 175);
    EXPECT_EQ (m.rootFolderItem->itemHeight, 21);
    auto* drums = m.findTreeItem (m.tree.getRootItem(), root.getChildFile ("Drums"));
    ASSERT_NE (drums, nullptr);
    // Drums must have the width of its level after a new layout too, and not just the top items.
    m.resized();
    EXPECT_EQ (drums->itemWidth, 197);

    for (auto* b : { &m.presetNameButton, &m.previousButton, &m.nextButton })
        EXPECT_EQ (b->getName(), tt_preset);
}

TEST_F (BrowserFixture, TinyHeightKeepsRowsOnePixelHigh)
{
    // At the main panel's proportions, 21 pixels of 281, a height of 10 would leave less than one
    // pixel for a row. The height has to stop at 1.
    auto& m = makeManager (765, 10);
    EXPECT_EQ (m.list.getRowHeight(), 1);
}

TEST_F (BrowserFixture, OpeningAndClosingTheBrowser)
{
    auto& m = makeManager();
    EXPECT_FALSE (m.isBrowserOpen());
    // Zero is compared exactly because it stands for no dimming at all; the 0.7 below allows for
    // float rounding.
    EXPECT_EQ (m.dimAlpha, 0.0f);
    EXPECT_FALSE (m.tree.isVisible());
    EXPECT_TRUE (m.presetNameButton.isVisible());

    m.toggleBrowser();
    EXPECT_TRUE (m.isBrowserOpen());
    EXPECT_FLOAT_EQ (m.dimAlpha, 0.7f);
    EXPECT_TRUE (m.tree.isVisible() && m.list.isVisible() && m.saveAsButton.isVisible());

    // setMessage also shows the panel, so there is an open question when the browser closes. It
    // must not be on screen the next time.
    m.overwritePanel.setMessage ("x");
    m.toggleBrowser();
    EXPECT_FALSE (m.isBrowserOpen());
    EXPECT_EQ (m.dimAlpha, 0.0f);
    EXPECT_FALSE (m.overwritePanel.isVisible());
}

TEST_F (BrowserFixture, ButtonStatesForTheFavouritesAndPresetsNodes)
{
    writePreset ("Bass");
    auto& m = makeManager();
    m.toggleBrowser();

    // The favourites node is not a folder: nothing can be made in it, and without a row there is
    // nothing to delete.
    m.favouritesItem->setSelected (true, true);
    EXPECT_TRUE (m.listModel.favouritesMode);
    EXPECT_FALSE (m.newFolderButton.isEnabled());
    EXPECT_FALSE (m.deleteButton.isEnabled());

    m.rootFolderItem->setSelected (true, true);
    EXPECT_FALSE (m.listModel.favouritesMode);
    EXPECT_TRUE (m.newFolderButton.isEnabled());
    // The presets folder itself may take new folders but must not be deleted, so here the two
    // buttons differ.
    EXPECT_FALSE (m.deleteButton.isEnabled());

    // A selected row makes Delete about that preset, which is allowed even while the presets
    // folder is the selected tree item.
    m.list.selectRow (0);
    m.updateDeleteButton();
    EXPECT_TRUE (m.deleteButton.isEnabled());
}

TEST_F (BrowserFixture, OpeningWithAPresetInASubFolderSelectsFolderAndRow)
{
    writePreset ("Drums/Kick");
    const auto snare = writePreset ("Drums/Snare");
    // Only the state names Snare; nothing is loaded. The browser has to find folder, row and bar
    // text from the stored name alone.
    processor->setStateChildValue ("Drums/Snare", presetNameKey, extraTypeName);
    auto& m = makeManager();

    m.toggleBrowser();
    EXPECT_EQ (m.listModel.folder, root.getChildFile ("Drums"));
    EXPECT_EQ (m.list.getSelectedRow(), m.listModel.indexOf (snare));
    // Row 1, because Kick comes first and this folder has no Default ahead of it.
    EXPECT_EQ (m.list.getSelectedRow(), 1);
    ASSERT_EQ (m.tree.getNumSelectedItems(), 1);
    EXPECT_EQ (m.tree.getSelectedItem (0)->folder, root.getChildFile ("Drums"));
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Snare");
}

TEST_F (BrowserFixture, StateNamesWithBackslashesAndParentSteps)
{
    const auto punchy = writePreset ("Drums/Punchy");
    auto& m = makeManager();

    // Windows projects separate the parts with backslashes.
    processor->setStateChildValue ("Drums\\Punchy", presetNameKey, extraTypeName);
    // The stored name is turned into a file below the presets folder. Taken as it stands on this
    // file system, "Drums\Punchy" would be one odd file name and not a folder with a preset.
    m.updatePresetNameDisplay();
    EXPECT_EQ (m.currentPresetPath, punchy.getFullPathName());
    EXPECT_EQ (m.getCurrentPresetName(), "Punchy");

    // A name that climbs out of the presets folder never moves the list there.
    root.getParentDirectory().getChildFile ("Outside").createDirectory();
    // The preset really exists, so it is its place outside the presets folder that gets the name
    // refused, and not a missing file.
    writePreset ("../Outside/Evil");
    processor->setStateChildValue ("../Outside/Evil", presetNameKey, extraTypeName);
    m.updatePresetNameDisplay();
    // A refused name leaves the last good path in place; it is not cleared or replaced.
    EXPECT_EQ (m.currentPresetPath, punchy.getFullPathName());
    m.syncToStatePreset();
    EXPECT_EQ (m.listModel.folder, root);
    EXPECT_EQ (m.presetNameButton.getButtonText(), "");
    m.toggleBrowser();
    EXPECT_EQ (m.listModel.folder, root);
    // A folder above the presets folder is answered with the presets folder itself, one inside it
    // comes back unchanged.
    EXPECT_EQ (m.keepInsidePresetsTree (root.getParentDirectory()), root);
    EXPECT_EQ (m.keepInsidePresetsTree (root.getChildFile ("Drums")), root.getChildFile ("Drums"));
}

TEST_F (BrowserFixture, EmptyPresetNameAfterABSwitchShowsAnEmptyBar)
{
    writePreset ("Bass");
    auto& m = makeManager();
    m.loadPresetFile (root.getChildFile ("Bass" + presetExtension));
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Bass");

    // Stands for a switch to the other of the A/B states, one in which no preset was ever chosen.
    processor->setStateChildValue (juce::String(), presetNameKey, extraTypeName);
    // The dot is set on purpose: the switch shows another state, so the marker for changes made to
    // the previous one must go out.
    processor->setRedDot (true);
    m.syncToStatePreset();
    EXPECT_EQ (m.presetNameButton.getButtonText(), "");
    EXPECT_FALSE (processor->getRedDot());
    EXPECT_EQ (m.presetWasSet, 1); // from the load, not from the switch
}

// A library of presets linked into the presets folder: a preset there stays
// the current one through an A/B switch, in the bar, the state and the list.
TEST_F (BrowserFixture, PresetInALinkedFolderSurvivesAnABSwitch)
{
    const auto library = TestEnvironment::getHome().getChildFile ("Library");
    ASSERT_TRUE (library.createDirectory());
    const auto shared = root.getChildFile ("Shared");
    // The link is made at the path given, and it points to the folder the method is called on:
    // Presets/Shared leads to Library.
    ASSERT_TRUE (library.createSymbolicLink (shared, true));
    const auto bass = writePreset ("Shared/Bass");
    // Proves that the preset written through the link lies outside the presets folder, the case
    // this test is about.
    ASSERT_TRUE (library.getChildFile ("Bass.K417Preset").existsAsFile());
    writePreset ("Lead");

    auto& m = makeManager();
    m.loadPresetFile (bass);
    EXPECT_EQ (stateName(), "Shared/Bass");

    // Another preset is loaded in between, so that Shared/Bass has to come from the state and
    // cannot be left over from the first load.
    m.loadPresetFile (root.getChildFile ("Lead.K417Preset"));
    processor->setStateChildValue ("Shared/Bass", presetNameKey, extraTypeName);
    m.syncToStatePreset();
    EXPECT_EQ (stateName(), "Shared/Bass");
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Bass");
    EXPECT_EQ (m.currentPresetPath, bass.getFullPathName());
    // The folder keeps the path by which it was reached. Resolved to its target it would lie
    // outside the presets folder and could no longer be stored as a relative name.
    EXPECT_EQ (m.listModel.folder, shared);
    EXPECT_EQ (m.listModel.getFile (m.list.getSelectedRow()), bass);

    m.toggleBrowser();
    EXPECT_EQ (m.listModel.folder, shared);
    ASSERT_EQ (m.tree.getNumSelectedItems(), 1);
    EXPECT_EQ (m.tree.getSelectedItem (0)->folder, shared);
}

// Preset links out of the tree, links that lead nowhere and folders the tree
// does not show: none of them is listed, and a state that names a preset in a
// hidden folder does not make it the folder where New Fldr, Save and Delete act.
TEST_F (BrowserFixture, ListAndStoredNamesTakeOnlyWhatTheTreeShows)
{
    writePreset ("Real");
    const auto outside = TestEnvironment::getHome().getChildFile ("outside");
    const auto secret = writePresetWithOut (*processor, outside, "secret", 0.0f);
    writePresetWithOut (*processor, outside, "lib/Bass", 0.0f);
    // A link with a preset's name and a readable preset behind it. What keeps it out of the list
    // is that its target lies outside the presets folder.
    ASSERT_TRUE (secret.createSymbolicLink (root.getChildFile ("evil.K417Preset"), true));
    ASSERT_TRUE (
        juce::File ("/nowhere/x.K417Preset").createSymbolicLink (root.getChildFile ("Nowhere.K417Preset"), true));
    // Hidden by its leading dot. The Bass in it can be opened through the link, so the stored name
    // below fails because the tree does not show the folder, not for want of a file.
    ASSERT_TRUE (outside.getChildFile ("lib").createSymbolicLink (root.getChildFile (".hid"), true));

    auto& m = makeManager();
    m.refreshList (root);
    EXPECT_EQ (namesOf (m.listModel.files).joinIntoString (","), "Default,Real");

    processor->setStateChildValue (".hid/Bass", presetNameKey, extraTypeName);
    m.syncToStatePreset();
    EXPECT_EQ (m.listModel.folder, root);
    EXPECT_EQ (m.presetNameButton.getButtonText(), "");

    // The new folder goes wherever the list is. Had the list followed the stored name, it would
    // have been made in the user's library outside the presets folder.
    m.createNewFolder();
    EXPECT_TRUE (root.getChildFile ("New Folder").isDirectory());
    EXPECT_FALSE (outside.getChildFile ("lib/New Folder").exists());
}

// A folder reached again through a second link is shown without sub-folders;
// selected, it lists its presets like any folder.
TEST_F (BrowserFixture, AFolderReachedAgainThroughALinkListsItsPresets)
{
    const auto kick = writePreset ("Kits/Kick");
    ASSERT_TRUE (root.getChildFile ("Kits/Acoustic").createDirectory());
    ASSERT_TRUE (root.getChildFile ("Shortcuts").createDirectory());
    // Both links lead to Kits, which the tree already shows. Acoustic below Kits would appear once
    // more under each link if the tree did not stop there.
    const auto one = root.getChildFile ("Shortcuts/One"), two = root.getChildFile ("Shortcuts/Two");
    ASSERT_TRUE (root.getChildFile ("Kits").createSymbolicLink (one, true));
    ASSERT_TRUE (root.getChildFile ("Kits").createSymbolicLink (two, true));

    auto& m = makeManager();
    m.toggleBrowser();
    auto* item = m.findTreeItem (m.tree.getRootItem(), two);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getNumSubItems(), 0);
    // JUCE asks this before drawing the button that opens an item, so the repeated folder gets
    // none.
    EXPECT_FALSE (item->mightContainSubItems());

    item->setSelected (true, true);
    EXPECT_EQ (m.listModel.folder, two);
    ASSERT_EQ (m.listModel.getNumRows(), 1);
    // This is the same preset as Kits/Kick but listed under the link's path. Which path is used
    // matters below, where the tree has to select Two and not Kits.
    EXPECT_EQ (m.listModel.getFile (0), two.getChildFile ("Kick.K417Preset"));
    EXPECT_TRUE (m.newFolderButton.isEnabled());

    // The current preset there is revealed in it.
    m.loadPresetFile (two.getChildFile ("Kick.K417Preset"));
    // The browser is open, so the first call closes it and the second opens it again. Opening is
    // what reveals the current preset.
    m.toggleBrowser();
    m.toggleBrowser();
    ASSERT_EQ (m.tree.getNumSelectedItems(), 1);
    EXPECT_EQ (m.tree.getSelectedItem (0)->folder, two);
    EXPECT_EQ (m.listModel.getFile (m.list.getSelectedRow()), two.getChildFile ("Kick.K417Preset"));
    EXPECT_TRUE (kick.existsAsFile());
}

// Finding a folder's item opens the folders on the way to it and no others:
// neither one the user closed nor a linked folder from outside the presets
// folder, which may lead anywhere on the disk.
TEST_F (BrowserFixture, FindingAFolderOpensOnlyTheWayToIt)
{
    const auto library = TestEnvironment::getHome().getChildFile ("Library");
    // Two levels behind the link make it visible whether a search has gone into it.
    ASSERT_TRUE (library.getChildFile ("Sub/Deeper").createDirectory());
    ASSERT_TRUE (library.createSymbolicLink (root.getChildFile ("Alpha"), true));
    ASSERT_TRUE (root.getChildFile ("Drums/Kicks").createDirectory());
    ASSERT_TRUE (root.getChildFile ("Zeta").createDirectory());

    auto& m = makeManager();
    m.toggleBrowser();
    auto* alpha = m.findTreeItem (m.tree.getRootItem(), root.getChildFile ("Alpha"));
    auto* drums = m.findTreeItem (m.tree.getRootItem(), root.getChildFile ("Drums"));
    ASSERT_NE (alpha, nullptr);
    ASSERT_NE (drums, nullptr);
    drums->setOpen (false);

    // Alpha and Drums both sort before Zeta, so a search that opens whatever it meets on the way
    // would have opened them here.
    ASSERT_NE (m.findTreeItem (m.tree.getRootItem(), root.getChildFile ("Zeta")), nullptr);
    EXPECT_FALSE (drums->isOpen());
    EXPECT_FALSE (alpha->isOpen());
    // A linked folder that is closed has no sub-items yet: its content has not been read.
    EXPECT_EQ (alpha->getNumSubItems(), 0);
    // The case that tempts a search most: a folder that is not there must give null without a look
    // into the closed folders.
    EXPECT_EQ (m.findTreeItem (m.tree.getRootItem(), root.getChildFile ("Nowhere")), nullptr);
    EXPECT_FALSE (alpha->isOpen());

    // A preset inside the linked folder: the way down to it opens.
    const auto deep = writePreset ("Alpha/Sub/Deep");
    m.loadPresetFile (deep);
    m.toggleBrowser();
    m.toggleBrowser();
    // The item found at the start is still in use here, so closing and opening the browser has to
    // keep the tree's items.
    EXPECT_TRUE (alpha->isOpen());
    ASSERT_EQ (m.tree.getNumSelectedItems(), 1);
    auto* sub = m.tree.getSelectedItem (0);
    EXPECT_EQ (sub->folder, root.getChildFile ("Alpha/Sub"));
    // The way ends at Sub, the folder with the preset. Deeper below it is not on the way and stays
    // closed.
    EXPECT_FALSE (sub->getSubItem (0)->isOpen());
    EXPECT_EQ (m.listModel.getFile (m.list.getSelectedRow()), deep);
}

// A link to the root of the disk: the browser is built at once instead of
// walking the whole file system (if the link is listed at all, it is closed).
TEST_F (BrowserFixture, ALinkToTheWholeDiskIsNotWalked)
{
    const auto big = root.getChildFile ("big");
    // The disk contains this link too, so a walk through it would be both very long and circular.
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (big, true));

    auto& m = makeManager();
    m.toggleBrowser();

    // A std::function, because the lambda calls itself and a plain auto lambda could not name
    // itself. It counts the item and everything below it.
    std::function<int (const MTreeViewItem&)> count = [&count] (const MTreeViewItem& item)
    {
        int n = 1;
        for (int i = 0; i < item.getNumSubItems(); ++i)
            n += count (*item.getSubItem (i));
        return n;
    };
    // An upper limit and not an exact number, as the tree may leave the link out altogether; then
    // there are three items.
    EXPECT_LE (count (*m.tree.getRootItem()), 4); // super root, favourites, presets folder, big

    if (auto* item = m.findTreeItem (m.tree.getRootItem(), big))
    {
        EXPECT_FALSE (item->isOpen());
        EXPECT_EQ (item->getNumSubItems(), 0);
    }
}

//==============================================================================
TEST (PresetNames, DisplayAndStoredNames)
{
    // For each file: its path below the presets folder, the text the bar shows, and the name in
    // the state.
    struct Case
    {
        const char* relative;
        const char* shown;
        const char* stored;
    };
    const Case cases[] = {
        { "Punchy.K417Preset", "Punchy", "Punchy" },
        { "My.Vocal.K417Preset", "My.Vocal", "My.Vocal" },
        { "A.B.K417Preset", "A.B", "A.B" },
        { "Drums/Punchy.K417Preset", "Punchy", "Drums/Punchy" },
        { ".x", ".x", "" },
        { "a.K417Preset", "a", "" }, // 12 characters: one is left
        { ".K417Preset", ".K417Preset", "" },
    };

    TestEnvironment::wipeHome();
    auto p = makeProcessor();
    MPresetManager m (*p);
    const auto root = p->getPresetList().getPresetsFolder();

    for (const auto& c : cases)
    {
        const auto file = root.getChildFile (c.relative);
        // The shown name has neither folder nor extension, and inner dots stay. A file called just
        // ".K417Preset" is shown whole, as cutting would leave an empty bar.
        EXPECT_EQ (MPresetManager::getPresetDisplayName (file), juce::String (c.shown)) << c.relative;
        // None of these files exists. Making a preset current in this way just records names, it
        // does not read the file.
        m.setCurrentPreset (file, false);
        const auto stored = juce::String (c.relative) == "a.K417Preset" ? juce::String ("a") : juce::String (c.stored);
        EXPECT_EQ (p->getStateChildValue (presetNameKey, extraTypeName).toString(), stored) << c.relative;
        EXPECT_EQ (m.presetNameButton.getButtonText(), juce::String (c.shown)) << c.relative;
        EXPECT_EQ (m.currentPresetPath, file.getFullPathName());
    }
    // The counter belongs to loads: the calls above leave it at 0, while a click that loads a
    // preset sets it to 1.
    EXPECT_EQ (m.presetWasSet, 0);
}

//==============================================================================
TEST_F (BrowserFixture, ClickLoadsAndDoubleClickLoadsAndCloses)
{
    const auto bass = writePreset ("Bass", 4.0f);
    writePreset ("Lead", -4.0f);
    auto& m = makeManager();
    m.toggleBrowser();

    ASSERT_EQ (m.listModel.indexOf (bass), 1); // Default first
    // The callback is called as the list model does it for a click. A single click loads and keeps
    // the browser open, the double click below also closes it.
    m.listModel.onRowClicked (bass);
    EXPECT_FLOAT_EQ (out(), 4.0f);
    EXPECT_EQ (stateName(), "Bass");
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Bass");
    EXPECT_EQ (m.presetWasSet, 1);
    EXPECT_TRUE (m.isBrowserOpen());

    m.listModel.onRowDoubleClicked (root.getChildFile ("Lead" + presetExtension));
    EXPECT_FLOAT_EQ (out(), -4.0f);
    EXPECT_FALSE (m.isBrowserOpen());
}

TEST_F (BrowserFixture, CorruptPresetIsRefusedWithNothingChanged)
{
    const auto bass = writePreset ("Bass", 4.0f);
    auto broken = root.getChildFile ("Broken" + presetExtension);
    // The extension is right, so the file gets a row like any preset. Just its content is not a
    // state, and the load is the first to find out.
    broken.replaceWithText ("VC2!this is not a state");
    auto& m = makeManager();
    m.loadPresetFile (bass);
    // Dot and counter are set to values a successful load would change, so that a refusal which
    // touched them would show.
    processor->setRedDot (true);
    m.presetWasSet = 0;

    EXPECT_FALSE (m.loadPresetFile (broken));
    EXPECT_FLOAT_EQ (out(), 4.0f);
    EXPECT_EQ (stateName(), "Bass");
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Bass");
    EXPECT_EQ (m.currentPresetPath, bass.getFullPathName());
    EXPECT_TRUE (processor->getRedDot());
    EXPECT_EQ (m.presetWasSet, 0);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Load Preset");
    EXPECT_TRUE (messages[0].text.contains ("could not be loaded"));

    // Stepping onto it with the arrows is refused the same way.
    m.refreshList (root);
    m.list.updateContent();
    m.list.selectRow (m.listModel.indexOf (bass));
    // Selecting Bass first makes the step of one row land on Broken. The load is refused again,
    // with a second message, and Bass stays the current preset.
    m.loadPresetAtOffset (1); // Bass, Broken: Broken follows Bass
    EXPECT_EQ (stateName(), "Bass");
    EXPECT_EQ (messages.size(), 2u);
}

TEST_F (BrowserFixture, SpecialFilesAreRefusedWithTheLoadMessage)
{
    const auto bass = writePreset ("Bass", 4.0f);
    const auto fifo = root.getChildFile ("Pipe" + presetExtension);
    // Opening a named pipe to read waits until someone writes to it, and /dev/zero has no end. A
    // loader that just opened and read would hang on the first and fill the memory on the second.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = root.getChildFile ("Zero" + presetExtension);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));
    auto& m = makeManager();
    m.loadPresetFile (bass);

    // Neither blocks nor reads without end; each is refused as a corrupt
    // preset is.
    for (const auto& f : { fifo, zero })
    {
        // Puts the file's name into each failure message below, since the two files run through
        // the same checks.
        SCOPED_TRACE (f.getFileName());
        messages.clear();
        EXPECT_FALSE (m.loadPresetFile (f));
        EXPECT_FLOAT_EQ (out(), 4.0f);
        EXPECT_EQ (stateName(), "Bass");
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_TRUE (messages[0].text.contains ("could not be loaded"));
    }
}

TEST_F (BrowserFixture, NextAndPreviousStepWithinTheFolderWithoutWrapping)
{
    const auto a = writePreset ("Drums/A", 2.0f);
    const auto b = writePreset ("Drums/B", 4.0f);
    const auto c = writePreset ("Drums/C", 6.0f);
    auto& m = makeManager();
    m.loadPresetFile (b);

    // Called as JUCE calls a button's listener, with the address of the button that was pressed.
    m.buttonClicked (&m.nextButton);
    EXPECT_EQ (stateName(), "Drums/C");
    EXPECT_FLOAT_EQ (out(), 6.0f);
    // The browser is closed all the while, yet its list, row and tree selection follow, so that it
    // opens at the right place.
    EXPECT_EQ (m.listModel.folder, root.getChildFile ("Drums"));
    EXPECT_EQ (m.list.getSelectedRow(), 2);
    ASSERT_EQ (m.tree.getNumSelectedItems(), 1);
    EXPECT_EQ (m.tree.getSelectedItem (0)->folder, root.getChildFile ("Drums"));

    m.buttonClicked (&m.nextButton); // last row: nothing
    EXPECT_EQ (stateName(), "Drums/C");

    m.loadPresetFile (a);
    m.buttonClicked (&m.previousButton); // first row: nothing
    EXPECT_EQ (stateName(), "Drums/A");
    EXPECT_FALSE (m.isBrowserOpen());

    // The current preset no longer in its folder: no row selected, Next
    // loads the first row and Previous does nothing.
    m.loadPresetFile (c);
    // The file is gone from Drums but the state still names it. The list then holds A and B with
    // no row selected, which gives Next a start at row 0 and Previous none.
    c.moveFileTo (root.getChildFile ("C" + presetExtension));
    m.buttonClicked (&m.previousButton);
    EXPECT_EQ (stateName(), "Drums/C");
    m.buttonClicked (&m.nextButton);
    EXPECT_EQ (stateName(), "Drums/A");
}

//==============================================================================
TEST (ListModel, RefreshOrdersDefaultFirstAndLeavesOutOthers)
{
    TestEnvironment::wipeHome();
    const auto dir = TestEnvironment::getHome().getChildFile ("listing");
    dir.createDirectory();
    // Lower-case "default" and ".k417preset" have to count as Default and as a preset. The hidden
    // file, the text file and "Default" without an extension have to stay out.
    for (auto name : { "default.K417Preset", "b.K417Preset", "A.K417Preset", "c.k417preset", ".hidden.K417Preset",
                       "notes.txt", "Default" })
        dir.getChildFile (name).replaceWithText ("x");
    // A folder with a preset's extension must not be listed as a preset.
    dir.getChildFile ("Sub.K417Preset").createDirectory();

    MListBoxModel model;
    // refresh lists nothing outside presetsRoot, so the test's folder has to be made the root
    // first.
    model.presetsRoot = dir;
    model.refresh (dir);
    // Sorted without regard to case: A comes before b, although b.K417Preset was written first.
    EXPECT_EQ (namesOf (model.files).joinIntoString (","), "default,A,b,c");
    EXPECT_FALSE (model.favouritesMode);
    EXPECT_EQ (model.indexOf (dir.getChildFile ("b.K417Preset")), 2);
    // Sorting ignores case but looking up a file does not. "B" and "b" are two files on this file
    // system, and a wrong match would load or delete the other one.
    EXPECT_EQ (model.indexOf (dir.getChildFile ("B.K417Preset")), -1);
    // A row past the end gives an empty File, which a caller can test, and no error.
    EXPECT_EQ (model.getFile (7), juce::File());

    model.refresh (dir.getChildFile ("missing"));
    EXPECT_EQ (model.getNumRows(), 0);
}

// The rows are what the presets tree's rule takes, so every row is a preset
// that the rest of the browser can load, rename, delete and find again by its
// stored name: no preset link out of the tree, no link that leads nowhere,
// nothing in a folder the tree does not show.
TEST (ListModel, RefreshListsOnlyWhatThePresetsTreeTakes)
{
    TestEnvironment::wipeHome();
    const auto home = TestEnvironment::getHome();
    const auto root = home.getChildFile ("Presets");
    for (auto name : { "Real.K417Preset", "Drums/Punchy.K417Preset", ".hid/Inside.K417Preset" })
    {
        root.getChildFile (name).getParentDirectory().createDirectory();
        root.getChildFile (name).replaceWithText ("x");
    }
    const auto secret = home.getChildFile ("outside/secret.K417Preset");
    secret.getParentDirectory().createDirectory();
    secret.replaceWithText ("secret");
    ASSERT_TRUE (secret.createSymbolicLink (root.getChildFile ("evil.K417Preset"), true));
    // The target Gone was never made, so this link leads nowhere.
    ASSERT_TRUE (
        root.getChildFile ("Gone.K417Preset").createSymbolicLink (root.getChildFile ("Nowhere.K417Preset"), true));
    // This link stays in the list: its target lies inside the tree. It appears as Alias, under its
    // own name and not the target's.
    ASSERT_TRUE (root.getChildFile ("Drums/Punchy.K417Preset")
                     .createSymbolicLink (root.getChildFile ("Alias.K417Preset"), true));
    ASSERT_TRUE (secret.getParentDirectory().createSymbolicLink (root.getChildFile (".out"), true));

    MListBoxModel model;
    model.presetsRoot = root;
    model.refresh (root);
    EXPECT_EQ (namesOf (model.files).joinIntoString (","), "Alias,Real");

    // One is a real hidden folder, the other a hidden link to a folder outside. Both have a preset
    // in them, so an empty list comes from the rule and not from an empty folder.
    for (auto hidden : { ".hid", ".out" })
    {
        model.refresh (root.getChildFile (hidden));
        EXPECT_EQ (model.getNumRows(), 0) << hidden;
    }

    // Outside the presets tree nothing is listed at all.
    model.refresh (secret.getParentDirectory());
    EXPECT_EQ (model.getNumRows(), 0);
}

TEST (ListModel, SortKeepsEqualNamesInAFixedOrder)
{
    // Names are compared without case, and the path decides between equal ones: /a/pad comes
    // before /z/Pad. Without this second step their order could change from one refresh to the
    // next and a selected row would mean another preset.
    const auto sorted = sortPresetPaths ({ "/z/Pad.K417Preset", "/a/pad.K417Preset", "/m/Arp.K417Preset" });
    EXPECT_EQ (sorted.joinIntoString (","), "/m/Arp.K417Preset,/a/pad.K417Preset,/z/Pad.K417Preset");
    // Sorting a sorted list again must change nothing.
    EXPECT_EQ (sortPresetPaths (sorted), sorted);
    EXPECT_TRUE (sortPresetPaths ({}).isEmpty());
}

TEST (ListModel, StarGeometry)
{
    struct Case
    {
        int h, e, s;
    };
    // A row of 21 has an edge of 2 and a star of 21 - 2 * 2 = 17; one of 40 has an edge of 5 and a
    // star of 30. Below that the values stop at 2 and 14, even if the star is then taller than its
    // row.
    for (auto c : { Case { 21, 2, 17 }, Case { 10, 2, 14 }, Case { 40, 5, 30 }, Case { 1, 2, 14 } })
        EXPECT_EQ (MListBoxModel::getStarArea (c.h), juce::Rectangle<int> (c.e, c.e, c.s, c.s)) << c.h;
}

namespace
{
    // Tests the favourites on the settings file alone, without a processor or manager. The file
    // itself is not made here, just its folder, so each test decides what it holds at the start.
    struct FavouritesFixture : public ::testing::Test
    {
        void SetUp() override
        {
            TestEnvironment::wipeHome();
            settingsFile = getPresetsSettingsFile();
            settingsFile.getParentDirectory().createDirectory();
        }

        // A settings object as the browser opens it.
        std::unique_ptr<juce::PropertiesFile> open()
        {
            return SettingsFile::open (settingsFile, makePresetsSettingsOptions());
        }

        // A list model over a settings object of its own, its favourites
        // loaded, as an open browser holds them.
        struct OpenModel
        {
            // Declared before the model and so destroyed after it. The model holds a plain pointer
            // to these settings and must not outlive them.
            std::unique_ptr<juce::PropertiesFile> settings;
            MListBoxModel model;
        };

        // Each call opens the file anew, so a new model sees what is really stored, as another
        // instance of the plugin would.
        std::unique_ptr<OpenModel> openModel()
        {
            auto m = std::make_unique<OpenModel>();
            m->settings = open();
            m->model.settings = m->settings.get();
            m->model.loadFavourites();
            return m;
        }

        juce::File settingsFile;
    };
}

TEST_F (FavouritesFixture, LoadOfMixedLineEndsBlanksAndCaseVariants)
{
    auto settings = open();
    // Line ends of three kinds, an empty line, a line of blanks and a second /p/A. Three paths are
    // left: the blank lines and the exact repeat go, /p/a stays.
    settings->setValue (MListBoxModel::favouritesKey,
                        "/p/A.K417Preset\r\n\r\n   \n/p/B.K417Preset\r/p/a.K417Preset\n/p/A.K417Preset\n");

    MListBoxModel model;
    model.settings = settings.get();
    model.loadFavourites();
    // Exact paths: A and a are two presets on this file system.
    EXPECT_EQ (model.favourites.joinIntoString ("|"), "/p/A.K417Preset|/p/B.K417Preset|/p/a.K417Preset");

    // Adding a path that is there already leaves the list at three entries.
    model.addFavourite ("/p/B.K417Preset");
    EXPECT_EQ (model.favourites.size(), 3);
    model.removeFavourite ("/p/a.K417Preset");
    EXPECT_EQ (model.favourites.joinIntoString ("|"), "/p/A.K417Preset|/p/B.K417Preset");
    // The list is written back with plain line feeds between the paths and none at the end,
    // whatever the file held before.
    EXPECT_EQ (settings->getValue (MListBoxModel::favouritesKey), "/p/A.K417Preset\n/p/B.K417Preset");
}

TEST_F (FavouritesFixture, TwoInstancesKeepEachOthersFavourites)
{
    // Both models load before either adds anything, so neither list holds the other's entry.
    // Writing its own list as it stands would make the second click erase the first one's
    // favourite.
    auto a = openModel(), b = openModel();
    a->model.addFavourite ("/p/One.K417Preset");
    b->model.addFavourite ("/p/Two.K417Preset");
    // A removal that finds nothing is tested too: this model was loaded before Two was added and
    // must not write its older list over it.
    a->model.removeFavourite ("/p/Nothing.K417Preset");

    EXPECT_EQ (openModel()->model.favourites.joinIntoString ("|"), "/p/One.K417Preset|/p/Two.K417Preset");
}

// JUCE's save parsed a value that looked like XML and stored only what it
// parsed: the favourites after the first were lost.
TEST_F (FavouritesFixture, FavouritesThatLookLikeXmlAreSavedAsTheyAre)
{
    // The entities stand for the text "<a/>", a line break and a path. The first favourite
    // therefore looks like an XML element, though it is just a line of the list.
    ASSERT_TRUE (
        settingsFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                      "  <VALUE name=\"favoritePresets\" val=\"&lt;a/&gt;&#10;/p/B.K417Preset\"/>\n"
                                      "</PROPERTIES>\n"));
    // The model is a temporary and gone at the end of the statement, its settings with it. The
    // next check opens the file again and reads what was saved.
    openModel()->model.addFavourite ("/p/C.K417Preset");
    EXPECT_EQ (openModel()->model.favourites.joinIntoString ("|"), "<a/>|/p/B.K417Preset|/p/C.K417Preset");
}

// A few thousand favourites are read again and written at every star click.
// Counted in allocations, which do not depend on the machine: names that are
// written as character references cost none of their own. JUCE's parser
// reallocated the value for every reference in it.
TEST_F (FavouritesFixture, AFewThousandFavouritesAreReadInOnePass)
{
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    // Returns how many allocations one star click costs with 3000 favourites stored. The folder
    // name appears twice in each path, so its characters weigh heavily in the file.
    const auto allocationsToAddOneTo = [this] (const juce::String& folderName)
    {
        // Opened while there is no file yet, so that only the click reads it.
        settingsFile.deleteFile();
        auto settings = open();

        juce::StringArray paths;
        for (int i = 0; i < 3000; ++i)
            paths.add ("/presets/" + folderName + "/" + folderName + " " + juce::String (i) + ".K417Preset");
        // JUCE writes characters outside ASCII as numeric references here, which gives the parser
        // the kind of file the test is about.
        juce::XmlElement doc ("PROPERTIES");
        auto* value = doc.createNewChildElement ("VALUE");
        value->setAttribute ("name", MListBoxModel::favouritesKey);
        value->setAttribute ("val", paths.joinIntoString ("\n"));
        EXPECT_TRUE (doc.writeTo (settingsFile));

        MListBoxModel model;
        model.settings = settings.get();
        // Counting starts only now, after the paths and the file were made, so that just the click
        // is measured.
        AllocationCounter::Scope scope;
        model.addFavourite ("/presets/new.K417Preset");
        const auto allocations = scope.allocations();
        // The model began empty and its settings were opened without a file. A total of 3001 shows
        // that the click itself read the 3000 stored entries.
        EXPECT_EQ (model.favourites.size(), 3001);
        return allocations;
    };

    // Japanese folder names, each character written as "&#12354;" and the like.
    const auto japanese = juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88"
                                                                "\xe3\x81\x8a\xe3\x81\x8b\xe3\x81\x8d\xe3\x81\x8f"));
    // Both names have eight characters, so the lists differ just in how they are written. At one
    // allocation for each reference there would be 2 * 8 * 3000 = 48,000 more, far beyond the
    // margin of 100.
    EXPECT_LE (allocationsToAddOneTo (japanese), allocationsToAddOneTo ("abcdefgh") + 100);
}

TEST_F (FavouritesFixture, FavouritesModeListsExistingPresetsSortedWithoutDefaultFirst)
{
    const auto dir = TestEnvironment::getHome().getChildFile ("fav");
    for (auto rel :
         { "x/Pad.K417Preset", "y/Pad.K417Preset", "x/Default.K417Preset", "y/Arp.K417Preset", "y/notes.txt" })
    {
        dir.getChildFile (rel).getParentDirectory().createDirectory();
        dir.getChildFile (rel).replaceWithText ("x");
    }

    auto settings = open();
    MListBoxModel model;
    model.settings = settings.get();
    // A text file and a missing preset are stored as well, because adding does not check the path.
    // They are left out when the rows are made.
    for (auto rel : { "x/Pad.K417Preset", "y/Pad.K417Preset", "x/Default.K417Preset", "y/Arp.K417Preset", "y/notes.txt",
                      "gone/Lost.K417Preset" })
        model.addFavourite (dir.getChildFile (rel).getFullPathName());

    model.folder = dir;
    model.setFavouritesMode (true);
    // Default stands between Arp and Pad here; its place at the top is for folders. The two Pads
    // from x and y both stay, since they are different files.
    EXPECT_EQ (namesOf (model.files).joinIntoString (","), "Arp,Default,Pad,Pad");
    EXPECT_EQ (model.favourites.size(), 6); // missing ones stay stored

    model.setFavouritesMode (false);
    EXPECT_FALSE (model.favouritesMode);
    // The folder itself holds just x and y and no presets, so leaving the mode gives an empty
    // list. Favourites left in it would show up here.
    EXPECT_EQ (model.getNumRows(), 0);
}

TEST (ListModel, DragDescription)
{
    MListBoxModel model;
    model.files = { "/p/A.K417Preset", "/p/B.K417Preset", "/p/notes.txt" };

    juce::SparseSet<int> rows;
    // The end of a JUCE range is not part of it: 0 to 2 means the rows 0 and 1.
    rows.addRange ({ 0, 2 });
    const auto description = model.getDragSourceDescription (rows);
    ASSERT_TRUE (description.isObject());
    EXPECT_EQ (description["kind"].toString(), "files");
    ASSERT_TRUE (description["paths"].isArray());
    EXPECT_EQ (description["paths"].size(), 2);
    EXPECT_EQ (description["paths"][1].toString(), "/p/B.K417Preset");

    // Adds row 2, the text file. One row that is not a preset makes the whole description void, so
    // the drag does not start with a part of the selection.
    rows.addRange ({ 2, 3 });
    EXPECT_TRUE (model.getDragSourceDescription (rows).isVoid());
    EXPECT_TRUE (model.getDragSourceDescription (juce::SparseSet<int>()).isVoid());
}

//==============================================================================
namespace
{
    // A press and release on a list row as the list's own row component gets
    // them, with the mouse button held during the press.
    void clickRow (juce::ListBox& list, int row, juce::Point<int> inRow)
    {
        // The list's own row component (getComponentForRowNumber gives only
        // a model's custom component).
        auto* rowComponent = list.getComponentAt (list.getRowPosition (row, true).getCentre());
        // Null when no part of the list lies at the row's centre, for instance for a row that is
        // scrolled out of view.
        ASSERT_NE (rowComponent, nullptr);
        const auto at = inRow.toFloat();
        const auto down = WidgetTest::mouseEvent (*rowComponent, juce::ModifierKeys::leftButtonModifier, at);
        const auto old = juce::ModifierKeys::currentModifiers;
        // The held button is global in JUCE. It is set for the press alone and put back before the
        // release, or later code would still see a button down.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
        rowComponent->mouseDown (down);
        juce::ModifierKeys::currentModifiers = old;
        rowComponent->mouseUp (WidgetTest::mouseEvent (*rowComponent, {}, at));
    }
}

TEST_F (BrowserFixture, StarClickTogglesTheFavouriteAndKeepsTheSelection)
{
    const auto bass = writePreset ("Bass", 4.0f);
    const auto lead = writePreset ("Lead", -4.0f);
    auto& m = makeManager();
    m.toggleBrowser();
    m.listModel.onRowClicked (bass);
    // The callback loads the preset but does not move the selection, so the row is selected by
    // hand to match.
    m.list.selectRow (m.listModel.indexOf (bass));
    const auto leadRow = m.listModel.indexOf (lead);

    clickRow (m.list, leadRow, { 10, 10 }); // inside the star square (2..18)
    EXPECT_TRUE (m.listModel.isFavourite (lead.getFullPathName()));
    // A press on the star must not count as a click on the row: selection and current preset stay
    // with Bass.
    EXPECT_EQ (m.list.getSelectedRow(), m.listModel.indexOf (bass));
    EXPECT_EQ (stateName(), "Bass");

    clickRow (m.list, leadRow, { 10, 10 });
    EXPECT_FALSE (m.listModel.isFavourite (lead.getFullPathName()));
    EXPECT_EQ (m.list.getSelectedRow(), m.listModel.indexOf (bass));

    clickRow (m.list, leadRow, { 1, 10 }); // one pixel left of the star: a load
    EXPECT_EQ (m.list.getSelectedRow(), leadRow);
    EXPECT_EQ (stateName(), "Lead");
    EXPECT_FALSE (m.listModel.isFavourite (lead.getFullPathName()));
}

TEST_F (BrowserFixture, ClearingAStarInFavouritesModeDropsTheRow)
{
    const auto bass = writePreset ("Bass");
    const auto lead = writePreset ("Lead");
    auto& m = makeManager();
    m.listModel.addFavourite (bass.getFullPathName());
    m.listModel.addFavourite (lead.getFullPathName());
    m.toggleBrowser();
    m.favouritesItem->setSelected (true, true);
    ASSERT_EQ (m.listModel.getNumRows(), 2);

    // The rows are the favourites themselves in this mode. Taking the star off row 0, Bass,
    // removes that row, and Lead moves up from 1 to 0.
    clickRow (m.list, 0, { 10, 10 });
    EXPECT_EQ (m.listModel.getNumRows(), 1);
    EXPECT_EQ (m.listModel.getFile (0), lead);
}

TEST_F (BrowserFixture, RefusedLoadPutsThePreviousSelectionBack)
{
    const auto bass = writePreset ("Bass", 4.0f);
    const auto broken = root.getChildFile ("Broken" + presetExtension);
    ASSERT_TRUE (broken.replaceWithText ("VC2!this is not a state"));
    auto& m = makeManager();
    ASSERT_TRUE (m.loadPresetFile (bass));
    m.toggleBrowser(); // shows Bass's row selected
    const auto bassRow = m.listModel.indexOf (bass);
    const auto brokenRow = m.listModel.indexOf (broken);
    ASSERT_EQ (m.list.getSelectedRow(), bassRow);
    // Makes sure that the Down key below goes from Bass straight to Broken.
    ASSERT_EQ (brokenRow, bassRow + 1);

    const auto ctrlS = juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0);
    // Ctrl+S overwrites the preset of the selected row. If a refused load left Broken selected,
    // the key would write the present state over it, which the comparison of its text would show.
    const auto expectBrokenUntouched = [&] (const char* what)
    {
        EXPECT_TRUE (m.keyPressed (ctrlS)) << what;
        EXPECT_EQ (broken.loadFileAsString(), "VC2!this is not a state") << what;
        EXPECT_EQ (stateName(), "Bass") << what;
    };

    clickRow (m.list, brokenRow, { 40, 10 }); // on the name, not the star
    EXPECT_EQ (m.list.getSelectedRow(), bassRow);
    EXPECT_EQ (m.list.getNumSelectedRows(), 1);

    m.handleListKey (juce::KeyPress (juce::KeyPress::downKey)); // Bass to Broken
    EXPECT_EQ (m.list.getSelectedRow(), bassRow);
    EXPECT_EQ (messages.size(), 2u);
    expectBrokenUntouched ("after a click and a key"); // overwrites Bass, the selected row
    // The save above has closed the browser, so this opens it again. Opening selects Bass's row,
    // which is why the next step clears the selection.
    m.toggleBrowser();

    // With nothing selected before, nothing is selected after.
    m.list.deselectAllRows();
    clickRow (m.list, brokenRow, { 40, 10 });
    EXPECT_EQ (m.list.getNumSelectedRows(), 0);
    expectBrokenUntouched ("after a click with no row selected before");
}

//==============================================================================
TEST (InlinePanels, SaveAsGeometryCounterAndKeys)
{
    // The editors post their change, Return and Escape messages: each step
    // runs the message loop briefly.
    MPresetManager::SaveAsInlinePanel panel;
    panel.setShowDescription (true);
    panel.setBounds (0, 0, 306, 112);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (panel.nameEditor.getBounds(), juce::Rectangle<int> (61, 6, 183, 17));
    EXPECT_EQ (panel.descriptionEditor.getBounds(), juce::Rectangle<int> (12, 26, 281, 41));
    EXPECT_EQ (panel.counterLabel.getBounds(), juce::Rectangle<int> (201, 69, 91, 11));
    // Two buttons 61 wide with one pixel between them: Cancel ends at 152 and Save runs from 153
    // to 214. That leaves 91 and 92 pixels at the sides.
    EXPECT_EQ (panel.cancelButton.getBounds(), juce::Rectangle<int> (91, 82, 61, 24));
    EXPECT_EQ (panel.saveButton.getBounds(), juce::Rectangle<int> (153, 82, 61, 24));
    EXPECT_EQ (panel.saveButton.getTooltip(), "Save");
    EXPECT_EQ (panel.cancelButton.getTooltip(), "Cancel");

    panel.showWith ("Bass", {});
    EXPECT_TRUE (panel.isVisible());
    // The counter shows what is left of 175 characters, so an empty note starts at 175 and ten
    // characters bring it to 165.
    EXPECT_EQ (panel.counterLabel.getText(), "175");
    panel.descriptionEditor.setText ("0123456789", true);
    MessageLoopWait::flush();
    EXPECT_EQ (panel.counterLabel.getText(), "165");
    // Four characters in five bytes: the counter has to go to 171, as it counts characters and not
    // bytes.
    panel.descriptionEditor.setText (juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")), true);
    MessageLoopWait::flush();
    EXPECT_EQ (panel.counterLabel.getText(), "171");

    // Typing stops at 175 characters.
    panel.descriptionEditor.setText ({}, true);
    MessageLoopWait::flush();
    // Text inserted at the caret passes the editor's input limit as typing does; setText goes
    // round it. Of 180 characters 175 are let in.
    panel.descriptionEditor.insertTextAtCaret (juce::String::repeatedString ("x", 180));
    MessageLoopWait::flush();
    EXPECT_EQ (panel.descriptionEditor.getText().length(), 175);
    EXPECT_EQ (panel.counterLabel.getText(), "0");

    // Without callbacks: Return does nothing, Escape hides.
    panel.descriptionEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    MessageLoopWait::flush();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.descriptionEditor.getText().length(), 175); // no new line
    // The name editor gets the Escape here and the description editor further down, because both
    // have to answer to the keys.
    panel.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    MessageLoopWait::flush();
    EXPECT_FALSE (panel.isVisible());

    juce::StringArray saved;
    int cancels = 0;
    // With callbacks set, the panel leaves the decision to them: Escape calls onCancel and no
    // longer hides the panel by itself.
    panel.onSave = [&] (const juce::String& n) { saved.add (n); };
    panel.onCancel = [&] { ++cancels; };
    // The blanks around the name are handed on as typed. Whoever sets onSave has to clean the
    // name.
    panel.showWith ("  Lead ", {});
    panel.descriptionEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    MessageLoopWait::flush();
    panel.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    MessageLoopWait::flush();
    panel.descriptionEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    MessageLoopWait::flush();
    EXPECT_EQ (saved.joinIntoString ("|"), "  Lead |  Lead ");
    EXPECT_EQ (cancels, 1);
    EXPECT_TRUE (panel.isVisible());

    // Without the description the panel is used at a lower height, and name and buttons get places
    // of their own.
    panel.setShowDescription (false);
    panel.setBounds (0, 0, 306, 90);
    EXPECT_FALSE (panel.descriptionEditor.isVisible());
    EXPECT_EQ (panel.nameEditor.getBounds(), juce::Rectangle<int> (61, 18, 183, 18));
    EXPECT_EQ (panel.saveButton.getY(), 63);
    EXPECT_EQ (panel.cancelButton.getY(), 63);
}

TEST (InlinePanels, StoredNoteBeyondTheLimitCountsZeroAndCanBeShortened)
{
    MPresetManager::SaveAsInlinePanel panel;
    panel.setShowDescription (true);
    panel.setBounds (0, 0, 306, 112);

    // A note stored by another program or an older version.
    const auto note = juce::String::repeatedString ("n", 180);
    // A note that is too long is shown whole, so opening the panel does not cut what is stored.
    // The counter stops at 0 and does not go to 175 - 180 = -5.
    panel.showWith ("Bass", note);
    EXPECT_EQ (panel.counterLabel.getText(), "0");
    EXPECT_EQ (panel.descriptionEditor.getText(), note);

    panel.descriptionEditor.moveCaretToEnd();
    panel.descriptionEditor.insertTextAtCaret ("x"); // nothing more goes in
    EXPECT_EQ (panel.descriptionEditor.getText(), note);

    // Replacing the ten selected characters with nothing deletes them: 180 becomes 170, and the
    // counter shows 175 - 170 = 5. The limit must not block this, or the note could not be
    // shortened.
    panel.descriptionEditor.setHighlightedRegion ({ 170, 180 });
    panel.descriptionEditor.insertTextAtCaret ({});
    EXPECT_EQ (panel.descriptionEditor.getText().length(), 170);
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // The counter follows the text through a posted message, so it is polled in steps of 5 ms. The
    // deadline keeps a counter that does not change from hanging the test.
    while (panel.counterLabel.getText() != "5" && juce::Time::getMillisecondCounter() < deadline)
        pump (5);
    EXPECT_EQ (panel.counterLabel.getText(), "5");
}

TEST (InlinePanels, WarningModesAndCallbacks)
{
    MPresetManager::WarningInlinePanel panel;
    panel.setBounds (0, 0, 300, 90);
    EXPECT_FALSE (panel.isVisible());
    // The two buttons meet at the middle of the panel, 150: Cancel from 90 to 150, Confirm from
    // 150 to 210.
    EXPECT_EQ (panel.cancelButton.getBounds(), juce::Rectangle<int> (90, 63, 60, 22));
    EXPECT_EQ (panel.confirmButton.getBounds(), juce::Rectangle<int> (150, 63, 60, 22));

    panel.setInfoOnly (true);
    panel.setMessage ("Pick a preset to save!");
    EXPECT_TRUE (panel.isVisible());
    EXPECT_FALSE (panel.cancelButton.isVisible());
    // A notice has nothing to cancel, so the single button is centred: (300 - 60) / 2 = 120.
    EXPECT_EQ (panel.confirmButton.getX(), 120);

    // No confirm callback: the panel stays.
    panel.confirmButton.onClick();
    EXPECT_TRUE (panel.isVisible());

    // The mode outlives a message, so it has to be set back by hand before the panel can ask a
    // question again.
    panel.setInfoOnly (false);
    EXPECT_TRUE (panel.cancelButton.isVisible());
    EXPECT_EQ (panel.confirmButton.getX(), 150);
    // Cancel hides the panel even with no callback set, unlike Confirm above.
    panel.cancelButton.onClick();
    EXPECT_FALSE (panel.isVisible());

    int confirms = 0;
    panel.onConfirm = [&] { ++confirms; };
    panel.confirmButton.onClick();
    EXPECT_EQ (confirms, 1);

    // A long message is drawn without trouble into two lines.
    panel.setMessage (juce::String::repeatedString ("Overwrite the preset ", 20));
    // Nothing about the picture is checked. The call makes the paint code run with a text far
    // longer than the panel.
    WidgetTest::render (panel);
}

//==============================================================================
// The marker's pause after a load is wall time; the one-second check is
// timer 0, called here instead of waited for.
TEST_F (BrowserFixture, MarkerTimelineWithTheMessageLoop)
{
    const auto bass = writePreset ("Bass");
    auto& m = makeManager();
    // Runs the processor's check for changes once, at a moment of the test's choosing.
    auto check = [this] { processor->timerCallback (PluginProcessor::changeDetectionTimer); };

    // A change inside the pause does not count. (Loaded again until the
    // change lands inside it: a stalled machine may outlast one second.)
    bool inside = false;
    for (int attempt = 0; attempt < 10 && ! inside; ++attempt)
    {
        m.loadPresetFile (bass);
        // The pause is asked for before and after the change. Only if it was on both times did the
        // change surely land inside it; if it ended in between, the round is repeated.
        const bool pausedBefore = processor->isChangeDetectionPaused();
        // The value alternates between 2 and 3, so that each further attempt is a real change.
        setPlain (*processor, qx_k417_out_s, attempt % 2 == 0 ? 2.0f : 3.0f);
        inside = pausedBefore && processor->isChangeDetectionPaused();
    }
    ASSERT_TRUE (inside) << "no change landed inside the pause";
    EXPECT_FALSE (processor->getRedDot());
    EXPECT_EQ (processor->getStateChildValue (qx_k417_reddotstate, extraTypeName).toString().getIntValue(), 0);
    check();
    EXPECT_FALSE (processor->getRedDot());
    ASSERT_TRUE (MessageLoopWait::until ([this] { return ! processor->isChangeDetectionPaused(); }))
        << "the pause never ended";
    // The pause is over but the parameter still has the value from inside it. That value has to be
    // the new starting point, not a difference that lights the dot late.
    check();
    EXPECT_FALSE (processor->getRedDot()) << "the change inside the pause counted";

    // A change after the pause shows at the next check.
    setPlain (*processor, qx_k417_out_s, 4.0f);
    check();
    EXPECT_TRUE (processor->getRedDot());
    EXPECT_EQ (processor->getStateChildValue (qx_k417_reddotstate, extraTypeName).toString().getIntValue(), 1);

    // Drawn over the name button's corner.
    const auto image = WidgetTest::render (m);
    // Three pixels in from the corner of the button, where the dot covers it; full red shows that
    // it was drawn on top.
    EXPECT_EQ (image.getPixelAt (m.presetNameButton.getX() + 3, 3).getRed(), 255);

    m.clearRedDot();
    EXPECT_FALSE (processor->getRedDot());
}

TEST_F (BrowserFixture, MarkerPauseEndsWhenTheEditorClosesDuringIt)
{
    const auto bass = writePreset ("Bass");
    makeManager().loadPresetFile (bass);
    // The end of the pause must not hang on the manager: if it did, change detection would stay
    // off for as long as no editor is open.
    manager.reset(); // the editor closes inside the pause

    ASSERT_TRUE (MessageLoopWait::until ([this] { return ! processor->isChangeDetectionPaused(); }))
        << "the pause never ended";
    EXPECT_TRUE (processor->isChangeDetectionRunning());
    setPlain (*processor, qx_k417_out_s, 5.0f);
    processor->timerCallback (PluginProcessor::changeDetectionTimer);
    EXPECT_TRUE (processor->getRedDot());
}

TEST_F (BrowserFixture, MarkerComesBackFromTheState)
{
    processor->setStateChildValue (1, qx_k417_reddotstate, extraTypeName);
    // State and processor disagree at this point, 1 against off. Making a manager has to settle it
    // in favour of the state.
    processor->setRedDot (false);
    makeManager();
    EXPECT_TRUE (processor->getRedDot());
}

namespace
{
    // The marker's value as a preset file holds it ("none" without an entry).
    juce::String markerIn (const juce::File& preset)
    {
        // Each failure has a word of its own, so a failed comparison prints whether the file was
        // missing, was not a state or just had no entry.
        juce::MemoryBlock bytes;
        if (! preset.loadFileAsData (bytes))
            return "unreadable";
        const auto xml = StateBytes::read (bytes.getData(), (int) bytes.getSize());
        if (xml == nullptr)
            return "no state";
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == qx_k417_reddotstate)
                return child->getStringAttribute ("value");
        return "none";
    }
}

TEST_F (BrowserFixture, SavedPresetsHoldTheMarkerClear)
{
    const auto def = root.getChildFile ("Default" + presetExtension);
    ASSERT_TRUE (def.existsAsFile());
    auto& m = makeManager();

    // One entry for each way of saving. The function does the steps and returns the file that
    // should have been written.
    struct Case
    {
        const char* what;
        std::function<juce::File()> save;
    };
    const Case cases[] = {
        { "overwrite of the selected Default",
          [&]
          {
              // Each case begins with a closed browser and relies on the one before having closed
              // it by saving.
              m.toggleBrowser();
              m.refreshList (root);
              m.list.updateContent();
              m.list.selectRow (m.listModel.indexOf (def));
              m.onSaveClicked();
              // Confirms the question that Save has just asked; nothing is written to Default
              // before that.
              m.confirmPendingAction();
              return def;
          } },
        { "save as",
          [&]
          {
              m.toggleBrowser();
              m.showSaveAsPanel();
              m.saveAsPanel.onSave ("Lead");
              return root.getChildFile ("Lead" + presetExtension);
          } },
        { "save without a selected row",
          [&]
          {
              m.toggleBrowser();
              m.list.deselectAllRows();
              // Lead is the current preset after the case before, so Save without a row opens the
              // save-as panel and not the notice.
              m.onSaveClicked();
              m.saveAsPanel.onSave ("Pad");
              return root.getChildFile ("Pad" + presetExtension);
          } },
    };

    for (const auto& c : cases)
    {
        // The marker is lit in both places, state and processor. A state written as it stands
        // would carry the 1 into the file.
        processor->setStateChildValue (1, qx_k417_reddotstate, extraTypeName);
        processor->setRedDot (true);
        const auto saved = c.save();
        EXPECT_TRUE (messages.empty()) << c.what;
        EXPECT_EQ (markerIn (saved), "0") << c.what;
        EXPECT_FALSE (processor->getRedDot()) << c.what;
        EXPECT_FALSE (m.isBrowserOpen()) << c.what;
    }

    // Every new instance starts from the overwritten Default with the dot off.
    auto other = makeProcessor();
    // Making the manager reads the marker from the state, so a 1 saved in Default would light the
    // dot in an instance nobody has touched.
    MPresetManager fresh (*other);
    EXPECT_FALSE (other->getRedDot());
}

//==============================================================================
namespace
{
    // Wraps the elements in the root tag and writes them as a preset file holds them. The text has
    // to be well-formed XML.
    juce::MemoryBlock stateBytes (const juce::String& children)
    {
        const auto xml = juce::parseXML ("<K417>" + children + "</K417>");
        juce::MemoryBlock bytes;
        StateBytes::write (*xml, bytes);
        return bytes;
    }
}

TEST (PresetNotes, WriteAndReadAgainstByteFixtures)
{
    TestEnvironment::wipeHome();
    const auto file = TestEnvironment::getHome().getChildFile ("n" + presetExtension);
    const juce::String param = "<PARAM id=\"qx_k417_out_s\" value=\"1.0\"/>";
    const juce::String note = "<EXTRA id=\"qx_k417_presetnote\" value=\"Warm\"/>";

    // The file's elements before, the note to write, the elements expected after it and the
    // result. A row passes only if the bytes match, so order and neighbours must stay as they
    // were.
    struct Case
    {
        juce::String before, note, after;
        bool result;
    };
    // The last row has the note's id on an element with another tag. It is found by its id, and
    // the tag is kept while the value changes.
    const Case cases[] = {
        { param, "Warm", param + note, true },                                                       // appended
        { param + note, "Cold", param + "<EXTRA id=\"qx_k417_presetnote\" value=\"Cold\"/>", true }, // value only
        { param + note, "", param, true },                                                           // removed
        { param, "", param, true }, // nothing to remove
        { "<X id=\"qx_k417_presetnote\" value=\"a\"/>", "b", "<X id=\"qx_k417_presetnote\" value=\"b\"/>", true },
    };

    for (const auto& c : cases)
    {
        const auto before = stateBytes (c.before);
        file.replaceWithData (before.getData(), before.getSize());
        EXPECT_EQ (writePresetNote (file, c.note), c.result) << c.before;
        juce::MemoryBlock written;
        file.loadFileAsData (written);
        EXPECT_EQ (written, stateBytes (c.after)) << c.before << " + " << c.note;
        // Reading must give back what was written; a note that was removed reads as empty.
        EXPECT_EQ (readPresetNote (file), c.note);
    }

    // Missing, folder, not a state: false and untouched.
    EXPECT_FALSE (writePresetNote (TestEnvironment::getHome().getChildFile ("missing"), "x"));
    EXPECT_FALSE (writePresetNote (TestEnvironment::getHome(), "x"));
    file.replaceWithText ("plain text");
    EXPECT_FALSE (writePresetNote (file, "x"));
    EXPECT_EQ (file.loadFileAsString(), "plain text");
    EXPECT_EQ (readPresetNote (file), "");
}

TEST_F (BrowserFixture, CurrentNoteFromTheState)
{
    auto& m = makeManager();
    EXPECT_EQ (m.getCurrentPresetNote(), "");
    // A stored "-1" counts as no note, so it must not turn up as text.
    processor->setStateChildValue ("-1", qx_k417_presetnote, extraTypeName);
    EXPECT_EQ (m.getCurrentPresetNote(), "");
    processor->setStateChildValue ("Airy", qx_k417_presetnote, extraTypeName);
    EXPECT_EQ (m.getCurrentPresetNote(), "Airy");
}

//==============================================================================
TEST_F (BrowserFixture, DestructionWithOpenPanelsAndPendingTimers)
{
    writePreset ("Drums/Kick");
    {
        auto& m = makeManager();
        m.toggleBrowser();
        // Panels are opened side by side, a combination that normal use hardly gives, to have as
        // much as possible open when the manager goes.
        m.saveAsPanel.showWith ("Bass", "note");
        m.overwritePanel.setInfoOnly (true);
        m.overwritePanel.setMessage ("Pick a preset to save!");
        m.renamePanel.showWith ("Kick", {});
        m.list.selectRow (0);
        m.onSaveClicked(); // an overwrite waits for its confirmation
        m.clearRedDot();
        pump (50); // the tree's posted layout and the timers are pending
        manager.reset();
    }
    // Messages posted before the manager was destroyed are delivered here. They must notice that
    // it is gone; getting through this call is the test.
    MessageLoopWait::flush();
    SUCCEED();
}

//==============================================================================
TEST_F (BrowserFixture, SaveAsThroughThePanelWritesAndMakesCurrent)
{
    writePreset ("Bass");
    auto& m = makeManager();
    m.toggleBrowser();

    m.buttonClicked (&m.saveAsButton);
    ASSERT_TRUE (m.saveAsPanel.isVisible());
    // The text is set without a change message, so the panel has to take name and note from the
    // editors at the time of the save.
    m.saveAsPanel.nameEditor.setText ("Bass", false);
    m.saveAsPanel.descriptionEditor.setText ("Round", false);
    m.saveAsPanel.onSave (m.saveAsPanel.nameEditor.getText());

    const auto written = root.getChildFile ("Bass(2)" + presetExtension);
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (stateName(), "Bass(2)");
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Bass(2)");
    EXPECT_EQ (readPresetNote (written), "Round");
    EXPECT_FALSE (m.isBrowserOpen());
    EXPECT_TRUE (messages.empty());

    // Pressing "Save as" twice leaves the panel closed.
    m.toggleBrowser();
    // The browser has just been opened, so the first press opens the panel and the second closes
    // it.
    m.buttonClicked (&m.saveAsButton);
    m.buttonClicked (&m.saveAsButton);
    EXPECT_FALSE (m.saveAsPanel.isVisible());
}

TEST_F (BrowserFixture, SaveAsksBeforeOverwritingAndCtrlSConfirms)
{
    const auto bass = writePreset ("Bass", 4.0f);
    auto& m = makeManager();
    m.toggleBrowser();
    m.list.selectRow (m.listModel.indexOf (bass));
    // The file holds 4 and the processor now -6, which makes the overwrite visible in the file.
    setPlain (*processor, qx_k417_out_s, -6.0f);

    m.buttonClicked (&m.saveButton);
    ASSERT_TRUE (m.overwritePanel.isVisible());
    EXPECT_EQ (m.overwritePanel.getMessage(), "Overwrite the preset 'Bass'?");
    EXPECT_FALSE (m.overwritePanel.isInfoOnly());

    // Ctrl+Shift+S confirms here with a lower-case key code; the capital form has to work as well.
    EXPECT_TRUE (
        m.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (m.isBrowserOpen());

    // The file is read into a second processor. Asking the first one would prove nothing, as it
    // has held -6 all along.
    auto other = makeProcessor();
    juce::MemoryBlock bytes;
    bass.loadFileAsData (bytes);
    ASSERT_TRUE (other->loadStateBytes (bytes.getData(), (int) bytes.getSize()));
    EXPECT_FLOAT_EQ (other->getValueTreeState().getRawParameterValue (qx_k417_out_s)->load(), -6.0f);

    // Nothing selected and no current preset: the notice.
    processor->setStateChildValue (juce::String(), presetNameKey, extraTypeName);
    m.toggleBrowser();
    // Both have to be missing for the notice: with a row selected Save asks to overwrite it, and
    // with a current preset it opens the save-as panel.
    m.list.deselectAllRows();
    m.buttonClicked (&m.saveButton);
    EXPECT_TRUE (m.overwritePanel.isVisible());
    EXPECT_TRUE (m.overwritePanel.isInfoOnly());
    EXPECT_EQ (m.overwritePanel.getMessage(), "Pick a preset to save!");
}

TEST_F (BrowserFixture, ListAndTreeKeys)
{
    const auto a = writePreset ("Drums/A", 2.0f);
    const auto b = writePreset ("Drums/B", 4.0f);
    processor->setStateChildValue ("Drums/A", presetNameKey, extraTypeName);
    auto& m = makeManager();
    m.toggleBrowser();
    m.list.deselectAllRows();

    // Right in the tree with no row selected loads the first preset.
    EXPECT_TRUE (m.handleTreeKey (juce::KeyPress (juce::KeyPress::rightKey)));
    // Row 0 is A, as the folder Drums has no Default to go first.
    EXPECT_EQ (m.list.getSelectedRow(), 0);
    EXPECT_EQ (stateName(), "Drums/A");

    // Down moves and loads; Down on the last row reloads it.
    m.list.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (stateName(), "Drums/B");
    EXPECT_FLOAT_EQ (out(), 4.0f);
    m.handleListKey (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (m.list.getSelectedRow(), 1);

    // Shift+Down in the tree does nothing.
    EXPECT_FALSE (m.handleTreeKey (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));

    // Left deselects; Return closes the browser.
    m.handleListKey (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (m.list.getNumSelectedRows(), 0);
    EXPECT_TRUE (m.handleListKey (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (m.isBrowserOpen());
    juce::ignoreUnused (a, b);
}

TEST_F (BrowserFixture, RefusedSettingsFileIsLeftAlone)
{
    // Nested deeper than the checked parse allows.
    const auto settings = getPresetsSettingsFile();
    settings.getParentDirectory().createDirectory();
    const auto text = "<?xml version=\"1.0\"?>" + juce::String::repeatedString ("<a>", 200)
        + juce::String::repeatedString ("</a>", 200);
    settings.replaceWithText (text);

    const auto bass = writePreset ("Bass");
    auto& m = makeManager();
    // No settings object at all, rather than an empty one: an empty one would be saved at the
    // first favourite and replace the user's file.
    EXPECT_EQ (m.settingsFile, nullptr);
    m.listModel.addFavourite (bass.getFullPathName()); // kept in memory only
    // Destroying the manager is the last chance for something to be written, so the file is
    // compared only after it.
    manager.reset();
    EXPECT_EQ (settings.loadFileAsString(), text);
}

namespace TreeTest
{
    void ensureWindowManagerAtoms();
}

TEST_F (BrowserFixture, MessageBoxesCloseWithTheirBrowser)
{
    // Real boxes in this test, on a window of the X server.
    TreeTest::ensureWindowManagerAtoms();
    PresetNotifier::setRecorder (nullptr);
    auto broken = root.getChildFile ("Broken" + presetExtension);
    broken.replaceWithText ("not a state");
    auto& m = makeManager();

    EXPECT_FALSE (m.loadPresetFile (broken));
    EXPECT_TRUE (MessageLoopWait::until ([] { return PresetNotifier::getNumOpenBoxes() == 1; }));

    manager.reset();
    // Waits for both counts: the notifier may have let go of a box while JUCE still holds it as
    // modal.
    EXPECT_TRUE (MessageLoopWait::until (
        []
        {
            return PresetNotifier::getNumOpenBoxes() == 0
                && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
        }))
        << PresetNotifier::getNumOpenBoxes() << " boxes, "
        << juce::ModalComponentManager::getInstance()->getNumModalComponents() << " modal components";
}

TEST_F (BrowserFixture, DropMessageBoxesCloseWithTheirBrowser)
{
    TreeTest::ensureWindowManagerAtoms();
    PresetNotifier::setRecorder (nullptr);
    const auto bass = writePreset ("Bass");
    const auto outside = TestEnvironment::getHome().getChildFile ("Outside" + presetExtension);
    ASSERT_TRUE (bass.copyFileTo (outside));

    struct Case
    {
        const char* what;
        std::function<void (MTreeViewItem&)> drop;
    };
    // The lambdas reach the browser through the fixture's manager pointer, because the loop makes
    // a new manager for each case and a reference would go stale.
    const Case cases[] = {
        { "a preset dropped onto its own folder",
          [&] (MTreeViewItem& presets)
          {
              const juce::DragAndDropTarget::SourceDetails drag (
                  PresetDragDescription::makeFilesDrag ({ bass.getFullPathName() }), &manager->list, {});
              ASSERT_TRUE (presets.isInterestedInDragSource (drag));
              presets.itemDropped (drag, 0);
          } },
        { "a folder dropped onto its own parent",
          [&] (MTreeViewItem& presets)
          {
              ASSERT_TRUE (root.getChildFile ("Keys").createDirectory());
              const juce::DragAndDropTarget::SourceDetails drag (
                  PresetDragDescription::makeDirDrag (root.getChildFile ("Keys").getFullPathName()), &manager->tree,
                  {});
              ASSERT_TRUE (presets.isInterestedInDragSource (drag));
              presets.itemDropped (drag, 0);
          } },
        { "an import of a name already there",
          [&] (MTreeViewItem& presets)
          {
              // The copy gets the name Bass only now, in the home and so next to no other Bass.
              // The clash arises when it is dropped onto the folder that has one.
              ASSERT_TRUE (outside.moveFileTo (outside.getSiblingFile ("Bass" + presetExtension)));
              const juce::StringArray files { outside.getSiblingFile ("Bass" + presetExtension).getFullPathName() };
              ASSERT_TRUE (presets.isInterestedInFileDrag (files));
              // This is the way in for files from other programs, while the cases above are drags
              // inside the browser.
              presets.filesDropped (files, 0);
          } },
    };

    for (const auto& c : cases)
    {
        auto& m = makeManager();
        m.toggleBrowser();
        ASSERT_NE (m.rootFolderItem, nullptr);
        c.drop (*m.rootFolderItem);
        EXPECT_EQ (PresetNotifier::getNumOpenBoxes(), 1) << c.what;

        manager.reset();
        // No message loop runs between the reset and this check, so the boxes have to be closed by
        // the time the manager's destruction is over.
        EXPECT_EQ (PresetNotifier::getNumOpenBoxes(), 0) << c.what;
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << c.what;
    }
}
