#pragma once

// Shared pieces of the editor tests: an opener that records what it was asked
// to open, and the warning window JUCE's message boxes put on the desktop.

#include <JuceHeader.h>

#include "processor/PlatformOpener.h"

namespace EditorTest
{
    // Records what the opener was asked to open, and restores the real one.
    struct RecordingOpener
    {
        RecordingOpener()
        {
            PlatformOpener::setHandler (
                [this] (const juce::String& target)
                {
                    opened.add (target);
                    return true;
                });
        }
        ~RecordingOpener() { PlatformOpener::setHandler ({}); }

        juce::StringArray opened;
    };

    inline juce::DialogWindow* findWarningWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (w->getName() == "WARNING")
                    return w;
        return nullptr;
    }
}
