#pragma once

#include <JuceHeader.h>

// A one-line message faded in over the middle of its bounds, held for a
// second and faded out again. It never takes a mouse click: presses go to
// whatever lies below it.
class ToastMessage : public juce::Component, public juce::MultiTimer
{
public:
    // Timer ids.
    static constexpr int fadeInTimer = 10;
    static constexpr int fadeOutTimer = 11;
    static constexpr int holdTimer = 12;

    static constexpr int fadeInIntervalMs = 25;
    static constexpr int holdMs = 1000;
    static constexpr int fadeOutIntervalMs = 25;

    ToastMessage();
    ~ToastMessage() override = default;

    // Starts a message: it fades in from nothing, whatever was showing before.
    void show (const juce::String& text);

    void paintOverChildren (juce::Graphics& g) override;
    void timerCallback (int timerID) override;

    bool isShowing() const noexcept { return shown != 0; }
    float getAlpha() const noexcept { return alpha; }
    const juce::String& getMessage() const noexcept { return message; }
    juce::Rectangle<int> getBox() const noexcept { return box; }

private:
    int shown = 0;
    float alpha = 0.0f;
    juce::String message;
    juce::Rectangle<int> box;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToastMessage)
};
