// The one checked parse that every XML from disk or from a host goes through.

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "processor/CheckedXml.h"
#include "processor/SettingsFile.h"

#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace
{
    // Tests the XML gate with hand-written texts and files, each paired with whether it has to be
    // accepted. Three small wrappers fix the settings byte limit: isPlain asks for the verdict on
    // raw bytes, parse builds elements from a string, and parseFile does the same from disk. The
    // text tests cover syntax, nesting, names, UTF-8 and counts, and compare accepted trees with
    // those of juce::parseXML. The file tests create their own folder below the test home after
    // wiping it, then check the raw read, the parse and SettingsFile::read against the same files.
    constexpr auto settingsLimit = ReaderLimits::maximumSettingsBytes;

    // Takes a byte count rather than relying on a terminator, so texts with odd bytes are judged
    // over their whole length.
    bool isPlain (const char* text, size_t numBytes) { return isPlainXmlText (text, numBytes, settingsLimit); }

    // Keeps text sections, since the tests compare whole trees and read text back; the one test of
    // XmlText::drop calls parseXmlChecked itself.
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        return parseXmlChecked (text, settingsLimit, XmlText::keep);
    }

    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
    {
        return parseXmlFileChecked (file, settingsLimit, XmlText::keep);
    }

    // Puts depth elements inside one another, so depth counts the root too: nested (2) gives the
    // declaration, then <a><a></a></a>. Building the two halves separately lets one loop write
    // both.
    juce::String nested (int depth)
    {
        juce::String open, close;
        // An opening tag takes 3 bytes and a closing one 4, so 4 and 5 per level leave some room
        // and the 200000-level text is built without repeated reallocation.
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

// Each refused text breaks one rule: nesting too deep, a DOCTYPE, an unquoted value, a raw <
// inside a value, an undefined entity, a mismatched end tag, no markup at all, or nothing at all.
// The pair 32 and 33 pins the deepest nesting allowed.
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
        const auto xml = parse (c.text);
        // The text is cut to 80 characters in the failure message because the deepest case is over
        // a megabyte long.
        EXPECT_EQ (xml != nullptr, c.accepted) << c.text.substring (0, 80);
    }

    const auto xml = parse (properties);
    ASSERT_NE (xml, nullptr);
    // The character reference &#10; has to arrive as a real newline and &amp; as a plain
    // ampersand, as the value separates its entries by newlines.
    EXPECT_EQ (xml->getChildByName ("VALUE")->getStringAttribute ("val"), "Drums/Kick\nBass & Keys");
}

// What is accepted is read into the very elements JUCE's parser makes of it,
// text sections included; without them when they are left out.
TEST (CheckedXml, ElementsAreThoseJucesParserMakes)
{
    // Covers what a second reader could easily treat differently: both quote styles, CR and CRLF
    // line ends, comments that split text, empty CDATA, numeric references beyond the basic plane,
    // whitespace between elements, a space in an end tag, and an element after the root.
    const char* const texts[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"favoritePresets\" "
        "val=\"/p/A&#10;/p/B &amp; &lt;C&gt; &quot;D&quot; &apos;E&apos;\"/>\n</PROPERTIES>\n",
        "<a b='1' c=\"2\"><!-- c --><d/>  text &amp; more\r\nline\rnext <!-- inside --> tail "
        "<![CDATA[<raw> & ]]><![CDATA[]]>  <e f=\"&#x1F600;&#233;\tx\ny\"/>\n </a>",
        "<a>\n  <b>\n    <c>deep</c>\n  </b>\n</a><after/>",
        "<VALUE name=\"k\"><x y=\"1\">t</x>tail</VALUE >",
        "\n <!-- before --><a/>",
    };

    const auto withoutText = [] (juce::XmlElement& e)
    {
        // deleteAllTextElements removes the direct children of one element, so the walk has to
        // visit every level. A std::function is used because a lambda held in auto can't name
        // itself to recurse.
        const std::function<void (juce::XmlElement&)> strip = [&] (juce::XmlElement& x)
        {
            x.deleteAllTextElements();
            for (auto* child : x.getChildIterator())
                strip (*child);
        };
        strip (e);
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        const auto juces = juce::parseXML (juce::String::fromUTF8 (text));
        const auto mine = parse (juce::String::fromUTF8 (text));
        ASSERT_NE (juces, nullptr);
        ASSERT_NE (mine, nullptr);
        // Passing false makes the order of attributes count as well.
        EXPECT_TRUE (mine->isEquivalentTo (juces.get(), false));
        EXPECT_EQ (mine->toString(), juces->toString());

        const auto dropped = parseXmlChecked (juce::String::fromUTF8 (text), settingsLimit, XmlText::drop);
        ASSERT_NE (dropped, nullptr);
        // Strips JUCE's tree in place, so this has to come after the comparisons with the full
        // tree above.
        withoutText (*juces);
        EXPECT_TRUE (dropped->isEquivalentTo (juces.get(), false));
    }
}

TEST (CheckedXml, FilesAreCheckedBeforeAnyParserSeesThem)
{
    TestEnvironment::wipeHome();
    const auto folder = TestEnvironment::getHome().getChildFile ("xml");
    ASSERT_TRUE (folder.createDirectory());

    const auto plain = folder.getChildFile ("plain.settings");
    ASSERT_TRUE (plain.replaceWithText ("<PROPERTIES><VALUE name=\"k\" val=\"1\"/></PROPERTIES>"));
    const auto withMark = folder.getChildFile ("mark.settings");
    // Seven bytes: the three of the UTF-8 byte order mark and the four of <a/>. A mark in front
    // mustn't make a file unreadable.
    ASSERT_TRUE (withMark.replaceWithData ("\xef\xbb\xbf<a/>", 7));
    const auto deep = folder.getChildFile ("deep.settings");
    ASSERT_TRUE (deep.replaceWithText (nested (200000)));
    const auto binary = folder.getChildFile ("binary.settings");
    // The length is given because of the NUL in the middle: 3 + 1 + 4 = 8 bytes. Anything that
    // stopped at the NUL would see just <a>.
    ASSERT_TRUE (binary.replaceWithData ("<a>\0</a>", 8));
    const auto missing = folder.getChildFile ("missing.settings");

    EXPECT_NE (parseFile (plain), nullptr);
    EXPECT_NE (parseFile (withMark), nullptr);
    EXPECT_EQ (parseFile (deep), nullptr);
    EXPECT_EQ (parseFile (binary), nullptr);
    EXPECT_EQ (parseFile (missing), nullptr);
    EXPECT_EQ (parseFile (folder), nullptr);

    EXPECT_TRUE (SettingsFile::read (plain).has_value());
    // A missing file gives no element but still a valid settings result, whereas a file that is
    // there and refused gives none. Callers can thus tell "no settings yet" from "settings that
    // can't be read".
    EXPECT_TRUE (SettingsFile::read (missing).has_value()) << "nothing to parse";
    EXPECT_FALSE (SettingsFile::read (deep).has_value());
    EXPECT_FALSE (SettingsFile::read (binary).has_value());
}

// Whitespace may come before the declaration, a comment may not. The xml-stylesheet case shows
// that matching the first five characters, <?xml, isn't enough: the target name has to end there.
TEST (CheckedXml, ProcessingInstructionsOnlyAsTheDeclarationAtTheStart)
{
    // JUCE's parser never returns from an element that holds a processing
    // instruction followed by text.
    struct Case
    {
        juce::String text;
        bool accepted;
    };
    const Case cases[] = {
        { "<K417><?a?>x</K417>", false },
        { "<K417><PARAM id=\"a\"/><?pi data?></K417>", false },
        { "<?xml version=\"1.0\"?><?pi?><a/>", false },
        { "<!-- c --><?xml version=\"1.0\"?><a/>", false },
        { "<?xml-stylesheet href=\"x\"?><a/>", false },
        { "<?pi?><a/>", false },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <K417></K417>", true },
        { "\n <?xml version=\"1.0\"?>\n<!-- c --><a/>", true },
        { "<a/>", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isPlain (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()), c.accepted) << c.text;
}

// A name starts with a letter, an underscore or a colon; digits, hyphens and dots are allowed from
// the second character on. Attributes and nested elements follow the same rule as the root.
TEST (CheckedXml, ElementAndAttributeNamesAreXmlNames)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        { "<1x/>", false },
        { "<-x/>", false },
        { "<.x/>", false },
        { "<a 1b=\"\"/>", false },
        { "<a -b=\"\"/>", false },
        { "<a .b=\"\"/>", false },
        { "<a><9/></a>", false },
        { "<_a/>", true },
        { "<:a/>", true },
        { "<a1.-:_ b1.-:_=\"\"/>", true },
        { "<a _b=\"\" :c=\"\"/>", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isPlain (c.text, std::strlen (c.text)), c.accepted) << c.text;
}

// The cases sit on both sides of each boundary: ED 9F BF is U+D7FF and passes, while ED A0 80
// would be U+D800, the first surrogate. Likewise F4 8F BF BF is the last code point, and F4 90 80
// 80 would be U+110000.
TEST (CheckedXml, OnlyUnicodeScalarValuesInShortestFormAreAccepted)
{
    struct Case
    {
        const char* what;
        const char* bytes;
        bool accepted;
    };
    const Case cases[] = {
        { "first surrogate", "\xed\xa0\x80", false },
        { "last surrogate", "\xed\xbf\xbf", false },
        { "U+D7FF", "\xed\x9f\xbf", true },
        { "U+E000", "\xee\x80\x80", true },
        { "U+FFFF", "\xef\xbf\xbf", true },
        { "e acute", "\xc3\xa9", true },
        { "U+10FFFF", "\xf4\x8f\xbf\xbf", true },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lead byte F5", "\xf5\x80\x80\x80", false },
        { "overlong NUL", "\xc0\x80", false },
        { "overlong slash", "\xc1\xaf", false },
        { "overlong three bytes", "\xe0\x80\xaf", false },
        { "overlong four bytes", "\xf0\x80\x80\xaf", false },
        { "lone continuation byte", "\x80", false },
        { "cut sequence", "\xe2\x82", false },
        { "continuation expected", "\xe2\x28\xa1", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The bytes go into an attribute value and into element text, so an accepted sequence has
        // to pass in both places. A cut sequence runs straight into the closing quote.
        const auto text = std::string ("<a v=\"") + c.bytes + "\">" + c.bytes + "</a>";
        EXPECT_EQ (isPlain (text.data(), text.size()), c.accepted);
        if (! c.accepted)
            continue;

        // What is accepted is written in a form that is accepted again and
        // reads back to the same value.
        const auto xml = parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (xml, nullptr);
        const auto written = xml->toString (juce::XmlElement::TextFormat().singleLine());
        const auto again = parse (written);
        ASSERT_NE (again, nullptr) << written;
        EXPECT_EQ (again->getStringAttribute ("v"), xml->getStringAttribute ("v"));
        EXPECT_EQ (again->getAllSubText(), xml->getAllSubText());
    }
}

TEST (CheckedXml, SizeAndCountsAreLimited)
{
    const auto check = [] (const juce::String& text) { return isPlain (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    // The root counts as well: n children make n + 1 elements, hence the maximum less one is the
    // most that fits.
    const auto children = [] (int n) { return "<K417>" + juce::String::repeatedString ("<p/>", n) + "</K417>"; };
    EXPECT_TRUE (check (children (ReaderLimits::maximumElements - 1)));
    EXPECT_FALSE (check (children (ReaderLimits::maximumElements)));

    const auto attributes = [] (int n)
    {
        juce::String s ("<K417");
        for (int i = 0; i < n; ++i)
            s << " a" << i << "=\"\"";
        return s + "/>";
    };
    EXPECT_TRUE (check (attributes (ReaderLimits::maximumAttributes)));
    EXPECT_FALSE (check (attributes (ReaderLimits::maximumAttributes + 1)));
    EXPECT_FALSE (check (attributes (50000)));

    // Spread over many elements, the attributes count together.
    const auto spread = [] (int n)
    { return "<K417>" + juce::String::repeatedString ("<p a=\"\" b=\"\" c=\"\"/>", n) + "</K417>"; };
    // Three attributes per element. The division rounds down, so this many elements never exceed
    // the maximum, and one more always does, even if the maximum isn't a multiple of 3.
    EXPECT_TRUE (check (spread (ReaderLimits::maximumAttributes / 3)));
    EXPECT_FALSE (check (spread (ReaderLimits::maximumAttributes / 3 + 1)));

    // Text sections count as elements, CDATA always, text between elements
    // when it is more than whitespace.
    const auto withText = [] (int n, const juce::String& text)
    { return "<K417>" + juce::String::repeatedString ("<p/>" + text, n / 2) + "</K417>"; };
    EXPECT_TRUE (check (withText (ReaderLimits::maximumElements - 2, "<![CDATA[]]>")));
    EXPECT_FALSE (check (withText (ReaderLimits::maximumElements, "<![CDATA[]]>")));
    EXPECT_FALSE (check (withText (ReaderLimits::maximumElements, "x")));
    EXPECT_TRUE (check (withText (ReaderLimits::maximumElements, "\n ")));

    // Each reader gives its own byte limit.
    const auto ofSize = [] (size_t n) { return "<a v=\"" + juce::String::repeatedString ("x", (int) n - 9) + "\"/>"; };
    for (const auto limit : { ReaderLimits::maximumStateBytes, ReaderLimits::maximumSettingsBytes })
    {
        const auto atLimit = ofSize (limit), beyond = ofSize (limit + 1);
        EXPECT_TRUE (isPlainXmlText (atLimit.toRawUTF8(), atLimit.getNumBytesAsUTF8(), limit));
        EXPECT_FALSE (isPlainXmlText (beyond.toRawUTF8(), beyond.getNumBytesAsUTF8(), limit));
    }
}

TEST (CheckedXml, OnlyRegularFilesAreReadAndNoneBeyondTheLimit)
{
    TestEnvironment::wipeHome();
    const auto folder = TestEnvironment::getHome().getChildFile ("special");
    ASSERT_TRUE (folder.createDirectory());

    const auto fifo = folder.getChildFile ("fifo.settings");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile ("zero.settings");
    // The call is made on the target and names the link, so zero.settings points at the device.
    // The kind of file has to be judged after following the link.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));

    const juce::String small ("<PROPERTIES/>");
    const auto atLimit = folder.getChildFile ("limit.settings");
    {
        juce::String text ("<a v=\"");
        text << juce::String::repeatedString ("x", (int) settingsLimit - 9) << "\"/>";
        ASSERT_TRUE (atLimit.replaceWithText (text));
    }
    const auto beyond = folder.getChildFile ("beyond.settings");
    ASSERT_TRUE (atLimit.copyFileTo (beyond));
    // A space after the root leaves the XML as valid as before, so the size alone decides the
    // refusal.
    ASSERT_TRUE (beyond.appendText (" "));
    const auto linked = folder.getChildFile ("linked.settings");
    ASSERT_TRUE (atLimit.createSymbolicLink (linked, true));

    // A FIFO would block the open, the device never ends: both are refused
    // at once, as are a folder and a file one byte beyond the limit.
    for (const auto& f : { fifo, zero, folder, beyond })
    {
        SCOPED_TRACE (f.getFileName());
        // Starts with one byte in the block, so the emptiness check below proves that a failed
        // read clears what the caller passed in.
        juce::MemoryBlock bytes ("x", 1);
        EXPECT_FALSE (readFileWithinLimit (f, bytes, settingsLimit));
        EXPECT_TRUE (bytes.isEmpty());
        EXPECT_EQ (parseFile (f), nullptr);
        EXPECT_FALSE (SettingsFile::read (f).has_value());
    }

    // The link to a regular file is read like the file itself: what counts is the target, not that
    // a link was used.
    for (const auto& f : { atLimit, linked })
    {
        SCOPED_TRACE (f.getFileName());
        juce::MemoryBlock bytes;
        EXPECT_TRUE (readFileWithinLimit (f, bytes, settingsLimit));
        // Exactly the file's size, so nothing such as a terminator is added to the block.
        EXPECT_EQ (bytes.getSize(), settingsLimit);
        EXPECT_NE (parseFile (f), nullptr);
    }
}
