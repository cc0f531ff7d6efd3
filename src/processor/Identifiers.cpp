/*
 * Defines the shared strings and text lists, with the host parameters' identifiers generated from
 * the parameter table and the rest written out by hand. The header's extern declarations give
 * these constants external linkage; without the include each would stay private to this file. They
 * are built during static initialisation, so another file's static initialisers can't rely on them
 * being ready.
 */
#include "processor/Identifiers.h"

// The row starting mix, _s becomes qx_k417_mix_s holding the text "qx_k417_mix_s"; the columns
// after the suffix are dropped.
#define K417_DEFINE_PARAMETER_ID(shortName, suffix, ...)                                                               \
    const juce::String qx_k417_##shortName##suffix { "qx_k417_" #shortName #suffix };
K417_PARAMETER_TABLE (K417_DEFINE_PARAMETER_ID)
#undef K417_DEFINE_PARAMETER_ID

const juce::String qx_k417_vuspeed_s { "qx_k417_vuspeed_s" };
const juce::String qx_k417_noise_b { "qx_k417_noise_b" };

const juce::String stateTypeName { "K417" };
const juce::String paramTypeName { "PARAM" };
const juce::String extraTypeName { "EXTRA" };
const juce::String idPropertyName { "id" };
const juce::String valuePropertyName { "value" };

const juce::String qx_k417_version { "qx_k417_version" };
const juce::String qx_k417_reddotstate { "qx_k417_reddotstate" };
const juce::String qx_k417_wwidth { "qx_k417_wwidth" };
const juce::String qx_k417_wheight { "qx_k417_wheight" };
const juce::String qx_k417_presetnote { "qx_k417_presetnote" };

const juce::String qx_k417_iometermode_inst { "qx_k417_iometermode_inst" };
const juce::String qx_k417_vuspeed_inst { "qx_k417_vuspeed_inst" };

const juce::String productDisplayName { "K417 VRT Tavro" };
const juce::String productFileName { "K417 VRT Tavro" };
const juce::String productCode { "K417" };
const juce::String presetExtension { ".K417Preset" };
const juce::String engineName { "main" };
const juce::String makerName { "Quorix" };

const juce::String inputBusName { "Input" };
const juce::String sidechainBusName { "sidechain" };
const juce::String outputBusName { "Output" };

// pwin and ratio run from 0 to 5 in steps of 1, one entry for each value: 5 picks "6000" and
// "Linear".
const juce::StringArray proWinChoiceTexts { "75", "150", "350", "750", "2000", "6000" };
const juce::StringArray ratioChoiceTexts { "Limit", "10:1", "5:1", "3:1", "2:1", "Linear" };

const juce::String tt_ab { "tt_ab" };
const juce::String tt_abcopy { "tt_abcopy" };
const juce::String tt_menu { "tt_menu" };
const juce::String tt_preset { "tt_preset" };
const juce::String tt_meter { "tt_meter" };
