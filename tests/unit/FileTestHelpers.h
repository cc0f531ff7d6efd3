#pragma once

// Small helpers for the tests that check files on disk byte for byte.

#include <JuceHeader.h>

namespace FileTest
{
    // A file's bytes, empty when it can't be read.
    inline juce::MemoryBlock contentOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    // MemoryBlock's own comparison hands null pointers to memcmp when both are empty.
    inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        return a.getSize() == b.getSize() && (a.isEmpty() || a == b);
    }

    // The XML text of state bytes: after the 8-byte header, without the
    // closing zero byte.
    inline juce::String textOf (const juce::MemoryBlock& b)
    {
        return b.getSize() > 9
            ? juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + 8, (int) b.getSize() - 9)
            : juce::String();
    }
}
