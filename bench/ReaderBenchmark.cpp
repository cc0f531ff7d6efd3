// The untrusted readers at their limits: for each reader (host chunk, preset
// file, Default preset, global settings, presets settings with the
// favourites) the hostile inputs that cost it most within the limits, as a
// damaged or crafted host project, preset or settings file would bring them,
// each the largest of its form that is still accepted, and the same form at
// the byte limit, which is refused. Every input is built in memory or in a
// temporary home folder; HOME and the XDG folders point there while this runs.
#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include "browser/MListBoxModel.h"
#include "processor/CheckedXml.h"
#include "processor/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsFile.h"
#include "processor/StateBytes.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
    const juce::String header { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " };

    juce::MemoryBlock stateBytes (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // The n parts part (0) to part (n - 1), one after the other.
    juce::String joined (int n, const std::function<juce::String (int)>& part)
    {
        juce::StringArray parts;
        parts.ensureStorageAllocated (n);
        for (int i = 0; i < n; ++i)
            parts.add (part (i));
        return parts.joinIntoString ({});
    }

    juce::String repeated (const juce::String& s, int n)
    {
        return joined (n, [&s] (int) { return s; });
    }

    bool accepted (const juce::MemoryBlock& b) { return StateBytes::read (b.getData(), (int) b.getSize()) != nullptr; }

    // A hostile state of a size n.
    struct StateForm
    {
        const char* name;
        std::function<juce::String (int)> text;
    };

    const StateForm stateForms[] = {
        // JUCE's parser reallocated the value for every entity.
        { "note of &lt;",
          [] (int n)
          { return "<K417><EXTRA id=\"qx_k417_presetnote\" value=\"" + repeated ("&lt;", n) + "\"/></K417>"; } },
        // Written back as "&quot;", six bytes each: the largest save is checked.
        { "root attribute of quotes", [] (int n) { return "<K417 a='" + repeated ("\"", n) + "'/>"; } },
        // JUCE made an element of every text section and removed them one by one.
        { "elements and text sections",
          [] (int n) { return "<K417>" + repeated ("<X/><![CDATA[x]]>text &amp; more", n) + "</K417>"; } },
        // Searched for in a list for every one set, in the element and in the value tree.
        { "attributes on one element",
          [] (int n)
          {
              return "<K417"
                  + joined (n, [] (int i) { return " a" + juce::String (i) + "=\"" + juce::String (i) + "\""; }) + "/>";
          } },
        // Every new name goes into JUCE's process-wide sorted pool of names.
        { "distinct names",
          [] (int n)
          {
              return "<K417>"
                  + joined (n, [] (int i) { return "<E" + juce::String (i) + " n" + juce::String (i) + "=\"1\"/>"; })
                  + "</K417>";
          } },
        // The deepest nesting, as often as it fits.
        { "nesting 32 deep",
          [] (int n) { return "<K417>" + repeated (repeated ("<a>", 31) + repeated ("</a>", 31), n) + "</K417>"; } },
    };

    // The largest size accepted (setup only, never timed).
    int largestAccepted (const StateForm& form)
    {
        int low = 1, high = 1;
        while (accepted (stateBytes (header + form.text (high))))
            low = high, high *= 2;
        while (high - low > 1)
        {
            const int mid = (low + high) / 2;
            (accepted (stateBytes (header + form.text (mid))) ? low : high) = mid;
        }
        return low;
    }

    // The same form as large as the byte limit allows: it passes the check
    // of the text and is refused only once its largest save is checked.
    int atTheByteLimit (const StateForm& form)
    {
        const auto fits = [&form] (int n)
        { return header.getNumBytesAsUTF8() + form.text (n).getNumBytesAsUTF8() <= ReaderLimits::maximumStateBytes; };
        int low = 1, high = 1;
        while (fits (high))
            low = high, high *= 2;
        while (high - low > 1)
        {
            const int mid = (low + high) / 2;
            (fits (mid) ? low : high) = mid;
        }
        return low;
    }

    juce::MemoryBlock stateOf (const StateForm& form, bool refused, benchmark::State& state)
    {
        const int n = refused ? atTheByteLimit (form) : largestAccepted (form);
        const auto bytes = stateBytes (header + form.text (n));
        if (accepted (bytes) == refused)
            state.SkipWithError ("the input is not what it should be");
        state.counters["n"] = n;
        state.counters["KB"] = (double) bytes.getSize() / 1024.0;
        state.SetLabel (juce::String (form.name + juce::String (refused ? " (refused)" : "")).toStdString());
        return bytes;
    }

    std::unique_ptr<PluginProcessor> makeProcessor()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto p = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    juce::File defaultPresetFile (PluginProcessor& p)
    {
        return p.getPresetList().getPresetsFolder().getChildFile ("Default.K417Preset");
    }

    //==============================================================================
    // The host's restore of a chunk (setStateInformation), also the A/B switch.
    void HostChunk (benchmark::State& state)
    {
        const auto& form = stateForms[state.range (0)];
        const auto bytes = stateOf (form, state.range (1) != 0, state);
        auto p = makeProcessor();
        for (auto _ : state)
            p->setStateInformation (bytes.getData(), (int) bytes.getSize());
    }

    // A preset loaded from the browser: the file read within the limit, then restored.
    void PresetFile (benchmark::State& state)
    {
        const auto& form = stateForms[state.range (0)];
        const auto bytes = stateOf (form, state.range (1) != 0, state);
        auto p = makeProcessor();
        const auto file = p->getPresetList().getPresetsFolder().getChildFile ("Hostile.K417Preset");
        file.replaceWithData (bytes.getData(), bytes.getSize());
        for (auto _ : state)
        {
            juce::MemoryBlock read;
            StateBytes::readFileBytes (file, read);
            benchmark::DoNotOptimize (p->loadStateBytes (read.getData(), (int) read.getSize()));
        }
        file.deleteFile();
    }

    // Every new instance loads the Default preset in its constructor; the
    // whole construction is timed, the ordinary Default preset for comparison.
    void DefaultPresetConstruction (benchmark::State& state)
    {
        auto first = makeProcessor();
        const auto file = defaultPresetFile (*first);
        juce::MemoryBlock ordinary;
        file.loadFileAsData (ordinary);

        const bool hostile = state.range (0) >= 0;
        if (hostile)
        {
            const auto bytes = stateOf (stateForms[state.range (0)], state.range (1) != 0, state);
            file.replaceWithData (bytes.getData(), bytes.getSize());
        }
        else
        {
            state.SetLabel ("the ordinary Default preset");
        }

        for (auto _ : state)
            benchmark::DoNotOptimize (makeProcessor());

        file.replaceWithData (ordinary.getData(), ordinary.getSize());
    }

    // Every open panel reads the label switch from the Default preset every 500 ms.
    void DefaultPresetEntry (benchmark::State& state)
    {
        auto p = makeProcessor();
        const auto file = defaultPresetFile (*p);
        juce::MemoryBlock ordinary;
        file.loadFileAsData (ordinary);
        const auto bytes = stateOf (stateForms[state.range (0)], state.range (1) != 0, state);
        file.replaceWithData (bytes.getData(), bytes.getSize());

        for (auto _ : state)
            benchmark::DoNotOptimize (p->getDefaultPresetValue ("qx_k417_glbl_btn", extraTypeName));

        file.replaceWithData (ordinary.getData(), ordinary.getSize());
    }

    void stateArguments (benchmark::internal::Benchmark* b)
    {
        for (int form = 0; form < (int) std::size (stateForms); ++form)
            for (int refused : { 0, 1 })
                b->Args ({ form, refused });
    }

    void defaultConstructionArguments (benchmark::internal::Benchmark* b)
    {
        b->Args ({ -1, 0 });
        stateArguments (b);
    }

    //==============================================================================
    juce::String settingsText (const juce::StringArray& entries)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + entries.joinIntoString ({})
            + "</PROPERTIES>\n";
    }

    juce::String valueEntry (const juce::String& name, const juce::String& value)
    {
        return "  <VALUE name=\"" + name + "\" val=\"" + value + "\"/>\n";
    }

    // The most of a unit that fits into the settings byte limit beside the rest.
    int unitsThatFit (const juce::String& unit, size_t rest)
    {
        return (int) ((ReaderLimits::maximumSettingsBytes - rest) / unit.getNumBytesAsUTF8());
    }

    struct SettingsForm
    {
        const char* name;
        std::function<juce::String()> text;
        bool accepted;
    };

    const SettingsForm globalForms[] = {
        { "as many keys as allowed, each as long as allowed, and a value of entities to the byte limit",
          []
          {
              juce::StringArray entries { valueEntry ("iometer_mode", "2") };
              for (int i = 1; i < ReaderLimits::maximumSettingsKeys - 1; ++i)
                  entries.add (valueEntry (
                      repeated ("k", ReaderLimits::maximumSettingsKeyBytes - 5) + juce::String (10000 + i), "1"));
              const auto rest = (size_t) settingsText (entries).getNumBytesAsUTF8() + 100;
              entries.add (valueEntry ("other", repeated ("&lt;", unitsThatFit ("&lt;", rest))));
              return settingsText (entries);
          },
          true },
        { "one key too many, the rest as above",
          []
          {
              juce::StringArray entries { valueEntry ("iometer_mode", "2") };
              for (int i = 0; i < ReaderLimits::maximumSettingsKeys; ++i)
                  entries.add (valueEntry (
                      repeated ("k", ReaderLimits::maximumSettingsKeyBytes - 5) + juce::String (10000 + i), "1"));
              const auto rest = (size_t) settingsText (entries).getNumBytesAsUTF8() + 100;
              entries.add (valueEntry ("other", repeated ("&lt;", unitsThatFit ("&lt;", rest))));
              return settingsText (entries);
          },
          false },
        { "4094 keys of 955 bytes (beyond the byte limit)",
          []
          {
              juce::StringArray entries;
              for (int i = 0; i < 4094; ++i)
                  entries.add (valueEntry (repeated ("k", 950) + juce::String (10000 + i), ""));
              return settingsText (entries);
          },
          false },
    };

    // The global settings file, read by the first instance of every process.
    void GlobalSettingsRead (benchmark::State& state)
    {
        const auto& form = globalForms[state.range (0)];
        const auto file = GlobalSettings::getSettingsFile();
        file.getParentDirectory().createDirectory();
        const auto text = form.text();
        file.replaceWithText (text);
        if (SettingsFile::read (file).has_value() != form.accepted)
            state.SkipWithError ("the input is not what it should be");
        state.counters["KB"] = (double) text.getNumBytesAsUTF8() / 1024.0;
        state.SetLabel (form.name);

        for (auto _ : state)
            GlobalSettings::readFromFile();

        file.deleteFile();
        GlobalSettings::ioMeterMode = 1;
        GlobalSettings::helpBarOn = 0;
    }

    // Distinct favourites, the number i in each, as many as fit in the byte
    // limit (or one more).
    juce::String favouritesText (const std::function<juce::String (int)>& path, bool beyond)
    {
        juce::StringArray paths;
        size_t bytes = settingsText ({ valueEntry (MListBoxModel::favouritesKey, {}) }).getNumBytesAsUTF8();
        for (int i = 0;; ++i)
        {
            const auto p = path (i);
            bytes += p.getNumBytesAsUTF8() + 5; // and "&#10;"
            if (bytes > ReaderLimits::maximumSettingsBytes)
            {
                if (beyond)
                    paths.add (p);
                break;
            }
            paths.add (p);
        }
        return settingsText ({ valueEntry (MListBoxModel::favouritesKey, paths.joinIntoString ("&#10;")) });
    }

    const SettingsForm presetsForms[] = {
        { "the most lines: the shortest distinct paths to the byte limit",
          [] { return favouritesText ([] (int i) { return juce::String (i); }, false); }, true },
        { "the most entities: paths of Japanese names to the byte limit",
          [] {
              return favouritesText ([] (int i) { return "/&#12354;&#12356;&#12358;&#12360;" + juce::String (i); },
                                     false);
          },
          true },
        { "4000 distinct favourites of 250 bytes",
          []
          {
              juce::StringArray paths;
              for (int i = 0; i < 4000; ++i)
                  paths.add ("/home/user/Documents/Quorix/K417 VRT Tavro/Presets/" + repeated ("Folder ", 20)
                             + "/&#12354;&#12356; Preset " + juce::String (i) + ".K417Preset");
              return settingsText ({ valueEntry (MListBoxModel::favouritesKey, paths.joinIntoString ("&#10;")) });
          },
          true },
        { "the shortest distinct paths, one beyond the byte limit",
          [] { return favouritesText ([] (int i) { return juce::String (i); }, true); }, false },
    };

    // The browser reads the favourites when it opens, and again before every
    // change (a star, a rename, a move) is written.
    void PresetsSettingsRead (benchmark::State& state)
    {
        const auto& form = presetsForms[state.range (0)];
        const auto file = getPresetsSettingsFile();
        file.getParentDirectory().createDirectory();
        const auto text = form.text();
        file.replaceWithText (text);
        if (SettingsFile::read (file).has_value() != form.accepted)
            state.SkipWithError ("the input is not what it should be");
        state.counters["KB"] = (double) text.getNumBytesAsUTF8() / 1024.0;
        state.SetLabel (form.name);

        int favourites = 0;
        for (auto _ : state)
        {
            auto settings = SettingsFile::open (file, makePresetsSettingsOptions());
            MListBoxModel model;
            model.settings = settings.get();
            model.loadFavourites();
            favourites = model.favourites.size();
            model.settings = nullptr;
        }
        state.counters["favourites"] = favourites;
        file.deleteFile();
    }

    void settingsArguments (benchmark::internal::Benchmark* b, int count)
    {
        for (int form = 0; form < count; ++form)
            b->Arg (form);
    }
}

BENCHMARK (HostChunk)->Apply (stateArguments)->Unit (benchmark::kMillisecond);
BENCHMARK (PresetFile)->Apply (stateArguments)->Unit (benchmark::kMillisecond);
BENCHMARK (DefaultPresetConstruction)->Apply (defaultConstructionArguments)->Unit (benchmark::kMillisecond);
BENCHMARK (DefaultPresetEntry)->Apply (stateArguments)->Unit (benchmark::kMillisecond);
BENCHMARK (GlobalSettingsRead)
    ->Apply ([] (benchmark::internal::Benchmark* b) { settingsArguments (b, (int) std::size (globalForms)); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (PresetsSettingsRead)
    ->Apply ([] (benchmark::internal::Benchmark* b) { settingsArguments (b, (int) std::size (presetsForms)); })
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // A throw-away home: the readers' files are written there, never in the user's.
    std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("k417-reader-bench-XXXXXX")
                              .getFullPathName()
                              .toStdString();
    const char* home = mkdtemp (pattern.data());
    if (home == nullptr)
        return 1;
    const std::string h (home);
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (h + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (h + "/.cache").c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", (h + "/Documents").c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    juce::File (juce::String (home)).deleteRecursively();
    return result;
}
