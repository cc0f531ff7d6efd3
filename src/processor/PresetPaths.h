#pragma once

#include <JuceHeader.h>
#include <filesystem>

// The path checks the preset file flows share: whether anything stands at a
// path, and whether one resolved path lies inside another.
namespace PresetPaths
{
    // Anything at the path, a dangling symbolic link included.
    bool somethingAt (const juce::File& f);

    // The path with its links and dot entries resolved as far as they exist;
    // empty for an empty file or when it can't be resolved.
    std::filesystem::path resolvedPath (const juce::File& file);

    // inner is outer (when allowEqual) or lies below it; both resolved.
    bool isAtOrBelow (const std::filesystem::path& inner, const std::filesystem::path& outer, bool allowEqual);
}
