// The browser's save, rename, delete and new-folder flows with their panels,
// on a temporary presets tree and a recording stand-in for the browser.

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "presets/PresetBrowserActions.h"
#include "processor/Identifiers.h"
#include "processor/PlatformTrash.h"
#include "processor/StateBytes.h"

#include <unistd.h>

namespace
{
    using Panel = PresetBrowserActions::Panel;

    // Inherits the base constructors, so it is built on a trash folder just like the real one, and
    // replaces only the move itself.
    class RefusingTrash : public PlatformTrash
    {
    public:
        using PlatformTrash::PlatformTrash;
        // A default Outcome counts as a failed move. The file isn't touched, so a test can check
        // both that it stays and that the user is told.
        Outcome moveToTrash (const juce::File&) override { return {}; }
    };

    // The browser as the flows see it: a selection, a folder, a state, panels
    // and a record of what was shown and done.
    class FakeBrowser : public PresetBrowserActions::Host
    {
    public:
        FakeBrowser() : state (stateTypeName)
        {
            // The state holds one parameter and no qx_k417_presetname entry. A name that
            // presetNameInFile finds in a saved file was therefore put there by the save, not by
            // this fixture. The state element owns the child.
            auto* p = state.createNewChildElement (paramTypeName);
            p->setAttribute (idPropertyName, qx_k417_rls_s);
            p->setAttribute (valuePropertyName, 5.0);
        }

        bool hasSelectedRow() override { return selected != juce::File(); }
        juce::File getSelectedFile() override { return selected; }
        juce::File getCurrentFolder() override { return folder; }
        bool isShowingFavourites() override { return favouritesShown; }
        juce::String getCurrentPresetName() override { return current.getFileNameWithoutExtension(); }
        juce::String getCurrentPresetNote() override { return stateNote; }
        void setStateNote (const juce::String& note) override { stateNote = note; }

        // Serialises the state anew on each call, in the format that presetNameInFile reads back.
        juce::MemoryBlock copyState() override
        {
            juce::MemoryBlock b;
            StateBytes::write (state, b);
            return b;
        }

        bool isCurrentPreset (const juce::File& f) override { return f == current; }
        // Keeps a record besides the new value, because a failed save must not even pass through
        // here; current alone couldn't show a call that set the same file again.
        void makeCurrentPreset (const juce::File& f) override
        {
            current = f;
            made.add (f);
        }

        bool isPanelVisible (Panel p) override { return visible.contains ((int) p); }
        void hidePanel (Panel p) override { visible.removeFirstMatchingValue ((int) p); }
        // Adding a panel only once keeps hidePanel right, as that removes just the first match.
        // lastText and lastNoticeOnly keep their values until the next question, even after the
        // panel is hidden.
        void showQuestion (Panel p, const juce::String& text, bool noticeOnly) override
        {
            visible.addIfNotAlreadyThere ((int) p);
            lastText = text;
            lastNoticeOnly = noticeOnly;
        }
        void showNamePanel (Panel p, const juce::String& name, const juce::String& note) override
        {
            visible.addIfNotAlreadyThere ((int) p);
            lastName = name;
            lastNote = note;
        }
        // Title and text are joined with " / ", so one string comparison checks both. The list is
        // never cleared, so later messages in a test are found by index.
        void notify (const juce::String& title, const juce::String& message) override
        {
            messages.add (title + " / " + message);
        }

        void presetWritten (const juce::File& f) override
        {
            written.add (f);
            visible.clear();
        }
        void presetRenamed (const juce::File& from, const juce::File& to) override
        {
            renamed.add (from.getFileName() + ">" + to.getFileName());
        }
        void presetDeleted (const juce::File& f) override { deleted.add (f); }
        void folderChanged (const juce::File& f) override
        {
            folder = f;
            selected = juce::File();
            shownFolders.add (f);
        }
        void folderMoved (const juce::File& from, const juce::File& to) override
        {
            moved.add (from.getFileName() + ">" + to.getFileName());
        }

        juce::XmlElement state;
        juce::String stateNote;
        juce::File selected, folder, current;
        juce::Array<int> visible;
        juce::String lastText, lastName, lastNote;
        bool lastNoticeOnly = false, favouritesShown = false;
        juce::StringArray messages, renamed, moved;
        juce::Array<juce::File> made, written, deleted, shownFolders;
    };

    // Gives the preset name stored inside a file, which is separate from the file's own name. The
    // two failure texts differ, so a failed comparison shows whether the bytes were unreadable as
    // a state or the state merely had no name entry.
    juce::String presetNameInFile (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        auto xml = StateBytes::read (b.getData(), (int) b.getSize());
        if (xml == nullptr)
            return "<no state>";
        for (auto* c : xml->getChildIterator())
            if (c->getStringAttribute (idPropertyName) == "qx_k417_presetname")
                return c->getStringAttribute (valuePropertyName);
        return "<none>";
    }

    class PresetBrowserActionsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // An aborted run may have left files behind, and a leftover preset would turn a plain
            // save into an overwrite question. Creating root also creates base above it.
            base.deleteRecursively();
            ASSERT_TRUE (root.createDirectory());
            browser.folder = root;
        }

        void TearDown() override { base.deleteRecursively(); }

        // The path is relative to the presets folder and has no extension: "Drums/Bass" becomes
        // Drums/Bass.K417Preset, with Drums created on the way. The default content is plain text,
        // so a file that still reads "old bytes" has not been saved over.
        juce::File preset (const juce::String& relative, const juce::String& content = "old bytes")
        {
            const auto f = root.getChildFile (relative + presetExtension);
            EXPECT_TRUE (f.getParentDirectory().createDirectory());
            EXPECT_TRUE (f.replaceWithText (content));
            return f;
        }

        // A preset holding a real state, so that a note can be stored in it.
        juce::File statePreset (const juce::String& relative)
        {
            const auto f = preset (relative);
            juce::MemoryBlock bytes;
            StateBytes::write (browser.state, bytes);
            EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
            return f;
        }

        // The order of these members matters: each is initialised from the ones above it, and
        // actions, which works on browser and ops, is destroyed first.
        juce::File base { TestEnvironment::getHome().getChildFile ("actions-test") };
        juce::File root { base.getChildFile ("Presets") };
        // The trash lies beside Presets and not in it, so deleted items leave the tree, and
        // TearDown removes them along with base.
        PlatformTrash trash { base.getChildFile ("Trash") };
        PresetFileOperations ops { root, trash };
        FakeBrowser browser;
        PresetBrowserActions actions { browser, ops };
    };
}

//==============================================================================
TEST_F (PresetBrowserActionsTest, SaveWithASelectionOverwritesTheFileItAskedAbout)
{
    const auto bass = preset ("Bass");
    const auto lead = preset ("Lead");

    browser.selected = bass;
    actions.onSaveClicked();
    EXPECT_EQ (browser.lastText, "Overwrite the preset 'Bass'?");
    EXPECT_FALSE (browser.lastNoticeOnly);
    // Asking must not yet make the preset current; that waits for the confirmation.
    EXPECT_TRUE (browser.made.isEmpty());

    // Another row is clicked while the question is open.
    browser.selected = lead;
    actions.confirmPendingAction();

    EXPECT_EQ (presetNameInFile (bass), "Bass");
    // The target was fixed when the question was asked. Had the selection been read again on
    // confirming, Lead would have been overwritten.
    EXPECT_EQ (lead.loadFileAsString(), "old bytes");
    EXPECT_EQ (browser.made, juce::Array<juce::File> ({ bass }));
    EXPECT_EQ (browser.written, juce::Array<juce::File> ({ bass }));
    EXPECT_TRUE (browser.messages.isEmpty());
}

// Without a selection the save takes two steps: the save-as panel offers the current name, and a
// second question follows only if that name is taken.
TEST_F (PresetBrowserActionsTest, SaveWithoutASelectionAsksOnlyForAnExistingName)
{
    const auto bass = preset ("Drums/Bass");
    browser.folder = bass.getParentDirectory();
    browser.current = bass;

    actions.onSaveClicked();
    EXPECT_TRUE (browser.isPanelVisible (Panel::saveAs));
    EXPECT_EQ (browser.lastName, "Bass");

    // The name exists, so the save-as panel gives way to the overwrite question. The note is
    // already in the state at this point, while the file still has its old bytes.
    actions.confirmSaveAs ("Bass", "warm");
    EXPECT_FALSE (browser.isPanelVisible (Panel::saveAs));
    EXPECT_TRUE (browser.isPanelVisible (Panel::overwrite));
    EXPECT_EQ (browser.lastText, "Overwrite the preset 'Bass'?");
    EXPECT_EQ (bass.loadFileAsString(), "old bytes");
    EXPECT_EQ (browser.stateNote, "warm");

    actions.confirmPendingAction();
    // The stored name is the path below the presets folder, without the extension, whereas the
    // question showed only "Bass".
    EXPECT_EQ (presetNameInFile (bass), "Drums/Bass");
    EXPECT_EQ (browser.written, juce::Array<juce::File> ({ bass }));

    // A new name is written at once; a dotted one keeps its dot.
    actions.onSaveClicked();
    actions.confirmSaveAs ("My.Lead", "");
    // Treating ".Lead" as an extension would give My.K417Preset here. The preset extension has to
    // be appended, not swapped in.
    const auto myLead = browser.folder.getChildFile ("My.Lead.K417Preset");
    EXPECT_TRUE (myLead.existsAsFile());
    EXPECT_EQ (presetNameInFile (myLead), "Drums/My.Lead");
    EXPECT_EQ (browser.current, myLead);
}

TEST_F (PresetBrowserActionsTest, NoticeWithoutNameAndStaleQuestionsAreNeverConfirmed)
{
    // Nothing is selected and there is no current preset, so there is nothing to save. The same
    // panel appears, but as a notice.
    actions.onSaveClicked();
    EXPECT_EQ (browser.lastText, "Pick a preset to save!");
    EXPECT_TRUE (browser.lastNoticeOnly);
    // Confirming a notice just closes it.
    actions.confirmPendingAction();
    EXPECT_FALSE (browser.isPanelVisible (Panel::overwrite));

    // A question cancelled, or closed with the browser, is forgotten.
    const auto bass = preset ("Bass");
    // Both ways of closing must drop the captured file, and each turn starts with a new question
    // about the same preset.
    for (const bool closeBrowser : { false, true })
    {
        browser.selected = bass;
        actions.onSaveClicked();
        EXPECT_TRUE (actions.hasPendingOverwrite());
        if (closeBrowser)
            actions.browserClosed();
        else
            actions.panelClosed (Panel::overwrite);
        EXPECT_FALSE (actions.hasPendingOverwrite());

        // The selection has to go first: with a row selected, confirming without a question is a
        // valid save, as shown further down. With none, only a remembered question could still
        // write to Bass.
        browser.selected = juce::File();
        actions.confirmPendingAction(); // Ctrl+S later
        EXPECT_EQ (bass.loadFileAsString(), "old bytes");
    }

    // Ctrl+S with a preset selected and nothing asked saves over it at once.
    browser.selected = bass;
    actions.confirmPendingAction();
    EXPECT_EQ (presetNameInFile (bass), "Bass");
}

// The save-as panel has two modes. Opened by onSaveClicked, it asks before overwriting; opened by
// onSaveAsClicked, it picks a free name instead. The first mode must not survive into the second.
TEST_F (PresetBrowserActionsTest, SaveAsNumbersAndTogglesAndSaveAsTwiceLeavesNoPendingSave)
{
    const auto bass = preset ("Bass");
    browser.current = bass;

    actions.onSaveClicked();   // the save-as panel, asking before overwriting
    actions.onSaveAsClicked(); // "Save as" closes it
    EXPECT_FALSE (browser.isPanelVisible (Panel::saveAs));
    actions.onSaveAsClicked();
    EXPECT_EQ (browser.lastName, "Bass");

    // "Bass" is taken, so the save goes to "Bass(2)" without a question. The number follows
    // directly, unlike in "New Folder (2)", where a space comes first.
    actions.confirmSaveAs ("Bass", "");
    EXPECT_FALSE (actions.hasPendingOverwrite());
    EXPECT_EQ (browser.current, root.getChildFile ("Bass(2).K417Preset"));
    EXPECT_EQ (bass.loadFileAsString(), "old bytes");

    browser.current = juce::File();
    actions.onSaveAsClicked();
    EXPECT_EQ (browser.lastName, "New Preset");
}

TEST_F (PresetBrowserActionsTest, AFailedSaveChangesNeitherFilesNorTheCurrentPreset)
{
    const auto bass = preset ("Bass");
    browser.current = bass;

    // The folder went away behind the browser's back.
    browser.folder = root.getChildFile ("Gone");
    actions.onSaveAsClicked();
    actions.confirmSaveAs ("Lead", "");
    EXPECT_EQ (browser.messages, juce::StringArray ({ "Save Preset / Destination folder is invalid." }));

    // An overwrite that can't be written: while the question is open, a folder
    // takes the preset's place.
    browser.folder = root;
    browser.selected = bass;
    actions.onSaveClicked();
    // Swapping the file for a folder only after the click lets the question open normally, so the
    // failure comes from the write itself.
    ASSERT_TRUE (bass.deleteFile());
    ASSERT_TRUE (bass.createDirectory());
    actions.confirmPendingAction();
    EXPECT_EQ (browser.messages[1], "Error whilst saving / Couldn't overwrite the selected preset!");

    actions.onSaveAsClicked();
    // A name of nothing but spaces counts as no name.
    actions.confirmSaveAs ("   ", "");
    EXPECT_EQ (browser.messages[2], "Save Preset / Please enter a name.");

    // These cover all three failures above: none of them may report a written preset or change the
    // current one.
    EXPECT_TRUE (browser.made.isEmpty());
    EXPECT_TRUE (browser.written.isEmpty());
    EXPECT_EQ (browser.current, bass);
    EXPECT_TRUE (bass.isDirectory());
}

//==============================================================================
TEST_F (PresetBrowserActionsTest, RenameActsOnTheCapturedPresetAndFollowsTheCurrentOne)
{
    const auto bass = statePreset ("Bass");
    const auto lead = preset ("Lead");
    browser.current = bass;

    browser.selected = bass;
    actions.onRenameClicked();
    EXPECT_EQ (browser.lastName, "Bass");
    EXPECT_TRUE (browser.isPanelVisible (Panel::rename));

    browser.selected = lead; // clicked while the panel is open
    actions.confirmRename ("Fat Bass", "round");

    const auto renamed = root.getChildFile ("Fat Bass.K417Preset");
    EXPECT_TRUE (renamed.existsAsFile());
    EXPECT_TRUE (lead.existsAsFile());
    EXPECT_EQ (browser.renamed, juce::StringArray ({ "Bass.K417Preset>Fat Bass.K417Preset" }));
    EXPECT_EQ (browser.current, renamed);
    EXPECT_EQ (browser.stateNote, "round");

    // A clash is reported and nothing moves.
    browser.selected = renamed;
    actions.onRenameClicked();
    actions.confirmRename ("Lead", "");
    EXPECT_EQ (browser.messages, juce::StringArray ({ "Rename Preset / A file with that name already exists." }));
    EXPECT_TRUE (renamed.existsAsFile());

    // Confirming again without a new question does nothing.
    actions.confirmRename ("Other", "");
    EXPECT_TRUE (renamed.existsAsFile());
}

TEST_F (PresetBrowserActionsTest, ARenameWhoseNoteFailsIsReportedAndStillFollowed)
{
    const auto raw = preset ("Raw", "not a state");
    browser.current = raw;

    // Only the note changes, and it can't be written: told, nothing else.
    browser.selected = raw;
    actions.onRenameClicked();
    actions.confirmRename ("Raw", "a note");
    EXPECT_EQ (browser.messages, juce::StringArray ({ "Rename Preset / Could not rename preset." }));
    EXPECT_EQ (browser.stateNote, "");

    // Renamed, but the note could not go with it: told, and the rename is followed.
    actions.onRenameClicked();
    actions.confirmRename ("Cooked", "a note");
    const auto cooked = root.getChildFile ("Cooked.K417Preset");
    EXPECT_TRUE (cooked.existsAsFile());
    EXPECT_EQ (browser.messages.size(), 2);
    EXPECT_EQ (browser.messages[1], "Rename Preset / Could not rename preset.");
    EXPECT_EQ (browser.renamed, juce::StringArray ({ "Raw.K417Preset>Cooked.K417Preset" }));
    EXPECT_EQ (browser.current, cooked);
}

// A library of presets linked into the presets folder: every flow works in it
// as in a real folder, and acts on the library's files. A preset file that is
// itself a link out of the tree is still never written, renamed or deleted.
TEST_F (PresetBrowserActionsTest, ALinkedFolderWorksLikeARealOne)
{
    const auto library = base.getChildFile ("Library");
    ASSERT_TRUE (library.createDirectory());
    ASSERT_TRUE (library.getChildFile ("Bass.K417Preset").replaceWithText ("old bass"));
    ASSERT_TRUE (library.getChildFile ("Lead.K417Preset").replaceWithText ("old lead"));
    const auto shared = root.getChildFile ("Shared");
    ASSERT_EQ (symlink (library.getFullPathName().toRawUTF8(), shared.getFullPathName().toRawUTF8()), 0);
    browser.folder = shared;

    // Save with no row, under the current preset's name: asked, then overwritten.
    browser.current = shared.getChildFile ("Bass.K417Preset");
    actions.onSaveClicked();
    ASSERT_TRUE (browser.isPanelVisible (Panel::saveAs));
    actions.confirmSaveAs ("Bass", "");
    EXPECT_EQ (browser.lastText, "Overwrite the preset 'Bass'?");
    actions.confirmPendingAction();
    EXPECT_EQ (presetNameInFile (library.getChildFile ("Bass.K417Preset")), "Shared/Bass");

    // Save with a row selected.
    browser.selected = shared.getChildFile ("Lead.K417Preset");
    actions.onSaveClicked();
    actions.confirmPendingAction();
    EXPECT_EQ (presetNameInFile (library.getChildFile ("Lead.K417Preset")), "Shared/Lead");

    // Save as.
    browser.selected = juce::File();
    actions.onSaveAsClicked();
    actions.confirmSaveAs ("Pad", "");
    EXPECT_EQ (presetNameInFile (library.getChildFile ("Pad.K417Preset")), "Shared/Pad");
    EXPECT_EQ (browser.current, shared.getChildFile ("Pad.K417Preset"));

    // Rename.
    browser.selected = shared.getChildFile ("Lead.K417Preset");
    actions.onRenameClicked();
    actions.confirmRename ("Keys", "");
    EXPECT_TRUE (library.getChildFile ("Keys.K417Preset").existsAsFile());
    EXPECT_FALSE (library.getChildFile ("Lead.K417Preset").exists());

    // Delete.
    browser.selected = shared.getChildFile ("Keys.K417Preset");
    actions.onDeleteClicked();
    actions.confirmDelete();
    EXPECT_FALSE (library.getChildFile ("Keys.K417Preset").exists());
    EXPECT_EQ (browser.deleted, juce::Array<juce::File> ({ shared.getChildFile ("Keys.K417Preset") }));

    // New folder, renamed at once, then deleted.
    browser.selected = juce::File();
    browser.folder = shared;
    actions.onNewFolderClicked();
    EXPECT_TRUE (library.getChildFile ("New Folder").isDirectory());
    actions.confirmRename ("Kits", "");
    EXPECT_TRUE (library.getChildFile ("Kits").isDirectory());
    EXPECT_EQ (browser.moved, juce::StringArray ({ "New Folder>Kits" }));
    EXPECT_EQ (browser.folder, shared.getChildFile ("Kits"));
    actions.onDeleteClicked();
    actions.confirmDelete();
    EXPECT_FALSE (library.getChildFile ("Kits").exists());

    EXPECT_TRUE (browser.messages.isEmpty()) << browser.messages.joinIntoString ("\n");

    // A preset file linked to a file outside the tree.
    const auto secret = base.getChildFile ("Secret.K417Preset");
    ASSERT_TRUE (secret.replaceWithText ("secret"));
    const auto stolen = shared.getChildFile ("Stolen.K417Preset");
    ASSERT_EQ (symlink (secret.getFullPathName().toRawUTF8(), stolen.getFullPathName().toRawUTF8()), 0);
    browser.folder = shared;
    browser.selected = stolen;
    actions.onSaveClicked();
    actions.confirmPendingAction();
    EXPECT_EQ (browser.messages,
               juce::StringArray ({ "Error whilst saving / Couldn't overwrite the selected preset!" }));
    actions.onRenameClicked();
    actions.confirmRename ("Mine", "");
    actions.onDeleteClicked();
    actions.confirmDelete();
    EXPECT_TRUE (stolen.isSymbolicLink());
    EXPECT_EQ (secret.loadFileAsString(), "secret");
    EXPECT_FALSE (shared.getChildFile ("Mine.K417Preset").exists());
}

TEST_F (PresetBrowserActionsTest, DefaultPresetIsProtectedInAnyCase)
{
    for (const auto& name : { "Default", "default", "DEFAULT" })
    {
        // A new tree for each spelling leaves exactly one Default in it. The browser is kept, so
        // its records add up over the turns.
        base.deleteRecursively();
        ASSERT_TRUE (root.createDirectory());
        const auto def = preset (name);
        browser.selected = def;

        actions.onRenameClicked();
        EXPECT_EQ (browser.lastText, "Cannot rename the Default Preset!");
        EXPECT_TRUE (browser.lastNoticeOnly);
        // The notice captured nothing, so this confirmation has no preset to act on. The same goes
        // for confirmDelete below.
        actions.confirmRename ("Other", "");

        actions.onDeleteClicked();
        EXPECT_EQ (browser.lastText, "Cannot delete the Default Preset!");
        EXPECT_TRUE (browser.lastNoticeOnly);
        actions.confirmDelete();

        EXPECT_TRUE (def.existsAsFile()) << name;
        EXPECT_TRUE (browser.renamed.isEmpty());
        EXPECT_TRUE (browser.deleted.isEmpty());
    }
}

TEST_F (PresetBrowserActionsTest, DeleteTrashesTheCapturedItemAndReportsARefusingTrash)
{
    const auto bass = preset ("Bass");
    const auto lead = preset ("Lead");

    browser.selected = bass;
    actions.onDeleteClicked();
    EXPECT_EQ (browser.lastText, "Delete preset 'Bass'?");
    browser.selected = lead;
    actions.confirmDelete();
    EXPECT_FALSE (bass.exists());
    EXPECT_TRUE (lead.existsAsFile());
    EXPECT_EQ (browser.deleted, juce::Array<juce::File> ({ bass }));
    // Trashed items land in the trash's "files" folder and keep their name here.
    EXPECT_TRUE (base.getChildFile ("Trash/files/Bass.K417Preset").existsAsFile());

    // The trash refuses: the preset stays, its favourite too, and the user is told.
    RefusingTrash refusing (base.getChildFile ("Trash"));
    // A second set of flows shares the browser and the presets folder but not the trash. Lead is
    // still selected, so it is the one being deleted.
    PresetFileOperations failingOps (root, refusing);
    PresetBrowserActions failing (browser, failingOps);
    failing.onDeleteClicked();
    failing.confirmDelete();
    EXPECT_TRUE (lead.existsAsFile());
    // The one entry is Bass from the first deletion.
    EXPECT_EQ (browser.deleted.size(), 1);
    EXPECT_EQ (browser.messages, juce::StringArray ({ "Delete Preset / The preset could not be moved to the trash." }));
}

TEST_F (PresetBrowserActionsTest, FolderDeleteAndRenameNeedAFolderBelowThePresetsFolder)
{
    // The Presets node with no row: nothing to rename or delete.
    actions.onRenameClicked();
    actions.onDeleteClicked();
    EXPECT_TRUE (browser.visible.isEmpty());

    const auto drums = root.getChildFile ("Drums");
    // Creates Drums as well. Drums then holds a folder but no preset, which is enough for the
    // question to call it not empty.
    ASSERT_TRUE (drums.getChildFile ("Empty").createDirectory());
    browser.folder = drums;

    actions.onDeleteClicked();
    EXPECT_EQ (browser.lastText, "Delete folder 'Drums'? \r It is not empty");
    actions.confirmDelete();
    EXPECT_FALSE (drums.exists());
    // With its folder gone, the browser moves up to the parent.
    EXPECT_EQ (browser.shownFolders.getLast(), root);
    EXPECT_TRUE (base.getChildFile ("Trash/files/Drums/Empty").isDirectory());
}

TEST_F (PresetBrowserActionsTest, NewFolderIsNumberedOfferedForRenamingAndNests)
{
    ASSERT_TRUE (root.getChildFile ("New Folder").createDirectory());
    ASSERT_TRUE (root.getChildFile ("New Folder (2)").createDirectory());

    // "New Folder" and "New Folder (2)" are taken, so the count goes on to 3. The folder exists on
    // disk before its rename panel opens, so closing the panel leaves it under the numbered name.
    actions.onNewFolderClicked();
    const auto made = root.getChildFile ("New Folder (3)");
    EXPECT_TRUE (made.isDirectory());
    EXPECT_EQ (browser.folder, made);
    EXPECT_TRUE (browser.isPanelVisible (Panel::rename));
    EXPECT_EQ (browser.lastName, "New Folder (3)");

    actions.confirmRename ("Drums", "");
    const auto drums = root.getChildFile ("Drums");
    EXPECT_TRUE (drums.isDirectory());
    EXPECT_FALSE (made.exists());
    EXPECT_EQ (browser.folder, drums);

    // The new folder is the selected one: the next one goes inside it.
    actions.onNewFolderClicked();
    EXPECT_TRUE (drums.getChildFile ("New Folder").isDirectory());
    // Drops the rename that onNewFolderClicked began, so the next one starts afresh.
    actions.panelClosed (Panel::rename);

    // Renaming onto a sibling folder is refused.
    browser.folder = drums.getChildFile ("New Folder");
    actions.onRenameClicked();
    actions.confirmRename ("..", "");
    // Unlike a clash, ".." brings no message.
    EXPECT_TRUE (browser.messages.isEmpty());
    ASSERT_TRUE (drums.getChildFile ("Kicks").createDirectory());
    // The rename has to be asked for again, because the confirmation with ".." used up the
    // captured folder.
    actions.onRenameClicked();
    actions.confirmRename ("Kicks", "");
    EXPECT_EQ (browser.messages, juce::StringArray ({ "Rename Folder / A folder with that name already exists." }));
}
