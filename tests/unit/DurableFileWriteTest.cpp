// Whole-file writes reach the disk before and after their rename. The test
// binary interposes fsync and rename (forwarding both to the C library) to
// see which paths were flushed and in which order.

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "presets/PresetList.h"
#include "processor/DurableFileWrite.h"
#include "processor/GlobalSettings.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // One intercepted call. For fsync, path is the flushed file or folder and to stays empty; for
    // rename, path is the source and to the destination.
    struct Event
    {
        bool isRename;
        std::string path, to;
    };

    // Guards both events and recording, because the interposed functions can be entered from any
    // thread of the test binary.
    std::mutex eventLock;
    std::vector<Event> events;
    bool recording = false;

    // Asks the kernel which path an open descriptor refers to, through its link under /proc.
    // readlink adds no terminating zero, so the string is built from the returned length. A failed
    // lookup gives an empty string, which equals none of the paths the tests look for.
    std::string pathOfDescriptor (int fd)
    {
        char buffer[4096];
        const auto link = "/proc/self/fd/" + std::to_string (fd);
        const auto n = ::readlink (link.c_str(), buffer, sizeof (buffer) - 1);
        return n > 0 ? std::string (buffer, (size_t) n) : std::string();
    }

    // Drops the event unless recordWhile is active, so flushes and renames made by test setup
    // don't count.
    void record (Event e)
    {
        const std::lock_guard<std::mutex> lock (eventLock);
        if (recording)
            events.push_back (std::move (e));
    }
}

// Takes the place of the C library's fsync, which needs the unmangled name. The event is stored
// before the real call, so it shows that a flush was requested and in which order, not that it
// succeeded.
extern "C" int fsync (int fd)
{
    record ({ false, pathOfDescriptor (fd), {} });
    // RTLD_NEXT finds the next definition after this one; calling fsync by name here would recurse
    // forever. The static keeps the lookup to one per process.
    static const auto real = reinterpret_cast<int (*) (int)> (dlsym (RTLD_NEXT, "fsync"));
    return real (fd);
}

// __THROW repeats the exception specification of the C library's own declaration, which this
// definition has to match.
extern "C" int rename (const char* from, const char* to) __THROW
{
    record ({ true, from, to });
    static const auto real = reinterpret_cast<int (*) (const char*, const char*)> (dlsym (RTLD_NEXT, "rename"));
    return real (from, to);
}

namespace
{
    std::vector<Event> recordWhile (const std::function<void()>& write)
    {
        {
            // The lock is released before write() runs: record takes the same non-recursive mutex,
            // so holding it across the call would deadlock at the first fsync or rename.
            const std::lock_guard<std::mutex> lock (eventLock);
            events.clear();
            recording = true;
        }
        write();
        const std::lock_guard<std::mutex> lock (eventLock);
        recording = false;
        return events;
    }

    // The rename onto the target; before it the moved file and the folder were
    // flushed, after it the folder again.
    void expectFlushedAroundTheRename (const std::vector<Event>& seen, const juce::File& target)
    {
        // Paths are compared as plain text, and /proc reports them with symbolic links resolved,
        // so the target's path must not run through a link.
        const auto targetPath = target.getFullPathName().toStdString();
        const auto folderPath = target.getParentDirectory().getFullPathName().toStdString();

        // With several renames onto the target the last one counts. For the events fsync temp,
        // fsync folder, rename, fsync folder, renameAt is 2, the flushes before it are sought in 0
        // to 1 and the one after it in 3.
        int renameAt = -1;
        for (int i = 0; i < (int) seen.size(); ++i)
            if (seen[(size_t) i].isRename && seen[(size_t) i].to == targetPath)
                renameAt = i;
        // ASSERT leaves the function here, so the -1 never becomes an index below.
        ASSERT_GE (renameAt, 0) << "no rename onto " << targetPath;
        const auto moved = seen[(size_t) renameAt].path;

        // Searches from inclusive to to exclusive, so an empty range gives false.
        const auto flushed = [&] (const std::string& path, int from, int to)
        {
            for (int i = from; i < to; ++i)
                if (! seen[(size_t) i].isRename && seen[(size_t) i].path == path)
                    return true;
            return false;
        };

        EXPECT_TRUE (flushed (moved, 0, renameAt)) << "the new content before the rename";
        EXPECT_TRUE (flushed (folderPath, 0, renameAt)) << "the folder before the rename";
        EXPECT_TRUE (flushed (folderPath, renameAt + 1, (int) seen.size())) << "the folder after the rename";
    }
}

TEST (DurableFileWrite, EveryWholeFileWriteIsFlushedAroundItsRename)
{
    TestEnvironment::wipeHome();
    PresetList list;
    const auto preset = list.getPresetsFolder().getChildFile ("Punchy.K417Preset");
    const juce::MemoryBlock bytes ("new content", 11);

    // The preset and Default-preset write.
    ASSERT_TRUE (preset.replaceWithText ("old"));
    expectFlushedAroundTheRename (recordWhile ([&] { EXPECT_TRUE (PresetList::replaceFileContent (preset, bytes)); }),
                                  preset);
    juce::MemoryBlock read;
    ASSERT_TRUE (preset.loadFileAsData (read));
    EXPECT_EQ (read, bytes);

    // The global settings file, written by each switch.
    expectFlushedAroundTheRename (recordWhile ([] { GlobalSettings::writeIoMeterMode (2); }),
                                  GlobalSettings::getSettingsFile());
    // Set to a different value first, so that the 2 expected below can only come from the file.
    GlobalSettings::ioMeterMode = 1;
    GlobalSettings::readFromFile();
    EXPECT_EQ (GlobalSettings::ioMeterMode.load(), 2);
    GlobalSettings::ioMeterMode = 1;

    // The pattern matches names with a leading dot, the form a leftover temporary file would have.
    EXPECT_EQ (list.getPresetsFolder().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
    EXPECT_EQ (GlobalSettings::getSettingsFile()
                   .getParentDirectory()
                   .findChildFiles (juce::File::findFiles, false, ".*")
                   .size(),
               0)
        << "no temporary file left behind";
    TestEnvironment::wipeHome();
}

TEST (DurableFileWrite, NamesUpToTheFileSystemsLimitAreWritten)
{
    TestEnvironment::wipeHome();
    const auto folder = TestEnvironment::getHome().getChildFile ("long names");
    ASSERT_TRUE (folder.createDirectory());

    const juce::String e (juce::CharPointer_UTF8 ("\xc3\xa9"));        // two bytes
    const juce::String euro (juce::CharPointer_UTF8 ("\xe2\x82\xac")); // three bytes
    // The limit counts bytes, not characters: 122 two-byte characters plus the 11-byte extension
    // make 255 bytes but only 133 characters. A temporary name that merely added a dot to a
    // 255-byte name would be too long, and one shortened by bytes could split a character.
    const auto repeat = [] (const juce::String& s, int n) { return juce::String::repeatedString (s, n); };

    // File names of 241 to 255 bytes: the hidden temporary name must fit too.
    const juce::String names[] = {
        repeat ("a", 230) + ".K417Preset",       // 241 bytes
        repeat ("a", 231) + ".K417Preset",       // 242
        repeat ("a", 244) + ".K417Preset",       // 255
        repeat (e, 122) + ".K417Preset",         // 255, two-byte characters
        "b" + repeat (euro, 81) + ".K417Preset", // 255, three-byte characters
        repeat ("c", 255),                       // 255, no extension
        "d." + repeat ("x", 253),                // 255, all extension
    };

    for (const auto& name : names)
    {
        ASSERT_LE (name.getNumBytesAsUTF8(), (size_t) 255) << name;
        const auto target = folder.getChildFile (name);
        const juce::MemoryBlock first ("first", 5), second ("second", 6);

        // The target doesn't exist yet, so this write covers creation and the recorded one below
        // covers replacement.
        EXPECT_TRUE (replaceFileContentDurably (target, first)) << name.getNumBytesAsUTF8();
        const auto seen =
            recordWhile ([&] { EXPECT_TRUE (replaceFileContentDurably (target, second)) << name.getNumBytesAsUTF8(); });

        // Through a hidden file beside the target, renamed over it.
        const auto rename = std::find_if (seen.begin(), seen.end(),
                                          [&] (const Event& ev)
                                          { return ev.isRename && ev.to == target.getFullPathName().toStdString(); });
        // Must hold before the iterator is dereferenced below.
        ASSERT_NE (rename, seen.end()) << name.getNumBytesAsUTF8();
        // The recorded path is raw UTF-8, so it is wrapped explicitly to keep the accented and
        // euro names intact.
        const juce::File moved (juce::String (juce::CharPointer_UTF8 (rename->path.c_str())));
        EXPECT_EQ (moved.getParentDirectory(), folder);
        EXPECT_TRUE (moved.getFileName().startsWithChar ('.')) << moved.getFileName();
        juce::MemoryBlock read;
        EXPECT_TRUE (target.loadFileAsData (read));
        EXPECT_EQ (read, second) << name.getNumBytesAsUTF8();

        // Hidden files are listed too, so the single entry expected is the target itself.
        const auto left = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        EXPECT_EQ (left.size(), 1) << "no temporary file left behind";
        // Empties the folder for the next name, which the count of one and the final count of zero
        // rely on.
        target.deleteFile();
    }

    // A name the file system can't hold fails without leaving anything.
    EXPECT_FALSE (replaceFileContentDurably (folder.getChildFile (repeat ("z", 256)), juce::MemoryBlock ("x", 1)));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 0);
    TestEnvironment::wipeHome();
}
