// The presets folder, the preset file rules and the Default preset that every
// new instance (outside AAX) writes when missing and loads.

#include <gtest/gtest.h>

#include "FileTestHelpers.h"
#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "presets/PresetList.h"
#include "processor/CheckedXml.h"
#include "processor/Identifiers.h"
#include "processor/StateBytes.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using FileTest::contentOf;
    using FileTest::sameBytes;
    using FileTest::textOf;

    // Builds the path anew on each call and touches no disk. The documents directory must lie
    // below the test home, as the path "home/Documents/Quorix" in a later test assumes.
    juce::File presetsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
            .getChildFile ("Quorix/K417 VRT Tavro/Presets");
    }

    // Creates parent folders as needed. An ASSERT that fails here returns from this helper only,
    // so the calling test records the failure but carries on.
    void write (const juce::File& f, const juce::MemoryBlock& b)
    {
        ASSERT_TRUE (f.getParentDirectory().createDirectory());
        // The empty case needs create(), because replaceWithData() with zero bytes deletes the
        // file instead of leaving an empty one. create() keeps the content of a file that already
        // exists, so an empty block gives an empty file only where none was before.
        if (b.isEmpty())
            ASSERT_TRUE (f.create());
        else
            ASSERT_TRUE (f.replaceWithData (b.getData(), b.getSize()));
    }

    // A preset holding non-default values, as another instance saved it.
    juce::MemoryBlock savedPreset (float release)
    {
        // The AAX type matters: such an instance neither writes nor loads the Default preset on
        // construction, so this helper can run before a test sets up its own Default file without
        // disturbing it.
        auto other = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
        setPlain (*other, qx_k417_rls_s, release);
        // A name other than "Default" lets a test tell this preset from the one an instance writes
        // by itself.
        other->setStateChildValue ("Mine", "qx_k417_presetname", extraTypeName);
        juce::MemoryBlock b;
        other->copyStateToMemory (b);
        return b;
    }

    // Reads the plain value, not the normalised 0 to 1 one, so it compares directly with what
    // savedPreset() was given. An instance that loaded no other preset gives 40.
    float release (PluginProcessor& p) { return p.getValueTreeState().getRawParameterValue (qx_k417_rls_s)->load(); }

    juce::StringArray namesOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getRelativePathFrom (presetsFolder()));
        // The order in which a directory is walked is not fixed, so the names are sorted, with
        // case taken into account, to make comparison with a literal list possible.
        names.sort (false);
        return names;
    }

    // Each test starts from a wiped home, so no presets folder, preset or link is left over from
    // the test before. Tests that loop over several set-ups must wipe again themselves.
    class PresetListTest : public ::testing::Test
    {
    protected:
        void SetUp() override { TestEnvironment::wipeHome(); }
        juce::File defaultFile() const { return presetsFolder().getChildFile ("Default.K417Preset"); }
    };
}

TEST_F (PresetListTest, ConstructionCreatesThePresetsFolder)
{
    // Guards the test's premise: if the folder were already there, the check after construction
    // would prove nothing.
    ASSERT_FALSE (presetsFolder().exists());
    PresetList list;
    EXPECT_TRUE (presetsFolder().isDirectory());
    EXPECT_EQ (list.getPresetsFolder(), presetsFolder());
}

TEST_F (PresetListTest, FreshVST3InstanceWritesAndLoadsTheDefaultPreset)
{
    // Construction alone must do both the writing and the loading; the test calls nothing else
    // before it looks at the file.
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    ASSERT_TRUE (defaultFile().existsAsFile());

    // The parameters without the meter, then the three entries, in that order,
    // and no per-instance root properties.
    const auto text = textOf (contentOf (defaultFile()));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <K417><PARAM id="));
    // Pins the end of the file exactly: last parameter, then name, width and height, with nothing
    // between them or before the closing tag. Numbers are written with a decimal part, as in
    // "765.0".
    EXPECT_TRUE (text.endsWith ("<PARAM id=\"qx_k417_vth_s\" value=\"10.0\"/>"
                                "<EXTRA id=\"qx_k417_presetname\" value=\"Default\"/>"
                                "<EXTRA id=\"qx_k417_wwidth\" value=\"765.0\"/>"
                                "<EXTRA id=\"qx_k417_wheight\" value=\"562.0\"/></K417>"));
    // "<K417>" is 6 characters long, so the first parameter must follow the root tag directly. The
    // bare tag also has to be found, which rules out attributes on the root.
    EXPECT_EQ (text.indexOf ("<PARAM "), text.indexOf ("<K417>") + 6);
    int params = 0;
    // Each search starts one character past the last hit, so every tag is counted once; indexOf
    // gives -1 after the last one and ends the loop.
    for (int i = text.indexOf ("<PARAM "); i >= 0; i = text.indexOf (i + 1, "<PARAM "))
        ++params;
    EXPECT_EQ (params, 23);
    // The meter is left out of the preset, so it is not among the 23 parameters counted above.
    EXPECT_FALSE (text.contains (qx_k417_gainreduction_val));
    EXPECT_FALSE (text.contains ("_inst"));

    // The instance holds what it loaded: the numbers came back as texts.
    EXPECT_EQ (p->getStateChildValue ("qx_k417_presetname", extraTypeName).toString(), "Default");
    // A value set directly as a number would not be a string here. This shows that the instance
    // took its state from the file's text rather than keeping the values it wrote.
    EXPECT_TRUE (p->getStateChildValue (qx_k417_wwidth, extraTypeName).isString());
    EXPECT_EQ (p->getStateChildValue (qx_k417_wwidth, extraTypeName).toString(), "765.0");
    EXPECT_FALSE (p->getUndoManager().canUndo()) << "the load cleared the history";
}

TEST_F (PresetListTest, ExistingDefaultPresetIsLoadedAndNotRewritten)
{
    // 250 differs from the fresh value of 40, so the checks below can tell a loaded preset from an
    // untouched instance.
    const auto mine = savedPreset (250.0f);
    write (defaultFile(), mine);

    auto p = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_FLOAT_EQ (release (*p), 250.0f);
    EXPECT_EQ (p->getStateChildValue ("qx_k417_presetname", extraTypeName).toString(), "Mine");
    // Compares the whole content, so even a rewrite with equal values but different bytes would
    // fail.
    EXPECT_EQ (contentOf (defaultFile()), mine);
}

TEST_F (PresetListTest, AAXInstanceLeavesTheDefaultPresetAlone)
{
    // With another preset present, the test also shows that an AAX instance does not pick up some
    // other file in place of the missing Default: release stays at 40, not 300.
    write (presetsFolder().getChildFile ("Other.K417Preset"), savedPreset (300.0f));

    auto aax = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    EXPECT_FALSE (defaultFile().exists());
    EXPECT_FLOAT_EQ (release (*aax), 40.0f);
    EXPECT_FALSE (aax->stateHasExtra());

    // What the AAX editor does for a fresh instance.
    aax->getPresetList().setValueTreeState (&aax->getValueTreeState());
    aax->getPresetList().setUndoManager (&aax->getUndoManager());
    // The scan is what writes the missing Default preset and fills in the extra entries for AAX.
    // The value tree and undo manager are handed over before it runs.
    aax->getPresetList().scanPresetFiles (*aax);
    EXPECT_TRUE (defaultFile().existsAsFile());
    EXPECT_TRUE (aax->stateHasExtra());
}

TEST_F (PresetListTest, DefaultPresetInLowerCaseIsUsed)
{
    const auto lower = presetsFolder().getChildFile ("default.k417preset");
    const auto mine = savedPreset (123.0f);
    write (lower, mine);

    auto p = makeProcessor();
    // This relies on a file system that tells upper from lower case; elsewhere defaultFile() would
    // find the lower-case file and the check would fail.
    EXPECT_FALSE (defaultFile().exists()) << "nothing written";
    EXPECT_FLOAT_EQ (release (*p), 123.0f);
    EXPECT_EQ (contentOf (lower), mine);
    EXPECT_EQ (p->getPresetList().findDefaultPresetFile(), lower);
}

TEST_F (PresetListTest, DefaultInASubFolderIsAnOrdinaryPreset)
{
    const auto sub = presetsFolder().getChildFile ("Drums/Default.K417Preset");
    write (sub, savedPreset (321.0f));

    auto p = makeProcessor();
    // The file in Drums does not stand in for the missing one in the root: a new Default is
    // written there and loaded, hence 40 and not 321.
    EXPECT_TRUE (defaultFile().existsAsFile());
    EXPECT_FLOAT_EQ (release (*p), 40.0f);
    EXPECT_EQ (namesOf (PresetList().findPresetFiles()),
               juce::StringArray ({ "Default.K417Preset", "Drums/Default.K417Preset" }));
}

TEST_F (PresetListTest, EmptyOrDamagedDefaultPresetStaysAsItIs)
{
    auto damaged = savedPreset (200.0f);
    // Cutting 20 bytes off the end leaves a file that begins like a valid preset but is
    // incomplete.
    damaged.setSize (damaged.getSize() - 20);

    for (const auto& bytes : { juce::MemoryBlock(), damaged })
    {
        // SetUp() runs once per test, not once per round, so the second round needs its own wipe
        // to start without the first round's file.
        TestEnvironment::wipeHome();
        write (defaultFile(), bytes);
        auto p = makeProcessor();
        EXPECT_FLOAT_EQ (release (*p), 40.0f);
        // A failed load must not leave part of a preset behind: neither the parameter nor the
        // extra entries may have changed.
        EXPECT_FALSE (p->stateHasExtra());
        // The unreadable file is not replaced by a fresh Default either, so whatever the user had
        // there is kept.
        EXPECT_TRUE (sameBytes (contentOf (defaultFile()), bytes));
    }
}

TEST_F (PresetListTest, FindPresetFilesWalksTheTreeOnce)
{
    PresetList list;
    const auto root = presetsFolder();
    // One byte of content is enough, since the search goes by name and place and does not read the
    // presets. The mix covers both cases of the extension, nested folders, dot names, and names
    // that merely contain the extension.
    for (const char* name :
         { "A.K417Preset", "b.k417preset", "Drums/Kick.K417Preset", "Drums/Deep/Low.K417Preset", ".Default.K417Preset",
           "Drums/.hidden.K417Preset", ".Hidden Folder/In.K417Preset", "notes.txt", "Drums/Kick.K417Preset.bak" })
        write (root.getChildFile (name), juce::MemoryBlock ("x", 1));
    // A folder may carry the preset extension; it must not be listed as a preset.
    ASSERT_TRUE (root.getChildFile ("Folder.K417Preset").createDirectory());

    // A link back up the tree and a link to a sibling folder: each real folder once.
    ASSERT_EQ (symlink ("..", root.getChildFile ("Drums/Deep/Up").getFullPathName().toRawUTF8()), 0);
    // Both links lead to Drums: "Up" lies in Drums/Deep, and ".." counts from the folder holding
    // the link. The presets must still appear once, under Drums and not under Alias.
    ASSERT_EQ (symlink (root.getChildFile ("Drums").getFullPathName().toRawUTF8(),
                        root.getChildFile ("Alias").getFullPathName().toRawUTF8()),
               0);

    // A folder whose name begins with a dot is one the tree does not show:
    // nothing in it is listed either.
    const auto names = namesOf (list.findPresetFiles());
    // The count catches duplicates such as "Alias/Kick.K417Preset", which the name checks in the
    // loop below would let pass.
    EXPECT_EQ (names.size(), 4) << names.joinIntoString (", ").toStdString();
    for (const char* expected :
         { "A.K417Preset", "b.k417preset", "Drums/Kick.K417Preset", "Drums/Deep/Low.K417Preset" })
        EXPECT_TRUE (names.contains (expected)) << expected;
    EXPECT_FALSE (names.joinIntoString ("|").contains ("/.hidden"));
    EXPECT_FALSE (names.contains (".Default.K417Preset"));
    EXPECT_FALSE (names.contains (".Hidden Folder/In.K417Preset"));
}

// A linked folder is listed like a real one, wherever it lies; a preset file
// that is itself a link out of the tree is not. Every listed file is one that
// its stored name gives back.
TEST_F (PresetListTest, FindPresetFilesListsWhatTheTreeShows)
{
    PresetList list;
    const auto root = presetsFolder();
    // Lies in the test home but beside the presets tree, so it is outside for the list and still
    // goes with the next wipe.
    const auto outside = TestEnvironment::getHome().getChildFile ("outside");
    write (outside.getChildFile ("Secret.K417Preset"), juce::MemoryBlock ("x", 1));
    write (outside.getChildFile ("Deeper/Other.K417Preset"), juce::MemoryBlock ("x", 1));
    write (root.getChildFile ("Drums/Punchy.K417Preset"), juce::MemoryBlock ("x", 1));
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("Out").getFullPathName().toRawUTF8()),
               0);
    // The same Secret file is listed as "Out/Secret" through the linked folder but not as
    // "Drums/Stolen". What counts is the route, not only the target.
    ASSERT_EQ (symlink (outside.getChildFile ("Secret.K417Preset").getFullPathName().toRawUTF8(),
                        root.getChildFile ("Drums/Stolen.K417Preset").getFullPathName().toRawUTF8()),
               0);
    // A file link that stays within the tree is listed under its own name, next to the preset it
    // points to.
    ASSERT_EQ (symlink (root.getChildFile ("Drums/Punchy.K417Preset").getFullPathName().toRawUTF8(),
                        root.getChildFile ("Alias.K417Preset").getFullPathName().toRawUTF8()),
               0);

    const auto files = list.findPresetFiles();
    auto names = namesOf (files);
    names.sort (false);
    EXPECT_EQ (names,
               juce::StringArray ({ "Alias.K417Preset", "Drums/Punchy.K417Preset", "Out/Deeper/Other.K417Preset",
                                    "Out/Secret.K417Preset" }))
        << names.joinIntoString (", ").toStdString();

    // Checks the round trip from file to stored name and back. For example,
    // "Out/Deeper/Other.K417Preset" becomes "Out/Deeper/Other", and looking up that name must give
    // the same file again.
    for (const auto& f : files)
    {
        const auto name = f.getRelativePathFrom (root).upToLastOccurrenceOf (".", false, false);
        EXPECT_EQ (list.getPresetFileForName (name), f) << name;
        EXPECT_TRUE (list.isInsidePresetsFolder (f)) << name;
    }
}

TEST_F (PresetListTest, IsDefaultPresetFile)
{
    const auto root = presetsFolder();
    write (root.getChildFile ("DEFAULT.K417Preset"), juce::MemoryBlock ("x", 1));
    write (root.getChildFile ("x/default.txt"), juce::MemoryBlock ("x", 1));
    write (root.getChildFile ("Default copy.K417Preset"), juce::MemoryBlock ("x", 1));
    ASSERT_TRUE (root.getChildFile ("y/Default").createDirectory());

    struct Case
    {
        juce::File file;
        bool expected;
    };
    // The name without its extension decides, in any case, in any folder and with any extension,
    // but only for an existing regular file. So "x/default.txt" counts, while the folder
    // "y/Default" and the missing "Default.K417Preset" do not. The latter is missing only where
    // file names are case-sensitive, since "DEFAULT.K417Preset" exists.
    const Case cases[] = {
        { root.getChildFile ("DEFAULT.K417Preset"), true },
        { root.getChildFile ("x/default.txt"), true },
        { root.getChildFile ("y/Default"), false },
        { root.getChildFile ("Default.K417Preset"), false },
        { root.getChildFile ("Default copy.K417Preset"), false },
        { juce::File(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetList::isDefaultPresetFile (c.file), c.expected) << c.file.getFullPathName();
}

TEST_F (PresetListTest, HasVisibleSubfolders)
{
    const auto root = presetsFolder();
    // This folder gets a dot-named subfolder and a plain file, neither of which may count as a
    // visible subfolder. The missing folder checked below must give false as well.
    ASSERT_TRUE (root.getChildFile ("hiddenOnly/.dot").createDirectory());
    write (root.getChildFile ("hiddenOnly/file.K417Preset"), juce::MemoryBlock ("x", 1));
    ASSERT_TRUE (root.getChildFile ("plain/Sub").createDirectory());

    EXPECT_FALSE (PresetList::hasVisibleSubfolders (root.getChildFile ("hiddenOnly")));
    EXPECT_TRUE (PresetList::hasVisibleSubfolders (root.getChildFile ("plain")));
    EXPECT_FALSE (PresetList::hasVisibleSubfolders (root.getChildFile ("plain/Sub")));
    EXPECT_FALSE (PresetList::hasVisibleSubfolders (root.getChildFile ("missing")));
}

TEST_F (PresetListTest, StoredPresetNamesNeverLeaveThePresetsFolder)
{
    PresetList list;
    const auto root = presetsFolder();
    const auto outside = TestEnvironment::getHome().getChildFile ("outside");
    write (outside.getChildFile ("Secret.K417Preset"), juce::MemoryBlock ("x", 1));
    write (root.getChildFile ("Drums/Punchy.K417Preset"), juce::MemoryBlock ("x", 1));
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("Out").getFullPathName().toRawUTF8()),
               0);
    // A folder link that stays inside the tree. A name that goes through it keeps the link's path:
    // "In/Punchy" is not turned into "Drums/Punchy".
    ASSERT_EQ (symlink (root.getChildFile ("Drums").getFullPathName().toRawUTF8(),
                        root.getChildFile ("In").getFullPathName().toRawUTF8()),
               0);
    // File links: one out of the tree, one within the linked folder, one dangling out of it.
    ASSERT_EQ (symlink (outside.getChildFile ("Secret.K417Preset").getFullPathName().toRawUTF8(),
                        root.getChildFile ("Drums/Stolen.K417Preset").getFullPathName().toRawUTF8()),
               0);
    // The target is relative, so reached through Out it resolves to Secret in the same linked
    // folder. That is why "Out/Alias" is accepted while "Drums/Stolen", which leaves its folder
    // for outside, is refused.
    ASSERT_EQ (symlink ("Secret.K417Preset", outside.getChildFile ("Alias.K417Preset").getFullPathName().toRawUTF8()),
               0);
    // The target does not exist, so the link has to be judged by where it points, not by whether
    // it opens.
    ASSERT_EQ (
        symlink ("/nowhere/x.K417Preset", root.getChildFile ("Dangling.K417Preset").getFullPathName().toRawUTF8()), 0);
    // Folders the tree does not show: a dot-named link to a library, a real
    // dot-named folder, and a preset link that leads into one of them.
    write (outside.getChildFile ("lib/Bass.K417Preset"), juce::MemoryBlock ("x", 1));
    ASSERT_EQ (symlink (outside.getChildFile ("lib").getFullPathName().toRawUTF8(),
                        root.getChildFile (".hid").getFullPathName().toRawUTF8()),
               0);
    write (root.getChildFile ("Drums/.inner/Kick.K417Preset"), juce::MemoryBlock ("x", 1));
    write (root.getChildFile (".Quiet.K417Preset"), juce::MemoryBlock ("x", 1));
    // The link's own name is visible and its target is inside the presets folder, but the target
    // lies in a dot-named folder, so the name is refused.
    ASSERT_EQ (
        symlink (".inner/Kick.K417Preset", root.getChildFile ("Drums/Peek.K417Preset").getFullPathName().toRawUTF8()),
        0);

    struct Case
    {
        const char* name;
        const char* expected;
    };
    // A name need not belong to an existing file: "Default" and "New/Not yet" give the path where
    // such a preset would be. "Out/../Drums/Punchy" is refused although, read as plain text, it
    // comes down to the accepted "Drums/Punchy". Backslashes, absolute paths, a leading "~" and
    // the empty name are refused too.
    const Case cases[] = {
        { "Drums/Punchy", "Drums/Punchy.K417Preset" },
        { "Default", "Default.K417Preset" },
        { "In/Punchy", "In/Punchy.K417Preset" },
        { "New/Not yet", "New/Not yet.K417Preset" },
        { "", nullptr },
        { "../outside/Secret", nullptr },
        { "Drums/../../outside/Secret", nullptr },
        { "..\\outside\\Secret", nullptr },
        { "/etc/passwd", nullptr },
        { "~/outside/Secret", nullptr },
        { "Out/Secret", "Out/Secret.K417Preset" },
        { "Out/Alias", "Out/Alias.K417Preset" },
        { "Drums/Stolen", nullptr },
        { "Dangling", nullptr },
        { "Out/../Drums/Punchy", nullptr },
        { "C:\\Presets\\x", nullptr },
        { ".hid/Bass", nullptr },
        { "Drums/.inner/Kick", nullptr },
        { ".Quiet", nullptr },
        { "Drums/Peek", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto f = list.getPresetFileForName (c.name);
        // A refused name gives an invalid, empty File, so callers can tell it from a path that
        // merely does not exist yet.
        if (c.expected == nullptr)
            EXPECT_EQ (f, juce::File()) << c.name;
        else
            EXPECT_EQ (f, root.getChildFile (c.expected)) << c.name;
    }
}

// A linked folder that leads to the presets folder or to a folder above it is
// no part of the tree, and neither is anything reached through it: the tree
// would otherwise show the presets folder inside itself, and an ancestor of it
// could be renamed, moved or deleted from there.
TEST_F (PresetListTest, LinksToThePresetsFolderOrAboveLeadOutOfTheTree)
{
    PresetList list;
    const auto root = presetsFolder();
    const auto home = TestEnvironment::getHome();
    write (root.getChildFile ("Drums/Punchy.K417Preset"), juce::MemoryBlock ("x", 1));
    write (home.getChildFile ("outside/lib/Pad.K417Preset"), juce::MemoryBlock ("x", 1));

    // The target is taken as a string, not as a File, so that a relative one such as ".." is
    // stored in the link as it stands.
    const auto link = [] (const juce::String& target, const juce::File& at)
    { ASSERT_EQ (symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName(); };
    link (home.getFullPathName(), root.getChildFile ("home"));
    link ("..", root.getChildFile ("up"));
    link (root.getFullPathName(), root.getChildFile ("self"));
    // Seen from Drums, ".." is the presets folder and "../.." the folder above it, so this link
    // leads to an ancestor.
    link ("../..", root.getChildFile ("Drums/upTwo"));
    link (home.getChildFile ("outside/lib").getFullPathName(), root.getChildFile ("lib"));
    // This link sits in the outside library and leads to the Quorix folder above the presets. It
    // is reached through "lib", which is itself allowed, so each further step of a path has to be
    // checked and not just the first link.
    link (root.getParentDirectory().getParentDirectory().getFullPathName(), home.getChildFile ("outside/lib/back"));

    struct Case
    {
        const char* path;
        bool inside;
    };
    // Once a path passes an excluded link, all below it is out, even where it ends in a real part
    // of the tree: "up/Presets/Drums" is the Drums folder itself, yet only "Drums" is inside.
    // Missing files under an allowed link, such as "lib/New/Not yet.K417Preset", count as inside.
    const Case cases[] = {
        { "Drums", true },
        { "Drums/Punchy.K417Preset", true },
        { "lib", true },
        { "lib/Pad.K417Preset", true },
        { "lib/New/Not yet.K417Preset", true },
        { "home", false },
        { "home/Documents", false },
        { "home/Documents/Quorix", false },
        { "home/Documents/Quorix/K417 VRT Tavro/Presets/Drums/Punchy.K417Preset", false },
        { "up", false },
        { "up/Presets", false },
        { "up/Presets/Drums", false },
        { "self", false },
        { "self/Drums/Punchy.K417Preset", false },
        { "Drums/upTwo", false },
        { "lib/back", false },
        { "lib/back/K417 VRT Tavro/Presets/Drums", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (list.isInsidePresetsFolder (root.getChildFile (c.path)), c.inside) << c.path;

    EXPECT_EQ (list.getPresetFileForName ("home/Documents/Quorix/K417 VRT Tavro/Presets/Drums/Punchy"), juce::File());
    EXPECT_EQ (list.getPresetFileForName ("self/Drums/Punchy"), juce::File());
    EXPECT_EQ (list.getPresetFileForName ("lib/Pad"), root.getChildFile ("lib/Pad.K417Preset"));

    // The walk does not descend through them either: each preset once, by its own path.
    auto names = namesOf (list.findPresetFiles());
    EXPECT_EQ (names, juce::StringArray ({ "Drums/Punchy.K417Preset", "lib/Pad.K417Preset" }))
        << names.joinIntoString (", ").toStdString();
}

TEST_F (PresetListTest, ReplaceFileContentSwapsTheWholeFile)
{
    const auto f = presetsFolder().getChildFile ("Swap.K417Preset");
    write (f, juce::MemoryBlock ("old content", 11));

    // Shorter than the old content on purpose: writing over the start of the file would leave a
    // tail, and the comparison would fail.
    juce::MemoryBlock next ("new", 3);
    EXPECT_TRUE (PresetList::replaceFileContent (f, next));
    EXPECT_EQ (contentOf (f), next);

    // A link is replaced by the file; its target keeps its bytes.
    const auto target = TestEnvironment::getHome().getChildFile ("target.bin");
    write (target, juce::MemoryBlock ("target", 6));
    const auto link = presetsFolder().getChildFile ("Link.K417Preset");
    ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (PresetList::replaceFileContent (link, next));
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (contentOf (target), juce::MemoryBlock ("target", 6));

    // Failures leave things as they were and nothing behind.
    EXPECT_FALSE (PresetList::replaceFileContent (presetsFolder().getChildFile ("no/such/folder.K417Preset"), next));
    // Missing parent folders are not created on the way; the call just fails.
    EXPECT_FALSE (presetsFolder().getChildFile ("no").exists());
    // Empty content is refused, so a preset cannot be emptied this way; the file still holds "new"
    // afterwards.
    EXPECT_FALSE (PresetList::replaceFileContent (f, juce::MemoryBlock()));
    EXPECT_EQ (contentOf (f), next);
    EXPECT_FALSE (PresetList::replaceFileContent (presetsFolder(), next));
    // Looks for dot-named files at the top of the presets folder, where a temporary file from a
    // failed or finished replacement would show up.
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST_F (PresetListTest, DefaultPresetThatIsNoRegularFileInsideIsNeitherReadNorWritten)
{
    const auto outside = TestEnvironment::getHome().getChildFile ("outside/Elsewhere.K417Preset");
    // Built once, in memory, before the loop, so the wipes do not affect it. It is a valid preset
    // with release 250: if the link case were loaded, the value would give it away.
    const auto mine = savedPreset (250.0f);

    struct Case
    {
        const char* what;
        std::function<void()> make;
    };
    // The steps are stored as functions because they must run after the wipe in each round.
    // Reading the FIFO would block without a writer, and reading the device would not end, so a
    // mistake there shows as a hanging test rather than a failed check.
    const Case cases[] = {
        { "a folder", [&] { ASSERT_TRUE (defaultFile().createDirectory()); } },
        { "a FIFO", [&] { ASSERT_EQ (mkfifo (defaultFile().getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a link to a device that never ends",
          [&] { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (defaultFile(), true)); } },
        { "a link to a preset outside the presets folder",
          [&]
          {
              write (outside, mine);
              ASSERT_TRUE (outside.createSymbolicLink (defaultFile(), true));
          } },
        { "a state beyond the size limit",
          [&]
          {
              auto big = mine;
              // The valid preset stays at the front and zeros fill the rest, making the file
              // exactly one byte larger than the limit.
              big.setSize (StateBytes::maximumSize + 1, true);
              write (defaultFile(), big);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestEnvironment::wipeHome();
        // The folder must exist first, because mkfifo() and the symbolic links do not create
        // missing parents.
        ASSERT_TRUE (presetsFolder().createDirectory());
        c.make();

        // Construction returns, loads nothing and adds nothing to the state.
        auto p = makeProcessor();
        EXPECT_FLOAT_EQ (release (*p), 40.0f);
        EXPECT_FALSE (p->stateHasExtra());
        // "InvalidTree" is what the getter gives when no usable Default preset can be read; the
        // setter below reports the same state by returning false.
        EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_presetname", extraTypeName).toString(), "InvalidTree");
        EXPECT_FALSE (p->setDefaultPresetValue (1, "qx_k417_presetname", extraTypeName, 0));
        // Only the case with the outside link creates this file, and each wipe removes it. There
        // the check shows that neither construction nor the setter wrote through the link.
        if (outside.existsAsFile())
        {
            EXPECT_TRUE (sameBytes (contentOf (outside), mine)) << "the preset outside kept its bytes";
        }
    }
}
