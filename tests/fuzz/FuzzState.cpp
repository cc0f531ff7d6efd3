// Host chunks, A/B blocks and preset bytes as setStateInformation gets them.
// Every input must leave finite parameters, and whatever state results must
// save, be accepted when it is loaded again, and save again to the same bytes:
// what the reader accepts is written in a form that it reads back.

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = FuzzSupport::processor();
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    p.setStateInformation (data, (int) size);
    FuzzSupport::checkParametersAreFinite (p);

    juce::MemoryBlock saved, savedAgain;
    p.getStateInformation (saved);
    if (! p.loadStateBytes (saved.getData(), (int) saved.getSize()))
    {
        std::fprintf (stderr, "the saved state was refused when loaded again:\n%s\n",
                      juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9)
                          .toRawUTF8());
        std::abort();
    }
    FuzzSupport::checkParametersAreFinite (p);
    p.getStateInformation (savedAgain);

    if (saved != savedAgain)
    {
        std::fprintf (
            stderr, "the state changed between two saves:\n%s\n%s\n",
            juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9)
                .toRawUTF8(),
            juce::String::fromUTF8 (static_cast<const char*> (savedAgain.getData()) + 8, (int) savedAgain.getSize() - 9)
                .toRawUTF8());
        std::abort();
    }

    return 0;
}
