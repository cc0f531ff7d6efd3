#include "presets/DefaultPresetFile.h"
#include "presets/PresetList.h"
#include "processor/Identifiers.h"
#include "processor/StateBytes.h"

const juce::String DefaultPresetFile::invalidTree { "InvalidTree" };

namespace
{
    // Entries are matched on their first attribute, which is "id" in every
    // entry this plug-in writes. Text nodes are not entries.
    bool firstAttributeIs (const juce::XmlElement& e, const juce::String& key)
    {
        return ! e.isTextElement() && e.getNumAttributes() > 0 && e.getAttributeValue (0) == key;
    }

    bool hasTag (const juce::XmlElement& e, const juce::String& type)
    {
        return ! e.isTextElement() && e.getTagName().equalsIgnoreCase (type);
    }
}

DefaultPresetFile::DefaultPresetFile (juce::File f) : file (std::move (f)) {}

std::unique_ptr<juce::XmlElement> DefaultPresetFile::readRoot() const
{
    if (file == juce::File())
        return {};

    return StateBytes::readFile (file);
}

juce::var DefaultPresetFile::getValue (const juce::String& key, const juce::String& type) const
{
    const auto root = readRoot();
    if (root == nullptr)
        return invalidTree;

    bool keyFound = false;
    for (const auto* child : root->getChildIterator())
        keyFound = keyFound || firstAttributeIs (*child, key);

    if (! keyFound)
        return invalidTree;

    for (const auto* child : root->getChildIterator())
        if (hasTag (*child, type) && firstAttributeIs (*child, key))
            return child->getNumAttributes() > 1 ? child->getAttributeValue (1) : juce::String();

    return invalidTree;
}

bool DefaultPresetFile::setValue (const juce::var& value, const juce::String& key, const juce::String& type,
                                  const juce::var& valueForNewEntry) const
{
    auto root = readRoot();
    if (root == nullptr)
        return false;

    // An entry is added whenever none of the type has the key, also when the
    // file has no entry of the type at all or the key only under another tag:
    // otherwise the value would be dropped and the next read would not give it.
    bool entryFound = false;
    for (const auto* child : root->getChildIterator())
        entryFound = entryFound || (hasTag (*child, type) && firstAttributeIs (*child, key));

    if (! entryFound)
    {
        auto* entry = root->createNewChildElement (type);
        entry->setAttribute (idPropertyName, key);
        entry->setAttribute (valuePropertyName, valueForNewEntry.toString());
    }

    for (auto* child : root->getChildIterator())
        if (hasTag (*child, type) && firstAttributeIs (*child, key))
            child->setAttribute (valuePropertyName, value.toString());

    // The root tag in its canonical case.
    root->setTagName (stateTypeName);
    juce::MemoryBlock bytes;
    StateBytes::write (*root, bytes);
    return PresetList::replaceFileContent (file, bytes);
}
