#include "presets/PresetDragAndDrop.h"
#include "browser/PresetDragDescription.h"
#include "presets/PresetList.h"
#include "processor/PresetPaths.h"
#include "processor/Identifiers.h"
#include "processor/PlatformTrash.h"

#include <filesystem>

namespace
{
    namespace fs = std::filesystem;

    fs::path toPath (const juce::File& f) { return fs::path (f.getFullPathName().toStdString()); }

    using PresetPaths::isAtOrBelow;
    using PresetPaths::resolvedPath;
    using PresetPaths::somethingAt;

    // With copy_options::none an existing destination is an error, which covers a file that
    // appears after the caller's somethingAt check. The error_code overload reports failure
    // without throwing.
    bool copyFileNoReplace (const juce::File& from, const juce::File& to)
    {
        std::error_code error;
        return fs::copy_file (toPath (from), toPath (to), fs::copy_options::none, error) && ! error;
    }

    // Where a relative link text leads from the folder it lies in, as the
    // system resolves it: against the real folder, with a ".." that follows a
    // linked folder in the text climbing from where that link leads.
    fs::path whereRelativeLinkLeads (const fs::path& realFolder, const fs::path& text)
    {
        const auto lexical = (realFolder / text).lexically_normal();
        std::error_code lexicalError, physicalError;
        const auto physical = fs::weakly_canonical (realFolder / text, physicalError);
        const auto resolvedLexical = fs::weakly_canonical (lexical, lexicalError);
        return physicalError || lexicalError || resolvedLexical == physical ? lexical : physical;
    }

    // Moves a file or folder without replacing anything. A symbolic link with
    // a relative target would lead somewhere else from its new folder, so it
    // is made again there with its target written relative to the new place
    // (so a library moved as a whole keeps working), and then the old link is
    // removed: it still leads where it led. Anything else, an absolute link
    // included, is renamed as it is.
    bool moveKeepingWhereLinksLead (const juce::File& from, const juce::File& to)
    {
        const auto source = toPath (from), destination = toPath (to);
        std::error_code error;
        const auto text = fs::read_symlink (source, error);
        if (error || text.is_absolute())
            return PlatformTrash::renameWithoutReplacing (from, to);

        const auto oldFolder = fs::canonical (source.parent_path(), error);
        if (error)
            return false;
        const auto newFolder = fs::canonical (destination.parent_path(), error);
        if (error)
            return false;

        const auto leadsTo = whereRelativeLinkLeads (oldFolder, text);
        auto newText = leadsTo.lexically_relative (newFolder);
        if (newText.empty())
            newText = leadsTo;

        // Fails when anything is at the destination: nothing is replaced.
        fs::create_symlink (newText, destination, error);
        if (error)
            return false;

        if (! fs::remove (source, error) || error)
        {
            fs::remove (destination, error);
            return false;
        }
        return true;
    }
}

const char* const PresetDragAndDrop::copyFolderTitle = "Copy Folder";
const char* const PresetDragAndDrop::moveFolderTitle = "Move Folder";
const char* const PresetDragAndDrop::folderClashText = "A folder with the same name already exists here.";
const char* const PresetDragAndDrop::copyPresetTitle = "Copy Preset";
const char* const PresetDragAndDrop::movePresetTitle = "Move Preset";
const char* const PresetDragAndDrop::importPresetTitle = "Import Preset";

PresetDragAndDrop::PresetDragAndDrop (juce::File presetsRoot) : root (std::move (presetsRoot)) {}

PresetDragAndDrop::~PresetDragAndDrop() = default;

//==============================================================================
bool PresetDragAndDrop::isTargetFolder (const juce::File& target) const
{
    return target.getFullPathName().isNotEmpty() && target.isDirectory()
        && (target == root || PresetList::isInsidePresetsTree (root, target));
}

bool PresetDragAndDrop::isDroppablePreset (const juce::File& file) const
{
    // "Default" is refused in any folder and any letter case, so it can be neither moved, copied
    // nor imported as a single preset.
    return file.getFullPathName().isNotEmpty() && file.existsAsFile()
        && file.getFileName().endsWithIgnoreCase (presetExtension)
        && ! file.getFileNameWithoutExtension().equalsIgnoreCase ("Default");
}

bool PresetDragAndDrop::isInterestedInDragSource (const juce::var& description, const juce::File& target) const
{
    juce::File source;
    if (PresetDragDescription::parseDirDrag (description, source))
    {
        if (! source.isDirectory() || ! isTargetFolder (target))
            return false;

        // The target may be neither the folder nor anything inside it, also
        // when a symbolic link leads there.
        const auto s = resolvedPath (source), t = resolvedPath (target);
        return ! s.empty() && ! t.empty() && ! isAtOrBelow (t, s, true) && ! target.isAChildOf (source)
            && PresetList::isInsidePresetsTree (root, source);
    }

    juce::Array<juce::File> files;
    if (PresetDragDescription::parseFilesDrag (description, files))
    {
        if (! isTargetFolder (target))
            return false;

        for (const auto& f : files)
            if (! isDroppablePreset (f))
                return false;

        return true;
    }

    return false;
}

bool PresetDragAndDrop::isInterestedInFileDrag (const juce::StringArray& files, const juce::File& target) const
{
    if (! isTargetFolder (target))
        return false;

    // The order matters: a juce::File may only be built from an absolute path, so the text is
    // tested first.
    for (const auto& p : files)
        if (p.isEmpty() || ! juce::File::isAbsolutePath (p) || ! isDroppablePreset (juce::File (p)))
            return false;

    return true;
}

//==============================================================================
bool PresetDragAndDrop::copyFolder (const juce::File& source, const juce::File& destination)
{
    // The destination must be new, also on each recursive call. Nothing is rolled back on failure:
    // entries copied so far stay, and dropFolder reports them.
    if (somethingAt (destination) || ! destination.createDirectory())
        return false;

    // Entries are listed without following links: a link is recreated as the
    // same link, so a link back up the tree can't make the copy endless.
    std::error_code error;
    // Stepping with increment (error) avoids the exception a range-for could throw on an
    // unreadable folder.
    for (fs::directory_iterator it (toPath (source), error), end; ! error && it != end; it.increment (error))
    {
        const auto& entry = *it;
        const auto to = toPath (destination) / entry.path().filename();
        std::error_code e;

        // Links have to be tested first, because is_directory follows them and would send the copy
        // into the linked folder.
        if (entry.is_symlink (e))
        {
            fs::copy_symlink (entry.path(), to, e);
            if (e)
                return false;
        }
        else if (entry.is_directory (e))
        {
            if (! copyFolder (juce::File (entry.path().string()), juce::File (to.string())))
                return false;
        }
        else if (! fs::copy_file (entry.path(), to, fs::copy_options::none, e) || e)
        {
            return false;
        }
    }

    // A listing that breaks off ends the loop just like a finished one; only `error` tells them
    // apart.
    return ! error;
}

PresetDragAndDrop::Result PresetDragAndDrop::dropFolder (const juce::File& source, const juce::File& target,
                                                         bool copy) const
{
    const auto title = copy ? copyFolderTitle : moveFolderTitle;
    const auto failed = juce::String (copy ? "Copy" : "Move") + " failed. Check permissions or disk.";

    if (! isInterestedInDragSource (PresetDragDescription::makeDirDrag (source.getFullPathName()), target))
        return Result::nothing();

    const auto destination = target.getChildFile (source.getFileName());
    if (somethingAt (destination))
        return Result::failure (title, folderClashText);

    const auto done = copy ? copyFolder (source, destination) : moveKeepingWhereLinksLead (source, destination);
    if (! done)
    {
        auto r = Result::failure (title, failed);
        r.changed = copy && somethingAt (destination);
        return r;
    }

    if (! copy && onMoved != nullptr)
        onMoved (source, destination);

    return Result::success (destination);
}

PresetDragAndDrop::Result PresetDragAndDrop::dropPresets (const juce::Array<juce::File>& presets,
                                                          const juce::File& target, bool copy) const
{
    Result r;
    r.file = target;

    if (! isTargetFolder (target))
        return r;

    bool failed = false;
    for (const auto& f : presets)
    {
        const auto destination = target.getChildFile (f.getFileName());

        // Existing files are never replaced: a preset dropped onto its own
        // folder finds itself there and stays.
        if (! isDroppablePreset (f) || somethingAt (destination))
        {
            failed = true;
            continue;
        }

        // A preset from outside the tree (a favourite kept from elsewhere, one
        // in a folder the tree does not show) is copied in, as an import
        // would copy it: nothing outside the tree is ever moved or removed.
        const auto moves = ! copy && PresetList::isInsidePresetsTree (root, f);
        const auto done = moves ? moveKeepingWhereLinksLead (f, destination) : copyFileNoReplace (f, destination);
        if (! done)
        {
            failed = true;
            continue;
        }

        r.changed = true;
        if (moves && onMoved != nullptr)
            onMoved (f, destination);
    }

    r.succeeded = ! failed;
    if (failed)
    {
        r.title = copy ? copyPresetTitle : movePresetTitle;
        r.message = juce::String ("Some files could not be ") + (copy ? "copied." : "moved.");
    }
    return r;
}

PresetDragAndDrop::Result PresetDragAndDrop::drop (const juce::var& description, const juce::File& target,
                                                   bool copy) const
{
    // Tries the folder form before the file form, as isInterestedInDragSource does; a description
    // that is neither does nothing.
    juce::File folder;
    if (PresetDragDescription::parseDirDrag (description, folder))
        return dropFolder (folder, target, copy);

    juce::Array<juce::File> files;
    if (PresetDragDescription::parseFilesDrag (description, files))
        return dropPresets (files, target, copy);

    return Result::nothing();
}

PresetDragAndDrop::Result PresetDragAndDrop::importFiles (const juce::StringArray& files,
                                                          const juce::File& target) const
{
    Result r;
    r.file = target;

    if (! isTargetFolder (target))
        return r;

    bool failed = false;
    for (const auto& p : files)
    {
        // A relative path becomes an empty File, which isDroppablePreset refuses below before
        // `destination` is used.
        const auto f = juce::File::isAbsolutePath (p) ? juce::File (p) : juce::File();
        const auto destination = target.getChildFile (f.getFileName());

        // The copy comes last in the condition, so it runs only once both checks have passed.
        // Imports have no move variant: the source files stay where they are.
        if (! isDroppablePreset (f) || somethingAt (destination) || ! copyFileNoReplace (f, destination))
            failed = true;
        else
            r.changed = true;
    }

    // An empty list counts as succeeded, with nothing marked as changed by the loop.
    r.succeeded = ! failed;
    if (failed)
    {
        r.title = importPresetTitle;
        r.message = "Some files could not be copied.";
    }
    return r;
}
