// The opener hands its target to xdg-open as one argument, with no shell in
// between, and leaves no child process behind. A stand-in xdg-open on PATH
// records what it was given.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "processor/PlatformOpener.h"

namespace
{
    // The processes whose parent is this process and that are zombies.
    int zombieChildren()
    {
        int count = 0;
        const auto self = (int) getpid();
        if (auto* dir = opendir ("/proc"))
        {
            while (auto* e = readdir (dir))
            {
                const juce::String name (e->d_name);
                if (! name.containsOnly ("0123456789"))
                    continue;
                const auto stat = juce::File ("/proc/" + name + "/stat").loadFileAsString();
                // "pid (comm) state ppid ...": the command may hold spaces.
                const auto rest = stat.fromLastOccurrenceOf (")", false, false).trim();
                const auto fields = juce::StringArray::fromTokens (rest, " ", {});
                if (fields.size() > 1 && fields[0] == "Z" && fields[1].getIntValue() == self)
                    ++count;
            }
            closedir (dir);
        }
        return count;
    }

    struct PlatformOpenerTest : ::testing::Test
    {
        void SetUp() override
        {
            TestEnvironment::wipeHome();
            oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
            bin = TestEnvironment::getHome().getChildFile ("fake-bin");
            ASSERT_TRUE (bin.createDirectory());
            record = TestEnvironment::getHome().getChildFile ("opened.txt");

            // Writes its argument count and arguments, then renames the file
            // into place so the test never reads half of it.
            const auto script = bin.getChildFile ("xdg-open");
            ASSERT_TRUE (script.replaceWithText (
                "#!/bin/sh\n"
                "out='"
                    + record.getFullPathName()
                    + "'\n"
                      "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$out.tmp\"\n"
                      "mv \"$out.tmp\" \"$out\"\n",
                false, false, "\n"));
            ASSERT_TRUE (script.setExecutePermission (true));
            setenv ("PATH", (bin.getFullPathName() + ":/usr/bin:/bin").toRawUTF8(), 1);
        }

        void TearDown() override
        {
            setenv ("PATH", oldPath.toRawUTF8(), 1);
            PlatformOpener::setHandler ({});
            TestEnvironment::wipeHome();
        }

        // Waits for the stand-in to have written its record (it runs detached).
        juce::String waitForRecord()
        {
            for (int i = 0; i < 1000 && ! record.existsAsFile(); ++i)
                juce::Thread::sleep (10);
            return record.loadFileAsString();
        }

        juce::String oldPath;
        juce::File bin, record;
    };
}

TEST_F (PlatformOpenerTest, TargetReachesXdgOpenAsOneArgumentWithoutAShell)
{
    const auto pwned = TestEnvironment::getHome().getChildFile ("pwned");
    const juce::String targets[] = {
        TestEnvironment::getHome()
            .getChildFile ("User Guides/it's \"odd\" $(touch " + pwned.getFullPathName() + "); `true` & | ; *.pdf")
            .getFullPathName(),
        "https://quorix.example.com/k417-vrt-tavro/quick-guide?a=1&b=$(id)",
        TestEnvironment::getHome().getChildFile ("Presets").getFullPathName(),
    };

    for (const auto& target : targets)
    {
        record.deleteFile();
        EXPECT_TRUE (PlatformOpener::open (target)) << target;
        EXPECT_EQ (waitForRecord(), "1\n[" + target + "]\n");
    }

    EXPECT_FALSE (pwned.exists());
    EXPECT_EQ (zombieChildren(), 0);
}

TEST_F (PlatformOpenerTest, FailuresGiveFalse)
{
    // Nothing to open, or something xdg-open would read as an option.
    EXPECT_FALSE (PlatformOpener::open (juce::String()));
    EXPECT_FALSE (PlatformOpener::open ("--help"));

    // No xdg-open on PATH.
    setenv ("PATH", TestEnvironment::getHome().getChildFile ("empty").getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (PlatformOpener::open ("https://quorix.example.com"));

    // A program that can't be started.
    const auto notExecutable = bin.getChildFile ("plain.txt");
    ASSERT_TRUE (notExecutable.replaceWithText ("x"));
    EXPECT_FALSE (PlatformOpener::launchDetached (notExecutable, { notExecutable.getFullPathName(), "a" }));
    EXPECT_FALSE (PlatformOpener::launchDetached (bin.getChildFile ("missing"), { "missing" }));
    EXPECT_EQ (zombieChildren(), 0);
    EXPECT_FALSE (record.exists());
}

TEST_F (PlatformOpenerTest, HandlerStandsInForTheRealOpener)
{
    juce::StringArray asked;
    PlatformOpener::setHandler (
        [&asked] (const juce::String& t)
        {
            asked.add (t);
            return false;
        });

    EXPECT_FALSE (PlatformOpener::open (juce::File ("/tmp/some guide.pdf")));
    EXPECT_EQ (asked, juce::StringArray ("/tmp/some guide.pdf"));

    PlatformOpener::setHandler ({});
    EXPECT_TRUE (PlatformOpener::open ("https://quorix.example.com"));
    EXPECT_EQ (waitForRecord(), "1\n[https://quorix.example.com]\n");
}
