// Listing speed of the preset browser: a folder of 5,000 presets (listing,
// filtering and sorting) and favourites mode with 1,000 favourites, plus the
// painting of one screen of rows as a scroll step does it.
#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include "browser/MListBoxModel.h"
#include "processor/Identifiers.h"

namespace
{
    // Both disk benchmarks get a folder of their own under one shared parent in the temp
    // directory.
    juce::File benchFolder (const juce::String& name)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("k417-bench")
            .getChildFile (name);
    }

    // Files with scattered names, created once per run.
    juce::StringArray makePresets (const juce::File& folder, int count, int subFolders)
    {
        // Clears what an interrupted run may have left, so the folder holds exactly the files made
        // below.
        folder.deleteRecursively();
        // The fixed seed gives the same names on every run, which keeps timings comparable.
        juce::Random random (417);
        juce::StringArray paths;
        for (int i = 0; i < count; ++i)
        {
            // With 1,000 files and 20 subfolders each gets 50, and file 23 lands in "Folder 3". A
            // count of 0 puts everything in the folder itself and never reaches the modulo, which
            // would divide by zero.
            auto dir = subFolders > 0 ? folder.getChildFile ("Folder " + juce::String (i % subFolders)) : folder;
            dir.createDirectory();
            // The random prefix makes name order differ from creation order, so sorting has work
            // to do; the index keeps names unique even if a prefix repeats.
            const auto name = juce::String::toHexString (random.nextInt64()) + " Preset " + juce::String (i);
            const auto file = dir.getChildFile (name + presetExtension);
            file.replaceWithText ("x");
            paths.add (file.getFullPathName());
        }
        return paths;
    }

    void FolderOf5000Presets (benchmark::State& state)
    {
        const auto folder = benchFolder ("folder");
        // Creating the files stays outside the timed loop.
        makePresets (folder, 5000, 0);
        MListBoxModel model;
        model.presetsRoot = folder.getParentDirectory();
        for (auto _ : state)
        {
            model.refresh (folder);
            benchmark::DoNotOptimize (model.files.size());
        }
        state.counters["rows"] = (double) model.getNumRows();
        folder.deleteRecursively();
    }

    void SortOf5000Paths (benchmark::State& state)
    {
        juce::Random random (7);
        juce::StringArray paths;
        for (int i = 0; i < 5000; ++i)
            paths.add ("/presets/" + juce::String::toHexString (random.nextInt64()) + presetExtension);
        for (auto _ : state)
            benchmark::DoNotOptimize (sortPresetPaths (paths).size());
    }

    void FavouritesModeWith1000 (benchmark::State& state)
    {
        const auto folder = benchFolder ("favourites");
        MListBoxModel model;
        model.favourites = makePresets (folder, 1000, 20);
        for (auto _ : state)
        {
            model.setFavouritesMode (true);
            benchmark::DoNotOptimize (model.files.size());
        }
        state.counters["rows"] = (double) model.getNumRows();
        folder.deleteRecursively();
    }

    // One screen of the list (11 rows of 21 pixels in a 459-pixel-wide list).
    void PaintOneScreenOfRows (benchmark::State& state)
    {
        MListBoxModel model;
        for (int i = 0; i < 5000; ++i)
            model.files.add ("/presets/Preset number " + juce::String (i) + presetExtension);
        // Marks rows 0, 5, 10 up to 4995, so any 11 consecutive rows hold two or three favourites.
        for (int i = 0; i < 1000; ++i)
            model.favourites.add (model.files[i * 5]);

        // One row high: each row is painted over the previous one.
        juce::Image image (juce::Image::ARGB, 459, 21, true);
        int first = 0;
        for (auto _ : state)
        {
            for (int row = first; row < first + 11; ++row)
            {
                juce::Graphics g (image);
                model.paintListBoxItem (row, g, 459, 21, row == first);
            }
            // Moves on 7 rows, so successive screens share 4. The start stays at or below 4979,
            // which makes 4989 the highest row painted, inside the 5,000 entries.
            first = (first + 7) % 4980;
        }
    }
}

BENCHMARK (FolderOf5000Presets)->Unit (benchmark::kMillisecond);
BENCHMARK (SortOf5000Paths)->Unit (benchmark::kMillisecond);
BENCHMARK (FavouritesModeWith1000)->Unit (benchmark::kMillisecond);
BENCHMARK (PaintOneScreenOfRows)->Unit (benchmark::kMicrosecond);
