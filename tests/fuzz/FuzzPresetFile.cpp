// A Default preset file of any content: loaded into a new instance's state
// by the preset scan, and read and written entry by entry as the label switch
// does. Every input must leave finite parameters.

#include "FuzzSupport.h"

#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = FuzzSupport::processor();
    const auto file = p.getPresetList().getPresetsFolder().getChildFile ("Default.K417Preset");

    {
        juce::FileOutputStream out (file);
        if (! out.openedOk())
            return 0;
        out.setPosition (0);
        out.truncate();
        out.write (data, size);
    }

    p.getPresetList().scanPresetFiles (p);
    FuzzSupport::checkParametersAreFinite (p);

    (void) p.getDefaultPresetValue ("qx_k417_glbl_btn", "EXTRA");
    p.setDefaultPresetValue (2, "qx_k417_glbl_btn", "EXTRA", 1);
    (void) p.getDefaultPresetValue ("qx_k417_glbl_btn", "extra");

    // A file that was a state has been rewritten; it loads like any other.
    juce::MemoryBlock bytes;
    if (file.loadFileAsData (bytes) && bytes.getSize() <= (size_t) std::numeric_limits<int>::max())
    {
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        FuzzSupport::checkParametersAreFinite (p);
    }

    return 0;
}
