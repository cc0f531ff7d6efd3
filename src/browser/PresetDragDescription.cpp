/*
 * Turns paths into tagged dynamic objects for a drag and reads them back, with makers and parsers
 * sharing keys and kind strings that must change together.
 */
#include "browser/PresetDragDescription.h"

namespace
{
    const juce::Identifier kindKey { "kind" }, pathKey { "path" }, pathsKey { "paths" };

    // A relative path gives an empty File, as juce::File would assert on it in debug builds.
    juce::File absoluteFile (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }
}

juce::var PresetDragDescription::makeDirDrag (const juce::String& folderPath)
{
    auto* object = new juce::DynamicObject();
    object->setProperty (kindKey, "dir");
    object->setProperty (pathKey, folderPath);
    // The var holds a counted reference, so the object is freed with its last var.
    return juce::var (object);
}

juce::var PresetDragDescription::makeFilesDrag (const juce::StringArray& presetPaths)
{
    juce::Array<juce::var> paths;
    for (const auto& p : presetPaths)
        paths.add (p);

    auto* object = new juce::DynamicObject();
    object->setProperty (kindKey, "files");
    object->setProperty (pathsKey, paths);
    return juce::var (object);
}

bool PresetDragDescription::parseDirDrag (const juce::var& description, juce::File& folder)
{
    auto* object = description.getDynamicObject();
    if (object == nullptr || object->getProperty (kindKey).toString() != "dir")
        return false;

    folder = absoluteFile (object->getProperty (pathKey).toString());
    return true;
}

bool PresetDragDescription::parseFilesDrag (const juce::var& description, juce::Array<juce::File>& files)
{
    auto* object = description.getDynamicObject();
    if (object == nullptr || object->getProperty (kindKey).toString() != "files")
        return false;

    // Cleared only once the kind matches; a description of another kind leaves the caller's list
    // untouched.
    files.clear();
    if (const auto* paths = object->getProperty (pathsKey).getArray())
        for (const auto& p : *paths)
            files.add (absoluteFile (p.toString()));

    // Relative entries count too: the single path "a.txt" yields one empty File and true.
    return ! files.isEmpty();
}
