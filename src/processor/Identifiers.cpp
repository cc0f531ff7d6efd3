#include "processor/Identifiers.h"

const juce::String qx_k417_infodump_b        { "qx_k417_infodump_b" };
const juce::String qx_k417_bypass_b          { "qx_k417_bypass_b" };
const juce::String qx_k417_pflip_b           { "qx_k417_pflip_b" };
const juce::String qx_k417_noise_s           { "qx_k417_noise_s" };
const juce::String qx_k417_alt_s             { "qx_k417_alt_s" };
const juce::String qx_k417_air_b             { "qx_k417_air_b" };
const juce::String qx_k417_os_s              { "qx_k417_os_s" };
const juce::String qx_k417_mix_s             { "qx_k417_mix_s" };
const juce::String qx_k417_out_s             { "qx_k417_out_s" };
const juce::String qx_k417_pwin_s            { "qx_k417_pwin_s" };
const juce::String qx_k417_rls_s             { "qx_k417_rls_s" };
const juce::String qx_k417_ratio_s           { "qx_k417_ratio_s" };
const juce::String qx_k417_vth_s             { "qx_k417_vth_s" };
const juce::String qx_k417_sc_s              { "qx_k417_sc_s" };
const juce::String qx_k417_scmode_s          { "qx_k417_scmode_s" };
const juce::String qx_k417_scext_b           { "qx_k417_scext_b" };
const juce::String qx_k417_link_s            { "qx_k417_link_s" };
const juce::String qx_k417_drvamt_s          { "qx_k417_drvamt_s" };
const juce::String qx_k417_stckdrv_s         { "qx_k417_stckdrv_s" };
const juce::String qx_k417_inout_s           { "qx_k417_inout_s" };
const juce::String qx_k417_trimout_s         { "qx_k417_trimout_s" };
const juce::String qx_k417_match_b           { "qx_k417_match_b" };
const juce::String qx_k417_gmmode_b          { "qx_k417_gmmode_b" };
const juce::String qx_k417_gainreduction_val { "qx_k417_gainreduction_val" };

const juce::String qx_k417_vuspeed_s         { "qx_k417_vuspeed_s" };
const juce::String qx_k417_noise_b           { "qx_k417_noise_b" };

const juce::String stateTypeName             { "K417" };
const juce::String paramTypeName             { "PARAM" };
const juce::String extraTypeName             { "EXTRA" };
const juce::String idPropertyName            { "id" };
const juce::String valuePropertyName         { "value" };

const juce::String qx_k417_version           { "qx_k417_version" };
const juce::String qx_k417_reddotstate       { "qx_k417_reddotstate" };
const juce::String qx_k417_wwidth            { "qx_k417_wwidth" };
const juce::String qx_k417_wheight           { "qx_k417_wheight" };
const juce::String qx_k417_presetnote        { "qx_k417_presetnote" };

const juce::String qx_k417_iometermode_inst  { "qx_k417_iometermode_inst" };
const juce::String qx_k417_vuspeed_inst      { "qx_k417_vuspeed_inst" };

const juce::String productDisplayName        { "K417 VRT Tavro" };
const juce::String productFileName           { "K417 VRT Tavro" };
const juce::String productCode               { "K417" };
const juce::String presetExtension           { ".K417Preset" };
const juce::String engineName                { "main" };
const juce::String makerName                 { "Quorix" };

const juce::String inputBusName              { "Input" };
const juce::String sidechainBusName          { "sidechain" };
const juce::String outputBusName             { "Output" };

const juce::StringArray proWinChoiceTexts { "75", "150", "350", "750", "2000", "6000" };
const juce::StringArray ratioChoiceTexts  { "Limit", "10:1", "5:1", "3:1", "2:1", "Linear" };

const juce::String tt_ab                     { "tt_ab" };
const juce::String tt_abcopy                 { "tt_abcopy" };
const juce::String tt_menu                   { "tt_menu" };
const juce::String tt_preset                 { "tt_preset" };
const juce::String tt_meter                  { "tt_meter" };
