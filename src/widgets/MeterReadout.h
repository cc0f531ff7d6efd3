#pragma once

#include <JuceHeader.h>

// One numeric read-out of a meter: its text and colour, laid out once per
// change of text or size, fitted and centred on one line in its box, and
// drawn from that layout. The font is taller than the box, so the glyphs
// reach above and below it: their own bounds (the ink), not the box, say
// where the read-out draws and what a change must repaint.
class MeterReadout
{
public:
    // Takes the text and colour; true when either differs from before.
    bool setText (const juce::String& newText, juce::Colour newColour);

    void layout (const juce::Font& font, juce::Rectangle<int> box);

    juce::Rectangle<int> getInk() const noexcept { return ink; }

    // Draws the laid-out text unless the clip misses it.
    void draw (juce::Graphics& g) const;

private:
    juce::String text;
    juce::Colour colour;
    juce::GlyphArrangement glyphs;
    juce::Rectangle<int> ink;
};
