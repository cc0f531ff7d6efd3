// The one checked parse that every XML from disk or from a host goes through.

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "processor/CheckedXml.h"

namespace
{
    // Builds a document of depth elements, each inside the one before, with the root counted as
    // the first level.
    juce::String nested (int depth)
    {
        juce::String open, close;
        // Each "<a>" takes 3 bytes and each "</a>" takes 4, so one spare byte per level avoids
        // repeated growth at a depth of 200000.
        open.preallocateBytes ((size_t) depth * 4);
        close.preallocateBytes ((size_t) depth * 5);
        for (int i = 0; i < depth; ++i)
        {
            open << "<a>";
            close << "</a>";
        }
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + open + close;
    }
}

TEST (CheckedXml, PlainXmlIsParsedAndEverythingElseRefused)
{
    const juce::String properties = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                    "  <VALUE name=\"favoritePresets\" val=\"Drums/Kick&#10;Bass &amp; Keys\"/>\n"
                                    "</PROPERTIES>\n";
    struct Case
    {
        juce::String text;
        bool accepted;
    };
    // The nesting limit is met exactly: 32 levels pass and 33 fail. The very deep case must come
    // back as a plain refusal and not exhaust the stack.
    const Case cases[] = {
        { properties, true },          { "<K417><PARAM id=\"a\" value='1'/><!-- note --><![CDATA[x]]></K417>", true },
        { nested (32), true },         { nested (33), false },
        { nested (200000), false },    { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false },
        { "<a b=1/>", false },         { "<a b=\"<\"/>", false },
        { "<a>&unknown;</a>", false }, { "<a><b></a>", false },
        { "not xml", false },          { {}, false },
    };
    for (const auto& c : cases)
    {
        const auto xml = parseXmlChecked (c.text);
        // Cut to 80 characters, or a failure in the deepest case would print over a megabyte.
        EXPECT_EQ (xml != nullptr, c.accepted) << c.text.substring (0, 80);
    }

    const auto xml = parseXmlChecked (properties);
    ASSERT_NE (xml, nullptr);
    // Accepted text must also be decoded: &#10; becomes a line break and &amp; a single ampersand.
    EXPECT_EQ (xml->getChildByName ("VALUE")->getStringAttribute ("val"), "Drums/Kick\nBass & Keys");
}

TEST (CheckedXml, FilesAreCheckedBeforeAnyParserSeesThem)
{
    // Starts from an empty home, so files left by another test cannot influence the results.
    TestEnvironment::wipeHome();
    const auto folder = TestEnvironment::getHome().getChildFile ("xml");
    ASSERT_TRUE (folder.createDirectory());

    const auto plain = folder.getChildFile ("plain.settings");
    ASSERT_TRUE (plain.replaceWithText ("<PROPERTIES><VALUE name=\"k\" val=\"1\"/></PROPERTIES>"));
    const auto withMark = folder.getChildFile ("mark.settings");
    // Three bytes of UTF-8 byte order mark plus the four of "<a/>" make 7; the mark must not cause
    // a refusal.
    ASSERT_TRUE (withMark.replaceWithData ("\xef\xbb\xbf<a/>", 7));
    const auto deep = folder.getChildFile ("deep.settings");
    ASSERT_TRUE (deep.replaceWithText (nested (200000)));
    const auto binary = folder.getChildFile ("binary.settings");
    // The explicit length of 8 keeps the zero byte in the middle, where a C string would end after
    // "<a>".
    ASSERT_TRUE (binary.replaceWithData ("<a>\0</a>", 8));
    // Never created, so it stands for a file that does not exist.
    const auto missing = folder.getChildFile ("missing.settings");

    EXPECT_NE (parseXmlFileChecked (plain), nullptr);
    EXPECT_NE (parseXmlFileChecked (withMark), nullptr);
    EXPECT_EQ (parseXmlFileChecked (deep), nullptr);
    EXPECT_EQ (parseXmlFileChecked (binary), nullptr);
    EXPECT_EQ (parseXmlFileChecked (missing), nullptr);
    EXPECT_EQ (parseXmlFileChecked (folder), nullptr);

    EXPECT_TRUE (isXmlFileSafeToParse (plain));
    // The two functions differ here: parsing a missing file gives null, while the safety check
    // accepts it.
    EXPECT_TRUE (isXmlFileSafeToParse (missing)) << "nothing to parse";
    EXPECT_FALSE (isXmlFileSafeToParse (deep));
    EXPECT_FALSE (isXmlFileSafeToParse (binary));
}
