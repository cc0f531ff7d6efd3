#include "processor/StateBytes.h"
#include "processor/CheckedXml.h"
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

        // A cut text is refused rather than handed to JUCE's lenient parser.
        if (! isPlainXmlText (bytes + headerSize, length))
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
