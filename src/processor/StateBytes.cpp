#include "processor/StateBytes.h"
#include "processor/Identifiers.h"

#include <cfloat>
#include <cmath>
#include <cstring>

void removeGainReductionEntry (juce::XmlElement* root)
{
    if (root == nullptr)
        return;

    for (auto* child : root->getChildIterator())
    {
        if (child->getStringAttribute (idPropertyName) == qx_k417_gainreduction_val)
        {
            root->removeChildElement (child, true);
            return;
        }
    }
}

namespace StateBytes
{
    namespace
    {
        // JUCE's single-line writer gives an element that follows a text node
        // an indentation and then writes its null line break once the
        // attributes grow long: a crash. No state of this plug-in holds text.
        void removeTextContent (juce::XmlElement& element)
        {
            element.deleteAllTextElements();
            for (auto* child : element.getChildIterator())
                removeTextContent (*child);
        }

        constexpr juce::uint32 magic = 0x21324356;   // "VC2!"
        constexpr int headerSize = 8;

        // Deeper than any state needs (this plug-in writes two levels), far
        // shallower than what would exhaust a host thread's stack.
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
                        return false;   // the root element never ended

                    if (t[i] != '<')
                    {
                        if (t[i] != '&')
                            ++i;
                        else if (! entity())
                            return false;
                        continue;
                    }

                    if (startsWith ("<!--"))       { if (! skipPast (4, "-->")) return false; continue; }
                    if (startsWith ("<![CDATA["))  { if (depth == 0 || ! skipPast (9, "]]>")) return false; continue; }
                    if (startsWith ("<?"))         { if (! skipPast (2, "?>")) return false; continue; }
                    if (startsWith ("<!"))         return false;   // a document type or other declaration

                    if (startsWith ("</"))
                    {
                        if (depth == 0 || ! skipPast (2, ">"))
                            return false;
                        if (--depth == 0)
                            return true;   // what follows the root is never read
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
            static bool isSpace (char c)     { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
            static bool isNameChar (char c)
            {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || c == '_' || c == '-' || c == ':' || c == '.';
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
                    if (startsWith ("/>")) { i += 2; opens = false; return true; }
                    if (startsWith (">"))  { i += 1; opens = true;  return true; }

                    if (i == before || i >= n || ! isNameChar (t[i]))
                        return false;   // attributes are separated by whitespace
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
    }

    void write (const juce::XmlElement& root, juce::MemoryBlock& dest)
    {
        juce::AudioProcessor::copyXmlToBinary (root, dest);
    }

    void write (const juce::ValueTree& state, juce::MemoryBlock& dest)
    {
        if (auto xml = state.createXml())
        {
            removeGainReductionEntry (xml.get());
            write (*xml, dest);
        }
    }

    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= headerSize)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        if (juce::ByteOrder::littleEndianInt (bytes) != magic)
            return {};

        const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
        if (length == 0 || length > (juce::uint32) (sizeInBytes - headerSize))
            return {};

        // JUCE's reader would stop at a zero byte and take what comes before it,
        // and it asserts on text that is not UTF-8.
        const auto* text = bytes + headerSize;
        if (std::memchr (text, 0, length) != nullptr
            || ! juce::CharPointer_UTF8::isValidString (text, (int) length)
            || ! PlainXmlCheck (text, length).run())
            return {};

        auto xml = juce::AudioProcessor::getXmlFromBinary (data, headerSize + (int) length);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTypeName))
            return {};

        removeTextContent (*xml);
        return xml;
    }

    namespace
    {
        // As juce::ValueTree::fromXml (binary values included), but without
        // what a value tree can't hold and JUCE asserts on: text content, and
        // a binary value whose name would be empty.
        juce::ValueTree treeFromXml (const juce::XmlElement& xml, const juce::Identifier& type)
        {
            juce::ValueTree tree { type };
            for (int i = 0; i < xml.getNumAttributes(); ++i)
            {
                const auto name = xml.getAttributeName (i);
                const auto text = xml.getAttributeValue (i);
                juce::MemoryBlock binary;
                if (name.startsWith ("base64:") && binary.fromBase64Encoding (text))
                {
                    if (name.length() > 7)
                        tree.setProperty (juce::Identifier (name.substring (7)), juce::var (binary), nullptr);
                    continue;
                }

                tree.setProperty (juce::Identifier (name), text, nullptr);
            }

            for (const auto* child : xml.getChildIterator())
                if (! child->isTextElement())
                    tree.appendChild (treeFromXml (*child, juce::Identifier (child->getTagName())), nullptr);

            return tree;
        }
    }

    juce::ValueTree toStateTree (const juce::XmlElement& root)
    {
        return treeFromXml (root, juce::Identifier (stateTypeName));
    }

    InstanceProperties takeInstanceProperties (juce::ValueTree& state)
    {
        InstanceProperties found;
        const juce::Identifier modeKey (qx_k417_iometermode_inst), speedKey (qx_k417_vuspeed_inst);

        if (state.hasProperty (modeKey))
        {
            found.ioMeterMode = (int) state.getProperty (modeKey) == 2 ? 2 : 1;
            state.removeProperty (modeKey, nullptr);
        }

        if (state.hasProperty (speedKey))
        {
            const int v = state.getProperty (speedKey);
            found.vuSpeed = (v >= -100 && v <= 100) ? v : 0;
            state.removeProperty (speedKey, nullptr);
        }

        return found;
    }

    void migrateNoiseSwitch (juce::ValueTree& state)
    {
        const juce::Identifier id (idPropertyName), value (valuePropertyName);
        auto old = state.getChildWithProperty (id, qx_k417_noise_b);
        if (! old.isValid())
            return;

        // The first entry decides. Any further entry of the old switch goes as
        // well: left in place, it would be migrated again on the next load and
        // the noise would change each time the state is reloaded.
        const float x = old.getProperty (value);
        for (auto again = old; again.isValid(); again = state.getChildWithProperty (id, qx_k417_noise_b))
            state.removeChild (again, nullptr);

        const double n = x > 0.5f ? 2.0 : 0.0;   // "FULL" or "OFF"
        auto noise = state.getChildWithProperty (id, qx_k417_noise_s);
        if (noise.isValid())
        {
            noise.setProperty (value, n, nullptr);
        }
        else
        {
            juce::ValueTree entry { juce::Identifier (paramTypeName) };
            entry.setProperty (id, qx_k417_noise_s, nullptr);
            entry.setProperty (value, n, nullptr);
            state.appendChild (entry, nullptr);
        }
    }

    void dropNonFiniteParameterValues (juce::ValueTree& state,
                                       const std::function<bool (const juce::String&)>& namesParameter)
    {
        const juce::Identifier id (idPropertyName), value (valuePropertyName);

        for (int i = state.getNumChildren(); --i >= 0;)
        {
            const auto child = state.getChild (i);
            if (! child.hasProperty (value) || ! namesParameter (child.getProperty (id).toString()))
                continue;

            // The value tree state reads the value as a float, so a finite double
            // beyond the float range would still arrive as an infinity.
            const double v = child.getProperty (value);
            if (! std::isfinite (v) || std::abs (v) > (double) FLT_MAX)
                state.removeChild (i, nullptr);
        }
    }
}
