#include "processor/CheckedXml.h"

#include <cstring>
#include <limits>

namespace
{
    // Deeper than any file of this plug-in needs (states have two levels, the
    // settings files two), far shallower than what would exhaust a host
    // thread's stack.
    constexpr int maximumDepth = 32;

    // A strict check of the XML text before JUCE's parser sees it. That
    // parser recurses once per open element and carries on after many
    // errors, so a deeply nested (or malformed and nested) text can run a
    // host's thread out of stack; it also expands entities of a document
    // type declaration. Accepted here is plain XML as JUCE writes it: a
    // header, comments, processing instructions, CDATA, text, elements
    // with quoted attributes (no raw "<" inside), the five
    // named entities and numeric character references, no document type,
    // at most maximumDepth levels. Anything else is refused. The check
    // follows JUCE's reading closely enough that it never counts fewer
    // levels than JUCE would enter.
    class PlainXmlCheck
    {
    public:
        PlainXmlCheck (const char* text, size_t length) : t (text), n (length) {}

        bool run()
        {
            if (! prolog())
                return false;

            int depth = 0;
            for (;;)
            {
                if (i >= n)
                    return false; // the root element never ended

                if (t[i] != '<')
                {
                    if (t[i] != '&')
                        ++i;
                    else if (! entity())
                        return false;
                    continue;
                }

                if (startsWith ("<!--"))
                {
                    if (! skipPast (4, "-->"))
                        return false;
                    continue;
                }
                if (startsWith ("<![CDATA["))
                {
                    if (depth == 0 || ! skipPast (9, "]]>"))
                        return false;
                    continue;
                }
                if (startsWith ("<?"))
                {
                    if (! skipPast (2, "?>"))
                        return false;
                    continue;
                }
                if (startsWith ("<!"))
                    return false; // a document type or other declaration

                if (startsWith ("</"))
                {
                    if (depth == 0 || ! skipPast (2, ">"))
                        return false;
                    if (--depth == 0)
                        return true; // what follows the root is never read
                    continue;
                }

                bool opens = false;
                if (! startTag (opens))
                    return false;

                if (! opens)
                {
                    if (depth == 0)
                        return true;
                    continue;
                }

                if (++depth > maximumDepth)
                    return false;
            }
        }

    private:
        static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
        static bool isNameChar (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                || c == ':' || c == '.';
        }

        bool startsWith (const char* s) const
        {
            const auto len = std::strlen (s);
            return n - i >= len && std::memcmp (t + i, s, len) == 0;
        }

        // Moves past the end marker that follows the first `skip` bytes.
        bool skipPast (size_t skip, const char* end)
        {
            const auto len = std::strlen (end);
            for (size_t j = i + skip; j + len <= n; ++j)
            {
                if (std::memcmp (t + j, end, len) == 0)
                {
                    i = j + len;
                    return true;
                }
            }
            return false;
        }

        void skipSpace()
        {
            while (i < n && isSpace (t[i]))
                ++i;
        }

        // Whitespace, comments and processing instructions (the header is
        // one) before the root element.
        bool prolog()
        {
            for (;;)
            {
                skipSpace();
                if (startsWith ("<?"))
                {
                    if (! skipPast (2, "?>"))
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipPast (4, "-->"))
                        return false;
                }
                else
                {
                    return i < n && t[i] == '<';
                }
            }
        }

        // "&amp;", "&quot;", "&apos;", "&lt;", "&gt;", "&#N;" or "&#xH;"
        // naming a Unicode scalar value other than 0.
        bool entity()
        {
            for (const char* named : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            {
                if (startsWith (named))
                {
                    i += std::strlen (named);
                    return true;
                }
            }

            if (! startsWith ("&#"))
                return false;

            size_t j = i + 2;
            const bool hex = j < n && t[j] == 'x';
            if (hex)
                ++j;

            juce::int64 code = 0;
            int digits = 0;
            for (; j < n && t[j] != ';'; ++j)
            {
                const int v = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) t[j])
                                  : (t[j] >= '0' && t[j] <= '9' ? t[j] - '0' : -1);
                if (v < 0 || ++digits > (hex ? 6 : 7))
                    return false;
                code = code * (hex ? 16 : 10) + v;
            }

            if (j >= n || digits == 0 || code < 1 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            i = j + 1;
            return true;
        }

        // "<name", attributes name="value" or name='value', then ">" or "/>".
        bool startTag (bool& opens)
        {
            ++i;
            if (i >= n || ! isNameChar (t[i]))
                return false;
            while (i < n && isNameChar (t[i]))
                ++i;

            for (;;)
            {
                const auto before = i;
                skipSpace();
                if (startsWith ("/>"))
                {
                    i += 2;
                    opens = false;
                    return true;
                }
                if (startsWith (">"))
                {
                    i += 1;
                    opens = true;
                    return true;
                }

                if (i == before || i >= n || ! isNameChar (t[i]))
                    return false; // attributes are separated by whitespace
                while (i < n && isNameChar (t[i]))
                    ++i;

                skipSpace();
                if (i >= n || t[i] != '=')
                    return false;
                ++i;
                skipSpace();
                if (i >= n || (t[i] != '"' && t[i] != '\''))
                    return false;

                const char quote = t[i++];
                for (;;)
                {
                    if (i >= n || t[i] == '<')
                        return false;
                    if (t[i] == quote)
                    {
                        ++i;
                        break;
                    }
                    if (t[i] == '&')
                    {
                        if (! entity())
                            return false;
                        continue;
                    }
                    ++i;
                }
            }
        }

        const char* t;
        size_t n;
        size_t i = 0;
    };

    // The UTF-8 byte-order mark, which JUCE's file reader skips.
    constexpr char byteOrderMark[] = { '\xef', '\xbb', '\xbf' };
}

bool isPlainXmlText (const char* text, size_t numBytes)
{
    if (text == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return false;

    // JUCE's reader would stop at a zero byte and take what comes before it,
    // and it asserts on text that is not UTF-8.
    return std::memchr (text, 0, numBytes) == nullptr && juce::CharPointer_UTF8::isValidString (text, (int) numBytes)
        && PlainXmlCheck (text, numBytes).run();
}

std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    if (! isPlainXmlText (utf8, std::strlen (utf8)))
        return {};

    return juce::parseXML (text);
}

namespace
{
    // The file's text without a leading byte-order mark; false when the file
    // can't be read or is too large to be a file of this plug-in.
    bool readText (const juce::File& file, juce::MemoryBlock& bytes, size_t& offset)
    {
        constexpr juce::int64 largest = 64 * 1024 * 1024;
        offset = 0;
        if (! file.existsAsFile() || file.getSize() > largest || ! file.loadFileAsData (bytes) || bytes.isEmpty())
            return false;

        if (bytes.getSize() >= 3 && std::memcmp (bytes.getData(), byteOrderMark, 3) == 0)
            offset = 3;
        return true;
    }
}

std::unique_ptr<juce::XmlElement> parseXmlFileChecked (const juce::File& file)
{
    juce::MemoryBlock bytes;
    size_t offset = 0;
    if (! readText (file, bytes, offset))
        return {};

    const auto* text = static_cast<const char*> (bytes.getData()) + offset;
    const auto length = bytes.getSize() - offset;
    if (! isPlainXmlText (text, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}

bool isXmlFileSafeToParse (const juce::File& file)
{
    if (! file.exists())
        return true;

    juce::MemoryBlock bytes;
    size_t offset = 0;
    return readText (file, bytes, offset)
        && isPlainXmlText (static_cast<const char*> (bytes.getData()) + offset, bytes.getSize() - offset);
}
