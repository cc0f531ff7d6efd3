// The global settings file of any content, as the first instance of a
// process reads it and each switch writes it. The values read are always in
// range and are the file's own; after a switch the file reads back, holds the
// value switched and every other key it held, or, when what it would have
// to hold is beyond the reader's limits, is left as it was.

#include "FuzzSupport.h"
#include "processor/GlobalSettings.h"
#include "processor/SettingsFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "%s\n", what);
        std::abort();
    }

    int expectedMode (const juce::StringPairArray& values)
    {
        juce::PropertiesFile file (juce::File(), makeGlobalSettingsOptions());
        file.getAllProperties() = values;
        const int mode = file.getIntValue (GlobalSettings::ioMeterModeKey, 1);
        return mode == 1 || mode == 2 ? mode : 1;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzSupport::setUpEnvironment();
    const auto file = GlobalSettings::getSettingsFile();
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data, size))
        return 0;

    const auto before = SettingsFile::read (file);
    GlobalSettings::readFromFile();
    const int mode = GlobalSettings::ioMeterMode.load(), helpBar = GlobalSettings::helpBarOn.load();
    if ((mode != 1 && mode != 2) || (helpBar != 0 && helpBar != 1))
        fail ("a value out of range was read");
    if (mode != (before.has_value() ? expectedMode (*before) : 1))
        fail ("the meter face read is not the file's");

    const int switched = 3 - mode;
    GlobalSettings::writeIoMeterMode (switched);
    const auto after = SettingsFile::read (file);
    if (! after.has_value())
        fail ("the file written by a switch is refused");

    juce::MemoryBlock content;
    file.loadFileAsData (content);
    const bool leftAsItWas =
        content.getSize() == size && (size == 0 || std::memcmp (content.getData(), data, size) == 0);
    if (! leftAsItWas)
    {
        if (after->getValue (GlobalSettings::ioMeterModeKey, {}) != juce::String (switched))
            fail ("the file does not hold the value switched");

        if (before.has_value())
            for (int i = 0; i < before->size(); ++i)
                if (before->getAllKeys()[i] != GlobalSettings::ioMeterModeKey
                    && after->getValue (before->getAllKeys()[i], "\x01missing") != before->getAllValues()[i])
                    fail ("a key of the file was lost or changed by a switch");
    }

    GlobalSettings::ioMeterMode = 1;
    GlobalSettings::readFromFile();
    if (GlobalSettings::ioMeterMode.load() != expectedMode (*after))
        fail ("the meter face read back is not the file's");

    return 0;
}
