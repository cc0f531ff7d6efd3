#include "FuzzSupport.h"
#include "processor/Identifiers.h"
#include "processor/StateBytes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>

namespace
{
    juce::ScopedJuceInitialiser_GUI* juceSupport = nullptr;

    std::string temporaryHome;

    // The processor writes its Default preset and reads its settings below
    // HOME: a fresh temporary folder (below TMPDIR when set) keeps the user's
    // own files out of reach. It goes when the run ends normally.
    void useTemporaryHome()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/k417-fuzz-home-XXXXXX";
        const char* dir = mkdtemp (pattern.data());
        if (dir == nullptr)
        {
            std::perror ("mkdtemp");
            std::abort();
        }

        const std::string home (dir);
        temporaryHome = home;
        std::atexit (
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all (temporaryHome, ignored);
            });
        setenv ("HOME", dir, 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    }
}

namespace FuzzSupport
{
    void setUpEnvironment()
    {
        static const bool done = []
        {
            useTemporaryHome();
            juceSupport = new juce::ScopedJuceInitialiser_GUI();
            return true;
        }();
        (void) done;
    }

    PluginProcessor& processor()
    {
        // Neither is ever destroyed: libFuzzer ends the process with exit(),
        // JUCE must not shut down under a live processor, and both stay
        // reachable, so they are no leak either.
        static PluginProcessor* instance = []
        {
            setUpEnvironment();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
            auto* p = new PluginProcessor();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            return p;
        }();
        return *instance;
    }

    void checkParametersAreFinite (PluginProcessor& p)
    {
        for (auto* param : p.getParameters())
        {
            if (! std::isfinite (param->getValue()))
            {
                std::fprintf (stderr, "non-finite value of parameter %s\n", param->getName (100).toRawUTF8());
                std::abort();
            }
        }

        for (const auto& id : p.getParameterIDs())
        {
            const auto* raw = p.getValueTreeState().getRawParameterValue (id);
            const auto* slot = p.getEngine().getSlot (id);
            if ((raw != nullptr && ! std::isfinite (raw->load()))
                || (slot != nullptr && ! std::isfinite (slot->load())))
            {
                std::fprintf (stderr, "non-finite plain or engine value of %s\n", id.toRawUTF8());
                std::abort();
            }
        }
    }

    void fail (const char* what, const juce::MemoryBlock& bytes)
    {
        const auto* text = static_cast<const char*> (bytes.getData());
        const auto size = (int) bytes.getSize();
        std::fprintf (stderr, "%s:\n%s\n", what,
                      size > 9 ? juce::String::fromUTF8 (text + 8, size - 9).toRawUTF8() : "(no state)");
        std::abort();
    }
}
