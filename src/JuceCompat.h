#pragma once

// The code is written against the JUCE 8 API names where they differ from the
// JUCE 7.0.5 that Debian ships; this header is the one place that maps them.

#include <JuceHeader.h>

namespace compat
{
    // JUCE 8: juce::Font (juce::FontOptions (typeface).withHeight (h).withStyle (s)).
    inline juce::Font makeFont (juce::Typeface::Ptr typeface, float height)
    {
        if (typeface == nullptr)
            return juce::Font (height);
        juce::Font f (typeface);
        f.setHeight (height);
        return f;
    }

    inline juce::Font makeFont (const juce::String& name, float height, int styleFlags = juce::Font::plain)
    {
        return juce::Font (name, height, styleFlags);
    }

    // JUCE 8: juce::TextLayout::getStringBounds (text).getWidth(). The width of
    // the text laid out on one line (the toast box, menu item widths).
    inline float getStringWidth (const juce::AttributedString& text)
    {
        juce::TextLayout layout;
        layout.createLayout (text, 1.0e7f);
        return layout.getWidth();
    }
}
