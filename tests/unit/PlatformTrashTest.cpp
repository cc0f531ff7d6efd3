// The user's trash: items moved there keep what a desktop needs to put them
// back, and a move that can't be made leaves the item where it was.

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "processor/PlatformTrash.h"

#include <cstdlib>

namespace
{
    // Gives each test an empty folder inside the temporary home. Items to be moved are made in
    // "place", while the trash folders are made beside it, directly under base.
    class PlatformTrashTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            base = TestEnvironment::getHome().getChildFile ("trash-test");
            // Clears what an interrupted run may have left, since a leftover trash entry would
            // change the numbered names.
            base.deleteRecursively();
            ASSERT_TRUE (base.createDirectory());
            place = base.getChildFile ("place");
            ASSERT_TRUE (place.createDirectory());
        }

        void TearDown() override { base.deleteRecursively(); }

        // The name may include subfolders, which are created. EXPECT is used because the ASSERT
        // macros can't be used in a function that returns a value.
        juce::File makeFile (const juce::String& name, const juce::String& content = "bytes")
        {
            const auto f = place.getChildFile (name);
            EXPECT_TRUE (f.getParentDirectory().createDirectory());
            EXPECT_TRUE (f.replaceWithText (content));
            return f;
        }

        juce::File base, place;
    };
}

TEST_F (PlatformTrashTest, CreatesTheTrashFoldersAndWritesARestorableEntry)
{
    // Neither "missing" nor "Trash" exists yet, so the move has to create the whole chain, down to
    // files/ and info/.
    PlatformTrash trash (base.getChildFile ("missing/Trash"));
    const auto item = makeFile ("Bass Lead.K417Preset", "preset bytes");
    const auto before = juce::Time::getCurrentTime();

    const auto outcome = trash.moveToTrash (item);

    ASSERT_TRUE (outcome.moved);
    EXPECT_FALSE (item.exists());
    EXPECT_EQ (outcome.trashedItem, base.getChildFile ("missing/Trash/files/Bass Lead.K417Preset"));
    EXPECT_EQ (outcome.infoFile, base.getChildFile ("missing/Trash/info/Bass Lead.K417Preset.trashinfo"));
    EXPECT_EQ (outcome.trashedItem.loadFileAsString(), "preset bytes");

    juce::StringArray lines;
    lines.addLines (outcome.infoFile.loadFileAsString());
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[0], "[Trash Info]");
    // Only the spaces are replaced in the expected path: its slashes must stay unescaped.
    EXPECT_EQ (lines[1], "Path=" + item.getFullPathName().replace (" ", "%20"));
    ASSERT_TRUE (lines[2].startsWith ("DeletionDate="));

    // Local time, to the second, as the trash format has it.
    const auto date = lines[2].fromFirstOccurrenceOf ("=", false, false);
    // 19 characters is the length of "YYYY-MM-DDTHH:MM:SS", with the T at index 10.
    ASSERT_EQ (date.length(), 19);
    EXPECT_EQ (date[10], 'T');
    // Comparing as text works because the fields have fixed widths and run from year to second.
    // Equal is allowed, since both times may fall in the same second.
    EXPECT_GE (date, before.formatted ("%Y-%m-%dT%H:%M:%S"));

    // Restoring as a desktop does: the info names the place to go back to.
    const auto original = PlatformTrash::readOriginalPath (outcome.infoFile);
    EXPECT_EQ (original, item);
    ASSERT_TRUE (outcome.trashedItem.moveFileTo (original));
    EXPECT_EQ (item.loadFileAsString(), "preset bytes");
}

TEST_F (PlatformTrashTest, NamesTakenInTheTrashGetNumbers)
{
    PlatformTrash trash (base.getChildFile ("Trash"));
    juce::StringArray names;

    for (int i = 0; i < 3; ++i)
    {
        // Each round makes the same name again, which is free because the last file was moved
        // away. The contents "0", "1" and "2" show whether an earlier entry was overwritten.
        const auto outcome = trash.moveToTrash (makeFile ("Bass.K417Preset", juce::String (i)));
        ASSERT_TRUE (outcome.moved);
        names.add (outcome.trashedItem.getFileName());
        EXPECT_EQ (outcome.trashedItem.loadFileAsString(), juce::String (i));
        EXPECT_TRUE (outcome.infoFile.existsAsFile());
    }

    // Numbering starts at 2 and goes before the extension, so the file keeps its type.
    EXPECT_EQ (names, juce::StringArray ({ "Bass.K417Preset", "Bass.2.K417Preset", "Bass.3.K417Preset" }));

    // A file left in files/ without an info is not replaced either.
    ASSERT_TRUE (base.getChildFile ("Trash/files/Drums").createDirectory());
    const auto folder = place.getChildFile ("Drums");
    ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory());
    const auto outcome = trash.moveToTrash (folder);
    ASSERT_TRUE (outcome.moved);
    // A folder without an extension gets the number at the end, and its contents move with it.
    EXPECT_EQ (outcome.trashedItem.getFileName(), "Drums.2");
    EXPECT_TRUE (outcome.trashedItem.getChildFile ("Sub").isDirectory());
    EXPECT_FALSE (folder.exists());
}

TEST_F (PlatformTrashTest, PathsWithSpecialCharactersAreEscapedAndReadBack)
{
    PlatformTrash trash (base.getChildFile ("Trash"));
    // The literal is split because a hex escape takes in every hex digit after it: "\xb6ck" would
    // read the c as part of the number.
    const auto item = makeFile (juce::String::fromUTF8 ("R\xc3\xb6"
                                                        "ck 100% #1.K417Preset"));

    const auto outcome = trash.moveToTrash (item);
    ASSERT_TRUE (outcome.moved);

    const auto text = outcome.infoFile.loadFileAsString();
    // Escaping works on UTF-8 bytes, so the one letter becomes %C3%B6. The percent sign must
    // itself become %25, or reading the path back would take it for the start of an escape.
    EXPECT_TRUE (text.contains ("R%C3%B6ck%20100%25%20%231.K417Preset")) << text;
    EXPECT_EQ (PlatformTrash::readOriginalPath (outcome.infoFile), item);
}

TEST_F (PlatformTrashTest, FailureLeavesTheItemAndNoInfo)
{
    // A trash that can't be created: its parent is a file.
    const auto blocker = makeFile ("blocker");
    PlatformTrash blocked (blocker.getChildFile ("Trash"));
    const auto item = makeFile ("Keep.K417Preset", "keep");

    EXPECT_FALSE (blocked.moveToTrash (item).moved);
    EXPECT_EQ (item.loadFileAsString(), "keep");

    // Nothing to move.
    PlatformTrash trash (base.getChildFile ("Trash"));
    EXPECT_FALSE (trash.moveToTrash (place.getChildFile ("missing")).moved);
    EXPECT_FALSE (trash.moveToTrash (juce::File()).moved);

    // The trash never swallows itself or a folder holding it.
    ASSERT_TRUE (trash.moveToTrash (makeFile ("first")).moved);
    // base holds the trash, so this move would put a folder inside itself.
    EXPECT_FALSE (trash.moveToTrash (base).moved);
    EXPECT_FALSE (trash.moveToTrash (base.getChildFile ("Trash/files")).moved);
    EXPECT_TRUE (base.getChildFile ("Trash/files/first").existsAsFile());
    // Only "first" has an info file, so none of the refused moves into this trash left one behind.
    EXPECT_EQ (base.getChildFile ("Trash/info").getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PlatformTrashTest, HomeTrashFollowsTheDataHome)
{
    const auto* saved = std::getenv ("XDG_DATA_HOME");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const juce::String previous = saved != nullptr ? juce::String (saved) : juce::String();

    ::setenv ("XDG_DATA_HOME", base.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (PlatformTrash::getHomeTrashFolder(), base.getChildFile ("Trash"));

    ::setenv ("XDG_DATA_HOME", "relative/path", 1);
    // A relative data home is ignored, and the default below the user's home is used instead.
    EXPECT_EQ (PlatformTrash::getHomeTrashFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash"));

    // The variable belongs to the whole process, so it is put back for later tests. Unset and
    // empty are different states, hence the two branches.
    if (saved != nullptr)
        ::setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_DATA_HOME");

    // The test run's data home is inside the temporary home, never the real one.
    EXPECT_TRUE (PlatformTrash::getHomeTrashFolder().isAChildOf (TestEnvironment::getHome()));
}

TEST_F (PlatformTrashTest, RenameWithoutReplacingNeverReplaces)
{
    const auto a = makeFile ("a", "A");
    const auto b = makeFile ("b", "B");
    const auto emptyFolder = place.getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory());

    // A plain POSIX rename would silently replace b here. The next two calls cover an existing
    // folder as the target and a target whose parent doesn't exist.
    EXPECT_FALSE (PlatformTrash::renameWithoutReplacing (a, b));
    EXPECT_FALSE (PlatformTrash::renameWithoutReplacing (a, emptyFolder));
    EXPECT_FALSE (PlatformTrash::renameWithoutReplacing (emptyFolder, place.getChildFile ("missing/x")));
    EXPECT_EQ (a.loadFileAsString(), "A");
    EXPECT_EQ (b.loadFileAsString(), "B");
    EXPECT_TRUE (emptyFolder.isDirectory());

    // The new name differs only in letter case, so checking that "a" is gone needs a
    // case-sensitive file system.
    ASSERT_TRUE (PlatformTrash::renameWithoutReplacing (a, place.getChildFile ("A")));
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (place.getChildFile ("A").loadFileAsString(), "A");
}
