#pragma once

#include <JuceHeader.h>

#include "browser/MTreeView.h"

// Look of the browser's tree: white chevrons instead of plus and minus boxes,
// no connecting lines. Its indent answer is not asked by the tree.
class LookAndFeel_MTree : public juce::LookAndFeel_V4, public MTreeView::LookAndFeelMethods
{
public:
    LookAndFeel_MTree() = default;
    ~LookAndFeel_MTree() override = default;

    // A right-pointing chevron for a closed item, a downward one for an open
    // item; the background colour is not used.
    void drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isItemOpen, bool isMouseOver) override;

    using juce::LookAndFeel_V4::areLinesDrawnForTreeView;
    using juce::LookAndFeel_V4::getTreeViewIndentSize;
    bool areLinesDrawnForTreeView (MTreeView& view) override;
    int getTreeViewIndentSize (MTreeView& view) override;

    // The chevron's three points for an area, in the order they are drawn.
    static juce::Path createChevron (const juce::Rectangle<float>& area, bool isItemOpen);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel_MTree)
};
