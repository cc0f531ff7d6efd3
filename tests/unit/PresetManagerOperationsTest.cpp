// The browser's Save, Save as, Rename, Delete and New Fldr, its keys and the
// tree's drops, driven through the preset manager on the test run's presets
// folder.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "MessageLoopWait.h"
#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "browser/MListBoxModel.h"
#include "presets/MPresetManager.h"
#include "browser/PresetDragDescription.h"
#include "presets/PresetDragAndDrop.h"
#include "presets/PresetNotifier.h"
#include "processor/Identifiers.h"
#include "processor/PlatformTrash.h"

namespace
{
    // The id of the state child with the current preset's name. Its value is a path relative to
    // the presets folder, without the extension: Keys/Your.Lead.K417Preset is stored as
    // "Keys/Your.Lead".
    const juce::String presetNameKey { "qx_k417_presetname" };

    // Gives each test a processor, its presets folder and a list of the messages it caused. The
    // manager is not made here but by makeManager(), so that a test can first put on disk the
    // presets and folders the browser should find.
    struct PresetManagerOperationsTest : public ::testing::Test
    {
        void SetUp() override
        {
            // The wipe has to come before makeProcessor(): the presets folder lies under this
            // home, and some tests expect its Default preset without writing it.
            TestEnvironment::wipeHome();
            // The trash is cleared on its own, before and after each test. The delete test looks
            // for files/Bass.K417Preset in it, and a file left by an earlier run would make that
            // check pass for nothing.
            PlatformTrash::getHomeTrashFolder().deleteRecursively();
            // The lambda holds this fixture's address, so the recorder must be taken off again
            // before the fixture goes; TearDown does so. Title and text are joined as "Delete
            // Preset / The preset could not ...", which lets one StringArray comparison check
            // both.
            PresetNotifier::setRecorder ([this] (const juce::String& t, const juce::String& m)
                                         { messages.add (t + " / " + m); });
            processor = makeProcessor();
            root = processor->getPresetList().getPresetsFolder();
        }

        void TearDown() override
        {
            // The manager works on the processor it was given and therefore goes first. The
            // recorder is cleared after both, so a message during their destruction still reaches
            // a live list.
            manager.reset();
            processor.reset();
            PresetNotifier::setRecorder (nullptr);
            PlatformTrash::getHomeTrashFolder().deleteRecursively();
        }

        // The path is relative to the presets folder and has no extension: "Keys/Pad" gives
        // Keys/Pad.K417Preset. Different values of outValue let a test tell the files apart by
        // their content.
        juce::File writePreset (const juce::String& relativePath, float outValue = 0.0f)
        {
            return writePresetWithOut (*processor, root, relativePath, outValue);
        }

        // A second call replaces the manager, and references from the first call are then
        // dangling. The bounds are set at once because the page-key test works out its rows from
        // the tree's height.
        MPresetManager& makeManager()
        {
            manager = std::make_unique<MPresetManager> (*processor);
            manager->setBounds (0, 0, 765, 281);
            return *manager;
        }

        // ASSERT_GE needs a void function and leaves this one only. After a missing row the test
        // itself goes on, with the selection as it was.
        void selectRowOf (const juce::File& f)
        {
            const auto row = manager->listModel.indexOf (f);
            ASSERT_GE (row, 0) << f.getFullPathName();
            manager->list.selectRow (row);
        }

        // This is the name in the processor's state, not the text on the bar. For a preset in a
        // sub-folder the two differ: "Keys/Your.Lead" here, "Your.Lead" on the button.
        juce::String stateName() { return processor->getStateChildValue (presetNameKey, extraTypeName).toString(); }
        juce::String stateNote()
        {
            return processor->getStateChildValue (qx_k417_presetnote, extraTypeName).toString();
        }

        std::unique_ptr<PluginProcessor> processor;
        std::unique_ptr<MPresetManager> manager;
        juce::File root;
        juce::StringArray messages;
    };

    // Turns a whole file into text that EXPECT_EQ and EXPECT_NE can compare. A file that cannot be
    // read gives the text of an empty block, so two unreadable files count as equal.
    juce::String contentOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b.toBase64Encoding();
    }
}

//==============================================================================
TEST_F (PresetManagerOperationsTest, SaveAsWritesTheTypedNameAndMakesItCurrent)
{
    // The name typed below is taken by this file, so the save has to go to a new one, Bass(2),
    // without a question or a message.
    writePreset ("Bass");
    auto& m = makeManager();
    m.toggleBrowser();
    m.refreshList (root);
    m.list.updateContent();

    m.showSaveAsPanel();
    ASSERT_TRUE (m.saveAsPanel.isVisible());
    // The callback below is handed the name alone. The note is taken from this editor, so its text
    // must be there before onSave runs.
    m.saveAsPanel.descriptionEditor.setText ("round and warm");
    m.saveAsPanel.onSave ("Bass");

    const auto written = root.getChildFile ("Bass(2).K417Preset");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (stateName(), "Bass(2)");
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Bass(2)");
    EXPECT_EQ (readPresetNote (written), "round and warm");
    EXPECT_FALSE (m.isBrowserOpen());
    EXPECT_FALSE (processor->getRedDot());
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (PresetManagerOperationsTest, ClosingTheBrowserForgetsTheOverwriteQuestion)
{
    // The value 3 makes the file differ from what the processor holds. Without a difference the
    // last check could not tell an overwrite from a file left alone.
    const auto bass = writePreset ("Bass", 3.0f);
    const auto before = contentOf (bass);
    auto& m = makeManager();
    m.toggleBrowser();
    // Makes Bass the current preset without loading it, so the processor keeps its own values and
    // a later overwrite changes the file's bytes.
    m.setCurrentPreset (bass, false);
    m.refreshList (root);
    m.list.updateContent();
    m.list.deselectAllRows();

    // "Save" with no row: the save-as panel, then the question about Bass.
    m.onSaveClicked();
    ASSERT_TRUE (m.saveAsPanel.isVisible());
    // The name is on disk already, as in the Save as test, but here it leads to a question about
    // Bass and not to a new Bass(2).
    m.saveAsPanel.onSave ("Bass");
    ASSERT_TRUE (m.overwritePanel.isVisible());
    EXPECT_EQ (m.overwritePanel.getMessage(), "Overwrite the preset 'Bass'?");

    m.setBrowserVisible (false);
    // The key is still taken by the manager, hence the true, but there is nothing left for it to
    // confirm. Had the question outlived the browser, Ctrl+S would overwrite Bass with no panel on
    // screen.
    EXPECT_TRUE (m.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (contentOf (bass), before);

    // Asked again and confirmed with Ctrl+Shift+S, it overwrites.
    m.toggleBrowser();
    // Opening the browser selects the row of the current preset. With that row selected, Save
    // would ask about it directly and not go through the save-as panel.
    m.list.deselectAllRows();
    m.onSaveClicked();
    m.saveAsPanel.onSave ("Bass");
    EXPECT_TRUE (
        m.keyPressed (juce::KeyPress ('S', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NE (contentOf (bass), before);
}

TEST_F (PresetManagerOperationsTest, RenamingTheCurrentFavouriteKeepsItCurrentAndFavourite)
{
    // The dot inside the name shows that just the extension is cut off: the panel must offer
    // "My.Lead", not "My".
    const auto lead = writePreset ("Keys/My.Lead");
    auto& m = makeManager();
    m.loadPresetFile (lead);
    // Favourites are kept as full paths, so a rename has to replace the entry; otherwise the star
    // would stay with a path that no longer exists.
    m.listModel.addFavourite (lead.getFullPathName());
    m.toggleBrowser();
    selectRowOf (lead);

    m.onRenameClicked();
    ASSERT_TRUE (m.renamePanel.isVisible());
    EXPECT_EQ (m.renamePanel.nameEditor.getText(), "My.Lead");

    // The renamed preset is the current one, so the new note has to reach two places: the file and
    // the processor's state. Both are checked below.
    m.renamePanel.descriptionEditor.setText ("bright");
    m.renamePanel.onSave ("Your.Lead");

    const auto renamed = root.getChildFile ("Keys/Your.Lead.K417Preset");
    ASSERT_TRUE (renamed.existsAsFile());
    EXPECT_FALSE (lead.exists());
    EXPECT_EQ (stateName(), "Keys/Your.Lead");
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Your.Lead");
    EXPECT_EQ (stateNote(), "bright");
    EXPECT_EQ (readPresetNote (renamed), "bright");
    EXPECT_TRUE (m.listModel.isFavourite (renamed.getFullPathName()));
    EXPECT_FALSE (m.listModel.isFavourite (lead.getFullPathName()));
    // The selected row is compared through its file, because a new name can put the preset at
    // another row.
    EXPECT_EQ (m.listModel.getFile (m.list.getSelectedRow()), renamed);
}

TEST_F (PresetManagerOperationsTest, DeleteKeepsTheFavouriteWhenTheTrashFails)
{
    const auto bass = writePreset ("Bass");
    auto& m = makeManager();
    m.listModel.addFavourite (bass.getFullPathName());
    m.toggleBrowser();
    m.refreshList (root);
    m.list.updateContent();

    // A file where the trash folder should be: nothing can be moved there.
    const auto trashFolder = PlatformTrash::getHomeTrashFolder();
    ASSERT_TRUE (trashFolder.getParentDirectory().createDirectory());
    // A plain file cannot hold the sub-folder "files" that trashed presets go to, so the move
    // fails for any user. Taking away write permission would not stop root.
    ASSERT_TRUE (trashFolder.replaceWithText ("in the way"));

    selectRowOf (bass);
    m.onDeleteClicked();
    ASSERT_TRUE (m.deletePanel.isVisible());
    EXPECT_EQ (m.deletePanel.getMessage(), "Delete preset 'Bass'?");
    m.deletePanel.onConfirm();

    // The favourite may go only when the file has gone. Dropped too early, it would cost a preset
    // that is still in the list its star.
    EXPECT_TRUE (bass.existsAsFile());
    EXPECT_TRUE (m.listModel.isFavourite (bass.getFullPathName()));
    // Comparing the complete list also shows that the failure was reported once and that nothing
    // else was.
    EXPECT_EQ (messages, juce::StringArray ({ "Delete Preset / The preset could not be moved to the trash." }));

    // With a trash it goes, and its favourite with it.
    ASSERT_TRUE (trashFolder.deleteFile());
    selectRowOf (bass);
    m.onDeleteClicked();
    m.deletePanel.onConfirm();
    EXPECT_FALSE (bass.exists());
    EXPECT_TRUE (trashFolder.getChildFile ("files/Bass.K417Preset").existsAsFile());
    EXPECT_FALSE (m.listModel.isFavourite (bass.getFullPathName()));
}

TEST_F (PresetManagerOperationsTest, NewFolderOpensTheRenamePanelForIt)
{
    // With "New Folder" taken, the next one is called "New Folder (2)", with a space before the
    // bracket, unlike a preset's "Bass(2)".
    ASSERT_TRUE (root.getChildFile ("New Folder").createDirectory());
    auto& m = makeManager();
    m.toggleBrowser();

    m.createNewFolder();
    const auto made = root.getChildFile ("New Folder (2)");
    EXPECT_TRUE (made.isDirectory());
    // The list has already moved to the new folder when the panel opens. The rename acts on the
    // listed folder, and the list then follows it to Drums.
    EXPECT_EQ (m.listModel.folder, made);
    ASSERT_TRUE (m.renamePanel.isVisible());
    EXPECT_EQ (m.renamePanel.nameEditor.getText(), "New Folder (2)");

    m.renamePanel.onSave ("Drums");
    EXPECT_TRUE (root.getChildFile ("Drums").isDirectory());
    EXPECT_EQ (m.listModel.folder, root.getChildFile ("Drums"));
}

TEST_F (PresetManagerOperationsTest, RenameAndDeleteInFavouritesModeWithoutARowDoNothing)
{
    const auto pad = writePreset ("Keys/Pad");
    auto& m = makeManager();
    m.listModel.addFavourite (pad.getFullPathName());
    m.toggleBrowser();
    // This leaves Keys behind as the folder last shown. Rename and Delete must not fall back to it
    // when favourites mode has no row selected, or they would act on a folder the user no longer
    // sees.
    m.selectTreeItemByPath (root.getChildFile ("Keys")); // the last folder listed
    // Selecting the node switches the list to favourites mode. The second argument takes the
    // selection off Keys first.
    m.favouritesItem->setSelected (true, true);
    ASSERT_TRUE (m.listModel.favouritesMode);
    m.list.deselectAllRows();

    m.onRenameClicked();
    EXPECT_FALSE (m.renamePanel.isVisible());
    // The action is called directly as well, without its panel, because it has to check the
    // selection itself and not rely on the panel having stayed closed.
    m.renameSelection ("Gone");
    m.onDeleteClicked();
    EXPECT_FALSE (m.deletePanel.isVisible());
    m.deleteSelection();

    EXPECT_TRUE (pad.existsAsFile());
    EXPECT_FALSE (root.getChildFile ("Gone").exists());
    EXPECT_TRUE (messages.isEmpty());

    // With the favourite's row selected, Rename is about that preset.
    selectRowOf (pad);
    m.onRenameClicked();
    ASSERT_TRUE (m.renamePanel.isVisible());
    EXPECT_EQ (m.renamePanel.nameEditor.getText(), "Pad");
}

TEST_F (PresetManagerOperationsTest, ARealFolderNamedFavIsNeverTheFavouritesNode)
{
    // A folder on disk may have any name, FAV included. The checks below look at both the tree
    // item and the list, so a mix-up with the favourites node would show in either.
    const auto pad = writePreset ("FAV/Pad");
    const auto bass = writePreset ("Bass");
    auto& m = makeManager();
    m.listModel.addFavourite (bass.getFullPathName());
    m.toggleBrowser();

    // Run after the reveal and after the rename, with "what" to tell the two apart. ASSERT_NE
    // leaves just the lambda, which is enough to keep a null item from being used below it.
    const auto expectFolderListed = [&] (const juce::File& folder, const char* what)
    {
        auto* selected = m.tree.getSelectedItem (0);
        ASSERT_NE (selected, nullptr) << what;
        EXPECT_FALSE (selected->isFavoritesNode()) << what;
        EXPECT_EQ (selected->getFolder(), folder) << what;
        EXPECT_FALSE (m.listModel.favouritesMode) << what;
        EXPECT_EQ (m.listModel.folder, folder) << what;
    };

    // Revealing a preset in it.
    m.revealInBrowser (pad);
    expectFolderListed (root.getChildFile ("FAV"), "reveal");
    EXPECT_EQ (m.listModel.getFile (m.list.getSelectedRow()), pad);

    // The Favorites node takes no drops and gives no drag, with a folder FAV on disk.
    auto* favourites = m.favouritesItem;
    ASSERT_NE (favourites, nullptr);
    const juce::DragAndDropTarget::SourceDetails presets (
        PresetDragDescription::makeFilesDrag ({ bass.getFullPathName() }), &m.list, {});
    EXPECT_FALSE (favourites->isInterestedInDragSource (presets));
    // The node has refused the drag, yet the drop is sent to it anyway: it must ignore that too
    // and not move Bass into the folder FAV.
    favourites->itemDropped (presets, 0);
    EXPECT_FALSE (favourites->isInterestedInFileDrag ({ bass.getFullPathName() }));
    favourites->filesDropped ({ bass.getFullPathName() }, 0);
    EXPECT_TRUE (bass.existsAsFile());
    EXPECT_FALSE (root.getChildFile ("FAV/Bass" + presetExtension).exists());
    // JUCE starts no drag for an item whose description is void.
    EXPECT_TRUE (favourites->getDragSourceDescription().isVoid());

    // Renaming a folder to FAV.
    ASSERT_TRUE (root.getChildFile ("FAV").deleteRecursively());
    const auto drums = root.getChildFile ("Drums");
    ASSERT_TRUE (drums.createDirectory());
    // Drums was made after the tree was built and has no item yet, so the tree is built anew with
    // Drums as the folder to show.
    m.rebuildTree (drums);
    ASSERT_EQ (m.listModel.folder, drums);
    // With no row selected, Rename is about the listed folder and not about a preset.
    m.list.deselectAllRows();
    m.onRenameClicked();
    ASSERT_TRUE (m.renamePanel.isVisible());
    m.renamePanel.onSave ("FAV");
    ASSERT_TRUE (root.getChildFile ("FAV").isDirectory());
    expectFolderListed (root.getChildFile ("FAV"), "rename");
    EXPECT_TRUE (messages.isEmpty());
}

//==============================================================================
TEST_F (PresetManagerOperationsTest, ListAndTreeKeys)
{
    const auto a = writePreset ("A", 1.0f);
    writePreset ("B", 2.0f);
    const auto c = writePreset ("C", 3.0f);
    auto& m = makeManager();
    m.toggleBrowser();
    m.refreshList (root);
    m.list.updateContent();
    m.list.deselectAllRows();

    // Right in the tree with no row: the first preset is selected and loaded.
    EXPECT_TRUE (m.handleTreeKey (juce::KeyPress (juce::KeyPress::rightKey)));
    // The first row is not A: Default is listed ahead of the others. The check therefore asks the
    // model for row 0.
    EXPECT_EQ (m.listModel.getFile (m.list.getSelectedRow()), m.listModel.getFile (0));
    EXPECT_EQ (m.currentPresetPath, m.listModel.getFile (0).getFullPathName());

    // Down at the end stays on the last row and reloads it; Shift+Down moves too.
    m.list.selectRow (m.listModel.indexOf (c));
    // False does not mean that nothing happened. The last row stays selected and C has become the
    // current preset.
    EXPECT_FALSE (m.handleListKey (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (m.listModel.getFile (m.list.getSelectedRow()), c);
    EXPECT_EQ (m.currentPresetPath, c.getFullPathName());
    m.list.selectRow (m.listModel.indexOf (a));
    m.handleListKey (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (m.list.getSelectedRow(), m.listModel.indexOf (a) + 1);

    // Left returns to the tree with no row selected; Shift+Down in the tree does nothing.
    m.handleListKey (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (m.list.getNumSelectedRows(), 0);
    EXPECT_FALSE (m.handleTreeKey (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));

    // Return in the list closes the browser.
    EXPECT_TRUE (m.handleListKey (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (m.isBrowserOpen());
}

//==============================================================================
TEST_F (PresetManagerOperationsTest, DroppingPresetsOntoATreeFolderMovesThem)
{
    const auto bass = writePreset ("Bass");
    const auto def = root.getChildFile ("Default.K417Preset");
    ASSERT_TRUE (def.existsAsFile());
    root.getChildFile ("Keys").createDirectory();
    // Kicks gives Drums something to show below it, so that open and closed are two different
    // states of its item.
    root.getChildFile ("Drums/Kicks").createDirectory();
    auto& m = makeManager();
    m.toggleBrowser();

    auto* keys = m.findTreeItem (m.tree.getRootItem(), root.getChildFile ("Keys"));
    ASSERT_NE (keys, nullptr);

    // A folder the user closed stays closed through the refresh after the drop.
    auto* drums = m.findTreeItem (m.tree.getRootItem(), root.getChildFile ("Drums"));
    ASSERT_NE (drums, nullptr);
    drums->setOpen (false);

    // One protected file is enough to refuse the whole drag: Bass together with Default is turned
    // down, Bass alone is taken below.
    const juce::DragAndDropTarget::SourceDetails withDefault (
        PresetDragDescription::makeFilesDrag ({ bass.getFullPathName(), def.getFullPathName() }), &m.list, {});
    EXPECT_FALSE (keys->isInterestedInDragSource (withDefault));

    const juce::DragAndDropTarget::SourceDetails presets (
        PresetDragDescription::makeFilesDrag ({ bass.getFullPathName() }), &m.list, {});
    ASSERT_TRUE (keys->isInterestedInDragSource (presets));
    // The file has moved when this call returns, and the list is at the target. The tree's refresh
    // is posted and runs in the flush below.
    keys->itemDropped (presets, 0);

    EXPECT_FALSE (bass.exists());
    EXPECT_TRUE (root.getChildFile ("Keys/Bass.K417Preset").existsAsFile());
    EXPECT_EQ (m.listModel.folder, root.getChildFile ("Keys"));
    EXPECT_TRUE (messages.isEmpty());

    // The posted refresh keeps the tree usable and selects the target.
    MessageLoopWait::flush();
    // The refresh may have replaced the items, so the pointers taken before the drop are not used
    // again. Keys is reached through the selection and Drums by looking for its folder.
    auto* selected = m.tree.getSelectedItem (0);
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->getFolder(), root.getChildFile ("Keys"));
    for (int i = 0; i < m.rootFolderItem->getNumSubItems(); ++i)
    {
        auto* item = m.rootFolderItem->getSubItem (i);
        if (item->getFolder() == root.getChildFile ("Drums"))
        {
            EXPECT_FALSE (item->isOpen());
        }
    }

    // A folder dropped onto its own parent finds itself there.
    auto* presetsItem = m.rootFolderItem;
    ASSERT_NE (presetsItem, nullptr);
    const juce::DragAndDropTarget::SourceDetails folder (
        PresetDragDescription::makeDirDrag (root.getChildFile ("Keys").getFullPathName()), &m.tree, {});
    ASSERT_TRUE (presetsItem->isInterestedInDragSource (folder));
    // The node takes the drag, and the drop then finds Keys in the way of itself. It has to end
    // with a message, not with a move.
    presetsItem->itemDropped (folder, 0);
    EXPECT_EQ (messages, juce::StringArray ({ "Move Folder / A folder with the same name already exists here." }));
}

TEST_F (PresetManagerOperationsTest, PageKeysInTheTreeMoveAPageFromAnyRow)
{
    // Forty folders are more than one page, so a page down from the top and a page up from the
    // item at 30 both have room and do not stop early at an end.
    for (int i = 1; i <= 40; ++i)
        ASSERT_TRUE (root.getChildFile ("Folder " + juce::String (i)).createDirectory());
    auto& m = makeManager();
    m.toggleBrowser();
    ASSERT_NE (m.rootFolderItem, nullptr);
    ASSERT_EQ (m.rootFolderItem->getNumSubItems(), 40);

    // A page is the rows of the tree's height less one row.
    const auto rowHeight = m.rootFolderItem->itemHeight;
    ASSERT_GT (rowHeight, 0);
    const auto page = m.tree.getHeight() - rowHeight;
    // Rounded up to whole rows. With a tree 233 high and rows of 21 a page is 212 pixels, and (212
    // + 20) / 21 gives 11 rows.
    const auto rowsPerPage = (page + rowHeight - 1) / rowHeight;
    ASSERT_GT (rowsPerPage, 2);

    // The expected step is signed: a positive number of rows goes down, a negative one up.
    struct Case
    {
        const char* what;
        MTreeViewItem* start;
        int key, rows;
    };
    const Case cases[] = {
        { "down from the open Presets row", m.rootFolderItem, juce::KeyPress::pageDownKey, rowsPerPage },
        { "down from a folder", m.rootFolderItem->getSubItem (0), juce::KeyPress::pageDownKey, rowsPerPage },
        { "up from a folder", m.rootFolderItem->getSubItem (30), juce::KeyPress::pageUpKey, -rowsPerPage },
    };

    for (const auto& c : cases)
    {
        c.start->setSelected (true, true);
        // The row is read before the key, since the cases start at different places and only the
        // distance between the two rows is compared.
        const auto from = c.start->getRowNumberInTree();
        EXPECT_TRUE (m.handleTreeKey (juce::KeyPress (c.key)));
        auto* selected = m.tree.getSelectedItem (0);
        ASSERT_NE (selected, nullptr) << c.what;
        EXPECT_EQ (selected->getRowNumberInTree() - from, c.rows) << c.what;
    }
}

//==============================================================================
// A folder renamed, a preset or a folder dragged elsewhere: the favourites and
// the current preset follow to the new path, and the favourites are saved.
// Only the records move, so the unsaved-changes marker stays as it was.
TEST_F (PresetManagerOperationsTest, RenamesAndMovesCarryFavouritesAndTheCurrentPreset)
{
    // One preset directly in Drums, one a level deeper and one outside. Renaming Drums has to
    // change the first two paths and leave the third as it is.
    const auto kick = writePreset ("Drums/Kick");
    const auto low = writePreset ("Drums/Deep/Low");
    const auto bass = writePreset ("Bass");
    auto& m = makeManager();
    m.loadPresetFile (low);
    for (const auto& f : { kick, low, bass })
        m.listModel.addFavourite (f.getFullPathName());
    // Set after the load, so it stands for a change made since then. The rename must not clear it.
    processor->setRedDot (true);

    // Reads the settings and not the model's list, which shows that the change was stored as well.
    // The value holds one path per line.
    const auto savedFavourites = [&m]
    {
        juce::StringArray lines;
        lines.addLines (m.settingsFile->getValue (MListBoxModel::favouritesKey));
        return lines;
    };

    // The folder Drums renamed to Percussion.
    m.toggleBrowser();
    // With Drums listed and no row selected, the rename is about the folder itself.
    m.refreshList (root.getChildFile ("Drums"));
    m.list.updateContent();
    m.list.deselectAllRows();
    m.onRenameClicked();
    ASSERT_TRUE (m.renamePanel.isVisible());
    m.renamePanel.onSave ("Percussion");

    const auto percussion = root.getChildFile ("Percussion");
    ASSERT_TRUE (percussion.isDirectory());
    const auto newLow = percussion.getChildFile ("Deep/Low.K417Preset");
    const auto newKick = percussion.getChildFile ("Kick.K417Preset");
    EXPECT_EQ (stateName(), "Percussion/Deep/Low");
    EXPECT_EQ (m.getStatePresetFile(), newLow);
    EXPECT_EQ (m.currentPresetPath, newLow.getFullPathName());
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Low");
    EXPECT_TRUE (processor->getRedDot());
    // Paths are replaced where they stand, so the favourites keep their order: kick, low, bass.
    const juce::StringArray afterRename { newKick.getFullPathName(), newLow.getFullPathName(), bass.getFullPathName() };
    EXPECT_EQ (m.listModel.favourites, afterRename);
    EXPECT_EQ (savedFavourites(), afterRename);

    // The current preset dragged into Percussion.
    m.loadPresetFile (bass);
    // The target is looked up only after this rebuild, because an item pointer taken earlier need
    // not live through it.
    m.rebuildTree (root);
    auto* target = m.findTreeItem (m.tree.getRootItem(), percussion);
    ASSERT_NE (target, nullptr);
    const juce::DragAndDropTarget::SourceDetails presets (
        PresetDragDescription::makeFilesDrag ({ bass.getFullPathName() }), &m.list, {});
    ASSERT_TRUE (target->isInterestedInDragSource (presets));
    target->itemDropped (presets, 0);
    const auto newBass = percussion.getChildFile ("Bass.K417Preset");
    ASSERT_TRUE (newBass.existsAsFile());
    EXPECT_EQ (stateName(), "Percussion/Bass");
    EXPECT_EQ (m.currentPresetPath, newBass.getFullPathName());

    // The folder Deep dragged onto the presets folder.
    m.loadPresetFile (newLow);
    m.rebuildTree (root);
    ASSERT_NE (m.rootFolderItem, nullptr);
    const juce::DragAndDropTarget::SourceDetails deep (
        PresetDragDescription::makeDirDrag (percussion.getChildFile ("Deep").getFullPathName()), &m.tree, {});
    ASSERT_TRUE (m.rootFolderItem->isInterestedInDragSource (deep));
    m.rootFolderItem->itemDropped (deep, 0);
    const auto movedLow = root.getChildFile ("Deep/Low.K417Preset");
    ASSERT_TRUE (movedLow.existsAsFile());
    EXPECT_EQ (stateName(), "Deep/Low");
    EXPECT_EQ (m.getStatePresetFile(), movedLow);

    const juce::StringArray afterMoves { newKick.getFullPathName(), movedLow.getFullPathName(),
                                         newBass.getFullPathName() };
    EXPECT_EQ (m.listModel.favourites, afterMoves);
    EXPECT_EQ (savedFavourites(), afterMoves);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
}

// A user links the home folder into the presets folder. The tree does not show
// it, and no name or folder reached through it moves the list there, so Delete
// with no row has nothing above the presets folder to act on.
TEST_F (PresetManagerOperationsTest, ALinkToTheHomeFolderPutsNothingAboveThePresetsFolderInReach)
{
    writePreset ("Drums/Punchy");
    const auto home = TestEnvironment::getHome();
    const auto viaHome = root.getChildFile ("home");
    // The home contains the presets folder, so this link closes a circle: Presets/home/Documents/
    // leads back to Presets and its link. A tree that followed it would have no end.
    ASSERT_TRUE (home.createSymbolicLink (viaHome, true));
    const auto documents = viaHome.getChildFile ("Documents");
    // Shows that the link really leads back to the preset. With a dead link the checks below would
    // pass without testing anything.
    ASSERT_TRUE (documents.getChildFile ("Quorix/K417 VRT Tavro/Presets/Drums/Punchy.K417Preset").existsAsFile());

    auto& m = makeManager();
    m.toggleBrowser();
    EXPECT_EQ (m.findTreeItem (m.tree.getRootItem(), viaHome), nullptr);
    EXPECT_EQ (m.findTreeItem (m.tree.getRootItem(), documents), nullptr);

    m.refreshList (documents);
    EXPECT_EQ (m.listModel.folder, root);
    // A name for a file that does exist, but on a way that leads through folders above the presets
    // folder. The list has to go by the way and not by the file being there.
    processor->setStateChildValue ("home/Documents/Quorix/K417 VRT Tavro/Presets/Drums/Punchy", presetNameKey,
                                   extraTypeName);
    m.syncToStatePreset();
    EXPECT_EQ (m.listModel.folder, root);

    m.list.deselectAllRows();
    m.onDeleteClicked();
    EXPECT_FALSE (m.deletePanel.isVisible());
    m.deleteSelection();
    m.onRenameClicked();
    m.renameSelection ("Renamed");
    EXPECT_TRUE (root.getChildFile ("Drums/Punchy.K417Preset").existsAsFile());
    EXPECT_TRUE (viaHome.isSymbolicLink());
    // SetUp emptied the trash, so a missing "files" folder means that nothing was moved there.
    EXPECT_FALSE (PlatformTrash::getHomeTrashFolder().getChildFile ("files").exists());
    EXPECT_TRUE (messages.isEmpty());
}
