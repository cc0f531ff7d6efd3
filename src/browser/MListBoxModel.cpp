#include "browser/MListBoxModel.h"
#include "browser/PresetDragDescription.h"

#include "browser/MListBox.h"
#include "processor/SettingsFile.h"
#include "processor/Identifiers.h"
#include "processor/PlatformPaths.h"
#include "processor/PresetsTreeRule.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <vector>

namespace
{
    bool isListedPresetFile (const juce::File& file)
    {
        return ! file.getFileName().startsWithChar ('.') && file.hasFileExtension (presetExtension);
    }
}

//==============================================================================
juce::StringArray sortPresetPaths (juce::StringArray paths)
{
    // An ordinary stable sort on precomputed names: a folder of thousands of
    // presets sorts in well under a frame. Equal names (the same preset name
    // in two folders, in favourites mode) are ordered by their paths so that
    // the list does not depend on the order the disk returned them in.
    struct Entry
    {
        juce::String name, path;
    };

    std::vector<Entry> entries;
    entries.reserve ((size_t) paths.size());
    for (const auto& p : paths)
        entries.push_back ({ MListBoxModel::getBaseName (p), p });

    std::stable_sort (entries.begin(), entries.end(),
                      [] (const Entry& a, const Entry& b)
                      {
                          const auto c = a.name.compareIgnoreCase (b.name);
                          if (c != 0)
                              return c < 0;
                          return a.path.compare (b.path) < 0;
                      });

    juce::StringArray sorted;
    sorted.ensureStorageAllocated ((int) entries.size());
    for (auto& e : entries)
        sorted.add (e.path);
    return sorted;
}

juce::PropertiesFile::Options makePresetsSettingsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = productFileName + "_Presets";
    o.filenameSuffix = "settings";
    o.folderName = "Quorix";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.millisecondsBeforeSaving = 200;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

juce::File getPresetsSettingsFile()
{
    // Placed explicitly: JUCE's own choice on this platform would be a
    // visible folder in the home folder.
    const auto o = makePresetsSettingsOptions();
    return PlatformPaths::getApplicationDataFolder()
        .getChildFile (o.folderName)
        .getChildFile (o.applicationName + "." + o.filenameSuffix);
}

//==============================================================================
MListBoxModel::MListBoxModel() = default;
MListBoxModel::~MListBoxModel() = default;

juce::String MListBoxModel::getBaseName (const juce::String& path)
{
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

juce::Rectangle<int> MListBoxModel::getStarArea (int rowHeight)
{
    const auto e = juce::jmax (2, rowHeight / 8);
    const auto s = juce::jmax (14, rowHeight - 2 * e);
    return { e, e, s, s };
}

int MListBoxModel::getNumRows() { return files.size(); }

void MListBoxModel::refresh (const juce::File& folderToList)
{
    favouritesMode = false;
    folder = folderToList;
    files.clearQuick();

    if (! folderToList.isDirectory())
        return;

    // Only what the presets tree's rule takes, and only files that are there:
    // a row must be a preset the browser can load, rename and delete, and
    // find again by the name the state stores for it. The rule is asked about
    // the folder once: a plain file in a folder that it takes is one it takes,
    // so only links, which may lead anywhere or nowhere, are asked about one
    // by one. The entry types come with the listing, so a plain file costs no
    // look-up of its own.
    const PresetsTreeRule insideRule (presetsRoot);
    if (folderToList != presetsRoot && ! insideRule.takes (folderToList))
        return;

    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it (fs::path (folderToList.getFullPathName().toStdString()),
                               fs::directory_options::skip_permission_denied, error);

    juce::StringArray rest, defaults;
    for (; ! error && it != fs::directory_iterator(); it.increment (error))
    {
        const auto& entry = *it;
        const juce::File f (juce::String (juce::CharPointer_UTF8 (entry.path().c_str())));

        // The extension is checked ignoring case, as on the file systems the
        // presets are shared with.
        if (! isListedPresetFile (f))
            continue;

        std::error_code typeError;
        const auto isLink = entry.is_symlink (typeError);
        if (typeError)
            continue;
        if (isLink ? (! f.existsAsFile() || ! insideRule.takes (f)) : (entry.is_directory (typeError) || typeError))
            continue;

        if (getBaseName (f.getFullPathName()).equalsIgnoreCase ("Default"))
            defaults.add (f.getFullPathName());
        else
            rest.add (f.getFullPathName());
    }

    files = sortPresetPaths (std::move (rest));
    for (const auto& d : defaults)
        files.insert (0, d);
}

void MListBoxModel::setFavouritesMode (bool on)
{
    favouritesMode = on;
    files.clearQuick();

    if (! on)
    {
        refresh (folder);
        return;
    }

    juce::StringArray rows;
    for (const auto& path : favourites)
    {
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;

        const juce::File f (path);
        if (f.existsAsFile() && f.hasFileExtension (presetExtension))
            rows.add (path);
    }

    files = sortPresetPaths (std::move (rows));

    if (listBox != nullptr)
        listBox->updateContent();
}

juce::File MListBoxModel::getFile (int row) const
{
    if (! juce::isPositiveAndBelow (row, files.size()) || ! juce::File::isAbsolutePath (files[row]))
        return {};
    return juce::File (files[row]);
}

int MListBoxModel::indexOf (const juce::File& file) const
{
    if (files.isEmpty())
        return -1;
    return files.indexOf (file.getFullPathName(), false);
}

bool MListBoxModel::isFavourite (const juce::String& path) const { return favourites.contains (path, false); }

void MListBoxModel::changeFavourites (const std::function<void (juce::StringArray&)>& change)
{
    // Each open editor has its own settings object over the same file: read
    // it again first, so that a favourite another instance added meanwhile is
    // not overwritten by this instance's older list.
    // Read and written by the checked reader and writer, never by JUCE's
    // parser: another instance may have left anything there.
    if (settings != nullptr)
    {
        SettingsFile::reload (*settings, getPresetsSettingsFile());
        loadFavourites();
    }

    change (favourites);
    saveFavourites();

    if (settings != nullptr && settings->needsToBeSaved())
        SettingsFile::save (*settings, getPresetsSettingsFile());
}

void MListBoxModel::addFavourite (const juce::String& path)
{
    changeFavourites (
        [&path] (juce::StringArray& list)
        {
            if (! list.contains (path, false))
                list.add (path);
        });
}

void MListBoxModel::removeFavourite (const juce::String& path)
{
    // Exact paths: on this file system two presets whose names differ only in
    // letter case are two presets, and clearing one star keeps the other.
    changeFavourites ([&path] (juce::StringArray& list) { list.removeString (path, false); });
}

void MListBoxModel::moveFavourites (const juce::File& from, const juce::File& to)
{
    const auto oldPath = from.getFullPathName(), newPath = to.getFullPathName();
    if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath)
        return;

    const auto follows = [oldPath, below = oldPath + juce::File::getSeparatorString()] (const juce::String& p)
    { return p == oldPath || p.startsWith (below); };

    changeFavourites (
        [&] (juce::StringArray& list)
        {
            for (auto& p : list)
                if (follows (p))
                    p = newPath + p.substring (oldPath.length());
            list.removeDuplicates (false);
        });
}

void MListBoxModel::loadFavourites()
{
    favourites.clear();

    if (settings == nullptr)
        return;

    juce::StringArray lines;
    lines.addLines (settings->getValue (favouritesKey));

    // Each path once, found in a set rather than in the list: a list of a few
    // thousand favourites is read in linear time.
    std::unordered_set<juce::String> listed;
    for (const auto& line : lines)
        if (line.trim().isNotEmpty() && listed.insert (line).second)
            favourites.add (line);
}

void MListBoxModel::saveFavourites()
{
    if (settings != nullptr)
        settings->setValue (favouritesKey, favourites.joinIntoString ("\n"));
}

void MListBoxModel::selectedRowsChanged (int)
{
    if (listBox == nullptr)
        return;

    // A change made while a mouse button is held is the list's own selection
    // of a pressed row, which it makes before it reports the click.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        selectionBeforePress = currentSelection;
        selectionChangedByPress = true;
    }
    else
    {
        selectionChangedByPress = false;
    }

    currentSelection = listBox->getSelectedRows();
}

//==============================================================================
void MListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (juce::Colour (0xff555555));

    if (! juce::isPositiveAndBelow (row, files.size()))
        return;

    const auto star = getStarArea (height);
    const auto e = star.getX();
    const auto s = star.getWidth();

    const auto favourite = isFavourite (files[row]);
    g.setColour (favourite ? juce::Colour (0xffffff00) : juce::Colour (0xffffffff));
    g.setFont (juce::Font ((float) s * 0.9f));
    g.drawFittedText (favourite ? juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85"))
                                : juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x86")),
                      star, juce::Justification::centred, 1);

    const auto x = s + e + juce::jmax (6, height / 6);
    g.setColour (juce::Colour (0xffffffff));
    g.setFont (juce::Font ((float) height * 0.8f));
    g.drawText (getBaseName (files[row]), x, 0, juce::jmax (0, width - x - 4), height, juce::Justification::centredLeft,
                true);
}

void MListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, files.size()) || listBox == nullptr)
        return;

    const auto pos = e.getEventRelativeTo (listBox).getPosition();
    const auto rowArea = listBox->getRowPosition (row, true);
    const auto star = getStarArea (listBox->getRowHeight());
    const auto local = pos - rowArea.getPosition();

    if (star.contains (local))
    {
        const auto path = files[row];
        if (isFavourite (path))
            removeFavourite (path);
        else
            addFavourite (path);

        // The list has already selected the clicked row by the time it calls
        // this; a star click must not change the selection, or a later Save
        // would overwrite a preset that is not the loaded one.
        if (selectionChangedByPress)
        {
            const auto restored = selectionBeforePress;
            listBox->setSelectedRows (restored, juce::dontSendNotification);
            currentSelection = restored;
            selectionChangedByPress = false;
        }

        listBox->updateContent();
        listBox->repaintRow (row);

        if (onFavouriteToggled != nullptr)
            onFavouriteToggled (juce::File (path));
        return;
    }

    // What was selected before this click, for a load that is refused.
    selectionBeforeClick = selectionChangedByPress ? selectionBeforePress : listBox->getSelectedRows();
    selectionChangedByPress = false;

    if (auto* list = e.eventComponent != nullptr ? e.eventComponent->findParentComponentOfClass<MListBox>() : nullptr)
        list->selectRow (row, true, true);
    else
        listBox->selectRow (row, true, true);

    if (juce::isPositiveAndBelow (row, files.size()) && onRowClicked != nullptr)
        onRowClicked (getFile (row));
}

void MListBoxModel::restoreSelectionBeforeClick()
{
    if (listBox == nullptr)
        return;

    const auto restored = selectionBeforeClick;
    listBox->setSelectedRows (restored, juce::dontSendNotification);
    currentSelection = restored;
}

void MListBoxModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow (row, files.size()) && onRowDoubleClicked != nullptr)
        onRowDoubleClicked (getFile (row));
}

juce::var MListBoxModel::getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe)
{
    juce::StringArray paths;
    for (int i = 0; i < rowsToDescribe.size(); ++i)
    {
        const auto row = rowsToDescribe[i];
        if (juce::isPositiveAndBelow (row, files.size()))
            paths.add (files[row]);
    }

    if (paths.isEmpty())
        return {};

    for (const auto& p : paths)
        if (! p.endsWithIgnoreCase (presetExtension))
            return {};

    return PresetDragDescription::makeFilesDrag (paths);
}
