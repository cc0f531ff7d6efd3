#pragma once

#include <JuceHeader.h>

// The editor window's size rules and the places of what it draws around the
// main panel, as plain functions of the window size and the display, so they
// can be checked without a window.
class EditorLayout
{
public:
    static constexpr int designWidth = 765;
    static constexpr int designHeight = 562;

    // 765 / 562 rounded to single precision, set as a double on the constrainer.
    static constexpr double aspectRatio = 1.3612099885940552;
    static constexpr float aspectRatioFloat = 1.36121f;

    // The window covers at most this share of the user area's width and height.
    static constexpr float displayShare = 0.9f;

    // The opening size from the stored size entries (0 = missing) and the user
    // area of the display: a stored side gives the other through the aspect,
    // and the result is what the constrainer makes of it with the limits of
    // that display, so the window opens inside them and of its own shape.
    static juce::Point<int> openingSize (float storedWidth, float storedHeight, juce::Rectangle<int> userArea);

    struct Limits
    {
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
        bool valid = false; // false: no display to take limits from, so none are set
    };

    // The size limits on a user area. The maximum is the largest size of the
    // window's aspect within the display share, and the minimum is the design
    // size or that maximum, whichever is smaller: limits taken from the share's
    // width and height alone can contradict the fixed aspect (on 800 x 600
    // they would allow nothing but 720 x 540, a size of another aspect). Each
    // limit is a pair that JUCE's constrainer keeps as it is (720 x 529 on
    // 800 x 600).
    static Limits limitsFor (juce::Rectangle<int> userArea);

    // Children placed by the editor's resized().
    static juce::Rectangle<int> aboutWindowBounds (int width, int height);
    static juce::Rectangle<int> menuButtonBounds (int width, int height);

    // The help bar: its area (unrounded), the box drawn in it, its corner size
    // and the rectangle the text is fitted into.
    static juce::Rectangle<float> helpBarArea (int width, int height);
    static juce::Rectangle<float> helpBarBox (juce::Rectangle<float> area);
    static float helpBarCornerSize (int height);
    static juce::Rectangle<int> helpTextRectangle (juce::Rectangle<float> area);
    static juce::Rectangle<int> helpBarRepaintArea (juce::Rectangle<float> area);

    // The bottom strip that a press on the background switches the help bar with.
    static juce::Rectangle<float> toggleStrip (int width, int height);

    // What a press in the editor needs to switch the help bar.
    struct Press
    {
        juce::Point<int> position; // relative to the editor
        juce::Time time;
        bool rightButtonDown = false;
        bool onEditorOrPanel = false; // not on a control
        bool browserOpen = false;
        bool aboutShown = false; // after the press has closed the About window
    };

    static bool pressTogglesHelpBar (const Press& press, juce::Time lastTogglePress, int width, int height);
};
