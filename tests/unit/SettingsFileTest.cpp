// The settings files read by the checked reader and written without JUCE's
// parser, in the format juce::PropertiesFile reads and writes.

#include <gtest/gtest.h>

#include "FileTestHelpers.h"
#include "TestEnvironment.h"
#include "processor/CheckedXml.h"
#include "processor/SettingsFile.h"

namespace
{
    // Checks SettingsFile's read, open, reload and save on one temporary file, with a
    // juce::PropertiesFile on the same path as the reference for what the format means. Each test
    // starts from an emptied home directory, writes its own content to the file and compares the
    // result. Refused input must change neither the properties in memory nor the file on disk.
    struct SettingsFileTest : ::testing::Test
    {
        void SetUp() override
        {
            // Wiped first, so a file left by an earlier test cannot be read by this one. The file
            // below is only a path until a test writes to it.
            TestEnvironment::wipeHome();
            file = TestEnvironment::getHome().getChildFile ("test.settings");
        }

        juce::PropertiesFile::Options options() const
        {
            // The tests pass the file to PropertiesFile explicitly, so the name and suffix here do
            // not decide which file is used.
            juce::PropertiesFile::Options o;
            o.applicationName = "test";
            o.filenameSuffix = "settings";
            o.storageFormat = juce::PropertiesFile::storeAsXML;
            o.millisecondsBeforeSaving = 200;
            return o;
        }

        juce::File file;
    };
}

TEST_F (SettingsFileTest, ReadsWhatJucesPropertiesFileLoads)
{
    // Seven elements give four keys: the empty name and the OTHER tag are dropped, and the
    // repeated name keeps one entry with its later value.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                       "  <VALUE name=\"plain\" val=\"a&#10;b &amp; &lt;c&gt;\"/>\n"
                                       "  <VALUE name=\"xml\"><inner a=\"1\"><deeper/></inner></VALUE>\n"
                                       "  <VALUE name=\"text\">just text</VALUE>\n"
                                       "  <VALUE name=\"\" val=\"no name\"/>\n"
                                       "  <OTHER name=\"other\" val=\"not a value\"/>\n"
                                       "  <VALUE name=\"twice\" val=\"first\"/>\n"
                                       "  <VALUE name=\"twice\" val=\"second\"/>\n"
                                       "</PROPERTIES>\n"));

    const auto mine = SettingsFile::read (file);
    ASSERT_TRUE (mine.has_value());
    juce::PropertiesFile juces (file, options());
    EXPECT_EQ (*mine, juces.getAllProperties());
    // StringPairArray's equality does not depend on the order of keys, so the order is checked
    // here.
    EXPECT_EQ (mine->getAllKeys().joinIntoString ("|"), "plain|xml|text|twice");
    EXPECT_EQ ((*mine)["twice"], "second");

    const auto opened = SettingsFile::open (file, options());
    ASSERT_NE (opened, nullptr);
    EXPECT_EQ (opened->getAllProperties(), juces.getAllProperties());
    EXPECT_FALSE (opened->needsToBeSaved());
    EXPECT_EQ (opened->getFile(), juce::File()) << "JUCE never parses the file itself";

    const auto missing = TestEnvironment::getHome().getChildFile ("missing.settings");
    // A missing file reads as an empty set, while refused content reads as no value at all, so a
    // caller can tell the two apart.
    ASSERT_TRUE (SettingsFile::read (missing).has_value());
    EXPECT_EQ (SettingsFile::read (missing)->size(), 0);

    // A wrong root tag, text without markup, and elements left unclosed.
    for (const char* refused : { "<OTHER><VALUE name=\"a\" val=\"1\"/></OTHER>", "not xml", "<PROPERTIES><a><b>" })
    {
        ASSERT_TRUE (file.replaceWithText (refused));
        EXPECT_FALSE (SettingsFile::read (file).has_value()) << refused;
        EXPECT_EQ (SettingsFile::open (file, options()), nullptr) << refused;
    }
}

TEST_F (SettingsFileTest, ReloadSetsTheFilesKeysAndKeepsTheOthers)
{
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"a\" val=\"from file\"/></PROPERTIES>"));
    juce::PropertiesFile properties (juce::File(), options());
    properties.setValue ("a", "old");
    properties.setValue ("b", "kept");

    EXPECT_TRUE (SettingsFile::reload (properties, file));
    EXPECT_EQ (properties.getValue ("a"), "from file");
    EXPECT_EQ (properties.getValue ("b"), "kept");

    // The value for "a" stands before the part that is refused. It must not reach the properties,
    // so the whole file has to be accepted before a key is set.
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"a\" val=\"refused\"/><?pi?>x</PROPERTIES>"));
    EXPECT_FALSE (SettingsFile::reload (properties, file));
    EXPECT_EQ (properties.getValue ("a"), "from file");
}

TEST_F (SettingsFileTest, SaveWritesWhatJuceReadsAndNothingThatWouldNotReadBack)
{
    juce::PropertiesFile properties (juce::File(), options());
    // The value starts like an element and holds a line break and a processing instruction. It
    // must come back as plain text, character for character; a raw line break in an attribute
    // would be normalised by an XML parser.
    const juce::String looksLikeXml ("<a/> and more\r\n<?pi?>x"),
        unicode (juce::CharPointer_UTF8 ("\xe3\x81\x82\xf0\x9f\x98\x80"));
    properties.setValue ("xml", looksLikeXml);
    properties.setValue ("unicode", unicode);
    ASSERT_TRUE (properties.needsToBeSaved());

    ASSERT_TRUE (SettingsFile::save (properties, file));
    // Only a successful save clears the flag; the failed one below leaves it set, so the change
    // still counts as unsaved.
    EXPECT_FALSE (properties.needsToBeSaved());
    EXPECT_EQ (SettingsFile::read (file)->getValue ("xml", {}), looksLikeXml);
    juce::PropertiesFile juces (file, options());
    EXPECT_EQ (juces.getValue ("xml"), looksLikeXml);
    EXPECT_EQ (juces.getValue ("unicode"), unicode);

    // A key the reader would refuse: the file stays as it was.
    const auto before = FileTest::contentOf (file);
    // Each "k" is one byte in UTF-8, so this key is exactly one byte over the limit.
    properties.setValue (juce::String::repeatedString ("k", ReaderLimits::maximumSettingsKeyBytes + 1), 1);
    EXPECT_FALSE (SettingsFile::save (properties, file));
    EXPECT_TRUE (properties.needsToBeSaved());
    EXPECT_TRUE (FileTest::sameBytes (FileTest::contentOf (file), before));

    // So also a value beyond the size limit.
    juce::PropertiesFile big (juce::File(), options());
    // A quote takes six bytes when written as an entity, so the limit is passed by the escaped
    // size, not by the text's own length. With a limit of 100 this would be 17 quotes and 102
    // bytes.
    big.setValue ("big", juce::String::repeatedString ("\"", (int) ReaderLimits::maximumSettingsBytes / 6 + 1));
    EXPECT_FALSE (SettingsFile::save (big, file));
    EXPECT_TRUE (FileTest::sameBytes (FileTest::contentOf (file), before));
}
