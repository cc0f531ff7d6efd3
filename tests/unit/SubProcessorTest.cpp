/*
 * Checks the engine's output sample by sample against values worked out from known input, or
 * against a second engine that differs in one respect. Settings go in before preparation through
 * makeEngine, or between two process calls, where they take effect with the next block. The input
 * is computed from an absolute sample index, so the delayed dry signal can be predicted at any
 * time. Engines carry state from block to block, so two that are compared must be given the same
 * audio in the same order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/SubProcessor.h"
#include "processor/Identifiers.h"

namespace
{
    // Holds the address of an id, not a copy, so the string has to outlive the entry; the tables
    // here point at the global identifiers.
    struct Setting
    {
        const juce::String* id;
        float value;
    };

    // Values are stored before prepare, so they are the state the engine starts from. Set
    // afterwards, a changed Trim Out would ramp in and Bypass would crossfade, which tests of the
    // steady state could not use.
    std::unique_ptr<SubProcessor> makeEngine (double rate, int block, int channels,
                                              std::initializer_list<Setting> settings = {})
    {
        auto e = std::make_unique<SubProcessor> ("main");
        for (const auto& s : settings)
            e->setParameter (*s.id, s.value);
        e->prepare ({ rate, (juce::uint32) block, (juce::uint32) channels });
        return e;
    }

    juce::AudioBuffer<double> constant (int channels, int n, double v)
    {
        juce::AudioBuffer<double> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), v, n);
        return b;
    }

    juce::AudioBuffer<double> impulse (int channels, int n, int at)
    {
        juce::AudioBuffer<double> b (channels, n);
        // A new AudioBuffer does not promise zeroed samples, so the silence around the impulse has
        // to be written.
        b.clear();
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, at, 1.0);
        return b;
    }

    // A deterministic test signal with some body: two sines and a little DC.
    double signal (int ch, int i) { return 0.3 * std::sin (0.013 * i + ch) + 0.2 * std::sin (0.21 * i) + 0.05; }

    // offset is the absolute index of the first sample. With offset b * n, block b continues block
    // b - 1 without a jump, and signal (ch, t) gives the input at any time t.
    juce::AudioBuffer<double> tone (int channels, int n, int offset = 0)
    {
        juce::AudioBuffer<double> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, signal (ch, offset + i));
        return b;
    }

    // Runs `blocks` blocks of the tone through the engine and returns the whole output.
    std::vector<juce::AudioBuffer<double>> runTone (SubProcessor& e, int channels, int n, int blocks)
    {
        std::vector<juce::AudioBuffer<double>> out;
        for (int b = 0; b < blocks; ++b)
        {
            // With n = 256 the third block starts at sample 512. process overwrites the block in
            // place, so what is stored below is the output.
            auto block = tone (channels, n, b * n);
            e.process (block, nullptr);
            out.push_back (block);
        }
        return out;
    }
}

//==============================================================================
TEST (SubProcessor, SlotsStartAtTheParameterDefaultsAndUnknownIdsChangeNothing)
{
    SubProcessor e ("main");
    const std::pair<const juce::String*, float> defaults[] = {
        { &qx_k417_rls_s, 40.0f },   { &qx_k417_ratio_s, 5.0f },  { &qx_k417_vth_s, 10.0f },
        { &qx_k417_scmode_s, 1.0f }, { &qx_k417_link_s, 100.0f }, { &qx_k417_gmmode_b, 1.0f },
        { &qx_k417_mix_s, 0.0f },    { &qx_k417_bypass_b, 0.0f }, { &qx_k417_trimout_s, 0.0f },
        { &qx_k417_air_b, 0.0f },
    };
    // The slot pointer is checked with ASSERT first because the next line dereferences it. The
    // defaults are small whole numbers, exact in float, so they can be compared with ==.
    for (const auto& [id, v] : defaults)
    {
        ASSERT_NE (e.getSlot (*id), nullptr) << *id;
        EXPECT_EQ (e.getSlot (*id)->load(), v) << *id;
    }

    // These identifiers exist but have no slot in the engine: getSlot returns null and
    // setParameter has to ignore them.
    for (const auto* id : { &qx_k417_infodump_b, &qx_k417_gainreduction_val, &qx_k417_vuspeed_s })
    {
        EXPECT_EQ (e.getSlot (*id), nullptr);
        e.setParameter (*id, 1.0f);
    }
    e.setParameter ("nonsense", 3.0f);
    // The threshold still at its default of 10 shows that the ignored writes did not land in its
    // slot.
    EXPECT_EQ (e.getSlot (qx_k417_vth_s)->load(), 10.0f);
}

TEST (SubProcessor, TwelveParameterFlagsStartSetAndOthersAreIgnored)
{
    SubProcessor e ("main");
    // Flags and slots are separate sets: qx_k417_vuspeed_s has a flag here, though the test above
    // finds no slot for it.
    for (const auto* id : { &qx_k417_mix_s, &qx_k417_out_s, &qx_k417_rls_s, &qx_k417_ratio_s, &qx_k417_vth_s,
                            &qx_k417_sc_s, &qx_k417_vuspeed_s, &qx_k417_link_s, &qx_k417_stckdrv_s, &qx_k417_inout_s,
                            &qx_k417_trimout_s, &qx_k417_pwin_s })
    {
        EXPECT_TRUE (e.getParameterFlag (*id)) << *id;
        e.setParameterFlag (*id, 0);
        EXPECT_FALSE (e.getParameterFlag (*id)) << *id;
    }

    // Bypass has no flag. Clearing it does nothing, and reading it gives true, so an id without a
    // flag counts as set.
    e.setParameterFlag (qx_k417_bypass_b, 0);
    EXPECT_TRUE (e.getParameterFlag (qx_k417_bypass_b));
}

TEST (SubProcessor, TrimTargetsAreWorkedOutOnTheAudioThreadAtTheNextBlock)
{
    auto e = makeEngine (44100.0, 64, 2);
    e->setParameter (qx_k417_inout_s, -24.0f);
    e->setParameter (qx_k417_trimout_s, -100.0f);

    // Stored, not yet derived.
    EXPECT_EQ (e->getTrimInTarget(), 1.0);

    auto b = constant (2, 64, 0.1);
    e->process (b, nullptr);
    // The expected gain is worked out in float and then widened, because an exact comparison needs
    // the same rounding as the engine's. -24 dB is 10^-1.2, about 0.063.
    EXPECT_EQ (e->getTrimInTarget(), (double) std::pow (10.0f, 0.05f * -24.0f));
    // By the formula -100 dB would be 0.00001, but the target is exactly 0: this setting mutes. A
    // later test relies on that to silence the wet signal.
    EXPECT_EQ (e->getTrimOutTarget(), 0.0);
}

TEST (SubProcessor, SettingsMadeBeforePreparationHoldAfterIt)
{
    // Both engines get their values before preparing; the second again after
    // it, as the processor's re-send does. Without the re-send preparation
    // must lose nothing either (the drive state is reset by preparation).
    const Setting settings[] = {
        { &qx_k417_stckdrv_s, 1.0f }, { &qx_k417_drvamt_s, 70.0f }, { &qx_k417_vth_s, -20.0f },
        { &qx_k417_ratio_s, 2.0f },   { &qx_k417_out_s, 4.0f },     { &qx_k417_alt_s, 1.0f },
        { &qx_k417_air_b, 1.0f },     { &qx_k417_mix_s, 20.0f },    { &qx_k417_inout_s, 6.0f }
    };
    auto before = std::make_unique<SubProcessor> ("main");
    auto after = std::make_unique<SubProcessor> ("main");
    for (const auto& st : settings)
    {
        before->setParameter (*st.id, st.value);
        after->setParameter (*st.id, st.value);
    }
    before->prepare ({ 44100.0, 256, 2 });
    after->prepare ({ 44100.0, 256, 2 });
    // This second round of the same values is the one difference between the two engines.
    for (const auto& st : settings)
        after->setParameter (*st.id, st.value);

    // The comparison is exact, over 8 * 256 = 2048 samples, so even a short ramp set off by the
    // re-send, or a setting lost in preparation, would show.
    const auto a = runTone (*before, 2, 256, 8);
    const auto b = runTone (*after, 2, 256, 8);
    for (size_t block = 0; block < a.size(); ++block)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (a[block].getSample (0, i), b[block].getSample (0, i)) << block << " " << i;
}

//==============================================================================
TEST (SubProcessor, BypassCrossfadeIsAStraightLineOverFifteenMilliseconds)
{
    // Fifteen milliseconds are cut to whole samples: 44100 * 0.015 = 661.5 gives 661, and 48000 *
    // 0.015 gives 720.
    for (const auto& [rate, length] : { std::pair { 44100.0, 661 }, std::pair { 48000.0, 720 } })
    {
        SCOPED_TRACE (rate);
        // Phase Flip inverts the wet signal, so the processed and the dry
        // signal lie far apart and the blend factor can be read back.
        const std::initializer_list<Setting> settings = { { &qx_k417_pflip_b, 1.0f } };
        // The reference is never bypassed, so its output is the wet signal that the other engine
        // blends from.
        auto reference = makeEngine (rate, 256, 2, settings);
        auto engine = makeEngine (rate, 256, 2, settings);
        const int latency = engine->getLatencySamples();
        ASSERT_EQ (latency, reference->getLatencySamples());

        const int n = 256, blocks = 12;
        std::vector<double> blend;
        for (int b = 0; b < blocks; ++b)
        {
            // The switch comes at sample 4 * 256 = 1024, which becomes index 0 of blend.
            if (b == 4)
                engine->setParameter (qx_k417_bypass_b, 1.0f);

            auto processed = tone (2, n, b * n);
            auto mixed = tone (2, n, b * n);
            reference->process (processed, nullptr);
            engine->process (mixed, nullptr);

            for (int i = 0; i < n; ++i)
            {
                const int t = b * n + i;
                // The dry path is the input delayed by the latency, and silent until the first
                // input sample has come through.
                const double dry = t >= latency ? signal (0, t - latency) : 0.0;
                const double wet = processed.getSample (0, i);
                if (b >= 4)
                {
                    // Near a crossing of the two signals the factor is ill-defined.
                    blend.push_back (std::abs (dry - wet) > 0.05 ? (mixed.getSample (0, i) - wet) / (dry - wet)
                                                                 : std::nan (""));
                }
                else
                {
                    // Until the switch both engines have done the same work, so their samples have
                    // to match exactly.
                    ASSERT_EQ (mixed.getSample (0, i), wet) << t;
                }
            }
        }

        // Eight blocks give 2048 factors, which has to reach past the end of the fade so that the
        // fully bypassed stretch is checked too.
        ASSERT_GT ((int) blend.size(), length + 10);
        int checked = 0;
        for (size_t i = 0; i < blend.size(); ++i)
        {
            if (std::isnan (blend[i]))
                continue;
            ++checked;
            // The fade has already moved on its first sample: for 661 samples, index 0 expects
            // 1/661 and index 660 expects 1. From there on the factor stays at 1.
            const double expected = (int) i < length ? (i + 1.0) / length : 1.0;
            ASSERT_NEAR (blend[i], expected, 1e-9) << i;
        }
        // Makes sure that the skipped samples have not left the test with little to check.
        EXPECT_GT (checked, (int) blend.size() / 2);
    }
}

TEST (SubProcessor, FullyBypassedOutputIsTheInputDelayedByTheLatency)
{
    // Bypass on at preparation: fully bypassed from the first sample, no fade-in.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int os : { 0, 1, 2, 3 })
        {
            SCOPED_TRACE (juce::String (rate) + " OS " + juce::String (os));
            // Trim In at -12 dB would scale the impulses if it reached the bypassed path; they are
            // expected back as exactly 1.
            auto e = makeEngine (
                rate, 512, 2,
                { { &qx_k417_bypass_b, 1.0f }, { &qx_k417_os_s, (float) os }, { &qx_k417_inout_s, -12.0f } });
            const int latency = e->getLatencySamples();

            // The second impulse lies at 512 + 100 = 612 on the common time line. It shows that
            // the delay keeps its length and contents from one process call to the next.
            auto first = impulse (2, 512, 0);
            auto second = impulse (2, 512, 100);
            e->process (first, nullptr);
            e->process (second, nullptr);

            for (int t = 0; t < 1024; ++t)
            {
                const double expected = (t == latency || t == 512 + 100 + latency) ? 1.0 : 0.0;
                // t counts through both blocks: 0 to 511 reads the first, and 512 onwards the
                // second from its own index 0.
                const double got = t < 512 ? first.getSample (1, t) : second.getSample (1, t - 512);
                ASSERT_EQ (got, expected) << "t " << t << ", latency " << latency;
            }
        }
}

TEST (SubProcessor, LatencyFollowsAModeChangeFromTheNextBlockOn)
{
    // With Bypass on from the start the output is a pure delay, so the place of an impulse gives
    // the latency directly.
    auto e = makeEngine (44100.0, 256, 2, { { &qx_k417_bypass_b, 1.0f } });

    // Mode 0: only the saturator's oversampler counts.
    EXPECT_EQ (e->getCompressor().getLatencySamples(), 0);
    const int saturatorPart = e->getLatencySamples();
    EXPECT_GT (saturatorPart, 0);

    int calls = 0, latencySeenByCallback = -1;
    // The callback reads the latency itself, which checks that the new value is in place by the
    // time the callback is made.
    e->setModeChangedCallback (
        [&] (int)
        {
            ++calls;
            latencySeenByCallback = e->getLatencySamples();
        });

    int expectedCalls = 0;
    // Each mode differs from the one before it, starting from 0, so each round has to bring
    // exactly one callback.
    for (const int os : { 1, 3, 0 })
    {
        SCOPED_TRACE (os);
        const int before = e->getLatencySamples();
        e->setParameter (qx_k417_os_s, (float) os);
        // Storing the parameter changes neither the latency nor the call count; the mode is taken
        // over inside process.
        EXPECT_EQ (e->getLatencySamples(), before);
        EXPECT_EQ (calls, expectedCalls);

        // Silence first, then an impulse: fully bypassed, it comes out
        // exactly the new latency later, from the first block on.
        juce::AudioBuffer<double> out (2, 1024);
        for (int b = 0; b < 4; ++b)
        {
            // The impulse lies at 256 + 10 = 266 of the collected output. Block 0 is silent and is
            // the one in which the mode changes.
            auto block = b == 1 ? impulse (2, 256, 10) : constant (2, 256, 0.0);
            e->process (block, nullptr);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * 256, block, ch, 0, 256);
        }

        const int latency = e->getLatencySamples();
        EXPECT_EQ (latency, saturatorPart + e->getCompressor().getLatencySamples());
        // The compressor adds latency in modes 1 and 3 and none in mode 0, where the saturator's
        // part remains alone.
        EXPECT_EQ (latency > saturatorPart, os != 0);
        EXPECT_EQ (calls, ++expectedCalls);
        EXPECT_EQ (latencySeenByCallback, latency);

        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (out.getSample (1, i), i == 256 + 10 + latency ? 1.0 : 0.0) << i;
    }
}

TEST (SubProcessor, TheMixDrySignalFollowsALatencyChange)
{
    // Mix 100 % (dry alone), with the wet signal muted by Trim Out so any
    // misaligned dry energy would show.
    auto e = makeEngine (48000.0, 512, 1, { { &qx_k417_mix_s, 100.0f }, { &qx_k417_trimout_s, -100.0f } });
    for (const int os : { 0, 1, 2 })
    {
        SCOPED_TRACE (os);
        e->setParameter (qx_k417_os_s, (float) os);
        auto silence = constant (1, 512, 0.0);
        e->process (silence, nullptr); // the mode changes here; the old delay drains

        // Three more silent blocks, 1536 samples, clear out what the change of mode may have left
        // in the delays before the impulse goes in.
        for (int b = 0; b < 3; ++b)
        {
            auto flush = constant (1, 512, 0.0);
            e->process (flush, nullptr);
        }

        const int latency = e->getLatencySamples();
        auto block = impulse (1, 512, 20);
        e->process (block, nullptr);
        // An impulse due after the end of the block would make the loop below expect pure silence,
        // and a lost dry signal would then pass unnoticed.
        ASSERT_LT (20 + latency, 512);
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (block.getSample (0, i), i == 20 + latency ? 1.0 : 0.0, 1e-12) << i;
    }
}

//==============================================================================
TEST (SubProcessor, MixPhaseFlipAndWetSoloTable)
{
    // The wet signal W (Mix 0, no flip) is taken from an engine of its own;
    // Trim In -12 dB keeps it well apart from the dry signal D.
    const int n = 512, blocks = 4, channels = 2;
    const Setting trim { &qx_k417_inout_s, -12.0f };

    auto wetEngine = makeEngine (44100.0, n, channels, { trim });
    const auto wet = runTone (*wetEngine, channels, n, blocks);
    const int latency = wetEngine->getLatencySamples();

    // With the flag set the output is (1 - p) D + p (+-W), p = 1 - Mix/100
    // worked out in single precision; with the flag clear (wet solo) it is +-W.
    struct Row
    {
        float mix;
        float flip;
        int flag;
    };
    // In the last two rows the flag is clear, so Mix has no say: 50 without flip expects W, and
    // 100 with flip expects -W.
    const Row rows[] = {
        { 0.0f, 0.0f, 1 },  { 0.0f, 1.0f, 1 },  { 100.0f, 0.0f, 1 }, { 100.0f, 1.0f, 1 }, { 50.0f, 0.0f, 1 },
        { 50.0f, 1.0f, 1 }, { 30.0f, 0.0f, 1 }, { 50.0f, 0.0f, 0 },  { 100.0f, 1.0f, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ("mix ") + juce::String (row.mix) + " flip " + juce::String (row.flip) + " flag "
                      + juce::String (row.flag));
        auto e =
            makeEngine (44100.0, n, channels, { trim, { &qx_k417_mix_s, row.mix }, { &qx_k417_pflip_b, row.flip } });
        // The flag is set after preparation but before the first block, so it holds for all the
        // audio that is compared.
        e->setParameterFlag (qx_k417_mix_s, row.flag);
        const auto out = runTone (*e, channels, n, blocks);

        // The float arithmetic matters. For Mix 30 it gives about 0.69999999 instead of 0.7, an
        // error near 1e-8 and far above the tolerance of 1e-12 used below.
        const double p = row.flag != 0 ? (double) (1.0f - row.mix / 100.0f) : 1.0;
        const double dryGain = 1.0 - p;
        const double wetGain = row.flip != 0.0f ? -p : p;

        for (int b = 0; b < blocks; ++b)
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const int t = b * n + i;
                    const double dry = t >= latency ? signal (ch, t - latency) : 0.0;
                    // For Mix 50 with flip, p is 0.5 and the expected sample is 0.5 D - 0.5 W. The
                    // flip acts on the wet part alone.
                    const double expected = dryGain * dry + wetGain * wet[(size_t) b].getSample (ch, i);
                    ASSERT_NEAR (out[(size_t) b].getSample (ch, i), expected, 1e-12) << "t " << t;
                }
    }
}

TEST (SubProcessor, TrimOutRampsWithinOneBlock)
{
    const int n = 256;
    auto reference = makeEngine (44100.0, n, 2);
    auto e = makeEngine (44100.0, n, 2);

    // 12 dB is 10^0.6, about 3.98, worked out in float like the engine's trim target.
    const double target = (double) std::pow (10.0f, 0.05f * 12.0f);
    for (int b = 0; b < 4; ++b)
    {
        if (b == 2)
            e->setParameter (qx_k417_trimout_s, 12.0f);

        auto ref = tone (2, n, b * n);
        auto out = tone (2, n, b * n);
        reference->process (ref, nullptr);
        e->process (out, nullptr);

        for (int i = 0; i < n; ++i)
        {
            // The engines differ in Trim Out alone, so the ratio of their outputs is the trim
            // gain. Samples near zero are left out because dividing by them magnifies rounding
            // errors.
            const double r = ref.getSample (1, i);
            if (std::abs (r) < 1e-3)
                continue;
            const double gain = out.getSample (1, i) / r;
            // In block 2 the gain starts at exactly 1 and rises by (target - 1) / n per sample:
            // sample 128 expects about 2.49, and sample 255 is still one step short. The full
            // target is reached with the first sample of block 3.
            const double expected = b < 2 ? 1.0 : b == 2 ? 1.0 + i * (target - 1.0) / n : target;
            ASSERT_NEAR (gain, expected, 1e-9) << "block " << b << " sample " << i;
        }
    }
}

TEST (SubProcessor, AGainMatchCommitJumpsTrimOutWithoutARamp)
{
    const int n = 256;
    auto reference = makeEngine (44100.0, n, 2);
    auto e = makeEngine (44100.0, n, 2);

    // 5 dB is about 1.778, here in double. A commit takes this path instead of the float one, and
    // the exact comparison at the end depends on it.
    const double committed = std::pow (10.0, 5.0 / 20.0);
    for (int b = 0; b < 3; ++b)
    {
        // Block 1 has to be at the committed gain from its first sample, where a Trim Out
        // parameter change would take the whole block to get there.
        if (b == 1)
            e->commitGainMatch (5.0);

        auto ref = tone (2, n, b * n);
        auto out = tone (2, n, b * n);
        reference->process (ref, nullptr);
        e->process (out, nullptr);

        for (int i = 0; i < n; ++i)
        {
            const double r = ref.getSample (0, i);
            if (std::abs (r) > 1e-3)
            {
                ASSERT_NEAR (out.getSample (0, i) / r, b == 0 ? 1.0 : committed, 1e-9) << b << " " << i;
            }
        }
    }
    // The commit also replaces the stored Trim Out target, so later blocks keep the gain.
    EXPECT_EQ (e->getTrimOutTarget(), committed);
}

//==============================================================================
TEST (SubProcessor, OversizeBlocksEqualPreparedSizeBlocks)
{
    // The host promised 64 samples and sends 1000; an external key rides along.
    const Setting settings[] = { { &qx_k417_scext_b, 1.0f },
                                 { &qx_k417_os_s, 2.0f },
                                 { &qx_k417_mix_s, 40.0f },
                                 { &qx_k417_ratio_s, 1.0f },
                                 { &qx_k417_vth_s, -20.0f } };
    auto big = std::make_unique<SubProcessor> ("main");
    auto small = std::make_unique<SubProcessor> ("main");
    for (auto* e : { big.get(), small.get() })
    {
        for (const auto& s : settings)
            e->setParameter (*s.id, s.value);
        e->prepare ({ 44100.0, 64, 2 });
    }

    // 1000 is 15 * 64 + 40, so the last piece is a short one of 40 samples.
    const int n = 1000;
    // The key starts at another offset than the input, so that using the one in place of the other
    // would change the result.
    auto key = tone (2, n, 777);
    auto whole = tone (2, n);
    big->process (whole, &key);

    juce::AudioBuffer<double> pieces (2, n);
    for (int start = 0; start < n; start += 64)
    {
        const int len = juce::jmin (64, n - start);
        auto piece = tone (2, len, start);
        juce::AudioBuffer<double> keyPiece (2, len);
        // The key is cut at the same start as the audio. An engine that split a large block but
        // began the key afresh for each piece would give different samples.
        for (int ch = 0; ch < 2; ++ch)
            keyPiece.copyFrom (ch, 0, key, ch, start, len);
        small->process (piece, &keyPiece);
        for (int ch = 0; ch < 2; ++ch)
            pieces.copyFrom (ch, start, piece, ch, 0, len);
    }

    // The comparison is exact, so the large block has to be cut at the same multiples of 64:
    // settings, ramps and filter states then move on at the same samples.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (whole.getSample (ch, i), pieces.getSample (ch, i)) << ch << " " << i;
}

TEST (SubProcessor, OddBlocksPassWithoutHarm)
{
    // Before preparation nothing runs.
    SubProcessor unprepared ("main");
    auto b = tone (2, 128);
    // Without preparation the block comes back untouched, not silenced.
    unprepared.process (b, nullptr);
    EXPECT_EQ (b.getSample (1, 100), signal (1, 100));

    // Empty blocks, and a block with more channels than prepared: the extra
    // channel is left as it came.
    auto e = makeEngine (44100.0, 128, 1, { { &qx_k417_inout_s, -6.0f } });
    juce::AudioBuffer<double> empty (2, 0);
    e->process (empty, nullptr);
    juce::AudioBuffer<double> none (0, 64);
    e->process (none, nullptr);

    // The block is too wide and too long at once: two channels for one, and 300 samples for 128.
    // The first channel is processed in parts while the second has to match the input exactly.
    auto wide = tone (2, 300);
    e->process (wide, nullptr);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (wide.getSample (1, i), signal (1, i));

    // Fewer channels than prepared: the oversamplers still see their own
    // channel count (JUCE's would assert otherwise) and the block is processed.
    auto stereo = makeEngine (44100.0, 128, 2, { { &qx_k417_os_s, 1.0f }, { &qx_k417_scext_b, 1.0f } });
    auto narrow = tone (1, 128);
    auto narrowKey = tone (1, 128, 50);
    stereo->process (narrow, &narrowKey);
    // A changed last sample shows that the mono block went through the stereo engine and was not
    // just passed over.
    EXPECT_NE (narrow.getSample (0, 127), signal (0, 127));

    // A key shorter than the block, or without channels, is not used.
    e->setParameter (qx_k417_scext_b, 1.0f);
    // The key has 10 samples against 128 in the block, so reading it as far as the block goes
    // would run past its end.
    auto shortKey = tone (1, 10);
    auto block = tone (1, 128);
    // There is no output to compare here or below; the test is that both calls return normally
    // with External Sidechain on.
    e->process (block, &shortKey);
    juce::AudioBuffer<double> noChannels (0, 128);
    e->process (block, &noChannels);
}

//==============================================================================
TEST (SubProcessor, AFreshPreparationStartsWithTheDriveAmountsSound)
{
    // The first block after preparation derives every setting again. With
    // Drive on, its sound must be that of the stored amount from the first
    // sample: a signal that starts with the first block must come out as the
    // same signal started after the chain has settled in silence. Played
    // into the full-drive gain and trim, the first 19 ms differ by about -17 dB.
    for (const float amount : { 0.0f, 30.0f, 75.0f })
    {
        // Modes 0 and 3 run the comparison both without and with latency from the compressor's
        // oversampling.
        for (const int os : { 0, 3 })
        {
            const std::initializer_list<Setting> settings = { { &qx_k417_stckdrv_s, 1.0f },
                                                              { &qx_k417_drvamt_s, amount },
                                                              { &qx_k417_os_s, (float) os },
                                                              { &qx_k417_vth_s, -20.0f } };
            // At 48 kHz the 16 silent blocks last about 85 ms, far longer than the 19 ms in
            // question, and the 8 compared blocks about 43 ms, so the whole critical stretch is
            // measured.
            constexpr int n = 256, blocks = 8, settleBlocks = 16;
            auto fresh = makeEngine (48000.0, n, 2, settings);
            auto settled = makeEngine (48000.0, n, 2, settings);

            for (int b = 0; b < settleBlocks; ++b)
            {
                // A new buffer is cleared each time because process writes its output into it, and
                // that output need not be silent.
                juce::AudioBuffer<double> silence (2, n);
                silence.clear();
                settled->process (silence, nullptr);
            }

            const auto a = runTone (*fresh, 2, n, blocks);
            const auto b = runTone (*settled, 2, n, blocks);

            double error = 0.0, energy = 0.0;
            for (int block = 0; block < blocks; ++block)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        // The difference is squared and summed over both channels and all blocks,
                        // so one figure covers the start as well as the settled part.
                        const double d = a[(size_t) block].getSample (ch, i) - b[(size_t) block].getSample (ch, i);
                        error += d * d;
                        energy += b[(size_t) block].getSample (ch, i) * b[(size_t) block].getSample (ch, i);
                    }

            // A silent output would make the ratio below meaningless, so some energy is required
            // first.
            ASSERT_GT (energy, 0.0);
            // -120 dB means an error energy of 1e-12 of the signal's, where a start at about -17
            // dB would fail clearly. The floor of 1e-300 keeps the logarithm finite when both
            // outputs are identical.
            EXPECT_LT (10.0 * std::log10 (std::max (error, 1.0e-300) / energy), -120.0)
                << "Drive Amt " << amount << " OS " << os;
        }
    }
}
