// Host chunks, A/B blocks and preset bytes as setStateInformation gets them.
// Every input must leave finite parameters, and whatever state results must
// save, be accepted when it is loaded again, and save again to the same bytes:
// what the reader accepts is written in a form that it reads back. An
// accepted input is saved again once the plug-in has set its own entries to
// the largest values it may give them, and that save must read back too.

#include "FuzzSupport.h"
#include "LargestOwnEntries.h"

#include <cstdint>
#include <limits>

namespace
{
    // The state saves, loads again and saves again to the same bytes.
    void checkSaveReadsBack (PluginProcessor& p)
    {
        juce::MemoryBlock saved, savedAgain, preset;
        p.getStateInformation (saved);
        p.copyStateToMemory (preset);
        if (! p.loadStateBytes (preset.getData(), (int) preset.getSize()))
            FuzzSupport::fail ("the preset bytes saved were refused when loaded again", preset);
        if (! p.loadStateBytes (saved.getData(), (int) saved.getSize()))
            FuzzSupport::fail ("the saved state was refused when loaded again", saved);
        FuzzSupport::checkParametersAreFinite (p);

        p.getStateInformation (savedAgain);
        if (saved != savedAgain)
        {
            FuzzSupport::fail ("the state changed between two saves, this is the second", savedAgain);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = FuzzSupport::processor();
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    const bool accepted = p.loadStateBytes (data, (int) size);
    FuzzSupport::checkParametersAreFinite (p);
    checkSaveReadsBack (p);

    if (accepted)
    {
        LargestOwnEntries::set (p);
        checkSaveReadsBack (p);
    }

    return 0;
}
