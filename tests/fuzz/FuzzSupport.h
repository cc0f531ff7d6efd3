#pragma once

// What both fuzz targets share: a JUCE environment in a throw-away home
// folder, one processor that every input is loaded into, and the check that
// no parameter is left with a value that is not finite.

#include <JuceHeader.h>

#include "processor/PluginProcessor.h"

namespace FuzzSupport
{
    // Sets up JUCE and the processor once per process (the first call).
    PluginProcessor& processor();

    // Aborts, so that libFuzzer records the input, when a parameter, its
    // plain value or the engine's copy of it is NaN or infinite.
    void checkParametersAreFinite (PluginProcessor& p);
}
