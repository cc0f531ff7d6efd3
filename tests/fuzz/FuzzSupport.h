#pragma once

// What the fuzz targets share: a JUCE environment in a throw-away home
// folder, one processor that every state is loaded into, the check that no
// parameter is left with a value that is not finite, and the largest entries
// the plug-in writes itself.

#include <JuceHeader.h>

#include "processor/PluginProcessor.h"

namespace FuzzSupport
{
    // Sets up JUCE in the throw-away home once per process (the first call).
    void setUpEnvironment();

    // Sets up the environment and the processor once per process (the first call).
    PluginProcessor& processor();

    // Aborts, so that libFuzzer records the input, when a parameter, its
    // plain value or the engine's copy of it is NaN or infinite.
    void checkParametersAreFinite (PluginProcessor& p);

    // Aborts with the text of the state bytes.
    [[noreturn]] void fail (const char* what, const juce::MemoryBlock& stateBytes);
}
