/*
 * Turns typed names into files below one presets root and checks, writes, renames, trashes or
 * creates them there. Operations that take a name clean it first, work out the target path, look
 * at what already occupies it and only then touch the disk. A save takes two calls:
 * checkSaveTarget or findSaveAsTarget chooses the file, and writePreset tests that path again
 * before replacing its content. Preset names, the marker and notes are entries inside the state,
 * edited by decoding the bytes to XML, changing an element and encoding the result. An object
 * holds just the root and the trash, so each call judges the disk as it is at that moment.
 */
#include "presets/PresetFileOperations.h"
#include "presets/PresetList.h"
#include "processor/PresetPaths.h"
#include "processor/Identifiers.h"
#include "processor/PlatformTrash.h"
#include "processor/StateBytes.h"

#include <filesystem>

namespace
{
    namespace fs = std::filesystem;

    const juce::String qx_k417_presetname { "qx_k417_presetname" };

    using PresetPaths::somethingAt;

    // Asks the file system whether both paths lead to one entry, so two spellings of a file, or a
    // link and what it leads to, count as the same. A look-up that fails, for instance because
    // neither path exists, counts as different.
    bool sameEntry (const juce::File& a, const juce::File& b)
    {
        std::error_code error;
        return fs::equivalent (fs::path (a.getFullPathName().toStdString()),
                               fs::path (b.getFullPathName().toStdString()), error)
            && ! error;
    }

    // Searches direct children only and takes the first with the note's id, whatever its tag. The
    // pointer belongs to root and is valid only as long as that tree is.
    juce::XmlElement* findNoteElement (juce::XmlElement& root)
    {
        for (auto* child : root.getChildIterator())
            if (child->getStringAttribute (idPropertyName) == qx_k417_presetnote)
                return child;
        return nullptr;
    }

    std::unique_ptr<juce::XmlElement> readState (const juce::File& preset) { return StateBytes::readFile (preset); }
}

//==============================================================================
juce::String legalisePresetName (const juce::String& name)
{
    // Control characters never belong in a name a list shows on one line.
    juce::String printable;
    // The test covers the whole name, not just its ends: a tab in the middle of "Ba ss" would
    // vanish and leave "Bass".
    for (auto c : name)
        if (c >= 0x20 && c != 0x7f)
            printable += c;

    auto legal = juce::File::createLegalFileName (printable.trim());

    // Dots and spaces go at both ends: a trailing dot is dropped by some file
    // systems, and a leading one would make a hidden file that the list never
    // shows.
    const juce::String stripped (" .");
    // Has to come after createLegalFileName, because a character removed there can expose a new
    // dot or space at the end: "Lead.?" becomes "Lead." and only then "Lead". A name made of dots
    // alone ends up empty, which the callers treat as no name.
    while (legal.isNotEmpty() && stripped.containsChar (legal.getLastCharacter()))
        legal = legal.dropLastCharacters (1);
    while (legal.isNotEmpty() && stripped.containsChar (legal[0]))
        legal = legal.substring (1);

    return legal;
}

//==============================================================================
const char* const PresetFileOperations::savePresetTitle = "Save Preset";
const char* const PresetFileOperations::destinationInvalidText = "Destination folder is invalid.";
const char* const PresetFileOperations::enterNameText = "Please enter a name.";
const char* const PresetFileOperations::writeFailedText = "Couldn't write the preset file.";
// The two overwrite texts go through juce::translate where they are used here; the other texts are
// passed on as they stand.
const char* const PresetFileOperations::overwriteFailedTitle = "Error whilst saving";
const char* const PresetFileOperations::overwriteFailedText = "Couldn't overwrite the selected preset!";
const char* const PresetFileOperations::renameFolderTitle = "Rename Folder";
const char* const PresetFileOperations::folderExistsText = "A folder with that name already exists.";
const char* const PresetFileOperations::folderRenameFailedText = "Could not rename folder.";
const char* const PresetFileOperations::renamePresetTitle = "Rename Preset";
const char* const PresetFileOperations::fileExistsText = "A file with that name already exists.";
const char* const PresetFileOperations::presetRenameFailedText = "Could not rename preset.";
const char* const PresetFileOperations::deletePresetTitle = "Delete Preset";
const char* const PresetFileOperations::deleteFolderTitle = "Delete Folder";
const char* const PresetFileOperations::presetNotTrashedText = "The preset could not be moved to the trash.";
const char* const PresetFileOperations::folderNotTrashedText = "The folder could not be moved to the trash.";
const char* const PresetFileOperations::newFolderTitle = "New Folder";
const char* const PresetFileOperations::newFolderFailedText = "Could not create the folder.";

// Leaves succeeded and changed false, so a failure built here also says that there is nothing to
// refresh.
PresetFileOperations::Result PresetFileOperations::Result::failure (const juce::String& title,
                                                                    const juce::String& message)
{
    Result r;
    r.title = title;
    r.message = message;
    return r;
}

// The silent refusal: not succeeded, yet without a message. Renames and deletes use it for
// requests that don't apply, such as a missing file or the Default preset.
PresetFileOperations::Result PresetFileOperations::Result::nothing() { return {}; }

// Sets changed as well, so it suits only operations that altered the disk. Those that merely
// choose a target, or find nothing to do, fill in a Result by hand.
PresetFileOperations::Result PresetFileOperations::Result::success (const juce::File& file)
{
    Result r;
    r.succeeded = true;
    r.changed = true;
    r.file = file;
    return r;
}

PresetFileOperations::PresetFileOperations (juce::File presetsRoot, PlatformTrash& t)
    : root (std::move (presetsRoot)), trash (t)
{
}

PresetFileOperations::~PresetFileOperations() = default;

//==============================================================================
bool PresetFileOperations::isInsideTree (const juce::File& file) const
{
    // The root's path must not be empty, otherwise a default-constructed File would equal an unset
    // root and count as inside.
    return (root.getFullPathName().isNotEmpty() && file == root) || isStrictlyInsideTree (file);
}

bool PresetFileOperations::isStrictlyInsideTree (const juce::File& file) const
{
    return PresetList::isInsidePresetsTree (root, file);
}

juce::String PresetFileOperations::presetNameOf (const juce::File& file) { return file.getFileNameWithoutExtension(); }

// Looks at the name alone, so "default.K417Preset" in a sub-folder is also refused by renamePreset
// and deletePreset. The question whether a name means the Default preset of the presets folder is
// answered by namesTheDefaultPreset.
bool PresetFileOperations::isDefaultPresetName (const juce::File& file)
{
    return presetNameOf (file).equalsIgnoreCase ("Default");
}

juce::String PresetFileOperations::relativePresetName (const juce::File& presetFile) const
{
    // "Drums/Kick.K417Preset" becomes "Drums/Kick". The ending is cut by length and not compared,
    // so the argument must be a preset file; a path no longer than the extension gives an empty
    // name.
    const auto relative = presetFile.getRelativePathFrom (root);
    return relative.length() > presetExtension.length() ? relative.dropLastCharacters (presetExtension.length())
                                                        : juce::String();
}

//==============================================================================
juce::File PresetFileOperations::presetFileFor (const juce::File& folder, const juce::String& legalName)
{
    // The extension is appended to the whole name: replacing an "extension"
    // would cut "My.Lead" down to "My" and save over a different preset.
    return folder.getChildFile (legalName + presetExtension);
}

bool PresetFileOperations::namesTheDefaultPreset (const juce::File& folder, const juce::String& legalName) const
{
    // Comparing entries instead of path strings means that the presets folder reached through a
    // link is still recognised. The cheap name test comes first, so ordinary names cost no disk
    // access.
    return legalName.equalsIgnoreCase ("Default") && folder.isDirectory() && sameEntry (folder, root);
}

juce::File PresetFileOperations::presetTargetFor (const juce::File& folder, const juce::String& legalName) const
{
    if (! namesTheDefaultPreset (folder, legalName))
        return presetFileFor (folder, legalName);

    // Any spelling of the Default preset's name there is the Default preset:
    // the one that exists (that exact spelling first), else the usual one.
    const auto exact = folder.getChildFile (PresetList::defaultPresetFileName());
    if (somethingAt (exact))
        return exact;

    // Matters where the file system tells letter cases apart: with only "default.K417Preset"
    // there, typing "DEFAULT" leads to that file.
    const auto other = PresetList::findDefaultNameInAnyCase (folder);
    return other != juce::File() ? other : exact;
}

PresetFileOperations::Result PresetFileOperations::checkSaveTarget (const juce::File& folder, const juce::String& name,
                                                                    bool& needsConfirmation) const
{
    // Cleared before the first check, so a caller never reads a stale true after a failure.
    needsConfirmation = false;

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory() || ! isInsideTree (folder))
        return Result::failure (savePresetTitle, destinationInvalidText);

    const auto legal = legalisePresetName (name);
    if (legal.isEmpty())
        return Result::failure (savePresetTitle, enterNameText);

    const auto target = presetTargetFor (folder, legal);

    // A folder of that name can't be saved over; it is never removed to make room.
    if (target.isDirectory())
        return Result::failure (juce::translate (overwriteFailedTitle), juce::translate (overwriteFailedText));

    needsConfirmation = somethingAt (target);

    // Not Result::success, because nothing has been written yet and changed has to stay false.
    Result r;
    r.succeeded = true;
    r.file = target;
    return r;
}

PresetFileOperations::Result PresetFileOperations::findSaveAsTarget (const juce::File& folder,
                                                                     const juce::String& name) const
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory() || ! isInsideTree (folder))
        return Result::failure (savePresetTitle, destinationInvalidText);

    const auto legal = legalisePresetName (name);
    if (legal.isEmpty())
        return Result::failure (savePresetTitle, enterNameText);

    auto target = presetTargetFor (folder, legal);
    if (somethingAt (target))
    {
        const auto isDefault = namesTheDefaultPreset (folder, legal);
        // A Default name is numbered from its usual spelling: typing "DEFAULT" when it is taken
        // leads to Default(2), not DEFAULT(2).
        const auto prefix = isDefault ? juce::String ("Default") : legal;
        // Example on a disk that tells cases apart, holding only "default.K417Preset": this
        // returns "Default.K417Preset" as free, and the check below then searches again from
        // "Default(2)", going on to Default(3) if that is taken.
        target = nextFreeNumberedChild (folder, prefix, presetExtension);

        // The plain name is free only in its usual spelling while another
        // spelling holds the Default preset: that would make a second one.
        if (isDefault && isDefaultPresetName (target))
            target = nextFreeNumberedChild (folder, prefix + "(2)", presetExtension);
    }

    // An empty File means that the numbered search gave up. It must not reach the caller as a
    // success, since it names no place to write to.
    if (target == juce::File())
        return Result::failure (savePresetTitle, writeFailedText);

    Result r;
    r.succeeded = true;
    r.file = target;
    return r;
}

juce::File PresetFileOperations::nextFreeNumberedChild (const juce::File& folder, const juce::String& prefix,
                                                        const juce::String& suffix)
{
    auto first = folder.getChildFile (prefix + suffix);
    if (! somethingAt (first))
        return first;

    // "Bass(7)" continues with Bass(8). Long digit runs are not read as a
    // number, so counting on can't overflow.
    auto base = prefix;
    // Starts at 1 because the loop increments before use, so the first candidate for a plain
    // "Bass" is Bass(2).
    juce::int64 number = 1;
    const auto open = prefix.lastIndexOfChar ('('), close = prefix.lastIndexOfChar (')');
    // There must be something in front of the bracket: "(7)" has open at 0, stays whole as the
    // base and is continued as "(7)(2)".
    if (prefix.endsWithChar (')') && open > 0 && close > open)
    {
        const auto digits = prefix.substring (open + 1, close);
        // Nine digits reach at most 999999999, far below the limit of the 64-bit counter. A
        // ten-digit run stays part of the base, so "Bass(1234567890)" is followed by
        // "Bass(1234567890)(2)".
        if (digits.containsOnly ("0123456789") && digits.length() <= 9)
        {
            number = digits.getLargeIntValue();
            base = prefix.substring (0, open);
        }
    }

    // Bounded so that a crowded folder can't keep the search going without end. After the last
    // attempt the empty File is returned, which callers have to test for.
    for (int attempt = 0; attempt < 100000; ++attempt)
    {
        const auto candidate = folder.getChildFile (base + "(" + juce::String (++number) + ")" + suffix);
        if (! somethingAt (candidate))
            return candidate;
    }

    return {};
}

PresetFileOperations::Result
PresetFileOperations::writePreset (const juce::File& target, const juce::MemoryBlock& stateBytes, WriteKind kind) const
{
    // One place picks the wording for the kind, so a refused target and a failed write read the
    // same to the user.
    const auto fail = [kind]
    {
        return kind == WriteKind::overwrite
            ? Result::failure (juce::translate (overwriteFailedTitle), juce::translate (overwriteFailedText))
            : Result::failure (savePresetTitle, writeFailedText);
    };

    // Tested here regardless of how the caller came by the path, as time may have passed since the
    // target was chosen, for example while a question was open. The parent folder must already
    // exist; a save doesn't create it.
    if (target.getFullPathName().isEmpty() || target.isDirectory() || ! isStrictlyInsideTree (target)
        || ! target.getParentDirectory().isDirectory())
        return fail();

    if (! PresetList::replaceFileContent (target, stateBytes))
        return fail();

    return Result::success (target);
}

namespace
{
    // The state bytes with their EXTRA entries of the key set to the value
    // (one appended when there is none): the same entries the state's own
    // setter would change. Empty for bytes that are no state.
    juce::MemoryBlock withExtraValue (const juce::MemoryBlock& stateBytes, const juce::String& key,
                                      const juce::String& value)
    {
        // The reader takes its size as an int, so a larger block is turned away before the cast
        // below could change its value.
        if (stateBytes.getSize() > (size_t) std::numeric_limits<int>::max())
            return {};

        auto xml = StateBytes::read (stateBytes.getData(), (int) stateBytes.getSize());
        if (xml == nullptr)
            return {};

        bool matched = false;
        // Runs on after a match: if the state holds the key twice, both entries get the new value
        // and no old one remains to be read. Tag and id are compared without regard to letter
        // case.
        for (auto* child : xml->getChildIterator())
        {
            if (child->getTagName().equalsIgnoreCase (extraTypeName)
                && child->getStringAttribute (idPropertyName).equalsIgnoreCase (key))
            {
                child->setAttribute (valuePropertyName, value);
                matched = true;
            }
        }

        if (! matched)
        {
            auto* entry = xml->createNewChildElement (extraTypeName);
            entry->setAttribute (idPropertyName, key);
            entry->setAttribute (valuePropertyName, value);
        }

        juce::MemoryBlock out;
        StateBytes::write (*xml, out);
        return out;
    }
}

juce::MemoryBlock PresetFileOperations::withPresetName (const juce::MemoryBlock& stateBytes,
                                                        const juce::String& relativeName)
{
    return withExtraValue (stateBytes, qx_k417_presetname, relativeName);
}

juce::MemoryBlock PresetFileOperations::withMarkerClear (const juce::MemoryBlock& stateBytes)
{
    return withExtraValue (stateBytes, qx_k417_reddotstate, "0");
}

//==============================================================================
juce::String PresetFileOperations::readNote (const juce::File& preset)
{
    // An unreadable file and a preset without a note both give an empty string, so a caller can't
    // tell them apart from this result.
    auto xml = readState (preset);
    if (xml == nullptr)
        return {};

    auto* note = findNoteElement (*xml);
    return note != nullptr ? note->getStringAttribute (valuePropertyName) : juce::String();
}

// The whole state is decoded and encoded again to change one entry, and the file is rewritten even
// if the note was the same already. renamePreset therefore compares with readNote before calling
// this.
bool PresetFileOperations::writeNote (const juce::File& preset, const juce::String& note)
{
    auto xml = readState (preset);
    if (xml == nullptr)
        return false;

    auto* element = findNoteElement (*xml);
    if (note.isNotEmpty())
    {
        if (element == nullptr)
        {
            element = xml->createNewChildElement (extraTypeName);
            element->setAttribute (idPropertyName, qx_k417_presetnote);
        }
        element->setAttribute (valuePropertyName, note);
    }
    else if (element != nullptr)
    {
        // The true deletes the element as well as detaching it, so element must not be used after
        // this.
        xml->removeChildElement (element, true);
    }

    juce::MemoryBlock bytes;
    StateBytes::write (*xml, bytes);
    return PresetList::replaceFileContent (preset, bytes);
}

PresetFileOperations::Result PresetFileOperations::renamePreset (const juce::File& preset, const juce::String& newName,
                                                                 const juce::String& note) const
{
    if (! preset.existsAsFile() || isDefaultPresetName (preset) || ! isStrictlyInsideTree (preset))
        return Result::nothing();

    const auto legal = legalisePresetName (newName);
    if (legal.isEmpty())
        return Result::nothing();

    // Goes through presetTargetFor so that renaming "Bass" to "DEFAULT" in the presets folder
    // resolves to the Default preset there, and is then reported as a clash.
    const auto target = presetTargetFor (preset.getParentDirectory(), legal);

    // Compares the path strings, because juce::File's own comparison ignores letter case on
    // platforms whose file names do. With that, "bass" to "Bass" would be taken for no change and
    // the rename would be skipped.
    if (target.getFullPathName() == preset.getFullPathName())
    {
        Result r;
        r.file = preset;
        // An unchanged name and note is a success with changed left false, so the file isn't
        // rewritten for nothing.
        if (note == readNote (preset))
        {
            r.succeeded = true;
            return r;
        }

        if (! writeNote (preset, note))
            return Result::failure (renamePresetTitle, presetRenameFailedText);

        r.succeeded = r.changed = true;
        return r;
    }

    // Only the very same file may be found under the new name (a change of
    // letter case on a file system that ignores it). Anything else there, a
    // preset spelt differently or a folder, stays untouched: JUCE's move would
    // delete it first.
    if (somethingAt (target) && ! sameEntry (target, preset))
        return Result::failure (renamePresetTitle, fileExistsText);

    if (! PlatformTrash::renameWithoutReplacing (preset, target))
        return Result::failure (renamePresetTitle, presetRenameFailedText);

    // The file is renamed either way; a note that could not be stored with it
    // is reported on top.
    auto r = Result::success (target);
    // The note is read from the target, since the old path is gone by now. If storing it fails,
    // succeeded and changed stay true and Result::file still leads to the new name, so the browser
    // can follow the file while showing the message.
    if (note != readNote (target) && ! writeNote (target, note))
    {
        r.title = renamePresetTitle;
        r.message = presetRenameFailedText;
    }
    return r;
}

PresetFileOperations::Result PresetFileOperations::renameFolder (const juce::File& folder,
                                                                 const juce::String& newName) const
{
    // The comparison with the root catches a link inside the tree that leads back to the presets
    // folder: its path differs from the root's, but it is the same entry.
    if (! folder.isDirectory() || ! isStrictlyInsideTree (folder) || sameEntry (folder, root))
        return Result::nothing();

    const auto legal = legalisePresetName (newName);
    if (legal.isEmpty())
        return Result::nothing();

    const auto target = folder.getParentDirectory().getChildFile (legal);
    // Compared as strings for the same reason as in renamePreset. A folder has no note to store,
    // so an unchanged name leaves nothing to do.
    if (target.getFullPathName() == folder.getFullPathName())
        return Result::nothing();

    if (somethingAt (target) && ! sameEntry (target, folder))
        return Result::failure (renameFolderTitle, folderExistsText);

    if (! PlatformTrash::renameWithoutReplacing (folder, target))
        return Result::failure (renameFolderTitle, folderRenameFailedText);

    return Result::success (target);
}

//==============================================================================
juce::String PresetFileOperations::deletePresetQuestion (const juce::File& preset)
{
    return "Delete preset '" + presetNameOf (preset) + "'?";
}

bool PresetFileOperations::folderHasContent (const juce::File& folder)
{
    // One level is enough: an empty sub-folder is content too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        // Reaching the body once is the answer, so the entry itself is not looked at. A folder
        // without entries never gets here and falls through to false.
        juce::ignoreUnused (entry);
        return true;
    }
    return false;
}

juce::String PresetFileOperations::deleteFolderQuestion (const juce::File& folder)
{
    const auto start = "Delete folder '" + folder.getFileName() + "'?";
    return folderHasContent (folder) ? start + " \r It is not empty" : start;
}

PresetFileOperations::Result PresetFileOperations::deletePreset (const juce::File& preset) const
{
    if (! preset.existsAsFile() || isDefaultPresetName (preset) || ! isStrictlyInsideTree (preset))
        return Result::nothing();

    // No permanent delete in place of the trash: a preset that can't be
    // trashed stays where it is and the user is told.
    const auto outcome = trash.moveToTrash (preset);
    if (! outcome.moved)
        return Result::failure (deletePresetTitle, presetNotTrashedText);

    // The Result carries the path the preset had before; nothing is left there after the move, so
    // it serves to identify the removed item and not to open it.
    return Result::success (preset);
}

PresetFileOperations::Result PresetFileOperations::deleteFolder (const juce::File& folder) const
{
    // The same guard as in renameFolder, which keeps a link to the presets folder from being
    // trashed as if it were an ordinary sub-folder.
    if (! folder.isDirectory() || ! isStrictlyInsideTree (folder) || sameEntry (folder, root))
        return Result::nothing();

    const auto outcome = trash.moveToTrash (folder);
    if (! outcome.moved)
        return Result::failure (deleteFolderTitle, folderNotTrashedText);

    return Result::success (folder);
}

//==============================================================================
PresetFileOperations::Result PresetFileOperations::createNewFolder (const juce::File& parent) const
{
    if (parent.getFullPathName().isEmpty() || ! isInsideTree (parent))
        return Result::failure (newFolderTitle, newFolderFailedText);

    // createDirectory returns a juce::Result, for which ! means failure. It also creates missing
    // folders further up, which is why the tree check has to come before it.
    if (! parent.isDirectory() && ! parent.createDirectory())
        return Result::failure (newFolderTitle, newFolderFailedText);

    auto candidate = parent.getChildFile ("New Folder");
    // With "New Folder" and "New Folder (2)" present, n reaches 3 and "New Folder (3)" is used.
    // The space before the bracket is why this doesn't share nextFreeNumberedChild, which would
    // build "New Folder(2)".
    for (int n = 2; somethingAt (candidate); ++n)
    {
        if (n > 100000)
            return Result::failure (newFolderTitle, newFolderFailedText);
        candidate = parent.getChildFile ("New Folder (" + juce::String (n) + ")");
    }

    // Success is reported only once the folder can be seen on disk, as the caller goes on to work
    // with Result::file.
    if (! candidate.createDirectory() || ! candidate.isDirectory())
        return Result::failure (newFolderTitle, newFolderFailedText);

    return Result::success (candidate);
}
