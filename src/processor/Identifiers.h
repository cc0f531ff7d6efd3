#pragma once

#include <JuceHeader.h>

// Every text that more than one part of the plug-in must spell the same way.
// Parameter identifiers: "qx_k417_" + short name + "_b" (switch), "_s" (setting)
// or "_val" (reported value).

// The parameter table: every fact of each host parameter, in host order, and
// the one source of the identifiers, the layout, the text functions and the
// engine's slots.
//
//   X (short name, kind suffix, "Name", start, end, interval, skew, default, texts, kind, slot)
//
// The identifier is "qx_k417_" + short name + kind suffix. texts names the pair
// of text functions (ParameterTexts::rulesFor). kind: Bool or Float (host
// parameters), Meta (a non-automatable switch of the editor) or Meter (the
// read-only gain-reduction value, only where the wrapper reports it). slot:
// Slot when the engine keeps the value (SubProcessor::Slots), else NoSlot.
// clang-format off
#define K417_PARAMETER_TABLE(X) \
    X (infodump,      _b,   "Dump Info",       0.0f,   1.0f, 1.0f,   1.0f,   0.0f, blank,        Bool,  NoSlot) \
    X (bypass,        _b,   "Bypass",          0.0f,   1.0f, 1.0f,   1.0f,   0.0f, onOff,        Bool,  Slot) \
    X (pflip,         _b,   "Phase Flip",      0.0f,   1.0f, 1.0f,   1.0f,   0.0f, onOff,        Bool,  Slot) \
    X (noise,         _s,   "Noise",           0.0f,   2.0f, 1.0f,   1.0f,   0.0f, noise,        Float, Slot) \
    X (alt,           _s,   "Alt Drv",         0.0f,   1.0f, 1.0f,   1.0f,   0.0f, onOff,        Bool,  Slot) \
    X (air,           _b,   "Mod",             0.0f,   1.0f, 1.0f,   1.0f,   0.0f, onOff,        Bool,  Slot) \
    X (os,            _s,   "OS",              0.0f,   3.0f, 1.0f,   1.0f,   0.0f, oversampling, Float, Slot) \
    X (mix,           _s,   "Mix",             0.0f, 100.0f, 1.0f,   1.0f,   0.0f, mix,          Float, Slot) \
    X (out,           _s,   "Output",        -12.0f,   8.0f, 2.0f,   1.0f,   0.0f, decibels,     Float, Slot) \
    X (pwin,          _s,   "Pro Win",         0.0f,   5.0f, 1.0f,   1.0f,   0.0f, programWindow, Float, Slot) \
    X (rls,           _s,   "Release",        40.0f, 400.0f, 0.1f,   1.0f,  40.0f, milliseconds, Float, Slot) \
    X (ratio,         _s,   "Ratio",           0.0f,   5.0f, 1.0f,   1.0f,   5.0f, ratio,        Float, Slot) \
    X (vth,           _s,   "Vth",           -25.0f,  10.0f, 5.0f,   1.0f,  10.0f, twoDecimals,  Float, Slot) \
    X (sc,            _s,   "SC",              0.0f, 200.0f, 1.0f,   1.0f,   0.0f, general,      Float, Slot) \
    X (scmode,        _s,   "SC Mode",         0.0f,   1.0f, 1.0f,   1.0f,   1.0f, feedMode,     Float, Slot) \
    X (scext,         _b,   "SC Ext",          0.0f,   1.0f, 1.0f,   1.0f,   0.0f, keySource,    Float, Slot) \
    X (link,          _s,   "Link",            0.0f, 100.0f, 0.1f,   1.0f, 100.0f, link,         Float, Slot) \
    X (drvamt,        _s,   "Drive Amt",       0.0f, 100.0f, 0.01f,  1.0f,   0.0f, percent,      Float, Slot) \
    X (stckdrv,       _s,   "Stock&Drive",     0.0f,   1.0f, 1.0f,   1.0f,   0.0f, stockDrive,   Float, Slot) \
    X (inout,         _s,   "Trim In",       -24.0f,  12.0f, 0.01f,  1.7f,   0.0f, decibels,     Float, Slot) \
    X (trimout,       _s,   "Trim Out",      -24.0f,  12.0f, 0.01f,  1.7f,   0.0f, decibels,     Float, Slot) \
    X (match,         _b,   "Match",           0.0f,   1.0f, 1.0f,   1.0f,   0.0f, matchSwitch,  Meta,  Slot) \
    X (gmmode,        _b,   "GM Mode",         0.0f,   1.0f, 1.0f,   1.0f,   1.0f, matchMode,    Meta,  Slot) \
    X (gainreduction, _val, "Gain Reduction",  0.0f,   1.0f, 0.001f, 1.0f,   0.0f, meter,        Meter, NoSlot)
// clang-format on

// Expands its arguments only for rows whose slot column is Slot.
#define K417_IF_Slot(...) __VA_ARGS__
#define K417_IF_NoSlot(...)

#define K417_DECLARE_PARAMETER_ID(shortName, suffix, ...) extern const juce::String qx_k417_##shortName##suffix;
K417_PARAMETER_TABLE (K417_DECLARE_PARAMETER_ID)
#undef K417_DECLARE_PARAMETER_ID

// Identifiers that name no host parameter.
extern const juce::String qx_k417_vuspeed_s; // the editor's VU-speed knob
extern const juce::String qx_k417_noise_b;   // switch-type noise of older states (migration only)

// State tree vocabulary.
extern const juce::String stateTypeName;     // "K417"
extern const juce::String paramTypeName;     // "PARAM"
extern const juce::String extraTypeName;     // "EXTRA"
extern const juce::String idPropertyName;    // "id"
extern const juce::String valuePropertyName; // "value"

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
extern const juce::String productDisplayName; // "K417 VRT Tavro", shown to the user
extern const juce::String productFileName;    // "K417 VRT Tavro", used in folder and file names
extern const juce::String productCode;        // "K417"
extern const juce::String presetExtension;    // ".K417Preset" (11 characters)
extern const juce::String engineName;         // "main"
extern const juce::String makerName;          // "Quorix", the maker's folder name

// Bus names.
extern const juce::String inputBusName;     // "Input"
extern const juce::String sidechainBusName; // "sidechain"
extern const juce::String outputBusName;    // "Output"

// Choice texts, indexed by the parameter's plain value.
extern const juce::StringArray proWinChoiceTexts;
extern const juce::StringArray ratioChoiceTexts;

// Help-bar keys (and component names) of controls without a parameter.
extern const juce::String tt_ab;
extern const juce::String tt_abcopy;
extern const juce::String tt_menu;
extern const juce::String tt_preset;
extern const juce::String tt_meter;
