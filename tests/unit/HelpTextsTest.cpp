// The help bar's texts: one table of keys, settings and the exact texts they
// give, and the processor-bound lookup.

#include <gtest/gtest.h>

#include <map>

#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "editor/HelpTexts.h"
#include "processor/Identifiers.h"

namespace
{
    using Values = std::map<std::string, float>;

    // Feeds one call of helpTextFor and holds the exact text it must return. The table test turns
    // a row's values into a getter, passes it on with the key, meter mode and note, and compares
    // the result. The later tests reuse the text constants below to check which settings are asked
    // for and what a real processor yields.
    struct Case
    {
        // Spelled as a literal, not through the constants the later tests use, so the table keeps
        // expecting this spelling if a constant changes. Case matters: "TT_MENU" expects an empty
        // text although "tt_menu" has one.
        const char* key;
        // Settings by parameter id. The ids need not equal the key: the qx_k417_sc_s and
        // qx_k417_out_s rows set qx_k417_scmode_s and qx_k417_scext_b instead, because their texts
        // depend on those two.
        Values values;
        // Changes the expected text only in the tt_meter rows: 2 gives the peak face, 1 and 0 give
        // the VU face. The other rows pass 1.
        int meterMode;
        // Empty means there is no preset note. A single space already counts as a note and must
        // come back unchanged, so the lookup may not trim before it tests for emptiness.
        const char* note;
        const char* expected;
    };

    // Expected for 0.49, which rounds down to index 0, and for -2, which lies below the range and
    // is held at index 0.
    const char* const osOff =
        "Off. Native session rate, neutral and lightest on CPU. Fine for tracking and most mixing.";
    // Adjacent literals join with nothing between them, so the space before an inner closing quote
    // is part of the text and has to survive any rewrapping.
    const char* const os1 = "1. A gentle, always-on analog character. Reach for it when you want a touch of the unit's "
                            "flavor; the difference is subtle and sits mostly up top.";
    const char* const os2 =
        "2. Cleaner, tighter highs when you're driving the unit hard on bright material. A solid mixing default.";
    // The last index. 2.5 rounds up to 3 and 9 is held at 3, so rounding and the upper limit both
    // end here.
    const char* const os3 =
        "3. The cleanest top and most headroom for hot or heavily-driven sources and final renders.";
    const char* const ratioLimit = "Limit. The hardest hold: tight peak control and a dense, in-your-face front end.";
    // Shared by indices 1 and 2, as the next text is by 3 and 4. The six ratio positions 0 to 5
    // therefore give four texts.
    const char* const ratio5to10 = "5:1 / 10:1. Firmer grab with obvious weight.";
    const char* const ratio2to3 = "2:1 / 3:1. Gentle, musical leveling that keeps dynamics breathing.";
    const char* const ratioLinear = "Linear. No compression, just the unit's tone and color. A pure character pass.";
    const char* const noiseOff = "Off. Silent.";
    const char* const noiseHalf = "Half. A quieter take on the unit's floor, about 20 dB under Full. A touch of analog "
                                  "life without laying down a hiss bed.";
    // The table reaches this text with 7, so a value past the end has to be held at the last step
    // instead of giving an empty text.
    const char* const noiseFull =
        "Full. The unit's gentle analog hiss for vibe and glue. Reach for it when a track feels too sterile.";
    const char* const airOn =
        "On. Opens up top-end air and presence. Reach for it when a source needs to breathe or sit brighter.";
    const char* const airOff = "Off. Softer, more restrained top.";
    // Expected with qx_k417_scmode_s at 0 and at 1 alike, so the external key has to be decided
    // before FF or FB is looked at.
    const char* const scExternal = "SC HPF on the EXTERNAL key: removes lows from the sidechain input before it "
                                   "triggers compression. The FF/FB tap is bypassed while EXT is on.";
    const char* const scFF = "SC HPF, Feedforward. Removes bass from the sidechain before it triggers compression, for "
                             "clean low-end preservation. The mode most engineers expect from a modern SC filter.";
    const char* const scFB = "SC HPF, in the feedback loop. The filter breathes with the compressor's own action - a "
                             "more integrated, self-modulating character on sustained material. K417 flavor.";
    // Serves two situations: FF mode, and the external key even while FB is selected. With
    // qx_k417_scmode_s and qx_k417_scext_b both at 1 the output text is this one, not outFB.
    const char* const outFF = "Level and color, not compression. The FF detector never sees Output, so gain reduction "
                              "stays put; the output transformer still colors as you push it.";
    const char* const outFB = "More than a level knob: in FB it feeds the detector, so turning it up drives "
                              "compression and color together. Use Trim Out when you only want clean level.";
    const char* const extOn = "External sidechain on: the compressor is keyed by the DAW's SIDECHAIN input, and the SC "
                              "screw filters that key. Classic use: kick ducks the bass.";
    const char* const extOff = "Internal key: the compressor listens to its own input. Turn on to key it from the "
                               "DAW's SIDECHAIN routing instead.";
    // The fallback for an empty note. The processor test also expects it when the stored note is
    // "-1".
    const char* const presetText =
        "Shows the loaded preset. Click to open the browser; the arrows step through presets in the current folder.";
    const char* const meterPeak =
        "Peak dBFS face. The red dot marks the K417 sweet spot at -12 dBFS. Click the meter to switch RMS/PEAK.";
    const char* const meterVU = "Simpson VU face: a -18 reading sits at 0 VU, so staged material rides high and leans "
                                "on +3 by design. Click the meter to switch RMS/PEAK.";

    // The array takes its size from the rows and the test walks all of it, so a new row runs
    // without further changes. Rows with the same key mostly probe a boundary. The boundaries
    // differ by control: 0.5 is still off for qx_k417_air_b but already FB for qx_k417_scmode_s,
    // so the two comparisons cannot share one rule.
    const Case cases[] = {
        // Stepped controls: nearest index, halves away from zero.
        { "qx_k417_os_s", { { "qx_k417_os_s", 0.0f } }, 1, "", osOff },
        { "qx_k417_os_s", { { "qx_k417_os_s", 0.49f } }, 1, "", osOff },
        { "qx_k417_os_s", { { "qx_k417_os_s", -2.0f } }, 1, "", osOff },
        { "qx_k417_os_s", { { "qx_k417_os_s", 0.5f } }, 1, "", os1 },
        { "qx_k417_os_s", { { "qx_k417_os_s", 2.0f } }, 1, "", os2 },
        { "qx_k417_os_s", { { "qx_k417_os_s", 2.5f } }, 1, "", os3 },
        { "qx_k417_os_s", { { "qx_k417_os_s", 9.0f } }, 1, "", os3 },
        { "qx_k417_ratio_s", { { "qx_k417_ratio_s", 0.0f } }, 1, "", ratioLimit },
        { "qx_k417_ratio_s", { { "qx_k417_ratio_s", 1.0f } }, 1, "", ratio5to10 },
        { "qx_k417_ratio_s", { { "qx_k417_ratio_s", 2.0f } }, 1, "", ratio5to10 },
        { "qx_k417_ratio_s", { { "qx_k417_ratio_s", 3.0f } }, 1, "", ratio2to3 },
        { "qx_k417_ratio_s", { { "qx_k417_ratio_s", 4.0f } }, 1, "", ratio2to3 },
        { "qx_k417_ratio_s", { { "qx_k417_ratio_s", 4.5f } }, 1, "", ratioLinear },
        { "qx_k417_noise_s", { { "qx_k417_noise_s", 0.0f } }, 1, "", noiseOff },
        { "qx_k417_noise_s", { { "qx_k417_noise_s", 1.0f } }, 1, "", noiseHalf },
        { "qx_k417_noise_s", { { "qx_k417_noise_s", 7.0f } }, 1, "", noiseFull },
        // Switches are on strictly above 0.5; a missing value reads 0.
        { "qx_k417_air_b", { { "qx_k417_air_b", 0.5f } }, 1, "", airOff },
        { "qx_k417_air_b", { { "qx_k417_air_b", 0.51f } }, 1, "", airOn },
        { "qx_k417_air_b", {}, 1, "", airOff },
        { "qx_k417_alt_s",
          { { "qx_k417_alt_s", 1.0f } },
          1,
          "",
          "Heft. Adds low-mid weight and body. Reach for it when a track needs more heft down low." },
        { "qx_k417_alt_s", {}, 1, "", "Norm. Neutral low end." },
        { "qx_k417_stckdrv_s",
          { { "qx_k417_stckdrv_s", 1.0f } },
          1,
          "",
          "Drive. Brings the unit's own color forward at any setting, even light or Linear." },
        { "qx_k417_stckdrv_s",
          {},
          1,
          "",
          "Stock. The straight 2417: clean and true, color coming up only as you push compression hard." },
        { "qx_k417_gmmode_b",
          { { "qx_k417_gmmode_b", 1.0f } },
          1,
          "",
          "Tunes how the Gain Match readout averages. Transient suits punchy, spiky material like drums, plucks and "
          "vocals; the safe default. Readout only, never touches the sound." },
        { "qx_k417_gmmode_b",
          {},
          1,
          "",
          "Tunes how the Gain Match readout averages. Sustained suits continuous material like bass, pads and full "
          "mixes, for a faster read. Readout only, never touches the sound." },
        { "qx_k417_scext_b", { { "qx_k417_scext_b", 1.0f } }, 1, "", extOn },
        { "qx_k417_scext_b", {}, 1, "", extOff },
        // SC Mode: FF below 0.5, FB at 0.5 and above; SC Ext on wins over both.
        { "qx_k417_sc_s", { { "qx_k417_scmode_s", 0.0f } }, 1, "", scFF },
        { "qx_k417_sc_s", { { "qx_k417_scmode_s", 0.5f } }, 1, "", scFB },
        { "qx_k417_sc_s", { { "qx_k417_scmode_s", 1.0f } }, 1, "", scFB },
        { "qx_k417_sc_s", { { "qx_k417_scmode_s", 1.0f }, { "qx_k417_scext_b", 1.0f } }, 1, "", scExternal },
        { "qx_k417_sc_s", { { "qx_k417_scmode_s", 0.0f }, { "qx_k417_scext_b", 1.0f } }, 1, "", scExternal },
        { "qx_k417_out_s", { { "qx_k417_scmode_s", 0.0f } }, 1, "", outFF },
        { "qx_k417_out_s", { { "qx_k417_scmode_s", 1.0f } }, 1, "", outFB },
        { "qx_k417_out_s", { { "qx_k417_scmode_s", 1.0f }, { "qx_k417_scext_b", 1.0f } }, 1, "", outFF },
        // Fixed texts.
        { "qx_k417_bypass_b",
          {},
          1,
          "",
          "Drops the plugin out of the path, time-aligned so there is no smear. Levels will differ once the unit is "
          "working: use MATCH for an honest A/B." },
        { "qx_k417_pflip_b",
          {},
          1,
          "",
          "Flips the polarity of the wet signal. For parallel compression: blend against dry with MIX to find the "
          "fullest combined tone, or to null and hear what the unit adds." },
        { "qx_k417_match_b",
          {},
          1,
          "",
          "Live-matches output to bypass so your A/B is honest: you hear tone, not a volume jump. Toggle off to commit "
          "the offset into Trim Out." },
        { "qx_k417_rls_s",
          {},
          1,
          "",
          "How quickly the compressor recovers after it grabs. Faster brings movement and pump; slower is smoother and "
          "more sustained." },
        { "qx_k417_pwin_s",
          {},
          1,
          "",
          "How long the compressor remembers loud passages, its overall feel. Short breathes with every hit for punch; "
          "long holds steady through phrases for glue and density." },
        { "qx_k417_scmode_s",
          {},
          1,
          "",
          "Click to switch between FF (feedforward) and FB (in-loop). Mode is remembered. The two can sit several dB "
          "apart when you drive hard, so re-match level before judging." },
        { "qx_k417_vuspeed_s",
          {},
          1,
          "",
          "Sets how fast the VU needle moves: quicker to catch transients, slower for an easier average read. Meter "
          "only; it doesn't touch the sound." },
        { "qx_k417_mix_s",
          {},
          1,
          "",
          "Blends dry input back in; the readout is percent dry, so 0% D is fully processed. Raise it for parallel "
          "compression: dry transients up front, wet body underneath." },
        { "qx_k417_vth_s",
          {},
          1,
          "",
          "How hard you drive the unit into compression, like an input-drive control. More pushes harder into gain "
          "reduction and brings up color; ease off for a lighter touch." },
        { "qx_k417_link_s",
          {},
          1,
          "",
          "How much left and right share compression. 100% locks the stereo image solid; lower lets each side breathe "
          "on its own. Blend to taste for wide material." },
        { "qx_k417_drvamt_s",
          {},
          1,
          "",
          "How much color Drive adds: higher is thicker and grittier. Only active in DRIVE, and level stays matched as "
          "you turn it, so it's a safe A/B against STOCK." },
        { "qx_k417_inout_s",
          {},
          1,
          "",
          "How hard the signal hits the unit, not just a trim. If a hot source changes character on the way in, lower "
          "Trim In first, then compress. It lands any track in the sweet spot." },
        { "qx_k417_trimout_s",
          {},
          1,
          "",
          "Clean output level, after everything. The one truly transparent gain: use it to match levels against bypass "
          "without touching the character." },
        { "tt_ab",
          {},
          1,
          "",
          "Two scratch slots for the whole plugin state. Flip between them to compare two setups on the same track." },
        { "tt_abcopy",
          {},
          1,
          "",
          "Copies the current settings onto the other slot, so you can branch a variation from where you are." },
        { "tt_menu", {}, 1, "", "About, manuals, preset folder, default size, and the tooltip on/off switch." },
        // The preset note, when there is one, is the text itself.
        { "tt_preset", {}, 1, "", presetText },
        { "tt_preset", {}, 1, " ", " " },
        { "tt_preset", {}, 1, "Warm bus\nfor drums", "Warm bus\nfor drums" },
        // Meter faces.
        { "tt_meter", {}, 2, "", meterPeak },
        { "tt_meter", {}, 1, "", meterVU },
        { "tt_meter", {}, 0, "", meterVU },
        // Keys without a text.
        { "", {}, 1, "", "" },
        { "Main editor", {}, 1, "", "" },
        { "TT_MENU", {}, 1, "", "" },
        { "qx_k417_infodump_b", {}, 1, "", "" },
        { "qx_k417_gainreduction_val", {}, 1, "", "" },
        { "qx_k417_noise_b", {}, 1, "", "" },
    };
}

// Rows do not depend on each other, as each gets its own getter. The check is an EXPECT, so one
// wrong text is reported and the remaining rows still run.
TEST (HelpTexts, TableOfKeysSettingsAndTexts)
{
    for (const auto& c : cases)
    {
        // Holds the row by reference, which is enough because the getter lives only for this pass
        // of the loop.
        const auto getter = [&c] (const juce::String& id)
        {
            // The map is keyed by std::string, so the id is converted first. The row is const,
            // which rules out operator[], since that would insert a missing id.
            const auto it = c.values.find (id.toStdString());
            // Rows with {} rely on the 0 given here: qx_k417_air_b without a value reads 0, which
            // is not above 0.5, so airOff is expected. For the same reason a misspelt id in a row
            // acts like a setting of 0 and raises no error of its own.
            return it != c.values.end() ? it->second : 0.0f;
        };

        // Note and expected text are both decoded as UTF-8, so a character outside ASCII would
        // compare equal on the two sides. Rows have no names; the streamed key, note and meter
        // mode tell which one failed.
        EXPECT_EQ (helpTextFor (c.key, getter, c.meterMode, juce::String::fromUTF8 (c.note)),
                   juce::String::fromUTF8 (c.expected))
            << "key " << c.key << ", note \"" << c.note << "\", meter " << c.meterMode;
    }
}

// Works through the getter's side effect: the returned texts are ignored in the first three calls,
// and the list of requested ids is checked instead.
TEST (HelpTexts, ValuesAreReadOnlyForTheRowsThatNeedThem)
{
    // Filled through the reference captured below and not cleared between the steps, so it gathers
    // the ids of all calls made with this getter.
    juce::StringArray asked;
    const auto getter = [&asked] (const juce::String& id)
    {
        asked.add (id);
        // The 0 matters for the qx_k417_sc_s call. It leaves the external key off, so the choice
        // falls to FF or FB and both ids have to be requested; a 1 could settle the text at
        // qx_k417_scext_b.
        return 0.0f;
    };

    helpTextFor (qx_k417_bypass_b, getter, 1, {});
    helpTextFor (tt_meter, getter, 1, {});
    // Checked after both calls, so it covers a fixed text and the meter text, whose face comes
    // from the mode argument and not from a parameter.
    EXPECT_TRUE (asked.isEmpty());

    // Only the presence of the two ids is required below. Their order, repeated requests and
    // further ids are left open.
    helpTextFor (qx_k417_sc_s, getter, 1, {});
    EXPECT_TRUE (asked.contains (qx_k417_scext_b));
    EXPECT_TRUE (asked.contains (qx_k417_scmode_s));

    // A missing getter reads every value as 0.
    EXPECT_EQ (helpTextFor (qx_k417_air_b, nullptr, 1, {}), airOff);
}

// One processor is carried through all the steps, so each group starts from the settings the
// previous one left. Moving a group can change what the later ones see.
TEST (HelpTexts, ProcessorLookupReadsParametersMeterModeAndNote)
{
    // Has to come before makeProcessor, so that the processor is built after the wipe and not
    // before it. The first tt_preset check below counts on no note being present.
    TestEnvironment::wipeHome();
    auto p = makeProcessor();

    // The value is the ratio's own index, not a 0 to 1 position: 5 selects Linear and 1 selects
    // 5:1 / 10:1, as in the table.
    setPlain (*p, qx_k417_ratio_s, 5.0f);
    EXPECT_EQ (helpTextForProcessor (*p, qx_k417_ratio_s), ratioLinear);
    setPlain (*p, qx_k417_ratio_s, 1.0f);
    EXPECT_EQ (helpTextForProcessor (*p, qx_k417_ratio_s), ratio5to10);

    setPlain (*p, qx_k417_scext_b, 1.0f);
    EXPECT_EQ (helpTextForProcessor (*p, qx_k417_out_s), outFF);
    // The external key has to be off again before FB can show. With it on, the output text would
    // stay outFF even with qx_k417_scmode_s at 1.
    setPlain (*p, qx_k417_scext_b, 0.0f);
    setPlain (*p, qx_k417_scmode_s, 1.0f);
    EXPECT_EQ (helpTextForProcessor (*p, qx_k417_out_s), outFB);

    // The meter mode goes through its own setter, not through setPlain. The lookup has to fetch it
    // from the processor, since helpTextForProcessor gets no mode argument.
    p->setIoMeterMode (2);
    EXPECT_EQ (helpTextForProcessor (*p, tt_meter), meterPeak);
    p->setIoMeterMode (1);
    EXPECT_EQ (helpTextForProcessor (*p, tt_meter), meterVU);

    // No note entry, then the stored "-1", then a real note.
    EXPECT_EQ (helpTextForProcessor (*p, tt_preset), presetText);
    // A stored "-1" means no note and must give the default text, not the characters "-1".
    p->setStateChildValue ("-1", qx_k417_presetnote, extraTypeName);
    EXPECT_EQ (helpTextForProcessor (*p, tt_preset), presetText);
    // Replaces the entry stored just above, so the lookup has to read the present state on each
    // call; a remembered result would still give the default text.
    p->setStateChildValue ("Parallel drums", qx_k417_presetnote, extraTypeName);
    EXPECT_EQ (helpTextForProcessor (*p, tt_preset), "Parallel drums");

    // Still 1 from the FB step above. An unknown id gives 0 instead of failing, and
    // qx_k417_vuspeed_s, which this test does not set, also reads 0.
    EXPECT_EQ (parameterValueById (*p, qx_k417_scmode_s), 1.0f);
    EXPECT_EQ (parameterValueById (*p, "no_such_parameter"), 0.0f);
    EXPECT_EQ (parameterValueById (*p, qx_k417_vuspeed_s), 0.0f);
}
