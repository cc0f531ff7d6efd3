/*
 * Draws a slider from a strip of image frames, sizes and styles its value label, and turns mouse
 * events into label fades or value steps. The layout and text-box callbacks attach the slider.
 * Geometry setters raise geometryChanged, and wireSlider consumes that flag, either at once or
 * through the async update when the slider becomes known later. Mouse handlers only start and stop
 * three timers; timerCallback then moves the label's alpha. Slider and label can vanish at any
 * time, so both are fetched from safe pointers and tested before use.
 */
#include "widgets/SliderLAF.h"
#include "widgets/ImageStrip.h"
#include "JuceCompat.h"
#include "resources/ResourceAliases.h"

#include <cmath>

namespace LAFs
{
    namespace
    {
        // A null data pointer marks an index without artwork; loadImage tests for it before
        // anything is decoded.
        struct StripResource
        {
            const char* data = nullptr;
            int size = 0;
            int frames = 0;
        };

        // The alternate flag matters for index 17 alone. An index without a case, such as 0 or 15,
        // gives the empty record. The last number of each record is the frame count used to cut
        // the strip, so it has to change together with the image.
        StripResource knobStrip (int index, bool alternate)
        {
            using namespace BinaryData;
            switch (index)
            {
                case 1:
                    return { K417_K1_mix_png, K417_K1_mix_pngSize, 161 };
                case 2:
                    return { K417_K2_out_png, K417_K2_out_pngSize, 11 };
                case 3:
                    return { K417_K3_release_png, K417_K3_release_pngSize, 6 };
                case 4:
                    return { K417_K4_ratio_png, K417_K4_ratio_pngSize, 6 };
                case 5:
                    return { K417_K5_threshold_png, K417_K5_threshold_pngSize, 8 };
                case 6:
                case 16:
                    return { K417_flipswtch_small_png, K417_flipswtch_small_pngSize, 2 };
                case 7:
                    return { K417_Kscrw_sc_png, K417_Kscrw_sc_pngSize, 81 };
                case 8:
                    return { K417_KVU_speed_png, K417_KVU_speed_pngSize, 101 };
                case 9:
                    return { K417_Kscrw_link_png, K417_Kscrw_link_pngSize, 81 };
                case 10:
                    return { K417_flipswtch_big_png, K417_flipswtch_big_pngSize, 2 };
                case 11:
                    return { K417_Kin_png, K417_Kin_pngSize, 101 };
                case 12:
                    return { K417_Kout_png, K417_Kout_pngSize, 101 };
                case 13:
                    return { ICON_os_png, ICON_os_pngSize, 4 };
                case 14:
                    return { ICON_noise_png, ICON_noise_pngSize, 3 };
                case 17:
                    return alternate ? StripResource { K417_Kscrw_SC_FB_png, K417_Kscrw_SC_FB_pngSize, 81 }
                                     : StripResource { K417_Kscrw_SC_FF_png, K417_Kscrw_SC_FF_pngSize, 81 };
                default:
                    return {};
            }
        }
    }

    // The strip is loaded at once, with alternateStrip still at its default of true. The 17-point
    // label font is provisional: createSliderTextBox rescales it to the parent's height.
    SliderLAF::SliderLAF (int index, bool withClickSteps)
        : artworkIndex (index), clickSteps (withClickSteps),
          labelFont (compat::makeFont (juce::Font::getDefaultSansSerifFontName(), 17.0f))
    {
        loadImage();
    }

    SliderLAF::~SliderLAF()
    {
        // Callbacks are cancelled first, then this object is taken off the label and slider.
        // Either may outlive it and would otherwise keep a dangling listener pointer; one that is
        // already gone reads as null and is skipped.
        cancelPendingUpdate();
        stopFades();
        if (auto* l = valueLabel.getComponent())
            l->removeListener (this);
        if (auto* s = attachedSlider.getComponent())
        {
            s->removeListener (this);
            s->removeMouseListener (this);
            s->removeKeyListener (this);
        }
    }

    void SliderLAF::loadImage()
    {
        const auto resource = knobStrip (artworkIndex, alternateStrip);
        if (resource.data == nullptr)
        {
            // Empty frames make drawRotarySlider return early, so such a knob draws nothing.
            // frameCount and stepCount keep their previous values.
            stripImage = {};
            frames.clear();
            return;
        }
        // On these two selectors each frame stands for one value, so the strip also fixes where
        // mouseDown wraps: 4 steps for index 13, 3 for index 14.
        if (artworkIndex == 13 || artworkIndex == 14)
            stepCount = resource.frames;
        setStrip (ImageStrip::load (resource.data, resource.size), resource.frames);
    }

    // Swaps the artwork without repainting or changing stepCount; a caller that needs the new
    // image on screen repaints the slider, as setAlternateImage does.
    void SliderLAF::setStrip (const juce::Image& strip, int count)
    {
        stripImage = strip;
        frameCount = count;
        frames = ImageStrip::cut (stripImage, frameCount);
    }

    void SliderLAF::setAlternateImage (bool alternate)
    {
        if (alternate == alternateStrip)
            return;
        alternateStrip = alternate;
        loadImage();
        if (auto* s = attachedSlider.getComponent())
            s->repaint();
    }

    void SliderLAF::setValueLabelVisible (bool shouldShow)
    {
        valueLabelOn = shouldShow;
        // With no slider attached yet, wireSlider returns without clearing this flag, and
        // learnSlider later finds it set and schedules the wiring.
        geometryChanged = true;
        wireSlider();
    }

    // The knob size is always taken over, but an image argument of zero or less leaves the stored
    // value as it was. Passing 0 therefore means "none" only while no positive value has been set
    // before.
    void SliderLAF::setImageGeometry (float w, float h, float iw, float rh, float px, float py)
    {
        knobWidth = w;
        knobHeight = h;
        if (iw > 0.0f)
            imageWidth = iw;
        if (rh > 0.0f)
            referenceHeight = rh;
        if (px > 0.0f)
            pivotX = px;
        if (py > 0.0f)
            pivotY = py;
        geometryChanged = true;
        wireSlider();
    }

    //==========================================================================
    void SliderLAF::learnSlider (juce::Slider& slider)
    {
        // Every layout pass comes through here, so a known slider must return early, before
        // listeners are touched.
        if (attachedSlider.getComponent() == &slider)
            return;

        if (auto* old = attachedSlider.getComponent())
        {
            old->removeListener (this);
            old->removeMouseListener (this);
            old->removeKeyListener (this);
        }
        attachedSlider = &slider;
        slider.addListener (this);
        // The true also delivers events from the slider's children, so hovering over the value
        // label counts as hovering over the knob.
        slider.addMouseListener (this, true);
        slider.addKeyListener (this);

        // Set before the knob was known: finish the wiring once JUCE is out
        // of the layout or text-box callback that told us about the knob.
        if (geometryChanged)
            triggerAsyncUpdate();
    }

    // If a setter has done the wiring in the meantime, geometryChanged is already false and this
    // does nothing.
    void SliderLAF::handleAsyncUpdate() { wireSlider(); }

    void SliderLAF::wireSlider()
    {
        auto* slider = attachedSlider.getComponent();
        if (slider == nullptr || ! geometryChanged)
            return;
        // Cleared before the restyling and layout below, so that a nested call would return at
        // once instead of wiring again.
        geometryChanged = false;

        if (clickSteps)
        {
            // After the first press the selector no longer drags: it changes by clicks only.
            juce::Component::SafePointer<juce::Slider> target (slider);
            // The lambda holds a safe pointer and not this, so it stays valid when the
            // look-and-feel or the slider goes first. The assignment replaces any earlier
            // onDragStart, including one set by SliderParameterLink::install. A disabled slider
            // ignores drags, but its mouse listeners still hear presses, so mouseDown goes on
            // stepping.
            slider->onDragStart = [target]
            {
                if (auto* s = target.getComponent())
                    s->setEnabled (false);
            };
            stopFades();
            if (auto* l = valueLabel.getComponent())
                l->setVisible (false);
        }
        else if (valueLabelOn)
        {
            // The size given here is nominal: a knob height of 90 yields a box height of 0, and
            // the real bounds come from getSliderLayout. The call may replace the label, so
            // valueLabel is read only afterwards. With the mouse over the knob or its label, a
            // running fade-in is left to bring the label back.
            slider->setTextBoxStyle (juce::Slider::TextBoxBelow, true, (int) knobWidth, (int) (knobHeight * 0.01f));
            if (! slider->isMouseOver (true))
                stopFades();
            // Shown again only by the fade-in.
            if (auto* l = valueLabel.getComponent())
                l->setAlpha (0.0f);
        }
        else
        {
            stopFades();
            slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        }

        // Lay the knob out again with the new size (the slider only does so
        // by itself when its text-box style changed).
        slider->resized();
    }

    // Leaves the label's alpha where it is; callers that need the label hidden do that themselves.
    void SliderLAF::stopFades()
    {
        stopTimer (fadeInTimer);
        stopTimer (fadeOutTimer);
        stopTimer (leaveWaitTimer);
    }

    bool SliderLAF::fadesApply() const { return valueLabelOn && ! clickSteps; }

    // Label box and font scale with this area. A slider without a parent is measured against the
    // primary display, and without a display the area is empty, which is why the font height has a
    // lower limit.
    juce::Rectangle<int> SliderLAF::parentArea (const juce::Slider& slider) const
    {
        if (auto* parent = slider.getParentComponent())
            return parent->getLocalBounds();
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea;
        return {};
    }

    //==========================================================================
    void SliderLAF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float proportion, float, float,
                                      juce::Slider& slider)
    {
        if (frames.isEmpty())
            return;

        const auto& first = frames.getReference (0);
        if (! first.isValid())
            return;
        // Height per width of the first frame, applied to whichever frame is drawn.
        const float ratio = (float) first.getHeight() / (float) first.getWidth();

        // Pivot factors place the image's centre in units of the image's own size. With imageWidth
        // 60, a square frame and both pivots 0.75, the centre is at 45 and the corner at 45 - 30 =
        // 15, which centres the image in a 90-pixel knob. Without pivotY, the image is centred
        // vertically within referenceHeight: 90 against a height of 60 also gives 15.
        if (imageWidth > 0.0f || referenceHeight > 0.0f || pivotX > 0.0f || pivotY > 0.0f)
        {
            const float w = imageWidth, h = w * ratio;
            const float px = pivotX > 0.0f ? pivotX : imageWidth * 0.5f / knobWidth;
            const float py = pivotY > 0.0f ? pivotY : (h > 0.0f ? referenceHeight * 0.5f / h : 0.0f);
            drawRect = { px * w - w * 0.5f, py * h - h * 0.5f, w, h };
        }
        else
        {
            drawRect = { 0.0f, 0.0f, knobWidth, knobWidth * ratio };
        }

        // A selector's value is the frame index itself. Otherwise the proportion spans first to
        // last frame: with 161 frames, 0.5 gives 80 and 1.0 gives 160.
        const int frame =
            clickSteps ? (int) slider.getValue() : (int) std::round ((double) (frameCount - 1) * (double) proportion);
        lastDrawnFrame = frame;

        // A selector's value reaches this point unclamped, so the index is checked against the
        // frames that exist.
        if (frame < 0 || frame >= frames.size())
            return;
        const auto& image = frames.getReference (frame);
        if (image.isValid())
            g.drawImage (image, drawRect, juce::RectanglePlacement::stretchToFit);
    }

    juce::Slider::SliderLayout SliderLAF::getSliderLayout (juce::Slider& slider)
    {
        learnSlider (slider);

        juce::Slider::SliderLayout layout;
        layout.sliderBounds = { 0, 0, (int) knobWidth, (int) knobHeight };

        const auto area = parentArea (slider);
        const float ph = (float) area.getHeight(), pw = (float) area.getWidth();
        int h;
        float w, lift;
        if (artworkIndex == release)
        {
            // Release's box is larger and raised above the knob's lower hot spots
            h = (int) (0.043f * ph);
            w = 0.065f * pw;
            lift = 1.5f * (float) h;
        }
        else
        {
            // For a 1010 x 610 parent and a 90 x 90 knob, h is 24, w is 90 and lift is 12. The box
            // starts at x = 45 - 45 = 0 and y = 78 - 12 = 66, so it ends at 90, flush with the
            // knob's lower edge. The lift of 1.5 heights in the other branch ends the box one box
            // height further up.
            h = (int) (0.04f * ph);
            w = 0.09f * pw;
            lift = 0.5f * (float) h;
        }
        layout.textBoxBounds = { (int) (0.5f * knobWidth) - (int) w / 2, (int) (knobHeight - lift) - h / 2, (int) w,
                                 h };

        // Repaint when the layout moved; never from inside a paint that asked for it.
        if (layout.textBoxBounds != lastTextBoxBounds)
        {
            lastTextBoxBounds = layout.textBoxBounds;
            slider.repaint();
        }
        return layout;
    }

    juce::Label* SliderLAF::createSliderTextBox (juce::Slider& slider)
    {
        learnSlider (slider);

        // The qualified call bypasses virtual dispatch, which would lead straight back into this
        // override. The slider takes ownership of the returned label.
        auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);
        valueLabel = label;
        label->addListener (this);
        label->setJustificationType (juce::Justification::centred);

        const float ph = (float) parentArea (slider).getHeight();
        // A parent height of 610 gives about 13.4. The size is set only when a label is created,
        // and stays in labelFont because editorShown derives the editor's font from it.
        labelFont = labelFont.withHeight (juce::jmax (1.0f, 0.022f * ph)).withHorizontalScale (0.8f);
        label->setFont (labelFont);

        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0xa6));
        label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::black);
        label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);

        // A fresh label starts hidden and shows only by the fade-in.
        if (fadesApply())
            label->setAlpha (0.0f);
        if (clickSteps)
            label->setVisible (false);
        return label;
    }

    void SliderLAF::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&)
    {
        // The editor sits on the label's own dark box; its font and
        // justification are set once when it opens (editorShown).
    }

    void SliderLAF::editorShown (juce::Label*, juce::TextEditor& editor)
    {
        editor.setJustification (juce::Justification::centred);
        // Slightly smaller than the label's font, 13.4 becoming about 12.7; the limits keep the
        // height positive.
        const float height = juce::jlimit (0.1f, 10000.0f, labelFont.getHeight() * 0.95f);
        editor.applyFontToAllText (
            compat::makeFont (juce::Font::getDefaultSansSerifFontName(), height).withHorizontalScale (0.95f));
    }

    //==========================================================================
    void SliderLAF::mouseEnter (const juce::MouseEvent&)
    {
        if (! fadesApply())
            return;
        // Both stages of leaving are cancelled, so a returning mouse brightens the label from its
        // current alpha.
        stopTimer (fadeOutTimer);
        stopTimer (leaveWaitTimer);
        startTimer (fadeInTimer, 25);
    }

    void SliderLAF::mouseMove (const juce::MouseEvent& e)
    {
        // Covers a label hidden by wireSlider while the mouse was already inside, when no new
        // enter event comes. On a fully visible label the restarted timer stops at its first tick.
        if (! isTimerRunning (fadeInTimer))
            mouseEnter (e);
    }

    void SliderLAF::mouseExit (const juce::MouseEvent&)
    {
        // A fade-in still running is not stopped: it gains 0.2 every 25 ms against 0.1 lost every
        // 50 ms, so it finishes first and the fade-out then takes over.
        if (fadesApply())
            startTimer (leaveWaitTimer, 50);
    }

    void SliderLAF::mouseDown (const juce::MouseEvent& e)
    {
        auto* slider = attachedSlider.getComponent();
        if (slider == nullptr)
            return;

        const bool right = e.mods.isRightButtonDown();
        // Chosen anew on each press: the named modifier swaps the drag mode, so a right-button
        // drag gets velocity mode without a key, while other drags need Ctrl.
        slider->setVelocityModeParameters (
            0.01, 0, 0.1, true, right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::ctrlModifier);

        if (! clickSteps)
            return;

        // Right wins when both buttons are down; a middle click steps nothing, even with Shift.
        const int step = right ? -1 : (e.mods.isLeftButtonDown() ? 1 : 0);
        if (step == 0)
            return;

        // With 4 steps, a left click on 3 gives 4 and wraps to 0, and a right click on 0 gives -1
        // and wraps to 3.
        int v = (int) slider->getValue() + step;
        if (v >= stepCount)
            v = 0;
        if (v < 0)
            v = stepCount - 1;
        slider->setValue (v, juce::sendNotification);

        // Comes after the step so that the default replaces the stepped value, whichever of the
        // two buttons was used.
        if (e.mods.isShiftDown() && defaultStep >= 0)
            slider->setValue (defaultStep, juce::sendNotification);
    }

    void SliderLAF::timerCallback (int timerID)
    {
        auto* slider = attachedSlider.getComponent();
        auto* label = valueLabel.getComponent();
        if (slider == nullptr || label == nullptr || ! fadesApply())
        {
            // Nothing left to fade: the label went off or away.
            stopTimer (timerID);
            return;
        }

        // Uses the alpha from before this tick's change: in a fade-in from 0, the first tick turns
        // editing off and the second turns it on.
        const bool showing = label->getAlpha() >= 0.01f;
        label->setEditable (showing, false, false);
        label->setWantsKeyboardFocus (showing);

        if (timerID == fadeInTimer)
        {
            // From 0 this takes about five ticks, or 125 ms. The end test uses the unclamped sum.
            const float alpha = label->getAlpha() + 0.2f;
            label->setAlpha (juce::jmin (1.0f, alpha));
            if (alpha >= 1.0f)
                stopTimer (fadeInTimer);
        }
        else if (timerID == leaveWaitTimer)
        {
            // Polled every 50 ms, so the label stays up during a drag that left the knob and while
            // a value is being typed.
            if (! slider->isMouseButtonDown() && ! label->isMouseButtonDown()
                && label->getCurrentTextEditor() == nullptr)
            {
                stopTimer (leaveWaitTimer);
                startTimer (fadeOutTimer, 50);
            }
        }
        else if (timerID == fadeOutTimer)
        {
            const float alpha = label->getAlpha() - 0.1f;
            label->setAlpha (juce::jmax (0.0f, alpha));
            if (alpha <= 0.0f)
            {
                stopTimer (fadeOutTimer);
                // An editor opened during the fade-out is closed here, and the true discards its
                // text.
                label->hideEditor (true);
            }
        }
    }
}
