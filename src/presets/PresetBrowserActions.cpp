/*
 * Runs the preset browser's save, rename and delete flows in two steps: a click handler settles
 * the target, stores it in a pending member and asks through the host; the matching confirm
 * handler takes that member, clears it and calls the file operations. Creating a folder happens at
 * once and then joins the rename flow. Saves that reach the disk go through writeAndMakeCurrent,
 * which updates the host only after the write succeeded. An answer can come long after its
 * question, so a cancelled panel or closed browser has to be passed to panelClosed or
 * browserClosed, or the stored target would wait for the next confirm.
 */
#include "presets/PresetBrowserActions.h"

// Both arguments are kept as references, so the host and the file operations must outlive this
// object.
PresetBrowserActions::PresetBrowserActions (Host& h, PresetFileOperations& o) : host (h), ops (o) {}

PresetBrowserActions::~PresetBrowserActions() = default;

juce::String PresetBrowserActions::overwriteQuestion (const juce::String& name)
{
    return "Overwrite the preset '" + name + "'?";
}

// A result without a message stays silent, so callers may pass a success as well as a failure.
void PresetBrowserActions::report (const PresetFileOperations::Result& result)
{
    if (result.hasMessage())
        host.notify (result.title, result.message);
}

//==============================================================================
void PresetBrowserActions::onSaveClicked()
{
    // A file left from an earlier question is dropped first. The "Pick a preset" notice below uses
    // the same panel and the same confirm, which would otherwise overwrite that older file.
    pendingOverwrite.reset();

    if (! host.hasSelectedRow())
    {
        const auto name = host.getCurrentPresetName();
        // Without a selected row the current preset can still be saved, provided that it has a
        // name and the listed folder exists on disk.
        if (name.isNotEmpty() && host.getCurrentFolder().isDirectory())
        {
            // Sends the next confirmSaveAs to saveWithOverwriteCheck instead of saveAsNewPreset.
            pendingSaveWithCheck = true;
            host.showNamePanel (Panel::saveAs, name, host.getCurrentPresetNote());
        }
        else
        {
            // No target stands behind this notice: while no row is selected, confirming it just
            // hides the panel.
            host.showQuestion (Panel::overwrite, "Pick a preset to save!", true);
        }
        return;
    }

    const auto selected = host.getSelectedFile();
    if (selected.existsAsFile())
    {
        // The question is about this file, whatever is selected when it is answered.
        pendingOverwrite = selected;
        host.showQuestion (Panel::overwrite, overwriteQuestion (PresetFileOperations::presetNameOf (selected)), false);
    }
}

void PresetBrowserActions::onSaveAsClicked()
{
    // Cleared before the visibility test, so a panel that "Save" opened and this button closes
    // does not leave its check behind for the next save-as.
    pendingSaveWithCheck = false;

    if (host.isPanelVisible (Panel::saveAs))
    {
        host.hidePanel (Panel::saveAs);
        return;
    }

    const auto name = host.getCurrentPresetName();
    host.showNamePanel (Panel::saveAs, name.isNotEmpty() ? name : juce::String ("New Preset"),
                        host.getCurrentPresetNote());
}

void PresetBrowserActions::confirmPendingAction()
{
    if (pendingOverwrite.has_value())
    {
        // Copied out because the reset destroys the stored file. With the member already empty, a
        // second confirm can't reuse this answer.
        const auto target = *pendingOverwrite;
        pendingOverwrite.reset();
        host.hidePanel (Panel::overwrite);
        overwritePreset (target);
        return;
    }

    if (! host.hasSelectedRow())
    {
        host.hidePanel (Panel::overwrite);
        return;
    }

    // Ctrl+S with a preset selected and no question asked: the quick save.
    const auto selected = host.getSelectedFile();
    if (selected.existsAsFile())
        overwritePreset (selected);
}

void PresetBrowserActions::confirmSaveAs (const juce::String& name, const juce::String& note)
{
    // The note goes into the state first, so the saved bytes carry it; it stays
    // there when the save is refused.
    host.setStateNote (note);

    if (pendingSaveWithCheck)
    {
        pendingSaveWithCheck = false;
        saveWithOverwriteCheck (name);
    }
    else
    {
        saveAsNewPreset (name);
    }
}

void PresetBrowserActions::saveWithOverwriteCheck (const juce::String& name)
{
    bool needsConfirmation = false;
    const auto r = ops.checkSaveTarget (host.getCurrentFolder(), name, needsConfirmation);
    if (! r.succeeded)
        return report (r);

    if (needsConfirmation)
    {
        host.hidePanel (Panel::saveAs);
        // Taken from the result, not rebuilt from the typed name, so the file named in the
        // question is the one confirmPendingAction writes.
        pendingOverwrite = r.file;
        host.showQuestion (Panel::overwrite, overwriteQuestion (PresetFileOperations::presetNameOf (r.file)), false);
        return;
    }

    overwritePreset (r.file);
}

void PresetBrowserActions::saveAsNewPreset (const juce::String& name)
{
    const auto r = ops.findSaveAsTarget (host.getCurrentFolder(), name);
    if (! r.succeeded)
        return report (r);

    // A failed write leaves the panel open, so the name can be changed and confirmed again.
    if (writeAndMakeCurrent (r.file, PresetFileOperations::WriteKind::saveAs))
        host.hidePanel (Panel::saveAs);
}

// The returned bool can be ignored here: writeAndMakeCurrent has already reported a failure.
void PresetBrowserActions::overwritePreset (const juce::File& target)
{
    writeAndMakeCurrent (target, PresetFileOperations::WriteKind::overwrite);
}

// Works on a copy of the host's state, so a failed write has nothing to undo. Returns true only
// when the file was written and the host was told.
bool PresetBrowserActions::writeAndMakeCurrent (const juce::File& target, PresetFileOperations::WriteKind kind)
{
    // The file gets the state as it will be once it names this preset, with
    // the unsaved-changes marker clear, and only a written file becomes the
    // current preset: a failed save leaves the state, the bar and the marker
    // as they were.
    const auto bytes = PresetFileOperations::withMarkerClear (
        PresetFileOperations::withPresetName (host.copyState(), ops.relativePresetName (target)));
    const auto r = ops.writePreset (target, bytes, kind);
    if (! r.succeeded)
    {
        report (r);
        return false;
    }

    host.makeCurrentPreset (target);
    host.presetWritten (target);
    return true;
}

//==============================================================================
std::optional<PresetBrowserActions::Target> PresetBrowserActions::selectedFolderTarget()
{
    // Rename and Delete without a selected row act on the folder the list
    // shows; the favourites are no folder.
    if (host.isShowingFavourites())
        return std::nullopt;

    const auto folder = host.getCurrentFolder();
    // A folder that fails either test gives no target, and Rename and Delete then do nothing,
    // without a message.
    if (folder.isDirectory() && ops.isStrictlyInsideTree (folder))
        return Target { true, folder };

    return std::nullopt;
}

// Gives the notice for the Default preset, then leaves the rest to beginRename, which repeats the
// file and Default checks because it can also be called directly.
void PresetBrowserActions::onRenameClicked()
{
    if (host.hasSelectedRow())
    {
        const auto selected = host.getSelectedFile();
        if (! selected.existsAsFile())
            return;

        if (PresetFileOperations::isDefaultPresetName (selected))
        {
            renameTarget.reset();
            host.showQuestion (Panel::renameWarning, "Cannot rename the Default Preset!", true);
            return;
        }
    }

    beginRename();
}

void PresetBrowserActions::beginRename()
{
    // The button works as a toggle: a second click closes the panel and forgets the target without
    // renaming.
    if (host.isPanelVisible (Panel::rename))
    {
        renameTarget.reset();
        host.hidePanel (Panel::rename);
        return;
    }

    if (! host.hasSelectedRow())
    {
        if (const auto folder = selectedFolderTarget())
        {
            renameTarget = folder;
            // The note starts empty for a folder, and confirmRename ignores whatever is typed
            // there.
            host.showNamePanel (Panel::rename, folder->file.getFileName(), {});
        }
        return;
    }

    const auto selected = host.getSelectedFile();
    if (selected.existsAsFile() && ! PresetFileOperations::isDefaultPresetName (selected))
    {
        renameTarget = Target { false, selected };
        host.showNamePanel (Panel::rename, PresetFileOperations::presetNameOf (selected),
                            PresetFileOperations::readNote (selected));
    }
}

void PresetBrowserActions::confirmRename (const juce::String& name, const juce::String& note)
{
    // Taken and cleared up front, so every return below leaves no target behind.
    const auto target = renameTarget;
    renameTarget.reset();
    host.hidePanel (Panel::rename);

    if (! target.has_value())
        return;

    if (target->isFolder)
    {
        const auto r = ops.renameFolder (target->file, name);
        if (! r.succeeded)
            return report (r);

        // The favourites and the current preset move to the new path before the tree is rebuilt
        // and the folder listed.
        host.folderMoved (target->file, r.file);
        host.folderChanged (r.file);
        return;
    }

    const auto from = target->file;
    // Asked while the file still has its old path; the answer is needed after the rename.
    const auto wasCurrent = host.isCurrentPreset (from);
    const auto r = ops.renamePreset (from, name, note);
    report (r); // also a renamed preset whose note could not be written
    if (! r.succeeded)
        return;

    // The path is the same, so at most the note changed: confirming "Lead" as "Lead" with a new
    // note updates the state's note if that preset is current, and no file move is announced.
    if (r.file == from)
    {
        if (r.changed && wasCurrent)
            host.setStateNote (note);
        return;
    }

    host.presetRenamed (from, r.file);

    // The state holds its own name and note, so both are brought in line with the renamed file.
    if (wasCurrent)
    {
        host.makeCurrentPreset (r.file);
        host.setStateNote (note);
    }
}

//==============================================================================
void PresetBrowserActions::onDeleteClicked()
{
    // The Default notice below shares the remove panel, so an earlier target left here would be
    // deleted by confirming that notice.
    deleteTarget.reset();

    if (! host.hasSelectedRow())
    {
        if (const auto folder = selectedFolderTarget())
        {
            deleteTarget = folder;
            host.showQuestion (Panel::remove, PresetFileOperations::deleteFolderQuestion (folder->file), false);
        }
        return;
    }

    const auto selected = host.getSelectedFile();
    if (! selected.existsAsFile())
        return;

    if (PresetFileOperations::isDefaultPresetName (selected))
    {
        host.showQuestion (Panel::remove, "Cannot delete the Default Preset!", true);
        return;
    }

    deleteTarget = Target { false, selected };
    host.showQuestion (Panel::remove, PresetFileOperations::deletePresetQuestion (selected), false);
}

void PresetBrowserActions::confirmDelete()
{
    const auto target = deleteTarget;
    deleteTarget.reset();
    host.hidePanel (Panel::remove);

    // Empty after the Default notice, whose confirm therefore only closes the panel.
    if (! target.has_value())
        return;

    if (target->isFolder)
    {
        const auto r = ops.deleteFolder (target->file);
        if (! r.succeeded)
            return report (r);

        // The deleted folder can no longer be listed, so its parent is shown.
        host.folderChanged (target->file.getParentDirectory());
        return;
    }

    // Favourites are dropped only once the preset really went.
    const auto r = ops.deletePreset (target->file);
    if (! r.succeeded)
        return report (r);

    host.presetDeleted (target->file);
}

//==============================================================================
void PresetBrowserActions::onNewFolderClicked()
{
    const auto r = ops.createNewFolder (host.getCurrentFolder());
    if (! r.succeeded)
        return report (r);

    host.folderChanged (r.file);

    // The new folder is offered for renaming at once.
    renameTarget = Target { true, r.file };
    // The folder already exists at this point: cancelling the panel keeps it under the name it was
    // created with.
    host.showNamePanel (Panel::rename, r.file.getFileName(), {});
}

//==============================================================================
void PresetBrowserActions::panelClosed (Panel panel)
{
    // Forgets only what the closed panel asked about; renameWarning is a plain notice and has
    // nothing stored.
    switch (panel)
    {
        case Panel::overwrite:
            pendingOverwrite.reset();
            break;
        case Panel::saveAs:
            pendingSaveWithCheck = false;
            break;
        case Panel::rename:
            renameTarget.reset();
            break;
        case Panel::remove:
            deleteTarget.reset();
            break;
        case Panel::renameWarning:
            break;
    }

    host.hidePanel (panel);
}

// Clears the pending state of all panels at once and, unlike panelClosed, hides none of them.
void PresetBrowserActions::browserClosed()
{
    pendingOverwrite.reset();
    pendingSaveWithCheck = false;
    renameTarget.reset();
    deleteTarget.reset();
}
