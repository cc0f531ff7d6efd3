#pragma once

#include <JuceHeader.h>
#include <functional>

// Every message box of the preset browser goes through here: a warning box
// with a title, a text and the default button, shown without waiting. Tests
// install a recorder instead of the box.
class PresetNotifier
{
public:
    using Recorder = std::function<void (const juce::String& title, const juce::String& text)>;

    static void show (const juce::String& title, const juce::String& text);

    // While a recorder is installed no box opens; it gets every message.
    static void setRecorder (Recorder recorder);

private:
    static Recorder& recorderSlot();
};
