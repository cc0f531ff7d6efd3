#pragma once

#include <JuceHeader.h>

namespace LAFs
{
    // Draws one knob or selector of the main panel from an embedded image
    // strip chosen by an artwork index: picks the frame for the knob's value,
    // places the image inside the knob, lays out and styles the knob's value
    // label and fades it with the mouse, and turns clicks on the two
    // click-stepped selectors (OS, Noise) into steps that wrap around.
    //
    // The value label belongs to the slider, which recreates it whenever its
    // text-box style changes, so it is only ever held through a safe pointer.
    // The knob is wired up (listeners, text-box style, drag behaviour) when
    // the geometry or the label switch is set, never while painting; the
    // look-and-feel learns its knob from the slider's own layout and text-box
    // callbacks, which JUCE makes as soon as the look-and-feel is set.
    //
    // The Component base is never shown; it is the mouse-listener side.
    class SliderLAF : public juce::Component,
                      public juce::LookAndFeel_V4,
                      public juce::MultiTimer,
                      public juce::Label::Listener,
                      public juce::KeyListener,
                      public juce::Slider::Listener,
                      private juce::AsyncUpdater
    {
    public:
        static constexpr int fadeInTimer = 0;
        static constexpr int fadeOutTimer = 1;
        static constexpr int leaveWaitTimer = 2;

        static constexpr int release = 1;
        static constexpr int scKnob = 17;

        SliderLAF (int artworkIndex, bool clickSteps);
        ~SliderLAF() override;

        // Takes the index's strip from the image cache and cuts it into frames.
        void loadImage();

        // Uses the given strip instead, cut into frameCount frames.
        void setStrip (const juce::Image& strip, int frameCount);

        // SC knob: the feedback strip when set, the feed-forward strip otherwise.
        void setAlternateImage (bool alternate);

        // Whether the knob shows a value label (a fading box below it).
        void setValueLabelVisible (bool shouldShow);

        // The knob's size and, for knobs whose image is smaller than the knob,
        // the image width, reference height and pivot factors (0 = none).
        void setImageGeometry (float knobWidth, float knobHeight, float imageWidth, float referenceHeight, float pivotX,
                               float pivotY);

        // The value a Shift click sets on a click-stepped selector (-1: none).
        void setDefaultStep (int step) noexcept { defaultStep = step; }

        //======================================================================
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override {}
        void mouseUp (const juce::MouseEvent&) override {}
        void mouseDoubleClick (const juce::MouseEvent&) override {}

        void timerCallback (int timerID) override;

        void labelTextChanged (juce::Label*) override {}
        void editorShown (juce::Label*, juce::TextEditor&) override;
        void editorHidden (juce::Label*, juce::TextEditor&) override {}
        using juce::Component::keyPressed;
        bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
        void sliderValueChanged (juce::Slider*) override {}

        //======================================================================
        int getArtworkIndex() const noexcept { return artworkIndex; }
        int getFrameCount() const noexcept { return frameCount; }
        int getStepCount() const noexcept { return stepCount; }
        bool hasClickSteps() const noexcept { return clickSteps; }
        bool isAlternateStrip() const noexcept { return alternateStrip; }
        bool isValueLabelOn() const noexcept { return valueLabelOn; }
        const juce::Array<juce::Image>& getFrames() const noexcept { return frames; }
        const juce::Image& getStripImage() const noexcept { return stripImage; }
        juce::Rectangle<float> getDrawRectangle() const noexcept { return drawRect; }
        int getLastDrawnFrame() const noexcept { return lastDrawnFrame; }
        juce::Slider* getAttachedSlider() const noexcept { return attachedSlider.getComponent(); }
        juce::Label* getValueLabel() const noexcept { return valueLabel.getComponent(); }
        const juce::Font& getValueLabelFont() const noexcept { return labelFont; }

    private:
        void learnSlider (juce::Slider&);
        void wireSlider();
        void stopFades();
        bool fadesApply() const;
        void handleAsyncUpdate() override;
        juce::Rectangle<int> parentArea (const juce::Slider&) const;

        int artworkIndex;
        bool alternateStrip = true;
        bool valueLabelOn = true;
        int stepCount = 3;
        bool clickSteps;
        int defaultStep = -1;
        int frameCount = 100;
        juce::Image stripImage;
        juce::Array<juce::Image> frames;
        juce::Rectangle<float> drawRect;
        float knobWidth = 90.0f, knobHeight = 90.0f;
        float imageWidth = 0.0f, referenceHeight = 0.0f, pivotX = 0.0f, pivotY = 0.0f;
        bool geometryChanged = true;
        juce::Component::SafePointer<juce::Label> valueLabel;
        juce::Component::SafePointer<juce::Slider> attachedSlider;
        juce::Font labelFont;
        int lastDrawnFrame = -1;
        juce::Rectangle<int> lastTextBoxBounds;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLAF)
    };
}
