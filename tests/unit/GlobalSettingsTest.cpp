/*
 * These tests drive the process-wide settings through the real file: each one wipes the test home,
 * puts a file of its own making in place or none, calls the read or a switch, and then checks the
 * two static values or the file left on disk. The statics outlive a test, so the fixture resets
 * them, and the tests overwrite them before a read to prove that a value came from the file. Later
 * tests feed in files that are malformed, endless, too large or costly to parse, and expect the
 * defaults, mode 1 and help bar 0, when a file is refused.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "processor/CheckedXml.h"
#include "processor/GlobalSettings.h"

#include <functional>
#include <sys/stat.h>

namespace
{
    // The folder is created first because the wiped home need not have it. A failed ASSERT leaves
    // only this helper, so the calling test carries on after the failure is recorded.
    void writeSettings (const juce::String& xml)
    {
        auto f = GlobalSettings::getSettingsFile();
        ASSERT_TRUE (f.getParentDirectory().createDirectory());
        ASSERT_TRUE (f.replaceWithText (xml));
    }

    // Both values are text, so a test can store something that is not a number. They go in
    // unescaped and must not contain quotes or markup.
    juce::String settingsXml (const juce::String& mode, const juce::String& tooltip)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
               "  <VALUE name=\"iometer_mode\" val=\""
            + mode
            + "\"/>\n"
              "  <VALUE name=\"tooltip_on\" val=\""
            + tooltip + "\"/>\n</PROPERTIES>\n";
    }

    struct GlobalSettingsTest : ::testing::Test
    {
        void SetUp() override { TestEnvironment::wipeHome(); }
        void TearDown() override
        {
            TestEnvironment::wipeHome();
            // Wiping the home does not touch these statics, so they are put back to what a read
            // without a file gives.
            GlobalSettings::ioMeterMode = 1;
            GlobalSettings::helpBarOn = 0;
        }
    };
}

TEST_F (GlobalSettingsTest, FileLivesInTheUsersConfigFolder)
{
    const auto f = GlobalSettings::getSettingsFile();
    EXPECT_EQ (f.getFileName(), "K417 VRT Tavro_Globals.settings");
    EXPECT_EQ (f.getParentDirectory().getFileName(), "Settings");
    EXPECT_EQ (f.getParentDirectory().getParentDirectory().getFileName(), "K417 VRT Tavro");
    EXPECT_EQ (f.getParentDirectory().getParentDirectory().getParentDirectory().getFileName(), "Quorix");
    EXPECT_TRUE (f.isAChildOf (TestEnvironment::getHome().getChildFile (".config")));

    const auto o = makeGlobalSettingsOptions();
    EXPECT_EQ (o.millisecondsBeforeSaving, 200);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (o.commonToAllUsers);
}

TEST_F (GlobalSettingsTest, ReadingTable)
{
    struct Case
    {
        // A null pointer means no file, "mode|tooltip" is split at the bar into a well-formed
        // file, and text without a bar stands for a file that is not XML.
        const char* xml;
        int mode, tooltip;
    };
    // Values out of range fall back to the default and are not clamped: a mode of 3 gives 1, where
    // clamping would give 2, and a tooltip of 2 gives 0, not 1.
    const Case cases[] = {
        { nullptr, 1, 0 }, { "2|1", 2, 1 },     { "1|0", 1, 0 },     { "3|-1", 1, 0 },
        { "0|2", 1, 0 },   { "abc|xyz", 1, 0 }, { "garbage", 1, 0 },
    };
    for (const auto& c : cases)
    {
        TestEnvironment::wipeHome();
        if (c.xml != nullptr)
        {
            const juce::String spec (c.xml);
            if (spec.contains ("|"))
                writeSettings (settingsXml (spec.upToFirstOccurrenceOf ("|", false, false),
                                            spec.fromFirstOccurrenceOf ("|", false, false)));
            else
                writeSettings ("not xml at all <<<");
        }
        // 99 is neither a default nor an accepted value, so a read that leaves a static untouched
        // fails the checks.
        GlobalSettings::ioMeterMode = 99;
        GlobalSettings::helpBarOn = 99;
        GlobalSettings::readFromFile();
        EXPECT_EQ (GlobalSettings::ioMeterMode.load(), c.mode) << (c.xml ? c.xml : "no file");
        EXPECT_EQ (GlobalSettings::helpBarOn.load(), c.tooltip) << (c.xml ? c.xml : "no file");
    }
}

// JUCE's parser recurses once per element: a deeply nested file would run
// the first instance of every host process out of stack.
TEST_F (GlobalSettingsTest, DeeplyNestedFileReadsAsMalformedAndIsReplacedByTheNextSwitch)
{
    juce::String deep;
    // Reserving once avoids growing the string during 200000 appends; at 3 bytes each they need
    // 600000 bytes, well within the 1400200 reserved.
    deep.preallocateBytes (200000 * 7 + 200);
    deep << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"iometer_mode\" val=\"2\"/>";
    // No element is closed. The valid mode 2 ahead of them must not be picked up either, which is
    // why 1 is expected below.
    for (int i = 0; i < 200000; ++i)
        deep << "<a>";
    writeSettings (deep);

    GlobalSettings::ioMeterMode = 99;
    GlobalSettings::helpBarOn = 99;
    GlobalSettings::readFromFile();
    EXPECT_EQ (GlobalSettings::ioMeterMode.load(), 1);
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 0);

    EXPECT_EQ (GlobalSettings::toggleHelpBar(), 1);
    // The value in memory is cleared so that the 1 expected next can only come from the file.
    GlobalSettings::helpBarOn = 0;
    GlobalSettings::readFromFile();
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 1) << "the switch wrote a readable file";
    // The small size shows that the nested text was replaced and not kept beside the new entries.
    EXPECT_LT (GlobalSettings::getSettingsFile().getSize(), 1000);
}

TEST_F (GlobalSettingsTest, ReadingWritesNothing)
{
    GlobalSettings::readFromFile();
    EXPECT_FALSE (GlobalSettings::getSettingsFile().exists());
    auto p = makeProcessor();
    EXPECT_FALSE (GlobalSettings::getSettingsFile().exists());
}

TEST_F (GlobalSettingsTest, SwitchesWriteAtOnceAndSurviveARead)
{
    EXPECT_EQ (GlobalSettings::toggleHelpBar(), 1);
    GlobalSettings::writeIoMeterMode (2);
    ASSERT_TRUE (GlobalSettings::getSettingsFile().existsAsFile());

    // Both statics get the opposite of what was stored, so the read has to restore them.
    GlobalSettings::ioMeterMode = 1;
    GlobalSettings::helpBarOn = 0;
    GlobalSettings::readFromFile();
    EXPECT_EQ (GlobalSettings::ioMeterMode.load(), 2);
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 1);

    EXPECT_EQ (GlobalSettings::toggleHelpBar(), 0);
    // The toggle is a logical not: 5 becomes 0, where computing 1 - x would give -4.
    GlobalSettings::helpBarOn = 5;
    EXPECT_EQ (GlobalSettings::toggleHelpBar(), 0) << "any other value negates to 0";
}

TEST_F (GlobalSettingsTest, DeletedFileIsWrittenAgainByTheNextSwitch)
{
    GlobalSettings::writeIoMeterMode (2);
    ASSERT_TRUE (GlobalSettings::getSettingsFile().deleteFile());
    EXPECT_EQ (GlobalSettings::ioMeterMode.load(), 2);
    GlobalSettings::toggleHelpBar();
    EXPECT_TRUE (GlobalSettings::getSettingsFile().existsAsFile());
}

TEST_F (GlobalSettingsTest, UnwritableFolderKeepsTheProcessValues)
{
    // A plain file where the settings folder should be makes every write fail.
    auto folder = GlobalSettings::getSettingsFile().getParentDirectory();
    // Only the level above is created, which leaves the folder's own name free for the plain file.
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    GlobalSettings::writeIoMeterMode (2);
    EXPECT_EQ (GlobalSettings::ioMeterMode.load(), 2);
    EXPECT_TRUE (folder.existsAsFile());
    EXPECT_EQ (folder.loadFileAsString(), "in the way");
}

TEST_F (GlobalSettingsTest, ReadOncePerProcess)
{
    auto first = makeProcessor();
    // The value is recorded, not assumed, since an earlier test in the same process may already
    // have made an instance and used up the one read. The file written next holds the other mode,
    // so a second read would show.
    const int modeAtFirstRead = GlobalSettings::ioMeterMode.load();

    // A later change of the file is not read again by later instances.
    writeSettings (settingsXml (modeAtFirstRead == 2 ? "1" : "2", "1"));
    auto second = makeProcessor();
    EXPECT_EQ (second->getIoMeterMode(), modeAtFirstRead);

    // Switching the face process-wide is what later instances start with.
    GlobalSettings::writeIoMeterMode (2);
    auto third = makeProcessor();
    EXPECT_EQ (third->getIoMeterMode(), 2);
    // The first instance keeps the mode it started with, although the process-wide value is now 2.
    EXPECT_EQ (first->getIoMeterMode(), modeAtFirstRead);
}

TEST_F (GlobalSettingsTest, FilesThatWouldHangTheReadGiveTheDefaults)
{
    struct Case
    {
        const char* what;
        // Receives a path whose folder exists but where no file does yet, as creating a FIFO or a
        // link needs a free name.
        std::function<void (const juce::File&)> make;
    };
    // Opening a FIFO to read normally blocks until a writer appears, and the device never reports
    // an end. The last case states mode 2 yet must give 1, so such a file is refused as a whole.
    const Case cases[] = {
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a link to a device that never ends",
          [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); } },
        { "a processing instruction followed by text",
          [] (const juce::File& f)
          {
              ASSERT_TRUE (f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
                                              "<VALUE name=\"iometer_mode\" val=\"2\"/><?a?>x</PROPERTIES>"));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestEnvironment::wipeHome();
        const auto f = GlobalSettings::getSettingsFile();
        ASSERT_TRUE (f.getParentDirectory().createDirectory());
        c.make (f);

        GlobalSettings::ioMeterMode = 99;
        GlobalSettings::helpBarOn = 99;
        GlobalSettings::readFromFile();
        EXPECT_EQ (GlobalSettings::ioMeterMode.load(), 1);
        EXPECT_EQ (GlobalSettings::helpBarOn.load(), 0);

        // The next switch writes a readable file in its place.
        GlobalSettings::writeIoMeterMode (2);
        // Set back to 1 so that the 2 below proves the FIFO, link or text gave way to a file that
        // can be read.
        GlobalSettings::ioMeterMode = 1;
        GlobalSettings::readFromFile();
        EXPECT_EQ (GlobalSettings::ioMeterMode.load(), 2);
    }
}

namespace
{
    // A settings file with the meter face 2 and the given further entries.
    juce::String settingsWith (const juce::String& entries)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"iometer_mode\" val=\"2\"/>\n"
            + entries + "</PROPERTIES>\n";
    }

    // Name and value are inserted as they are, so callers escape markup themselves.
    juce::String entry (const juce::String& name, const juce::String& value)
    {
        return "  <VALUE name=\"" + name + "\" val=\"" + value + "\"/>\n";
    }

    // Makes count - 1 entries, because settingsWith already adds one key, so the finished file
    // holds count keys. Each name is exactly bytes long, which must be at least 5.
    juce::String keys (int count, int bytes)
    {
        juce::StringArray entries;
        // Adding 10000 keeps the number at five digits and each key distinct: with bytes at 10,
        // the first is "kkkkk10001".
        for (int i = 1; i < count; ++i)
            entries.add (entry (juce::String::repeatedString ("k", bytes - 5) + juce::String (10000 + i), "1"));
        return entries.joinIntoString ({});
    }
}

// JUCE's properties file looks each key up in a plain list, comparing it with
// every key before it: their number and length are limited. What would crash
// the reading is refused as well.
TEST_F (GlobalSettingsTest, FilesBeyondTheLimitsReadAsMalformed)
{
    constexpr int most = ReaderLimits::maximumSettingsKeys, longest = ReaderLimits::maximumSettingsKeyBytes;
    struct Case
    {
        const char* what;
        juce::String text;
        int mode;
    };
    // Mode 2 means the file was accepted, 1 that it was refused. The first case sits on both key
    // limits at once, and the next two exceed one each: the extra key is only 10 bytes long, and
    // the long key is one of just two. In the last, the value alone fills the byte limit and the
    // markup around it goes over.
    const Case cases[] = {
        { "as many keys as allowed, each as long as allowed", settingsWith (keys (most, longest)), 2 },
        { "one key too many", settingsWith (keys (most + 1, 10)), 1 },
        { "a key too long", settingsWith (keys (2, longest + 1)), 1 },
        { "the issue's form: 4094 long keys", settingsWith (keys (4094, 955)), 1 },
        // JUCE's single-line writer, which makes the text of a value held as
        // XML, crashes on an element after a text section.
        { "a value held as XML with text before an element",
          settingsWith ("  <VALUE name=\"xml\"><a>text<b><c/></b></a></VALUE>\n"), 1 },
        { "a value held as XML with text after the elements",
          settingsWith ("  <VALUE name=\"xml\"><a><b><c/></b>text</a></VALUE>\n"), 2 },
        { "a file beyond the byte limit",
          settingsWith (entry ("x", juce::String::repeatedString ("x", (int) ReaderLimits::maximumSettingsBytes))), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestEnvironment::wipeHome();
        writeSettings (c.text);
        GlobalSettings::ioMeterMode = 99;
        GlobalSettings::readFromFile();
        EXPECT_EQ (GlobalSettings::ioMeterMode.load(), c.mode);
    }
}

// Reading takes time in proportion to the file: counted in allocations, which
// do not depend on the machine, entities cost none of their own. JUCE's
// parser reallocated a value for every entity in it, and the file was parsed
// twice.
TEST_F (GlobalSettingsTest, ValuesAreReadInOnePass)
{
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    const auto allocationsToRead = [] (const juce::String& value)
    {
        writeSettings (settingsWith (entry ("other", value)));
        // Counting starts after the file is written, so building and saving the text is left out.
        AllocationCounter::Scope scope;
        GlobalSettings::readFromFile();
        EXPECT_EQ (GlobalSettings::ioMeterMode.load(), 2);
        return scope.allocations();
    };

    // Both values decode to 20000 characters, the first from 20000 entities. One allocation per
    // entity would exceed the margin of 50 by far. Each call writes its own file, so the order in
    // which the two run does not matter.
    EXPECT_LE (allocationsToRead (juce::String::repeatedString ("&lt;&#233;", 10000)),
               allocationsToRead (juce::String::repeatedString ("xy", 10000)) + 50);
}

// JUCE's save parsed every value that looked like XML and stored what it
// parsed: the rest of the value was lost.
TEST_F (GlobalSettingsTest, OtherValuesAreWrittenBackAsTheyAre)
{
    const juce::String value ("<a/> and more\n<b>");
    // The line break is written as a character reference because XML turns a literal one in an
    // attribute into a space.
    writeSettings (settingsWith (entry ("other", "&lt;a/&gt; and more&#10;&lt;b&gt;")));
    GlobalSettings::writeIoMeterMode (1);

    // JUCE's own class reads the result, so the check does not depend on the reader under test and
    // shows the file is still in its format.
    juce::PropertiesFile file (GlobalSettings::getSettingsFile(), makeGlobalSettingsOptions());
    EXPECT_EQ (file.getValue ("other"), value);
    EXPECT_EQ (file.getIntValue ("iometer_mode"), 1);
}
