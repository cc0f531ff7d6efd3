/*
 * Stores a read-out's text and colour, lays out its glyphs and draws them. New text shows only
 * after the next layout, a new colour at the next draw.
 */
#include "widgets/MeterReadout.h"

bool MeterReadout::setText (const juce::String& newText, juce::Colour newColour)
{
    const bool changed = newText != text || newColour != colour;
    text = newText;
    colour = newColour;
    return changed;
}

void MeterReadout::layout (const juce::Font& font, juce::Rectangle<int> box)
{
    glyphs.clear();
    // Emptied before the early return, so that draw finds no intersection and skips a read-out
    // without text or room.
    ink = {};
    if (box.isEmpty() || text.isEmpty())
        return;

    glyphs.addFittedText (font, text, (float) box.getX(), (float) box.getY(), (float) box.getWidth(),
                          (float) box.getHeight(), juce::Justification::centred, 1);
    ink = glyphs.getBoundingBox (0, -1, true).getSmallestIntegerContainer().expanded (2);
}

void MeterReadout::draw (juce::Graphics& g) const
{
    if (! g.getClipBounds().intersects (ink))
        return;
    g.setColour (colour);
    glyphs.draw (g);
}
