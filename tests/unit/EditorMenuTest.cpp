// The editor menu's items, the user guides through a recording opener, the
// label switch values, "Set Default Size" on the Default preset, and the
// menu's look.

#include <gtest/gtest.h>

#include "EditorTestHelpers.h"
#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "X11Errors.h"
#include "editor/EditorMenu.h"
#include "editor/PopupMenuLookAndFeel.h"
#include "processor/Identifiers.h"
#include "processor/PlatformOpener.h"
#include "processor/StateBytes.h"

namespace
{
    using EditorTest::findWarningWindow;
    using EditorTest::RecordingOpener;

    // A menu entry flattened out of its tree; depth is 0 for the top level and grows by one per
    // submenu.
    struct Item
    {
        int id;
        juce::String text;
        bool ticked;
        bool enabled;
        int depth;
    };

    // Appends each entry before the contents of its submenu, so the list reads as the menu does
    // from top to bottom. The iterator stays on one level by default, and the recursion supplies
    // the depth.
    void collect (const juce::PopupMenu& menu, int depth, std::vector<Item>& out)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            out.push_back ({ i.itemID, i.text, i.isTicked, i.isEnabled, depth });
            if (i.subMenu != nullptr)
                collect (*i.subMenu, depth + 1, out);
        }
    }

    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> out;
        collect (menu, 0, out);
        return out;
    }

    // Looks at direct children only and ignores their tag, returning the first with a matching id.
    // The marker text tells a missing entry from one whose value is empty.
    juce::String entryOf (const juce::XmlElement& root, const juce::String& id)
    {
        for (const auto* c : root.getChildIterator())
            if (c->getStringAttribute (idPropertyName) == id)
                return c->getStringAttribute (valuePropertyName);
        return "<none>";
    }

    // The result of loading is not checked here; tests assert that the returned pointer is not
    // null before they use it.
    std::unique_ptr<juce::XmlElement> readState (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return StateBytes::read (bytes.getData(), (int) bytes.getSize());
    }

    // Stores the XML in the binary form that readState reads back, creating the folder first
    // because each test starts with a wiped home. A failed assertion ends only this helper, and
    // the calling test carries on.
    void writeState (const juce::File& f, const juce::String& xml)
    {
        const auto root = juce::parseXML (xml);
        ASSERT_NE (root, nullptr);
        juce::MemoryBlock bytes;
        StateBytes::write (*root, bytes);
        ASSERT_TRUE (f.getParentDirectory().createDirectory());
        ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Wipes the home folder on both sides of each test, so guides and presets created by one are
    // not found by the next.
    struct EditorMenuTest : ::testing::Test
    {
        void SetUp() override
        {
            TestEnvironment::wipeHome();
            X11Errors::ignoreInThisProcess();
        }

        void TearDown() override
        {
            // A test may end with its warning still open, as the missing-guide test does. Left
            // alive, it would be found by a later test that expects no window.
            if (auto* w = findWarningWindow())
                delete w;
            TestEnvironment::wipeHome();
        }
    };
}

TEST_F (EditorMenuTest, ItemsTextsAndTicksInOrder)
{
    struct Expected
    {
        int id;
        const char* text;
        bool ticked;
        int depth;
    };
    // Listed in the order collect produces, parent before children. Entries that open a submenu
    // carry id 0; the language headings sit at depth 1 and their Dark and Print variants at depth
    // 2.
    const Expected expected[] = {
        { 1, "About", false, 0 },
        { 0, "Manuals", false, 0 },
        { 9, "Quick Guides", false, 1 },
        { 0, "EN", false, 1 },
        { 6, "Dark", false, 2 },
        { 3, "Print", false, 2 },
        { 0, "DE", false, 1 },
        { 7, "Dark", false, 2 },
        { 4, "Print", false, 2 },
        { 0, "JA", false, 1 },
        { 8, "Dark", false, 2 },
        { 5, "Print", false, 2 },
        { 12, "Labels are ON", true, 0 },
        { 13, "Tooltip is OFF", false, 0 },
        { 10, "Open Preset Folder", false, 0 },
        { 11, "Set Default Size", false, 0 },
    };

    const auto items = itemsOf (EditorMenu::buildMenu (0, false));
    // Must stop the test on a mismatch, because the loop indexes expected by the size of items.
    ASSERT_EQ (items.size(), std::size (expected));
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, expected[i].id) << i;
        EXPECT_EQ (items[i].text, expected[i].text) << i;
        EXPECT_EQ (items[i].ticked, expected[i].ticked) << i;
        EXPECT_EQ (items[i].depth, expected[i].depth) << i;
        EXPECT_TRUE (items[i].enabled) << i;
    }

    // The second pass flips both inputs. Positions 12 and 13 are the label and tooltip entries,
    // counted with the submenu entries: two at the top, ten inside Manuals, then these.
    const auto on = itemsOf (EditorMenu::buildMenu (1, true));
    EXPECT_EQ (on[12].text, "Labels are OFF");
    EXPECT_FALSE (on[12].ticked);
    EXPECT_EQ (on[13].text, "Tooltip is ON");
    EXPECT_TRUE (on[13].ticked);

    // The first id given goes to Dark and the second to Print, so swapping the arguments would
    // open the wrong variant.
    const auto variants = itemsOf (EditorMenu::buildGuideVariantMenu (21, 22));
    ASSERT_EQ (variants.size(), 2u);
    EXPECT_EQ (variants[0].id, 21);
    EXPECT_EQ (variants[0].text, "Dark");
    EXPECT_EQ (variants[1].id, 22);
    EXPECT_EQ (variants[1].text, "Print");
}

TEST_F (EditorMenuTest, LabelSwitchTable)
{
    struct Case
    {
        int stored;
        const char* text;
        bool ticked;
        int written;
    };
    // Only a stored 1 means off. Every other value listed, including the out-of-range -1 and 7,
    // reads as on and is followed by 1, while 1 is followed by 2. Repeated switching therefore
    // alternates between 1 and 2 and does not write 0.
    const Case cases[] = {
        { 2, "Labels are ON", true, 1 },  { 0, "Labels are ON", true, 1 }, // missing entry or Default preset
        { -1, "Labels are ON", true, 1 }, { 7, "Labels are ON", true, 1 }, { 1, "Labels are OFF", false, 2 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (EditorMenu::labelItemText (c.stored), c.text) << c.stored;
        EXPECT_EQ (EditorMenu::labelItemTicked (c.stored), c.ticked) << c.stored;
        EXPECT_EQ (EditorMenu::nextLabelSwitchValue (c.stored), c.written) << c.stored;
    }
}

TEST_F (EditorMenuTest, GuideFilesPerItem)
{
    const auto folder = EditorMenu::getUserGuidesFolder();
    EXPECT_EQ (folder, TestEnvironment::getHome().getChildFile ("Documents/Quorix/K417 VRT Tavro/User Guides"));

    // Only paths are built here; no guide exists on disk in this test.
    const auto guides = EditorMenu::makeGuideFiles (folder);
    struct Case
    {
        int id;
        const char* name;
    };
    // Dark variants end in _D and print variants have no suffix. Ids 6 to 8 are dark and 3 to 5
    // print, each in the order EN, DE, JA.
    const Case cases[] = {
        { 6, "K417 VRT Tavro User Guide-EN_D.pdf" }, { 7, "K417 VRT Tavro User Guide-DE_D.pdf" },
        { 8, "K417 VRT Tavro User Guide-JA_D.pdf" }, { 3, "K417 VRT Tavro User Guide-EN.pdf" },
        { 4, "K417 VRT Tavro User Guide-DE.pdf" },   { 5, "K417 VRT Tavro User Guide-JA.pdf" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (guides.forItem (c.id), folder.getChildFile (c.name)) << c.id;

    // Ids of other menu entries, and ids no entry has, give an empty file instead of some guide.
    for (int id : { 0, 1, 2, 9, 10, 13, -4 })
        EXPECT_EQ (guides.forItem (id), juce::File()) << id;

    EXPECT_EQ (EditorMenu::getPresetsFolder(),
               TestEnvironment::getHome().getChildFile ("Documents/Quorix/K417 VRT Tavro/Presets"));
}

TEST_F (EditorMenuTest, MissingGuideWarnsAndOpensNothing)
{
    // Has to exist before openGuideFile is called, since it collects what would otherwise go to
    // the desktop's viewer.
    RecordingOpener opener;
    const auto guides = EditorMenu::makeGuideFiles (EditorMenu::getUserGuidesFolder());

    EXPECT_FALSE (EditorMenu::openGuideFile (guides.forItem (EditorMenu::guideEnDark)));
    EXPECT_TRUE (opener.opened.isEmpty());

    auto* warning = findWarningWindow();
    // Fatal on purpose: the checks below dereference the window.
    ASSERT_NE (warning, nullptr);
    EXPECT_TRUE (warning->isVisible());
    EXPECT_EQ (warning->getBackgroundColour(), juce::Colour (0xff555555));
    auto* label = dynamic_cast<juce::Label*> (warning->getContentComponent());
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "File does not exist!");
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xfff5f5f5));
    // Removing the first warning makes the last check meaningful, as only a window opened by the
    // second attempt can be found then. That second one is left to TearDown.
    delete warning;

    // A folder of the guide's name is no guide either.
    ASSERT_TRUE (guides.forItem (EditorMenu::guideJaPrint).createDirectory());
    EXPECT_FALSE (EditorMenu::openGuideFile (guides.forItem (EditorMenu::guideJaPrint)));
    EXPECT_TRUE (opener.opened.isEmpty());
    EXPECT_NE (findWarningWindow(), nullptr);
}

TEST_F (EditorMenuTest, ExistingGuideGoesToTheOpenerAndShowsNoWindow)
{
    RecordingOpener opener;
    const auto guides = EditorMenu::makeGuideFiles (EditorMenu::getUserGuidesFolder());
    const auto guide = guides.forItem (EditorMenu::guideDePrint);
    ASSERT_TRUE (guide.getParentDirectory().createDirectory());
    // The few bytes are enough because openGuideFile is expected to accept an existing file
    // without a complete document in it.
    ASSERT_TRUE (guide.replaceWithText ("%PDF-1.4\n"));
    // Even an executable guide is only handed to the viewer, never run.
    ASSERT_TRUE (guide.setExecutePermission (true));

    EXPECT_TRUE (EditorMenu::openGuideFile (guide));
    // Comparing the whole list also proves that the guide was handed over exactly once, with its
    // full path.
    EXPECT_EQ (opener.opened, juce::StringArray (guide.getFullPathName()));
    EXPECT_EQ (findWarningWindow(), nullptr);
}

// Covers three starting states of the preset: no size entries, entries already there, and an
// unrelated child that shares an id.
TEST_F (EditorMenuTest, SetDefaultSizeWithAndWithoutEntries)
{
    const auto file =
        TestEnvironment::getHome().getChildFile ("Documents/Quorix/K417 VRT Tavro/Presets/Default.K417Preset");

    // No size entries yet: they are added with the size asked for.
    writeState (file,
                "<K417><PARAM id=\"qx_k417_ratio_s\" value=\"2.0\"/><EXTRA id=\"qx_k417_presetname\" "
                "value=\"Default\"/></K417>");
    EXPECT_TRUE (EditorMenu::saveDefaultSizeInto (file, 1020.0f, 749.0f));
    auto root = readState (file);
    ASSERT_NE (root, nullptr);
    // Sizes are stored as text with a decimal place, so 1020 is expected as 1020.0.
    EXPECT_EQ (entryOf (*root, qx_k417_wwidth), "1020.0");
    EXPECT_EQ (entryOf (*root, qx_k417_wheight), "749.0");
    EXPECT_EQ (entryOf (*root, "qx_k417_ratio_s"), "2.0");
    // Two children were written and two are added. The new ones go to the end, the first of them
    // at index 2, leaving the existing order alone.
    EXPECT_EQ (root->getNumChildElements(), 4);
    EXPECT_EQ (root->getChildElement (2)->getTagName(), "EXTRA");

    // Existing entries (of any tag case) are overwritten in place.
    writeState (
        file, "<K417><extra id=\"qx_k417_wheight\" value=\"562\"/><EXTRA id=\"qx_k417_wwidth\" value=\"765\"/></K417>");
    EXPECT_TRUE (EditorMenu::saveDefaultSizeInto (file, 1530.0f, 1124.0f));
    root = readState (file);
    ASSERT_NE (root, nullptr);
    // Still two children, although the stored height came first and under a lower-case tag; a
    // strict tag comparison would have added a third.
    EXPECT_EQ (root->getNumChildElements(), 2);
    EXPECT_EQ (entryOf (*root, qx_k417_wwidth), "1530.0");
    EXPECT_EQ (entryOf (*root, qx_k417_wheight), "1124.0");

    // A PARAM child of the same id is not a size entry.
    writeState (file, "<K417><PARAM id=\"qx_k417_wwidth\" value=\"1\"/></K417>");
    EXPECT_TRUE (EditorMenu::saveDefaultSizeInto (file, 800.0f, 588.0f));
    root = readState (file);
    ASSERT_NE (root, nullptr);
    // Read by index, because entryOf ignores tags and would return the PARAM for this id. Index 1
    // also shows that the width is added before the height.
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute (valuePropertyName), "1");
    EXPECT_EQ (root->getChildElement (1)->getStringAttribute (valuePropertyName), "800.0");
}

// A refused save must report false and leave the disk as it was, whether the file is missing,
// unreadable as a state, or a state with another root tag.
TEST_F (EditorMenuTest, SetDefaultSizeLeavesBadFilesAlone)
{
    const auto folder = TestEnvironment::getHome().getChildFile ("Documents/Quorix/K417 VRT Tavro/Presets");
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_FALSE (EditorMenu::saveDefaultSizeInto (folder.getChildFile ("Default.K417Preset"), 900.0f, 661.0f));
    // Saving a size only updates a preset that exists; it does not create one.
    EXPECT_FALSE (folder.getChildFile ("Default.K417Preset").exists());
    EXPECT_FALSE (EditorMenu::saveDefaultSizeInto (juce::File(), 900.0f, 661.0f));

    const auto junk = folder.getChildFile ("Junk.K417Preset");
    ASSERT_TRUE (junk.replaceWithText ("not a state"));
    EXPECT_FALSE (EditorMenu::saveDefaultSizeInto (junk, 900.0f, 661.0f));
    EXPECT_EQ (junk.loadFileAsString(), "not a state");

    const auto other = folder.getChildFile ("Other.K417Preset");
    // The size entry itself is well formed here, so the root tag is the only reason to refuse the
    // file.
    writeState (other, "<OTHER><EXTRA id=\"qx_k417_wwidth\" value=\"765\"/></OTHER>");
    juce::MemoryBlock before;
    other.loadFileAsData (before);
    EXPECT_FALSE (EditorMenu::saveDefaultSizeInto (other, 900.0f, 661.0f));
    juce::MemoryBlock after;
    other.loadFileAsData (after);
    // Compared as raw bytes, so even rewriting the same content in a different encoding would be
    // noticed.
    EXPECT_EQ (before, after);
}

TEST_F (EditorMenuTest, MenuLookSizesWithTheEditor)
{
    PopupMenuLookAndFeel look;
    // The height in force until setMenuFontHeight is called for the first time.
    EXPECT_FLOAT_EQ (look.getMenuFontHeight(), 18.0f);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 18.0f);

    // The menu font is 2.5 % of the editor height: 562 * 0.025 = 14.05.
    look.setMenuFontHeight (562.0f * 0.025f);
    const auto font = look.getPopupMenuFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 14.05f);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);

    int w = 0, h = 0;
    // The second argument marks a separator. Its height comes out as 8 despite the standard height
    // of 30, unlike the text entry below, where a larger standard height wins.
    look.getIdealPopupMenuItemSize ({}, true, 30, w, h);
    EXPECT_EQ (w, 36);
    EXPECT_EQ (h, 8);

    look.getIdealPopupMenuItemSize ("Open Preset Folder", false, 0, w, h);
    EXPECT_EQ (h, 19);
    const float textWidth = PopupMenuLookAndFeel::textWidth (font, "Open Preset Folder");
    // Rules out a width of zero, with which the next check would pass without measuring any text.
    EXPECT_GT (textWidth, 50.0f);
    // The entry is as wide as its text plus one font height on each side, 2 * 14.05 = 28.1 in
    // total, rounded up so that the text is not cut.
    EXPECT_EQ (w, (int) std::ceil (2.0f * 14.05f + textWidth));

    look.getIdealPopupMenuItemSize ("About", false, 25, w, h);
    // Without a standard height the same font gave 19, so the larger of 19 and 25 is taken.
    EXPECT_EQ (h, 25); // the standard height when it is larger

    EXPECT_EQ (PopupMenuLookAndFeel::textWidth (font, {}), 0.0f);
}
