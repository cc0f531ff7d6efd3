#pragma once

#include <JuceHeader.h>

class PluginProcessor;

// The editor for a processor. Declared here and defined with the editor, so
// the processor creates its window without depending on the editor's classes.
juce::AudioProcessorEditor* createEditorFor (PluginProcessor& processor);
