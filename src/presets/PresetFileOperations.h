#pragma once

#include <JuceHeader.h>

class PlatformTrash;

// Makes a name typed by the user a legal preset or folder name: white space,
// dots and control characters at both ends go, and so do the characters that
// juce::File::createLegalFileName removes. Empty when nothing usable is left.
juce::String legalisePresetName (const juce::String& name);

// The browser's file operations on the presets tree: save targets, writing,
// rename, delete to the trash, new folders. They work on the files they are
// given (the browser captures its selection when it asks its question) and
// answer with a Result whose title and message the browser shows when they
// are not empty; nothing here shows anything itself. No operation writes,
// renames or creates anything outside the presets folder, and none replaces or
// deletes a file that it was not asked about.
class PresetFileOperations
{
public:
    // trash is used by the deletes and must outlive this object.
    PresetFileOperations (juce::File presetsRoot, PlatformTrash& trash);
    ~PresetFileOperations();

    struct Result
    {
        bool succeeded = false; // done as asked
        bool changed = false;   // something on disk changed: refresh what shows it
        juce::String title, message;
        juce::File file; // the file or folder the operation produced or acted on

        bool hasMessage() const noexcept { return message.isNotEmpty(); }
        static Result failure (const juce::String& title, const juce::String& message);
        static Result nothing();
        static Result success (const juce::File& file);
    };

    enum class WriteKind
    {
        saveAs,   // a new file: "Save Preset" / "Couldn't write the preset file."
        overwrite // the selected or confirmed file: "Error whilst saving" / "Couldn't overwrite..."
    };

    //==============================================================================
    // Save. The target of a name is the folder's child "legal name.K417Preset":
    // the extension is appended, never swapped for a part of the name behind a
    // dot, so "My.Lead" is saved as My.Lead.K417Preset and the question about
    // it is about that file.
    static juce::File presetFileFor (const juce::File& folder, const juce::String& legalName);

    // Save without a selected row: the target for the name. Fails with the
    // save messages for a missing folder (or one outside the presets tree) and
    // an empty name; a target that is a folder can't be written and fails as
    // a write would. needsConfirmation is set when the target is an existing
    // preset that the save would overwrite.
    Result checkSaveTarget (const juce::File& folder, const juce::String& name, bool& needsConfirmation) const;

    // Save as: the target for the name, numbered Bass(2), Bass(3)... when the
    // name is taken (a name ending in a bracketed number continues from it).
    Result findSaveAsTarget (const juce::File& folder, const juce::String& name) const;

    // The first child prefix + suffix, prefix(2) + suffix, ... of the folder that
    // nothing occupies.
    static juce::File nextFreeNumberedChild (const juce::File& folder, const juce::String& prefix,
                                             const juce::String& suffix);

    // Writes the bytes through a temporary file renamed over the target, so a
    // failed write leaves the old file whole. Fails with the messages of the
    // kind for a target outside the presets tree, a folder or a failed write.
    Result writePreset (const juce::File& target, const juce::MemoryBlock& stateBytes, WriteKind kind) const;

    // The state bytes with their EXTRA "qx_k417_presetname" entries set to the
    // name (one appended when there is none), as the state itself would hold
    // them after naming that preset current. Lets a save write the file before
    // the state is touched, so a failed write changes nothing. Empty for bytes
    // that are no state.
    static juce::MemoryBlock withPresetName (const juce::MemoryBlock& stateBytes, const juce::String& relativeName);

    // The state bytes with the unsaved-changes marker (EXTRA
    // "qx_k417_reddotstate") clear, one entry appended when there is none: a
    // saved preset never opens with the dot lit. Empty for bytes that are no
    // state.
    static juce::MemoryBlock withMarkerClear (const juce::MemoryBlock& stateBytes);

    // The name the state records for a preset file: its path relative to the
    // presets folder without the extension.
    juce::String relativePresetName (const juce::File& presetFile) const;

    //==============================================================================
    // Rename. A target that exists is a clash unless it is the very file being
    // renamed (so a rename that changes only the letter case is done, and a
    // distinct file of that spelling is never replaced); a folder in the way is
    // a clash too. Moves never replace anything.
    //
    // A preset renamed to its own name only has its note rewritten (when the
    // note differs). On success Result::file is the renamed file and
    // Result::changed tells whether anything happened on disk. A note that
    // can't be written is a failure of the rename ("Could not rename preset.");
    // after a real rename the file stays renamed and the Result succeeds but
    // carries that message.
    Result renamePreset (const juce::File& preset, const juce::String& newName, const juce::String& note) const;

    // Renames a folder inside the presets tree (never the presets folder itself).
    Result renameFolder (const juce::File& folder, const juce::String& newName) const;

    //==============================================================================
    // Delete. Moves the preset or folder to the trash; when that fails the item
    // stays where it was and the Result says so. The Default preset and the
    // presets folder are never deleted.
    Result deletePreset (const juce::File& preset) const;
    Result deleteFolder (const juce::File& folder) const;

    // "Delete preset 'Bass'?"
    static juce::String deletePresetQuestion (const juce::File& preset);

    // "Delete folder 'Drums'?", or with "? \r It is not empty" when the folder
    // holds anything at all (looked at one level deep, hidden entries too).
    static juce::String deleteFolderQuestion (const juce::File& folder);

    static bool folderHasContent (const juce::File& folder);

    //==============================================================================
    // New folder: "New Folder", else "New Folder (2)", "New Folder (3)"... in the
    // parent, which must be the presets folder or lie inside it (a missing
    // parent inside the tree is created first). Result::file is the new folder.
    Result createNewFolder (const juce::File& parent) const;

    //==============================================================================
    // Whether the file is the presets folder or lies inside the presets tree
    // (PresetList::isInsidePresetsTree: linked folders count as inside).
    bool isInsideTree (const juce::File& file) const;
    bool isStrictlyInsideTree (const juce::File& file) const;

    const juce::File& getPresetsRoot() const noexcept { return root; }

    // The preset name of a file: its name without the extension.
    static juce::String presetNameOf (const juce::File& file);
    static bool isDefaultPresetName (const juce::File& file);

    // The note a preset file keeps in its EXTRA "qx_k417_presetnote" entry,
    // empty when it has none or can't be read; and storing it (an empty note
    // removes the entry) through the checked write.
    static juce::String readNote (const juce::File& preset);
    static bool writeNote (const juce::File& preset, const juce::String& note);

    // Message texts.
    static const char* const savePresetTitle;
    static const char* const destinationInvalidText;
    static const char* const enterNameText;
    static const char* const writeFailedText;
    static const char* const overwriteFailedTitle;
    static const char* const overwriteFailedText;
    static const char* const renameFolderTitle;
    static const char* const folderExistsText;
    static const char* const folderRenameFailedText;
    static const char* const renamePresetTitle;
    static const char* const fileExistsText;
    static const char* const presetRenameFailedText;
    static const char* const deletePresetTitle;
    static const char* const deleteFolderTitle;
    static const char* const presetNotTrashedText;
    static const char* const folderNotTrashedText;
    static const char* const newFolderTitle;
    static const char* const newFolderFailedText;

private:
    // In the presets folder itself every letter case of "Default" is the
    // Default preset's name, also on a file system that tells the cases apart.
    bool namesTheDefaultPreset (const juce::File& folder, const juce::String& legalName) const;

    // The file that saving or renaming to the legal name in the folder means:
    // presetFileFor, except that a Default name in the presets folder means the
    // Default preset that is there (that exact spelling first), else
    // "Default.K417Preset", so no second Default is made beside it.
    juce::File presetTargetFor (const juce::File& folder, const juce::String& legalName) const;

    juce::File root;
    PlatformTrash& trash;

    JUCE_DECLARE_NON_COPYABLE (PresetFileOperations)
};
