#pragma once

#include <JuceHeader.h>
#include <functional>

// Opens a file, a folder or a web address with the desktop's handler for it:
// a PDF in the viewer, a folder in the file browser, an address in the web
// browser. On this platform that is xdg-open, started directly with an
// argument vector: nothing passes through a shell, and a file that happens to
// be executable is never run as a program. The opener does not wait for the
// viewer; no zombie process is left behind. Failures are not reported to the
// user; the result only says whether xdg-open could be started.
class PlatformOpener
{
public:
    using Handler = std::function<bool (const juce::String& target)>;

    // Opens a file or folder by its full path, or a web address.
    static bool open (const juce::String& target);
    static bool open (const juce::File& fileOrFolder) { return open (fileOrFolder.getFullPathName()); }

    // Tests replace what open() does (to record the targets); an empty
    // handler restores the real one.
    static void setHandler (Handler handler);

    // The real opener: runs "xdg-open <target>" found on PATH.
    static bool launchXdgOpen (const juce::String& target);

    // Starts the program at the given path with the given arguments (argv[0]
    // is the program's path), detached and reaped. True when exec succeeded.
    static bool launchDetached (const juce::File& program, const juce::StringArray& arguments);

    // The first executable of that name in the directories of PATH.
    static juce::File findOnPath (const juce::String& programName);
};
