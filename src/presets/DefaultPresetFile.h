#pragma once

#include <JuceHeader.h>

// Reads and writes single entries of the Default preset file directly, without
// loading it into a processor: the value-label switch lives there, so every
// instance follows one setting.
class DefaultPresetFile
{
public:
    // The file as the preset list found it; a missing file (or none) is allowed.
    explicit DefaultPresetFile (juce::File file);

    // The "value" of the first entry of the given type (letter case ignored)
    // whose first attribute is the key (exact), as text; "InvalidTree" when the
    // file is missing, empty or no state, or has no such entry.
    juce::var getValue (const juce::String& key, const juce::String& type) const;

    // Sets the value of every entry of the type (letter case ignored) whose
    // first attribute is the key; when there is none, appends one first with
    // valueForNewEntry, so the next read gives the value. Does nothing when
    // the file is missing or no state; otherwise rewrites the file atomically.
    // True when the file now holds the value.
    bool setValue (const juce::var& value, const juce::String& key, const juce::String& type,
                   const juce::var& valueForNewEntry) const;

    static const juce::String invalidTree;

private:
    std::unique_ptr<juce::XmlElement> readRoot() const;

    juce::File file;
};
