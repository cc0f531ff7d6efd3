#pragma once

#include <JuceHeader.h>
#include <atomic>

// Per-user choices shared by every instance in every host: the face of the
// input/output meter and the help-bar switch. The file is read once per
// process; afterwards the process-wide values are the truth, and each switch
// writes the value and the file at once.
class GlobalSettings
{
public:
    static constexpr const char* ioMeterModeKey = "iometer_mode";
    static constexpr const char* tooltipKey = "tooltip_on";

    // Process-wide values: IO-meter mode 1 (VU) or 2 (peak); help bar 0 or 1.
    static std::atomic<int> ioMeterMode;
    static std::atomic<int> helpBarOn;

    // The settings file: <app data>/Quorix/K417 VRT Tavro/Settings/K417 VRT Tavro_Globals.settings
    static juce::File getSettingsFile();

    // Reads the file into the process-wide values (missing, unreadable or
    // out-of-range entries give the defaults).
    static void readFromFile();

    // Help-bar switch: negates the process-wide value and writes it. Returns the new value.
    static int toggleHelpBar();

    // IO-meter face: stores the mode process-wide and writes it.
    static void writeIoMeterMode (int mode);

private:
    static void writeValue (const char* key, int value);
};

juce::PropertiesFile::Options makeGlobalSettingsOptions();

// The one-time read, made exactly once per process even under concurrent
// construction of processors.
void readGlobalSettingsOnce();
