/*
 * Looks at links in place with lstat, or resolves them into normal paths compared part by part.
 */
#include "processor/PresetPaths.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

bool PresetPaths::somethingAt (const juce::File& f)
{
    struct stat s
    {
    };
    return f.getFullPathName().isNotEmpty() && ::lstat (f.getFullPathName().toRawUTF8(), &s) == 0;
}

fs::path PresetPaths::resolvedPath (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    std::error_code error;
    auto resolved = fs::weakly_canonical (fs::path (file.getFullPathName().toStdString()), error);
    // The empty path returned on an error makes isAtOrBelow answer false.
    return error ? fs::path() : resolved.lexically_normal();
}

bool PresetPaths::isAtOrBelow (const fs::path& inner, const fs::path& outer, bool allowEqual)
{
    if (inner.empty() || outer.empty())
        return false;

    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o)
    {
        // "/a/" ends in an empty part, which would never match the "b" of "/a/b".
        if (o->empty() && std::next (o) == outer.end())
            break; // a trailing separator
        if (i == inner.end() || *i != *o)
            return false;
        ++i;
    }

    // For outer "/a", inner "/a/b" has "b" left; "/a/" has only an empty part, so it counts as
    // equal.
    const auto below = i != inner.end() && ! i->empty();
    return below || allowEqual;
}
