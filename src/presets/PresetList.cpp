#include "presets/PresetList.h"
#include "processor/PlatformPaths.h"
#include "processor/PluginProcessor.h"

PresetList::PresetList()
    : presetsFolder (PlatformPaths::getProductDocumentsFolder().getChildFile ("Presets"))
{
    if (! presetsFolder.isDirectory())
        presetsFolder.createDirectory();
}

PresetList::~PresetList() = default;

void PresetList::scanPresetFiles (PluginProcessor&)
{
}
