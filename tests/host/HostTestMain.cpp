// Entry point of the host test: a plain main() under Xvfb must call
// XInitThreads() and install an X error handler before anything else, or the
// first X error ends the process.

#include <gtest/gtest.h>

#include <JuceHeader.h>
#include <X11/Xlib.h>
#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    class AssertionLogger : public juce::Logger
    {
    public:
        void logMessage (const juce::String& message) override
        {
            if (message.startsWith ("JUCE Assertion failure"))
                ADD_FAILURE() << message;
            std::cerr << message << std::endl;
        }
    };
}

int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);

    char pattern[] = "/tmp/k417-host-home-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home == nullptr)
        return 2;
    const std::string h = home;
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (h + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (h + "/.cache").c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        AssertionLogger logger;
        juce::Logger::setCurrentLogger (&logger);
        result = RUN_ALL_TESTS();
        juce::Logger::setCurrentLogger (nullptr);
    }

    juce::File (home).deleteRecursively();
    return result;
}
