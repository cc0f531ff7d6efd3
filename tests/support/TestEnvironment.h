#pragma once

#include <JuceHeader.h>

// The fresh temporary folder that stands in for HOME and the XDG folders
// during a test run.
namespace TestEnvironment
{
    juce::File getHome();

    // Empties the fake home (documents, config) so a test starts from nothing.
    void wipeHome();

    // Number of JUCE assertions logged since the run started.
    int assertionCount();
}
