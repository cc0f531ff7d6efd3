/*
 * Drives the plugin processor through the calls a host makes: processing in float and double,
 * bypassed processing, preparation and the timer callback. Helpers choose the bus layout, set
 * parameters in their own units and build host buffers with the main channels first and the
 * sidechain channels after them. The test signal is a plain function of channel and sample, so a
 * test can work out what should appear in the key buffer or in an untouched channel. The layout
 * has to be set before preparation, and the fixture does both in that order. Most comparisons ask
 * for exact equality, not closeness.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

namespace
{
    // Any count other than 1 gives stereo, so the tests pass only 1 or 2.
    juce::AudioChannelSet channelSet (int channels)
    {
        return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }

    // The order of the input buses matters: main first, sidechain second. The output always has
    // the width of the main input. A failed ASSERT in this helper is recorded but leaves only the
    // helper, so the calling test carries on.
    void setLayout (PluginProcessor& p, int mainChannels, int sidechainChannels)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet (mainChannels));
        layout.inputBuses.add (channelSet (sidechainChannels));
        layout.outputBuses.add (channelSet (mainChannels));
        ASSERT_TRUE (p.setBusesLayout (layout));
    }

    // Takes the value in the parameter's own units, such as -6 or 25, and converts it, because the
    // host-side setter expects 0 to 1. An unknown id fails the test instead of dereferencing null.
    void setParam (PluginProcessor& p, const juce::String& id, float value)
    {
        auto* param = p.getValueTreeState().getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // The phase and the constant offset both depend on the channel, so swapped or doubled channels
    // show up as different numbers. With up to four channels the level stays within 0.2 + 0.04 =
    // 0.24.
    double hostSignal (int ch, int i) { return 0.2 * std::sin (0.02 * i + 0.7 * ch) + 0.01 * (ch + 1); }

    // The offset lets successive blocks continue one signal: block 2 of 256 samples starts at
    // sample 512. Values are computed in double and rounded once to the sample type.
    template <typename Sample>
    juce::AudioBuffer<Sample> hostBlock (int channels, int n, int offset = 0)
    {
        juce::AudioBuffer<Sample> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, (Sample) hostSignal (ch, offset + i));
        return b;
    }

    // A prepared processor with its own MIDI buffer. The layout is set first because preparation
    // works with the channel counts in force at that moment.
    struct Processor
    {
        Processor (int mainChannels, int sidechainChannels, double rate = 48000.0, int block = 256)
        {
            setLayout (p, mainChannels, sidechainChannels);
            p.prepareToPlay (rate, block);
        }

        PluginProcessor p;
        juce::MidiBuffer midi;
    };
}

//==============================================================================
TEST (AudioEntryPoints, KeyIsAssembledFromTheSidechainBus)
{
    // Host buffer: main channels first, then the sidechain's.
    struct Row
    {
        int main;
        int sidechain;
        // False means that the layout has a sidechain bus but the buffer carries the main channels
        // alone.
        bool hostSendsSidechain;
        float scExt;
    };
    const Row rows[] = {
        { 2, 2, true, 1.0f },  { 2, 1, true, 1.0f },  { 1, 2, true, 1.0f }, { 1, 1, true, 1.0f },
        { 2, 2, false, 1.0f }, { 1, 1, false, 1.0f }, { 2, 2, true, 0.0f }, { 1, 2, true, 0.0f },
    };

    for (const bool doublePrecision : { true, false })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (doublePrecision ? "double" : "float") + " main " + juce::String (row.main)
                          + " sidechain " + juce::String (row.sidechain) + (row.hostSendsSidechain ? "" : " (not sent)")
                          + " SC Ext " + juce::String (row.scExt));
            Processor fx (row.main, row.sidechain, 44100.0, 128);
            setParam (fx.p, qx_k417_scext_b, row.scExt);

            // Main 1 with sidechain 2 gives a buffer of 3 channels, or of 1 when the sidechain is
            // not sent.
            const int hostChannels = row.main + (row.hostSendsSidechain ? row.sidechain : 0);
            auto input = hostBlock<double> (hostChannels, 128);

            if (doublePrecision)
            {
                // Works on a copy, as the input is needed afterwards both to check the sidechain
                // channels and to work out the expected key.
                auto buffer = input;
                fx.p.processBlock (buffer, fx.midi);
                for (int ch = row.main; ch < hostChannels; ++ch)
                    for (int i = 0; i < 128; ++i)
                        ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
            }
            else
            {
                auto buffer = hostBlock<float> (hostChannels, 128);
                fx.p.processBlock (buffer, fx.midi);
            }

            const auto& key = fx.p.getKeyBuffer();
            if (row.scExt < 0.5f)
            {
                // No key assembled: the buffer is as preparation left it.
                EXPECT_EQ (key.getNumSamples(), 128);
                for (int ch = 0; ch < key.getNumChannels(); ++ch)
                    for (int i = 0; i < 128; ++i)
                        ASSERT_EQ (key.getSample (ch, i), 0.0);
                continue;
            }

            // The key is as wide as the main bus, whatever the width of the sidechain.
            ASSERT_EQ (key.getNumChannels(), row.main);
            ASSERT_EQ (key.getNumSamples(), 128);
            for (int ch = 0; ch < row.main; ++ch)
            {
                // Key channel i takes sidechain channel min (i, sidechain - 1),
                // or main channel i when the host sends no sidechain.
                const int source = row.hostSendsSidechain ? row.main + juce::jmin (ch, row.sidechain - 1) : ch;
                for (int i = 0; i < 128; ++i)
                {
                    // On the float path the samples were rounded before they reached the key, so
                    // the expected value has to take the same detour to be exactly equal.
                    const double expected =
                        doublePrecision ? input.getSample (source, i) : (double) (float) input.getSample (source, i);
                    ASSERT_EQ (key.getSample (ch, i), expected) << "key channel " << ch << " sample " << i;
                }
            }
        }
}

TEST (AudioEntryPoints, SinglePrecisionMatchesDoubleAndWritesBackOnlyTheMainOutput)
{
    // Two processors, because processing leaves state behind; one instance fed twice would not
    // start the second run from the same point.
    Processor doubles (2, 2), floats (2, 2);
    for (auto* fx : { &doubles, &floats })
    {
        setParam (fx->p, qx_k417_inout_s, -6.0f);
        setParam (fx->p, qx_k417_mix_s, 25.0f);
        setParam (fx->p, qx_k417_os_s, 1.0f);
    }

    // Several blocks in a row, so that state carried from one block to the next is compared as
    // well.
    for (int block = 0; block < 6; ++block)
    {
        auto f = hostBlock<float> (4, 256, block * 256);
        const auto fIn = f;
        // Built from the float samples and not from the signal function, so both processors
        // receive exactly the same numbers and a difference can only come from the processing.
        juce::AudioBuffer<double> d (4, 256);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 256; ++i)
                d.setSample (ch, i, (double) fIn.getSample (ch, i));

        floats.p.processBlock (f, floats.midi);
        doubles.p.processBlock (d, doubles.midi);

        for (int i = 0; i < 256; ++i)
        {
            // The float output must be the double result rounded once. Rounding at steps in
            // between would soon break exact equality.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (f.getSample (ch, i), (float) d.getSample (ch, i)) << block << " " << ch << " " << i;
            for (int ch = 2; ch < 4; ++ch)
                ASSERT_EQ (f.getSample (ch, i), fIn.getSample (ch, i));
        }
    }
}

TEST (AudioEntryPoints, OddBlocksAreHandledWithoutHarm)
{
    // Before prepareToPlay the block passes untouched.
    {
        PluginProcessor p;
        juce::MidiBuffer midi;
        auto d = hostBlock<double> (4, 512);
        p.processBlock (d, midi);
        EXPECT_EQ (d.getSample (1, 300), hostSignal (1, 300));
        auto f = hostBlock<float> (4, 512);
        p.processBlock (f, midi);
        EXPECT_EQ (f.getSample (0, 300), (float) hostSignal (0, 300));
        // Nothing is asserted about the bypassed calls here; they only have to return without a
        // prepared delay.
        p.processBlockBypassed (d, midi);
        p.processBlockBypassed (f, midi);
    }

    // Prepared for 64 samples, which the large blocks further down exceed on purpose.
    Processor fx (2, 2, 44100.0, 64);

    // Blocks of 0 samples.
    juce::AudioBuffer<double> emptyD (4, 0);
    juce::AudioBuffer<float> emptyF (4, 0);
    fx.p.processBlock (emptyD, fx.midi);
    fx.p.processBlock (emptyF, fx.midi);
    fx.p.processBlockBypassed (emptyD, fx.midi);
    fx.p.processBlockBypassed (emptyF, fx.midi);

    // A host buffer with fewer channels than the layout promises.
    setParam (fx.p, qx_k417_scext_b, 1.0f);
    // One channel where the layout has four. The external key is switched on first, so assembling
    // it has to cope with the absent channels too.
    auto one = hostBlock<double> (1, 64);
    fx.p.processBlock (one, fx.midi);
    fx.p.processBlockBypassed (one, fx.midi);
    auto oneF = hostBlock<float> (1, 64);
    fx.p.processBlock (oneF, fx.midi);

    // Blocks far larger than prepared, in both precisions.
    auto bigD = hostBlock<double> (4, 1500);
    fx.p.processBlock (bigD, fx.midi);
    auto bigF = hostBlock<float> (4, 1500);
    fx.p.processBlock (bigF, fx.midi);
    fx.p.processBlockBypassed (bigD, fx.midi);
    for (int i = 0; i < 1500; ++i)
        ASSERT_TRUE (std::isfinite (bigD.getSample (0, i)) && std::isfinite (bigF.getSample (1, i)));

    // More channels than prepared: the layout grew without a new preparation.
    Processor mono (1, 1, 44100.0, 64);
    // Changes the layout only; without a new prepareToPlay the buffers are still those prepared
    // for mono.
    setLayout (mono.p, 2, 2);
    setParam (mono.p, qx_k417_scext_b, 1.0f);
    auto wide = hostBlock<double> (4, 64);
    mono.p.processBlock (wide, mono.midi);
    mono.p.processBlockBypassed (wide, mono.midi);
    auto wideF = hostBlock<float> (4, 64);
    mono.p.processBlock (wideF, mono.midi);
}

// A bypassed plugin still has to arrive as late as the latency it reports, or it would shift
// against the host's other tracks. The sidechain is not part of the output and stays where it is.
TEST (AudioEntryPoints, BypassedBlocksDelayOnlyTheMainBusByTheLatency)
{
    for (const int mainChannels : { 1, 2 })
        for (const bool doublePrecision : { true, false })
        {
            SCOPED_TRACE (juce::String (mainChannels) + (doublePrecision ? " double" : " float"));
            Processor fx (mainChannels, 2, 48000.0, 256);
            const int latency = fx.p.getEngine().getLatencySamples();
            ASSERT_GT (latency, 0);
            // The delayed impulse must land inside this one block; otherwise the check would find
            // only zeros.
            ASSERT_LT (latency + 5, 256);

            // Impulses at sample 5 on every channel of the host buffer.
            const int channels = mainChannels + 2;
            juce::AudioBuffer<double> d (channels, 256);
            d.clear();
            for (int ch = 0; ch < channels; ++ch)
                d.setSample (ch, 5, 1.0);

            if (doublePrecision)
            {
                fx.p.processBlockBypassed (d, fx.midi);
            }
            else
            {
                // The result is copied back into the double buffer so that one check serves both
                // precisions. Nothing is lost on the way, since 0 and 1 are exact in float.
                juce::AudioBuffer<float> f (channels, 256);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 256; ++i)
                        f.setSample (ch, i, (float) d.getSample (ch, i));
                fx.p.processBlockBypassed (f, fx.midi);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 256; ++i)
                        d.setSample (ch, i, f.getSample (ch, i));
            }

            for (int ch = 0; ch < channels; ++ch)
            {
                // With one main channel, channel 0 has its impulse at 5 + latency, while channels
                // 1 and 2 keep theirs at 5.
                const int expectedAt = ch < mainChannels ? 5 + latency : 5;
                // Exact zeros around a single exact 1 show a pure delay: no filter has touched the
                // signal and no gain is applied.
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (d.getSample (ch, i), i == expectedAt ? 1.0 : 0.0) << "channel " << ch << " sample " << i;
            }
        }
}

TEST (AudioEntryPoints, LatencyIsReportedAsTheEngineComputesIt)
{
    Processor fx (2, 2, 44100.0, 256);
    EXPECT_EQ (fx.p.getLatencySamples(), fx.p.getEngine().getLatencySamples());

    int previous = fx.p.getLatencySamples();
    // Ends with the step from 3 back to 0, so a change downwards is covered too.
    for (const int os : { 1, 2, 3, 0 })
    {
        SCOPED_TRACE (os);
        setParam (fx.p, qx_k417_os_s, (float) os);

        auto block = hostBlock<double> (4, 256);
        // The engine picks up the new setting while processing, so a block has to run before its
        // latency can be compared.
        fx.p.processBlock (block, fx.midi);

        // The audio thread only raised a flag; the message thread reports.
        EXPECT_EQ (fx.p.getLatencySamples(), previous);
        // Called by hand, so the test needs no running message loop.
        fx.p.timerCallback (PluginProcessor::latencyTimer);
        EXPECT_EQ (fx.p.getLatencySamples(), fx.p.getEngine().getLatencySamples());
        // Kept for the next round, where the reported value must still be this one until the timer
        // callback has run.
        previous = fx.p.getLatencySamples();
    }

    // A new preparation at another rate reports the new latency at once.
    setParam (fx.p, qx_k417_os_s, 2.0f);
    fx.p.prepareToPlay (96000.0, 256);
    EXPECT_EQ (fx.p.getLatencySamples(), fx.p.getEngine().getLatencySamples());
}

TEST (AudioEntryPoints, PreparationResendsEveryValueWithoutMarkingAChange)
{
    Processor fx (2, 2);
    setParam (fx.p, qx_k417_vth_s, -15.0f);
    // Writes straight to the engine, past the parameters, so the two now disagree and the
    // preparation has something to put right.
    fx.p.getEngine().setParameter (qx_k417_vth_s, 3.0f);
    fx.p.getEngine().setParameter (qx_k417_ratio_s, 0.0f);

    fx.p.startChangeDetection();
    // The parameter change above may have raised the flag, so it is taken before the preparation;
    // a flag found afterwards would come from the preparation alone.
    fx.p.timerCallback (PluginProcessor::changeDetectionTimer); // takes the modified flag
    fx.p.prepareToPlay (48000.0, 512);

    EXPECT_EQ (fx.p.getEngine().slots.vth.load(), -15.0f);
    // This test never changes the ratio parameter, so 5 is its default, which replaces the 0
    // written to the engine directly.
    EXPECT_EQ (fx.p.getEngine().slots.ratio.load(), 5.0f);
    EXPECT_FALSE (fx.p.isStateModified());
    fx.p.stopChangeDetection();
}
