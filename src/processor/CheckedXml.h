#pragma once

#include <JuceHeader.h>
#include <cstddef>
#include <memory>

// The one way this plug-in reads XML that comes from disk or from a host.
//
// JUCE's parser recurses once per open element and carries on after many
// errors, so a deeply nested (or malformed and nested) text can run the
// calling thread out of stack; it also expands the entities of a document
// type declaration, and it loops for ever on a processing instruction that
// is followed by text inside an element. Before it sees a text, the text must
// be plain XML as JUCE writes it: strict UTF-8 (Unicode scalar values only,
// shortest forms) without zero bytes, an optional XML declaration at the very
// start, comments, CDATA, text, elements with quoted attributes (no raw "<"
// in them), element and attribute names that are XML names (JUCE asserts on
// others whenever it makes or writes one), the five named entities and numeric character references, no
// document type and no other processing instruction, and no more bytes,
// levels, elements or attributes than the limits below. Anything else is
// refused.

// The limits of what is read, in one place. Each lies far above what this
// plug-in writes and far below what would make a reader slow or large:
// a state (host chunk, preset file, A/B block) is about 2.5 KB with some 30
// elements of two attributes each (a long preset note adds a few KB), the
// settings files are smaller still. JUCE's value tree keeps properties in a
// list that is searched for every property set, and every distinct name goes
// into a process-wide sorted pool, so both counts must stay small for a
// reading to be quick.
namespace ReaderLimits
{
    // Whole host chunks, preset files and settings files. 4 MiB is over a
    // thousand times the size of a state and still reads in milliseconds.
    constexpr size_t maximumBytes = 4 * 1024 * 1024;

    // Levels of elements: states and settings files have two.
    constexpr int maximumDepth = 32;

    // Elements in a document: a state has about 30.
    constexpr int maximumElements = 4096;

    // Attributes in a document, all elements together: a state has about 60.
    constexpr int maximumAttributes = 8192;
}

// Whether the bytes (not zero-terminated) pass that check.
bool isPlainXmlText (const char* text, size_t numBytes);

// The parsed document, or null when the text is refused or is no XML.
std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::String& text);

// The whole content of a regular file of at most ReaderLimits::maximumBytes,
// a symbolic link to one included; false (and dest empty) for a missing file,
// a folder, a FIFO, a device or anything else that is not a regular file, an
// unreadable or larger file. The file is opened without blocking and the
// limit holds while it is read, so neither a FIFO nor a file that grows or
// never ends (one that reports a size of 0) can stop the caller.
bool readFileWithinLimit (const juce::File& file, juce::MemoryBlock& dest);

// The same check for a file's whole content (a leading UTF-8 byte-order mark is
// skipped), read as readFileWithinLimit reads; null when the file can't be
// read so, or is refused or no XML.
std::unique_ptr<juce::XmlElement> parseXmlFileChecked (const juce::File& file);

// Whether a reader of JUCE's own that parses the file as XML (juce::PropertiesFile
// loads its file when it is constructed) may be given it: true when the file
// does not exist or is a regular file whose content passes the check.
bool isXmlFileSafeToParse (const juce::File& file);
