#pragma once

#include <JuceHeader.h>
#include <functional>

class PluginProcessor;

// The help bar's texts. A key is the name of the component under the mouse
// (controls are named with their parameter ID; the few without a parameter use
// a "tt_" key). Several texts say what the control's current position does, so
// the lookup reads parameter values through a getter.

// The plain value of a parameter by ID; 0 for an unknown ID.
using ParameterValueGetter = std::function<float (const juce::String& parameterID)>;

// The text for a key (compared exactly), or an empty string for a key without
// one. meterMode is the IO meter's face (2 peak, anything else VU); an empty
// presetNote means the loaded preset has none.
juce::String helpTextFor (const juce::String& key, const ParameterValueGetter& value, int meterMode,
                          const juce::String& presetNote);

// The same, with the inputs taken from a processor: its parameters, its
// IO-meter mode and the note of its loaded preset ("-1", a missing entry,
// counts as no note).
juce::String helpTextForProcessor (PluginProcessor& processor, const juce::String& key);

// The raw (plain) value of a parameter of the processor's value tree state;
// 0 when it has no parameter of that ID.
float parameterValueById (PluginProcessor& processor, const juce::String& parameterID);
