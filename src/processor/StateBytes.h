#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>
#include <optional>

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

    // The root element of a whole state, or null for: 8 or fewer bytes, another
    // magic, a length of 0, fewer text bytes than the length says (a truncated
    // chunk), a text that holds a zero byte or is not UTF-8, a text that is not
    // XML, or a root tag that is not "K417" in any letter case. Text content
    // between elements is dropped from the result. A cut text is
    // refused rather than handed to JUCE's lenient parser, which could accept
    // part of a state and reset everything it lost to the defaults.
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    // The value tree of an accepted root, always of the type "K417", so that a
    // root tag accepted in another letter case is saved canonically next time.
    // Text content between elements (never written by this plug-in) is dropped.
    juce::ValueTree toStateTree (const juce::XmlElement& root);

    // The per-instance root properties of a host chunk, taken off the tree.
    struct InstanceProperties
    {
        std::optional<int> ioMeterMode; // 1 or 2
        std::optional<int> vuSpeed;     // -100..100
    };
    InstanceProperties takeInstanceProperties (juce::ValueTree& state);

    // Older versions stored the noise as a switch; it becomes "Noise" FULL or
    // OFF, decided by the first entry of the switch. Every entry of it goes.
    void migrateNoiseSwitch (juce::ValueTree& state);

    // Drops every child whose "id" names a parameter and whose "value" reads as
    // a number that is not finite in single precision, so that the parameter
    // takes its default instead of a NaN or an infinity.
    void dropNonFiniteParameterValues (juce::ValueTree& state,
                                       const std::function<bool (const juce::String&)>& namesParameter);
}
