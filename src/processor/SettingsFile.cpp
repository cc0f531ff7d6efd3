#include "processor/SettingsFile.h"
#include "processor/CheckedXml.h"
#include "processor/DurableFileWrite.h"

#include <cstring>

namespace
{
    // juce::PropertiesFile's vocabulary.
    const juce::String fileTag { "PROPERTIES" }, valueTag { "VALUE" }, nameAttribute { "name" },
        valueAttribute { "val" };

    // The UTF-8 byte-order mark, which JUCE's file reader skips.
    constexpr char byteOrderMark[] = { '\xef', '\xbb', '\xbf' };

    // Whether an element below has a text section before an element among
    // its children. JUCE's single-line writer, which turns a value held as
    // XML into its text, gives an element that follows a text section an
    // indentation and then writes its null line break: a crash.
    bool hasElementAfterText (const juce::XmlElement& element)
    {
        bool afterText = false;
        for (const auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
                afterText = true;
            else if (afterText || hasElementAfterText (*child))
                return true;
        }
        return false;
    }

    std::optional<juce::StringPairArray> readText (const char* text, size_t numBytes)
    {
        if (numBytes >= 3 && std::memcmp (text, byteOrderMark, 3) == 0)
        {
            text += 3;
            numBytes -= 3;
        }

        const auto root = parseXmlChecked (text, numBytes, ReaderLimits::maximumSettingsBytes, XmlText::keep);
        if (root == nullptr || ! root->getTagName().equalsIgnoreCase (fileTag))
            return {};

        // Every key is looked up in the list of those before it, so their
        // number and length are checked before any is set.
        int keys = 0;
        for (const auto* e : root->getChildIterator())
        {
            if (e->isTextElement() || ! e->getTagName().equalsIgnoreCase (valueTag))
                continue;

            const auto name = e->getStringAttribute (nameAttribute);
            if (name.isNotEmpty()
                && (++keys > ReaderLimits::maximumSettingsKeys
                    || name.getNumBytesAsUTF8() > (size_t) ReaderLimits::maximumSettingsKeyBytes))
                return {};

            const auto* child = e->getFirstChildElement();
            if (name.isNotEmpty() && child != nullptr && hasElementAfterText (*child))
                return {};
        }

        juce::StringPairArray values (false);
        for (const auto* e : root->getChildIterator())
        {
            if (e->isTextElement() || ! e->getTagName().equalsIgnoreCase (valueTag))
                continue;

            const auto name = e->getStringAttribute (nameAttribute);
            if (name.isEmpty())
                continue;

            const auto* child = e->getFirstChildElement();
            values.set (name,
                        child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                         : e->getStringAttribute (valueAttribute));
        }
        return values;
    }
}

namespace SettingsFile
{
    std::optional<juce::StringPairArray> read (const juce::File& file)
    {
        // As for juce::PropertiesFile, a missing file is an empty one.
        if (! file.exists())
            return juce::StringPairArray (false);

        juce::MemoryBlock bytes;
        if (! readFileWithinLimit (file, bytes, ReaderLimits::maximumSettingsBytes))
            return {};

        return readText (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    bool reload (juce::PropertiesFile& properties, const juce::File& file)
    {
        const auto values = read (file);
        if (! values.has_value())
            return false;

        // As JUCE's reload: the keys of the file set, nothing else touched.
        const juce::ScopedLock lock (properties.getLock());
        auto& all = properties.getAllProperties();
        for (int i = 0; i < values->size(); ++i)
            all.set (values->getAllKeys()[i], values->getAllValues()[i]);
        return true;
    }

    std::unique_ptr<juce::PropertiesFile> open (const juce::File& file, const juce::PropertiesFile::Options& options)
    {
        auto properties = std::make_unique<juce::PropertiesFile> (juce::File(), options);
        if (! reload (*properties, file))
            return {};
        return properties;
    }

    bool save (juce::PropertiesFile& properties, const juce::File& file)
    {
        juce::MemoryOutputStream text;
        juce::StringPairArray values (false);
        {
            const juce::ScopedLock lock (properties.getLock());
            values = properties.getAllProperties();
        }

        juce::XmlElement doc (fileTag);
        for (int i = 0; i < values.size(); ++i)
        {
            auto* e = doc.createNewChildElement (valueTag);
            e->setAttribute (nameAttribute, values.getAllKeys()[i]);
            e->setAttribute (valueAttribute, values.getAllValues()[i]);
        }
        doc.writeTo (text, {});

        // Only what reads back is written: a file the reader refused would
        // lose every setting in it.
        const auto again = readText (static_cast<const char*> (text.getData()), text.getDataSize());
        if (! again.has_value() || *again != values)
            return false;

        if (! replaceFileContentDurably (file, text.getMemoryBlock()))
            return false;

        properties.setNeedsToBeSaved (false);
        return true;
    }
}
