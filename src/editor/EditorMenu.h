#pragma once

#include <JuceHeader.h>
#include <array>

// The editor's one menu: its items, the user guides, the label switch and the
// default size, as functions the editor calls and tests can reach without a
// window. Choosing an item is the editor's job (PluginEditor::handleMenuResult).
namespace EditorMenu
{
    enum ItemId
    {
        aboutItem = 1,
        guideEnPrint = 3,
        guideDePrint = 4,
        guideJaPrint = 5,
        guideEnDark = 6,
        guideDeDark = 7,
        guideJaDark = 8,
        quickGuidesItem = 9,
        openPresetFolderItem = 10,
        setDefaultSizeItem = 11,
        labelSwitchItem = 12,
        tooltipSwitchItem = 13
    };

    // The maker's quick-guide page. Its real address is not part of this
    // build; the item opens a placeholder under the reserved example domain.
    inline constexpr const char* quickGuideUrl = "https://quorix.example.com/k417-vrt-tavro/quick-guide";

    // "Dark" with the first id, "Print" with the second.
    juce::PopupMenu buildGuideVariantMenu (int darkId, int printId);

    // The whole menu for the current label switch (the Default preset's
    // value, 0 when missing) and help-bar switch.
    juce::PopupMenu buildMenu (int labelSwitchValue, bool helpBarOn);

    // Label item: "Labels are OFF" unticked when the switch holds 1, else
    // "Labels are ON" ticked; choosing it writes the other value (1 off, 2 on).
    juce::String labelItemText (int labelSwitchValue);
    bool labelItemTicked (int labelSwitchValue);
    int nextLabelSwitchValue (int labelSwitchValue);

    // The guide files, built once per editor:
    // <documents>/Quorix/K417 VRT Tavro/User Guides/K417 VRT Tavro User Guide-<suffix>.
    struct GuideFiles
    {
        // Indexed by item id - guideEnPrint (ids 3 to 8).
        std::array<juce::File, 6> files;

        // The guide of an item id, or juce::File() for other ids.
        juce::File forItem (int itemId) const;
    };

    GuideFiles makeGuideFiles (const juce::File& userGuidesFolder);
    juce::File getUserGuidesFolder();
    juce::File getPresetsFolder();

    // Opens an existing guide with the system's viewer, or shows the
    // "WARNING" window when the file is missing. True when the file existed.
    bool openGuideFile (const juce::File& guide);

    // The modal "WARNING" window with "File does not exist!", shown
    // asynchronously and deleted when closed.
    void showMissingFileWarning();

    // Writes a width and height into the Default preset's size entries,
    // adding the entries when the preset has none. Nothing happens when the
    // preset is missing or is not a state. True when the file was rewritten.
    bool saveDefaultSizeInto (const juce::File& defaultPreset, float width, float height);
}
