// Drags of folders and presets onto tree folders and imports from the system:
// descriptions, what is accepted, and what a drop does on disk.

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "browser/PresetDragDescription.h"
#include "presets/PresetDragAndDrop.h"
#include "processor/Identifiers.h"

#include <filesystem>
#include <map>
#include <unistd.h>

namespace
{
    // Maps every path below the folder, relative to it, to the file's text, or to "<dir>" for a
    // directory. Two snapshots are equal if the same names hold the same contents, so one
    // comparison shows that a drop left the disk as it was. The map sorts by path, so the order in
    // which the iterator finds entries does not matter.
    std::map<juce::String, juce::String> snapshot (const juce::File& folder)
    {
        std::map<juce::String, juce::String> entries;
        // Links are not followed, so a link that leads back up the tree cannot make this walk
        // endless.
        for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
            entries[e.getFile().getRelativePathFrom (folder)] =
                e.isDirectory() ? "<dir>" : e.getFile().loadFileAsString();
        return entries;
    }

    // Gives each test an empty presets folder inside a base folder of its own. What a test needs
    // outside the presets folder goes beside it in base, where the clean-up and a snapshot of base
    // still reach it.
    class PresetDragAndDropTest : public ::testing::Test
    {
    protected:
        // Deletes first, because a run that was cut short leaves its files behind and old names
        // would show up as clashes. If the folder cannot be made, the ASSERT keeps the test body
        // from running.
        void SetUp() override
        {
            base = TestEnvironment::getHome().getChildFile ("dnd-test");
            base.deleteRecursively();
            root = base.getChildFile ("Presets");
            ASSERT_TRUE (root.createDirectory());
        }

        // deleteRecursively removes a symbolic link as a link by default. That matters here: one
        // test links the home folder into the presets folder, and following that link would empty
        // the home folder.
        void TearDown() override { base.deleteRecursively(); }

        // Writes a preset and returns its file. The name comes without the extension and may
        // contain folders, which are made on the way: "Keys/Lead" gives Keys/Lead.K417Preset. The
        // checks are EXPECT, since gtest's ASSERT macros need a function that returns void.
        juce::File preset (const juce::String& relative, const juce::String& content = "state")
        {
            const auto f = root.getChildFile (relative + presetExtension);
            EXPECT_TRUE (f.getParentDirectory().createDirectory());
            EXPECT_TRUE (f.replaceWithText (content));
            return f;
        }

        // Makes the folder with any missing parents. A folder that is already there is no failure,
        // so "Drums/Kicks" may follow "Drums".
        juce::File folder (const juce::String& relative)
        {
            const auto f = root.getChildFile (relative);
            EXPECT_TRUE (f.createDirectory());
            return f;
        }

        // Describes a drag of these files by their full paths. The files need not exist or be
        // presets, which lets the tests build drags that must be refused.
        static juce::var filesDrag (std::initializer_list<juce::File> files)
        {
            juce::StringArray paths;
            for (const auto& f : files)
                paths.add (f.getFullPathName());
            return PresetDragDescription::makeFilesDrag (paths);
        }

        juce::File base, root;
        // Members are initialised before SetUp runs, when root is still an empty File, so the path
        // is spelt out here. It must stay the same as the one SetUp builds from base and root, or
        // the tests would fill one folder while the drops are judged against another.
        PresetDragAndDrop dnd { TestEnvironment::getHome().getChildFile ("dnd-test/Presets") };
    };
}

TEST_F (PresetDragAndDropTest, DescriptionsRoundTripAndOthersAreRefused)
{
    const auto dir = PresetDragDescription::makeDirDrag ("/a/b");
    auto* object = dir.getDynamicObject();
    ASSERT_NE (object, nullptr);
    // The properties are read by position below, so an extra property or a changed order fails as
    // well as a wrong name.
    ASSERT_EQ (object->getProperties().size(), 2);
    EXPECT_EQ (object->getProperties().getName (0).toString(), "kind");
    EXPECT_EQ (object->getProperties().getValueAt (0).toString(), "dir");
    EXPECT_EQ (object->getProperties().getName (1).toString(), "path");

    juce::File f;
    ASSERT_TRUE (PresetDragDescription::parseDirDrag (dir, f));
    EXPECT_EQ (f, juce::File ("/a/b"));

    const auto files = PresetDragDescription::makeFilesDrag ({ "/a/x.K417Preset", "/b/y.K417Preset" });
    // The list starts with an entry of its own to show that parsing replaces the contents: two
    // files must come out, not three.
    juce::Array<juce::File> list { juce::File ("/stale") };
    ASSERT_TRUE (PresetDragDescription::parseFilesDrag (files, list));
    EXPECT_EQ (list, juce::Array<juce::File> ({ juce::File ("/a/x.K417Preset"), juce::File ("/b/y.K417Preset") }));
    // Each parser refuses the other kind of drag, so a caller can try one after the other on the
    // same description.
    EXPECT_FALSE (PresetDragDescription::parseDirDrag (files, f));
    EXPECT_FALSE (PresetDragDescription::parseFilesDrag (dir, list));

    // Kind compared exactly; not an object; no paths.
    auto* other = new juce::DynamicObject();
    // The var made from this raw pointer counts references to the object and frees it with the
    // last one. The object must therefore not be used after the statement that wraps it.
    other->setProperty ("kind", "DIR");
    EXPECT_FALSE (PresetDragDescription::parseDirDrag (juce::var (other), f));
    EXPECT_FALSE (PresetDragDescription::parseDirDrag ("dir", f));
    EXPECT_FALSE (PresetDragDescription::parseFilesDrag (juce::var(), list));
    EXPECT_FALSE (PresetDragDescription::parseFilesDrag (PresetDragDescription::makeFilesDrag ({}), list));

    // A missing or relative path is no folder at all.
    auto* noPath = new juce::DynamicObject();
    noPath->setProperty ("kind", "dir");
    // The kind alone decides the return value here: parsing succeeds and hands back an empty File.
    // A caller that gets true still has to cope with a folder that is not there.
    ASSERT_TRUE (PresetDragDescription::parseDirDrag (juce::var (noPath), f));
    EXPECT_EQ (f, juce::File());
    ASSERT_TRUE (PresetDragDescription::parseDirDrag (PresetDragDescription::makeDirDrag ("../x"), f));
    EXPECT_EQ (f, juce::File());
}

TEST_F (PresetDragAndDropTest, AcceptanceTable)
{
    const auto drums = folder ("Drums");
    const auto kicks = folder ("Drums/Kicks");
    const auto deep = folder ("Drums/Kicks/Deep");
    const auto keys = folder ("Keys");
    const auto bass = preset ("Bass");
    const auto lead = preset ("Keys/Lead");
    const auto def = preset ("Default");
    // The name differs from "Default" in case and lies in a sub-folder; the table expects it to be
    // refused all the same.
    const auto subDefault = preset ("Keys/DEFAULT");
    const auto text = root.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("x"));
    const auto outside = base.getChildFile ("Outside");
    ASSERT_TRUE (outside.createDirectory());
    const auto linkIntoDrums = keys.getChildFile ("ToKicks");
    // createSymbolicLink is called on the target and takes the link to make. By its path
    // Keys/ToKicks is outside Drums, but it leads to Drums/Kicks, so comparing path texts would
    // let Drums be dropped into itself.
    ASSERT_TRUE (kicks.createSymbolicLink (linkIntoDrums, true));
    // A link to the home folder, above the presets folder.
    const auto home = TestEnvironment::getHome();
    // Lies directly in the home folder, beside base, so that it is outside the tree and can still
    // be reached through the link made next.
    ASSERT_TRUE (home.getChildFile ("Other").createDirectory());
    const auto viaHome = root.getChildFile ("home");
    // Makes a loop: home contains dnd-test/Presets, and Presets now contains home. Through it the
    // presets folder and the folders above it get a second path that begins inside the tree, such
    // as Presets/home/dnd-test/Presets.
    ASSERT_TRUE (home.createSymbolicLink (viaHome, true));
    const auto otherViaHome = viaHome.getChildFile ("Other");

    // One row of the table: the drag and the target are passed to isInterestedInDragSource, and
    // the text names the row when the answer differs.
    struct Case
    {
        const char* what;
        juce::var drag;
        juce::File target;
        bool accepted;
    };
    // One unfit file refuses the whole drag: Bass alone would do, but Bass with the Default or
    // with a text file does not. Name clashes play no part at this stage. A folder onto its parent
    // and presets onto their own folder are accepted here, and fail later in the drop, which can
    // then give the user a message.
    const std::vector<Case> cases {
        { "folder onto itself", PresetDragDescription::makeDirDrag (drums.getFullPathName()), drums, false },
        { "folder onto its child", PresetDragDescription::makeDirDrag (drums.getFullPathName()), kicks, false },
        { "folder onto its grandchild", PresetDragDescription::makeDirDrag (drums.getFullPathName()), deep, false },
        { "folder onto a link into itself", PresetDragDescription::makeDirDrag (drums.getFullPathName()), linkIntoDrums,
          false },
        { "folder onto its parent", PresetDragDescription::makeDirDrag (kicks.getFullPathName()), drums, true },
        { "folder onto a sibling", PresetDragDescription::makeDirDrag (drums.getFullPathName()), keys, true },
        { "presets folder anywhere", PresetDragDescription::makeDirDrag (root.getFullPathName()), keys, false },
        { "folder outside the tree", PresetDragDescription::makeDirDrag (outside.getFullPathName()), keys, false },
        { "folder onto a folder outside", PresetDragDescription::makeDirDrag (drums.getFullPathName()), outside,
          false },
        { "missing folder", PresetDragDescription::makeDirDrag (root.getChildFile ("Gone").getFullPathName()), keys,
          false },
        { "folder onto a missing target", PresetDragDescription::makeDirDrag (keys.getFullPathName()),
          root.getChildFile ("Gone"), false },
        { "presets onto a folder", filesDrag ({ bass, lead }), drums, true },
        { "presets onto their own folder", filesDrag ({ bass }), root, true },
        { "presets with the Default", filesDrag ({ bass, def }), drums, false },
        { "presets with a sub-folder Default", filesDrag ({ subDefault }), drums, false },
        { "a text file", filesDrag ({ bass, text }), drums, false },
        { "a missing preset", filesDrag ({ root.getChildFile ("Gone.K417Preset") }), drums, false },
        { "a folder as a preset", filesDrag ({ drums }), keys, false },
        { "presets onto a file", filesDrag ({ bass }), text, false },
        { "nothing", juce::var(), drums, false },
        { "a folder above the tree through a link",
          PresetDragDescription::makeDirDrag (viaHome.getChildFile ("dnd-test").getFullPathName()), otherViaHome,
          false },
        { "the presets folder through a link",
          PresetDragDescription::makeDirDrag (viaHome.getChildFile ("dnd-test/Presets").getFullPathName()),
          otherViaHome, false },
        { "the link above the tree itself", PresetDragDescription::makeDirDrag (viaHome.getFullPathName()), keys,
          false },
        { "folder onto a folder reached through a link above the tree",
          PresetDragDescription::makeDirDrag (drums.getFullPathName()), otherViaHome, false },
        { "presets onto a folder reached through a link above the tree", filesDrag ({ bass }), otherViaHome, false },
    };

    // EXPECT lets the remaining rows run after a mismatch, so one run shows all rows that differ.
    for (const auto& c : cases)
        EXPECT_EQ (dnd.isInterestedInDragSource (c.drag, c.target), c.accepted) << c.what;

    // TearDown deletes just base, and this folder is not in it.
    home.getChildFile ("Other").deleteRecursively();
}

// Kicks already lives in Drums, so the name wanted in the target, Drums/Kicks, is taken by the
// dragged folder itself. Moving and copying both have to stop there with a message and leave the
// disk alone.
TEST_F (PresetDragAndDropTest, FolderOntoItsParentIsANameClash)
{
    const auto drums = folder ("Drums");
    const auto kicks = folder ("Drums/Kicks");
    preset ("Drums/Kicks/Punchy");
    // Taken of base rather than root, so that anything left beside the presets folder would be
    // noticed too.
    const auto before = snapshot (base);

    for (const bool copy : { false, true })
    {
        // Calls dropFolder directly for both modes; only the title tells them apart, the message
        // is the same.
        const auto r = dnd.dropFolder (kicks, drums, copy);
        EXPECT_FALSE (r.succeeded);
        EXPECT_FALSE (r.changed);
        EXPECT_EQ (r.title, copy ? "Copy Folder" : "Move Folder");
        EXPECT_EQ (r.message, "A folder with the same name already exists here.");
    }

    // A file of that name in the target is in the way too.
    const auto keys = folder ("Keys");
    ASSERT_TRUE (keys.getChildFile ("Kicks").replaceWithText ("file"));
    EXPECT_EQ (dnd.dropFolder (kicks, keys, false).message, "A folder with the same name already exists here.");
    EXPECT_EQ (keys.getChildFile ("Kicks").loadFileAsString(), "file");

    // Refused drops change nothing and say nothing.
    EXPECT_FALSE (dnd.dropFolder (drums, kicks, false).hasMessage());
    EXPECT_TRUE (kicks.getChildFile ("Punchy.K417Preset").existsAsFile());
    // Keys and the file in it were made after the first snapshot, so they have to go before the
    // two are compared. The file goes first, because deleteFile removes a folder only when it is
    // empty.
    keys.getChildFile ("Kicks").deleteFile();
    keys.deleteFile();
    EXPECT_EQ (snapshot (base), before);
}

TEST_F (PresetDragAndDropTest, FolderMoveAndShiftCopy)
{
    const auto drums = folder ("Drums");
    preset ("Drums/Kick", "kick");
    folder ("Drums/Empty");
    const auto keys = folder ("Keys");

    // Copy: the source stays, the copy is complete.
    auto r = dnd.dropFolder (drums, keys, true);
    ASSERT_TRUE (r.succeeded);
    // The result names the folder at its new place, not the one that was dragged.
    EXPECT_EQ (r.file, keys.getChildFile ("Drums"));
    EXPECT_EQ (keys.getChildFile ("Drums/Kick.K417Preset").loadFileAsString(), "kick");
    // A folder without files has to be copied as well; a copy that walked through files alone
    // would lose it.
    EXPECT_TRUE (keys.getChildFile ("Drums/Empty").isDirectory());
    EXPECT_TRUE (drums.getChildFile ("Kick.K417Preset").existsAsFile());

    // Move: the source goes.
    const auto pads = folder ("Pads");
    preset ("Pads/Soft", "soft");
    // Goes through drop with a drag description, where the copy above called dropFolder itself, so
    // the step from the description to the folder move is covered too. Drums can be the target
    // because the copy left it in place.
    r = dnd.drop (PresetDragDescription::makeDirDrag (pads.getFullPathName()), drums, false);
    ASSERT_TRUE (r.succeeded);
    EXPECT_FALSE (pads.exists());
    EXPECT_EQ (drums.getChildFile ("Pads/Soft.K417Preset").loadFileAsString(), "soft");
}

TEST_F (PresetDragAndDropTest, FolderCopyDoesNotFollowLinks)
{
    const auto drums = folder ("Drums");
    preset ("Drums/Kick");
    // A link back up the tree would make a following copy endless.
    ASSERT_TRUE (root.createSymbolicLink (drums.getChildFile ("Up"), true));
    const auto keys = folder ("Keys");

    const auto r = dnd.dropFolder (drums, keys, true);
    ASSERT_TRUE (r.succeeded);
    // The link arrives as a link to the same folder. It is neither left out nor replaced by the
    // contents of what it leads to.
    const auto copiedLink = keys.getChildFile ("Drums/Up");
    EXPECT_TRUE (copiedLink.isSymbolicLink());
    EXPECT_EQ (copiedLink.getLinkedTarget(), root);
    EXPECT_TRUE (keys.getChildFile ("Drums/Kick.K417Preset").existsAsFile());
}

TEST_F (PresetDragAndDropTest, PresetMovesAndCopiesNeverReplace)
{
    // The two files named Lead have different contents, so the checks below can tell which of them
    // is at which place after the drop.
    const auto bass = preset ("Bass", "bass");
    const auto lead = preset ("Lead", "lead");
    const auto keys = folder ("Keys");
    preset ("Keys/Lead", "other lead");

    // Lead is taken in Keys: Bass goes, Lead stays where it was.
    auto r = dnd.dropPresets ({ bass, lead }, keys, false);
    // A drop that was carried out in part reports succeeded as false and changed as true. Code
    // that refreshes after a drop has to look at changed, since succeeded alone would hide that
    // Bass has moved.
    EXPECT_FALSE (r.succeeded);
    EXPECT_TRUE (r.changed);
    EXPECT_EQ (r.title, "Move Preset");
    EXPECT_EQ (r.message, "Some files could not be moved.");
    EXPECT_FALSE (bass.exists());
    EXPECT_EQ (keys.getChildFile ("Bass.K417Preset").loadFileAsString(), "bass");
    EXPECT_EQ (lead.loadFileAsString(), "lead");
    EXPECT_EQ (keys.getChildFile ("Lead.K417Preset").loadFileAsString(), "other lead");

    // Onto its own folder: nothing changes, both ways.
    const auto moved = keys.getChildFile ("Bass.K417Preset");
    r = dnd.dropPresets ({ moved }, keys, false);
    EXPECT_EQ (r.message, "Some files could not be moved.");
    EXPECT_FALSE (r.changed);
    r = dnd.dropPresets ({ moved }, keys, true);
    EXPECT_EQ (r.title, "Copy Preset");
    EXPECT_EQ (r.message, "Some files could not be copied.");
    EXPECT_EQ (moved.loadFileAsString(), "bass");

    // Shift copy: the preset stays and a copy is made.
    r = dnd.drop (filesDrag ({ moved }), root, true);
    // Bass left the presets folder in the first step, so its name is free there again and the copy
    // brings it back. Both files are read to show that the source stayed.
    EXPECT_TRUE (r.succeeded);
    EXPECT_FALSE (r.hasMessage());
    EXPECT_EQ (bass.loadFileAsString(), "bass");
    EXPECT_EQ (moved.loadFileAsString(), "bass");

    // A Default among them is never moved, even when the drop is forced.
    const auto def = preset ("default", "def");
    r = dnd.dropPresets ({ def }, keys, false);
    EXPECT_FALSE (r.succeeded);
    EXPECT_EQ (def.loadFileAsString(), "def");
}

TEST_F (PresetDragAndDropTest, ImportCopiesWhatItCanAndReportsTheRest)
{
    const auto outside = base.getChildFile ("Downloads");
    ASSERT_TRUE (outside.createDirectory());
    const auto a = outside.getChildFile ("A.K417Preset");
    // The extension in lower case is accepted too, and the copy keeps the name as it was written.
    const auto b = outside.getChildFile ("B.k417preset");
    const auto clash = outside.getChildFile ("Taken.K417Preset");
    // Each file holds its own name as text, so the contents of a copy tell which file it came
    // from.
    for (const auto& f : { a, b, clash })
        ASSERT_TRUE (f.replaceWithText (f.getFileName()));
    const auto target = folder ("Imported");
    preset ("Imported/Taken", "mine");

    const juce::StringArray files { a.getFullPathName(), b.getFullPathName(), clash.getFullPathName() };
    // Accepted although Taken exists in the target: as with drags inside the browser, a clash is
    // found when the files are dropped, not while they hover.
    EXPECT_TRUE (dnd.isInterestedInFileDrag (files, target));

    const auto r = dnd.importFiles (files, target);
    // Two of the three files arrive and Taken does not, so the result is a failure that still
    // changed the disk. The preset already in the target keeps its text, "mine".
    EXPECT_FALSE (r.succeeded);
    EXPECT_TRUE (r.changed);
    EXPECT_EQ (r.title, "Import Preset");
    EXPECT_EQ (r.message, "Some files could not be copied.");
    EXPECT_EQ (target.getChildFile ("A.K417Preset").loadFileAsString(), "A.K417Preset");
    EXPECT_EQ (target.getChildFile ("B.k417preset").loadFileAsString(), "B.k417preset");
    EXPECT_EQ (target.getChildFile ("Taken.K417Preset").loadFileAsString(), "mine");
    EXPECT_TRUE (a.existsAsFile()); // imports copy, never move

    // Refused as a whole: a Default in any case, a folder, another extension, nothing at all.
    const auto def = outside.getChildFile ("default.K417Preset");
    ASSERT_TRUE (def.replaceWithText ("d"));
    const auto txt = outside.getChildFile ("read me.txt");
    ASSERT_TRUE (txt.replaceWithText ("t"));
    EXPECT_FALSE (dnd.isInterestedInFileDrag ({ a.getFullPathName(), def.getFullPathName() }, target));
    EXPECT_FALSE (dnd.isInterestedInFileDrag ({ a.getFullPathName(), outside.getFullPathName() }, target));
    EXPECT_FALSE (dnd.isInterestedInFileDrag ({ txt.getFullPathName() }, target));
    EXPECT_FALSE (dnd.isInterestedInFileDrag ({ "" }, target));
    // Here the file is fine and the target is not: first a real folder outside the presets folder,
    // then one that does not exist.
    EXPECT_FALSE (dnd.isInterestedInFileDrag ({ a.getFullPathName() }, outside));
    EXPECT_FALSE (dnd.isInterestedInFileDrag ({ a.getFullPathName() }, root.getChildFile ("Gone")));

    // Imports without the check above, with an empty path, a Default and a folder. Each is passed
    // over, nothing changes on disk, and the one message stands for all of them.
    const auto all = dnd.importFiles ({ "", def.getFullPathName(), outside.getFullPathName() }, target);
    EXPECT_FALSE (all.changed);
    EXPECT_EQ (all.message, "Some files could not be copied.");
    EXPECT_FALSE (target.getChildFile ("default.K417Preset").exists());
}

// A library linked into the presets folder takes drops like a real folder and
// can be moved itself (the link moves, the library stays); every move, never
// a copy, is told with its old and new path.
TEST_F (PresetDragAndDropTest, LinkedFoldersTakeDropsAndMovesAreTold)
{
    // The library lies beside the presets folder and is reached through Presets/Shared. Results
    // are looked up by the library's own path, which shows that the files really arrived there.
    const auto library = base.getChildFile ("Library");
    ASSERT_TRUE (library.createDirectory());
    ASSERT_TRUE (library.getChildFile ("Old.K417Preset").replaceWithText ("old"));
    const auto shared = root.getChildFile ("Shared");
    ASSERT_TRUE (library.createSymbolicLink (shared, true));
    const auto bass = preset ("Bass", "bass");
    const auto drums = folder ("Drums");
    const auto keys = folder ("Keys");
    const auto downloads = base.getChildFile ("Downloads");
    ASSERT_TRUE (downloads.createDirectory());
    ASSERT_TRUE (downloads.getChildFile ("New.K417Preset").replaceWithText ("new"));

    juce::StringArray told;
    // Both paths are noted relative to the presets folder and joined by ">", so the list at the
    // end can be compared as plain text.
    dnd.onMoved = [&told, this] (const juce::File& from, const juce::File& to)
    { told.add (from.getRelativePathFrom (root) + ">" + to.getRelativePathFrom (root)); };

    EXPECT_TRUE (dnd.isInterestedInDragSource (filesDrag ({ bass }), shared));
    auto r = dnd.drop (filesDrag ({ bass }), shared, false);
    EXPECT_TRUE (r.succeeded);
    EXPECT_EQ (library.getChildFile ("Bass.K417Preset").loadFileAsString(), "bass");

    EXPECT_TRUE (dnd.isInterestedInDragSource (PresetDragDescription::makeDirDrag (drums.getFullPathName()), shared));
    r = dnd.drop (PresetDragDescription::makeDirDrag (drums.getFullPathName()), shared, false);
    EXPECT_TRUE (r.succeeded);
    EXPECT_TRUE (library.getChildFile ("Drums").isDirectory());

    // Out of the linked folder, copied: nothing is told.
    r = dnd.drop (filesDrag ({ shared.getChildFile ("Old.K417Preset") }), keys, true);
    EXPECT_TRUE (r.succeeded);
    EXPECT_EQ (keys.getChildFile ("Old.K417Preset").loadFileAsString(), "old");

    EXPECT_TRUE (dnd.isInterestedInFileDrag ({ downloads.getChildFile ("New.K417Preset").getFullPathName() }, shared));
    r = dnd.importFiles ({ downloads.getChildFile ("New.K417Preset").getFullPathName() }, shared);
    EXPECT_TRUE (r.succeeded);
    EXPECT_EQ (library.getChildFile ("New.K417Preset").loadFileAsString(), "new");

    // The linked folder itself moves as the link.
    EXPECT_TRUE (dnd.isInterestedInDragSource (PresetDragDescription::makeDirDrag (shared.getFullPathName()), keys));
    r = dnd.drop (PresetDragDescription::makeDirDrag (shared.getFullPathName()), keys, false);
    EXPECT_TRUE (r.succeeded);
    // Keys/Shared has to be a link still. The preset dropped earlier is found at the library's old
    // place, so the move did not carry the contents along.
    EXPECT_TRUE (keys.getChildFile ("Shared").isSymbolicLink());
    EXPECT_TRUE (library.getChildFile ("Bass.K417Preset").existsAsFile());

    // Three moves, in the order of the drops. The copy and the import between them add nothing.
    // New paths are told as the tree shows them, Shared/Bass.K417Preset, and not as the library's
    // path.
    EXPECT_EQ (
        told,
        juce::StringArray ({ "Bass.K417Preset>Shared/Bass.K417Preset", "Drums>Shared/Drums", "Shared>Keys/Shared" }));
}

// Presets from outside the tree reach the list through the favourites (an old
// settings file, a preset in a folder the tree does not show, a preset link
// that leads out of the tree). Dropped onto a tree folder they are copied in,
// as an import would copy them, with or without Shift: nothing outside the tree
// is ever moved, and nothing is told as moved.
TEST_F (PresetDragAndDropTest, PresetsFromOutsideTheTreeAreCopiedIn)
{
    // Three ways to be outside: this file lies beside the presets folder, the next one lies below
    // it but in a folder whose name starts with a dot, and the last is a link in the tree that
    // leads to a file outside.
    const auto far = base.getChildFile ("elsewhere/Far.K417Preset");
    ASSERT_TRUE (far.getParentDirectory().createDirectory());
    ASSERT_TRUE (far.replaceWithText ("far"));
    const auto hidden = preset (".hid/Hidden", "hidden");
    const auto secret = base.getChildFile ("Secret.K417Preset");
    ASSERT_TRUE (secret.replaceWithText ("secret"));
    const auto evil = root.getChildFile ("Evil.K417Preset");
    ASSERT_TRUE (secret.createSymbolicLink (evil, true));
    const auto bass = preset ("Bass", "bass");
    const auto keys = folder ("Keys");

    juce::StringArray told;
    dnd.onMoved = [&told] (const juce::File& from, const juce::File&) { told.add (from.getFileName()); };

    // Both passes expect the same outcome, because for these files a drop without Shift must copy
    // just as one with Shift does.
    for (const auto copy : { false, true })
    {
        SCOPED_TRACE (copy ? "with Shift" : "without Shift");
        // Each pass gets a folder of its own. In a shared one the second pass would find the three
        // names taken and fail.
        const auto target = folder (copy ? "Copied" : "Moved");
        ASSERT_TRUE (dnd.isInterestedInDragSource (filesDrag ({ far, hidden, evil }), target));
        const auto r = dnd.drop (filesDrag ({ far, hidden, evil }), target, copy);
        EXPECT_TRUE (r.succeeded);
        EXPECT_FALSE (r.hasMessage());
        EXPECT_EQ (target.getChildFile ("Far.K417Preset").loadFileAsString(), "far");
        EXPECT_EQ (target.getChildFile ("Hidden.K417Preset").loadFileAsString(), "hidden");
        // The copy holds the text of the file the link leads to and is a plain file, so it does
        // not depend on the link or on its target any more.
        EXPECT_EQ (target.getChildFile ("Evil.K417Preset").loadFileAsString(), "secret");
        EXPECT_FALSE (target.getChildFile ("Evil.K417Preset").isSymbolicLink());
    }

    // Read after both passes: the sources, the link among them, are still in place with their old
    // contents.
    EXPECT_EQ (far.loadFileAsString(), "far");
    EXPECT_EQ (hidden.loadFileAsString(), "hidden");
    EXPECT_TRUE (evil.isSymbolicLink());
    EXPECT_EQ (secret.loadFileAsString(), "secret");
    EXPECT_TRUE (told.isEmpty()) << told.joinIntoString (",");

    // A preset inside the tree still moves, and is told.
    const auto r = dnd.drop (filesDrag ({ bass, far }), keys, false);
    // Whether to move or copy is decided for each file, not for the drop as a whole: Bass moves
    // and is told, while Far in the same drop is copied and not told.
    EXPECT_TRUE (r.succeeded);
    EXPECT_FALSE (bass.exists());
    EXPECT_TRUE (far.existsAsFile());
    EXPECT_EQ (told.joinIntoString (","), "Bass.K417Preset");
}

// A preset or folder that is a symbolic link moves as the link, and still
// leads where it led before: a relative link is made again for its new place
// and stays relative, an absolute one moves as it is.
TEST_F (PresetDragAndDropTest, MovedLinksLeadWhereTheyLedBefore)
{
    namespace fs = std::filesystem;
    const auto x = preset ("Sub/x", "x");
    const auto a = folder ("a");
    preset ("a/p", "p");
    const auto library = base.getChildFile ("Library");
    ASSERT_TRUE (library.createDirectory());
    const auto own = library.getChildFile ("Own.K417Preset");
    ASSERT_TRUE (own.replaceWithText ("own"));
    const auto shared = root.getChildFile ("Shared");
    ASSERT_TRUE (library.createSymbolicLink (shared, true));
    // One level below the presets folder, so the text of a link from the presets folder no longer
    // fits here: "Sub/x.K417Preset" would be looked up as Sub2/Sub/x.K417Preset. It has to become
    // something like "../Sub/x.K417Preset".
    const auto target = folder ("Sub2");

    // text is what gets written into the link, relative or absolute, and leadsTo is the file or
    // folder it must reach before and after the move.
    struct Case
    {
        const char* what;
        juce::File link;
        std::string text;
        juce::File leadsTo;
    };
    // In the last row Shared leads to Library, so "Shared/.." is the folder that holds Library and
    // Presets, and the rest of the text reaches Sub/x.K417Preset. Shortening "Shared/.." as mere
    // text would give Presets/Presets/Sub, which does not exist.
    const Case cases[] = {
        { "relative preset link", root.getChildFile ("rel2.K417Preset"), "Sub/x.K417Preset", x },
        { "relative folder link", root.getChildFile ("relA"), "a", a },
        { "absolute preset link", root.getChildFile ("abs.K417Preset"), x.getFullPathName().toStdString(), x },
        { "relative link with a parent step", root.getChildFile ("Sub/up.K417Preset"), "../Sub/x.K417Preset", x },
        { "relative preset link in a linked library", shared.getChildFile ("mine.K417Preset"), "Own.K417Preset", own },
        // ".." after a linked folder climbs from where the link leads.
        { "relative link climbing out of a linked folder", root.getChildFile ("through.K417Preset"),
          "Shared/../Presets/Sub/x.K417Preset", x },
    };

    // Resolves all links and ".." steps to the real path, so a link and its target can be
    // compared. With the error code given, a path that cannot be resolved yields an empty path
    // instead of an exception.
    const auto canonical = [] (const juce::File& f)
    {
        std::error_code error;
        return fs::canonical (fs::path (f.getFullPathName().toStdString()), error);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Calls symlink directly, because createSymbolicLink writes the full path of its target
        // and could not make the relative links.
        ASSERT_EQ (symlink (c.text.c_str(), c.link.getFullPathName().toRawUTF8()), 0);
        // What the link leads to decides the kind of drag: a link to a folder is dragged as a
        // folder, a link to a preset as a file.
        const auto drag = c.leadsTo.isDirectory() ? PresetDragDescription::makeDirDrag (c.link.getFullPathName())
                                                  : filesDrag ({ c.link });
        ASSERT_TRUE (dnd.isInterestedInDragSource (drag, target));
        const auto r = dnd.drop (drag, target, false);
        EXPECT_TRUE (r.succeeded) << r.message;

        const auto moved = target.getChildFile (c.link.getFileName());
        // exists() follows the link and says no when its target is gone, so a broken link left at
        // the old place would go unnoticed without the second question.
        EXPECT_FALSE (c.link.exists() || c.link.isSymbolicLink());
        ASSERT_TRUE (moved.isSymbolicLink());
        EXPECT_EQ (canonical (moved), canonical (c.leadsTo));
        // Two paths that fail to resolve are both empty and would pass as equal above, so the path
        // must also be shown to have resolved.
        EXPECT_FALSE (canonical (moved).empty());
        // The text itself may change with the new place; what must stay is whether it is relative
        // or absolute.
        EXPECT_EQ (fs::read_symlink (moved.getFullPathName().toStdString()).is_relative(),
                   fs::path (c.text).is_relative());
    }

    // Reads through two of the moved links after all rows have run: a preset inside the linked
    // folder, and the one that came out of the library.
    EXPECT_EQ (target.getChildFile ("relA/p.K417Preset").loadFileAsString(), "p");
    EXPECT_EQ (target.getChildFile ("mine.K417Preset").loadFileAsString(), "own");
}
