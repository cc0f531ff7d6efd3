#include "widgets/MToggleButton.h"
#include "widgets/HitShapes.h"

MToggleButton::MToggleButton() { setWantsKeyboardFocus (false); }

MToggleButton::MToggleButton (const juce::String& helpKey) : juce::ToggleButton (helpKey)
{
    setWantsKeyboardFocus (false);
}

bool MToggleButton::hitTest (int x, int y)
{
    // Read at the time of the press: a right click never toggles such a button.
    if (refuseRightButton && juce::ModifierKeys::currentModifiers.isRightButtonDown())
        return false;

    const auto px = (float) x, py = (float) y;
    if (hitMode == hitCircle)
        return HitShapes::inCircle (px, py, getWidth(), getHeight(), circleX, circleY, circleR);
    return HitShapes::inRectangle (px, py, getWidth(), getHeight(), rectX, rectY, rectW, rectH);
}

void MToggleButton::paint (juce::Graphics& g) { juce::Button::paint (g); }
