#pragma once

#include <JuceHeader.h>
#include <functional>

// The rows of the preset list: the preset files of one folder (folder mode)
// or the favourite presets from anywhere in the presets tree (favourites
// mode). The favourites live in the presets settings file under
// "favoritePresets", one full path per line.
class MListBoxModel : public juce::ListBoxModel
{
public:
    MListBoxModel();
    ~MListBoxModel() override;

    std::function<void (const juce::File&)> onRowDoubleClicked;
    std::function<void (const juce::File&)> onRowClicked;
    juce::StringArray files;
    juce::File folder;
    std::function<void (const juce::File&)> onFavouriteToggled;
    juce::ListBox* listBox = nullptr;
    juce::StringArray favourites;
    bool favouritesMode = false;
    juce::PropertiesFile* settings = nullptr;

    // The presets folder, whose tree the folder rows come from (set by the
    // browser): a folder lists only the preset files that the presets tree's
    // rule takes from here, so nothing is listed without it.
    juce::File presetsRoot;

    static constexpr const char* favouritesKey = "favoritePresets";

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;
    void selectedRowsChanged (int lastRowSelected) override;

    // Lists the folder's presets (Default first, the rest by name) and makes
    // it the current folder; the caller updates the list component.
    void refresh (const juce::File& folderToList);
    void setFavouritesMode (bool on);

    // Puts back the selection from before the last row click (outside a
    // star): the browser does so when it refuses to load the clicked preset.
    void restoreSelectionBeforeClick();

    juce::File getFile (int row) const;
    int indexOf (const juce::File& file) const;
    bool isFavourite (const juce::String& path) const;
    void addFavourite (const juce::String& path);
    void removeFavourite (const juce::String& path);

    // A preset or folder moved from one path to another: every favourite that
    // is that path or lies below it takes the new path, in its place in the
    // list, and the favourites are saved (those another instance added too).
    void moveFavourites (const juce::File& from, const juce::File& to);
    void loadFavourites();
    void saveFavourites();

    // The star's square in a row of the given height: e = max (2, h / 8),
    // s = max (14, h - 2e), at (e, e) with side s.
    static juce::Rectangle<int> getStarArea (int rowHeight);

    // A preset's name as the rows show it: the file name without the part
    // from its last dot on, unless that dot starts the name.
    static juce::String getBaseName (const juce::String& path);

private:
    // Re-reads the settings file, applies the change and writes it back at
    // once, so that another open instance's changes are kept.
    void changeFavourites (const std::function<void (juce::StringArray&)>& change);

    juce::SparseSet<int> currentSelection, selectionBeforePress, selectionBeforeClick;
    bool selectionChangedByPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MListBoxModel)
};

// Sorts preset paths by their base names, ignoring case. Equal names keep a
// fixed order by their full paths.
juce::StringArray sortPresetPaths (juce::StringArray paths);

// The presets settings file's options; the file itself lies in the
// application-data folder (see makePresetsSettingsFile).
juce::PropertiesFile::Options makePresetsSettingsOptions();
juce::File getPresetsSettingsFile();
