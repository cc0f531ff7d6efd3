#include "processor/PresetsTreeRule.h"
#include "processor/PresetPaths.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace
{
    namespace fs = std::filesystem;

    using PresetPaths::isAtOrBelow;
    using PresetPaths::resolvedPath;

    // Where a symbolic link leads, followed link by link (also when it dangles,
    // which resolvedPath would take for a path of its own); empty when that
    // can't be worked out. 40 hops is the kernel's own limit for one lookup.
    fs::path linkTarget (fs::path link)
    {
        std::error_code error;
        for (int hops = 0; hops < 40; ++hops)
        {
            auto target = fs::read_symlink (link, error);
            if (error)
                return {};
            if (target.is_relative())
                target = link.parent_path() / target;

            auto resolved = fs::weakly_canonical (target, error);
            if (error)
                return {};
            if (! fs::is_symlink (fs::symlink_status (resolved, error)))
                return resolved;
            link = resolved;
        }
        return {};
    }

    // A name the browser's tree does not show: on this platform a leading dot
    // is what makes a file or folder hidden. It covers "." and ".." as well.
    bool isHiddenName (const juce::String& name) { return name.isEmpty() || name.startsWithChar ('.'); }
}

PresetsTreeRule::PresetsTreeRule (juce::File folder) : presetsFolder (std::move (folder)) {}

// The presets folder and every folder above it, as the file system knows
// them (device and inode), however their paths are written or linked: each
// ".." is taken from the real folder. It ends at the top, whose ".." is
// itself, or where a folder can't be looked at.
const std::vector<PresetsTreeRule::FolderId>& PresetsTreeRule::presetsFolderAndAbove() const
{
    if (foldersLookedUp)
        return foldersAtAndAbove;

    foldersLookedUp = true;
    auto path = presetsFolder.getFullPathName().toStdString();
    struct stat info
    {
    };
    // The top ends it long before this bound, which only guards the loop
    // against a file system that never repeats a folder.
    for (int level = 0; level < 4096 && ::stat (path.c_str(), &info) == 0; ++level)
    {
        const FolderId id { info.st_dev, info.st_ino };
        if (std::find (foldersAtAndAbove.begin(), foldersAtAndAbove.end(), id) != foldersAtAndAbove.end())
            break;
        foldersAtAndAbove.push_back (id);
        path += "/..";
    }
    return foldersAtAndAbove;
}

bool PresetsTreeRule::isPresetsFolderOrAbove (const FolderId& folder) const
{
    const auto& above = presetsFolderAndAbove();
    if (above.empty())
        return true; // where the presets folder lies can't be told: nothing linked is taken

    return std::find (above.begin(), above.end(), folder) != above.end();
}

bool PresetsTreeRule::takesLinkedFolder (const std::string& path) const
{
    struct stat leadsTo
    {
    };
    return ::stat (path.c_str(), &leadsTo) == 0 && S_ISDIR (leadsTo.st_mode)
        && ! isPresetsFolderOrAbove ({ leadsTo.st_dev, leadsTo.st_ino });
}

bool PresetsTreeRule::takes (const juce::File& file) const
{
    const auto rootPath = presetsFolder.getFullPathName(), path = file.getFullPathName();
    if (rootPath.isEmpty() || path.isEmpty() || ! juce::File::isAbsolutePath (rootPath))
        return false;

    const auto prefix = rootPath.endsWithChar ('/') ? rootPath : rootPath + "/";
    if (! path.startsWith (prefix) || path.length() == prefix.length())
        return false;

    // Plain names only: an empty part, "." or ".." could leave the tree by a
    // parent step, and what the tree does not show (a dot-named folder or
    // file) is outside for every operation, so a stored name can't make a
    // hidden folder the one where saves and new folders land.
    juce::StringArray parts;
    parts.addTokens (path.substring (prefix.length()), "/", {});
    for (const auto& part : parts)
        if (isHiddenName (part))
            return false;

    // Only links need a look: a real folder lies below the folder it is
    // reached from, so it can't lead above the presets folder unless a link
    // before it does.
    fs::path current (rootPath.toStdString());
    for (int i = 0; i < parts.size(); ++i)
    {
        current /= parts[i].toStdString();

        struct stat entry
        {
        };
        if (::lstat (current.c_str(), &entry) != 0)
            return true; // nothing there yet, nor below it: a name still to be made
        if (! S_ISLNK (entry.st_mode))
            continue;

        struct stat leadsTo
        {
        };
        if (::stat (current.c_str(), &leadsTo) == 0 && S_ISDIR (leadsTo.st_mode))
        {
            // Through a link to the presets folder or above it, the tree would
            // show the presets folder inside itself, and the presets folder
            // and its ancestors would be in reach of Rename, Delete and moves.
            if (isPresetsFolderOrAbove ({ leadsTo.st_dev, leadsTo.st_ino }))
                return false;
            continue;
        }

        // A link on the way that leads to no folder leaves nowhere to go on to.
        if (i < parts.size() - 1)
            return false;

        const auto target = linkTarget (current);
        if (target.empty())
            return false;

        // The path itself is a link to a file or to nothing: it must lead to a
        // place the tree shows, inside one of the folders on its way.
        for (auto dir = file.getParentDirectory();; dir = dir.getParentDirectory())
        {
            const auto resolvedDir = resolvedPath (dir);
            if (isAtOrBelow (target, resolvedDir, false))
            {
                for (const auto& name : target.lexically_relative (resolvedDir))
                    if (isHiddenName (name.string()))
                        return false;
                return true;
            }
            if (dir.getFullPathName().length() <= rootPath.length())
                return false;
        }
    }

    return true;
}
