// Real-time factor of the built VST3 bundle as a host plays it: the bundle is
// loaded through JUCE's own VST3 hosting, set through the host's parameters
// and fed blocks of a busy programme signal; each processBlock call is timed
// on the thread's CPU clock. Run on demand, never as part of the tests:
//
//   k417_host_benchmark [bundle ...] [--blocks N] [--runs N] [--double]
//
// The bundle defaults to the one built next to this program; given several
// (an older build and a newer one), it measures them side by side in the
// same run. Prints a plain table on stdout.

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ProgrammeSignal.h"
#include "processor/Identifiers.h"

namespace
{
    constexpr int blockSize = 512;
    constexpr int mainChannels = 2;

    // The plug-in's identifier of each host parameter, from its parameter table.
    struct TableRow
    {
        const char* shortName;
        const char* identifier;
    };

#define K417_HOST_BENCH_ROW(shortName, suffix, ...) { #shortName, "qx_k417_" #shortName #suffix },
    const TableRow tableRows[] = { K417_PARAMETER_TABLE (K417_HOST_BENCH_ROW) };
#undef K417_HOST_BENCH_ROW

    juce::String identifierOf (const char* shortName)
    {
        for (const auto& row : tableRows)
            if (juce::String (row.shortName) == shortName)
                return row.identifier;
        return {};
    }

    // JUCE's VST3 client numbers a parameter by the hash of its identifier
    // with the top bit clear; the host reports that number as the parameter's ID.
    juce::String hostIdOf (const juce::String& identifier)
    {
        return juce::String ((juce::uint32) identifier.hashCode() & 0x7fffffffu);
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const char* shortName)
    {
        const auto wanted = hostIdOf (identifierOf (shortName));
        for (auto* p : plugin.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == wanted)
                    return p;
        return nullptr;
    }

    // Sets a parameter from the text the plug-in shows for the value and
    // checks that it shows that text afterwards.
    bool setText (juce::AudioPluginInstance& plugin, const char* shortName, const juce::String& text)
    {
        auto* p = findParameter (plugin, shortName);
        if (p == nullptr)
        {
            std::fprintf (stderr, "no host parameter with the identifier %s\n", identifierOf (shortName).toRawUTF8());
            return false;
        }
        p->setValueNotifyingHost (p->getValueForText (text));
        const auto shown = p->getCurrentValueAsText();
        if (shown != text)
            std::fprintf (stderr, "warning: %s shows \"%s\", not \"%s\"\n", p->getName (100).toRawUTF8(),
                          shown.toRawUTF8(), text.toRawUTF8());
        return true;
    }

    const juce::StringArray osTexts { "OS :Off", "OS :1", "OS :2", "OS :3" };

    // The heavy setting, everything else left at the fresh instance's defaults.
    bool configure (juce::AudioPluginInstance& plugin, int mode)
    {
        return setText (plugin, "vth", "-10.00") && setText (plugin, "ratio", "5:1")
            && setText (plugin, "rls", "100.0 ms") && setText (plugin, "os", osTexts[mode]);
    }

    double threadCpuSeconds()
    {
        timespec ts {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
    }

    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    struct Options
    {
        std::vector<juce::File> bundles;
        int blocks = 200;
        int runs = 9;
        bool doublePrecision = false;
    };

    // One loaded instance and the host's side of its blocks: the main bus gets
    // the looped signal (or silence), the side-chain bus silence.
    class Player
    {
    public:
        Player (std::unique_ptr<juce::AudioPluginInstance> p, const juce::AudioBuffer<double>& s, bool useDouble)
            : plugin (std::move (p)), signal (s), doublePrecision (useDouble)
        {
            const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
            floats.setSize (channels, blockSize);
            doubles.setSize (channels, blockSize);
            plugin->setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision
                                                            : juce::AudioProcessor::singlePrecision);
        }

        ~Player()
        {
            plugin->releaseResources();
            plugin.reset();
        }

        // Plays one block; returns the CPU seconds processBlock took.
        double play (bool silent) { return doublePrecision ? play (doubles, silent) : play (floats, silent); }

        void playFor (double seconds, bool silent)
        {
            for (int i = 0; i < (int) (seconds * plugin->getSampleRate()) / blockSize; ++i)
                play (silent);
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;

    private:
        template <typename Sample>
        double play (juce::AudioBuffer<Sample>& buffer, bool silent)
        {
            buffer.clear();
            if (position + blockSize > signal.getNumSamples())
                position = 0;
            if (! silent)
                for (int c = 0; c < mainChannels; ++c)
                {
                    auto* out = buffer.getWritePointer (c);
                    const auto* in = signal.getReadPointer (c, position);
                    for (int i = 0; i < blockSize; ++i)
                        out[i] = (Sample) in[i];
                }
            position += blockSize;
            midi.clear();

            const double t0 = threadCpuSeconds();
            plugin->processBlock (buffer, midi);
            return threadCpuSeconds() - t0;
        }

        const juce::AudioBuffer<double>& signal;
        const bool doublePrecision;
        int position = 0;
        juce::AudioBuffer<float> floats;
        juce::AudioBuffer<double> doubles;
        juce::MidiBuffer midi;
    };

    std::unique_ptr<Player> makePlayer (const juce::PluginDescription& description, bool doublePrecision, double rate,
                                        int mode, const juce::AudioBuffer<double>& signal)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, blockSize, error);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "the plug-in did not load: %s\n", error.toRawUTF8());
            return nullptr;
        }

        auto player = std::make_unique<Player> (std::move (instance), signal, doublePrecision);
        player->plugin->prepareToPlay (rate, blockSize);
        if (! configure (*player->plugin, mode))
            return nullptr;
        // The first block hands the values to the processor; the message loop
        // then passes them to the edit controller and the new latency to the host.
        player->play (false);
        pump (100);
        return player;
    }

    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        const auto n = v.size();
        return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
    }

    double minimum (const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end()); }

    double maximum (const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element (v.begin(), v.end()); }

    double nsPerStereoSample (double seconds, int blocks) { return 1.0e9 * seconds / ((double) blocks * blockSize); }

    double realTimeFactor (double seconds, int blocks, double rate)
    {
        return seconds > 0.0 ? (double) blocks * blockSize / rate / seconds : 0.0;
    }

    //==============================================================================
    struct Case
    {
        double rate;
        int mode;
        bool silenceAfterSignal;
    };

    const Case cases[] = {
        { 48000.0, 0, false }, { 48000.0, 1, false }, { 48000.0, 2, false }, { 48000.0, 3, false },
        { 96000.0, 3, false }, { 48000.0, 0, true },  { 48000.0, 3, true },
    };

    // One case of one bundle: its instances, and each run's CPU time (the sum
    // of its processBlock calls).
    //
    // A plain case is settled with ~0.5 s of the signal. Silence after a loud
    // signal is where every state decays towards zero and denormals would
    // slow a stage down: two instances get 2 s of the signal, then the quiet
    // one 5 s of silence; each run then plays, block by block, the signal to
    // the loud one and silence to the quiet one, so machine load affects both
    // alike.
    struct Measurement
    {
        int build = 0;
        Case what {};
        std::unique_ptr<Player> loud, quiet;
        std::vector<double> loudRuns, quietRuns;

        bool setUp (const juce::PluginDescription& description, bool doublePrecision,
                    const juce::AudioBuffer<double>& signal)
        {
            loud = makePlayer (description, doublePrecision, what.rate, what.mode, signal);
            if (loud == nullptr)
                return false;
            if (! what.silenceAfterSignal)
            {
                loud->playFor (0.5, false);
                return true;
            }

            quiet = makePlayer (description, doublePrecision, what.rate, what.mode, signal);
            if (quiet == nullptr)
                return false;
            for (int i = 0; i < (int) (2.0 * what.rate) / blockSize; ++i)
            {
                loud->play (false);
                quiet->play (false);
            }
            quiet->playFor (5.0, true);
            return true;
        }

        void run (int blocks)
        {
            double busy = 0.0, silent = 0.0;
            for (int b = 0; b < blocks; ++b)
            {
                busy += loud->play (false);
                if (quiet != nullptr)
                    silent += quiet->play (true);
            }
            loudRuns.push_back (busy);
            if (quiet != nullptr)
                quietRuns.push_back (silent);
        }
    };

    juce::String buildName (int build) { return juce::String::charToString ((juce::juce_wchar) ('A' + build)); }

    void printSignalRow (const Measurement& m, int blocks)
    {
        const double med = nsPerStereoSample (median (m.loudRuns), blocks);
        const double min = nsPerStereoSample (minimum (m.loudRuns), blocks);
        std::printf ("%-6s %-8d %-8s %8d %12.1f %10.1f %8.2f %14.1f\n", buildName (m.build).toRawUTF8(),
                     (int) m.what.rate, osTexts[m.what.mode].toRawUTF8(), m.loud->plugin->getLatencySamples(), med, min,
                     min > 0.0 ? med / min : 0.0, realTimeFactor (median (m.loudRuns), blocks, m.what.rate));
    }

    // Each run's ratio is its silent CPU time over its signal CPU time.
    void printSilenceRow (const Measurement& m, int blocks)
    {
        std::vector<double> ratios;
        for (size_t r = 0; r < m.loudRuns.size(); ++r)
            ratios.push_back (m.loudRuns[r] > 0.0 ? m.quietRuns[r] / m.loudRuns[r] : 0.0);

        std::printf ("%-6s %-8d %-8s %12.1f %10.1f %12.1f %9.2f %6.2f-%-6.2f %14.1f\n", buildName (m.build).toRawUTF8(),
                     (int) m.what.rate, osTexts[m.what.mode].toRawUTF8(),
                     nsPerStereoSample (median (m.quietRuns), blocks),
                     nsPerStereoSample (minimum (m.quietRuns), blocks), nsPerStereoSample (median (m.loudRuns), blocks),
                     median (ratios), minimum (ratios), maximum (ratios),
                     realTimeFactor (median (m.quietRuns), blocks, m.what.rate));
    }

    // Every case of every bundle is set up first; then each round gives every
    // one of them one run, so a slow minute of a shared machine falls on all
    // cases and all builds alike.
    int runAll (const Options& options)
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        std::printf ("builds:\n");
        for (int b = 0; b < (int) options.bundles.size(); ++b)
        {
            const auto& bundle = options.bundles[(size_t) b];
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, bundle.getFullPathName());
            if (found.isEmpty())
            {
                std::fprintf (stderr, "no VST3 plug-in found in %s\n", bundle.getFullPathName().toRawUTF8());
                return 1;
            }
            std::printf ("  %s  %s %s, %s\n", buildName (b).toRawUTF8(), found[0]->name.toRawUTF8(),
                         found[0]->version.toRawUTF8(), bundle.getFullPathName().toRawUTF8());
            descriptions.add (found.removeAndReturn (0));
        }
        std::printf ("%s precision, stereo, blocks of %d, %d blocks per run, %d runs per case, "
                     "CPU time of the calling thread\n",
                     options.doublePrecision ? "double" : "single", blockSize, options.blocks, options.runs);
        std::printf ("setting: Vth -10.00, Ratio 5:1, Release 100.0 ms, the rest at its default\n\n");
        std::fflush (stdout);

        const auto signal48 = ProgrammeSignal::make (48000.0, mainChannels);
        const auto signal96 = ProgrammeSignal::make (96000.0, mainChannels);

        std::vector<Measurement> measurements;
        for (const auto& what : cases)
            for (int b = 0; b < descriptions.size(); ++b)
            {
                Measurement m;
                m.build = b;
                m.what = what;
                if (! m.setUp (*descriptions[b], options.doublePrecision, what.rate > 48000.0 ? signal96 : signal48))
                    return 1;
                measurements.push_back (std::move (m));
            }
        pump (200);

        for (int r = 0; r < options.runs; ++r)
            for (auto& m : measurements)
                m.run (options.blocks);
        pump (200);

        std::printf ("signal: ns per stereo sample; spread = median / min; RTF = real-time factor of the median run\n");
        std::printf ("%-6s %-8s %-8s %8s %12s %10s %8s %14s\n", "build", "rate", "OS", "latency", "median ns", "min ns",
                     "spread", "RTF (median)");
        for (const auto& m : measurements)
            if (! m.what.silenceAfterSignal)
                printSignalRow (m, options.blocks);

        std::printf ("\nsilence after signal (2 s of signal, 5 s of silence, then silence; a second instance "
                     "plays the signal block by block beside it)\n");
        std::printf ("%-6s %-8s %-8s %12s %10s %12s %9s %13s %14s\n", "build", "rate", "OS", "silence ns", "min ns",
                     "signal ns", "sil/sig", "(min-max)", "RTF (median)");
        for (const auto& m : measurements)
            if (m.what.silenceAfterSignal)
                printSilenceRow (m, options.blocks);
        return 0;
    }

    juce::File defaultBundle()
    {
        // The binary sits in <bundle>/Contents/x86_64-linux.
        return juce::File (K417_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    }

    // Accepts the bundle folder itself or any path inside it.
    juce::File bundleOf (const juce::File& given)
    {
        for (auto f = given; f.getFullPathName().length() > 1; f = f.getParentDirectory())
            if (f.getFileExtension() == ".vst3")
                return f;
        return given;
    }

    int usage()
    {
        std::fprintf (stderr, "usage: k417_host_benchmark [bundle.vst3 ...] [--blocks N] [--runs N] [--double]\n");
        return 2;
    }
}

int main (int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if ((arg == "--blocks" || arg == "--runs") && i + 1 < argc)
        {
            const int n = std::atoi (argv[++i]);
            if (n <= 0)
                return usage();
            (arg == "--blocks" ? options.blocks : options.runs) = n;
        }
        else if (arg == "--double")
            options.doublePrecision = true;
        else if (! arg.empty() && arg[0] != '-')
            options.bundles.push_back (bundleOf (juce::File::getCurrentWorkingDirectory().getChildFile (arg)));
        else
            return usage();
    }
    if (options.bundles.empty())
        options.bundles.push_back (defaultBundle());

    for (const auto& bundle : options.bundles)
        if (! bundle.isDirectory())
        {
            std::fprintf (stderr, "no bundle at %s\n", bundle.getFullPathName().toRawUTF8());
            return 1;
        }

    // The plug-in makes its presets folder in the user's documents: a
    // temporary home keeps it out of the real one.
    char pattern[] = "/tmp/k417-host-bench-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home == nullptr)
        return 1;
    const std::string h = home;
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (h + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (h + "/.cache").c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = runAll (options);
    }

    juce::File (home).deleteRecursively();
    return result;
}
