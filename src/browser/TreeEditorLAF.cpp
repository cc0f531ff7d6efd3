/*
 * Fills the background with black at alpha 76 of 255, about 30 per cent.
 */
#include "browser/TreeEditorLAF.h"

void TreeEditorLAF::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    g.fillAll (juce::Colour (0xff000000).withAlpha ((juce::uint8) 0x4c));
}
