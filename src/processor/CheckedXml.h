#pragma once

#include <JuceHeader.h>
#include <memory>

// The one way this plug-in parses XML that comes from disk or from a host.
//
// JUCE's parser recurses once per open element and carries on after many
// errors, so a deeply nested (or malformed and nested) text can run the
// calling thread out of stack; it also expands the entities of a document
// type declaration. Before it sees a text, the text must be plain XML as JUCE
// writes it: UTF-8 without zero bytes, a header, comments, processing
// instructions, CDATA, text, elements with quoted attributes (no raw "<" in
// them), the five named entities and numeric character references, no
// document type, at most 32 levels of elements. Anything else is refused.

// Whether the bytes (not zero-terminated) pass that check.
bool isPlainXmlText (const char* text, size_t numBytes);

// The parsed document, or null when the text is refused or is no XML.
std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::String& text);

// The same for a file's whole content (a leading UTF-8 byte-order mark is
// skipped); null when the file is missing, unreadable, larger than 64 MB,
// refused or no XML.
std::unique_ptr<juce::XmlElement> parseXmlFileChecked (const juce::File& file);

// Whether a reader of JUCE's own that parses the file as XML (juce::PropertiesFile
// loads its file when it is constructed) may be given it: true when the file
// does not exist or its content passes the check.
bool isXmlFileSafeToParse (const juce::File& file);
