#pragma once

#include <JuceHeader.h>

namespace LAFs
{
    // Draws one button from an embedded image strip chosen by an artwork
    // index (frame 0 unlit, frame 1 lit), or as a plain text button (index
    // 33). Adds a few effects to its button: a momentary release, a breathing
    // glow of the lit frame, and the two frame pairs of the A/B copy button.
    //
    // It attaches itself to the button it draws (as mouse and button
    // listener) the first time it draws it after construction or after a
    // geometry change. The Component base is never shown; it is the mouse
    // listener side.
    class ButtonLAF : public juce::Component,
                      public juce::LookAndFeel_V4,
                      public juce::MultiTimer,
                      public juce::Button::Listener
    {
    public:
        static constexpr int noImage = 0;
        static constexpr int textButton = 33;
        static constexpr int abCopy = 17;

        static constexpr int momentaryTimer = 3;
        static constexpr int breathingTimer = 5;
        static constexpr int momentaryDelayMs = 300;
        static constexpr int breathingPeriodMs = 30;

        // The second argument is not read (callers pass 0).
        ButtonLAF (int artworkIndex, int unused = 0, int momentary = 0);
        ~ButtonLAF() override;

        // Takes the index's strip from the image cache and cuts it into frames.
        void loadImage (int index);

        // Uses the given strip instead, cut into frameCount frames.
        void setStrip (const juce::Image& strip, int frameCount);

        // Unlit image = frame 0, lit image = frame 1 (null when missing).
        void updateFrame();

        // A/B copy only: frames 2 and 3 while the flag is set, 0 and 1 otherwise.
        void setAlternateImage (int unused, bool alternate);

        // The button's size and where the image goes in it; zeros fill the button.
        void setImageGeometry (float componentWidth, float componentHeight, float imageWidth, float imageHeight,
                               float centreX, float centreY);

        // Lit frame pulses over 2 s while the button is on.
        void startBreathing();

        // When set, the lit image shows exactly while a mouse button is held
        // on the button, whatever its toggle state.
        void setPressedFrame (bool shouldShowPressedFrame) noexcept { pressedFrame = shouldShowPressedFrame ? 1 : 0; }

        //======================================================================
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

        void mouseUp (const juce::MouseEvent&) override;
        void timerCallback (int timerID) override;
        void buttonClicked (juce::Button*) override {}

        //======================================================================
        int getArtworkIndex() const noexcept { return artworkIndex; }
        int getFrameCount() const noexcept { return frameCount; }
        const juce::Array<juce::Image>& getFrames() const noexcept { return frames; }
        const juce::Image& getStripImage() const noexcept { return stripImage; }
        const juce::Image& getLitImage() const noexcept { return litImage; }
        const juce::Image& getUnlitImage() const noexcept { return unlitImage; }
        juce::Rectangle<float> getDrawRectangle() const noexcept { return drawRect; }
        juce::Button* getAttachedButton() const noexcept { return attachedButton.getComponent(); }
        bool isBreathing() const noexcept { return breathing; }
        float getBreathingAngle() const noexcept { return breathingAngle; }
        bool isMomentary() const noexcept { return momentary; }

    private:
        void attachTo (juce::Button&);
        void detach();
        void drawTextButton (juce::Graphics&, juce::ToggleButton&) const;

        int artworkIndex;
        int pressedFrame = 0;
        juce::Component::SafePointer<juce::Button> attachedButton;
        bool momentary;
        int frameCount = 2;
        juce::Array<juce::Image> frames;
        juce::Image stripImage, litImage, unlitImage;
        juce::Rectangle<float> drawRect;
        float componentWidth = 90.0f, componentHeight = 90.0f;
        float imageWidth = 90.0f, imageHeight = 90.0f, imageCentreX = 45.0f, imageCentreY = 45.0f;
        bool attachPending = true;
        int momentaryDelay = momentaryDelayMs;
        bool breathing = false;
        float breathingAngle = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonLAF)
    };
}
