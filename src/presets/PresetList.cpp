#include "presets/PresetList.h"
#include "presets/DefaultPresetFile.h"
#include "processor/CheckedXml.h"
#include "processor/DurableFileWrite.h"
#include "processor/Identifiers.h"
#include "processor/PlatformPaths.h"
#include "processor/PresetPaths.h"
#include "processor/StateBytes.h"
#include "processor/PresetStateTarget.h"

#include <set>
#include <string>

namespace
{
    const juce::String qx_k417_presetname { "qx_k417_presetname" };

    // Depth first, files and folders in the order the folder lists them. Each
    // real folder is walked once, so a symbolic link back up the tree ends the
    // descent instead of looping. Folders and files are taken by the same rule
    // by which a stored preset name is resolved, so every listed file can also
    // be loaded by name, and a link above the presets folder is not walked.
    void collectPresetFiles (const juce::File& folder, const juce::File& presetsFolder, std::set<std::string>& walked,
                             juce::Array<juce::File>& found)
    {
        const auto resolved = PresetPaths::resolvedPath (folder);
        if (resolved.empty() || ! walked.insert (resolved.string()).second)
            return;

        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto file = entry.getFile();
            if (entry.isDirectory())
            {
                if (PresetList::isInsidePresetsTree (presetsFolder, file))
                    collectPresetFiles (file, presetsFolder, walked, found);
            }
            else if (PresetList::isPresetFileName (file.getFileName()) && file.existsAsFile()
                     && PresetList::isInsidePresetsTree (presetsFolder, file))
                found.add (file);
        }
    }

    // Appends without looking for an entry with the same key, so the caller must know that there
    // is none. The entry is filled before it joins the state, so listeners to the state see it
    // complete.
    void appendExtra (juce::ValueTree& state, const juce::String& key, const juce::var& value, juce::UndoManager* undo)
    {
        juce::ValueTree entry { juce::Identifier (extraTypeName) };
        entry.setProperty (juce::Identifier (idPropertyName), key, undo);
        entry.setProperty (juce::Identifier (valuePropertyName), value, undo);
        state.appendChild (entry, undo);
    }
}

juce::String PresetList::defaultPresetFileName() { return "Default" + presetExtension; }

PresetList::PresetList() : presetsFolder (PlatformPaths::getProductDocumentsFolder().getChildFile ("Presets"))
{
    if (! presetsFolder.isDirectory())
        presetsFolder.createDirectory();
}

PresetList::~PresetList() = default;

//==============================================================================
bool PresetList::isPresetFileName (const juce::String& fileName)
{
    // The extension may be in any letter case, so "bass.k417preset" counts. A name that begins
    // with a dot does not, which also rules out a file called just ".K417Preset".
    return fileName.endsWithIgnoreCase (presetExtension) && ! fileName.startsWithChar ('.');
}

juce::File PresetList::pickDefault (const juce::Array<juce::File>& candidates)
{
    // The exact spelling gets a full pass of its own, so "Default" wins over "default" even when
    // it comes later in the list.
    for (const auto& f : candidates)
        if (f.getFileName() == defaultPresetFileName())
            return f;

    for (const auto& f : candidates)
        if (f.getFileName().equalsIgnoreCase (defaultPresetFileName()))
            return f;

    return {};
}

juce::File PresetList::findDefaultPresetFile() const
{
    // A link that leads outside the presets folder is no Default preset, by
    // the same rule that keeps such files out of the preset list.
    const auto exact = presetsFolder.getChildFile (defaultPresetFileName());
    if (exact.existsAsFile())
        return isInsidePresetsFolder (exact) ? exact : juce::File();

    const auto other = findDefaultNameInAnyCase (presetsFolder);
    return other != juce::File() && isInsidePresetsFolder (other) ? other : juce::File();
}

juce::File PresetList::findDefaultNameInAnyCase (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().equalsIgnoreCase (defaultPresetFileName()))
            return entry.getFile();

    return {};
}

juce::Array<juce::File> PresetList::findPresetFiles() const
{
    juce::Array<juce::File> found;
    std::set<std::string> walked;
    collectPresetFiles (presetsFolder, presetsFolder, walked, found);
    return found;
}

//==============================================================================
void PresetList::scanPresetFiles (PresetStateTarget& owner)
{
    if (valueTreeState == nullptr)
        return;

    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (presetsFolder, false, "*", juce::File::findFiles))
        if (isPresetFileName (entry.getFile().getFileName()))
            paths.add (entry.getFile().getFullPathName());

    {
        const juce::ScopedLock lock (owner.getStateLock());
        paths = ensureDefaultPreset (paths);
    }

    juce::Array<juce::File> files;
    for (const auto& p : paths)
        files.add (juce::File::createFileWithoutCheckingPath (p));

    // Read only where a preset of the list may lie, and only a regular file
    // within the size limit: a FIFO or a link to a device never blocks or
    // floods a new instance.
    const auto defaultPreset = pickDefault (files);
    if (defaultPreset == juce::File() || ! isInsidePresetsFolder (defaultPreset))
        return;

    juce::MemoryBlock bytes;
    if (StateBytes::readFileBytes (defaultPreset, bytes))
        owner.loadStateBytes (bytes.getData(), (int) bytes.getSize());
}

juce::StringArray PresetList::ensureDefaultPreset (juce::StringArray presetPaths)
{
    for (const auto& p : presetPaths)
        if (juce::File::createFileWithoutCheckingPath (p).getFileName().equalsIgnoreCase (defaultPresetFileName()))
            return presetPaths;

    // Something else of that name (a folder, say) is neither replaced nor
    // loaded, and the live state stays as it is.
    const auto target = presetsFolder.getChildFile (defaultPresetFileName());
    if (! target.getParentDirectory().isDirectory() || target.exists() || valueTreeState == nullptr)
        return presetPaths;

    // No empty placeholder is created first: the file appears only once it is
    // complete, so a failed write leaves no empty Default behind that would
    // count as present from then on.
    auto& state = valueTreeState->state;
    appendExtra (state, qx_k417_presetname, "Default", undoManager);
    appendExtra (state, qx_k417_wwidth, 765.0, undoManager);
    appendExtra (state, qx_k417_wheight, 562.0, undoManager);

    juce::MemoryBlock bytes;
    StateBytes::write (valueTreeState->copyState(), bytes);
    replaceFileContent (target, bytes);

    presetPaths.add (target.getFullPathName());
    return presetPaths;
}

//==============================================================================
bool PresetList::isInsidePresetsFolder (const juce::File& file) const
{
    return isInsidePresetsTree (presetsFolder, file);
}

juce::File PresetList::getPresetFileForName (const juce::String& relativeName) const
{
    // getChildFile returns an absolute path as it is, ignoring the presets folder, so such names
    // are refused first. The tests for a backslash and a drive letter apply on each platform:
    // "C:\Bass" is refused on macOS too.
    if (relativeName.isEmpty() || juce::File::isAbsolutePath (relativeName) || relativeName.startsWithChar ('\\')
        || (relativeName.length() > 1 && relativeName[1] == ':'))
        return {};

    juce::StringArray parts;
    // Splits at both kinds of separator and compares whole parts, so "Drums/../Bass" is refused
    // while "My..Lead" is allowed.
    parts.addTokens (relativeName, "/\\", {});
    if (parts.contains (".."))
        return {};

    // Reverses what PresetFileOperations::relativePresetName does: "Drums/Kick" leads to
    // Kick.K417Preset in Drums. The file need not exist, so a non-empty answer doesn't mean that
    // there is a preset to load.
    const auto file = presetsFolder.getChildFile (relativeName + presetExtension);
    return isInsidePresetsFolder (file) ? file : juce::File();
}

bool PresetList::hasVisibleSubfolders (const juce::File& folder)
{
    // Hidden folders are recognised by a leading dot or by the file system's own flag, as
    // platforms differ in which they use.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        if (! entry.getFile().getFileName().startsWithChar ('.') && ! entry.isHidden())
            return true;

    return false;
}

bool PresetList::isDefaultPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    // Goes by the name alone, so a Default preset in a sub-folder counts as well.
    return file.getFileNameWithoutExtension().equalsIgnoreCase ("Default");
}

// Saved presets, rewritten notes and the first Default file go through here, so a change to how
// content is replaced affects them alike.
bool PresetList::replaceFileContent (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return replaceFileContentDurably (file, bytes);
}

juce::var PresetList::getDefaultPresetValue (const juce::String& key, const juce::String& childType) const
{
    // The file is looked up anew on each call, so a Default preset that was added or replaced in
    // the meantime is the one used.
    return DefaultPresetFile (findDefaultPresetFile()).getValue (key, childType);
}

bool PresetList::setDefaultPresetValue (const juce::var& value, const juce::String& key, const juce::String& childType,
                                        const juce::var& valueForNewEntry) const
{
    return DefaultPresetFile (findDefaultPresetFile()).setValue (value, key, childType, valueForNewEntry);
}

std::unique_ptr<PresetStore> createPresetStore() { return std::make_unique<PresetList>(); }
