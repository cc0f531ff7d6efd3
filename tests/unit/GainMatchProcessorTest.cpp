/*
 * Runs a 500 Hz sine through the whole processor and checks that the match stage lifts a quieter
 * wet signal to the input level, and that a commit hands this gain to the output trim without a
 * change in level. The Rig keeps the processor and the sine's position between blocks. The tests
 * set parameters, run some seconds of audio and compare the last block's level with the values the
 * engine publishes.
 */
#include <gtest/gtest.h>

#include "ProcessorFactory.h"
#include "processor/Identifiers.h"

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;

    // A block is 480 samples, or 10 ms at 48 kHz, and holds exactly five periods of 500 Hz, so the
    // RMS of a steady signal does not vary from block to block.
    struct Rig
    {
        std::unique_ptr<PluginProcessor> p = makeProcessor();
        juce::MidiBuffer midi;
        long long position = 0;

        Rig()
        {
            p->prepareToPlay (rate, block);
            setPlain (*p, qx_k417_ratio_s, 5.0f); // "Linear": no gain reduction
            setPlain (*p, qx_k417_out_s, -6.0f);  // the wet signal comes out 6 dB down
        }

        // Runs a block of a 500 Hz sine of the given amplitude; returns the
        // output RMS in dB.
        double runBlock (double amplitude = 0.25)
        {
            // Only channels 0 and 1 carry the sine; the other two stay silent.
            juce::AudioBuffer<double> b (4, block);
            b.clear();
            for (int i = 0; i < block; ++i)
            {
                const double v = amplitude
                    * std::sin (2.0 * juce::MathConstants<double>::pi * 500.0 * (double) (position + i) / rate);
                b.setSample (0, i, v);
                b.setSample (1, i, v);
            }
            position += block;
            p->processBlock (b, midi);
            return 20.0 * std::log10 (b.getRMSLevel (0, 0, block));
        }

        // Returns the level of the last block only. Three seconds are 300 blocks, and the meter
        // timer is called by hand on every fifth one, that is every 50 ms of audio.
        double runSeconds (double seconds)
        {
            double last = -100.0;
            for (int i = 0; i < (int) (seconds * rate / block); ++i)
            {
                last = runBlock();
                if (i % 5 == 0)
                    p->timerCallback (PluginProcessor::meterTimer);
            }
            return last;
        }
    };

    // The RMS of a sine is its amplitude divided by the root of 2: 0.1768, or about -15.05 dB.
    const double inputDb = 20.0 * std::log10 (0.25 / std::sqrt (2.0));
}

TEST (GainMatchInProcessor, MatchHoldsTheWetLevelAtTheInputLevel)
{
    for (const bool transient : { true, false })
    {
        SCOPED_TRACE (transient ? "Transient" : "Sustained");
        Rig rig;
        setPlain (*rig.p, qx_k417_gmmode_b, transient ? 1.0f : 0.0f);

        // The sustained references glide over 3.5 s from -100 dB, restarting
        // as the levels move: give them time to settle.
        const double settle = transient ? 3.0 : 20.0;
        const double unmatched = rig.runSeconds (settle);
        EXPECT_NEAR (unmatched, inputDb - 6.0, 0.5) << "Match off: the wet level as it is";
        // The difference is published with Match off too, here about 6 dB.
        EXPECT_NEAR (rig.p->getEngine().getGainMatchDifference(), inputDb - unmatched, 0.05f);

        setPlain (*rig.p, qx_k417_match_b, 1.0f);
        const double matched = rig.runSeconds (settle);
        EXPECT_NEAR (matched, inputDb, 0.25);
        // The published wet level leaves the match gain out, so it still equals the level from
        // before Match went on.
        EXPECT_NEAR (rig.p->getEngine().getGainMatchWetLevel(), unmatched, 0.05);
    }
}

TEST (GainMatchInProcessor, CommitMovesTheDifferenceIntoTrimOutWithoutAJump)
{
    Rig rig;
    // The trim already lifts the wet signal from -6 to -4 dB against the input, so about 4 dB
    // remain to be matched and the trim ends near 6 dB.
    setPlain (*rig.p, qx_k417_trimout_s, 2.0f);
    setPlain (*rig.p, qx_k417_match_b, 1.0f);
    const double before = rig.runSeconds (6.0);
    EXPECT_NEAR (before, inputDb, 0.1);
    const float difference = rig.p->getEngine().getGainMatchDifference();
    EXPECT_GT (difference, 3.0f);

    // What the editor does when Match goes off.
    auto& trimOut = parameterOf (*rig.p, qx_k417_trimout_s);
    const float current = trimOut.convertFrom0to1 (trimOut.getValue());
    const float d = juce::jlimit (-24.0f, 12.0f, current + rig.p->getEngine().getGainMatchDifference());
    // The commit, the new trim and Match off all happen between two blocks, so the next block sees
    // them together. If a block ran in between, the gain could be missing or be applied twice.
    rig.p->getEngine().commitGainMatch (d);
    trimOut.setValueNotifyingHost (trimOut.convertTo0to1 (d));
    setPlain (*rig.p, qx_k417_match_b, 0.0f);

    EXPECT_NEAR (trimOut.convertFrom0to1 (trimOut.getValue()), 2.0f + difference, 0.006f);

    const double first = rig.runBlock();
    EXPECT_NEAR (first, before, 0.1) << "the commit block keeps the level";
    const double later = rig.runSeconds (2.0);
    EXPECT_NEAR (later, before, 0.1) << "and so do the blocks after it";
}
