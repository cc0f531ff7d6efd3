#include "editor/PopupMenuLookAndFeel.h"

#include <cmath>

juce::Font PopupMenuLookAndFeel::getPopupMenuFont()
{
    // The height constructor names the default sans-serif typeface, the one
    // the editor installs on the default look-and-feel.
    return juce::Font (menuFontHeight, juce::Font::plain);
}

float PopupMenuLookAndFeel::textWidth (const juce::Font& font, const juce::String& text)
{
    // An empty layout keeps the width it was given.
    if (text.isEmpty())
        return 0.0f;

    juce::AttributedString s;
    s.append (text, font);
    juce::TextLayout layout;
    layout.createLayout (s, 1.0e7f);
    return layout.getWidth();
}

void PopupMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                      int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    const auto font = getPopupMenuFont();
    const float h = font.getHeight();

    if (isSeparator)
    {
        idealWidth = (int) std::ceil (2.5f * h);
        idealHeight = (int) std::ceil (0.5f * h);
        return;
    }

    idealHeight = juce::jmax (standardMenuItemHeight, (int) std::ceil (1.35f * h));
    idealWidth = (int) std::ceil (2.0f * h + textWidth (font, text));
}
