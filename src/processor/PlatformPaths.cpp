/*
 * Builds folder paths from JUCE's special locations and tests wrapper types by plain comparison;
 * no state is kept, and no folder is created, so a returned path may not exist yet.
 */
#include "processor/PlatformPaths.h"
#include "processor/Identifiers.h"

namespace PlatformPaths
{
    juce::File getCommonDocumentsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }

    juce::File getApplicationDataFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }

    juce::File getProductDocumentsFolder()
    {
        // Built on getCommonDocumentsFolder, so a change there moves the product folder with it.
        return getCommonDocumentsFolder().getChildFile (makerName).getChildFile (productFileName);
    }
}

namespace WrapperChecks
{
    bool isAAX (juce::AudioProcessor::WrapperType type) noexcept
    {
        return type == juce::AudioProcessor::wrapperType_AAX;
    }

    bool reportsHostGainReduction (juce::AudioProcessor::WrapperType type) noexcept
    {
        return type == juce::AudioProcessor::wrapperType_AAX || type == juce::AudioProcessor::wrapperType_VST3
            || type == juce::AudioProcessor::wrapperType_AudioUnit
            || type == juce::AudioProcessor::wrapperType_AudioUnitv3;
    }
}
