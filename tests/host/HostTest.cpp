// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a DAW does,
// and drives it: identity, buses, parameters, state, audio.

#include <gtest/gtest.h>

#include <JuceHeader.h>
#include <atomic>
#include <cmath>

#include "HostSupport.h"

namespace
{
    using HostSupport::bundle;
    using HostSupport::load;

    class HostTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
            plugin = load();
            ASSERT_NE (plugin, nullptr);
        }

        void TearDown() override { plugin.reset(); }

        // Saves the plug-in's chunk as a host does and restores it into a
        // second loaded instance.
        std::unique_ptr<juce::AudioPluginInstance> restoreIntoSecondInstance()
        {
            juce::MemoryBlock chunk;
            plugin->getStateInformation (chunk);
            EXPECT_GT (chunk.getSize(), 8u);

            auto second = load();
            if (second != nullptr)
                second->setStateInformation (chunk.getData(), (int) chunk.getSize());
            return second;
        }

        juce::AudioProcessorParameter* param (const juce::String& name)
        {
            for (auto* p : plugin->getParameters())
                if (p->getName (100) == name)
                    return p;
            return nullptr;
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };

    struct ParamRow
    {
        const char* name;
        const char* defaultText;
    };
}

TEST_F (HostTest, IdentityAsTheHostSeesIt)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ (d.name, "K417 VRT Tavro");
    EXPECT_EQ (d.manufacturerName, "Quorix");
    EXPECT_EQ (d.version, "1.0.12");
    EXPECT_TRUE (d.category.contains ("Fx"));
    EXPECT_TRUE (d.category.contains ("Dynamics"));
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (plugin->getName(), "K417 VRT Tavro");
}

TEST_F (HostTest, ThreeBusesStereoByDefault)
{
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "sidechain");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getBus (true, 1)->getNumberOfChannels(), 2);
}

TEST_F (HostTest, TwentyFourParametersInOrderWithDefaults)
{
    const ParamRow rows[] = {
        { "Dump Info", " " },      { "Bypass", "OFF" },    { "Phase Flip", "OFF" },    { "Noise", "OFF" },
        { "Alt Drv", "OFF" },      { "Mod", "OFF" },       { "OS", "OS :Off" },        { "Mix", "0 % D" },
        { "Output", "0.00 dB" },   { "Pro Win", "75" },    { "Release", "40.0 ms" },   { "Ratio", "Linear" },
        { "Vth", "10.00" },        { "SC", "0" },          { "SC Mode", "FB" },        { "SC Ext", "INT" },
        { "Link", "100.0 %" },     { "Drive Amt", "0 %" }, { "Stock&Drive", "Stock" }, { "Trim In", "0.00 dB" },
        { "Trim Out", "0.00 dB" }, { "Match", "OFF" },     { "GM Mode", "Transient" }, { "Gain Reduction", nullptr },
    };

    // JUCE's VST3 client adds no parameters of its own here: no programs, no MIDI.
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 24);
    for (int i = 0; i < 24; ++i)
    {
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (params[i]->getName (100), rows[i].name);
        if (rows[i].defaultText != nullptr)
            EXPECT_EQ (params[i]->getCurrentValueAsText(), rows[i].defaultText);
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
}

TEST_F (HostTest, StateRoundTripIntoASecondInstance)
{
    param ("Ratio")->setValueNotifyingHost (0.4f); // "5:1"
    param ("Release")->setValueNotifyingHost (0.5f);
    param ("Trim In")->setValueNotifyingHost (0.25f);
    param ("Noise")->setValueNotifyingHost (1.0f);

    auto second = restoreIntoSecondInstance();
    ASSERT_NE (second, nullptr);

    const auto& a = plugin->getParameters();
    const auto& b = second->getParameters();
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ (a[i]->getCurrentValueAsText(), b[i]->getCurrentValueAsText()) << a[i]->getName (100);
}

TEST_F (HostTest, PlaysAudioInSingleAndDoublePrecision)
{
    for (const bool doublePrecision : { false, true })
    {
        SCOPED_TRACE (doublePrecision ? "double" : "float");
        if (doublePrecision)
        {
            ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());
            plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        }
        else
        {
            plugin->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        }

        plugin->prepareToPlay (48000.0, 512);
        juce::MidiBuffer midi;
        double energy = 0.0;
        bool finite = true;

        for (int block = 0; block < 40; ++block)
        {
            auto run = [&] (auto& buffer)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i,
                                          (ch < 2 ? 0.25 : 0.0)
                                              * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0
                                                          * (block * 512 + i) / 48000.0));
                plugin->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                    {
                        const double v = buffer.getSample (ch, i);
                        finite = finite && std::isfinite (v);
                        energy += v * v;
                    }
            };

            if (doublePrecision)
            {
                juce::AudioBuffer<double> buffer (4, 512);
                run (buffer);
            }
            else
            {
                juce::AudioBuffer<float> buffer (4, 512);
                run (buffer);
            }
        }

        plugin->releaseResources();
        EXPECT_TRUE (finite);
        EXPECT_GT (energy, 1.0);
    }
}

TEST_F (HostTest, ReportsTheLatencyTheAudioIsDelayedBy)
{
    // Fully bypassed, the output is the input delayed by exactly the engine's
    // latency; the host must know that same number from the start. (Only the
    // default OS mode: a later latency change reaches this in-process JUCE
    // host from the plug-in's own message thread, which the host asserts on.)
    plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    plugin->prepareToPlay (48000.0, 512);
    const int latency = plugin->getLatencySamples();
    ASSERT_GT (latency, 0);
    ASSERT_LT (latency, 1000);
    param ("Bypass")->setValueNotifyingHost (1.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<double> buffer (4, 512);

    // Silent blocks let the bypass fade finish.
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
    }

    int found = -1;
    for (int block = 0; block < 3 && found < 0; ++block)
    {
        buffer.clear();
        if (block == 0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, 7, 1.0);
        plugin->processBlock (buffer, midi);
        for (int i = 0; i < 512 && found < 0; ++i)
            if (buffer.getSample (0, i) != 0.0)
                found = block * 512 + i;
    }
    EXPECT_EQ (found, 7 + latency);
    EXPECT_EQ (plugin->getLatencySamples(), latency);

    plugin->releaseResources();
}

TEST_F (HostTest, EveryParameterComesBackFromASavedChunk)
{
    // Every parameter away from its default (the meter is an output).
    for (auto* p : plugin->getParameters())
    {
        if (p->getName (100) == "Gain Reduction")
            continue;
        const float away = p->getNumSteps() == 2 ? (p->getDefaultValue() < 0.5f ? 1.0f : 0.0f)
                                                 : (p->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
        p->setValueNotifyingHost (away);
    }

    auto second = restoreIntoSecondInstance();
    ASSERT_NE (second, nullptr);

    const auto& a = plugin->getParameters();
    const auto& b = second->getParameters();
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        if (a[i]->getName (100) == "Gain Reduction")
            continue;
        SCOPED_TRACE (a[i]->getName (100).toStdString());
        // The host keeps the value it sent; the plug-in snapped it to its step.
        EXPECT_NE (b[i]->getValue(), b[i]->getDefaultValue());
        EXPECT_EQ (b[i]->getCurrentValueAsText(), a[i]->getCurrentValueAsText());
    }
}

// Gain match as a host drives it: the wet signal 6 dB down, then "Match" on.
// The match follows the plug-in's VU references, which fall only as its 50 ms
// meter timer advances them; that timer runs on the plug-in's message thread in
// wall time. So the audio plays in real time (never ahead of the wall clock,
// the message loop running between blocks), and the check waits, up to a
// deadline, for the output to hold at the input level for a whole second: a
// slow or loaded machine only takes longer to get there.
TEST_F (HostTest, GainMatchHoldsTheOutputAtTheInputLevel)
{
    auto setText = [this] (const char* name, const char* text)
    {
        auto* p = param (name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (p->getValueForText (text));
    };
    setText ("Ratio", "Linear");
    setText ("Output", "-6");

    constexpr int blockSize = 480; // 10 ms at 48 kHz
    plugin->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    plugin->prepareToPlay (48000.0, blockSize);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (4, blockSize);
    long long position = 0;

    // One block of a 500 Hz sine at 0.25; returns the output RMS in dB.
    const auto playBlock = [&]
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            const float v = (float) (0.25
                                     * std::sin (2.0 * juce::MathConstants<double>::pi * 500.0 * (double) (position + i)
                                                 / 48000.0));
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        position += blockSize;
        plugin->processBlock (buffer, midi);
        return 20.0 * std::log10 (buffer.getRMSLevel (0, 0, blockSize));
    };

    const double input = 20.0 * std::log10 (0.25 / std::sqrt (2.0));

    // Without the match the level owes nothing to the meters.
    double unmatched = 0.0;
    for (int block = 0; block < 200; ++block)
        unmatched = playBlock();
    EXPECT_NEAR (unmatched, input - 6.0, 0.5);

    setText ("Match", "ON");
    constexpr int holdBlocks = 100;      // one second of audio within the tolerance
    constexpr int deadlineBlocks = 6000; // a minute of audio
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int inTolerance = 0, played = 0;
    double matched = 0.0;
    while (inTolerance < holdBlocks && played < deadlineBlocks)
    {
        // Block n starts no earlier than n * 10 ms after the first.
        const auto due = start + 10.0 * played;
        while (juce::Time::getMillisecondCounterHiRes() < due)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        matched = playBlock();
        ++played;
        inTolerance = std::abs (matched - input) <= 0.5 ? inTolerance + 1 : 0;
    }
    EXPECT_GE (inTolerance, holdBlocks) << "after " << played / 100.0 << " s of audio the output is " << matched
                                        << " dB against an input of " << input << " dB";
    plugin->releaseResources();
}

namespace
{
    struct ChangeCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
        std::atomic<int> changes { 0 };
    };
}

// JUCE 7.0.5's VST3 wrapper turns a parameter change made on the plug-in's
// message thread into performEdit, an edit the host may record; JUCE's host
// passes that on at once. The read-only gain-reduction meter must reach the
// host only as an output parameter change of the blocks it processes (which
// JUCE's host hands to the plug-in's edit controller, not to its own
// parameter objects, so only the absence of edits is seen here).
TEST_F (HostTest, TheGainReductionMeterIsNeverSentAsAnEdit)
{
    auto* meter = param ("Gain Reduction");
    ASSERT_NE (meter, nullptr);
    ChangeCounter counter;
    meter->addListener (&counter);

    // Prepared, the plug-in's 50 ms meter timer runs; no audio is processed.
    plugin->prepareToPlay (48000.0, 512);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
    EXPECT_EQ (counter.changes.load(), 0) << "the meter arrived as edits";

    meter->removeListener (&counter);
    plugin->releaseResources();
}
