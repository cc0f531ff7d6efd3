#pragma once

#include <JuceHeader.h>

class PluginProcessor;

// The preset bar along the top of the main panel and the preset browser that
// opens below it.
class MPresetManager : public juce::Component
{
public:
    explicit MPresetManager (PluginProcessor& processorToUse);
    ~MPresetManager() override;

    // Raised when a preset was just loaded or saved; the editor reads and resets it.
    int presetWasSet = 0;

    void clearRedDot();
    void updatePresetNameDisplay();
    void syncToStatePreset();

    void toggleBrowser();
    bool isBrowserOpen() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    PluginProcessor& processor;
    bool browserOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPresetManager)
};
