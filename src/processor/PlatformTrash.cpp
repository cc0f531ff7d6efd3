/*
 * Moves items into a trash folder by rename alone, and writes and reads the info texts that
 * remember where they came from. For each candidate name, moveToTrash creates the info file, fills
 * it, and only then renames the item into files/. A failure after that creation unlinks the info
 * file again, and a name clash leads to the next candidate.
 */
#include "processor/PlatformTrash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    std::string nativePath (const juce::File& f) { return f.getFullPathName().toStdString(); }

    // Whether anything, a dangling symbolic link included, lies at the path.
    bool somethingAt (const juce::File& f, struct stat* info = nullptr)
    {
        struct stat s
        {
        };
        const auto found = ::lstat (nativePath (f).c_str(), &s) == 0;
        if (found && info != nullptr)
            *info = s;
        return found;
    }

    bool makePrivateFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;

        if (! folder.getParentDirectory().isDirectory() && ! folder.getParentDirectory().createDirectory())
            return false;

        // Another program may create the folder between the first check and this mkdir; the second
        // isDirectory counts that as success.
        return ::mkdir (nativePath (folder).c_str(), 0700) == 0 || folder.isDirectory();
    }

    bool isUnreserved (unsigned char c)
    {
        // Spelled-out ASCII ranges don't depend on the locale, and every UTF-8 byte from 0x80 up
        // fails them, so it gets escaped.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~' || c == '/';
    }

    // The path as the trash info's Path key wants it: UTF-8, every byte outside
    // the unreserved characters and '/' written as %XX.
    juce::String escapePath (const juce::String& path)
    {
        static const char* hex = "0123456789ABCDEF";
        juce::String out;
        for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
        {
            // With a signed char, c >> 4 would be negative for bytes from 0x80 up and index before
            // the table. An é is the bytes C3 A9 and becomes %C3%A9.
            const auto c = (unsigned char) *p;
            if (isUnreserved (c))
                out += (char) c;
            else
                out << '%' << hex[c >> 4] << hex[c & 15];
        }
        return out;
    }

    juce::String unescapePath (const juce::String& text)
    {
        // Bytes are collected first and decoded as UTF-8 at the end, because one character can
        // span several escapes.
        juce::MemoryOutputStream bytes;
        const auto* p = text.toRawUTF8();
        for (; *p != 0; ++p)
        {
            // If the text ends after the %, p[1] is the terminating zero, which is no hex digit,
            // so p[2] is not read. A malformed escape is kept as it stands.
            if (*p == '%' && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[1]) >= 0
                && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[2]) >= 0)
            {
                bytes.writeByte (
                    (char) ((juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[1]) << 4)
                            | juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[2])));
                p += 2;
            }
            else
            {
                bytes.writeByte (*p);
            }
        }
        return bytes.toUTF8();
    }

    // Bass.K417Preset, then Bass.2.K417Preset, Bass.3.K417Preset...
    juce::String candidateName (const juce::File& item, int n)
    {
        if (n <= 1)
            return item.getFileName();

        const auto name = item.getFileName();
        const auto dot = name.lastIndexOfChar ('.');
        // No dot gives -1 and a leading dot gives 0; both get the number at the end, so .notes
        // becomes .notes.2. Otherwise it goes before the last dot: a.tar.gz becomes a.tar.2.gz.
        if (dot <= 0)
            return name + "." + juce::String (n);

        return name.substring (0, dot) + "." + juce::String (n) + name.substring (dot);
    }

    bool writeAll (int fd, const juce::String& text)
    {
        const auto* data = text.toRawUTF8();
        auto remaining = (size_t) text.getNumBytesAsUTF8();
        while (remaining > 0)
        {
            // write may take fewer bytes than asked, so the loop advances by what was taken; after
            // EINTR, a signal's interruption, the same bytes are tried again.
            const auto written = ::write (fd, data, remaining);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += written;
            remaining -= (size_t) written;
        }
        // EINVAL means that the descriptor doesn't support syncing, which is no failed write; any
        // other fsync error makes the result false.
        return ::fsync (fd) == 0 || errno == EINVAL;
    }
}

PlatformTrash::PlatformTrash() : PlatformTrash (getHomeTrashFolder()) {}

PlatformTrash::PlatformTrash (juce::File folder) : trashFolder (std::move (folder)) {}

PlatformTrash::~PlatformTrash() = default;

juce::File PlatformTrash::getHomeTrashFolder()
{
    const auto* dataHome = std::getenv ("XDG_DATA_HOME");
    if (dataHome != nullptr && juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

juce::String PlatformTrash::makeTrashInfo (const juce::File& originalItem, juce::Time deletionTime)
{
    // Escaping also turns a line break in a file name into %0A, so the name can't add lines of its
    // own to the info.
    return "[Trash Info]\nPath=" + escapePath (originalItem.getFullPathName())
        + "\nDeletionDate=" + deletionTime.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

juce::File PlatformTrash::readOriginalPath (const juce::File& infoFile)
{
    juce::StringArray lines;
    lines.addLines (infoFile.loadFileAsString());

    if (lines.isEmpty() || lines[0].trim() != "[Trash Info]")
        return {};

    for (const auto& line : lines)
        if (line.startsWith ("Path="))
        {
            const auto path = unescapePath (line.fromFirstOccurrenceOf ("=", false, false));
            return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        }

    return {};
}

bool PlatformTrash::renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    struct stat fromInfo
    {
    }, toInfo {};
    if (from.getFullPathName().isEmpty() || to.getFullPathName().isEmpty() || ! somethingAt (from, &fromInfo))
        return false;

    const auto source = nativePath (from), target = nativePath (to);

    if (somethingAt (to, &toInfo))
    {
        // The very same entry under another spelling: a rename that changes only
        // the letter case on a file system that ignores it.
        if (fromInfo.st_dev == toInfo.st_dev && fromInfo.st_ino == toInfo.st_ino && source != target)
            return std::rename (source.c_str(), target.c_str()) == 0;

        return false;
    }

#if JUCE_LINUX && defined(RENAME_NOREPLACE)
    // The kernel checks and renames in one step here, which closes the gap between the somethingAt
    // check above and the rename.
    if (::renameat2 (AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;

    // EINVAL and ENOSYS can mean that the file system or kernel lacks the flag, so the plain
    // rename below gets its turn. Other errors, such as EEXIST or EXDEV, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif

    // The file system can't refuse the replacement itself; the check above has
    // found nothing there.
    return ! somethingAt (to) && std::rename (source.c_str(), target.c_str()) == 0;
}

PlatformTrash::Outcome PlatformTrash::moveToTrash (const juce::File& item)
{
    Outcome outcome;

    if (item.getFullPathName().isEmpty() || ! somethingAt (item) || trashFolder.getFullPathName().isEmpty())
        return outcome;

    // The trash itself, or anything inside it, is never moved into it.
    if (item == trashFolder || trashFolder.isAChildOf (item) || item.isAChildOf (trashFolder))
        return outcome;

    const auto filesFolder = trashFolder.getChildFile ("files");
    const auto infoFolder = trashFolder.getChildFile ("info");

    // The trash folder goes first: otherwise createDirectory inside makePrivateFolder would make
    // it as a mere parent, without the explicit 0700 mode.
    if (! makePrivateFolder (trashFolder) || ! makePrivateFolder (filesFolder) || ! makePrivateFolder (infoFolder))
        return outcome;

    const auto info = makeTrashInfo (item, juce::Time::getCurrentTime());

    for (int n = 1; n <= 10000; ++n)
    {
        const auto name = candidateName (item, n);
        const auto infoFile = infoFolder.getChildFile (name + ".trashinfo");
        const auto target = filesFolder.getChildFile (name);

        // Creating the info file exclusively reserves the name, so two
        // programs trashing at once never pick the same one.
        const auto fd = ::open (nativePath (infoFile).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return outcome;
        }

        const auto written = writeAll (fd, info);
        ::close (fd);

        if (! written)
        {
            ::unlink (nativePath (infoFile).c_str());
            return outcome;
        }

        if (somethingAt (target))
        {
            ::unlink (nativePath (infoFile).c_str()); // an orphan without info; keep it
            continue;
        }

        if (! renameWithoutReplacing (item, target))
        {
            // Something took the target after the check while the item is still in place, so the
            // next name may work. With no target there, as after a rename across file systems, the
            // attempt ends.
            const auto raced = somethingAt (target) && somethingAt (item);
            ::unlink (nativePath (infoFile).c_str());
            if (raced)
                continue;
            return outcome;
        }

        outcome.moved = true;
        outcome.trashedItem = target;
        outcome.infoFile = infoFile;
        return outcome;
    }

    return outcome;
}
