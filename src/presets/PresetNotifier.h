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

    // owner: the component the box belongs to (its editor's browser), whose
    // destruction closes the box; null for a box that stays until dismissed.
    static void show (const juce::String& title, const juce::String& text, const void* owner = nullptr);

    // Closes the boxes still open for the owner. A box left open when the
    // host closes the editor would outlive it, and possibly the plug-in's
    // library.
    static void closeBoxesOf (const void* owner);

    // While a recorder is installed no box opens; it gets every message.
    static void setRecorder (Recorder recorder);

    static int getNumOpenBoxes();

private:
    static Recorder& recorderSlot();
};
