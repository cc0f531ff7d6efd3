/*
 * Limits where a knob reacts to the mouse and holds on to its step size. The modes with a second
 * rectangle recompute it from the current size on every hit test, so a resize needs no call of its
 * own.
 */
#include "widgets/MSlider.h"
#include "widgets/HitShapes.h"

MSlider::MSlider (const juce::String& helpKey) { setName (helpKey); }

// Fills x, y, width and height in pixels: with the default factors, a 100 by 200 slider gets 20,
// 170, 60 and 30.
void MSlider::updateSecondRectangle()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    secondRectPx[0] = w * secondX;
    secondRectPx[1] = h * secondY;
    secondRectPx[2] = w * secondW;
    secondRectPx[3] = h * secondH;
}

bool MSlider::hitTest (int x, int y)
{
    const auto px = (float) x, py = (float) y;
    const int w = getWidth(), h = getHeight();

    auto inSecondRectangle = [&]
    {
        return px >= secondRectPx[0] && py >= secondRectPx[1] && px < secondRectPx[0] + secondRectPx[2]
            && py < secondRectPx[1] + secondRectPx[3];
    };

    switch (hitMode)
    {
        case hitCircleOrRectangle:
            updateSecondRectangle();
            return HitShapes::inCircle (px, py, w, h, circleX, circleY, circleR) || inSecondRectangle();

        case hitCurveOrRectangle:
        {
            updateSecondRectangle();
            const auto curve = HitShapes::curve (curveStyle, (float) w, (float) h);
            juce::Path outline;
            // The stroke reaches 10 pixels to either side of the curve, whatever the slider's
            // size.
            juce::PathStrokeType (20.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                .createStrokedPath (outline, curve, juce::AffineTransform(), 1.0f);
            return outline.contains (px, py, 1.0f) || inSecondRectangle();
        }

        case hitRectangle:
            return HitShapes::inRectangle (px, py, w, h, rectX, rectY, rectW, rectH);

        default:
            return true;
    }
}

void MSlider::paint (juce::Graphics& g) { juce::Slider::paint (g); }

// Leaves the value as it is and only restores the interval. The same widened float is compared and
// set, so once restored the range is not set again.
double MSlider::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    // Something (a parameter attachment, say) may have given the slider
    // another interval since; put the forced one back.
    if (forcedInterval != -1.0f && (double) forcedInterval != getInterval())
        setRange (getMinimum(), getMaximum(), (double) forcedInterval);
    return attemptedValue;
}
