/*
 * Chooses the help bar's text for the component under the mouse. helpTextForProcessor collects the
 * preset note and the meter mode, wraps parameterValueById in a getter and passes them to
 * helpTextFor, which compares the key with one known name after another and returns at the first
 * match. Parameter values are read only in the branches whose wording depends on them. Nothing is
 * cached, so a text follows a control's new position only when it is asked for again.
 */
#include "editor/HelpTexts.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    // Switch positions arrive as floats, so they are split at the midpoint; exactly 0.5 counts as
    // off.
    bool isOn (float v) noexcept { return v > 0.5f; }

    // Stepped controls: nearest integer, halves away from zero. Values far
    // outside every range only need to land beyond the last step.
    int indexOf (float v) noexcept
    {
        // NaN would pass through the clamp, and casting it to int is undefined. Infinities also
        // end up at 0 here, not at an end step.
        if (! std::isfinite (v))
            return 0;
        // Clamping comes before the cast so that the result fits an int. 2.5 becomes 3, and -0.5
        // becomes -1, which is why callers test the first step with <= 0 and not == 0.
        return (int) std::round (juce::jlimit (-1000.0f, 1000.0f, v));
    }
}

juce::String helpTextFor (const juce::String& key, const ParameterValueGetter& value, int meterMode,
                          const juce::String& presetNote)
{
    // Calling an empty std::function throws, so without a getter each parameter reads as 0 and the
    // texts for position 0 are returned.
    const auto get = [&value] (const juce::String& id) { return value != nullptr ? value (id) : 0.0f; };
    // These two are lambdas so that the sidechain parameters are read only by the texts that
    // mention them.
    const auto scExtOn = [&] { return isOn (get (qx_k417_scext_b)); };
    // Values below 0.5 mean feedforward, so a missing parameter, read as 0, counts as FF. Exactly
    // 0.5 is already FB here, unlike in isOn.
    const auto scModeFF = [&] { return get (qx_k417_scmode_s) < 0.5f; };

    if (key == qx_k417_bypass_b)
        return "Drops the plugin out of the path, time-aligned so there is no smear. Levels will differ once the unit "
               "is working: use MATCH for an honest A/B.";

    if (key == qx_k417_pflip_b)
        return "Flips the polarity of the wet signal. For parallel compression: blend against dry with MIX to find the "
               "fullest combined tone, or to null and hear what the unit adds.";

    if (key == qx_k417_os_s)
    {
        // Each test relies on the ones before it having returned. A value of 1.4 rounds to 1 and
        // gets the second text; anything that rounds to 3 or more falls through to the last.
        const int i = indexOf (get (qx_k417_os_s));
        if (i <= 0)
            return "Off. Native session rate, neutral and lightest on CPU. Fine for tracking and most mixing.";
        if (i == 1)
            return "1. A gentle, always-on analog character. Reach for it when you want a touch of the unit's flavor; "
                   "the difference is subtle and sits mostly up top.";
        if (i == 2)
            return "2. Cleaner, tighter highs when you're driving the unit hard on bright material. A solid mixing "
                   "default.";
        return "3. The cleanest top and most headroom for hot or heavily-driven sources and final renders.";
    }

    if (key == qx_k417_noise_s)
    {
        // Three steps, handled like the oversampling ones above: 1.5 rounds to 2 and gets the Full
        // text.
        const int i = indexOf (get (qx_k417_noise_s));
        if (i <= 0)
            return "Off. Silent.";
        if (i == 1)
            return "Half. A quieter take on the unit's floor, about 20 dB under Full. A touch of analog life without "
                   "laying down a hiss bed.";
        return "Full. The unit's gentle analog hiss for vibe and glue. Reach for it when a track feels too sterile.";
    }

    if (key == qx_k417_air_b)
        return isOn (get (qx_k417_air_b))
            ? "On. Opens up top-end air and presence. Reach for it when a source needs to breathe or sit brighter."
            : "Off. Softer, more restrained top.";

    if (key == qx_k417_match_b)
        return "Live-matches output to bypass so your A/B is honest: you hear tone, not a volume jump. Toggle off to "
               "commit the offset into Trim Out.";

    // On means Transient and off means Sustained, so an unknown parameter, read as 0, is described
    // as Sustained.
    if (key == qx_k417_gmmode_b)
        return isOn (get (qx_k417_gmmode_b))
            ? "Tunes how the Gain Match readout averages. Transient suits punchy, spiky material like drums, plucks "
              "and vocals; the safe default. Readout only, never touches the sound."
            : "Tunes how the Gain Match readout averages. Sustained suits continuous material like bass, pads and full "
              "mixes, for a faster read. Readout only, never touches the sound.";

    if (key == qx_k417_rls_s)
        return "How quickly the compressor recovers after it grabs. Faster brings movement and pump; slower is "
               "smoother and more sustained.";

    if (key == qx_k417_pwin_s)
        return "How long the compressor remembers loud passages, its overall feel. Short breathes with every hit for "
               "punch; long holds steady through phrases for glue and density.";

    if (key == qx_k417_scext_b)
        return scExtOn() ? "External sidechain on: the compressor is keyed by the DAW's SIDECHAIN input, and the SC "
                           "screw filters that key. Classic use: kick ducks the bass."
                         : "Internal key: the compressor listens to its own input. Turn on to key it from the DAW's "
                           "SIDECHAIN routing instead.";

    if (key == qx_k417_sc_s)
    {
        // The external key has to be tested first: with it on, the FF/FB choice has no effect and
        // neither of the mode texts below would apply.
        if (scExtOn())
            return "SC HPF on the EXTERNAL key: removes lows from the sidechain input before it triggers compression. "
                   "The FF/FB tap is bypassed while EXT is on.";
        if (scModeFF())
            return "SC HPF, Feedforward. Removes bass from the sidechain before it triggers compression, for clean "
                   "low-end preservation. The mode most engineers expect from a modern SC filter.";
        return "SC HPF, in the feedback loop. The filter breathes with the compressor's own action - a more "
               "integrated, self-modulating character on sustained material. K417 flavor.";
    }

    if (key == qx_k417_scmode_s)
        return "Click to switch between FF (feedforward) and FB (in-loop). Mode is remembered. The two can sit several "
               "dB apart when you drive hard, so re-match level before judging.";

    if (key == qx_k417_vuspeed_s)
        return "Sets how fast the VU needle moves: quicker to catch transients, slower for an easier average read. "
               "Meter only; it doesn't touch the sound.";

    if (key == qx_k417_ratio_s)
    {
        // Neighbouring ratios share a text, so six positions give four answers: 0, then 1 and 2,
        // then 3 and 4, then 5 and above. A value of 2.6 rounds to 3 and so gets the 2:1 / 3:1
        // text.
        const int i = indexOf (get (qx_k417_ratio_s));
        if (i <= 0)
            return "Limit. The hardest hold: tight peak control and a dense, in-your-face front end.";
        if (i <= 2)
            return "5:1 / 10:1. Firmer grab with obvious weight.";
        if (i <= 4)
            return "2:1 / 3:1. Gentle, musical leveling that keeps dynamics breathing.";
        return "Linear. No compression, just the unit's tone and color. A pure character pass.";
    }

    if (key == qx_k417_mix_s)
        return "Blends dry input back in; the readout is percent dry, so 0% D is fully processed. Raise it for "
               "parallel compression: dry transients up front, wet body underneath.";

    // The || binds tighter than the ?:, so the first text covers the external key in either mode
    // as well as FF. The second one appears only with the external key off and the mode at FB.
    if (key == qx_k417_out_s)
        return scExtOn() || scModeFF() ? "Level and color, not compression. The FF detector never sees Output, so gain "
                                         "reduction stays put; the output transformer still colors as you push it."
                                       : "More than a level knob: in FB it feeds the detector, so turning it up drives "
                                         "compression and color together. Use Trim Out when you only want clean level.";

    // This control has just two positions, so the midpoint test of isOn is enough and no step
    // index is needed.
    if (key == qx_k417_alt_s)
        return isOn (get (qx_k417_alt_s))
            ? "Heft. Adds low-mid weight and body. Reach for it when a track needs more heft down low."
            : "Norm. Neutral low end.";

    if (key == qx_k417_vth_s)
        return "How hard you drive the unit into compression, like an input-drive control. More pushes harder into "
               "gain reduction and brings up color; ease off for a lighter touch.";

    if (key == qx_k417_link_s)
        return "How much left and right share compression. 100% locks the stereo image solid; lower lets each side "
               "breathe on its own. Blend to taste for wide material.";

    if (key == qx_k417_stckdrv_s)
        return isOn (get (qx_k417_stckdrv_s))
            ? "Drive. Brings the unit's own color forward at any setting, even light or Linear."
            : "Stock. The straight 2417: clean and true, color coming up only as you push compression hard.";

    if (key == qx_k417_drvamt_s)
        return "How much color Drive adds: higher is thicker and grittier. Only active in DRIVE, and level stays "
               "matched as you turn it, so it's a safe A/B against STOCK.";

    if (key == qx_k417_inout_s)
        return "How hard the signal hits the unit, not just a trim. If a hot source changes character on the way in, "
               "lower Trim In first, then compress. It lands any track in the sweet spot.";

    if (key == qx_k417_trimout_s)
        return "Clean output level, after everything. The one truly transparent gain: use it to match levels against "
               "bypass without touching the character.";

    // A note stored with the preset replaces the general hint completely; the two are never
    // joined.
    if (key == tt_preset)
        return presetNote.isNotEmpty() ? presetNote
                                       : juce::String ("Shows the loaded preset. Click to open the browser; the arrows "
                                                       "step through presets in the current folder.");

    if (key == tt_ab)
        return "Two scratch slots for the whole plugin state. Flip between them to compare two setups on the same "
               "track.";

    if (key == tt_abcopy)
        return "Copies the current settings onto the other slot, so you can branch a variation from where you are.";

    if (key == tt_meter)
        return meterMode == 2
            ? "Peak dBFS face. The red dot marks the K417 sweet spot at -12 dBFS. Click the meter to switch RMS/PEAK."
            : "Simpson VU face: a -18 reading sits at 0 VU, so staged material rides high and leans on +3 by design. "
              "Click the meter to switch RMS/PEAK.";

    if (key == tt_menu)
        return "About, manuals, preset folder, default size, and the tooltip on/off switch.";

    // A control whose name has no branch above ends here, so a new control stays without help
    // until a branch is added for it.
    return {};
}

float parameterValueById (PluginProcessor& processor, const juce::String& parameterID)
{
    // The pointer is null for an unknown ID. Otherwise it refers to the atomic that holds the
    // value in the parameter's own range, not scaled to 0..1, which is what lets helpTextFor
    // compare it with step numbers.
    if (auto* raw = processor.getValueTreeState().getRawParameterValue (parameterID))
        return raw->load();
    return 0.0f;
}

juce::String helpTextForProcessor (PluginProcessor& processor, const juce::String& key)
{
    auto note = processor.getStateChildValue (qx_k417_presetnote, extraTypeName).toString();
    // The marker is compared as text, so only exactly "-1" is dropped. With the note emptied,
    // helpTextFor falls back to its general preset hint.
    if (note == "-1")
        note = {};

    // The getter holds the processor by reference. That is enough because helpTextFor uses it only
    // during this call and does not store it.
    return helpTextFor (
        key, [&processor] (const juce::String& id) { return parameterValueById (processor, id); },
        processor.getIoMeterMode(), note);
}
