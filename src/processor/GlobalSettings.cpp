#include "processor/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/PlatformPaths.h"
#include "processor/SettingsFile.h"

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
    // Read once by the checked reader; a file it refuses reads as a
    // malformed one: the defaults.
    const auto file = SettingsFile::open (getSettingsFile(), makeGlobalSettingsOptions());
    const int mode = file != nullptr ? file->getIntValue (ioMeterModeKey, 1) : 1;
    const int on = file != nullptr ? file->getIntValue (tooltipKey, 0) : 0;
    ioMeterMode.store (mode == 1 || mode == 2 ? mode : 1);
    helpBarOn.store ((unsigned int) on <= 1u ? on : 0);
}

void readGlobalSettingsOnce()
{
    static std::once_flag once;
    std::call_once (once, [] { GlobalSettings::readFromFile(); });
}

void GlobalSettings::writeValue (const char* key, int value)
{
    // A file the reader refuses is replaced by one with this key alone, as a
    // malformed file is replaced by JUCE's next save.
    const auto settings = getSettingsFile();
    const auto options = makeGlobalSettingsOptions();
    auto file = SettingsFile::open (settings, options);
    if (file == nullptr)
        file = std::make_unique<juce::PropertiesFile> (juce::File(), options);

    file->setValue (key, value);
    if (file->needsToBeSaved() && settings.getParentDirectory().createDirectory())
        SettingsFile::save (*file, settings);

    // Whatever happened, this object never writes on its own.
    file->setNeedsToBeSaved (false);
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
