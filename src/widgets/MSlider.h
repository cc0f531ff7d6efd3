#pragma once

#include <JuceHeader.h>

// The program's knob: a juce::Slider whose hit area can be limited to the
// drawn part of its image (the component's bounds are a larger rectangle of
// the panel artwork), and which can keep a step size of its own.
//
// The members are set directly by the owner.
class MSlider : public juce::Slider
{
public:
    // The name is also the control's help key.
    explicit MSlider (const juce::String& helpKey);
    ~MSlider() override = default;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

    // Hit modes.
    static constexpr int hitWholeBounds = 0;
    static constexpr int hitRectangle = 1;         // the rectangle factors
    static constexpr int hitCircleOrRectangle = 2; // the circle, else the second rectangle
    static constexpr int hitCurveOrRectangle = 4;  // a stroked curve, else the second rectangle

    int curveStyle = 0; // 0, 1 or 2 (hit mode 4 only)
    float circleX = 1.0f, circleY = 1.0f, circleR = 1.0f;
    int hitMode = hitWholeBounds; // any other value counts as the whole bounds
    float rectX = 0.0f, rectY = 0.0f, rectW = 1.0f, rectH = 1.0f;
    float secondRectPx[4] = { 0.0f, 0.0f, 0.0f, 0.0f }; // worked out by hitTest
    float secondX = 0.2f, secondY = 0.85f, secondW = 0.6f, secondH = 0.15f;
    float forcedInterval = -1.0f; // -1: none

private:
    void updateSecondRectangle();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MSlider)
};
