/*
 * Runs the preset bar and the preset browser: a folder tree, a list of presets, footer buttons and
 * inline panels for names and warnings. Clicks and keys reach the manager, which loads presets
 * itself and forwards save, rename, delete and folder requests to a PresetBrowserActions object;
 * that object works on the manager through the ActionsHost adapter. The current preset is recorded
 * in the processor's state as a relative name, and currentPresetPath and the name button are
 * copies refreshed from it. After files change, the list is refreshed before a row is selected,
 * and rebuilding the tree invalidates its item pointers.
 */
#include "presets/MPresetManager.h"

#include "browser/FavoritesTreeItem.h"
#include "browser/SuperRootItem.h"
#include "presets/PresetBrowserKeys.h"
#include "presets/PresetList.h"
#include "presets/PresetNotifier.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsFile.h"
#include "processor/StateBytes.h"

namespace
{
    // State child that holds the current preset as a path relative to the presets folder, without
    // its extension. The readers below take "-1" to mean that nothing is stored.
    const juce::String presetNameKey { "qx_k417_presetname" };
    // The symbols go through CharPointer_UTF8 because juce::String's plain char constructor
    // expects ASCII only.
    const juce::String tickText { juce::CharPointer_UTF8 ("\xe2\x9c\x94") };
    const juce::String crossText { juce::CharPointer_UTF8 ("\xe2\x9c\x98") };

    // JUCE asserts when focus is requested for a component that is not on screen, which happens
    // here while the editor is closed or the browser hidden.
    void grabFocusIfShowing (juce::Component& c)
    {
        if (c.isShowing())
            c.grabKeyboardFocus();
    }

    // Passes the button's present size to its look, so it has to follow every setBounds();
    // otherwise the image keeps the size of the previous layout.
    void fitImage (LAFs::ButtonLAF& laf, const juce::Component& c)
    {
        laf.setImageGeometry ((float) c.getWidth(), (float) c.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
    }

    // Products in single precision, truncated toward zero.
    int trunc (float v) { return (int) v; }

    // Page Up and Page Down in the tree: one row at a time until the selection
    // has moved by the tree's height less one row. The row's own height counts,
    // not that of its open sub-tree, so a page from an open folder is a page.
    void moveTreeByPage (MTreeView& tree, int direction)
    {
        // Without a selected row there is no starting point for a page, so the key has no effect.
        auto* item = tree.getSelectedItem (0);
        if (item == nullptr)
            return;

        tree.scrollToKeepItemVisible (item); // positions up to date
        // With a tree 300 pixels high and rows of 20, the target lies 280 pixels below the
        // selected row for direction 1 and 280 above it for -1, so one row of the old page remains
        // as context.
        const auto targetY = item->getItemPosition (false).getY() + direction * (tree.getHeight() - item->itemHeight);
        tree.moveSelectionTowards (targetY, direction);
    }
}

//==============================================================================
juce::String readPresetNote (const juce::File& file) { return PresetFileOperations::readNote (file); }

bool writePresetNote (const juce::File& file, const juce::String& note)
{
    return PresetFileOperations::writeNote (file, note);
}

//==============================================================================
// The manager's side of the browser's file flows.
class MPresetManager::ActionsHost : public PresetBrowserActions::Host
{
public:
    using Panel = PresetBrowserActions::Panel;

    // Holds a plain reference: the manager owns this host and destroys it in its own destructor,
    // after the actions object that uses it.
    explicit ActionsHost (MPresetManager& m) : owner (m) {}

    bool hasSelectedRow() override { return owner.list.getNumSelectedRows() > 0; }
    juce::File getSelectedFile() override { return owner.listModel.getFile (owner.list.getSelectedRow()); }
    juce::File getCurrentFolder() override { return owner.listModel.folder; }
    bool isShowingFavourites() override { return owner.listModel.favouritesMode; }
    juce::String getCurrentPresetName() override { return owner.getCurrentPresetName(); }
    juce::String getCurrentPresetNote() override { return owner.getCurrentPresetNote(); }

    // Changes the note in the processor's state only; no preset file is written here.
    void setStateNote (const juce::String& note) override
    {
        owner.processor.setStateChildValue (note, qx_k417_presetnote, extraTypeName);
    }

    juce::MemoryBlock copyState() override
    {
        juce::MemoryBlock bytes;
        owner.processor.copyStateToMemory (bytes);
        return bytes;
    }

    bool isCurrentPreset (const juce::File& preset) override
    {
        // The empty check matters because two empty File objects compare equal: without it, a
        // state that names no preset would match an empty argument.
        const auto current = owner.getStatePresetFile();
        return current != juce::File() && current == preset;
    }

    // Passing true also raises presetWasSet, as a load from the list does.
    void makeCurrentPreset (const juce::File& preset) override { owner.setCurrentPreset (preset, true); }

    bool isPanelVisible (Panel panel) override { return owner.panelFor (panel).isVisible(); }

    void hidePanel (Panel panel) override
    {
        owner.panelFor (panel).setVisible (false);
        owner.resized();
    }

    void showQuestion (Panel panel, const juce::String& text, bool noticeOnly) override
    {
        // Only the overwrite, remove and renameWarning panels are of this type. For a name panel
        // the cast gives null and nothing is shown.
        if (auto* warning = dynamic_cast<WarningInlinePanel*> (&owner.panelFor (panel)))
        {
            // The mode is set first because setMessage() makes the panel visible, and it should
            // appear with the right buttons.
            warning->setInfoOnly (noticeOnly);
            warning->setMessage (text);
            owner.resized();
        }
    }

    void showNamePanel (Panel panel, const juce::String& name, const juce::String& note) override
    {
        // The counterpart of showQuestion(): it works for the saveAs and rename panels and does
        // nothing for the warning panels.
        if (auto* namePanel = dynamic_cast<SaveAsInlinePanel*> (&owner.panelFor (panel)))
        {
            namePanel->showWith (name, note);
            owner.resized();
        }
    }

    void notify (const juce::String& title, const juce::String& message) override
    {
        // The manager is passed as the owner of the box, which lets the destructor close open
        // boxes with closeBoxesOf().
        PresetNotifier::show (title, message, &owner);
    }

    void presetWritten (const juce::File& preset) override
    {
        // The order counts: the folder is listed again so that a new file gets a row, the list box
        // takes over the new row count, and only then can the row be selected. Hiding the browser
        // at the end also calls actions->browserClosed().
        owner.refreshList (owner.listModel.folder);
        owner.list.updateContent();
        owner.selectRowOf (preset);
        owner.setBrowserVisible (false);
    }

    void presetRenamed (const juce::File& from, const juce::File& to) override
    {
        auto& model = owner.listModel;
        // Favourites are stored by full path, so a renamed file would lose its star unless the old
        // path is exchanged for the new one. This comes before the relisting below, which shows
        // the favourites as they then are.
        if (model.isFavourite (from.getFullPathName()))
        {
            model.removeFavourite (from.getFullPathName());
            model.addFavourite (to.getFullPathName());
        }

        if (model.favouritesMode)
        {
            // Switching the mode on while it is already on serves to list the favourites again,
            // now with the new path.
            model.setFavouritesMode (true);
            const auto row = model.indexOf (to);
            if (row >= 0)
                owner.list.selectRow (row, true, true);
        }
        else
        {
            owner.refreshList (model.folder);
            owner.list.updateContent();
            owner.selectRowOf (to);
        }

        owner.updateDeleteButton();
        owner.repaint();
    }

    void presetDeleted (const juce::File& preset) override
    {
        // The star is removed before the list is built again, so that the favourites list no
        // longer contains the deleted path.
        auto& model = owner.listModel;
        if (model.isFavourite (preset.getFullPathName()))
            model.removeFavourite (preset.getFullPathName());

        if (model.favouritesMode)
            model.setFavouritesMode (true);
        else
            owner.refreshList (model.folder);

        owner.list.updateContent();
        // Selection goes by row number, so the preset that moves up into the deleted one's row
        // would otherwise appear selected and become the target of the next Save or Delete. The
        // Delete button is updated afterwards because it depends on the selection.
        owner.list.deselectAllRows();
        owner.updateDeleteButton();
        owner.repaint();
    }

    // Takes the same path as a drag and drop in the tree, so both kinds of move update favourites
    // and the current preset alike.
    void folderMoved (const juce::File& from, const juce::File& to) override { owner.followMove (from, to); }

    void folderChanged (const juce::File& folderToShow) override
    {
        owner.refreshList (folderToShow);
        owner.list.updateContent();
        // The tree items are created anew, since a folder may have appeared or gone. The rebuild
        // also selects the folder to show.
        owner.rebuildTree (folderToShow);
        owner.updateDeleteButton();
    }

private:
    MPresetManager& owner;
};

//==============================================================================
MPresetManager::SaveAsInlinePanel::SaveAsInlinePanel()
{
    nameEditor.setMultiLine (false);
    nameEditor.setTextToShowWhenEmpty ("Preset name", juce::Colour (0xff808080));
    nameEditor.setSelectAllWhenFocused (true);

    descriptionEditor.setMultiLine (true, true);
    // With this off, Return does not insert a line break but reaches onReturnKey, so it saves from
    // this multi-line field just as from the name field.
    descriptionEditor.setReturnKeyStartsNewLine (false);
    descriptionEditor.setInputRestrictions (maxDescriptionLength, {});
    descriptionEditor.setTextToShowWhenEmpty ("Description (optional, shows in the help bar)",
                                              juce::Colour (0xff808080));
    descriptionEditor.setSelectAllWhenFocused (true);
    descriptionEditor.addListener (this);

    counterLabel.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    counterLabel.setJustificationType (juce::Justification::centredRight);
    // Clicks pass through the counter, which is display only.
    counterLabel.setInterceptsMouseClicks (false, false);

    for (auto* editor : { &nameEditor, &descriptionEditor })
    {
        editor->onReturnKey = [this] { runSave(); };
        editor->onEscapeKey = [this] { runCancel(); };
    }

    addAndMakeVisible (nameEditor);
    // The description field and its counter are added hidden; resized() shows them once
    // setShowDescription (true) has been called.
    addChildComponent (descriptionEditor);
    addChildComponent (counterLabel);

    saveButton.setLookAndFeel (&saveLookAndFeel);
    saveButton.setButtonText (tickText);
    saveButton.setTooltip ("Save");
    // A ToggleButton normally flips its state on a click. These are used as push buttons, so the
    // toggling is switched off.
    saveButton.setClickingTogglesState (false);
    saveButton.onClick = [this] { runSave(); };
    cancelButton.setLookAndFeel (&cancelLookAndFeel);
    cancelButton.setButtonText (crossText);
    cancelButton.setTooltip ("Cancel");
    cancelButton.setClickingTogglesState (false);
    cancelButton.onClick = [this] { runCancel(); };
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (saveButton);

    updateRemainingChars();
    setVisible (false);
}

// The looks must be detached before they are destroyed, as JUCE components keep only a reference
// to them. The editors' looks are set from outside by the manager, but are released here too.
MPresetManager::SaveAsInlinePanel::~SaveAsInlinePanel()
{
    descriptionEditor.removeListener (this);
    nameEditor.setLookAndFeel (nullptr);
    descriptionEditor.setLookAndFeel (nullptr);
    saveButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

// Hands over only the name. The manager reads the description from descriptionEditor itself, and
// hiding the panel is also left to the handler.
void MPresetManager::SaveAsInlinePanel::runSave()
{
    if (onSave != nullptr)
        onSave (nameEditor.getText());
}

// When a handler is set, closing the panel is its task; the panel hides itself only when there is
// none.
void MPresetManager::SaveAsInlinePanel::runCancel()
{
    if (onCancel != nullptr)
        onCancel();
    else
        setVisible (false);
}

// The flag selects one of two layouts in resized(), which also shows or hides the description and
// its counter.
void MPresetManager::SaveAsInlinePanel::setShowDescription (bool shouldShow)
{
    showDescription = shouldShow;
    resized();
}

void MPresetManager::SaveAsInlinePanel::showWith (const juce::String& name, const juce::String& description)
{
    // The false argument suppresses the change message, here and for the description. The listener
    // is therefore not told, and the counter has to be updated by hand below.
    nameEditor.setText (name, false);
    nameEditor.selectAll();
    descriptionEditor.setText (description, false);
    updateRemainingChars();
    // Visibility comes before the focus calls, since grabFocusIfShowing() ignores a component that
    // is not showing. The name field is asked last, so it ends up with the focus and the user can
    // type over the selected name.
    setVisible (true);
    grabFocusIfShowing (*this);
    grabFocusIfShowing (nameEditor);
}

void MPresetManager::SaveAsInlinePanel::updateRemainingChars()
{
    // A note stored longer than the limit counts 0; the editor keeps it whole
    // and takes nothing more until it is shortened.
    counterLabel.setText (juce::String (juce::jmax (0, maxDescriptionLength - descriptionEditor.getText().length())),
                          juce::dontSendNotification);
}

void MPresetManager::SaveAsInlinePanel::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &descriptionEditor)
        updateRemainingChars();
}

// All positions are fractions of the panel's size. With a description, the rows from top to bottom
// are the name (0.06 to 0.22 of the height), description (0.24 to 0.61), counter (0.62 to 0.72)
// and buttons (0.74 to 0.96), so changing one height means checking the next row's start.
void MPresetManager::SaveAsInlinePanel::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    auto place = [] (juce::Component& c, float x, float y, float cw, float ch)
    { c.setBounds (trunc (x), trunc (y), trunc (cw), trunc (ch)); };

    if (showDescription)
    {
        place (nameEditor, 0.2f * w, 0.06f * h, 0.6f * w, 0.16f * h);
        // setFont() would affect only text entered later; this call also rescales the text already
        // in the field when the window changes size.
        nameEditor.applyFontToAllText (juce::Font (0.13f * h));
        descriptionEditor.setVisible (true);
        place (descriptionEditor, 0.04f * w, 0.24f * h, 0.92f * w, 0.37f * h);
        descriptionEditor.applyFontToAllText (juce::Font (0.135f * h));
        counterLabel.setVisible (true);
        place (counterLabel, 0.66f * w, 0.62f * h, 0.3f * w, 0.1f * h);
        counterLabel.setFont (juce::Font (0.1f * h));
        // Cancel covers 0.3 to 0.5 of the width and Save 0.5 to 0.7, so the pair meets at the
        // centre of the panel.
        place (cancelButton, 0.3f * w, 0.74f * h, 0.2f * w, 0.22f * h);
        place (saveButton, 0.5f * w, 0.74f * h, 0.2f * w, 0.22f * h);
    }
    else
    {
        descriptionEditor.setVisible (false);
        counterLabel.setVisible (false);
        place (nameEditor, 0.2f * w, 0.2f * h, 0.6f * w, 0.2f * h);
        nameEditor.applyFontToAllText (juce::Font (0.15f * h));
        place (cancelButton, 0.3f * w, 0.7f * h, 0.2f * w, 0.25f * h);
        place (saveButton, 0.5f * w, 0.7f * h, 0.2f * w, 0.25f * h);
    }

    // Done last, because the buttons get their final bounds in either branch above.
    fitImage (cancelLookAndFeel, cancelButton);
    fitImage (saveLookAndFeel, saveButton);
}

void MPresetManager::SaveAsInlinePanel::paint (juce::Graphics& g)
{
    // The opaque black hides the browser beneath the panel. The grey on top has an alpha of 76 out
    // of 255, about 30 percent, which gives a very dark grey of roughly 25 per channel.
    g.fillAll (juce::Colour (0xff000000));
    g.fillAll (juce::Colour (0xff555555).withAlpha ((juce::uint8) 0x4c));
    g.setColour (juce::Colour (0xffd3d3d3));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

//==============================================================================
MPresetManager::WarningInlinePanel::WarningInlinePanel()
{
    confirmButton.setLookAndFeel (&confirmLookAndFeel);
    confirmButton.setButtonText (tickText);
    confirmButton.setTooltip ("Save");
    confirmButton.setClickingTogglesState (false);
    confirmButton.onClick = [this]
    {
        // Without a handler the button does nothing and the panel stays open, unlike Cancel, which
        // then hides the panel.
        if (onConfirm != nullptr)
            onConfirm();
    };

    cancelButton.setLookAndFeel (&cancelLookAndFeel);
    cancelButton.setButtonText (crossText);
    cancelButton.setTooltip ("Cancel");
    cancelButton.setClickingTogglesState (false);
    cancelButton.onClick = [this]
    {
        if (onCancel != nullptr)
            onCancel();
        else
            setVisible (false);
    };

    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);
    setVisible (false);
}

MPresetManager::WarningInlinePanel::~WarningInlinePanel()
{
    // Releases the looks before these members are destroyed.
    confirmButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

// Shows the panel as well as setting its text, so callers need no separate setVisible().
void MPresetManager::WarningInlinePanel::setMessage (const juce::String& text)
{
    setVisible (true);
    message = text;
    repaint();
}

// Whether Cancel is visible is decided in resized(), so a changed flag takes effect only through a
// new layout.
void MPresetManager::WarningInlinePanel::setInfoOnly (bool shouldBeInfoOnly)
{
    infoOnly = shouldBeInfoOnly;
    resized();
    repaint();
}

void MPresetManager::WarningInlinePanel::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    auto x = 0.5f * w;

    // A notice has a single button. Starting at 0.4 with a width of 0.2, it is centred on 0.5; in
    // a question, confirm starts at 0.5, right beside Cancel.
    if (infoOnly)
    {
        cancelButton.setVisible (false);
        x = 0.4f * w;
    }
    else
    {
        cancelButton.setVisible (true);
        cancelButton.setBounds (trunc (0.3f * w), trunc (0.7f * h), trunc (0.2f * w), trunc (0.25f * h));
        fitImage (cancelLookAndFeel, cancelButton);
    }

    confirmButton.setBounds (trunc (x), trunc (0.7f * h), trunc (0.2f * w), trunc (0.25f * h));
    fitImage (confirmLookAndFeel, confirmButton);
}

void MPresetManager::WarningInlinePanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (juce::Colour (0xff000000));
    g.fillAll (juce::Colour (0xff555555).withAlpha ((juce::uint8) 0x4c));

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (juce::Font (0.18f * h));
    g.drawFittedText (message, 0, trunc (0.3f * h), getWidth(), trunc (0.2f * h), juce::Justification::centred, 2);

    g.setColour (juce::Colour (0xffd3d3d3));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 1.0f);
}

//==============================================================================
MPresetManager::MPresetManager (PluginProcessor& processorToUse) : processor (processorToUse)
{
    // The presets folder is the processor's; on this platform it lies in the
    // user's documents folder, not the unwritable common one.
    presetsRoot = processor.getPresetList().getPresetsFolder();
    favouritesFolder = FavoritesTreeItem::getFavoritesPath();

    // Creates the folder on first use, so that the tree and list have something to show.
    if (presetsRoot.getFullPathName().isEmpty() || ! presetsRoot.isDirectory())
        presetsRoot.createDirectory();

    // Created in order of dependence: the file operations take a reference to the trash, and the
    // actions take references to the host and the file operations. Each pointer is dereferenced
    // right here, so it must already be set.
    trash = std::make_unique<PlatformTrash> (PlatformTrash::getHomeTrashFolder());
    fileOperations = std::make_unique<PresetFileOperations> (presetsRoot, *trash);
    actionsHost = std::make_unique<ActionsHost> (*this);
    actions = std::make_unique<PresetBrowserActions> (*actionsHost, *fileOperations);

    dropHandler = std::make_unique<PresetDropHandler> (presetsRoot, this);
    dropHandler->onMoved = [this] (const juce::File& from, const juce::File& to) { followMove (from, to); };
    tree.setDropHandler (dropHandler.get());
    tree.setRootItemVisible (true);
    tree.setDefaultOpenness (true);
    tree.setLookAndFeel (&treeLookAndFeel);

    makeTreeItems();

    // The model gets its root before the first listing, and the list box gets the model once that
    // listing exists.
    listModel.presetsRoot = presetsRoot;
    refreshList (presetsRoot);
    list.setModel (&listModel);
    list.updateContent();
    listModel.onRowClicked = [this] (const juce::File& f)
    {
        // A refused preset must not stay selected, or Ctrl+S would save over it.
        if (! loadPresetFile (f))
            listModel.restoreSelectionBeforeClick();
        updateDeleteButton();
    };
    // The result of the load is not used here: the browser closes even when the preset was
    // refused, and the notice from loadPresetFile() tells the user.
    listModel.onRowDoubleClicked = [this] (const juce::File& f)
    {
        loadPresetFile (f);
        setBrowserVisible (false);
    };
    listModel.onFavouriteToggled = [this] (const juce::File&)
    {
        if (! listModel.favouritesMode)
            return;

        // Only the favourites are listed again, so that a cleared star leaves
        // the list at once; the selected preset stays selected while listed.
        const auto selected = listModel.getFile (list.getSelectedRow());
        listModel.setFavouritesMode (true);
        list.updateContent();
        list.deselectAllRows();
        if (selected != juce::File())
            selectRowOf (selected);
        list.repaint();
    };
    // A bare pointer back to the list, cleared again in the destructor.
    listModel.listBox = &list;

    // Read by the checked reader; a file that it refuses is left alone, and
    // the favourites are then neither read nor written (nothing overwrites it).
    settingsFile = SettingsFile::open (getPresetsSettingsFile(), makePresetsSettingsOptions());
    // The model borrows the settings that settingsFile owns, and the pointer is null when the file
    // was refused. The destructor therefore clears it before releasing the object.
    listModel.settings = settingsFile.get();
    listModel.loadFavourites();

    addAndMakeVisible (tree);
    addAndMakeVisible (list);
    const auto background = juce::Colours::black.withAlpha (0.9f);
    const auto thumb = juce::Colour (0xff808080).withAlpha (0.9f);
    tree.setColour (juce::TreeView::backgroundColourId, background);
    list.setColour (juce::ListBox::backgroundColourId, background);
    for (auto* viewport : { tree.getViewport(), list.getViewport() })
    {
        if (viewport == nullptr)
            continue;
        viewport->setColour (juce::ScrollBar::thumbColourId, thumb);
        viewport->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);
        viewport->getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);
    }

    list.onKey = [this] (const juce::KeyPress& key) { return handleListKey (key); };
    tree.onKeyPressed = [this] (const juce::KeyPress& key) { return handleTreeKey (key); };

    addFooterButton (saveButton, saveLookAndFeel, "Save");

    // The panels are added after the tree and the list, so they lie above them. Each starts hidden
    // until an action asks for it.
    addAndMakeVisible (overwritePanel);
    overwritePanel.setVisible (false);
    overwritePanel.onConfirm = [this] { confirmPendingAction(); };
    // Since a handler is set, the panel does not hide itself; the actions object is told that it
    // was closed.
    overwritePanel.onCancel = [this]
    {
        actions->panelClosed (PresetBrowserActions::Panel::overwrite);
        resized();
    };

    addFooterButton (newFolderButton, newFolderLookAndFeel, "New Fldr");
    addFooterButton (deleteButton, deleteLookAndFeel, "Delete");

    addAndMakeVisible (deletePanel);
    deletePanel.setVisible (false);
    // The deletion runs first and the panel is hidden afterwards, whatever the outcome.
    deletePanel.onConfirm = [this]
    {
        deleteSelection();
        deletePanel.setVisible (false);
    };
    deletePanel.onCancel = [this]
    {
        actions->panelClosed (PresetBrowserActions::Panel::remove);
        resized();
    };

    setWantsKeyboardFocus (true);

    addFooterButton (renameButton, renameLookAndFeel, "Rename");
    addAndMakeVisible (renameWarningPanel);
    renameWarningPanel.setVisible (false);
    // Both buttons share one handler: either answer ends the rename, so the name panel and the
    // warning are reported closed together.
    renameWarningPanel.onConfirm = renameWarningPanel.onCancel = [this]
    {
        actions->panelClosed (PresetBrowserActions::Panel::rename);
        actions->panelClosed (PresetBrowserActions::Panel::renameWarning);
    };

    addFooterButton (closeButton, closeLookAndFeel, "Close");

    addAndMakeVisible (renamePanel);
    renamePanel.setVisible (false);
    // Hides the name panel after the attempt, whether or not the rename succeeded.
    renamePanel.onSave = [this] (const juce::String& name)
    {
        renameSelection (name);
        renamePanel.setVisible (false);
    };
    renamePanel.onCancel = [this]
    {
        actions->panelClosed (PresetBrowserActions::Panel::rename);
        resized();
    };
    renamePanel.setShowDescription (true);
    renamePanel.nameEditor.setLookAndFeel (&textEditorLookAndFeel);
    renamePanel.descriptionEditor.setLookAndFeel (&textEditorLookAndFeel);

    addFooterButton (saveAsButton, saveAsLookAndFeel, "Save as");
    addAndMakeVisible (saveAsPanel);
    saveAsPanel.setVisible (false);
    // Unlike the rename handler, this one does not hide the panel; that is left to the actions.
    saveAsPanel.onSave = [this] (const juce::String& name) { confirmSaveAs (name); };
    saveAsPanel.onCancel = [this]
    {
        actions->panelClosed (PresetBrowserActions::Panel::saveAs);
        repaint();
    };
    saveAsPanel.setShowDescription (true);
    saveAsPanel.nameEditor.setLookAndFeel (&textEditorLookAndFeel);
    saveAsPanel.descriptionEditor.setLookAndFeel (&textEditorLookAndFeel);

    addKeyListener (this);

    // The three bar buttons use the footer helper for their wiring only. resized() places them in
    // the top bar, and setBrowserVisible() leaves them alone, so they stay visible while the
    // browser is closed.
    addFooterButton (presetNameButton, presetNameLookAndFeel, {});
    presetNameButton.setName (tt_preset);
    addFooterButton (previousButton, previousLookAndFeel, {});
    previousButton.setName (tt_preset);
    addFooterButton (nextButton, nextLookAndFeel, {});
    nextButton.setName (tt_preset);
    previousLookAndFeel.setPressedFrame (true);
    nextLookAndFeel.setPressedFrame (true);

    setOpaque (false);
    // The manager itself takes no clicks but its children do, so a click beside them reaches
    // whatever lies behind this component.
    setInterceptsMouseClicks (false, true);

    // The dot's state lives in the processor and can change without a call to the manager, so its
    // area is repainted twice a second.
    startTimer (dotRepaintTimer, 500);

    // The one-second pause after opening lives in the processor (see
    // clearRedDot); a detection already running is left alone.
    if (! processor.isChangeDetectionRunning())
        processor.pauseChangeDetection (1000);

    // Puts everything in the closed state, including the footer buttons that were just made
    // visible, and does the layout through resized().
    setBrowserVisible (false);

    // The marker is restored from the state rather than cleared, so reopening the editor still
    // shows unsaved changes. Any stored text that does not read as 1 leaves the dot off.
    processor.setRedDot (processor.getStateChildValue (qx_k417_reddotstate, extraTypeName).toString().getIntValue()
                         == 1);

    updatePresetNameDisplay();
    updateDeleteButton();
}

MPresetManager::~MPresetManager()
{
    // Comes first, since open boxes were given this manager as their owner.
    PresetNotifier::closeBoxesOf (this);
    stopTimer (dotRepaintTimer);
    // The list box and its model point to each other, so both links are cut before the members are
    // destroyed.
    list.setModel (nullptr);
    listModel.listBox = nullptr;
    tree.setLookAndFeel (nullptr);
    // The tree does not own its root, so the items are deleted here. They hold callbacks into this
    // manager, and the three cached pointers would dangle if they were not cleared.
    tree.deleteRootItem();
    rootFolderItem = favouritesItem = superRootItem = nullptr;

    // The model lets go of the settings first, then unsaved changes are written, and only then is
    // the object freed. A refused settings file leaves the pointer null and nothing is written.
    listModel.settings = nullptr;
    if (settingsFile != nullptr && settingsFile->needsToBeSaved())
        SettingsFile::save (*settingsFile, getPresetsSettingsFile());
    settingsFile.reset();

    // The actions refer to the host, so they go before it.
    actions.reset();
    actionsHost.reset();
    removeKeyListener (this);

    // The buttons must not keep referring to looks that are destroyed together with the manager.
    for (auto* b : { &newFolderButton, &deleteButton, &renameButton, &closeButton, &previousButton, &nextButton,
                     &presetNameButton, &saveButton, &saveAsButton })
        b->setLookAndFeel (nullptr);

    for (auto* panel : { &saveAsPanel, &renamePanel })
    {
        panel->nameEditor.setLookAndFeel (nullptr);
        panel->descriptionEditor.setLookAndFeel (nullptr);
    }
}

// Common wiring for the manager's own buttons. All of them report to buttonClicked(), which tells
// them apart by address, so a new button also needs a branch there.
void MPresetManager::addFooterButton (juce::ToggleButton& button, LAFs::ButtonLAF& laf, const juce::String& text)
{
    button.setLookAndFeel (&laf);
    button.setButtonText (text);
    button.setClickingTogglesState (false);
    addAndMakeVisible (button);
    button.addListener (this);
}

void MPresetManager::makeTreeItems()
{
    // Kept in a member because it is passed to the folder items as their callback.
    folderSelected = [this] (const juce::File& f) { showFolder (f, false); };

    // The favourites node reports itself, not a path: a real folder that
    // happens to carry the node's path is listed as a folder.
    auto* super = new SuperRootItem();
    auto* favourites = new FavoritesTreeItem ([this] (const juce::File&) { showFolder (favouritesFolder, true); });
    auto* rootFolder = new MTreeViewItem (presetsRoot, folderSelected);
    // addSubItem() passes ownership to the parent, so deleting the super root removes the whole
    // tree.
    super->addSubItem (favourites, 0);
    super->addSubItem (rootFolder, 1);

    superRootItem = super;
    favouritesItem = favourites;
    rootFolderItem = rootFolder;

    tree.setRootItem (super);
    // With the super root hidden, the favourites and the presets folder appear as two top-level
    // rows.
    tree.setRootItemVisible (false);
    super->setSelected (true, true);
    rootFolder->itemOpennessChanged (true);
}

//==============================================================================
juce::File MPresetManager::keepInsidePresetsTree (const juce::File& folderToList) const
{
    // A preset name from a host project or an A/B block may hold "..": the
    // list's folder (where Save, New Fldr and Delete act) never leaves the
    // presets tree.
    if (folderToList == presetsRoot || PresetList::isInsidePresetsTree (presetsRoot, folderToList))
        return folderToList;
    return presetsRoot;
}

void MPresetManager::refreshList (const juce::File& folderToList)
{
    listModel.refresh (keepInsidePresetsTree (folderToList));
}

// A file that is not in the present listing leaves the selection as it was. The list must
// therefore be refreshed for the file's folder first.
void MPresetManager::selectRowOf (const juce::File& file)
{
    const auto row = listModel.indexOf (file);
    if (row >= 0)
        list.selectRow (row, false, true);
}

// Returns an empty File when the state names no preset, which the callers test for. A name saved
// as "Bass\Sub" is looked up as "Bass/Sub".
juce::File MPresetManager::getStatePresetFile()
{
    const auto name = processor.getStateChildValue (presetNameKey, extraTypeName).toString();
    if (name.isEmpty() || name == "-1")
        return {};

    // Stored as a path relative to the presets folder; projects saved on
    // Windows separate its parts with backslashes.
    return processor.getPresetList().getPresetFileForName (name.replaceCharacter ('\\', '/'));
}

juce::String MPresetManager::getPresetDisplayName (const juce::File& file)
{
    return MListBoxModel::getBaseName (file.getFullPathName());
}

juce::String MPresetManager::getCurrentPresetName()
{
    const auto name = processor.getStateChildValue (presetNameKey, extraTypeName).toString();
    if (name == "-1")
        return {};

    // Takes the last part after either kind of separator: in "Bass/Sub" the cut is at 4 and "Sub"
    // remains, while a plain "Sub" gives -1 and is returned whole.
    const auto cut = juce::jmax (name.lastIndexOfChar ('/'), name.lastIndexOfChar ('\\'));
    return cut >= 0 ? name.substring (cut + 1) : name;
}

juce::String MPresetManager::getCurrentPresetNote()
{
    const auto note = processor.getStateChildValue (qx_k417_presetnote, extraTypeName).toString();
    return note == "-1" ? juce::String() : note;
}

//==============================================================================
void MPresetManager::updatePresetNameDisplay()
{
    // Without a preset in the state, the button keeps its text; clearing it is done in
    // syncToStatePreset().
    const auto file = getStatePresetFile();
    if (file == juce::File())
        return;

    presetNameButton.setButtonText (getPresetDisplayName (file));
    currentPresetPath = file.getFullPathName();
}

void MPresetManager::syncToStatePreset()
{
    const auto file = getStatePresetFile();

    if (file == juce::File())
    {
        // A state that names no preset (or one outside the presets folder):
        // the bar shows no name, not a bare extension.
        rebuildTree (presetsRoot);
        refreshList (presetsRoot);
        list.updateContent();
        // Overwrites whatever unusable name was stored with an empty one, so later reads agree
        // with the empty bar.
        processor.setStateChildValue (juce::String(), presetNameKey, extraTypeName);
        clearRedDot();
        currentPresetPath.clear();
        presetNameButton.setButtonText ({});
        repaint();
        return;
    }

    const auto parent = file.getParentDirectory();
    rebuildTree (parent);
    refreshList (parent);
    selectRowOf (file);
    refreshList (listModel.folder);
    list.updateContent();
    // The false argument leaves presetWasSet untouched: the state already names this preset, and
    // only the display follows it.
    setCurrentPreset (file, false);
    repaint();
}

void MPresetManager::followMove (const juce::File& from, const juce::File& to)
{
    // Matches the moved item itself and, since isAChildOf() looks through all levels, everything
    // below a moved folder.
    const auto follows = [&from] (const juce::File& f) { return f == from || f.isAChildOf (from); };

    // The favourites are read from the settings first, so that favourites
    // this instance does not know yet follow too.
    listModel.moveFavourites (from, to);

    // Only the records of the current preset move: its state is as it was, so
    // the unsaved-changes marker stays as it is.
    const auto current = getStatePresetFile();
    if (current == juce::File() || ! follows (current))
        return;

    // When "Bass" moves to "Keys/Bass" and the current preset is "Bass/Deep/Sub", the part
    // relative to the old folder is "Deep/Sub", which gives "Keys/Bass/Deep/Sub". If the preset
    // itself was moved, the target is used directly.
    const auto moved = current == from ? to : to.getChildFile (current.getRelativePathFrom (from));
    processor.setStateChildValue (fileOperations->relativePresetName (moved), presetNameKey, extraTypeName);
    currentPresetPath = moved.getFullPathName();
    presetNameButton.setButtonText (getPresetDisplayName (moved));
}

void MPresetManager::setCurrentPreset (const juce::File& file, bool raisePresetWasSet)
{
    // Strips as many characters as the extension has, without comparing them. With a
    // four-character extension, "Bass/Sub.abc" (12 characters) becomes "Bass/Sub"; a path no
    // longer than the extension gives an empty name.
    const auto relative = file.getRelativePathFrom (presetsRoot);
    const auto extensionLength = presetExtension.length();
    const auto name =
        relative.length() > extensionLength ? relative.dropLastCharacters (extensionLength) : juce::String();

    processor.setStateChildValue (name, presetNameKey, extraTypeName);

    if (raisePresetWasSet)
        presetWasSet = 1;

    clearRedDot();
    currentPresetPath = file.getFullPathName();
    presetNameButton.setButtonText (getPresetDisplayName (file));
}

bool MPresetManager::loadPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    juce::MemoryBlock bytes;
    StateBytes::readFileBytes (file, bytes);

    // Only bytes the processor accepted make the file current: a corrupt
    // preset must not clear the marker or become the target of a later Save.
    if (! processor.loadStateBytes (bytes.getData(), (int) bytes.getSize()))
    {
        PresetNotifier::show ("Load Preset", "The preset '" + getPresetDisplayName (file) + "' could not be loaded.",
                              this);
        return false;
    }

    setCurrentPreset (file, true);
    repaint();
    return true;
}

bool MPresetManager::loadPresetAtOffset (int offset)
{
    // The list reports -1 when no row is selected: Next then reaches row 0, while Previous (-2)
    // and an offset of 0 (-1) are rejected. There is no wrapping at either end.
    const auto target = list.getSelectedRow() + offset;
    if (target < 0 || target > listModel.getNumRows() - 1)
        return false;

    // The file is remembered, not the row, because the listing is refreshed below and the preset
    // may then stand in another row.
    const auto file = listModel.getFile (target);
    juce::MemoryBlock bytes;
    StateBytes::readFileBytes (file, bytes);

    // As with a click: a preset that cannot be read or is not a state is
    // not loaded and does not become current.
    if (! processor.loadStateBytes (bytes.getData(), (int) bytes.getSize()))
    {
        PresetNotifier::show ("Load Preset", "The preset '" + getPresetDisplayName (file) + "' could not be loaded.",
                              this);
        return false;
    }

    refreshList (listModel.folder);
    list.updateContent();
    const auto row = listModel.indexOf (file);
    if (row >= 0)
        list.selectRow (row, false, true);

    setCurrentPreset (file, true);
    repaint();
    return true;
}

bool MPresetManager::loadSelectedRow (int row)
{
    // The row is selected for the load; a refused preset gives the selection
    // back, so that Ctrl+S can't save over it.
    const auto before = list.getSelectedRows();
    list.selectRow (row, false, true);

    // loadPresetAtOffset() lists listModel.folder again after loading, which is not the listing on
    // screen in favourites mode. A favourite is therefore loaded directly by its file.
    const auto loaded = listModel.favouritesMode ? loadPresetFile (listModel.getFile (row)) : loadPresetAtOffset (0);
    if (! loaded)
        list.setSelectedRows (before);
    return loaded;
}

void MPresetManager::buttonClicked (juce::Button* button)
{
    if (button == &previousButton || button == &nextButton)
    {
        // Previous and Next step from the current preset, not from the folder being browsed, so
        // its folder is listed first. The path is empty while no preset is current; the check
        // avoids building a File from it and uses the root folder instead.
        const auto folder = keepInsidePresetsTree (juce::File::isAbsolutePath (currentPresetPath)
                                                       ? juce::File (currentPresetPath).getParentDirectory()
                                                       : presetsRoot);
        rebuildTree (folder);
        refreshList (folder);
        list.updateContent();
        // The current preset's row has to be selected before the step, because the offset counts
        // from the selected row.
        if (juce::File::isAbsolutePath (currentPresetPath))
            selectRowOf (juce::File (currentPresetPath));
        list.updateContent();

        loadPresetAtOffset (button == &previousButton ? -1 : 1);
        resized();
        return;
    }

    if (button == &presetNameButton)
        toggleBrowser();
    else if (button == &saveButton)
        onSaveClicked();
    else if (button == &saveAsButton)
        showSaveAsPanel();
    else if (button == &newFolderButton)
        createNewFolder();
    else if (button == &deleteButton)
        onDeleteClicked();
    else if (button == &renameButton)
        onRenameClicked();
    else if (button == &closeButton)
        setBrowserVisible (false);
}

//==============================================================================
void MPresetManager::clearRedDot()
{
    // The marker is kept twice: the state child is what the constructor reads when an editor
    // opens, the processor's flag is what the painting uses. Both are changed together so that
    // they agree.
    processor.setStateChildValue (0, qx_k417_reddotstate, extraTypeName);
    processor.setRedDot (false);

    // The processor ignores parameter changes for one second (those the load
    // or save itself causes) and counts them again afterwards, whether or not
    // this editor is still open.
    processor.pauseChangeDetection (1000);
    repaint (getDotArea());
}

juce::Rectangle<int> MPresetManager::getDotArea() const
{
    // One pixel more than the dot's truncated size, which is fractional.
    const auto s = (int) ((float) presetNameButton.getHeight() / 2.5f) + 1;
    // For a button 19 pixels high the dot measures 7.6, so s is 7 + 1 = 8. The divisor must match
    // the one in paintOverChildren(), or part of the dot is missed by the repaint.
    return { presetNameButton.getX(), presetNameButton.getY(), s, s };
}

void MPresetManager::timerCallback (int timerID)
{
    if (timerID == dotRepaintTimer)
        repaint (getDotArea());
}

//==============================================================================
bool MPresetManager::isBrowserOpen() const { return closeButton.isVisible(); }

// Only changes visibility and does not tell the actions. The casts give the braced list one common
// type, as the panels are of two classes.
void MPresetManager::hideAllPanels()
{
    for (juce::Component* panel :
         { (juce::Component*) &saveAsPanel, (juce::Component*) &overwritePanel, (juce::Component*) &renamePanel,
           (juce::Component*) &deletePanel, (juce::Component*) &renameWarningPanel })
        panel->setVisible (false);
}

void MPresetManager::toggleBrowser()
{
    // The state may have changed since the button was last written, so the name and path are read
    // again before the browser opens or closes.
    const auto file = getStatePresetFile();
    if (file != juce::File())
    {
        presetNameButton.setButtonText (getPresetDisplayName (file));
        currentPresetPath = file.getFullPathName();
    }

    revealInBrowser (file);
    // The Close button's visibility serves as the open flag, and setBrowserVisible() changes it
    // along with the rest.
    setBrowserVisible (! closeButton.isVisible());
    hideAllPanels();
    resized();

    // Only after the switch, so that the list is already visible if the browser has just opened.
    if (list.isVisible())
        grabFocusIfShowing (list);
}

void MPresetManager::setBrowserVisible (bool show)
{
    for (juce::Component* c :
         { (juce::Component*) &tree, (juce::Component*) &list, (juce::Component*) &newFolderButton,
           (juce::Component*) &renameButton, (juce::Component*) &closeButton, (juce::Component*) &saveAsButton,
           (juce::Component*) &saveButton, (juce::Component*) &deleteButton })
        c->setVisible (show);

    hideAllPanels();
    // Closing tells the actions, so that they know that their panels are gone.
    if (! show && actions != nullptr)
        actions->browserClosed();
    dimAlpha = show ? 0.7f : 0.0f;
    repaint();
    resized();
}

void MPresetManager::revealInBrowser (const juce::File& f)
{
    // For an empty or vanished file the tree and list stay as they are, and so they do for one
    // outside the presets tree, checked next.
    if (f.getFullPathName().isEmpty() || ! f.exists())
        return;

    if (! (f == presetsRoot || PresetList::isInsidePresetsTree (presetsRoot, f)))
        return;

    if (f.isDirectory())
    {
        selectTreeItemByPath (f);
        refreshList (f);
        list.updateContent();
        return;
    }

    const auto parent = f.getParentDirectory();
    if (parent.getFullPathName().isEmpty() || ! parent.isDirectory())
        return;

    // The tree comes before the list: selecting a folder item can lead to showFolder(), which
    // clears the list's selection, so the preset's row is chosen last. If no item is found, the
    // list is still filled.
    if (auto* item = findTreeItem (tree.getRootItem(), parent))
    {
        item->setOpen (true);
        item->setSelected (true, true);
        tree.scrollToKeepItemVisible (item);
    }

    refreshList (parent);
    list.updateContent();
    const auto row = listModel.indexOf (f);
    if (row >= 0)
    {
        list.selectRow (row, false, true);
        list.scrollToEnsureRowIsOnscreen (row);
    }
}

void MPresetManager::rebuildTree (const juce::File& folderToSelect)
{
    // Deletes every item, so pointers from before this call are invalid, including the three
    // cached ones. They are cleared here and set again by makeTreeItems(). Which folders were open
    // is lost too.
    tree.deleteRootItem();
    rootFolderItem = favouritesItem = superRootItem = nullptr;

    makeTreeItems();

    if (folderToSelect.getFullPathName().isNotEmpty())
        selectTreeItemByPath (folderToSelect);

    // New items have no size of their own yet; resized() assigns the row height and width to each.
    resized();
}

MTreeViewItem* MPresetManager::findTreeItem (MTreeViewItem* start, const juce::File& folderToFind)
{
    // The root is null while a tree is not set up, which counts as not found.
    return start != nullptr ? start->findFolderItem (folderToFind) : nullptr;
}

void MPresetManager::selectTreeItemByPath (const juce::File& folderToSelect)
{
    if (auto* found = findTreeItem (tree.getRootItem(), folderToSelect))
    {
        found->setOpen (true);
        found->setSelected (true, true);
        tree.scrollToKeepItemVisible (found);
    }
}

void MPresetManager::showFolder (const juce::File& folderToShow, bool favourites)
{
    // The mode decides here; the folder passed along with favourites is not listed.
    if (favourites)
        listModel.setFavouritesMode (true);
    else
        refreshList (folderToShow);

    list.updateContent();
    // Rows of the previous listing mean nothing in the new one. The selection is cleared before
    // updateDeleteButton() looks at it.
    list.deselectAllRows();
    // The favourites are not a folder, so there is no place for a new one.
    newFolderButton.setEnabled (! favourites);
    updateDeleteButton();
    resized();
    repaint();
}

void MPresetManager::updateDeleteButton()
{
    // With a row selected, Delete acts on a preset; otherwise it acts on the shown folder, which
    // must be neither the presets root nor the favourites. Letter case is ignored, so a root path
    // spelled differently still counts as the root.
    const auto enabled = list.getNumSelectedRows() > 0
        || (! listModel.folder.getFullPathName().equalsIgnoreCase (presetsRoot.getFullPathName())
            && ! listModel.favouritesMode);
    deleteButton.setEnabled (enabled);
}

//==============================================================================
void MPresetManager::placeBarButton (float x, float w, juce::ToggleButton& button, LAFs::ButtonLAF& laf)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // Positions are given on a bar 765 units wide (0.5 / 382.5 is 1 / 765) and a height of 281. At
    // 1530 by 562 pixels, an x of 172 with a width of 420 becomes 344 and 840, and the height of
    // 19 becomes 38.
    button.setBounds (trunc (x * 0.5f * width / 382.5f), 0, trunc (w * 0.5f * width / 382.5f),
                      trunc (19.0f * height / 281.0f));
    fitImage (laf, button);
}

void MPresetManager::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float) w;
    const auto fh = (float) h;

    placeBarButton (172.0f, 420.0f, presetNameButton, presetNameLookAndFeel);
    placeBarButton (140.0f, 30.0f, previousButton, previousLookAndFeel);
    placeBarButton (593.0f, 30.0f, nextButton, nextLookAndFeel);
    // The bar height is the unit for the tree, list and footer below, so the name button must be
    // placed first.
    const auto b = presetNameButton.getHeight();

    const juce::Rectangle<int> panelArea ((int) (0.1 * w), (int) (0.3 * h), (int) (0.8 * w), (int) (0.4 * h));
    for (juce::Component* panel :
         { (juce::Component*) &overwritePanel, (juce::Component*) &deletePanel, (juce::Component*) &renameWarningPanel,
           (juce::Component*) &saveAsPanel, (juce::Component*) &renamePanel })
        panel->setBounds (panelArea);

    // The area starts below the bar and leaves 1.5 bar heights free for the footer. With a height
    // of 562 and b = 38 it is 467 high and ends at 505, while the footer runs from 512 to 550.
    tree.setBounds (0, b, trunc (0.4f * fw), trunc (fh - 2.5f * (float) b));
    list.setBounds (trunc (0.4f * fw), b, trunc (0.6f * fw), trunc (fh - 2.5f * (float) b));

    const auto indent = trunc (0.03f * fw);
    if (indent != tree.getIndentSize())
        tree.setIndentSize (indent);

    const auto itemHeight = trunc (0.075f * fh);
    // A std::function rather than a plain lambda, because it calls itself for the sub-items.
    // Deeper items get more width to make up for their indent: at width 1000 with an indent of 30,
    // depth 2 gives 200 + 60 = 260.
    std::function<void (MTreeViewItem*, int)> sizeItems = [&] (MTreeViewItem* item, int depth)
    {
        item->itemHeight = itemHeight;
        item->itemWidth = trunc (0.2f * fw + (float) (depth * tree.getIndentSize()));
        for (int i = 0; i < item->getNumSubItems(); ++i)
            sizeItems (item->getSubItem (i), depth + 1);
    };
    if (auto* root = tree.getRootItem())
    {
        sizeItems (root, 0);
        // Makes the tree work out its row positions again from the new sizes.
        root->treeHasChanged();
    }

    // Below a height of 14 pixels the item height truncates to 0, so the list's rows are kept at
    // one pixel or more.
    list.setRowHeight (juce::jmax (1, itemHeight));
    list.updateContent();

    juce::ToggleButton* footer[] = { &newFolderButton, &saveButton,   &saveAsButton,
                                     &renameButton,    &deleteButton, &closeButton };
    // Runs parallel to the array above: the same index must give a button and its own look, so
    // both change together.
    LAFs::ButtonLAF* footerLooks[] = { &newFolderLookAndFeel, &saveLookAndFeel,   &saveAsLookAndFeel,
                                       &renameLookAndFeel,    &deleteLookAndFeel, &closeLookAndFeel };
    for (int k = 0; k < 6; ++k)
    {
        // Starts are truncated products and widths use whole-number division. At a width of 800,
        // the button for k = 2 starts at 266 and is 133 wide, ending at 399, so a gap of a pixel
        // can appear.
        footer[k]->setBounds (trunc (fw / 6.0f * (float) k), trunc (fh - 1.3f * (float) b), w / 6, b);
        fitImage (*footerLooks[k], *footer[k]);
    }
}

void MPresetManager::paint (juce::Graphics& g)
{
    // dimAlpha is 0 while the browser is closed, so the fill leaves no trace then.
    g.setColour (juce::Colours::black.withAlpha (dimAlpha));
    g.fillRect (0, trunc (0.1f * (float) getHeight()), getWidth(), getHeight());
}

// Drawn after the children because the dot sits on the name button and the frame on the tree and
// list, which would otherwise cover them.
void MPresetManager::paintOverChildren (juce::Graphics& g)
{
    const auto b = (float) presetNameButton.getHeight();

    if (closeButton.isVisible())
    {
        g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0xb2));
        // The rectangle has the full height but starts one bar lower, so its bottom edge falls
        // outside the component and only the top and sides show.
        g.drawRect (juce::Rectangle<float> (0.0f, b, (float) getWidth(), (float) getHeight()), 1.0f);
    }

    if (processor.getRedDot())
    {
        g.setColour (juce::Colour (0xffff0000));
        g.fillEllipse ((float) presetNameButton.getX(), (float) presetNameButton.getY(), b / 2.5f, b / 2.5f);
    }
}

//==============================================================================
bool MPresetManager::keyPressed (const juce::KeyPress& key)
{
    if (PresetBrowserKeys::isSaveShortcut (key))
    {
        // The shortcut does the same as the overwrite panel's confirm button.
        confirmPendingAction();
        return true;
    }
    return false;
}

// The manager is registered as its own key listener, and JUCE asks listeners before the component.
// Returning false lets the key go on to keyPressed() above.
bool MPresetManager::keyPressed (const juce::KeyPress&, juce::Component*) { return false; }

bool MPresetManager::handleTreeKey (const juce::KeyPress& key)
{
    if (tree.getRootItem() == nullptr)
        return false;

    using Action = PresetBrowserKeys::TreeAction;
    switch (PresetBrowserKeys::treeActionFor (key))
    {
        case Action::up:
            tree.moveSelectedRow (-1);
            return true;
        case Action::down:
            tree.moveSelectedRow (1);
            return true;
        case Action::first:
            // The step is far larger than a real number of rows; the tree limits the move to its
            // first or last row. At about half of the int range, it can be added to a row number
            // without overflow.
            tree.moveSelectedRow (-0x3fffffff);
            return true;
        case Action::last:
            tree.moveSelectedRow (0x3fffffff);
            return true;
        case Action::pageUp:
            moveTreeByPage (tree, -1);
            return true;
        case Action::pageDown:
            moveTreeByPage (tree, 1);
            return true;

        case Action::toggleOpen:
            // Only an item that may have sub-items uses the key; for others, or with no selection,
            // it is reported as unhandled.
            if (auto* item = tree.getSelectedItem (0))
            {
                if (item->mightContainSubItems())
                {
                    item->setOpen (! item->isOpen());
                    return true;
                }
            }
            return false;

        case Action::toList:
        {
            const auto row = PresetBrowserKeys::listRowForTreeRight (list.getLastRowSelected(), listModel.getNumRows());
            // A negative row means that there is nothing to load; the focus moves to the list all
            // the same.
            if (row >= 0)
            {
                loadSelectedRow (row);
                if (listModel.favouritesMode)
                    updateDeleteButton();
            }
            grabFocusIfShowing (list);
            return true;
        }

        case Action::none:
            break;
    }

    return false;
}

bool MPresetManager::handleListKey (const juce::KeyPress& key)
{
    using Action = PresetBrowserKeys::ListAction;
    const auto action = PresetBrowserKeys::listActionFor (key);

    switch (action)
    {
        case Action::toTree:
            grabFocusIfShowing (tree);
            list.deselectAllRows();
            // With no row selected, Delete would need a folder to act on, and the favourites have
            // none.
            if (listModel.favouritesMode)
                deleteButton.setEnabled (false);
            return false;

        case Action::closeBrowser:
            setBrowserVisible (false);
            repaint();
            return true;

        case Action::up:
        case Action::down:
        {
            const auto row =
                PresetBrowserKeys::listRowAfter (action, list.getLastRowSelected(), listModel.getNumRows());
            // No row to move to, so nothing is loaded and the current preset stays.
            if (row < 0)
                return false;

            loadSelectedRow (row);
            return false;
        }

        case Action::none:
            break;
    }

    return false;
}

juce::Component& MPresetManager::panelFor (PresetBrowserActions::Panel panel)
{
    using Panel = PresetBrowserActions::Panel;
    switch (panel)
    {
        case Panel::overwrite:
            return overwritePanel;
        case Panel::saveAs:
            return saveAsPanel;
        case Panel::rename:
            return renamePanel;
        case Panel::renameWarning:
            return renameWarningPanel;
        case Panel::remove:
            return deletePanel;
    }
    // Each listed value has returned by now; this line gives the function a result on every path.
    return overwritePanel;
}

//==============================================================================
void MPresetManager::onSaveClicked() { actions->onSaveClicked(); }
// These methods only pass the request on. The decisions lie in PresetBrowserActions, which calls
// back through ActionsHost to show panels, read the selection and refresh the views.
void MPresetManager::showSaveAsPanel() { actions->onSaveAsClicked(); }
void MPresetManager::confirmPendingAction() { actions->confirmPendingAction(); }
void MPresetManager::onRenameClicked() { actions->onRenameClicked(); }
void MPresetManager::onDeleteClicked() { actions->onDeleteClicked(); }
void MPresetManager::createNewFolder() { actions->onNewFolderClicked(); }
void MPresetManager::deleteSelection() { actions->confirmDelete(); }

void MPresetManager::confirmSaveAs (const juce::String& name)
{
    // The panel's callback delivers the name alone, so the description is read from its editor at
    // this point, before anything resets the field.
    actions->confirmSaveAs (name, saveAsPanel.descriptionEditor.getText());
}

void MPresetManager::renameSelection (const juce::String& newName)
{
    // As with Save as, the note comes straight from the panel and is passed on together with the
    // new name.
    actions->confirmRename (newName, renamePanel.descriptionEditor.getText());
}
