#include "presets/MPresetManager.h"

#include "processor/PluginProcessor.h"

MPresetManager::MPresetManager (PluginProcessor& processorToUse)
    : processor (processorToUse)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, true);
}

MPresetManager::~MPresetManager() = default;

void MPresetManager::clearRedDot() {}
void MPresetManager::updatePresetNameDisplay() {}
void MPresetManager::syncToStatePreset() {}

void MPresetManager::toggleBrowser()
{
    browserOpen = ! browserOpen;
    repaint();
}

bool MPresetManager::isBrowserOpen() const
{
    return browserOpen;
}

void MPresetManager::paint (juce::Graphics&) {}
void MPresetManager::resized() {}
