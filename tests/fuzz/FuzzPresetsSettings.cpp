// The presets settings file of any content, as the preset browser reads its
// favourites and writes them at every star click, rename and move. A file the
// reader refuses is left alone. Otherwise after every change the file either
// reads back to the browser's favourites or, when they would be beyond the
// reader's limits, holds the favourites it held before.

#include "FuzzSupport.h"
#include "LargestOwnEntries.h"
#include "browser/MListBoxModel.h"
#include "processor/SettingsFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
    [[noreturn]] void fail (const char* what, const juce::StringArray& expected, const juce::StringArray& found)
    {
        std::fprintf (stderr, "%s\nexpected:\n%s\nfound:\n%s\n", what, expected.joinIntoString ("\n").toRawUTF8(),
                      found.joinIntoString ("\n").toRawUTF8());
        std::abort();
    }

    // The favourites a fresh browser reads from the file.
    juce::StringArray onDisk()
    {
        auto settings = SettingsFile::open (getPresetsSettingsFile(), makePresetsSettingsOptions());
        if (settings == nullptr)
            fail ("the file written by the browser is refused", {}, {});
        MListBoxModel model;
        model.settings = settings.get();
        model.loadFavourites();
        return model.favourites;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzSupport::setUpEnvironment();
    const auto file = getPresetsSettingsFile();
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data, size))
        return 0;

    auto settings = SettingsFile::open (file, makePresetsSettingsOptions());
    if (settings == nullptr)
        return 0; // the browser neither reads nor writes it

    MListBoxModel model;
    model.settings = settings.get();
    model.loadFavourites();

    const auto first = model.favourites.isEmpty() ? juce::String ("/p/A.K417Preset") : model.favourites[0];
    const std::function<void()> changes[] = {
        [&] { model.addFavourite ("/p/" + LargestOwnEntries::presetName() + ".K417Preset"); },
        [&] { model.addFavourite ("/p/B.K417Preset"); },
        [&] { model.removeFavourite (first); },
        [&] { model.moveFavourites (juce::File ("/p"), juce::File ("/q/r")); },
    };

    auto previous = onDisk();
    for (const auto& change : changes)
    {
        change();
        const auto found = onDisk();
        if (found != model.favourites && found != previous)
            fail ("the favourites read back are neither the browser's nor those before", model.favourites, found);
        previous = found;
    }

    return 0;
}
