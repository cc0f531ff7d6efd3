#include "processor/GlobalSettings.h"
#include "processor/CheckedXml.h"
#include "processor/DurableFileWrite.h"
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
    // JUCE's properties file parses its file as it opens; a file that its
    // recursive parser must not see reads as a malformed one: the defaults.
    const auto settings = getSettingsFile();
    if (! isXmlFileSafeToParse (settings))
    {
        ioMeterMode.store (1);
        helpBarOn.store (0);
        return;
    }

    {
        juce::PropertiesFile file (settings, makeGlobalSettingsOptions());
        const int mode = file.getIntValue (ioMeterModeKey, 1);
        ioMeterMode.store (mode == 1 || mode == 2 ? mode : 1);
    }
    {
        juce::PropertiesFile file (settings, makeGlobalSettingsOptions());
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
    // A file the parser must not see is replaced by one with this key alone,
    // as a malformed file is replaced by JUCE's next save.
    const auto settings = getSettingsFile();
    const auto options = makeGlobalSettingsOptions();
    juce::PropertiesFile file (isXmlFileSafeToParse (settings) ? settings : juce::File(), options);
    file.setValue (key, value);
    if (file.needsToBeSaved() && settings.getParentDirectory().createDirectory())
        savePropertiesDurably (file, settings, options);

    // Whatever happened, this object never writes the file on its own.
    file.setNeedsToBeSaved (false);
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
