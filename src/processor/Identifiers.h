#pragma once

#include <JuceHeader.h>

// Every text that more than one part of the plug-in must spell the same way.
// Parameter identifiers: "qx_k417_" + short name + "_b" (switch), "_s" (setting)
// or "_val" (reported value).

extern const juce::String qx_k417_infodump_b;
extern const juce::String qx_k417_bypass_b;
extern const juce::String qx_k417_pflip_b;
extern const juce::String qx_k417_noise_s;
extern const juce::String qx_k417_alt_s;
extern const juce::String qx_k417_air_b;
extern const juce::String qx_k417_os_s;
extern const juce::String qx_k417_mix_s;
extern const juce::String qx_k417_out_s;
extern const juce::String qx_k417_pwin_s;
extern const juce::String qx_k417_rls_s;
extern const juce::String qx_k417_ratio_s;
extern const juce::String qx_k417_vth_s;
extern const juce::String qx_k417_sc_s;
extern const juce::String qx_k417_scmode_s;
extern const juce::String qx_k417_scext_b;
extern const juce::String qx_k417_link_s;
extern const juce::String qx_k417_drvamt_s;
extern const juce::String qx_k417_stckdrv_s;
extern const juce::String qx_k417_inout_s;
extern const juce::String qx_k417_trimout_s;
extern const juce::String qx_k417_match_b;
extern const juce::String qx_k417_gmmode_b;
extern const juce::String qx_k417_gainreduction_val;

// Identifiers that name no host parameter.
extern const juce::String qx_k417_vuspeed_s;   // the editor's VU-speed knob
extern const juce::String qx_k417_noise_b;     // switch-type noise of older states (migration only)

// State tree vocabulary.
extern const juce::String stateTypeName;       // "K417"
extern const juce::String paramTypeName;       // "PARAM"
extern const juce::String extraTypeName;       // "EXTRA"
extern const juce::String idPropertyName;      // "id"
extern const juce::String valuePropertyName;   // "value"

// Extra keys of the state tree.
extern const juce::String qx_k417_version;
extern const juce::String qx_k417_reddotstate;
extern const juce::String qx_k417_wwidth;
extern const juce::String qx_k417_wheight;
extern const juce::String qx_k417_presetnote;
// "qx_k417_presetname" and "qx_k417_glbl_btn" live in the files that use them
// (see the internal-linkage definitions there).

// Per-instance root properties of the host chunk.
extern const juce::String qx_k417_iometermode_inst;
extern const juce::String qx_k417_vuspeed_inst;

// Product strings.
extern const juce::String productDisplayName;  // "K417 VRT Tavro", shown to the user
extern const juce::String productFileName;     // "K417 VRT Tavro", used in folder and file names
extern const juce::String productCode;         // "K417"
extern const juce::String presetExtension;     // ".K417Preset" (11 characters)
extern const juce::String engineName;          // "main"
extern const juce::String makerName;           // "Quorix", the maker's folder name

// Bus names.
extern const juce::String inputBusName;        // "Input"
extern const juce::String sidechainBusName;    // "sidechain"
extern const juce::String outputBusName;       // "Output"

// Choice texts, indexed by the parameter's plain value.
extern const juce::StringArray proWinChoiceTexts;
extern const juce::StringArray ratioChoiceTexts;

// Help-bar keys (and component names) of controls without a parameter.
extern const juce::String tt_ab;
extern const juce::String tt_abcopy;
extern const juce::String tt_menu;
extern const juce::String tt_preset;
extern const juce::String tt_meter;
