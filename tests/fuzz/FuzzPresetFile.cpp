// A Default preset file of any content: loaded into a new instance's state
// by the preset scan, and read and written entry by entry as the label switch
// does. Every input must leave finite parameters, and what is accepted must be
// written in a form that reads back: the rewritten file reads again and writes
// the same bytes, and the processor's state saves and loads again.

#include "FuzzSupport.h"
#include "processor/CheckedXml.h"
#include "processor/StateBytes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
    [[noreturn]] void fail (const char* what, const juce::MemoryBlock& bytes)
    {
        std::fprintf (
            stderr, "%s:\n%s\n", what,
            juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()).toRawUTF8());
        std::abort();
    }
}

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

    juce::MemoryBlock state;
    p.getStateInformation (state);
    if (! p.loadStateBytes (state.getData(), (int) state.getSize()))
        fail ("the saved state was refused when loaded again", state);

    const bool wasState = StateBytes::readFile (file) != nullptr;
    (void) p.getDefaultPresetValue ("qx_k417_glbl_btn", "EXTRA");
    const bool rewritten = p.setDefaultPresetValue (2, "qx_k417_glbl_btn", "EXTRA", 1);
    (void) p.getDefaultPresetValue ("qx_k417_glbl_btn", "extra");

    if (wasState && rewritten)
    {
        juce::MemoryBlock written, again;
        StateBytes::readFileBytes (file, written);
        const auto root = StateBytes::read (written.getData(), (int) written.getSize());
        if (root == nullptr)
            fail ("the rewritten Default preset was refused", written);
        StateBytes::write (*root, again);
        if (again != written)
            fail ("the rewritten Default preset changed when written again", written);
    }

    // A file that was a state has been rewritten; it loads like any other.
    juce::MemoryBlock bytes;
    if (file.loadFileAsData (bytes) && bytes.getSize() <= (size_t) std::numeric_limits<int>::max())
    {
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        FuzzSupport::checkParametersAreFinite (p);
    }

    return 0;
}
