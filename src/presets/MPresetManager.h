#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>

#include "browser/LookAndFeel_MTree.h"
#include "browser/MListBox.h"
#include "browser/MListBoxModel.h"
#include "browser/MTreeView.h"
#include "browser/MTreeViewItem.h"
#include "browser/TreeEditorLAF.h"
#include "presets/PresetBrowserActions.h"
#include "presets/PresetDropHandler.h"
#include "presets/PresetFileOperations.h"
#include "processor/PlatformTrash.h"
#include "processor/StateBytes.h"
#include "widgets/ButtonLAF.h"

class PluginProcessor;

// The preset bar along the top of the main panel (name, previous and next
// arrows, unsaved-changes dot) and the preset browser that opens below it:
// folder tree, preset list, footer buttons and the inline panels.
class MPresetManager : public juce::Component,
                       public juce::DragAndDropContainer,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public juce::KeyListener,
                       public juce::MultiTimer
{
public:
    //==========================================================================
    // Name and description panel of "Save as", "Save" and "Rename".
    class SaveAsInlinePanel : public juce::Component, public juce::TextEditor::Listener
    {
    public:
        static constexpr int maxDescriptionLength = StateBytes::longestTypedNote;

        SaveAsInlinePanel();
        ~SaveAsInlinePanel() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void textEditorTextChanged (juce::TextEditor& editor) override;

        void showWith (const juce::String& name, const juce::String& description);
        void updateRemainingChars();
        void setShowDescription (bool shouldShow);

        juce::TextEditor nameEditor;
        juce::TextEditor descriptionEditor;
        juce::Label counterLabel;
        bool showDescription = false;
        LAFs::ButtonLAF saveLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
        LAFs::ButtonLAF cancelLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
        juce::ToggleButton saveButton, cancelButton;
        std::function<void (const juce::String&)> onSave;
        std::function<void()> onCancel;

    private:
        void runSave();
        void runCancel();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveAsInlinePanel)
    };

    //==========================================================================
    // A question or a notice of up to two lines with ✔ and ✘ (or ✔ alone).
    class WarningInlinePanel : public juce::Component
    {
    public:
        WarningInlinePanel();
        ~WarningInlinePanel() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        void setMessage (const juce::String& text);
        void setInfoOnly (bool shouldBeInfoOnly);
        const juce::String& getMessage() const noexcept { return message; }
        bool isInfoOnly() const noexcept { return infoOnly; }

        LAFs::ButtonLAF confirmLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
        LAFs::ButtonLAF cancelLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
        juce::ToggleButton confirmButton, cancelButton;
        std::function<void()> onConfirm;
        std::function<void()> onCancel;

    private:
        juce::String message;
        bool infoOnly = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WarningInlinePanel)
    };

    //==========================================================================
    explicit MPresetManager (PluginProcessor& processorToUse);
    ~MPresetManager() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider*) override {}
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void timerCallback (int timerID) override;

    //==========================================================================
    // Called by the editor.
    void updatePresetNameDisplay();
    void syncToStatePreset();
    void clearRedDot();

    // Browser.
    void toggleBrowser();
    bool isBrowserOpen() const;
    void setBrowserVisible (bool show);
    void rebuildTree (const juce::File& folderToSelect);
    MTreeViewItem* findTreeItem (MTreeViewItem* start, const juce::File& folderToFind);
    void selectTreeItemByPath (const juce::File& folderToSelect);
    void revealInBrowser (const juce::File& fileOrFolder);
    void updateDeleteButton();

    // Loading and navigation.
    bool loadPresetFile (const juce::File& file);
    void setCurrentPreset (const juce::File& file, bool raisePresetWasSet);
    bool loadPresetAtOffset (int offset);
    // Selects the row and loads its preset as the list's keys do; a refused
    // load puts the previous selection back.
    bool loadSelectedRow (int row);
    juce::String getCurrentPresetName();
    juce::String getCurrentPresetNote();

    // Save, rename, delete and new folder.
    void onSaveClicked();
    void showSaveAsPanel();
    void confirmSaveAs (const juce::String& name);
    void confirmPendingAction();
    void onRenameClicked();
    void onDeleteClicked();
    void createNewFolder();
    void renameSelection (const juce::String& newName);
    void deleteSelection();

    // Keys of the tree and the list.
    bool handleTreeKey (const juce::KeyPress& key);
    bool handleListKey (const juce::KeyPress& key);

    // A preset or folder moved on disk inside the presets tree (a folder
    // renamed, a drag that moved it): the favourites and the current preset at
    // or below its old path follow it to the new one.
    void followMove (const juce::File& from, const juce::File& to);

    // The preset file the state names, or juce::File() when it names none or
    // names a path that leaves the presets folder.
    juce::File getStatePresetFile();

    // The folder itself when it is the presets folder or inside it, else the
    // presets folder.
    juce::File keepInsidePresetsTree (const juce::File& folderToList) const;

    // Lists the folder (kept inside the presets tree) in folder mode.
    void refreshList (const juce::File& folderToList);

    // A preset's name as the bar shows it.
    static juce::String getPresetDisplayName (const juce::File& file);

    //==========================================================================
    int presetWasSet = 0;
    juce::String currentPresetPath;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    std::function<void (const juce::File&)> folderSelected;
    LookAndFeel_MTree treeLookAndFeel;
    juce::File presetsRoot;
    std::unique_ptr<PresetDropHandler> dropHandler; // outlives the tree
    juce::File favouritesFolder;
    MTreeView tree;
    MTreeViewItem* rootFolderItem = nullptr;
    MTreeViewItem* favouritesItem = nullptr;
    MTreeViewItem* superRootItem = nullptr;
    MListBoxModel listModel;
    MListBox list;
    LAFs::ButtonLAF newFolderLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
    juce::ToggleButton newFolderButton;
    LAFs::ButtonLAF deleteLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
    juce::ToggleButton deleteButton;
    LAFs::ButtonLAF renameLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
    juce::ToggleButton renameButton;
    LAFs::ButtonLAF closeLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
    juce::ToggleButton closeButton;
    LAFs::ButtonLAF previousLookAndFeel { 21, 0 };
    juce::ToggleButton previousButton;
    LAFs::ButtonLAF nextLookAndFeel { 22, 0 };
    juce::ToggleButton nextButton;
    PluginProcessor& processor;
    LAFs::ButtonLAF presetNameLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
    juce::ToggleButton presetNameButton;
    float dimAlpha = 0.0f;
    LAFs::ButtonLAF saveLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
    juce::ToggleButton saveButton;
    WarningInlinePanel overwritePanel, deletePanel, renameWarningPanel;
    LAFs::ButtonLAF saveAsLookAndFeel { LAFs::ButtonLAF::textButton, 0 };
    juce::ToggleButton saveAsButton;
    TreeEditorLAF textEditorLookAndFeel;
    SaveAsInlinePanel saveAsPanel, renamePanel;

    // The flows of Save, Save as, Rename, Delete and New Fldr, with what their
    // questions wait for (the overwrite to confirm, the save that "Save"
    // opened the name panel for), run on the manager's list, state and panels.
    std::unique_ptr<PlatformTrash> trash;
    std::unique_ptr<PresetFileOperations> fileOperations;
    std::unique_ptr<PresetBrowserActions::Host> actionsHost;
    std::unique_ptr<PresetBrowserActions> actions;

    static constexpr int dotRepaintTimer = 0;

private:
    using juce::Component::keyPressed;

    void showFolder (const juce::File& folderToShow, bool favourites);
    void selectRowOf (const juce::File& file);
    void placeBarButton (float x, float w, juce::ToggleButton& button, LAFs::ButtonLAF& laf);
    void addFooterButton (juce::ToggleButton& button, LAFs::ButtonLAF& laf, const juce::String& text);
    void makeTreeItems();
    void hideAllPanels();
    juce::Rectangle<int> getDotArea() const;
    juce::Component& panelFor (PresetBrowserActions::Panel panel);

    class ActionsHost;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPresetManager)
};

// The note a preset file carries (its EXTRA entry "qx_k417_presetnote"),
// empty when it has none or the file cannot be read.
juce::String readPresetNote (const juce::File& file);

// Stores the note in the preset file, or removes it when the note is empty.
// False when the file is missing, unreadable, not a state, or not written.
bool writePresetNote (const juce::File& file, const juce::String& note);
