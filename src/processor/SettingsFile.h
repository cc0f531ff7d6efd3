#pragma once

#include <JuceHeader.h>
#include <memory>
#include <optional>

// The settings files (the global settings, the presets settings with the
// favourites) in juce::PropertiesFile's XML format: a "PROPERTIES" root with
// one "VALUE" element per key, its "name" and its text in "val" (or, as JUCE
// also reads it, a child element whose XML is the text).
//
// JUCE's juce::PropertiesFile parses the file with JUCE's own parser when it
// is made or reloaded, and when it saves it parses every value that looks like
// XML again (a favourite's path may): here the file is read by the checked
// reader (CheckedXml.h) and written without looking into the values, and the
// properties objects are made over no file, so that JUCE never parses one.
namespace SettingsFile
{
    // The keys and values of the file, as juce::PropertiesFile would load
    // them; empty for a missing file. Nothing for a file that can't be read
    // within ReaderLimits::maximumSettingsBytes (a FIFO, a device, a folder,
    // a larger file), that the checked parse refuses, whose root is not
    // "PROPERTIES", that holds more than ReaderLimits::maximumSettingsKeys
    // keys or a key of more than ReaderLimits::maximumSettingsKeyBytes bytes,
    // or a value held as XML with text before an element inside it (JUCE's
    // single-line writer, which makes the value's text of it, crashes there).
    std::optional<juce::StringPairArray> read (const juce::File& file);

    // Loads the file into the properties as juce::PropertiesFile::reload does
    // (each key of the file set, the others kept); false, and the properties
    // as they were, when read gives nothing.
    bool reload (juce::PropertiesFile& properties, const juce::File& file);

    // A properties object with the options, made over no file and loaded
    // from the file by reload; null when read gives nothing. Its own save
    // writes nothing: save it with save.
    std::unique_ptr<juce::PropertiesFile> open (const juce::File& file, const juce::PropertiesFile::Options& options);

    // Writes the properties into the file as juce::PropertiesFile writes XML
    // (every value as the text of "val"), through replaceFileContentDurably
    // (DurableFileWrite.h), and marks them as saved. False, and the file as
    // it was, when the write fails or when read would not give the
    // properties back from what would be written (it would pass a limit).
    bool save (juce::PropertiesFile& properties, const juce::File& file);
}
