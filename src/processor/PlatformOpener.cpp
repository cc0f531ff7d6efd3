#include "processor/PlatformOpener.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    PlatformOpener::Handler& handlerSlot()
    {
        static PlatformOpener::Handler handler;
        return handler;
    }

    // Only async-signal-safe calls from here on: the host's other threads may
    // hold locks (the allocator's among them) at the moment of the fork.
    [[noreturn]] void runInGrandchild (char* const* argv, int errorFd)
    {
        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);
        signal (SIGPIPE, SIG_DFL);
        signal (SIGCHLD, SIG_DFL);
        setsid();

        const int devNull = open ("/dev/null", O_RDONLY);
        if (devNull > 0)
        {
            dup2 (devNull, 0);
            close (devNull);
        }

        // The viewer gets none of the host's files, only the error pipe, which
        // closes itself when exec succeeds.
        if (errorFd > 3)
            close_range (3, (unsigned int) errorFd - 1, 0);
        if (errorFd >= 3)
            close_range ((unsigned int) errorFd + 1, ~0u, 0);

        execv (argv[0], argv);

        const int error = errno;
        [[maybe_unused]] const auto written = write (errorFd, &error, sizeof (error));
        _exit (127);
    }
}

bool PlatformOpener::open (const juce::String& target)
{
    if (auto& handler = handlerSlot())
        return handler (target);
    return launchXdgOpen (target);
}

void PlatformOpener::setHandler (Handler handler) { handlerSlot() = std::move (handler); }

juce::File PlatformOpener::findOnPath (const juce::String& programName)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (! juce::File::isAbsolutePath (dir))
            continue;
        const auto candidate = juce::File (dir).getChildFile (programName);
        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool PlatformOpener::launchXdgOpen (const juce::String& target)
{
    // xdg-open reads a leading dash as one of its options.
    if (target.isEmpty() || target.startsWithChar ('-'))
        return false;

    const auto program = findOnPath ("xdg-open");
    if (program == juce::File())
        return false;

    return launchDetached (program, { program.getFullPathName(), target });
}

bool PlatformOpener::launchDetached (const juce::File& program, const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;

    // Built before the fork: the children must not allocate.
    std::vector<std::string> storage;
    storage.push_back (program.getFullPathName().toStdString());
    for (int i = 1; i < arguments.size(); ++i)
        storage.push_back (arguments[i].toStdString());

    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    int errorPipe[2];
    if (pipe2 (errorPipe, O_CLOEXEC) != 0)
        return false;

    // Two forks: the child starts the grandchild and leaves at once, so it is
    // reaped here straight away, and the grandchild (the viewer, which may run
    // for hours) belongs to init, which reaps it in turn.
    const pid_t child = fork();
    if (child < 0)
    {
        close (errorPipe[0]);
        close (errorPipe[1]);
        return false;
    }

    if (child == 0)
    {
        close (errorPipe[0]);
        const pid_t grandchild = fork();
        if (grandchild == 0)
            runInGrandchild (argv.data(), errorPipe[1]);
        _exit (grandchild < 0 ? 1 : 0);
    }

    close (errorPipe[1]);

    int status = 0;
    pid_t waited;
    do
        waited = waitpid (child, &status, 0);
    while (waited < 0 && errno == EINTR);

    // The pipe stays silent and closes when exec succeeds; a failed exec
    // sends its errno.
    int execError = 0;
    ssize_t got;
    do
        got = read (errorPipe[0], &execError, sizeof (execError));
    while (got < 0 && errno == EINTR);
    close (errorPipe[0]);

    const bool childLeftCleanly = waited == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    return childLeftCleanly && got == 0;
}
