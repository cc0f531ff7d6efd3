/*
 * Carries out what the save, rename, delete and folder flows ask for by calling straight into the
 * manager's list, state and panels. Control enters through `actions`, which calls back into the
 * Host overrides here; these keep no copies and read the manager afresh on each call. After a
 * preset changes on disk, the matching callback reloads the list model, lets the list box take in
 * the new rows, and only then touches the selection.
 */
#include "presets/PresetBrowserConnection.h"
#include "presets/MPresetManager.h"
#include "presets/PresetNotifier.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

using Panel = PresetBrowserActions::Panel;

// Members are built in the header's order: `trash`, `operations`, `actions`, `manager`. `actions`
// receives *this while `manager` is still unbound, so its constructor must not call any Host
// method, and the root is read through `m`.
PresetBrowserConnection::PresetBrowserConnection (MPresetManager& m)
    : operations (m.presetsRoot, trash), actions (*this, operations), manager (m)
{
}

PresetBrowserConnection::~PresetBrowserConnection() = default;

//==============================================================================
bool PresetBrowserConnection::hasSelectedRow()
{
    // The list box reports -1 for no selection, and its row can outlive a shrunken model: with 3
    // rows, 2 passes while -1 and 3 don't.
    return juce::isPositiveAndBelow (manager.list.getSelectedRow(), manager.listModel.getNumRows());
}

juce::File PresetBrowserConnection::getSelectedFile()
{
    return manager.listModel.getFile (manager.list.getSelectedRow());
}

juce::File PresetBrowserConnection::getCurrentFolder()
{
    return manager.keepInsidePresetsTree (manager.listModel.folder);
}

juce::String PresetBrowserConnection::getCurrentPresetName()
{
    return manager.getCurrentPresetName();
}

juce::String PresetBrowserConnection::getCurrentPresetNote()
{
    return manager.getCurrentPresetNote();
}

void PresetBrowserConnection::setStateNote (const juce::String& note)
{
    manager.processor.setStateChildValue (note, qx_k417_presetnote, extraTypeName);
}

juce::MemoryBlock PresetBrowserConnection::copyState()
{
    juce::MemoryBlock bytes;
    manager.processor.copyStateToMemory (bytes);
    return bytes;
}

bool PresetBrowserConnection::isCurrentPreset (const juce::File& preset)
{
    // Without the check for an empty File, an unset current preset would match an empty argument.
    // The paths are compared as text, case included.
    const auto current = manager.getStatePresetFile();
    return current != juce::File() && current.getFullPathName() == preset.getFullPathName();
}

void PresetBrowserConnection::makeCurrentPreset (const juce::File& preset)
{
    manager.setCurrentPreset (preset, true);
}

//==============================================================================
juce::Component* PresetBrowserConnection::panelFor (Panel panel)
{
    switch (panel)
    {
        case Panel::overwrite:     return &manager.overwritePanel;
        case Panel::saveAs:        return &manager.saveAsPanel;
        case Panel::rename:        return &manager.renamePanel;
        case Panel::renameWarning: return &manager.renameWarningPanel;
        case Panel::remove:        return &manager.deletePanel;
    }
    // Reached only by a value outside the enum; the callers test for null.
    return nullptr;
}

bool PresetBrowserConnection::isPanelVisible (Panel panel)
{
    auto* c = panelFor (panel);
    return c != nullptr && c->isVisible();
}

void PresetBrowserConnection::hidePanel (Panel panel)
{
    // A panel that is already hidden causes no new layout.
    if (auto* c = panelFor (panel); c != nullptr && c->isVisible())
    {
        c->setVisible (false);
        manager.resized();
    }
}

void PresetBrowserConnection::showQuestion (Panel panel, const juce::String& text, bool noticeOnly)
{
    // Any panel other than overwrite and remove ends up at the rename warning, so the name panels
    // must go through showNamePanel.
    auto* warning = panel == Panel::overwrite ? &manager.overwritePanel
                  : panel == Panel::remove    ? &manager.deletePanel
                                              : &manager.renameWarningPanel;
    warning->setInfoOnly (noticeOnly);
    warning->setMessage (text);
    warning->toFront (false);
    manager.resized();
}

void PresetBrowserConnection::showNamePanel (Panel panel, const juce::String& name, const juce::String& note)
{
    auto& namePanel = panel == Panel::rename ? manager.renamePanel : manager.saveAsPanel;
    namePanel.toFront (false);
    namePanel.showWith (name, note);
    manager.resized();
}

void PresetBrowserConnection::notify (const juce::String& title, const juce::String& message)
{
    PresetNotifier::show (title, message);
}

//==============================================================================
void PresetBrowserConnection::selectRow (const juce::File& file, bool scroll)
{
    // A file that isn't listed leaves the selection as it was. selectRow's second argument means
    // "don't scroll", hence the negation; the third drops the other selected rows.
    const auto row = manager.listModel.indexOf (file);
    if (row >= 0)
        manager.list.selectRow (row, ! scroll, true);
}

void PresetBrowserConnection::presetWritten (const juce::File& preset)
{
    manager.refreshList (manager.listModel.folder);
    // The list box checks rows against the count it last read. When 4 rows become 5, selecting row
    // 4 fails until this call.
    manager.list.updateContent();
    selectRow (preset, true);
    manager.setBrowserVisible (false);
}

void PresetBrowserConnection::presetRenamed (const juce::File& from, const juce::File& to)
{
    auto& model = manager.listModel;
    // Favourites are keyed by full path, so the old entry has to be swapped for the new one or the
    // preset would lose its mark.
    if (model.isFavourite (from.getFullPathName()))
    {
        model.removeFavourite (from.getFullPathName());
        model.addFavourite (to.getFullPathName());
    }

    if (model.favouritesMode)
    {
        model.setFavouritesMode (true);
        manager.list.updateContent();
        selectRow (to, false);
    }
    else
    {
        manager.refreshList (model.folder);
        manager.list.updateContent();
    }

    manager.repaint();
    // Scrolls to the row only in a folder listing; the favourites view is not scrolled.
    selectRow (to, ! model.favouritesMode);
    manager.updateDeleteButton();
}

void PresetBrowserConnection::presetDeleted (const juce::File& preset)
{
    auto& model = manager.listModel;

    // Only now that the file is gone does its favourite go.
    if (model.isFavourite (preset.getFullPathName()))
        model.removeFavourite (preset.getFullPathName());

    if (model.favouritesMode)
        model.setFavouritesMode (true);
    else
        manager.refreshList (model.folder);

    manager.list.updateContent();
    // Selection goes by row number: with row 3 deleted, the next file moves up into row 3 and
    // would look selected, ready for another Delete.
    manager.list.deselectAllRows();
    manager.updateDeleteButton();
    manager.repaint();
}

void PresetBrowserConnection::folderChanged (const juce::File& folderToShow)
{
    // Uses the folder passed in, as the model's own may be the one just renamed or deleted.
    manager.refreshList (folderToShow);
    manager.list.updateContent();
    manager.rebuildTree (folderToShow);
    manager.resized();
    manager.updateDeleteButton();
}
