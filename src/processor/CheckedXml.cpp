#include "processor/CheckedXml.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace
{
    using ReaderLimits::maximumAttributes;
    using ReaderLimits::maximumDepth;
    using ReaderLimits::maximumElements;

    // One pass over the text that checks it against the grammar and the
    // limits of CheckedXml.h and, when asked, builds the elements as JUCE's
    // parser would: attributes in their order with entities decoded and
    // nothing else changed, text sections as text elements (text between
    // elements with CR LF and lone CR read as LF, comments inside it left
    // out, none when it is all whitespace; each CDATA section as it stands),
    // a close tag closing the innermost open element whatever its name, and
    // nothing after the root read at all. Decoded values and texts grow in
    // buffers that double, children and attributes are linked in linear
    // time, and nothing recurses.
    class PlainXmlReader
    {
    public:
        PlainXmlReader (const char* text, size_t length, bool buildElements, XmlText textSections,
                        const AttributeNameRule& attributeNameRule)
            : t (text), n (length), build (buildElements), keepText (textSections == XmlText::keep),
              nameRule (attributeNameRule)
        {
        }

        bool run()
        {
            if (! prolog())
                return false;

            for (;;)
            {
                if (i >= n)
                    return false; // the root element never ended

                if (t[i] != '<')
                {
                    if (open.empty() || ! textRun())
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
                    const auto start = i + 9;
                    if (open.empty() || ! skipPast (9, "]]>") || ! addText (t + start, i - 3 - start, true))
                        return false;
                    continue;
                }
                if (startsWith ("<?") || startsWith ("<!"))
                    return false; // a processing instruction, a document type or other declaration

                if (startsWith ("</"))
                {
                    if (open.empty() || ! skipPast (2, ">"))
                        return false;
                    close();
                    if (open.empty())
                        return true; // what follows the root is never read
                    continue;
                }

                bool opens = false;
                if (! startTag (opens))
                    return false;

                if (! opens)
                {
                    if (open.empty())
                        return true;
                    continue;
                }

                if ((int) open.size() > maximumDepth)
                    return false;
            }
        }

        std::unique_ptr<juce::XmlElement> takeRoot() { return std::move (root); }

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

        static void appendUtf8 (std::string& out, juce::uint32 c)
        {
            if (c < 0x80)
            {
                out += (char) c;
            }
            else if (c < 0x800)
            {
                out += (char) (0xc0 | (c >> 6));
                out += (char) (0x80 | (c & 0x3f));
            }
            else if (c < 0x10000)
            {
                out += (char) (0xe0 | (c >> 12));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
            else
            {
                out += (char) (0xf0 | (c >> 18));
                out += (char) (0x80 | ((c >> 12) & 0x3f));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
        }

        // "&amp;", "&quot;", "&apos;", "&lt;", "&gt;", "&#N;" or "&#xH;"
        // naming a Unicode scalar value other than 0; its character goes to
        // out.
        bool entity (std::string& out)
        {
            static constexpr struct
            {
                const char* text;
                char character;
            } named[] = { { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' }, { "&lt;", '<' }, { "&gt;", '>' } };

            for (const auto& e : named)
            {
                if (startsWith (e.text))
                {
                    i += std::strlen (e.text);
                    out += e.character;
                    return true;
                }
            }

            if (! startsWith ("&#"))
                return false;

            size_t j = i + 2;
            const bool hex = j < n && t[j] == 'x';
            if (hex)
                ++j;

            juce::uint32 code = 0;
            int digits = 0;
            for (; j < n && t[j] != ';'; ++j)
            {
                const int v = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) t[j])
                                  : (t[j] >= '0' && t[j] <= '9' ? t[j] - '0' : -1);
                if (v < 0 || ++digits > (hex ? 6 : 7))
                    return false;
                code = code * (hex ? 16u : 10u) + (juce::uint32) v;
            }

            if (j >= n || digits == 0 || code < 1 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            appendUtf8 (out, code);
            i = j + 1;
            return true;
        }

        static bool holdsMoreThanSpace (const char* text, size_t length)
        {
            for (size_t k = 0; k < length; ++k)
                if (! isSpace (text[k]) && text[k] != '\v' && text[k] != '\f')
                    return true;
            return false;
        }

        // A CDATA section, or text between elements that holds more than
        // whitespace, counts as an element and becomes a text element of the
        // innermost open element when text is kept (the latter only when it
        // holds more than what JUCE counts as whitespace, as JUCE's parser
        // does).
        bool addText (const char* text, size_t length, bool isCData)
        {
            if (! isCData && ! holdsMoreThanSpace (text, length))
                return true;

            if (++elements > maximumElements)
                return false;

            if (build && keepText)
            {
                const auto content = juce::String::fromUTF8 (text, (int) length);
                if (isCData || content.containsNonWhitespaceChars())
                    open.back().children.emplace_back (juce::XmlElement::createTextElement (content));
            }
            return true;
        }

        // Text up to the next markup other than a comment, starting at the
        // whitespace that came before it.
        bool textRun()
        {
            textBuffer.clear();
            while (i < n)
            {
                const char c = t[i];
                if (c == '<')
                {
                    if (! startsWith ("<!--"))
                        break;
                    if (! skipPast (4, "-->"))
                        return false;
                    continue;
                }
                if (c == '&')
                {
                    if (! entity (textBuffer))
                        return false;
                    continue;
                }
                if (c == '\r')
                {
                    // CR LF and a lone CR are read as LF.
                    ++i;
                    if (i < n && t[i] == '\n')
                        continue;
                    textBuffer += '\n';
                    continue;
                }
                textBuffer += c;
                ++i;
            }
            return addText (textBuffer.data(), textBuffer.size(), false);
        }

        // "<name", attributes name="value" or name='value', then ">" or "/>".
        bool startTag (bool& opens)
        {
            if (++elements > maximumElements)
                return false;

            ++i;
            const auto nameStart = i;
            if (i >= n || ! isNameStartChar (t[i]))
                return false;
            while (i < n && isNameChar (t[i]))
                ++i;

            std::unique_ptr<juce::XmlElement> element;
            if (build)
                element =
                    std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (t + nameStart, (int) (i - nameStart)));

            attributeNames.clear();
            for (;;)
            {
                const auto before = i;
                skipSpace();
                if (startsWith ("/>") || startsWith (">"))
                {
                    opens = t[i] == '>';
                    i += opens ? 1 : 2;
                    place (std::move (element), opens);
                    return true;
                }

                if (i == before || i >= n || ! isNameStartChar (t[i]))
                    return false; // attributes are separated by whitespace
                if (++attributes > maximumAttributes)
                    return false;

                const auto attributeStart = i;
                while (i < n && isNameChar (t[i]))
                    ++i;
                const std::string_view name (t + attributeStart, i - attributeStart);
                if (! attributeNames.insert (name).second)
                    return false; // a name twice: no XML, and JUCE would keep both
                if (nameRule != nullptr && ! nameRule (name))
                    return false;

                skipSpace();
                if (i >= n || t[i] != '=')
                    return false;
                ++i;
                skipSpace();
                if (i >= n || (t[i] != '"' && t[i] != '\''))
                    return false;

                const char quote = t[i++];
                valueBuffer.clear();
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
                        if (! entity (valueBuffer))
                            return false;
                        continue;
                    }

                    // A run of plain characters in one step.
                    const auto runStart = i;
                    while (i < n && t[i] != quote && t[i] != '&' && t[i] != '<')
                        ++i;
                    valueBuffer.append (t + runStart, i - runStart);
                }

                if (element != nullptr)
                    element->setAttribute (juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size())),
                                           juce::String::fromUTF8 (valueBuffer.data(), (int) valueBuffer.size()));
            }
        }

        // A new element goes to the open element's children, or becomes the
        // root; an element that opens is then the one its children go to.
        void place (std::unique_ptr<juce::XmlElement> element, bool opens)
        {
            auto* e = element.get();
            if (open.empty())
                root = std::move (element);
            else
                open.back().children.push_back (std::move (element));

            if (opens)
                open.push_back ({ e, {} });
        }

        // The innermost open element gets its children, in their order; each
        // is put in front, which takes no walk along the list.
        void close()
        {
            auto& closing = open.back();
            if (closing.element != nullptr)
                for (auto c = closing.children.rbegin(); c != closing.children.rend(); ++c)
                    closing.element->insertChildElement (c->release(), 0);
            open.pop_back();
        }

        struct OpenElement
        {
            juce::XmlElement* element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        const char* t;
        size_t n;
        size_t i = 0;
        const bool build, keepText;
        const AttributeNameRule& nameRule;
        int elements = 0;
        int attributes = 0;
        std::vector<OpenElement> open;
        std::unique_ptr<juce::XmlElement> root;
        std::unordered_set<std::string_view> attributeNames;
        std::string valueBuffer, textBuffer;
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

    // The reading of a text: the byte-level checks, then the grammar in one
    // pass, building the elements when asked.
    bool read (const char* text, size_t numBytes, size_t maximumBytes, bool build, XmlText textSections,
               const AttributeNameRule& nameRule, std::unique_ptr<juce::XmlElement>& root)
    {
        if (text == nullptr || numBytes == 0 || numBytes > maximumBytes)
            return false;

        // JUCE's strings end at a zero byte, and they assert on text that is
        // not UTF-8.
        if (std::memchr (text, 0, numBytes) != nullptr || ! isStrictUtf8 (text, numBytes))
            return false;

        PlainXmlReader reader (text, numBytes, build, textSections, nameRule);
        if (! reader.run())
            return false;

        root = reader.takeRoot();
        return true;
    }
}

bool isPlainXmlText (const char* text, size_t numBytes, size_t maximumBytes)
{
    std::unique_ptr<juce::XmlElement> none;
    return read (text, numBytes, maximumBytes, false, XmlText::drop, {}, none);
}

std::unique_ptr<juce::XmlElement> parseXmlChecked (const char* text, size_t numBytes, size_t maximumBytes,
                                                   XmlText textSections, const AttributeNameRule& nameRule)
{
    std::unique_ptr<juce::XmlElement> root;
    if (! read (text, numBytes, maximumBytes, true, textSections, nameRule, root))
        return {};
    return root;
}

std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::String& text, size_t maximumBytes, XmlText textSections)
{
    return parseXmlChecked (text.toRawUTF8(), text.getNumBytesAsUTF8(), maximumBytes, textSections);
}

bool readFileWithinLimit (const juce::File& file, juce::MemoryBlock& dest, size_t maximumBytes)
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
            const auto wanted = std::min (chunk, maximumBytes + 1 - total);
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
            if (total > maximumBytes)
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

std::unique_ptr<juce::XmlElement> parseXmlFileChecked (const juce::File& file, size_t maximumBytes,
                                                       XmlText textSections)
{
    juce::MemoryBlock bytes;
    if (! readFileWithinLimit (file, bytes, maximumBytes) || bytes.isEmpty())
        return {};

    size_t offset = 0;
    if (bytes.getSize() >= 3 && std::memcmp (bytes.getData(), byteOrderMark, 3) == 0)
        offset = 3;

    return parseXmlChecked (static_cast<const char*> (bytes.getData()) + offset, bytes.getSize() - offset, maximumBytes,
                            textSections);
}
