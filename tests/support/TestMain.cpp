// Test entry point: redirects HOME and the XDG folders to a fresh temporary
// folder before the first JUCE call, starts JUCE's GUI support, and fails any
// test during which JUCE logs an assertion.

#include <gtest/gtest.h>

#include <JuceHeader.h>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "TestEnvironment.h"

namespace
{
    std::string fakeHome;
    // Atomic because JUCE may log an assertion from a thread other than the one running the tests.
    std::atomic<int> assertions { 0 };

    void redirectHome()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/k417-test-home-XXXXXX";
        const char* dir = mkdtemp (pattern);
        if (dir == nullptr)
        {
            std::cerr << "cannot create a temporary home\n";
            std::exit (2);
        }
        fakeHome = dir;
        setenv ("HOME", dir, 1);
        setenv ("XDG_CONFIG_HOME", (fakeHome + "/.config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (fakeHome + "/.local/share").c_str(), 1);
        setenv ("XDG_CACHE_HOME", (fakeHome + "/.cache").c_str(), 1);
        setenv ("XDG_DOCUMENTS_DIR", (fakeHome + "/Documents").c_str(), 1);
    }

    class AssertionLogger : public juce::Logger
    {
    public:
        void logMessage (const juce::String& message) override
        {
            if (message.startsWith ("JUCE Assertion failure"))
            {
                ++assertions;
                ADD_FAILURE() << message;
            }
            std::cerr << message << std::endl;
        }
    };
}

namespace TestEnvironment
{
    juce::File getHome() { return juce::File (fakeHome); }

    // The search skips hidden entries, so .config is deleted by name; .local and .cache stay, as
    // does the home folder itself.
    void wipeHome()
    {
        for (const auto& child :
             getHome().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            child.deleteRecursively();
        getHome().getChildFile (".config").deleteRecursively();
    }

    int assertionCount() { return assertions.load(); }
}

// The home is redirected first because JUCE looks these folders up from the environment.
int main (int argc, char** argv)
{
    redirectHome();
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    AssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const int result = RUN_ALL_TESTS();

    // JUCE keeps only a plain pointer to the logger, so it is detached before the local object
    // goes out of scope. The result is held in a variable so that the temporary home can be
    // removed before returning.
    juce::Logger::setCurrentLogger (nullptr);
    juce::File (fakeHome).deleteRecursively();
    return result;
}
