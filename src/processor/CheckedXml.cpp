#include "processor/CheckedXml.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using ReaderLimits::maximumAttributes;
    using ReaderLimits::maximumDepth;
    using ReaderLimits::maximumElements;

    // A strict check of the XML text before JUCE's parser sees it. That
    // parser recurses once per open element and carries on after many
    // errors, so a deeply nested (or malformed and nested) text can run a
    // host's thread out of stack; it also expands entities of a document
    // type declaration, and it never returns from an element that holds a
    // processing instruction followed by text. Accepted here is plain XML
    // as JUCE writes it: an XML declaration at the start, comments, CDATA,
    // text, elements with quoted attributes (no raw "<" inside), XML names, the five
    // named entities and numeric character references, no document type,
    // no other processing instruction, at most maximumDepth levels,
    // maximumElements elements and maximumAttributes attributes. Anything
    // else is refused. The check follows JUCE's reading closely enough that
    // it never counts fewer levels than JUCE would enter.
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
                if (startsWith ("<?") || startsWith ("<!"))
                    return false; // a processing instruction, a document type or other declaration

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
        // The ASCII part of XML's names, as JUCE checks them whenever it makes
        // an element or an attribute (and on every save): a letter, "_" or
        // ":" first, then also digits, "-" and ".".
        static bool isNameStartChar (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        }
        static bool isNameChar (char c)
        {
            return isNameStartChar (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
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

        // An XML declaration first, then whitespace and comments before the
        // root element. No other processing instruction is read anywhere.
        bool prolog()
        {
            skipSpace();
            if (startsWith ("<?xml") && n - i > 5 && (isSpace (t[i + 5]) || t[i + 5] == '?'))
            {
                if (! skipPast (5, "?>"))
                    return false;
            }

            for (;;)
            {
                skipSpace();
                if (startsWith ("<!--"))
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
            if (++elements > maximumElements)
                return false;

            ++i;
            if (i >= n || ! isNameStartChar (t[i]))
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

                if (i == before || i >= n || ! isNameStartChar (t[i]))
                    return false; // attributes are separated by whitespace
                if (++attributes > maximumAttributes)
                    return false;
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
        int elements = 0;
        int attributes = 0;
    };

    // Strict UTF-8: every sequence in its shortest form, naming a Unicode
    // scalar value (no surrogate halves, nothing above U+10FFFF). JUCE's own
    // check lets encoded surrogates through; JUCE then writes them back as
    // character references that name no character, and the text it saved
    // could not be read again. Only what is written back readably passes.
    bool isStrictUtf8 (const char* text, size_t numBytes)
    {
        const auto* s = reinterpret_cast<const unsigned char*> (text);
        for (size_t i = 0; i < numBytes;)
        {
            const unsigned c = s[i];
            if (c < 0x80)
            {
                ++i;
                continue;
            }

            // The allowed range of the second byte and the number of
            // further continuation bytes, by the lead byte.
            unsigned low = 0x80, high = 0xbf;
            size_t more = 0;
            if (c >= 0xc2 && c <= 0xdf)
                more = 1;
            else if (c == 0xe0)
                low = 0xa0, more = 2;
            else if (c == 0xed)
                high = 0x9f, more = 2;
            else if (c >= 0xe1 && c <= 0xef)
                more = 2;
            else if (c == 0xf0)
                low = 0x90, more = 3;
            else if (c >= 0xf1 && c <= 0xf3)
                more = 3;
            else if (c == 0xf4)
                high = 0x8f, more = 3;
            else
                return false;

            if (numBytes - i <= more || s[i + 1] < low || s[i + 1] > high)
                return false;
            for (size_t k = 2; k <= more; ++k)
                if (s[i + k] < 0x80 || s[i + k] > 0xbf)
                    return false;
            i += more + 1;
        }
        return true;
    }

    // The UTF-8 byte-order mark, which JUCE's file reader skips.
    constexpr char byteOrderMark[] = { '\xef', '\xbb', '\xbf' };
}

bool isPlainXmlText (const char* text, size_t numBytes)
{
    if (text == nullptr || numBytes == 0 || numBytes > ReaderLimits::maximumBytes)
        return false;

    // JUCE's reader would stop at a zero byte and take what comes before it,
    // and it asserts on text that is not UTF-8.
    return std::memchr (text, 0, numBytes) == nullptr && isStrictUtf8 (text, numBytes)
        && PlainXmlCheck (text, numBytes).run();
}

std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    if (! isPlainXmlText (utf8, std::strlen (utf8)))
        return {};

    return juce::parseXML (text);
}

bool readFileWithinLimit (const juce::File& file, juce::MemoryBlock& dest)
{
    dest.reset();
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;

    // Without O_NONBLOCK the open of a FIFO would wait for a writer. What was
    // opened is what is examined, so nothing can be swapped in between.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;

    bool ok = false;
    struct stat info
    {
    };
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        // One byte more than the limit is asked for, so that a longer file
        // (also one that grows, or one that reports a wrong size) is noticed.
        constexpr size_t chunk = 16 * 1024;
        juce::MemoryOutputStream out (dest, false);
        char buffer[chunk];
        size_t total = 0;
        ok = true;
        for (;;)
        {
            const auto wanted = std::min (chunk, ReaderLimits::maximumBytes + 1 - total);
            const auto got = ::read (fd, buffer, wanted);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                ok = false;
                break;
            }
            if (got == 0)
                break;

            total += (size_t) got;
            if (total > ReaderLimits::maximumBytes)
            {
                ok = false;
                break;
            }
            out.write (buffer, (size_t) got);
        }
        out.flush();
    }

    ::close (fd);
    if (! ok)
        dest.reset();
    return ok;
}

namespace
{
    // The file's text without a leading byte-order mark; false when the file
    // can't be read as readFileWithinLimit reads or is empty.
    bool readText (const juce::File& file, juce::MemoryBlock& bytes, size_t& offset)
    {
        offset = 0;
        if (! readFileWithinLimit (file, bytes) || bytes.isEmpty())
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
