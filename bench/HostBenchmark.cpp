// Real-time factor of the built VST3 bundle as a host plays it: the bundle is
// loaded through JUCE's own VST3 hosting, set through the host's parameters
// and fed blocks of a busy programme signal; each processBlock call is timed
// on the thread's CPU clock. Run on demand, never as part of the tests:
//
//   k417_host_benchmark [bundle] [--blocks N] [--runs N] [--double]
//
// The bundle defaults to the one built next to this program. Prints a plain
// table on stdout.

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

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

    // A busy programme-like signal: three tones under a moving envelope plus
    // a little noise, peaking around -6 dBFS. Four seconds, looped. The same
    // signal as the engine benchmark's.
    juce::AudioBuffer<double> makeSignal (double rate)
    {
        const int length = (int) (4.0 * rate);
        juce::AudioBuffer<double> signal (mainChannels, length);
        juce::Random random (417);
        constexpr double twoPi = juce::MathConstants<double>::twoPi;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double envelope = 0.55 + 0.45 * std::sin (twoPi * 1.7 * t);
            const double tones = 0.25 * std::sin (twoPi * 110.0 * t) + 0.15 * std::sin (twoPi * 440.0 * t)
                + 0.08 * std::sin (twoPi * 1830.0 * t);
            for (int c = 0; c < mainChannels; ++c)
                signal.setSample (c, i,
                                  envelope * tones * (c == 0 ? 1.0 : 0.9) + 0.01 * (2.0 * random.nextDouble() - 1.0));
        }
        return signal;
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
        juce::File bundle;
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

    std::unique_ptr<Player> makePlayer (const Options& options, double rate, int mode,
                                        const juce::AudioBuffer<double>& signal)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, options.bundle.getFullPathName());
        if (found.isEmpty())
        {
            std::fprintf (stderr, "no VST3 plug-in found in %s\n", options.bundle.getFullPathName().toRawUTF8());
            return nullptr;
        }

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "the plug-in did not load: %s\n", error.toRawUTF8());
            return nullptr;
        }

        auto player = std::make_unique<Player> (std::move (instance), signal, options.doublePrecision);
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
    // A case: ~0.5 s of settling, then runs of N blocks, each run's CPU time
    // the sum of its processBlock calls.
    bool runSignalCase (const Options& options, double rate, int mode)
    {
        const auto signal = makeSignal (rate);
        auto player = makePlayer (options, rate, mode, signal);
        if (player == nullptr)
            return false;

        player->playFor (0.5, false);
        pump (100);

        std::vector<double> runs;
        for (int r = 0; r < options.runs; ++r)
        {
            double seconds = 0.0;
            for (int b = 0; b < options.blocks; ++b)
                seconds += player->play (false);
            runs.push_back (seconds);
        }

        const double med = nsPerStereoSample (median (runs), options.blocks);
        const double min = nsPerStereoSample (minimum (runs), options.blocks);
        std::printf ("%-8d %-8s %8d %12.1f %10.1f %8.2f %14.1f\n", (int) rate, osTexts[mode].toRawUTF8(),
                     player->plugin->getLatencySamples(), med, min, min > 0.0 ? med / min : 0.0,
                     realTimeFactor (median (runs), options.blocks, rate));
        std::fflush (stdout);
        return true;
    }

    // Silence after a loud signal, where every state decays towards zero and
    // denormals would slow a stage down. Two instances with the same setting:
    // both get 2 s of the signal, then one gets 5 s of silence; then, block
    // by block, one keeps getting the signal and the other silence, so machine
    // load affects both alike. Each run's ratio is its silent CPU time over
    // its signal CPU time.
    bool runSilenceCase (const Options& options, double rate, int mode)
    {
        const auto signal = makeSignal (rate);
        auto loud = makePlayer (options, rate, mode, signal);
        auto quiet = makePlayer (options, rate, mode, signal);
        if (loud == nullptr || quiet == nullptr)
            return false;

        for (int i = 0; i < (int) (2.0 * rate) / blockSize; ++i)
        {
            loud->play (false);
            quiet->play (false);
        }
        quiet->playFor (5.0, true);
        pump (100);

        std::vector<double> silentRuns, signalRuns, ratios;
        for (int r = 0; r < options.runs; ++r)
        {
            double silent = 0.0, busy = 0.0;
            for (int b = 0; b < options.blocks; ++b)
            {
                busy += loud->play (false);
                silent += quiet->play (true);
            }
            silentRuns.push_back (silent);
            signalRuns.push_back (busy);
            ratios.push_back (busy > 0.0 ? silent / busy : 0.0);
        }

        std::printf ("%-8d %-8s %12.1f %10.1f %12.1f %9.2f %6.2f-%-6.2f %14.1f\n", (int) rate,
                     osTexts[mode].toRawUTF8(), nsPerStereoSample (median (silentRuns), options.blocks),
                     nsPerStereoSample (minimum (silentRuns), options.blocks),
                     nsPerStereoSample (median (signalRuns), options.blocks), median (ratios), minimum (ratios),
                     maximum (ratios), realTimeFactor (median (silentRuns), options.blocks, rate));
        std::fflush (stdout);
        return true;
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
        std::fprintf (stderr, "usage: k417_host_benchmark [bundle.vst3] [--blocks N] [--runs N] [--double]\n");
        return 2;
    }

    int runAll (const Options& options)
    {
        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, options.bundle.getFullPathName());
            if (found.isEmpty())
            {
                std::fprintf (stderr, "no VST3 plug-in found in %s\n", options.bundle.getFullPathName().toRawUTF8());
                return 1;
            }
            std::printf ("%s %s from %s\n", found[0]->name.toRawUTF8(), found[0]->version.toRawUTF8(),
                         options.bundle.getFullPathName().toRawUTF8());
        }
        std::printf ("%s precision, stereo, blocks of %d, %d blocks per run, %d runs per case, "
                     "CPU time of the calling thread\n",
                     options.doublePrecision ? "double" : "single", blockSize, options.blocks, options.runs);
        std::printf ("setting: Vth -10.00, Ratio 5:1, Release 100.0 ms, the rest at its default\n\n");

        std::printf ("signal: ns per stereo sample; spread = median / min; RTF = real-time factor of the median run\n");
        std::printf ("%-8s %-8s %8s %12s %10s %8s %14s\n", "rate", "OS", "latency", "median ns", "min ns", "spread",
                     "RTF (median)");
        const std::pair<double, int> cases[] = {
            { 48000.0, 0 }, { 48000.0, 1 }, { 48000.0, 2 }, { 48000.0, 3 }, { 96000.0, 3 }
        };
        for (const auto& [rate, mode] : cases)
            if (! runSignalCase (options, rate, mode))
                return 1;

        std::printf ("\nsilence after signal (2 s of signal, 5 s of silence, then silence; a second instance "
                     "plays the signal block by block beside it)\n");
        std::printf ("%-8s %-8s %12s %10s %12s %9s %13s %14s\n", "rate", "OS", "silence ns", "min ns", "signal ns",
                     "sil/sig", "(min-max)", "RTF (median)");
        for (const int mode : { 0, 3 })
            if (! runSilenceCase (options, 48000.0, mode))
                return 1;
        return 0;
    }
}

int main (int argc, char** argv)
{
    Options options;
    options.bundle = defaultBundle();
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
            options.bundle = bundleOf (juce::File::getCurrentWorkingDirectory().getChildFile (arg));
        else
            return usage();
    }

    if (! options.bundle.isDirectory())
    {
        std::fprintf (stderr, "no bundle at %s\n", options.bundle.getFullPathName().toRawUTF8());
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
