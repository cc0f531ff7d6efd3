#pragma once

#include <JuceHeader.h>

// The one place where the folders and wrapper checks of the Windows product map
// onto this platform.
namespace PlatformPaths
{
    // Where presets and user guides live. Windows keeps them in the machine-wide
    // common documents folder; on Linux that folder (/opt) is not writable, so
    // the user's documents folder stands in for it.
    juce::File getCommonDocumentsFolder();

    // The per-user application-data folder (~/.config here). Settings files are
    // placed there explicitly: JUCE's default PropertiesFile location on Linux
    // would be the visible home folder.
    juce::File getApplicationDataFolder();

    // "Quorix/K417 VRT Tavro" below the common documents folder.
    juce::File getProductDocumentsFolder();
}

// Wrapper checks go by the processor's wrapper type, never by its description
// text (JUCE calls the Audio Unit wrappers "AU" and "AUv3").
namespace WrapperChecks
{
    bool isAAX (juce::AudioProcessor::WrapperType type) noexcept;

    // Wrappers that present the "Gain Reduction" parameter: AAX, VST3, AU, AUv3.
    bool reportsHostGainReduction (juce::AudioProcessor::WrapperType type) noexcept;
}
