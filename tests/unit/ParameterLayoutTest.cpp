/*
 * Pins down the parameter set a freshly made processor shows a host. One table gives the expected
 * order, ranges and defaults, and is compared by index with both the parameter list and the list
 * of ids. Further tests check the text shown for a value, the value read from typed text, and how
 * the set changes with the plugin wrapper. Values in the tables are in plain units, so the tests
 * convert to and from the normalised 0 to 1 form that hosts exchange. Every test builds its own
 * processor, so no parameter state passes from one to the next.
 */
#include <gtest/gtest.h>

#include "ProcessorFactory.h"
#include "processor/Identifiers.h"

#include <cmath>
#include <limits>

namespace
{
    // The id is held by address, so the table can be initialised before the identifier strings
    // are; they are read only while a test runs.
    struct Row
    {
        const juce::String* id;
        const char* name;
        // Means the parameter's class is juce::AudioParameterBool. It does not follow the id's
        // ending: qx_k417_alt_s is a switch and qx_k417_scext_b is not.
        bool isSwitch;
        // In plain units. For switches only def is compared; the range columns are ignored.
        float start, end, interval, skew, def;
        bool automatable, meta;
    };

    // Row order is part of the expectation: row i must match parameter i. The meter has to stay
    // last, because its category is checked at index 23 and wrappers without it have one parameter
    // fewer. A new row also means changing the counts of 24 and 23 in the tests below.
    const Row table[] = {
        { &qx_k417_infodump_b, "Dump Info", true, 0, 1, 1, 1, 0, true, false },
        { &qx_k417_bypass_b, "Bypass", true, 0, 1, 1, 1, 0, true, false },
        { &qx_k417_pflip_b, "Phase Flip", true, 0, 1, 1, 1, 0, true, false },
        { &qx_k417_noise_s, "Noise", false, 0, 2, 1, 1, 0, true, false },
        { &qx_k417_alt_s, "Alt Drv", true, 0, 1, 1, 1, 0, true, false },
        { &qx_k417_air_b, "Mod", true, 0, 1, 1, 1, 0, true, false },
        { &qx_k417_os_s, "OS", false, 0, 3, 1, 1, 0, true, false },
        { &qx_k417_mix_s, "Mix", false, 0, 100, 1, 1, 0, true, false },
        { &qx_k417_out_s, "Output", false, -12, 8, 2, 1, 0, true, false },
        { &qx_k417_pwin_s, "Pro Win", false, 0, 5, 1, 1, 0, true, false },
        { &qx_k417_rls_s, "Release", false, 40, 400, 0.1f, 1, 40, true, false },
        { &qx_k417_ratio_s, "Ratio", false, 0, 5, 1, 1, 5, true, false },
        { &qx_k417_vth_s, "Vth", false, -25, 10, 5, 1, 10, true, false },
        { &qx_k417_sc_s, "SC", false, 0, 200, 1, 1, 0, true, false },
        { &qx_k417_scmode_s, "SC Mode", false, 0, 1, 1, 1, 1, true, false },
        { &qx_k417_scext_b, "SC Ext", false, 0, 1, 1, 1, 0, true, false },
        { &qx_k417_link_s, "Link", false, 0, 100, 0.1f, 1, 100, true, false },
        { &qx_k417_drvamt_s, "Drive Amt", false, 0, 100, 0.01f, 1, 0, true, false },
        { &qx_k417_stckdrv_s, "Stock&Drive", false, 0, 1, 1, 1, 0, true, false },
        { &qx_k417_inout_s, "Trim In", false, -24, 12, 0.01f, 1.7f, 0, true, false },
        { &qx_k417_trimout_s, "Trim Out", false, -24, 12, 0.01f, 1.7f, 0, true, false },
        { &qx_k417_match_b, "Match", true, 0, 1, 1, 1, 0, false, true },
        { &qx_k417_gmmode_b, "GM Mode", true, 0, 1, 1, 1, 1, false, true },
        { &qx_k417_gainreduction_val, "Gain Reduction", false, 0, 1, 0.001f, 1, 0, false, false },
    };
}

TEST (ParameterLayout, TableOrderRangesDefaultsAndAttributes)
{
    auto p = makeProcessor();
    const auto& params = p->getParameters();
    // Stops on a wrong count, since the loop visits exactly 24 rows and would not notice a 25th
    // parameter.
    ASSERT_EQ (params.size(), 24);
    ASSERT_EQ (p->getParameterIDs().size(), 24);

    for (int i = 0; i < 24; ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.name);
        // The processor's list holds the base class; the id, the range and the plain-value
        // conversions belong to juce::RangedAudioParameter.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), *row.id);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (p->getParameterIDs()[i], *row.id);
        EXPECT_EQ (param->getName (100), row.name);
        // Units are not given as a label because the value text already carries them, as in "0.00
        // dB"; a host that adds the label would show them twice.
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_EQ (param->isAutomatable(), row.automatable);
        EXPECT_EQ (param->isMetaParameter(), row.meta);
        // Compared both ways, so a row marked as no switch fails if the parameter turns out to be
        // a bool.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr, row.isSwitch);

        if (! row.isSwitch)
        {
            const auto& range = param->getNormalisableRange();
            EXPECT_FLOAT_EQ (range.start, row.start);
            EXPECT_FLOAT_EQ (range.end, row.end);
            EXPECT_FLOAT_EQ (range.interval, row.interval);
            EXPECT_FLOAT_EQ (range.skew, row.skew);
            EXPECT_FALSE (range.symmetricSkew);
        }
        // The default is stored normalised. Output, for instance, runs from -12 to 8, so its
        // default of 0 is held as 12 / 20 = 0.6 and converts back to -12 + 0.6 * 20 = 0.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), row.def);
        // The raw value in the tree is already in plain units, so it is compared without
        // converting.
        EXPECT_FLOAT_EQ (p->getValueTreeState().getRawParameterValue (*row.id)->load(), row.def);
    }

    EXPECT_EQ (params[23]->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    // Pins the number as well as the name, so a renumbered enum can't slip by.
    EXPECT_EQ ((int) params[23]->getCategory(), 0x20002);
    EXPECT_EQ (params[3]->getCategory(), juce::AudioProcessorParameter::genericParameter);
}

// Compares each engine slot with the tree's value straight after construction. Ids for which the
// engine has no slot are skipped.
TEST (ParameterLayout, DefaultsComeFromTheEngineSlots)
{
    auto p = makeProcessor();
    auto& engine = p->getEngine();
    for (const auto& id : p->getParameterIDs())
        if (auto* slot = engine.getSlot (id))
        {
            EXPECT_FLOAT_EQ (slot->load(), p->getValueTreeState().getRawParameterValue (id)->load()) << id;
        }
}

TEST (ParameterLayout, GainReductionOnlyForWrappersThatShowIt)
{
    using W = juce::AudioProcessor;
    // The second number is the expected parameter count: 24 with the gain reduction meter, 23
    // without.
    const std::pair<W::WrapperType, int> cases[] = {
        { W::wrapperType_VST3, 24 },        { W::wrapperType_AAX, 24 },        { W::wrapperType_AudioUnit, 24 },
        { W::wrapperType_AudioUnitv3, 24 }, { W::wrapperType_Standalone, 23 }, { W::wrapperType_Undefined, 23 },
        { W::wrapperType_VST, 23 },
    };
    for (const auto& [type, count] : cases)
    {
        auto p = makeProcessor (type);
        EXPECT_EQ (p->getParameters().size(), count) << W::getWrapperTypeDescription (type);
        EXPECT_EQ (p->getParameterIDs().size(), count);
        EXPECT_EQ (p->getWrapperName(), W::getWrapperTypeDescription (type));
        // The count doubles as the flag for the meter: it must be found exactly when 24 parameters
        // are expected.
        EXPECT_EQ (p->getValueTreeState().getParameter (qx_k417_gainreduction_val) != nullptr, count == 24);
    }
}

TEST (ParameterLayout, VuSpeedIsNeverAHostParameter)
{
    auto p = makeProcessor();
    // The id exists as a constant, but a lookup has to give null and the id list must not hold it.
    EXPECT_EQ (p->getValueTreeState().getParameter (qx_k417_vuspeed_s), nullptr);
    EXPECT_FALSE (p->getParameterIDs().contains (qx_k417_vuspeed_s));
    EXPECT_EQ (presetExtension.length(), 11);
}

TEST (ParameterLayout, ValueTexts)
{
    auto p = makeProcessor();
    struct Case
    {
        const juce::String* id;
        float plain;
        const char* text;
    };
    // Stepped parameters show a label for each step, so Pro Win 3 reads "750". Number formats
    // differ too: Link keeps one decimal ("100.0 %"), while Drive Amt drops trailing zeros ("12.5
    // %", "37 %").
    const Case cases[] = {
        { &qx_k417_infodump_b, 0, " " },
        { &qx_k417_infodump_b, 1, " " },
        { &qx_k417_bypass_b, 1, "ON" },
        { &qx_k417_bypass_b, 0, "OFF" },
        { &qx_k417_noise_s, 0, "OFF" },
        { &qx_k417_noise_s, 1, "HALF" },
        { &qx_k417_noise_s, 2, "FULL" },
        { &qx_k417_os_s, 0, "OS :Off" },
        { &qx_k417_os_s, 3, "OS :3" },
        { &qx_k417_mix_s, 100, "100 % D" },
        { &qx_k417_mix_s, 37, "37 % D" },
        { &qx_k417_out_s, -12, "-12.00 dB" },
        { &qx_k417_out_s, 0, "0.00 dB" },
        { &qx_k417_pwin_s, 0, "75" },
        { &qx_k417_pwin_s, 3, "750" },
        { &qx_k417_pwin_s, 5, "6000" },
        { &qx_k417_rls_s, 40, "40.0 ms" },
        { &qx_k417_rls_s, 123.4f, "123.4 ms" },
        { &qx_k417_ratio_s, 0, "Limit" },
        { &qx_k417_ratio_s, 2, "5:1" },
        { &qx_k417_ratio_s, 5, "Linear" },
        { &qx_k417_vth_s, 10, "10.00" },
        { &qx_k417_vth_s, -25, "-25.00" },
        { &qx_k417_sc_s, 150, "150" },
        { &qx_k417_scmode_s, 0, "FF" },
        { &qx_k417_scmode_s, 1, "FB" },
        { &qx_k417_scext_b, 0, "INT" },
        { &qx_k417_scext_b, 1, "EXT" },
        { &qx_k417_link_s, 100, "100.0 %" },
        { &qx_k417_link_s, 0, "0.0 %" },
        { &qx_k417_drvamt_s, 12.5f, "12.5 %" },
        { &qx_k417_drvamt_s, 33.33f, "33.33 %" },
        { &qx_k417_drvamt_s, 37, "37 %" },
        { &qx_k417_stckdrv_s, 0, "Stock" },
        { &qx_k417_stckdrv_s, 1, "Drive" },
        { &qx_k417_inout_s, 0, "0.00 dB" },
        { &qx_k417_inout_s, -24, "-24.00 dB" },
        { &qx_k417_trimout_s, 0.5f, "0.50 dB" },
        { &qx_k417_match_b, 1, "ON" },
        { &qx_k417_match_b, 0, "OFF" },
        { &qx_k417_gmmode_b, 1, "Transient" },
        { &qx_k417_gmmode_b, 0, "Sustained" },
        { &qx_k417_gainreduction_val, 0.5f, "0.500" },
    };
    for (const auto& c : cases)
    {
        auto& param = parameterOf (*p, *c.id);
        // The text function takes a normalised value, hence the conversion. The length limit of
        // 1024 is far above any expected text, so nothing is cut short.
        EXPECT_EQ (param.getText (param.convertTo0to1 (c.plain), 1024), c.text) << *c.id << " " << c.plain;
    }
}

TEST (ParameterLayout, ZeroSnapNeverWritesANegativeZero)
{
    auto p = makeProcessor();
    auto& trim = parameterOf (*p, qx_k417_inout_s);
    EXPECT_EQ (trim.getText (trim.convertTo0to1 (0.0f), 100), "0.00 dB");
    // Rounded to two decimals, -0.004 is zero but would keep its sign as "-0.00"; the text must
    // drop the minus.
    EXPECT_EQ (trim.getText (trim.convertTo0to1 (-0.004f), 100), "0.00 dB");
    auto& link = parameterOf (*p, qx_k417_link_s);
    // Link moves in steps of 0.1, so 0.04 belongs to the step at 0.
    EXPECT_EQ (link.getText (link.convertTo0to1 (0.04f), 100), "0.0 %");
}

TEST (ParameterLayout, TrimSkewPutsZeroNearTheMiddle)
{
    auto p = makeProcessor();
    auto& trim = parameterOf (*p, qx_k417_inout_s);
    // Zero lies 24 / 36 = 0.667 of the way along the range, and 0.667 to the power of the skew,
    // 1.7, is about 0.502.
    EXPECT_NEAR (trim.convertTo0to1 (0.0f), 0.502f, 0.001f);
    // The other way round, 0.5 to the power 1 / 1.7 is about 0.6652, which gives -24 + 0.6652 * 36
    // = -0.054, or -0.05 on the 0.01 grid.
    EXPECT_NEAR (trim.convertFrom0to1 (0.5f), -0.05f, 1e-4f);
}

TEST (ParameterLayout, TypedTextReadsAsAHostWould)
{
    auto p = makeProcessor();
    struct Case
    {
        const juce::String* id;
        const char* text;
        float plain;
    };
    // Labels are matched before numbers: "75" is Pro Win's first label and gives 0, though as a
    // number it would be limited to 5. "3" is no label, so it counts as the step itself. Numbers
    // also land on the grid: Vth moves in fives from -25, so "-7" becomes -5. Text without a
    // number, like "abc", reads as 0 and is then raised to Release's minimum of 40.
    const Case cases[] = {
        // The text a parameter shows selects that value, in any letter case.
        { &qx_k417_noise_s, "HALF", 1 },
        { &qx_k417_noise_s, "full", 2 },
        { &qx_k417_noise_s, "2", 2 },
        { &qx_k417_ratio_s, "Linear", 5 },
        { &qx_k417_ratio_s, "limit", 0 },
        { &qx_k417_ratio_s, "3", 3 },
        { &qx_k417_os_s, "OS :2", 2 },
        { &qx_k417_os_s, "1", 1 },
        { &qx_k417_pwin_s, "75", 0 },
        { &qx_k417_pwin_s, "150", 1 },
        { &qx_k417_pwin_s, "350", 2 },
        { &qx_k417_pwin_s, "750", 3 },
        { &qx_k417_pwin_s, " 2000 ", 4 },
        { &qx_k417_pwin_s, "6000", 5 },
        { &qx_k417_pwin_s, "3", 3 },
        { &qx_k417_scmode_s, "FF", 0 },
        { &qx_k417_scmode_s, "fb", 1 },
        { &qx_k417_scext_b, "EXT", 1 },
        { &qx_k417_scext_b, "int", 0 },
        { &qx_k417_stckdrv_s, "Drive", 1 },
        { &qx_k417_stckdrv_s, "stock", 0 },
        { &qx_k417_bypass_b, "ON", 1 },
        { &qx_k417_bypass_b, "off", 0 },
        { &qx_k417_bypass_b, "1", 1 },
        { &qx_k417_bypass_b, "0", 0 },
        { &qx_k417_match_b, "true", 1 },
        { &qx_k417_match_b, "no", 0 },
        { &qx_k417_match_b, "ON", 1 },
        { &qx_k417_gmmode_b, "Transient", 1 },
        { &qx_k417_gmmode_b, "sustained", 0 },
        { &qx_k417_gmmode_b, "yes", 1 },
        // Everything else is the leading number, limited to the range.
        { &qx_k417_inout_s, "12.5 dB", 12 },
        { &qx_k417_inout_s, "-3.25 dB", -3.25f },
        { &qx_k417_rls_s, "1000", 400 },
        { &qx_k417_rls_s, "abc", 40 },
        { &qx_k417_mix_s, "50 % D", 50 },
        { &qx_k417_vth_s, "-7", -5 },
        // Non-finite numbers read as 0 before the range is applied.
        { &qx_k417_rls_s, "nan", 40 },
        { &qx_k417_inout_s, "inf", 0 },
        { &qx_k417_drvamt_s, "1e999", 0 },
        // The read-only meter reads typed text as a number too, never as a non-finite one.
        { &qx_k417_gainreduction_val, "nan", 0 },
        { &qx_k417_gainreduction_val, "-inf", 0 },
        { &qx_k417_gainreduction_val, "0.25", 0.25f },
    };
    for (const auto& c : cases)
    {
        auto& param = parameterOf (*p, *c.id);
        const float normalised = param.getValueForText (c.text);
        // Checked on the raw result, because the clamping in the conversions below could turn an
        // infinity into an ordinary end of the range.
        ASSERT_TRUE (std::isfinite (normalised)) << *c.id << " '" << c.text << "'";
        // Goes to plain, back to normalised and to plain again, as when a host returns the value
        // it was given; the extra trip must not move it.
        const float plain = param.convertFrom0to1 (param.convertTo0to1 (param.convertFrom0to1 (normalised)));
        // The tolerance is a tenth of the finest interval in the layout, 0.001, so a result one
        // step off still fails.
        EXPECT_NEAR (param.getNormalisableRange().snapToLegalValue (plain), c.plain, 1e-4f)
            << *c.id << " '" << c.text << "'";
    }
}
