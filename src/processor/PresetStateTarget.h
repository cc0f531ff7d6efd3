#pragma once

#include <JuceHeader.h>

// What the preset list needs of the processor that owns it: the lock that
// guards the state tree, and a restore of state bytes that says whether the
// bytes were accepted.
class PresetStateTarget
{
public:
    virtual ~PresetStateTarget() = default;

    virtual const juce::CriticalSection& getStateLock() const noexcept = 0;
    virtual bool loadStateBytes (const void* data, int sizeInBytes) = 0;
};
