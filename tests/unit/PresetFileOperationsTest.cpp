// Save, rename, delete and new folder on a temporary presets tree: names,
// targets, clashes and failures, and that no operation touches a file it was
// not asked about.

#include <gtest/gtest.h>

#include "FileTestHelpers.h"
#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "presets/PresetFileOperations.h"
#include "processor/Identifiers.h"
#include "processor/PlatformTrash.h"
#include "processor/StateBytes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using FileTest::contentOf;
    using FileTest::sameBytes;

    // A trash that refuses every item, like one on another file system.
    class RefusingTrash : public PlatformTrash
    {
    public:
        using PlatformTrash::PlatformTrash;
        // Records the item and returns a default Outcome, which the delete tests expect to count
        // as a failure. Nothing on disk is touched, so a snapshot taken before must still match.
        Outcome moveToTrash (const juce::File& item) override
        {
            asked.add (item);
            return {};
        }
        // Lets a test prove that a delete got as far as the trash, rather than being refused
        // earlier.
        juce::Array<juce::File> asked;
    };

    // Makes a folder refuse new entries for as long as it lives, also for
    // root (which ignores permission bits): the immutable attribute there.
    class UnwritableFolder
    {
    public:
        // The lock can fail to take, so a test must look at made and skip when it is false;
        // otherwise its write would succeed and the test would fail for the wrong reason.
        explicit UnwritableFolder (const juce::File& f) : folder (f)
        {
            if (::geteuid() != 0)
            {
                // Mode 0555 removes only the right to add or remove entries. Listing and entering
                // still work, so names can be searched and snapshots taken while the folder is
                // locked.
                made = ::chmod (folder.getFullPathName().toRawUTF8(), 0555) == 0;
                return;
            }
            made = setImmutable (true);
        }
        // Has to run before the tree is deleted, because a locked folder can't be emptied. A local
        // in the test body is destroyed before TearDown, which gives that order.
        ~UnwritableFolder()
        {
            if (::geteuid() != 0)
                ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
            else if (made)
                setImmutable (false);
        }
        bool made = false;

    private:
        // Changes one attribute by reading all flags, setting or clearing the immutable bit and
        // writing them back, so the folder's other attributes stay as they were. False means that
        // opening, reading or writing failed.
        bool setImmutable (bool on)
        {
            const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
            if (fd < 0)
                return false;
            int flags = 0;
            auto ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            // The flags are written only if they could be read. After a failed read, flags would
            // be built from 0 and writing it would drop the other attributes.
            ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            ::close (fd);
            return ok;
        }
        juce::File folder;
    };

    // The block holds the UTF-8 bytes without the terminating zero, so its size is the size of the
    // text: "two" gives 3 bytes.
    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Every entry below a folder with its content, to show that nothing else changed.
    std::map<juce::String, juce::String> snapshot (const juce::File& folder)
    {
        // The keys are relative paths in a sorted map, so two snapshots compare with one ==
        // whatever order the directory was read in. Added, missing, renamed and altered entries
        // all make them differ.
        std::map<juce::String, juce::String> entries;
        for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            entries[e.getFile().getRelativePathFrom (folder)] =
                e.isDirectory() ? "<dir>" : e.getFile().loadFileAsString();
        return entries;
    }

    // Everything lives below base: the presets tree in root and, beside it, the trash. A snapshot
    // of base therefore also shows an item that landed in the trash, while one of root would not.
    class PresetFileOperationsTest : public ::testing::Test
    {
    protected:
        // Clears what an aborted earlier run may have left before building the tree. A failed
        // ASSERT in SetUp keeps the test body from running on a missing folder.
        void SetUp() override
        {
            base = TestEnvironment::getHome().getChildFile ("ops-test");
            base.deleteRecursively();
            root = base.getChildFile ("Presets");
            ASSERT_TRUE (root.createDirectory());
        }

        // deleteRecursively doesn't follow symbolic links by default. That matters for the test
        // which puts links to the home folder into the tree: the links go, not what they lead to.
        void TearDown() override { base.deleteRecursively(); }

        // A preset file holding a real state with the given note (none when empty).
        juce::File makePreset (const juce::String& relative, const juce::String& note = {})
        {
            // The extension is added to the text instead of being set through the File class,
            // which would take ".Lead" in "My.Lead" for an extension and replace it.
            const auto f = root.getChildFile (relative + presetExtension);
            // Making the parent allows names such as "Drums/Kick" without a makeFolder call first.
            // EXPECT is used because ASSERT can't be used in a function that returns a value.
            EXPECT_TRUE (f.getParentDirectory().createDirectory());
            juce::XmlElement xml (stateTypeName);
            auto* param = xml.createNewChildElement (paramTypeName);
            param->setAttribute (idPropertyName, qx_k417_rls_s);
            param->setAttribute (valuePropertyName, 3.0);
            // An empty note adds no element at all, so readNote is tested on a state without the
            // entry and not on one with an empty value.
            if (note.isNotEmpty())
            {
                auto* e = xml.createNewChildElement (extraTypeName);
                e->setAttribute (idPropertyName, qx_k417_presetnote);
                e->setAttribute (valuePropertyName, note);
            }
            juce::MemoryBlock bytes;
            StateBytes::write (xml, bytes);
            EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
            return f;
        }

        // createDirectory also succeeds when the folder is already there, so calling this for an
        // existing folder does no harm.
        juce::File makeFolder (const juce::String& relative)
        {
            const auto f = root.getChildFile (relative);
            EXPECT_TRUE (f.createDirectory());
            return f;
        }

        juce::File base, root;
        PlatformTrash trash { TestEnvironment::getHome().getChildFile ("ops-test/Trash") };
        // The members are built before SetUp runs, when root is still empty, so the path is
        // spelled out here and has to match the one SetUp puts together. trash is declared first
        // because ops is constructed with it.
        PresetFileOperations ops { TestEnvironment::getHome().getChildFile ("ops-test/Presets"), trash };
    };
}

//==============================================================================
TEST (LegalisePresetName, Table)
{
    // Two characters more than the 128 the table expects to be kept.
    const juce::String letters130 = juce::String::repeatedString ("a", 130);

    // Spaces and dots are stripped from both ends, also when mixed: ". .Lead . " gives "Lead", and
    // a name of nothing else becomes empty. Forbidden and control characters are dropped, not
    // replaced, so "a/b\c" becomes "abc" with no gap. A dot between other characters stays.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "  Bass  ", "Bass" },
        { "Lead.", "Lead" },
        { " . . ", "" },
        { "..", "" },
        { "a/b\\c", "abc" },
        { "Rock #1, @home", "Rock 1 home" },
        { "x:y?", "xy" },
        { letters130, juce::String::repeatedString ("a", 128) },
        { ".Lead", "Lead" },
        { ". .Lead . ", "Lead" },
        { "My.Lead", "My.Lead" },
        { "Tab\there\r\n", "Tabhere" },
        { "", "" },
    };

    for (const auto& [in, expected] : cases)
        EXPECT_EQ (legalisePresetName (in), expected) << "'" << in << "'";
}

//==============================================================================
TEST_F (PresetFileOperationsTest, SaveAsNumbersTakenNames)
{
    // The search only proposes a file and creates nothing. That is why "Bass(2)" is really written
    // before the second search, which can only then arrive at "Bass(3)".
    makePreset ("Bass");

    auto r = ops.findSaveAsTarget (root, "Bass");
    ASSERT_TRUE (r.succeeded);
    EXPECT_EQ (r.file.getFileName(), "Bass(2).K417Preset");
    ASSERT_TRUE (ops.writePreset (r.file, bytesOf ("two"), PresetFileOperations::WriteKind::saveAs).succeeded);

    // The typed name is cleaned before it is compared, so the spaces around "Bass" don't make it a
    // free name.
    r = ops.findSaveAsTarget (root, "  Bass ");
    EXPECT_EQ (r.file.getFileName(), "Bass(3).K417Preset");

    // A number already in brackets is counted on: "Pad(7)" is taken, so the result is "Pad(8)" and
    // not "Pad(7)(2)".
    makePreset ("Pad(7)");
    EXPECT_EQ (ops.findSaveAsTarget (root, "Pad(7)").file.getFileName(), "Pad(8).K417Preset");

    // A free name is used as it is, also with a dot inside.
    makePreset ("My");
    // With "My" present, this fails if ".Lead" is taken for an extension: the name would shrink to
    // "My" and be numbered.
    EXPECT_EQ (ops.findSaveAsTarget (root, "My.Lead").file.getFileName(), "My.Lead.K417Preset");
    EXPECT_EQ (ops.findSaveAsTarget (root, "New").file.getFileName(), "New.K417Preset");

    // A folder in the way counts as taken; a number too long to count on
    // starts a new bracket instead of overflowing.
    makeFolder ("Keys.K417Preset");
    EXPECT_EQ (ops.findSaveAsTarget (root, "Keys").file.getFileName(), "Keys(2).K417Preset");
    // Twenty nines are more than a 64-bit integer can hold, so the bracket is kept as plain text
    // and "(2)" goes behind it.
    makePreset ("Big(99999999999999999999)");
    EXPECT_EQ (ops.findSaveAsTarget (root, "Big(99999999999999999999)").file.getFileName(),
               "Big(99999999999999999999)(2).K417Preset");
}

TEST_F (PresetFileOperationsTest, LongestNamesTheFileSystemHoldsAreSaved)
{
    // 122 two-byte characters: with the extension 255 bytes, the limit of a name.
    const auto name = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 122);
    // 122 characters of 2 bytes make 244, and the 11 bytes of the extension bring that to 255. A
    // write that went through a temporary file named by lengthening the target's name would pass
    // the limit and fail here.
    for (const auto kind : { PresetFileOperations::WriteKind::saveAs, PresetFileOperations::WriteKind::overwrite })
    {
        const auto r = ops.findSaveAsTarget (root, name);
        ASSERT_TRUE (r.succeeded);
        // Makes sure the test really sits on the limit. If the extension or the cleaning of names
        // changes, the count has to be worked out again.
        ASSERT_EQ (r.file.getFileName().getNumBytesAsUTF8(), (size_t) 255);
        const auto written = ops.writePreset (r.file, bytesOf ("state"), kind);
        EXPECT_TRUE (written.succeeded) << written.message;
        EXPECT_TRUE (sameBytes (contentOf (r.file), bytesOf ("state")));
        // Frees the name for the second round, which would otherwise be offered a numbered one. It
        // also means that the overwrite round writes to a target that doesn't exist, and that must
        // succeed too.
        r.file.deleteFile();
    }
}

TEST_F (PresetFileOperationsTest, SaveTargetKeepsDotsAndAsksOnlyAboutThatFile)
{
    const auto my = makePreset ("My");
    const auto bass = makePreset ("Bass");
    bool ask = false;

    // ask is set by the call: true when the target is an existing preset that the user has to
    // agree to replace, false when the name is free.
    auto r = ops.checkSaveTarget (root, "Bass", ask);
    EXPECT_TRUE (r.succeeded);
    EXPECT_TRUE (ask);
    EXPECT_EQ (r.file, bass);

    // "My.Lead" is its own preset, never the existing "My".
    r = ops.checkSaveTarget (root, "My.Lead", ask);
    EXPECT_TRUE (r.succeeded);
    EXPECT_FALSE (ask);
    EXPECT_EQ (r.file, root.getChildFile ("My.Lead.K417Preset"));
    EXPECT_NE (r.file, my);

    r = ops.checkSaveTarget (root, "Lead.", ask);
    EXPECT_EQ (r.file.getFileName(), "Lead.K417Preset");
    EXPECT_FALSE (ask);
}

TEST_F (PresetFileOperationsTest, SaveRefusalsCarryTheirMessages)
{
    makePreset ("Keep");
    makeFolder ("Pad.K417Preset");
    const auto outside = base.getChildFile ("Outside");
    ASSERT_TRUE (outside.createDirectory());
    // Taken of base and not of root, so that a file written into Outside would show up as well.
    const auto before = snapshot (base);

    struct Case
    {
        juce::File folder;
        juce::String name;
        juce::String title, message;
    };
    // The first three rows fail on the folder and the last two on the name, so each message is
    // tested with the other input valid.
    const std::vector<Case> cases {
        { root.getChildFile ("Missing"), "Bass", "Save Preset", "Destination folder is invalid." },
        { outside, "Bass", "Save Preset", "Destination folder is invalid." },
        { juce::File(), "Bass", "Save Preset", "Destination folder is invalid." },
        { root, " . . ", "Save Preset", "Please enter a name." },
        { root, "", "Save Preset", "Please enter a name." },
    };

    for (const auto& c : cases)
    {
        // Starts as true, so the check after the loop proves that a refusal resets it. Only
        // checkSaveTarget receives ask; findSaveAsTarget has no question to put.
        bool ask = true;
        for (const auto& r : { ops.checkSaveTarget (c.folder, c.name, ask), ops.findSaveAsTarget (c.folder, c.name) })
        {
            EXPECT_FALSE (r.succeeded) << c.name;
            EXPECT_EQ (r.title, c.title);
            EXPECT_EQ (r.message, c.message);
        }
        EXPECT_FALSE (ask);
    }

    // A folder of the target's name is never replaced by a preset.
    bool ask = false;
    // The same clash has two outcomes: here a folder in the way is an error, while
    // findSaveAsTarget treats it as a taken name and numbers past it.
    const auto r = ops.checkSaveTarget (root, "Pad", ask);
    EXPECT_FALSE (r.succeeded);
    EXPECT_EQ (r.title, "Error whilst saving");
    EXPECT_EQ (r.message, "Couldn't overwrite the selected preset!");
    // writePreset is called directly, without checkSaveTarget, to show that it makes its own check
    // and doesn't rely on the caller having asked first.
    const auto w = ops.writePreset (root.getChildFile ("Pad.K417Preset"), bytesOf ("x"),
                                    PresetFileOperations::WriteKind::overwrite);
    EXPECT_FALSE (w.succeeded);
    EXPECT_EQ (w.message, "Couldn't overwrite the selected preset!");

    // Writes outside the presets tree are refused.
    EXPECT_FALSE (
        ops.writePreset (outside.getChildFile ("x.K417Preset"), bytesOf ("x"), PresetFileOperations::WriteKind::saveAs)
            .succeeded);
    // The path starts at root, but getChildFile resolves the "..", so it ends in Outside. Where a
    // path was built from doesn't count, only where it leads.
    EXPECT_FALSE (ops.writePreset (root.getChildFile ("../Outside/x.K417Preset"), bytesOf ("x"),
                                   PresetFileOperations::WriteKind::saveAs)
                      .succeeded);

    // Also fails if a refused write leaves a partial or temporary file behind.
    EXPECT_EQ (snapshot (base), before);
}

TEST_F (PresetFileOperationsTest, OverwriteWritesExactlyTheStateBytes)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    // makePreset stores 3.0 for this parameter, so with 7 the processor's state differs from what
    // the target file holds before the overwrite.
    setPlain (*processor, qx_k417_rls_s, 7.0f);
    const auto target = makePreset ("Drums/Punchy");

    juce::MemoryBlock state;
    processor->copyStateToMemory (state);
    // withPresetName works on a copy of the state bytes and leaves the processor alone. The name
    // is the path below the presets folder, with "/" between folders and without the extension.
    const auto bytes = PresetFileOperations::withPresetName (state, ops.relativePresetName (target));
    EXPECT_EQ (ops.relativePresetName (target), "Drums/Punchy");

    // What the file gets is what the state holds once it names this preset.
    processor->setStateChildValue ("Drums/Punchy", "qx_k417_presetname", extraTypeName);
    juce::MemoryBlock named;
    processor->copyStateToMemory (named);
    // Equal bytes mean that the edited copy has the name entry in the same place and form as the
    // processor's own state, not merely the same content.
    EXPECT_TRUE (sameBytes (bytes, named));

    // Named again: the entry is changed, not added twice.
    EXPECT_TRUE (sameBytes (PresetFileOperations::withPresetName (named, "Drums/Punchy"), named));

    const auto r = ops.writePreset (target, bytes, PresetFileOperations::WriteKind::overwrite);
    ASSERT_TRUE (r.succeeded);
    EXPECT_EQ (r.file, target);
    EXPECT_TRUE (sameBytes (contentOf (target), named));

    // An empty block is the sign for bytes that can't be read as a state. A caller has to test for
    // it before writing the result to a file.
    EXPECT_TRUE (PresetFileOperations::withPresetName (bytesOf ("no state"), "x").isEmpty());
}

TEST (PresetFileBytes, SavedBytesHoldTheMarkerClear)
{
    // Builds the bytes of a small state with one parameter followed by the given children. Input
    // and expected output go through the same writer, so any difference comes from the function
    // under test.
    const auto state = [] (const juce::String& children)
    {
        const auto xml = juce::parseXML ("<K417><PARAM id=\"qx_k417_out_s\" value=\"1.0\"/>" + children + "</K417>");
        juce::MemoryBlock bytes;
        StateBytes::write (*xml, bytes);
        return bytes;
    };
    const juce::String lit = "<EXTRA id=\"qx_k417_reddotstate\" value=\"1\"/>";
    const juce::String clear = "<EXTRA id=\"qx_k417_reddotstate\" value=\"0\"/>";
    const juce::String named = "<EXTRA id=\"qx_k417_presetname\" value=\"Bass\"/>";

    struct Case
    {
        juce::String before, after;
    };
    const Case cases[] = {
        { lit, clear },                 // lit: cleared
        { clear, clear },               // already clear
        { named, named + clear },       // none: one appended, as the state gets one
        { lit + named, clear + named }, // only the marker changes
    };

    // The comparison is by bytes, so order counts: for lit + named the marker has to be changed in
    // its place, giving clear + named, and must not be removed and appended at the end.
    for (const auto& c : cases)
        EXPECT_TRUE (sameBytes (PresetFileOperations::withMarkerClear (state (c.before)), state (c.after))) << c.before;

    EXPECT_TRUE (PresetFileOperations::withMarkerClear (bytesOf ("no state")).isEmpty());
}

TEST_F (PresetFileOperationsTest, UnwritableFolderFailsAndChangesNothing)
{
    const auto folder = makeFolder ("Locked");
    makePreset ("Locked/Bass");
    makePreset ("Other");
    // The presets and the snapshot have to be made before the lock, as nothing can be added to the
    // folder afterwards.
    const auto before = snapshot (base);

    UnwritableFolder locked (folder);
    if (! locked.made)
        GTEST_SKIP() << "this file system can't lock a folder";

    // Choosing a name only reads the folder, so this succeeds under the lock. The failure must
    // come from the write.
    const auto target = ops.findSaveAsTarget (folder, "Bass");
    ASSERT_TRUE (target.succeeded);
    EXPECT_EQ (target.file.getFileName(), "Bass(2).K417Preset");

    const auto r = ops.writePreset (target.file, bytesOf ("state"), PresetFileOperations::WriteKind::saveAs);
    EXPECT_FALSE (r.succeeded);
    EXPECT_EQ (r.title, "Save Preset");
    EXPECT_EQ (r.message, "Couldn't write the preset file.");

    // The lock covers the folder's entries, not the content of "Bass" itself, which could still be
    // changed in place. The expected failure therefore relies on an overwrite needing a new entry
    // in the folder.
    const auto o = ops.writePreset (folder.getChildFile ("Bass.K417Preset"), bytesOf ("state"),
                                    PresetFileOperations::WriteKind::overwrite);
    EXPECT_FALSE (o.succeeded);
    EXPECT_EQ (o.title, "Error whilst saving");

    EXPECT_EQ (snapshot (base), before);
}

//==============================================================================
TEST_F (PresetFileOperationsTest, RenamePresetTable)
{
    struct Case
    {
        // Several names are separated by "|", so "Bass|My" creates two presets.
        juce::String existing;       // presets in the folder before
        juce::String from, to, note; // rename from into to with the note
        juce::String message;        // expected message, empty for success
        juce::StringArray after;     // file names afterwards
    };

    // The row with "Bass|bass" needs a file system that tells letter case apart. Changing only the
    // case is allowed when no other file has the new spelling (row one) and is a clash when one
    // does (row two). In the last row " . " cleans to nothing, so the file keeps its name and no
    // message comes.
    const std::vector<Case> cases {
        { "Bass", "Bass", "bass", "", "", { "bass" } },
        { "Bass|bass", "Bass", "bass", "", "A file with that name already exists.", { "Bass", "bass" } },
        { "Bass|Lead", "Bass", "Lead", "", "A file with that name already exists.", { "Bass", "Lead" } },
        { "Bass", "Bass", "  Fat Bass. ", "", "", { "Fat Bass" } },
        { "Bass", "Bass", "My.Lead", "", "", { "My.Lead" } },
        { "Bass|My", "Bass", "My.Lead", "", "", { "My", "My.Lead" } },
        { "Bass", "Bass", " . ", "", "", { "Bass" } },
    };

    for (const auto& c : cases)
    {
        // Each row starts from an empty tree, so files renamed by one row can't clash with names
        // in the next.
        base.deleteRecursively();
        ASSERT_TRUE (root.createDirectory());
        juce::StringArray existing;
        existing.addTokens (c.existing, "|", {});
        for (const auto& name : existing)
            makePreset (name, name + " note");

        const auto from = root.getChildFile (c.from + presetExtension);
        const auto before = contentOf (from);
        // Passes the note the preset already has, so the rename is the only change asked for.
        const auto r = ops.renamePreset (from, c.to, c.from + " note");

        EXPECT_EQ (r.message, c.message) << c.from << " -> " << c.to;
        if (c.message.isNotEmpty())
        {
            EXPECT_EQ (r.title, "Rename Preset");
            EXPECT_TRUE (sameBytes (contentOf (from), before));
        }

        juce::StringArray names;
        // Folders are listed too, so stray entries of either kind are noticed. Only the last
        // extension is cut, which leaves "My.Lead" whole.
        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileNameWithoutExtension());
        // Directory order isn't defined, so both lists are sorted before comparing. false means
        // letter case counts, which gives "Bass" and "bass" a fixed order.
        names.sort (false);
        auto expected = c.after;
        expected.sort (false);
        EXPECT_EQ (names, expected) << c.from << " -> " << c.to;

        // The others keep their own notes.
        for (const auto& name : existing)
        {
            if (name != c.from)
            {
                EXPECT_EQ (PresetFileOperations::readNote (root.getChildFile (name + presetExtension)), name + " note");
            }
        }
    }
}

TEST_F (PresetFileOperationsTest, RenameCarriesTheNoteAndNoteOnlyRenameKeepsTheFile)
{
    const auto lead = makePreset ("My.Lead", "old");
    // Stands next to "My.Lead" as the file that would be hit if the part after the dot were lost
    // on the way. Its note has to stay "mine".
    const auto my = makePreset ("My", "mine");

    // The same name with another note: only the note inside changes.
    auto r = ops.renamePreset (lead, "My.Lead", "new note");
    EXPECT_TRUE (r.succeeded);
    EXPECT_TRUE (r.changed);
    EXPECT_EQ (r.file, lead);
    EXPECT_EQ (PresetFileOperations::readNote (lead), "new note");
    EXPECT_EQ (PresetFileOperations::readNote (my), "mine");

    // Same name, same note: nothing happens.
    const auto before = contentOf (lead);
    // Success with changed false is how a caller learns that there was nothing to do.
    r = ops.renamePreset (lead, "My.Lead", "new note");
    EXPECT_TRUE (r.succeeded);
    EXPECT_FALSE (r.changed);
    EXPECT_TRUE (sameBytes (contentOf (lead), before));

    // A new name takes the note along, changed or cleared.
    r = ops.renamePreset (lead, "Lead 2", "moved note");
    ASSERT_TRUE (r.succeeded);
    EXPECT_EQ (r.file, root.getChildFile ("Lead 2.K417Preset"));
    EXPECT_FALSE (lead.exists());
    EXPECT_EQ (PresetFileOperations::readNote (r.file), "moved note");

    // Passing r.file while assigning to r is fine: the call has finished before its result
    // replaces the old one.
    r = ops.renamePreset (r.file, "Lead 3", "");
    ASSERT_TRUE (r.succeeded);
    EXPECT_EQ (PresetFileOperations::readNote (r.file), "");
    // Clearing a note must take the whole entry out of the state. An entry with an empty value
    // would also read as "", so the text is searched for the id as well.
    EXPECT_FALSE (juce::String::createStringFromData (contentOf (r.file).getData(), (int) contentOf (r.file).getSize())
                      .contains (qx_k417_presetnote));
}

// A note that can't be stored fails the rename with its message: when only
// the note changes, nothing changed; after a real rename the file keeps its
// new name and the message still comes.
TEST_F (PresetFileOperationsTest, NoteFailuresOfARenameAreReported)
{
    const auto raw = root.getChildFile ("Raw.K417Preset");
    ASSERT_TRUE (raw.replaceWithText ("not a state, so no note can go in"));

    auto r = ops.renamePreset (raw, "Raw", "a note");
    EXPECT_FALSE (r.succeeded);
    EXPECT_FALSE (r.changed);
    EXPECT_EQ (r.title, "Rename Preset");
    EXPECT_EQ (r.message, "Could not rename preset.");
    EXPECT_TRUE (raw.existsAsFile());

    // succeeded and a message come together here, so a caller that shows messages only on failure
    // would lose this one. The new path in r.file is valid all the same.
    r = ops.renamePreset (raw, "Cooked", "a note");
    EXPECT_TRUE (r.succeeded);
    EXPECT_EQ (r.file, root.getChildFile ("Cooked.K417Preset"));
    EXPECT_TRUE (r.file.existsAsFile());
    EXPECT_FALSE (raw.exists());
    EXPECT_EQ (r.title, "Rename Preset");
    EXPECT_EQ (r.message, "Could not rename preset.");

    // Without a note to store, nothing is reported.
    r = ops.renamePreset (r.file, "Done", "");
    EXPECT_TRUE (r.succeeded);
    EXPECT_FALSE (r.hasMessage());
}

// In the presets folder every letter case of "Default" is the Default name:
// Save asks about the Default preset that is there, Save as numbers past it,
// Rename clashes with it; none makes a second Default beside the first.
TEST_F (PresetFileOperationsTest, EveryCaseOfDefaultInThePresetsFolderIsTheDefaultName)
{
    for (const juce::String existing : { "Default", "DEFAULT", "" })
    {
        base.deleteRecursively();
        ASSERT_TRUE (root.createDirectory());
        // With no Default present, def is the file a save should create: whatever case is typed,
        // the spelling on disk is "Default".
        const auto def = existing.isEmpty() ? root.getChildFile ("Default.K417Preset") : makePreset (existing);
        const auto bass = makePreset ("Bass");

        for (const juce::String typed : { "default", "DEFAULT", "Default" })
        {
            const auto where = existing + " / " + typed;
            bool ask = false;
            auto r = ops.checkSaveTarget (root, typed, ask);
            EXPECT_TRUE (r.succeeded) << where;
            // An existing preset keeps its spelling: typing "default" when "DEFAULT" is there
            // leads to the "DEFAULT" file.
            EXPECT_EQ (r.file, def) << where;
            EXPECT_EQ (ask, existing.isNotEmpty()) << where;

            r = ops.findSaveAsTarget (root, typed);
            // The numbered name uses the fixed spelling as well, so "DEFAULT" on disk and
            // "default" typed still give "Default(2)".
            EXPECT_EQ (r.file, existing.isEmpty() ? def : root.getChildFile ("Default(2).K417Preset")) << where;

            // Without an existing Default the rename would succeed and use up bass in the first
            // pass, so that case is tested once, after the loop.
            if (existing.isNotEmpty())
            {
                r = ops.renamePreset (bass, typed, "");
                EXPECT_FALSE (r.succeeded) << where;
                EXPECT_EQ (r.message, "A file with that name already exists.") << where;
                EXPECT_TRUE (bass.existsAsFile()) << where;
            }
        }

        if (existing.isEmpty())
        {
            const auto r = ops.renamePreset (bass, "default", "");
            EXPECT_TRUE (r.succeeded);
            EXPECT_EQ (r.file, def);
        }

        // Counts by the same case-blind rule, so a second file in another spelling would make this
        // 2. In the round that starts without a Default, the one found is the renamed "Bass".
        int defaults = 0;
        for (const auto& e : juce::RangedDirectoryIterator (root, false, "*", juce::File::findFiles))
            defaults += PresetFileOperations::isDefaultPresetName (e.getFile()) ? 1 : 0;
        EXPECT_EQ (defaults, 1) << existing;
    }
}

TEST_F (PresetFileOperationsTest, RenameRefusesDefaultFoldersInTheWayAndOutsiders)
{
    const auto def = makePreset ("default");
    // Default is protected against renaming in subfolders too, and in any letter case.
    const auto sub = makePreset ("Sub/DEFAULT");
    const auto bass = makePreset ("Bass");
    makeFolder ("Pad.K417Preset");
    const auto outside = base.getChildFile ("Outside.K417Preset");
    ASSERT_TRUE (outside.replaceWithText ("x"));
    const auto before = snapshot (base);

    EXPECT_FALSE (ops.renamePreset (def, "Other", "").succeeded);
    EXPECT_FALSE (ops.renamePreset (sub, "Other", "").succeeded);
    EXPECT_FALSE (ops.renamePreset (outside, "Other", "").succeeded);
    // A source that no longer exists is refused like the others.
    EXPECT_FALSE (ops.renamePreset (root.getChildFile ("Missing.K417Preset"), "Other", "").succeeded);

    const auto r = ops.renamePreset (bass, "Pad", "");
    EXPECT_EQ (r.message, "A file with that name already exists.");
    EXPECT_TRUE (root.getChildFile ("Pad.K417Preset").isDirectory());

    EXPECT_EQ (snapshot (base), before);
}

TEST_F (PresetFileOperationsTest, RenameFolderTable)
{
    const auto drums = makeFolder ("Drums");
    makePreset ("Drums/Kick");
    makeFolder ("Keys");
    makeFolder ("keys");
    // A plain file also blocks a folder name. The message speaks of a folder all the same, and the
    // file must keep its content.
    ASSERT_TRUE (root.getChildFile ("Notes").replaceWithText ("a file"));

    auto r = ops.renameFolder (drums, "Keys");
    EXPECT_EQ (r.title, "Rename Folder");
    EXPECT_EQ (r.message, "A folder with that name already exists.");
    r = ops.renameFolder (drums, "Notes");
    EXPECT_EQ (r.message, "A folder with that name already exists.");
    EXPECT_EQ (root.getChildFile ("Notes").loadFileAsString(), "a file");

    // Letter case only: done when no other folder has that spelling.
    r = ops.renameFolder (drums, "DRUMS");
    ASSERT_TRUE (r.succeeded);
    EXPECT_EQ (r.file, root.getChildFile ("DRUMS"));
    EXPECT_TRUE (r.file.getChildFile ("Kick.K417Preset").existsAsFile());
    // Holds only where letter case counts; elsewhere the old spelling would still find the renamed
    // folder. The "Keys" and "keys" pair depends on the same.
    EXPECT_FALSE (drums.exists());

    // ... and refused when a distinct one has it.
    r = ops.renameFolder (root.getChildFile ("Keys"), "keys");
    EXPECT_EQ (r.message, "A folder with that name already exists.");
    EXPECT_TRUE (root.getChildFile ("Keys").isDirectory());
    EXPECT_TRUE (root.getChildFile ("keys").isDirectory());

    // Nothing for the presets folder, an unchanged or empty name.
    EXPECT_FALSE (ops.renameFolder (root, "Other").succeeded);
    EXPECT_FALSE (ops.renameFolder (root.getChildFile ("DRUMS"), "DRUMS").hasMessage());
    // " .. " cleans to an empty name, which is treated like an unchanged one: no rename and no
    // message.
    EXPECT_FALSE (ops.renameFolder (root.getChildFile ("DRUMS"), " .. ").hasMessage());
    EXPECT_TRUE (root.isDirectory());
    EXPECT_TRUE (root.getChildFile ("DRUMS").isDirectory());
}

//==============================================================================
TEST_F (PresetFileOperationsTest, DeleteQuestions)
{
    const auto empty = makeFolder ("Empty");
    const auto holder = makeFolder ("Holder");
    makeFolder ("Holder/Inner");
    const auto hidden = makeFolder ("Hidden");
    // A hidden file alone makes the folder count as not empty, so the user is warned about content
    // a file manager may not show.
    ASSERT_TRUE (hidden.getChildFile (".keep").replaceWithText (""));

    EXPECT_EQ (PresetFileOperations::deleteFolderQuestion (empty), "Delete folder 'Empty'?");
    EXPECT_EQ (PresetFileOperations::deleteFolderQuestion (holder), "Delete folder 'Holder'? \r It is not empty");
    // Character 13 is the carriage return between question and warning. "Delete folder " has 14
    // characters, 'Holder' with its quotes 8, then come "?" and a space, which puts it at index
    // 24.
    EXPECT_EQ (PresetFileOperations::deleteFolderQuestion (holder).indexOfChar (13), 24);
    EXPECT_EQ (PresetFileOperations::deleteFolderQuestion (hidden), "Delete folder 'Hidden'? \r It is not empty");
    EXPECT_EQ (PresetFileOperations::deletePresetQuestion (root.getChildFile ("My.Lead.K417Preset")),
               "Delete preset 'My.Lead'?");
}

TEST_F (PresetFileOperationsTest, DeleteMovesToTheTrashAndCanBeRestored)
{
    const auto bass = makePreset ("Bass", "note");
    const auto bytes = contentOf (bass);

    const auto r = ops.deletePreset (bass);
    ASSERT_TRUE (r.succeeded);
    EXPECT_FALSE (bass.exists());

    // The trash keeps two parts per item: the item under files and a note of where it came from
    // under info, named after it with ".trashinfo" added.
    const auto info = base.getChildFile ("Trash/info/Bass.K417Preset.trashinfo");
    ASSERT_TRUE (info.existsAsFile());
    EXPECT_EQ (PlatformTrash::readOriginalPath (info), bass);
    // Restores by hand, as a file manager would: the stored file goes back to the recorded path
    // and has to be identical.
    ASSERT_TRUE (base.getChildFile ("Trash/files/Bass.K417Preset").moveFileTo (bass));
    EXPECT_TRUE (sameBytes (contentOf (bass), bytes));

    const auto folder = makeFolder ("Drums");
    makePreset ("Drums/Kick");
    ASSERT_TRUE (ops.deleteFolder (folder).succeeded);
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (base.getChildFile ("Trash/files/Drums/Kick.K417Preset").existsAsFile());
}

TEST_F (PresetFileOperationsTest, DeleteNeverRemovesTheDefaultTheRootOrAnythingWhenTheTrashFails)
{
    RefusingTrash refusing (base.getChildFile ("Trash"));
    // A second object on the same tree whose trash always refuses, while ops keeps the working
    // one. refusing has to be declared first because failing is constructed with it.
    PresetFileOperations failing (root, refusing);

    for (const auto& name : { "Default", "default", "DEFAULT", "Sub/dEfAuLt" })
        makePreset (name);
    const auto bass = makePreset ("Bass");
    const auto folder = makeFolder ("Drums");
    makePreset ("Drums/Kick");
    const auto before = snapshot (base);

    // Uses the working trash, so these refusals can't be blamed on it. They come without a
    // message, unlike a delete that the trash turns down.
    for (const auto& name : { "Default", "default", "DEFAULT", "Sub/dEfAuLt" })
    {
        const auto r = ops.deletePreset (root.getChildFile (juce::String (name) + presetExtension));
        EXPECT_FALSE (r.succeeded);
        EXPECT_FALSE (r.hasMessage());
    }
    EXPECT_FALSE (ops.deleteFolder (root).succeeded);
    EXPECT_EQ (snapshot (base), before);

    // The trash refuses: the item stays and the user is told.
    auto r = failing.deletePreset (bass);
    EXPECT_FALSE (r.succeeded);
    EXPECT_EQ (r.title, "Delete Preset");
    EXPECT_EQ (r.message, "The preset could not be moved to the trash.");
    r = failing.deleteFolder (folder);
    EXPECT_FALSE (r.succeeded);
    EXPECT_EQ (r.title, "Delete Folder");
    EXPECT_EQ (r.message, "The folder could not be moved to the trash.");
    // One request for each of the two deletes: both reached the trash, and neither was tried again
    // after the refusal.
    EXPECT_EQ (refusing.asked.size(), 2);

    EXPECT_EQ (snapshot (base), before);
}

// Links inside the presets folder that lead to it or above it: the presets
// folder and its ancestors are never renamed, trashed or written into through
// them, however they are reached.
TEST_F (PresetFileOperationsTest, NothingAboveThePresetsFolderIsReachedThroughALink)
{
    makePreset ("Drums/Kick");
    const auto home = TestEnvironment::getHome();
    // The object called on is the target and the argument is the link to create, so "home" inside
    // the presets folder leads up to the home folder. The three links form loops, which is why the
    // end of this test looks at single folder levels and takes no recursive snapshot.
    ASSERT_TRUE (home.createSymbolicLink (root.getChildFile ("home"), true));
    ASSERT_TRUE (base.createSymbolicLink (root.getChildFile ("Drums/up"), true));
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("self"), true));

    // The paths lead to folders above the tree, to the presets folder itself or, as with
    // "self/Drums", back to an ordinary folder inside it. The last kind is refused too, because
    // the way there goes through a link.
    const juce::File reached[] = {
        root.getChildFile ("home/ops-test"),
        root.getChildFile ("home/ops-test/Presets"),
        root.getChildFile ("home/ops-test/Presets/Drums"),
        root.getChildFile ("Drums/up"),
        root.getChildFile ("Drums/up/Presets"),
        root.getChildFile ("self"),
        root.getChildFile ("self/Drums"),
        root.getChildFile ("home"),
    };
    for (const auto& folder : reached)
    {
        SCOPED_TRACE (folder.getFullPathName());
        // Proves that the link works. A path that led nowhere would be refused for being missing,
        // and the checks below would show nothing.
        ASSERT_TRUE (folder.isDirectory());
        EXPECT_FALSE (ops.isInsideTree (folder));
        EXPECT_FALSE (ops.renameFolder (folder, "Renamed").succeeded);
        EXPECT_FALSE (ops.deleteFolder (folder).succeeded);
        EXPECT_FALSE (ops.createNewFolder (folder).succeeded);
        bool ask = false;
        EXPECT_FALSE (ops.checkSaveTarget (folder, "Saved", ask).succeeded);
        EXPECT_FALSE (ops.findSaveAsTarget (folder, "Saved").succeeded);
        // For "self" this is the real "Kick" reached through the link, so the refusal protects an
        // existing file. For "Drums/up" it names a file in base that doesn't exist.
        const auto kick = folder.getChildFile ("Drums/Kick.K417Preset");
        EXPECT_FALSE (ops.deletePreset (kick).succeeded);
        EXPECT_FALSE (ops.renamePreset (kick, "Snare", "").succeeded);
    }

    EXPECT_TRUE (root.getChildFile ("Drums/Kick.K417Preset").existsAsFile());
    EXPECT_FALSE (base.getChildFile ("Trash/files").exists());
    EXPECT_TRUE (root.getChildFile ("home").isSymbolicLink());
    EXPECT_TRUE (root.getChildFile ("self").isSymbolicLink());
    // The three are "Drums", "home" and "self". The one entry in base is the presets folder, so no
    // trash was made and nothing was renamed beside it.
    EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 3);
    EXPECT_EQ (base.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

//==============================================================================
TEST_F (PresetFileOperationsTest, NewFolderNumbersAndNests)
{
    makeFolder ("New Folder");
    makeFolder ("New Folder (2)");

    // Takes the first free number: the plain name and "(2)" exist, so "(3)" follows. Folders have
    // a space before the bracket, presets don't.
    auto r = ops.createNewFolder (root);
    ASSERT_TRUE (r.succeeded);
    EXPECT_EQ (r.file, root.getChildFile ("New Folder (3)"));
    EXPECT_TRUE (r.file.isDirectory());

    // The new folder becomes the parent of the next one.
    const auto nested = ops.createNewFolder (r.file);
    ASSERT_TRUE (nested.succeeded);
    EXPECT_EQ (nested.file, root.getChildFile ("New Folder (3)/New Folder"));

    // A missing parent inside the tree is made first; none outside it.
    EXPECT_EQ (ops.createNewFolder (root.getChildFile ("Gone")).file, root.getChildFile ("Gone/New Folder"));

    const auto outside = base.getChildFile ("Outside");
    r = ops.createNewFolder (outside);
    EXPECT_FALSE (r.succeeded);
    EXPECT_EQ (r.title, "New Folder");
    EXPECT_EQ (r.message, "Could not create the folder.");
    // The folder must be refused before any missing parent is made, or the failed call would leave
    // an empty "Outside" behind.
    EXPECT_FALSE (outside.exists());
    EXPECT_FALSE (ops.createNewFolder (root.getChildFile ("../Outside")).succeeded);
    EXPECT_FALSE (outside.exists());
}

TEST_F (PresetFileOperationsTest, NewFolderFailureIsReported)
{
    const auto folder = makeFolder ("Locked");
    // Lives until the test body ends, so the folder is unlocked again by the time TearDown deletes
    // the tree, also when the test is skipped.
    UnwritableFolder locked (folder);
    if (! locked.made)
        GTEST_SKIP() << "this file system can't lock a folder";

    const auto r = ops.createNewFolder (folder);
    EXPECT_FALSE (r.succeeded);
    EXPECT_EQ (r.message, "Could not create the folder.");
}

TEST_F (PresetFileOperationsTest, NotesAreReadAndWrittenInsideTheFile)
{
    const auto f = makePreset ("Bass");
    EXPECT_EQ (PresetFileOperations::readNote (f), "");

    ASSERT_TRUE (PresetFileOperations::writeNote (f, "warm"));
    EXPECT_EQ (PresetFileOperations::readNote (f), "warm");
    // The second write meets an existing entry and must replace its value, where the first had to
    // add one.
    ASSERT_TRUE (PresetFileOperations::writeNote (f, "warmer"));
    EXPECT_EQ (PresetFileOperations::readNote (f), "warmer");

    const auto text = juce::String::createStringFromData (contentOf (f).getData(), (int) contentOf (f).getSize());
    // First and last position are the same only when the id occurs once, so a second entry added
    // by the second write would be caught even if readNote returned the right text.
    EXPECT_EQ (text.indexOf (qx_k417_presetnote), text.lastIndexOf (qx_k417_presetnote));

    ASSERT_TRUE (PresetFileOperations::writeNote (f, ""));
    EXPECT_EQ (PresetFileOperations::readNote (f), "");

    // Not a state: nothing is read or written.
    const auto junk = root.getChildFile ("Junk.K417Preset");
    ASSERT_TRUE (junk.replaceWithText ("junk"));
    // A false return goes with an untouched file: the content has to be recognised as a state
    // before anything is written back.
    EXPECT_FALSE (PresetFileOperations::writeNote (junk, "x"));
    EXPECT_EQ (junk.loadFileAsString(), "junk");
}
