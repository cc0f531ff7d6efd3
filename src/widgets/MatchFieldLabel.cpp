/*
 * Stretches a background image over the label's bounds, has the look-and-feel draw the text on
 * top, and scales the font with the height.
 */
#include "widgets/MatchFieldLabel.h"

#include "resources/ResourceAliases.h"
#include "widgets/ImageStrip.h"

MatchFieldLabel::MatchFieldLabel()
    : background (ImageStrip::load (BinaryData::ICON_match_field_png, BinaryData::ICON_match_field_pngSize))
{
}

void MatchFieldLabel::paint (juce::Graphics& g)
{
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    getLookAndFeel().drawLabel (g, *this);
}

void MatchFieldLabel::resized()
{
    // A height of 20 gives a font of 13; the lower limit keeps it positive at height zero.
    setFont (getFont().withHeight (juce::jlimit (0.1f, 10000.0f, 0.65f * (float) getHeight())));
    if (auto* textEditor = getCurrentTextEditor())
        textEditor->setBounds (getLocalBounds());
}
