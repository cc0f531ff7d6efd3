/*
 * Draws a tree item's open or closed mark as a stroked line through three points: the draw call
 * sets the colour, then strokes the path that createChevron works out from the area and the open
 * state alone.
 */
#include "browser/LookAndFeel_MTree.h"

juce::Path LookAndFeel_MTree::createChevron (const juce::Rectangle<float>& area, bool isItemOpen)
{
    const auto cx = area.getX() + 0.5f * area.getWidth();
    const auto cy = area.getY() + 0.5f * area.getHeight();
    // The smaller side sets the size, so a non-square area keeps the shape.
    const auto e = 0.35f * juce::jmin (area.getWidth(), area.getHeight());

    juce::Path p;
    // For a 20 by 24 area e is 7: the open mark is 14 wide and 7.7 high, the closed one 7 wide and
    // 14 high.
    if (isItemOpen)
    {
        p.startNewSubPath (cx - e, cy - 0.5f * e);
        p.lineTo (cx, cy + 0.6f * e);
        p.lineTo (cx + e, cy - 0.5f * e);
    }
    else
    {
        p.startNewSubPath (cx - 0.4f * e, cy - e);
        p.lineTo (cx + 0.6f * e, cy);
        p.lineTo (cx - 0.4f * e, cy + e);
    }
    return p;
}

void LookAndFeel_MTree::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                                  bool isItemOpen, bool isMouseOver)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isMouseOver ? 255 : 230)));
    g.strokePath (createChevron (area, isItemOpen),
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

bool LookAndFeel_MTree::areLinesDrawnForTreeView (MTreeView&) { return false; }

int LookAndFeel_MTree::getTreeViewIndentSize (MTreeView&) { return 18; }
