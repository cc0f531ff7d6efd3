// LAFs::ButtonLAF: which strip each index draws, which frame shows when,
// the image geometry, and the momentary, breathing and A/B copy effects.

#include <gtest/gtest.h>

#include "WidgetTestHelpers.h"
#include "resources/ResourceAliases.h"
#include "widgets/ButtonLAF.h"
#include "widgets/ImageStrip.h"
#include "widgets/MToggleButton.h"

using namespace WidgetTest;

namespace
{
    // An unknown name gives a null image, which the callers catch with isValid().
    juce::Image resourceImage (const char* name)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        return data != nullptr ? ImageStrip::load (data, size) : juce::Image();
    }

    // A button drawn by a look-and-feel, sized like the panel sizes it.
    struct DrawnButton
    {
        // Zero image width and height make the strip's frame fill the whole w by h component.
        DrawnButton (int index, int w, int h, int momentary = 0) : laf (index, 0, momentary)
        {
            button.setLookAndFeel (&laf);
            button.setBounds (0, 0, w, h);
            laf.setImageGeometry ((float) w, (float) h, 0.0f, 0.0f, 0.0f, 0.0f);
        }

        // Runs before either member is destroyed, so the button never refers to a look-and-feel
        // that is going away.
        ~DrawnButton() { button.setLookAndFeel (nullptr); }

        // Gives the expected picture: the frame scaled into the button's own bounds, ready to
        // compare with what render() returns for the real button.
        juce::Image frameDrawn (const juce::Image& frame) const
        {
            return drawn (frame, button.getLocalBounds().toFloat(), button.getWidth(), button.getHeight());
        }

        // Declared before the button, so it is built first and outlives it; the button keeps only
        // a reference to it.
        LAFs::ButtonLAF laf;
        MToggleButton button { "button" };
    };
}

TEST (ButtonLAF, IndicesSelectTheirStrips)
{
    struct Row
    {
        int index;
        const char* resource;
        int frames;
    };
    const Row rows[] = {
        { 1, "ICON_Close_BTN_png", 2 },       { 2, "ICON_bypass_png", 2 },
        { 3, "ICON_phase_png", 2 },           { 4, "ICON_os_png", 2 },
        { 16, "ICON_state_switch_png", 2 },   { 17, "ICON_state_copy_png", 4 },
        { 18, "ICON_menu_png", 2 },           { 21, "ICON_07_arrow_LEFT_png", 2 },
        { 22, "ICON_09_arrow_RIGHT_png", 2 }, { 29, "ICONF_IN_png", 2 },
        { 30, "ICONF_OUT_png", 2 },           { 31, "ICONF_ZIN_png", 2 },
        { 32, "ICONF_ZOUT_png", 2 },          { 34, "ICON_tooltip_png", 2 },
        { 35, "K417_BTN_power_png", 2 },      { 36, "ICON_noise_png", 2 },
        { 37, "ICON_match_png", 2 },          { 38, "ICON_apply_png", 2 },
        { 39, "ICON_match_mode_png", 2 },     { 40, "ICON_07_MOD_png", 2 },
        { 41, "K417_flipswtch_big_png", 2 },  { 42, "K417_flipswtch_small_png", 2 },
        { 43, "K417_SC_FF_FB_png", 2 },       { 44, "ICON_03_sidechain_png", 2 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.resource);
        LAFs::ButtonLAF laf (r.index, 0, 0);
        const auto strip = resourceImage (r.resource);
        ASSERT_TRUE (strip.isValid());
        // Comparing two juce::Image objects compares their shared pixel data, not the colours, so
        // this holds only when both loads end at the same underlying image.
        EXPECT_TRUE (laf.getStripImage() == strip);
        EXPECT_EQ (laf.getFrameCount(), r.frames);
        ASSERT_EQ (laf.getFrames().size(), r.frames);
        const int fh = strip.getHeight() / r.frames;
        EXPECT_EQ (laf.getFrames().getFirst().getBounds(), juce::Rectangle<int> (strip.getWidth(), fh));
        // pixels() gives a pointer, so these two checks ask for the very storage of frames 0 and
        // 1, not for equal-looking copies.
        EXPECT_EQ (pixels (laf.getUnlitImage()), pixels (laf.getFrames()[0]));
        EXPECT_EQ (pixels (laf.getLitImage()), pixels (laf.getFrames()[1]));
    }

    // The OS and Noise strips keep the default of two frames: each is halved.
    LAFs::ButtonLAF os (4, 0, 0);
    EXPECT_EQ (os.getFrames().getFirst().getHeight(), 76);

    // Gaps between the rows above, numbers past them and a negative one: no frames may exist, and
    // the image getters must return null images rather than fail on the empty list.
    for (int index : { 0, 5, 15, 19, 20, 33, 45, 100, -1 })
    {
        LAFs::ButtonLAF laf (index, 0, 0);
        EXPECT_TRUE (laf.getFrames().isEmpty()) << index;
        EXPECT_FALSE (laf.getLitImage().isValid()) << index;
        EXPECT_FALSE (laf.getUnlitImage().isValid()) << index;
    }
}

TEST (ButtonLAF, ToggleStateChoosesTheFrame)
{
    DrawnButton bypass (2, 62, 38);
    const auto unlit = bypass.frameDrawn (bypass.laf.getUnlitImage());
    const auto lit = bypass.frameDrawn (bypass.laf.getLitImage());
    // Without this the checks below could pass with the wrong frame on show.
    ASSERT_FALSE (samePixels (unlit, lit));

    EXPECT_TRUE (samePixels (render (bypass.button), unlit));
    bypass.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (samePixels (render (bypass.button), lit));
    bypass.button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (samePixels (render (bypass.button), unlit));

    // The first draw attaches the look-and-feel to its button.
    EXPECT_EQ (bypass.laf.getAttachedButton(), &bypass.button);
}

TEST (ButtonLAF, NothingIsDrawnWithoutFrames)
{
    // Index 0 has no strip, so even the lit state paints nothing, yet the button must still accept
    // the mouse.
    DrawnButton hotSpot (0, 50, 40);
    hotSpot.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (isBlank (render (hotSpot.button)));
    EXPECT_TRUE (hotSpot.button.hitTest (10, 10)) << "invisible but clickable";

    // A strip that failed to decode gives null frames, which are skipped.
    DrawnButton broken (37, 89, 38);
    broken.laf.setStrip (juce::Image(), 2);
    // The list has two entries although both images are null, so drawing cannot rely on the frame
    // count alone. Starting the breathing afterwards takes the lit state through that effect as
    // well.
    ASSERT_EQ (broken.laf.getFrames().size(), 2);
    EXPECT_TRUE (isBlank (render (broken.button)));
    broken.button.setToggleState (true, juce::dontSendNotification);
    broken.laf.startBreathing();
    EXPECT_TRUE (isBlank (render (broken.button)));
}

TEST (ButtonLAF, ImageGeometry)
{
    // With image width and height at zero the frame covers the component.
    DrawnButton b (2, 62, 38);
    render (b.button);
    EXPECT_EQ (b.laf.getDrawRectangle(), juce::Rectangle<float> (0.0f, 0.0f, 62.0f, 38.0f));

    // The last two arguments act as the centre of the image: x = 40 - 30 / 2 = 25 and y = 10 - 20
    // / 2 = 0, with the 30 by 20 size kept.
    b.laf.setImageGeometry (62.0f, 38.0f, 30.0f, 20.0f, 40.0f, 10.0f);
    render (b.button);
    EXPECT_EQ (b.laf.getDrawRectangle(), juce::Rectangle<float> (25.0f, 0.0f, 30.0f, 20.0f));

    // An image height without an image width uses the component height.
    b.laf.setImageGeometry (62.0f, 38.0f, 0.0f, 20.0f, 0.0f, 0.0f);
    // The geometry is read back after a render each time, so the rectangle checked belongs to a
    // draw made with the new values.
    render (b.button);
    EXPECT_EQ (b.laf.getDrawRectangle(), juce::Rectangle<float> (0.0f, 0.0f, 62.0f, 38.0f));
}

TEST (ButtonLAF, AGeometryChangeReattachesToTheButtonDrawnNext)
{
    // The hot spots of a row share one look-and-feel of index 0.
    LAFs::ButtonLAF shared (0, 0, 0);
    MToggleButton first ("qx_k417_rls_s"), second ("qx_k417_rls_s");
    first.setLookAndFeel (&shared);
    second.setLookAndFeel (&shared);
    first.setSize (50, 40);
    second.setSize (50, 40);

    render (first);
    EXPECT_EQ (shared.getAttachedButton(), &first);
    render (second);
    EXPECT_EQ (shared.getAttachedButton(), &first) << "attached once until the geometry changes";

    // The size passed is the one the buttons already have: the call itself releases the old
    // attachment, and the next button drawn takes it.
    shared.setImageGeometry (50.0f, 40.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    render (second);
    EXPECT_EQ (shared.getAttachedButton(), &second);

    first.setLookAndFeel (nullptr);
    second.setLookAndFeel (nullptr);
}

TEST (ButtonLAF, PressedFrameShowsOnlyWhileHeld)
{
    // The preset bar's arrows light while a mouse button is held on them,
    // whatever their toggle state.
    DrawnButton arrow (21, 30, 38);
    arrow.laf.setPressedFrame (true);
    const auto unlit = arrow.frameDrawn (arrow.laf.getUnlitImage());
    const auto lit = arrow.frameDrawn (arrow.laf.getLitImage());

    // Calls the draw method directly, because the held state is an argument here and needs no real
    // mouse press. The image has the button's size, so it can be compared with the expected
    // frames.
    auto drawWith = [&] (bool down)
    {
        juce::Image image (juce::Image::ARGB, 30, 38, true);
        juce::Graphics g (image);
        arrow.laf.drawToggleButton (g, arrow.button, false, down);
        return image;
    };

    // Toggled on but not held must look unlit, and toggled off but held must look lit: the toggle
    // state has no say in this mode.
    arrow.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (samePixels (drawWith (false), unlit));
    EXPECT_TRUE (samePixels (drawWith (true), lit));
    arrow.button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (samePixels (drawWith (true), lit));
}

TEST (ButtonLAF, MomentaryButtonGoesDark300msAfterRelease)
{
    // The last argument turns on the momentary behaviour.
    DrawnButton copy (17, 64, 38, 1);
    // Drawing attaches the look-and-feel to the button, which it needs before the timer can switch
    // that button off.
    render (copy.button);
    ASSERT_TRUE (copy.laf.isMomentary());

    copy.button.setToggleState (true, juce::dontSendNotification);
    // The mouse and timer callbacks are called by hand, so the test neither waits 300 ms nor
    // depends on a running message loop.
    copy.laf.mouseUp (mouseEvent (copy.button));
    EXPECT_TRUE (copy.laf.isTimerRunning (LAFs::ButtonLAF::momentaryTimer));
    EXPECT_EQ (copy.laf.getTimerInterval (LAFs::ButtonLAF::momentaryTimer), 300);

    bool clicked = false;
    // Set only after the toggle above, so a click seen here could come only from the timer.
    copy.button.onClick = [&] { clicked = true; };
    copy.laf.timerCallback (LAFs::ButtonLAF::momentaryTimer);
    EXPECT_FALSE (copy.button.getToggleState());
    EXPECT_FALSE (clicked) << "the release sends no notification";
    EXPECT_FALSE (copy.laf.isTimerRunning (LAFs::ButtonLAF::momentaryTimer));

    // A plain switch keeps its state.
    DrawnButton bypass (2, 62, 38);
    render (bypass.button);
    bypass.laf.mouseUp (mouseEvent (bypass.button));
    EXPECT_FALSE (bypass.laf.isTimerRunning (LAFs::ButtonLAF::momentaryTimer));
}

TEST (ButtonLAF, CopyButtonFramesFollowTheShownSlot)
{
    // The strip has four frames in two pairs of unlit and lit: 0 and 1 while A is shown, 2 and 3
    // while B is shown.
    LAFs::ButtonLAF copy (17, 0, 1);
    const auto& frames = copy.getFrames();
    ASSERT_EQ (frames.size(), 4);

    copy.setAlternateImage (0, true); // B shown: B -> A
    EXPECT_EQ (pixels (copy.getUnlitImage()), pixels (frames[2]));
    EXPECT_EQ (pixels (copy.getLitImage()), pixels (frames[3]));

    copy.setAlternateImage (0, false);
    EXPECT_EQ (pixels (copy.getUnlitImage()), pixels (copy.getFrames()[0]));
    EXPECT_EQ (pixels (copy.getLitImage()), pixels (copy.getFrames()[1]));

    // Any other button ignores the call.
    LAFs::ButtonLAF bypass (2, 0, 0);
    // Kept as a pointer, so a switch to another frame would show even if both looked alike.
    const auto* unlit = pixels (bypass.getUnlitImage());
    bypass.setAlternateImage (0, true);
    EXPECT_EQ (pixels (bypass.getUnlitImage()), unlit);
}

TEST (ButtonLAF, BreathingLitFrame)
{
    DrawnButton match (37, 89, 38);
    render (match.button);
    match.laf.startBreathing();
    EXPECT_TRUE (match.laf.isBreathing());
    EXPECT_TRUE (match.laf.isTimerRunning (LAFs::ButtonLAF::breathingTimer));
    EXPECT_EQ (match.laf.getTimerInterval (LAFs::ButtonLAF::breathingTimer), 30);
    EXPECT_FLOAT_EQ (match.laf.getBreathingAngle(), 0.0f);

    // Off: only the unlit frame, whatever the phase.
    const auto unlit = match.frameDrawn (match.laf.getUnlitImage());
    EXPECT_TRUE (samePixels (render (match.button), unlit));

    // On: the lit frame over the unlit one at 0.5 sin (angle) + 0.7, limited to 0 .. 1.
    match.button.setToggleState (true, juce::dontSendNotification);
    // Builds the reference picture in drawing order: the unlit frame at full opacity first, then
    // the lit one, since setOpacity affects only what is drawn after it.
    auto expected = [&] (float opacity)
    {
        juce::Image image (juce::Image::ARGB, 89, 38, true);
        juce::Graphics g (image);
        g.drawImage (match.laf.getUnlitImage(), { 0.0f, 0.0f, 89.0f, 38.0f }, juce::RectanglePlacement::stretchToFit);
        g.setOpacity (opacity);
        g.drawImage (match.laf.getLitImage(), { 0.0f, 0.0f, 89.0f, 38.0f }, juce::RectanglePlacement::stretchToFit);
        return image;
    };
    // At angle 0 the sine is 0, which leaves the opacity at 0.7.
    EXPECT_TRUE (samePixels (render (match.button), expected (0.7f)));

    // 3 pi / 100 per 30 ms tick: a full cycle in 2 s.
    for (int i = 0; i < 50; ++i)
        match.laf.timerCallback (LAFs::ButtonLAF::breathingTimer);
    // 50 ticks of 0.0942 make 4.712, which is 1.5 pi; the opacity there is 0.5 * -1 + 0.7 = 0.2,
    // the lowest of the cycle.
    EXPECT_NEAR (match.laf.getBreathingAngle(), 50 * 0.09424778f, 1.0e-4f);
    EXPECT_TRUE (samePixels (render (match.button), expected (0.2f))) << "sin = -1 at 1.5 pi";

    // These bring the total to 67 ticks. After 66 the angle is 6.220, still below a full turn; the
    // last tick reaches 6.315 and wraps to about 0.031.
    for (int i = 0; i < 17; ++i)
        match.laf.timerCallback (LAFs::ButtonLAF::breathingTimer);
    EXPECT_LT (match.laf.getBreathingAngle(), 6.2831855f) << "the angle wraps after a full turn";
    EXPECT_NEAR (match.laf.getBreathingAngle(), 67 * 0.09424778f - 6.2831855f, 1.0e-4f);
}

TEST (ButtonLAF, TextButtonDimsItsTextWhenDisabled)
{
    // The button sits in a parent so that it can be disabled through the parent alone, without
    // touching its own enabled flag.
    juce::Component parent;
    parent.setSize (200, 40);
    DrawnButton save (LAFs::ButtonLAF::textButton, 127, 38);
    save.button.setButtonText ("Save");
    parent.addAndMakeVisible (save.button);

    // Darkest pixel inside the outline: the text.
    auto darkest = [&]
    {
        // Leaves out a border of 3 pixels, so the black outline cannot pass for text, and ignores
        // pixels with an alpha of 200 or less.
        const auto image = render (save.button);
        float lowest = 1.0f;
        for (int y = 3; y < image.getHeight() - 3; ++y)
            for (int x = 3; x < image.getWidth() - 3; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 200)
                    lowest = juce::jmin (lowest, image.getPixelAt (x, y).getBrightness());
        return lowest;
    };

    const float enabled = darkest();
    EXPECT_LT (enabled, 0.15f);

    parent.setEnabled (false); // a disabled parent disables the text too
    const float disabled = darkest();
    // Dimmed text must be clearly lighter than the enabled text, yet still dark enough to be seen.
    EXPECT_GT (disabled, 0.35f);
    EXPECT_LT (disabled, 0.75f);

    // The rounded light-grey body and the black outline.
    const auto image = render (save.button);
    EXPECT_EQ (image.getPixelAt (0, 19).getAlpha(), 255);
    EXPECT_LT (image.getPixelAt (0, 19).getBrightness(), 0.05f);
    EXPECT_EQ (image.getPixelAt (5, 19).getAlpha(), 230);
}
