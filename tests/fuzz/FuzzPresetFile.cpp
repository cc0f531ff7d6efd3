// A Default preset file of any content: loaded into a new instance's state
// by the preset scan, and read and written entry by entry as the label switch
// does; and the same bytes as an ordinary preset whose note and name are
// written directly. Every input must leave finite parameters, and what is
// accepted must be written in a form that reads back: the rewritten file
// reads again and writes the same bytes, and the processor's state saves and
// loads again, also once the plug-in has set its own entries to the largest
// values it may give them.

#include "FuzzSupport.h"
#include "LargestOwnEntries.h"
#include "presets/PresetFileOperations.h"
#include "processor/StateBytes.h"

#include <cstdint>
#include <limits>

namespace
{
    bool replaceContent (const juce::File& file, const uint8_t* data, size_t size)
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk())
            return false;
        out.setPosition (0);
        out.truncate();
        out.write (data, size);
        return true;
    }

    void checkStateReadsBack (PluginProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        if (! p.loadStateBytes (state.getData(), (int) state.getSize()))
            FuzzSupport::fail ("the saved state was refused when loaded again", state);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = FuzzSupport::processor();
    const auto folder = p.getPresetList().getPresetsFolder();
    const auto file = folder.getChildFile ("Default.K417Preset");
    if (! replaceContent (file, data, size))
        return 0;

    p.getPresetList().scanPresetFiles (p);
    FuzzSupport::checkParametersAreFinite (p);
    checkStateReadsBack (p);

    const bool wasState = StateBytes::readFile (file) != nullptr;
    if (wasState)
    {
        LargestOwnEntries::set (p);
        checkStateReadsBack (p);
    }

    (void) p.getDefaultPresetValue ("qx_k417_glbl_btn", "EXTRA");
    const bool rewritten = p.setDefaultPresetValue (-2147483647, "qx_k417_glbl_btn", "EXTRA", 1);
    (void) p.getDefaultPresetValue ("qx_k417_glbl_btn", "extra");

    if (wasState && rewritten)
    {
        juce::MemoryBlock written, again;
        StateBytes::readFileBytes (file, written);
        const auto root = StateBytes::read (written.getData(), (int) written.getSize());
        if (root == nullptr)
            FuzzSupport::fail ("the rewritten Default preset was refused", written);
        StateBytes::write (*root, again);
        if (again != written)
            FuzzSupport::fail ("the rewritten Default preset changed when written again", written);
    }

    // A file that was a state has been rewritten; it loads like any other.
    juce::MemoryBlock bytes;
    if (file.loadFileAsData (bytes) && bytes.getSize() <= (size_t) std::numeric_limits<int>::max())
    {
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        FuzzSupport::checkParametersAreFinite (p);
    }

    // The same bytes as an ordinary preset, its note and name written directly.
    const auto preset = folder.getChildFile ("Fuzzed.K417Preset");
    if (wasState && replaceContent (preset, data, size))
    {
        const juce::MemoryBlock original (data, size);
        const auto named = PresetFileOperations::withPresetName (original, LargestOwnEntries::presetName());
        if (StateBytes::read (named.getData(), (int) named.getSize()) == nullptr)
            FuzzSupport::fail ("the preset with its name set was refused", named);

        if (! PresetFileOperations::writeNote (preset, LargestOwnEntries::note()))
            FuzzSupport::fail ("the note could not be written into an accepted preset", original);
        juce::MemoryBlock noted;
        StateBytes::readFileBytes (preset, noted);
        if (StateBytes::read (noted.getData(), (int) noted.getSize()) == nullptr)
            FuzzSupport::fail ("the preset with its note written was refused", noted);
    }

    return 0;
}
