#include "processor/StateBytes.h"
#include "processor/CheckedXml.h"
#include "processor/Identifiers.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <string_view>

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
        constexpr juce::uint32 magic = 0x21324356; // "VC2!"
        constexpr int headerSize = 8;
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

    namespace
    {
        // A binary value ("base64:..."), which no state of this plug-in holds
        // and whose size prefix JUCE's value tree would trust.
        bool isNoBinaryValue (std::string_view name) { return name.substr (0, 7) != "base64:"; }

        // Defined with internal linkage, as in every file that uses them.
        const juce::String qx_k417_presetname { "qx_k417_presetname" };
        const juce::String qx_k417_glbl_btn { "qx_k417_glbl_btn" };

        // The bytes of a value as JUCE's single-line writer writes it, escaped.
        size_t writtenBytes (const juce::String& value)
        {
            juce::XmlElement e ("a");
            e.setAttribute ("v", value);
            juce::MemoryOutputStream out;
            e.writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
            return out.getDataSize() - std::strlen ("<a v=\"\"/>");
        }

        juce::String valueOfBytes (size_t bytes) { return juce::String::repeatedString ("x", (int) bytes); }

        // Gives the entry a value of at least that many written bytes.
        void growValue (juce::XmlElement& entry, size_t bytes)
        {
            if (! entry.hasAttribute (valuePropertyName)
                || writtenBytes (entry.getStringAttribute (valuePropertyName)) < bytes)
                entry.setAttribute (valuePropertyName, valueOfBytes (bytes));
        }

        void appendEntry (juce::XmlElement& root, const juce::String& tag, const juce::String& key, size_t bytes)
        {
            auto* entry = root.createNewChildElement (tag);
            entry->setAttribute (idPropertyName, key);
            entry->setAttribute (valuePropertyName, valueOfBytes (bytes));
        }

        template <typename Predicate>
        bool anyChild (const juce::XmlElement& root, Predicate&& matches)
        {
            for (const auto* child : root.getChildIterator())
                if (matches (*child))
                    return true;
            return false;
        }

        // The state as the largest save this plug-in can make of it: every
        // entry that a save or a writer of entries may set (the parameters'
        // values, the extra entries of its own keys, the per-instance root
        // properties) at the largest value it may get, and every entry that
        // one of those writers would append when it finds none, appended.
        // The writers find an entry by different rules (by "id" ignoring
        // letter case, by the first attribute exactly, by "id" exactly under
        // any tag), so each rule that finds none appends one; what one of
        // them appends is found by all of them. Everything else is written as
        // it was read. Whatever this plug-in writes from the state is no
        // larger, in bytes, elements or attributes, and the largest save of
        // what it writes is the same again, so a state accepted because its
        // largest save passes the check always reads back.
        std::unique_ptr<juce::XmlElement> largestSave (const juce::XmlElement& root)
        {
            // A number as JUCE writes a double or an integer: at most 24 characters.
            constexpr size_t numberBytes = 32;

            // The loaded preset's path relative to the presets folder, at most
            // 4096 bytes, each written as at most 6 ("&quot;").
            constexpr size_t presetNameBytes = 4096 * 6;

            // A note as the browser's note field takes it: at most
            // longestTypedNote characters, each written as at most 10 bytes
            // ("&#1114111;"). A note kept from the state may be longer; it
            // stays as long as it is.
            constexpr size_t noteBytes = (size_t) longestTypedNote * 10;

            auto save = std::make_unique<juce::XmlElement> (root);
            save->setTagName (stateTypeName);

            for (const auto* key : { &qx_k417_iometermode_inst, &qx_k417_vuspeed_inst })
                save->setAttribute (*key, valueOfBytes (numberBytes));

            // Every parameter's entry (any tag, "id" exactly), as the value tree
            // state finds it and writes its value; one appended where it has none.
            const juce::String parameterIds[] = {
#define K417_PARAMETER_ID(shortName, suffix, ...) qx_k417_##shortName##suffix,
                K417_PARAMETER_TABLE (K417_PARAMETER_ID)
#undef K417_PARAMETER_ID
            };
            for (const auto& id : parameterIds)
            {
                bool found = false;
                for (auto* child : save->getChildIterator())
                {
                    if (child->getStringAttribute (idPropertyName) == id)
                    {
                        growValue (*child, numberBytes);
                        found = true;
                    }
                }
                if (! found)
                    appendEntry (*save, paramTypeName, id, numberBytes);
            }

            // A fresh instance that finds no Default preset appends its three
            // entries whatever else the state holds, when no child is of the
            // type "EXTRA" exactly.
            if (! anyChild (*save, [] (const juce::XmlElement& e) { return e.getTagName() == extraTypeName; }))
            {
                appendEntry (*save, extraTypeName, qx_k417_presetname, presetNameBytes);
                appendEntry (*save, extraTypeName, qx_k417_wwidth, numberBytes);
                appendEntry (*save, extraTypeName, qx_k417_wheight, numberBytes);
            }

            const struct
            {
                const juce::String& key;
                size_t bytes;
            } ownEntries[] = {
                { qx_k417_version, numberBytes },  { qx_k417_reddotstate, numberBytes },
                { qx_k417_wwidth, numberBytes },   { qx_k417_wheight, numberBytes },
                { qx_k417_glbl_btn, numberBytes }, { qx_k417_presetname, presetNameBytes },
                { qx_k417_presetnote, noteBytes },
            };

            for (const auto& own : ownEntries)
            {
                const auto& key = own.key;
                const auto byIdInAnyCase = [&key] (const juce::XmlElement& e)
                {
                    return e.getTagName().equalsIgnoreCase (extraTypeName)
                        && e.getStringAttribute (idPropertyName).equalsIgnoreCase (key);
                };
                const auto byFirstAttribute = [&key] (const juce::XmlElement& e)
                {
                    return e.getTagName().equalsIgnoreCase (extraTypeName) && e.getNumAttributes() > 0
                        && e.getAttributeValue (0) == key;
                };
                const auto byIdUnderAnyTag = [&key] (const juce::XmlElement& e)
                { return e.getStringAttribute (idPropertyName) == key; };
                const auto found = [&] (const juce::XmlElement& e)
                { return byIdInAnyCase (e) || byFirstAttribute (e) || byIdUnderAnyTag (e); };

                // A value one writer takes from such an entry (a note shown for
                // editing) may go into any of them.
                auto bytes = own.bytes;
                for (const auto* child : save->getChildIterator())
                    if (found (*child) && child->hasAttribute (valuePropertyName))
                        bytes = std::max (bytes, writtenBytes (child->getStringAttribute (valuePropertyName)));

                for (auto* child : save->getChildIterator())
                    if (found (*child))
                        growValue (*child, bytes);

                if (! anyChild (*save, byIdInAnyCase))
                    appendEntry (*save, extraTypeName, key, bytes);
                if (! anyChild (*save, byFirstAttribute))
                    appendEntry (*save, extraTypeName, key, bytes);
                if (! anyChild (*save, byIdUnderAnyTag))
                    appendEntry (*save, extraTypeName, key, bytes);
            }

            return save;
        }

        // Whether the largest save of the state passes the reader's check.
        bool largestSaveReadsBack (const juce::XmlElement& root)
        {
            juce::MemoryBlock bytes;
            write (*largestSave (root), bytes);
            return bytes.getSize() > headerSize + 1
                && isPlainXmlText (static_cast<const char*> (bytes.getData()) + headerSize,
                                   bytes.getSize() - headerSize - 1, ReaderLimits::maximumStateBytes);
        }
    }

    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= headerSize || (size_t) sizeInBytes > maximumSize)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        if (juce::ByteOrder::littleEndianInt (bytes) != magic)
            return {};

        const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
        if (length == 0 || length > (juce::uint32) (sizeInBytes - headerSize))
            return {};

        // A cut text is refused as a whole, so no part of a state is ever
        // taken for all of it. Text content between elements, which no state
        // holds, is left out: JUCE's single-line writer gives an element that
        // follows a text node an indentation and then writes its null line
        // break once the attributes grow long, a crash.
        auto xml = parseXmlChecked (bytes + headerSize, length, ReaderLimits::maximumStateBytes, XmlText::drop,
                                    isNoBinaryValue);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTypeName))
            return {};

        // What is accepted must read back after this plug-in has saved it
        // with its own entries, whatever it sets them to.
        if (! largestSaveReadsBack (*xml))
            return {};

        return xml;
    }

    bool readFileBytes (const juce::File& file, juce::MemoryBlock& dest)
    {
        return readFileWithinLimit (file, dest, maximumSize);
    }

    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (! readFileBytes (file, bytes))
            return {};

        return read (bytes.getData(), (int) bytes.getSize());
    }

    std::optional<double> parseParameterValue (const juce::String& text)
    {
        constexpr int longest = 64, longestExponent = 4;
        const auto* s = text.toRawUTF8();
        const auto length = std::strlen (s);
        if (length == 0 || length > (size_t) longest)
            return {};

        size_t i = 0;
        const bool plus = s[i] == '+';
        if (s[i] == '+' || s[i] == '-')
            ++i;

        int digits = 0;
        bool point = false;
        for (; i < length; ++i)
        {
            if (s[i] >= '0' && s[i] <= '9')
                ++digits;
            else if (s[i] == '.' && ! point)
                point = true;
            else
                break;
        }
        if (digits == 0)
            return {};

        if (i < length && (s[i] == 'e' || s[i] == 'E'))
        {
            ++i;
            if (i < length && (s[i] == '+' || s[i] == '-'))
                ++i;
            int exponentDigits = 0;
            for (; i < length && s[i] >= '0' && s[i] <= '9'; ++i)
                ++exponentDigits;
            if (exponentDigits == 0 || exponentDigits > longestExponent)
                return {};
        }
        if (i != length)
            return {};

        // std::from_chars reads no leading plus sign and needs no locale.
        const auto* first = s + (plus ? 1 : 0);
        double v = 0.0;
        const auto [end, error] = std::from_chars (first, s + length, v);
        if (error != std::errc() || end != s + length || ! std::isfinite (v) || std::abs (v) > (double) FLT_MAX)
            return {};

        return v;
    }

    juce::ValueTree toStateTree (const juce::XmlElement& root)
    {
        // JUCE's own reading, which takes each element's attributes in one
        // pass (read leaves no text content and no binary value in a state;
        // a value tree can hold neither), under the canonical type.
        juce::XmlElement attributesOnly (root);
        attributesOnly.deleteAllChildElements();
        juce::ValueTree tree { juce::Identifier (stateTypeName) };
        tree.copyPropertiesFrom (juce::ValueTree::fromXml (attributesOnly), nullptr);
        for (const auto* child : root.getChildIterator())
            if (! child->isTextElement())
                tree.appendChild (juce::ValueTree::fromXml (*child), nullptr);
        return tree;
    }

    namespace
    {
        // A property read as JUCE reads an integer from a text (leading
        // whitespace, an optional minus sign, the digits up to the first
        // other character, 0 without any), but nothing when the digits give
        // more than an int holds, where JUCE's reading would wrap or overflow.
        std::optional<int> readInteger (const juce::var& property)
        {
            const auto text = property.toString();
            auto s = text.getCharPointer().findEndOfWhitespace();
            const bool negative = *s == '-';
            if (negative)
                ++s;

            juce::int64 v = 0;
            for (auto c = *s; c >= '0' && c <= '9'; c = *++s)
            {
                v = v * 10 + (c - '0');
                if (v > (juce::int64) std::numeric_limits<int>::max())
                    return {};
            }
            return (int) (negative ? -v : v);
        }
    }

    InstanceProperties takeInstanceProperties (juce::ValueTree& state)
    {
        InstanceProperties found;
        const juce::Identifier modeKey (qx_k417_iometermode_inst), speedKey (qx_k417_vuspeed_inst);

        if (state.hasProperty (modeKey))
        {
            found.ioMeterMode = readInteger (state.getProperty (modeKey)) == 2 ? 2 : 1;
            state.removeProperty (modeKey, nullptr);
        }

        if (state.hasProperty (speedKey))
        {
            const auto v = readInteger (state.getProperty (speedKey));
            found.vuSpeed = (v.has_value() && *v >= -100 && *v <= 100) ? *v : 0;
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
        const float x = (float) parseParameterValue (old.getProperty (value).toString()).value_or (0.0);
        for (auto again = old; again.isValid(); again = state.getChildWithProperty (id, qx_k417_noise_b))
            state.removeChild (again, nullptr);

        const double n = x > 0.5f ? 2.0 : 0.0; // "FULL" or "OFF"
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

    namespace
    {
        // The number a parameter gets from a text: the value tree state reads
        // it with JUCE's own number reader and keeps it in single precision.
        bool juceReadsAs (const juce::String& text, float v) { return (float) text.getDoubleValue() == v; }

        bool bothReadAs (const juce::String& text, float v)
        {
            const auto checked = parseParameterValue (text);
            return checked.has_value() && (float) *checked == v && juceReadsAs (text, v);
        }

        // A text of the number that the check and JUCE's reader read alike:
        // JUCE's own writing of it, or else its shortest form in scientific
        // notation (at most 17 significant digits and no zeros in front,
        // which JUCE's reader keeps whole). Nothing when neither is read so.
        std::optional<juce::String> textBothReadAs (float v)
        {
            const auto own = juce::var ((double) v).toString();
            if (bothReadAs (own, v))
                return own;

            char buffer[64];
            const auto [end, error] =
                std::to_chars (buffer, buffer + sizeof (buffer), (double) v, std::chars_format::scientific);
            if (error == std::errc())
            {
                const juce::String scientific (buffer, (size_t) (end - buffer));
                if (bothReadAs (scientific, v))
                    return scientific;
            }
            return {};
        }
    }

    void dropUnusableParameterEntries (juce::ValueTree& state,
                                       const std::function<bool (const juce::String&)>& namesParameter)
    {
        const juce::Identifier id (idPropertyName), value (valuePropertyName);

        // From the last child back: the first entry met for a parameter is
        // the one applied, every earlier one goes.
        std::set<juce::String> applied;
        for (int i = state.getNumChildren(); --i >= 0;)
        {
            auto child = state.getChild (i);
            const auto name = child.getProperty (id).toString();
            if (! namesParameter (name))
                continue;

            const auto text = child.getProperty (value).toString();
            const auto checked = parseParameterValue (text);
            const bool unusable = child.hasProperty (value) && ! checked.has_value();
            if (unusable || ! applied.insert (name).second)
            {
                state.removeChild (i, nullptr);
                continue;
            }

            // JUCE's reader keeps only the first 18 digits, the zeros of a
            // fraction among them: "0.00000000000000000003e20" is 3 by the
            // check and 0 by JUCE. Such an entry gets the checked number in a
            // text that JUCE reads as the check does; a text that both read
            // alike stays as it was written.
            if (checked.has_value() && ! juceReadsAs (text, (float) *checked))
            {
                if (const auto canonical = textBothReadAs ((float) *checked))
                    child.setProperty (value, *canonical, nullptr);
                else
                    state.removeChild (i, nullptr);
            }
        }
    }
}
