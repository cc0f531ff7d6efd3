/*
 * Asks a fresh PresetsTreeRule on each call, so no folder lookup is reused.
 */
#include "processor/PresetStore.h"
#include "processor/PresetsTreeRule.h"

bool PresetStore::isInsidePresetsTree (const juce::File& presetsFolder, const juce::File& file)
{
    return PresetsTreeRule (presetsFolder).takes (file);
}
