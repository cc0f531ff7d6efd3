#pragma once

#include <JuceHeader.h>

// The program's switch: a juce::ToggleButton whose hit area can be a part of
// its bounds, that can refuse presses made with the right mouse button, and
// that never takes the keyboard focus.
//
// The members are set directly by the owner.
class MToggleButton : public juce::ToggleButton
{
public:
    MToggleButton();
    // The name is also the control's help key.
    explicit MToggleButton (const juce::String& helpKey);
    ~MToggleButton() override = default;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

    static constexpr int hitRectangle = 0; // any value but hitCircle
    static constexpr int hitCircle = 2;

    bool refuseRightButton = false;
    float rectX = 0.0f, rectY = 0.0f, rectW = 1.0f, rectH = 1.0f;
    float circleX = 1.0f, circleY = 1.0f, circleR = 1.0f;
    int hitMode = hitRectangle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MToggleButton)
};
