#include "processor/DurableFileWrite.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // Flushes a file's data, or a folder's entries, to the disk.
    bool flushToDisk (const juce::File& f, bool isFolder)
    {
        int fd;
        do
            fd = ::open (f.getFullPathName().toRawUTF8(), isFolder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
        while (fd < 0 && errno == EINTR);

        // A folder that can't be opened for reading (no read permission)
        // can't be flushed by anyone; the write goes on without it.
        if (fd < 0)
            return isFolder && (errno == EACCES || errno == EPERM);

#if JUCE_MAC
        const bool ok = ::fcntl (fd, F_FULLFSYNC) == 0 || ::fsync (fd) == 0;
#else
        const bool ok = ::fsync (fd) == 0;
#endif
        ::close (fd);
        return ok;
    }

    // A plain rename: never the copy that juce::File falls back to, which
    // would not be atomic.
    bool renameOver (const juce::File& from, const juce::File& to)
    {
        return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }
#else
    // FileOutputStream::flush already reaches the disk on Windows.
    bool flushToDisk (const juce::File&, bool) { return true; }
    bool renameOver (const juce::File& from, const juce::File& to) { return from.replaceFileIn (to); }
#endif

    // The most bytes a name may have on the usual file systems.
    constexpr size_t maxNameBytes = 255;

    // A hidden file beside the target that nothing occupies, named as JUCE
    // names its temporary files (".name_temp1a2b3c4d.ext") but shortened by
    // whole characters, the name first, then the extension, so that it fits
    // wherever the target's name fits.
    juce::File temporaryFileBeside (const juce::File& target)
    {
        const auto folder = target.getParentDirectory();

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            auto stem = target.getFileNameWithoutExtension();
            auto extension = target.getFileExtension();
            const auto tag = "_temp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
            const auto nameOf = [&] { return "." + stem + tag + extension; };

            while (nameOf().getNumBytesAsUTF8() > maxNameBytes && stem.isNotEmpty())
                stem = stem.dropLastCharacters (1);
            while (nameOf().getNumBytesAsUTF8() > maxNameBytes && extension.isNotEmpty())
                extension = extension.dropLastCharacters (1);

            const auto candidate = folder.getChildFile (nameOf());
            if (! candidate.exists() && ! candidate.isSymbolicLink())
                return candidate;
        }

        return {};
    }
}

bool replaceFileContentDurably (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (file.getFullPathName().isEmpty() || bytes.isEmpty() || file.isDirectory())
        return false;

    const auto folder = file.getParentDirectory();
    const auto tempFile = temporaryFileBeside (file);
    if (tempFile == juce::File())
        return false;

    juce::TemporaryFile temp (file, tempFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    if (temp.getFile().getSize() != (juce::int64) bytes.getSize())
        return false;

    // The new content and the temporary file's name are on the disk before
    // the rename can be; the rename is once the folder is flushed after it.
    if (! flushToDisk (temp.getFile(), false) || ! flushToDisk (folder, true))
        return false;

    // A rename within the folder: readers see the old file or the new one.
    if (! renameOver (temp.getFile(), file))
        return false;

    return flushToDisk (folder, true);
}
