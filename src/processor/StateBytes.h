#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>
#include <optional>

#include "processor/CheckedXml.h"

// Removes the first child whose "id" is the gain-reduction parameter, whatever
// its tag: that parameter is an output and never belongs to a stored state.
// Later children with the same id stay. Null is allowed.
void removeGainReductionEntry (juce::XmlElement* root);

// The bytes shared by the host chunk, preset files and the A/B blocks: JUCE's
// binary XML (magic "VC2!", a 32-bit length L = size - 9, L bytes of single-line
// UTF-8 XML, a zero byte), and the checks and repairs applied when reading them.
namespace StateBytes
{
    // Writes the tree as XML without its gain-reduction entry.
    void write (const juce::ValueTree& state, juce::MemoryBlock& dest);

    // Writes an element as it is.
    void write (const juce::XmlElement& root, juce::MemoryBlock& dest);

    // The most bytes of a whole state: the magic, the length, a text of
    // ReaderLimits::maximumStateBytes (CheckedXml.h) and the zero byte.
    constexpr size_t maximumSize = 8 + ReaderLimits::maximumStateBytes + 1;

    // The most characters of a note that the preset browser's note field takes.
    constexpr int longestTypedNote = 175;

    // The root element of a whole state, or null for: 8 or fewer bytes, more
    // than maximumSize in all, another magic, a length of 0, fewer text bytes
    // than the length says (a truncated chunk), a text that the checked XML
    // parse refuses (CheckedXml.h, with the state's byte limit), a root tag
    // that is not "K417" in any letter case, or an attribute named
    // "base64:..." anywhere (a binary value, which no state of this plug-in
    // holds and whose size prefix JUCE would trust). Text content between
    // elements is left out of the result. A cut text is refused as a whole:
    // taken in part, everything it lost would reset to the defaults. A state
    // is also refused when the largest save this plug-in can make of it
    // (every entry it sets at the largest value it may give it, every entry
    // it may append appended, escaped as JUCE writes it) would not pass the
    // same check: whatever is accepted reads back after it is saved.
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    // A whole file of at most maximumSize bytes, read as readFileWithinLimit
    // (CheckedXml.h) reads: false for a missing file, a folder, a FIFO or
    // device, and a larger file.
    bool readFileBytes (const juce::File& file, juce::MemoryBlock& dest);

    // A file read so, then as read reads it.
    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);

    // A parameter value as text: a decimal number (an optional sign, digits
    // with at most one decimal point, an optional exponent of at most four
    // digits, 64 characters at most) whose value is finite in single
    // precision; nothing for any other text. Read without JUCE's number
    // parser, which overflows on long exponents.
    std::optional<double> parseParameterValue (const juce::String& text);

    // The value tree of an accepted root, always of the type "K417", so that a
    // root tag accepted in another letter case is saved canonically next time.
    // It holds no text content (read leaves none, and a value tree can keep none).
    // Every property is a text.
    juce::ValueTree toStateTree (const juce::XmlElement& root);

    // The per-instance root properties of a host chunk, taken off the tree.
    // Their texts are read as integers the way JUCE reads them (leading
    // digits), but a value that does not fit counts as out of range.
    struct InstanceProperties
    {
        std::optional<int> ioMeterMode; // 1 or 2
        std::optional<int> vuSpeed;     // -100..100
    };
    InstanceProperties takeInstanceProperties (juce::ValueTree& state);

    // Older versions stored the noise as a switch; it becomes "Noise" FULL or
    // OFF, decided by the first entry of the switch (a value that is no
    // number, as parseParameterValue reads it, counts as 0). Every entry of
    // it goes.
    void migrateNoiseSwitch (juce::ValueTree& state);

    // Drops every child whose "id" names a parameter and whose "value" is not
    // a number as parseParameterValue reads it (no number, not finite in
    // single precision), so that the parameter takes its default instead of
    // a NaN, an infinity or a value made up from a text, and the entry is not
    // saved again. Then, of several children whose "id" names one parameter,
    // only the last stays: it is the one the value tree state applies. A
    // value that JUCE's number reader, which the value tree state uses, would
    // read as another number is written again in a form that it reads as
    // parseParameterValue does, so the number checked is the number applied.
    void dropUnusableParameterEntries (juce::ValueTree& state,
                                       const std::function<bool (const juce::String&)>& namesParameter);
}
