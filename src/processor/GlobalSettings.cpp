#include "processor/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/PlatformPaths.h"

#include <mutex>

std::atomic<int> GlobalSettings::ioMeterMode { 1 };
std::atomic<int> GlobalSettings::helpBarOn { 0 };

juce::PropertiesFile::Options makeGlobalSettingsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = productFileName + "_Globals";
    o.filenameSuffix = "settings";
    o.folderName = makerName + "/" + productFileName + "/Settings";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 200;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::File GlobalSettings::getSettingsFile()
{
    const auto o = makeGlobalSettingsOptions();
    return PlatformPaths::getApplicationDataFolder()
        .getChildFile (o.folderName)
        .getChildFile (o.applicationName + "." + o.filenameSuffix);
}

void GlobalSettings::readFromFile()
{
    {
        juce::PropertiesFile file (getSettingsFile(), makeGlobalSettingsOptions());
        const int mode = file.getIntValue (ioMeterModeKey, 1);
        ioMeterMode.store (mode == 1 || mode == 2 ? mode : 1);
    }
    {
        juce::PropertiesFile file (getSettingsFile(), makeGlobalSettingsOptions());
        const int on = file.getIntValue (tooltipKey, 0);
        helpBarOn.store ((unsigned int) on <= 1u ? on : 0);
    }
}

void readGlobalSettingsOnce()
{
    static std::once_flag once;
    std::call_once (once, [] { GlobalSettings::readFromFile(); });
}

void GlobalSettings::writeValue (const char* key, int value)
{
    juce::PropertiesFile file (getSettingsFile(), makeGlobalSettingsOptions());
    file.setValue (key, value);
    if (file.needsToBeSaved())
        file.saveIfNeeded();
}

int GlobalSettings::toggleHelpBar()
{
    const int newValue = helpBarOn.load() == 0 ? 1 : 0;
    helpBarOn.exchange (newValue);
    writeValue (tooltipKey, newValue);
    return newValue;
}

void GlobalSettings::writeIoMeterMode (int mode)
{
    ioMeterMode.exchange (mode);
    writeValue (ioMeterModeKey, mode);
}
