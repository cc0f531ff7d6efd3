#pragma once

#include <JuceHeader.h>
#include <optional>

#include "presets/PresetFileOperations.h"

// The flows behind the browser's "Save", "Save as", "Rename", "Delete" and
// "New Fldr" buttons, their panels' confirmations and Ctrl+S, on top of the
// file operations. The browser implements Host (its list, state and panels)
// and forwards its clicks here.
//
// Every question remembers the file it asked about when it was asked: a click
// on another row while a panel is open changes nothing of what its confirm
// does. A preset counts as saved only once it is written: the state names it
// and the unsaved-changes marker clears after a successful write, never before.
class PresetBrowserActions
{
public:
    enum class Panel
    {
        overwrite,     // "Overwrite the preset '...'?" / "Pick a preset to save!"
        saveAs,        // name and note
        rename,        // name and note
        renameWarning, // "Cannot rename the Default Preset!"
        remove         // "Delete ...?" / "Cannot delete the Default Preset!"
    };

    class Host
    {
    public:
        virtual ~Host() = default;

        // The selected list row's file; hasSelectedRow false when no row is selected.
        virtual bool hasSelectedRow() = 0;
        virtual juce::File getSelectedFile() = 0;
        // The list's current folder.
        virtual juce::File getCurrentFolder() = 0;
        // Whether the list shows the favourites: the current folder is then
        // only the one listed last, which the user does not see.
        virtual bool isShowingFavourites() = 0;

        virtual juce::String getCurrentPresetName() = 0;
        virtual juce::String getCurrentPresetNote() = 0;
        virtual void setStateNote (const juce::String& note) = 0;
        virtual juce::MemoryBlock copyState() = 0;
        virtual bool isCurrentPreset (const juce::File& preset) = 0;
        // Records the file as the current preset (state, bar, marker cleared).
        virtual void makeCurrentPreset (const juce::File& preset) = 0;

        virtual bool isPanelVisible (Panel panel) = 0;
        virtual void hidePanel (Panel panel) = 0;
        // A question (with confirm and cancel) or, noticeOnly, a notice with
        // the confirm button only: overwrite, remove, renameWarning.
        virtual void showQuestion (Panel panel, const juce::String& text, bool noticeOnly) = 0;
        // The name panels, saveAs and rename, with the name all selected.
        virtual void showNamePanel (Panel panel, const juce::String& name, const juce::String& note) = 0;
        virtual void notify (const juce::String& title, const juce::String& message) = 0;

        // After a successful write: list the folder, select the file's row, close the browser.
        virtual void presetWritten (const juce::File& preset) = 0;
        // After a rename: favourites follow the file, the list is refreshed and its row selected.
        virtual void presetRenamed (const juce::File& from, const juce::File& to) = 0;
        // After a delete: the favourites drop it, the list is refreshed with no row selected.
        virtual void presetDeleted (const juce::File& preset) = 0;
        // After a folder was made, renamed or deleted: rebuild the tree, select and list the folder.
        virtual void folderChanged (const juce::File& folderToShow) = 0;
        // After a folder was renamed: the favourites and the current preset
        // inside it follow it to its new path.
        virtual void folderMoved (const juce::File& from, const juce::File& to) = 0;
    };

    PresetBrowserActions (Host& host, PresetFileOperations& operations);
    ~PresetBrowserActions();

    // Buttons.
    void onSaveClicked();
    void onSaveAsClicked();
    void onRenameClicked();
    void onDeleteClicked();
    void onNewFolderClicked();

    // Panel confirmations.
    void confirmPendingAction(); // the overwrite panel's confirm and Ctrl+S
    void confirmSaveAs (const juce::String& name, const juce::String& note);
    void confirmRename (const juce::String& name, const juce::String& note);
    void confirmDelete();

    // A panel closed by its cancel, or every panel by the browser closing:
    // what it asked is forgotten, so a later Ctrl+S can't confirm it.
    void panelClosed (Panel panel);
    void browserClosed();

    bool hasPendingOverwrite() const noexcept { return pendingOverwrite.has_value(); }

    // The steps the flows are made of, for the browser's own members of these names.
    void beginRename();
    void saveWithOverwriteCheck (const juce::String& name);
    void saveAsNewPreset (const juce::String& name);
    void overwritePreset (const juce::File& target);

    static juce::String overwriteQuestion (const juce::String& name);

private:
    struct Target
    {
        bool isFolder = false;
        juce::File file;
    };

    bool writeAndMakeCurrent (const juce::File& target, PresetFileOperations::WriteKind kind);
    std::optional<Target> selectedFolderTarget();
    void report (const PresetFileOperations::Result& result);

    Host& host;
    PresetFileOperations& ops;

    std::optional<juce::File> pendingOverwrite; // the file the overwrite question named
    bool pendingSaveWithCheck = false;          // "Save" opened the save-as panel
    std::optional<Target> renameTarget, deleteTarget;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserActions)
};
