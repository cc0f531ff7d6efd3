#pragma once

#include <JuceHeader.h>

// The editor menu's look: JUCE's V4 menu with a font that the editor sizes
// with its own height before every opening, so the menu grows with the window.
class PopupMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PopupMenuLookAndFeel() = default;

    void setMenuFontHeight (float newHeight) noexcept { menuFontHeight = newHeight; }
    float getMenuFontHeight() const noexcept { return menuFontHeight; }

    // The interface's default sans-serif typeface at the menu font height.
    juce::Font getPopupMenuFont() override;

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // Width of one line of text in a font, as a text layout measures it.
    static float textWidth (const juce::Font& font, const juce::String& text);

private:
    float menuFontHeight = 18.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupMenuLookAndFeel)
};
