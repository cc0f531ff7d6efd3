/*
 * Paints a toggle button from an image strip looked up by artwork index, and runs two timers that
 * change how the button looks. Loading or setting a strip cuts it into frames and picks an unlit
 * and a lit one; painting then chooses between or blends these two. The first paint after
 * construction or a geometry change also registers this object with the button. Until then mouse
 * releases don't arrive and timer ticks find no button to act on.
 */
#include "widgets/ButtonLAF.h"
#include "widgets/ImageStrip.h"
#include "JuceCompat.h"
#include "resources/ResourceAliases.h"

namespace LAFs
{
    namespace
    {
        struct StripResource
        {
            // Null data marks an index without artwork, which loadImage() tests for.
            const char* data = nullptr;
            int size = 0;
            int frames = 2;
        };

        // Artwork index -> image strip. Indices that no control uses keep
        // their strips (and the default of two frames).
        StripResource buttonStrip (int index)
        {
            using namespace BinaryData;
            switch (index)
            {
                case 1:
                    return { ICON_Close_BTN_png, ICON_Close_BTN_pngSize, 2 };
                case 2:
                    return { ICON_bypass_png, ICON_bypass_pngSize, 2 };
                case 3:
                    return { ICON_phase_png, ICON_phase_pngSize, 2 };
                case 4:
                    return { ICON_os_png, ICON_os_pngSize, 2 };
                case 16:
                    return { ICON_state_switch_png, ICON_state_switch_pngSize, 2 };
                case 17:
                    // Two unlit and lit pairs in one strip; setAlternateImage() switches between
                    // them.
                    return { ICON_state_copy_png, ICON_state_copy_pngSize, 4 };
                case 18:
                    return { ICON_menu_png, ICON_menu_pngSize, 2 };
                case 21:
                    return { ICON_07_arrow_LEFT_png, ICON_07_arrow_LEFT_pngSize, 2 };
                case 22:
                    return { ICON_09_arrow_RIGHT_png, ICON_09_arrow_RIGHT_pngSize, 2 };
                case 29:
                    return { ICONF_IN_png, ICONF_IN_pngSize, 2 };
                case 30:
                    return { ICONF_OUT_png, ICONF_OUT_pngSize, 2 };
                case 31:
                    return { ICONF_ZIN_png, ICONF_ZIN_pngSize, 2 };
                case 32:
                    return { ICONF_ZOUT_png, ICONF_ZOUT_pngSize, 2 };
                case 34:
                    return { ICON_tooltip_png, ICON_tooltip_pngSize, 2 };
                case 35:
                    return { K417_BTN_power_png, K417_BTN_power_pngSize, 2 };
                case 36:
                    return { ICON_noise_png, ICON_noise_pngSize, 2 };
                case 37:
                    return { ICON_match_png, ICON_match_pngSize, 2 };
                case 38:
                    return { ICON_apply_png, ICON_apply_pngSize, 2 };
                case 39:
                    return { ICON_match_mode_png, ICON_match_mode_pngSize, 2 };
                case 40:
                    return { ICON_07_MOD_png, ICON_07_MOD_pngSize, 2 };
                case 41:
                    return { K417_flipswtch_big_png, K417_flipswtch_big_pngSize, 2 };
                case 42:
                    return { K417_flipswtch_small_png, K417_flipswtch_small_pngSize, 2 };
                case 43:
                    return { K417_SC_FF_FB_png, K417_SC_FF_FB_pngSize, 2 };
                case 44:
                    return { ICON_03_sidechain_png, ICON_03_sidechain_pngSize, 2 };
                default:
                    // Index 0 and the text button's 33 end up here and so get no images.
                    return {};
            }
        }
    }

    ButtonLAF::ButtonLAF (int index, int, int isMomentary) : artworkIndex (index), momentary (isMomentary != 0)
    {
        loadImage (index);
    }

    ButtonLAF::~ButtonLAF()
    {
        // The timers stop before the button is let go. Without detach(), a button that outlives
        // this object would keep a dangling listener.
        stopTimer (momentaryTimer);
        stopTimer (breathingTimer);
        detach();
    }

    // The index passed here selects only the strip. artworkIndex keeps the constructor's value,
    // and the drawing and A/B checks go by that.
    void ButtonLAF::loadImage (int index)
    {
        const auto resource = buttonStrip (index);
        if (resource.data == nullptr)
        {
            // The previous strip is cleared too, so an index without artwork draws nothing rather
            // than the old image.
            frameCount = 2;
            frames.clear();
            stripImage = {};
            updateFrame();
            return;
        }
        setStrip (ImageStrip::load (resource.data, resource.size), resource.frames);
    }

    void ButtonLAF::setStrip (const juce::Image& strip, int count)
    {
        stripImage = strip;
        frameCount = count;
        frames = ImageStrip::cut (stripImage, frameCount);
        updateFrame();
    }

    void ButtonLAF::updateFrame()
    {
        // A missing frame becomes a null image, which the draw step skips.
        unlitImage = frames.size() > 0 ? frames.getReference (0) : juce::Image();
        litImage = frames.size() > 1 ? frames.getReference (1) : juce::Image();
    }

    void ButtonLAF::setAlternateImage (int, bool alternate)
    {
        if (artworkIndex != abCopy)
            return;

        frames = ImageStrip::cut (stripImage, frameCount);
        // With the flag set, first is 2 and frames 2 and 3 become the unlit and lit image. A later
        // setStrip() or loadImage() goes back to frames 0 and 1.
        const int first = alternate ? 2 : 0;
        unlitImage = frames.size() > first ? frames.getReference (first) : juce::Image();
        litImage = frames.size() > first + 1 ? frames.getReference (first + 1) : juce::Image();
    }

    void ButtonLAF::setImageGeometry (float cw, float ch, float iw, float ih, float cx, float cy)
    {
        componentWidth = cw;
        componentHeight = ch;
        // A centre of zero or less means the middle of the button: a width of 90 gives 45.
        imageCentreX = cx > 0.0f ? cx : cw * 0.5f;
        imageCentreY = cy > 0.0f ? cy : ch * 0.5f;
        imageWidth = iw > 0.0f ? iw : cw;
        imageHeight = iw > 0.0f ? ih : ch;
        attachPending = true;
    }

    void ButtonLAF::startBreathing()
    {
        // No method here clears this flag, so breathing lasts as long as the object. At angle 0
        // the lit frame starts at opacity 0.7.
        breathing = true;
        breathingAngle = 0.0f;
        startTimer (breathingTimer, breathingPeriodMs);
        if (auto* b = attachedButton.getComponent())
            b->repaint();
    }

    //==========================================================================
    void ButtonLAF::attachTo (juce::Button& button)
    {
        // Leaving the old button first keeps this object registered with one button at a time.
        if (attachedButton.getComponent() != &button)
            detach();
        attachedButton = &button;
        // Both lists ignore a listener they already hold.
        button.addMouseListener (this, true);
        button.addListener (this);
    }

    void ButtonLAF::detach()
    {
        // The safe pointer reads null once the button has been deleted, and then there is nothing
        // to unregister.
        if (auto* b = attachedButton.getComponent())
        {
            b->removeMouseListener (this);
            b->removeListener (this);
        }
        attachedButton = nullptr;
    }

    void ButtonLAF::drawTextButton (juce::Graphics& g, juce::ToggleButton& button) const
    {
        // The lower limit keeps the font height above zero when the component height is zero.
        g.setFont (
            compat::makeFont (juce::Font::getDefaultSansSerifFontName(), juce::jmax (0.1f, componentHeight * 0.8f)));
        g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 230));
        g.fillRoundedRectangle (0.0f, 0.0f, componentWidth, componentHeight, componentHeight * 0.3f);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (button.isEnabled() ? 255 : 102)));
        // The text gets the middle 95 percent of the width: for 90 it starts at 2 and is 85 wide,
        // after truncation.
        g.drawFittedText (button.getButtonText(),
                          { (int) (componentWidth * 0.025f), 0, (int) (componentWidth * 0.95f), (int) componentHeight },
                          juce::Justification::centred, 1);

        g.setColour (juce::Colours::black);
        g.drawRect (button.getLocalBounds(), 1);
    }

    void ButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool shouldDrawButtonAsDown)
    {
        // Painting is where this class is handed its button, so attaching waits until here.
        if (attachPending)
        {
            attachTo (button);
            attachPending = false;
        }

        drawRect = { imageCentreX - imageWidth * 0.5f, imageCentreY - imageHeight * 0.5f, imageWidth, imageHeight };

        if (artworkIndex == textButton)
        {
            drawTextButton (g, button);
            return;
        }

        auto draw = [&] (const juce::Image& image)
        {
            if (image.isValid())
                g.drawImage (image, drawRect, juce::RectanglePlacement::stretchToFit);
        };

        g.setOpacity (1.0f);
        if (breathing)
        {
            // The unlit frame is drawn at full opacity and the lit one blended over it, so the
            // button stays visible at the low point of the pulse.
            draw (unlitImage);
            if (button.getToggleState())
            {
                // The sum runs from 0.2 to 1.2. The limit holds it at 1.0 while the sine is above
                // 0.6, so the glow rests briefly at full strength.
                g.setOpacity (juce::jlimit (0.0f, 1.0f, 0.5f * std::sin (breathingAngle) + 0.7f));
                draw (litImage);
                g.setOpacity (1.0f);
            }
            // Returning here means breathing takes precedence over the pressed-frame mode.
            return;
        }

        const bool lit = pressedFrame != 0 ? shouldDrawButtonAsDown : button.getToggleState();
        draw (lit ? litImage : unlitImage);
    }

    //==========================================================================
    void ButtonLAF::mouseUp (const juce::MouseEvent&)
    {
        // Another release within the delay restarts the countdown, so the button switches off 300
        // ms after the last one.
        if (momentary)
            startTimer (momentaryTimer, momentaryDelay);
    }

    void ButtonLAF::timerCallback (int timerID)
    {
        if (timerID == momentaryTimer)
        {
            if (auto* b = attachedButton.getComponent())
                b->setToggleState (false, juce::dontSendNotification);
            // These timers repeat until stopped; this makes the momentary release happen once per
            // mouse release.
            stopTimer (momentaryTimer);
        }
        else if (timerID == breathingTimer)
        {
            breathingAngle += 0.09424778f; // 3 pi / 100: a full cycle in 2 s at 30 ms
            // Taking off one full turn keeps the phase, so the pulse doesn't jump, and stops the
            // angle from growing and losing precision.
            if (breathingAngle > 6.2831855f)
                breathingAngle -= 6.2831855f;
            if (artworkIndex != noImage)
                if (auto* b = attachedButton.getComponent())
                    b->repaint();
        }
    }
}
