#pragma once

#include <JuceHeader.h>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

// The one way this plug-in reads XML that comes from disk or from a host.
//
// JUCE's own parser is never given such a text: it recurses once per open
// element and carries on after many errors (a deep or malformed text can run
// the calling thread out of stack), expands the entities of a document type
// declaration, loops for ever on a processing instruction that is followed by
// text inside an element, and takes quadratic time on long values: each
// entity it decodes is appended to a string that is reallocated to fit every
// time. Accepted here is plain XML as JUCE writes it: strict UTF-8 (Unicode
// scalar values only, shortest forms) without zero bytes, an optional XML
// declaration at the very start, comments, CDATA, text, elements with
// quoted attributes (no raw "<" in them, no name twice), names that are XML
// names, the five named entities and numeric character references, no
// document type and no other processing instruction, and no more bytes,
// levels, elements or attributes than the limits below. Anything else is
// refused. What is accepted is read in one pass in linear time into the same
// elements JUCE's parser would make of it.

// The limits of what is read, in one place. Each lies far above what this
// plug-in writes and far enough below what would make a reader slow that the
// worst text within them is read in milliseconds.
namespace ReaderLimits
{
    // Host chunks, preset files (the Default preset among them) and A/B
    // blocks. A state is 1.2 to 1.4 KB; the largest this plug-in can make of
    // one is below 32 KB (a preset path at its longest, escaped, a typed
    // note), and a state is only accepted when its largest save stays inside
    // this limit too (StateBytes::read).
    constexpr size_t maximumStateBytes = 256 * 1024;

    // Settings files. The largest is the presets settings file, whose
    // favourites list holds one full path per favourite: a few thousand
    // favourites of 250 bytes each, escaped, fit.
    constexpr size_t maximumSettingsBytes = 1024 * 1024;

    // Levels of elements: states and settings files have two.
    constexpr int maximumDepth = 32;

    // Elements and text sections (text between elements, CDATA) in a
    // document: a state has about 30 elements and no text. Every element
    // costs an element and a value tree, and every new name an insertion into
    // JUCE's process-wide sorted pool of names.
    constexpr int maximumElements = 1024;

    // Attributes in a document, all elements together: a state has about 60.
    // JUCE's elements and value trees search their attributes in a list for
    // each one that is set, so this also bounds that quadratic cost.
    constexpr int maximumAttributes = 2048;

    // Keys of a settings file, and the length of a key in bytes: the settings
    // files of this plug-in hold one or two keys of at most 15 characters.
    // juce::PropertiesFile looks each key up in a plain list, comparing it
    // with every key before it.
    constexpr int maximumSettingsKeys = 64;
    constexpr int maximumSettingsKeyBytes = 256;
}

// Whether the bytes (not zero-terminated) pass that check, with at most
// maximumBytes of them.
bool isPlainXmlText (const char* text, size_t numBytes, size_t maximumBytes);

// Whether text sections are read into text elements, as JUCE's parser does,
// or left out (for states, which hold none and can't keep them).
enum class XmlText
{
    keep,
    drop
};

// A rule of the caller's for attribute names on top of the check's own.
using AttributeNameRule = std::function<bool (std::string_view name)>;

// The parsed document, or null when the bytes are refused (also when an
// attribute's name breaks the caller's rule, if one is given).
std::unique_ptr<juce::XmlElement> parseXmlChecked (const char* text, size_t numBytes, size_t maximumBytes,
                                                   XmlText textSections, const AttributeNameRule& nameRule = {});
std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::String& text, size_t maximumBytes, XmlText textSections);

// The whole content of a regular file of at most maximumBytes, a symbolic
// link to one included; false (and dest empty) for a missing file, a folder,
// a FIFO, a device or anything else that is not a regular file, an unreadable
// or larger file. The file is opened without blocking and the limit holds
// while it is read, so neither a FIFO nor a file that grows or never ends
// (one that reports a size of 0) can stop the caller.
bool readFileWithinLimit (const juce::File& file, juce::MemoryBlock& dest, size_t maximumBytes);

// A whole file (a leading UTF-8 byte-order mark is skipped, as JUCE's file
// reader does), read as readFileWithinLimit reads and parsed as
// parseXmlChecked parses; null when the file can't be read so or is refused.
std::unique_ptr<juce::XmlElement> parseXmlFileChecked (const juce::File& file, size_t maximumBytes,
                                                       XmlText textSections);
