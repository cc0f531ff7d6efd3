// LAFs::SliderLAF: frame choice across each knob's range, image placement,
// the value label's wiring, layout and fades, and the click-stepped selectors.

#include <gtest/gtest.h>

#include "MessageLoopWait.h"
#include "WidgetTestHelpers.h"
#include "resources/ResourceAliases.h"
#include "widgets/ImageStrip.h"
#include "widgets/MSlider.h"
#include "widgets/SliderLAF.h"

using namespace WidgetTest;

namespace
{
    // Checks LAFs::SliderLAF one knob index at a time: the strip it loads, the frame it picks for
    // a value, where that frame lands, and how mouse events and timers drive the value label. A
    // PanelKnob supplies the parent panel and slider that the look-and-feel measures; tests then
    // render the knob or call the handlers directly and read the state back. Fades are stepped by
    // calling timerCallback by hand, so they do not wait for real time. Expected strips come from
    // the embedded resources by name, and an unknown name gives a null image.
    juce::Image resourceImage (const char* name)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        return data != nullptr ? ImageStrip::load (data, size) : juce::Image();
    }

    // A knob on a panel of the reference size, set up the way the panel does it.
    struct PanelKnob
    {
        // The order matters: the panel gets its size first because the label's font and box are
        // fractions of it, and the geometry comes last, when the slider has its look-and-feel,
        // parent and bounds. Image arguments left at 0 count as unset.
        PanelKnob (int index, bool clickSteps, juce::Rectangle<int> bounds, float imageWidth = 0,
                   float referenceHeight = 0, float pivotX = 0, float pivotY = 0)
            : laf (index, clickSteps)
        {
            panel.setSize (1530, 1124);
            knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setLookAndFeel (&laf);
            panel.addAndMakeVisible (knob);
            knob.setBounds (bounds);
            laf.setImageGeometry ((float) bounds.getWidth(), (float) bounds.getHeight(), imageWidth, referenceHeight,
                                  pivotX, pivotY);
        }

        // A look-and-feel must not be deleted while a component still uses it. The knob lets go of
        // it here, and being declared after laf it is also destroyed before it.
        ~PanelKnob() { knob.setLookAndFeel (nullptr); }

        // The value passes through the slider's own range, so set the range before calling this.
        // Rendering is needed because the frame read back is the one last painted.
        int frameFor (double value)
        {
            knob.setValue (value, juce::dontSendNotification);
            render (knob);
            return laf.getLastDrawnFrame();
        }

        juce::Component panel;
        LAFs::SliderLAF laf;
        MSlider knob { "knob" };
    };
}

TEST (SliderLAF, IndicesSelectTheirStrips)
{
    struct Row
    {
        int index;
        const char* resource;
        int frames;
    };
    // Indices 6 and 16 share a strip, 15 has none, and 17 starts on the first of its two strips.
    const Row rows[] = {
        { 1, "K417_K1_mix_png", 161 },
        { 2, "K417_K2_out_png", 11 },
        { 3, "K417_K3_release_png", 6 },
        { 4, "K417_K4_ratio_png", 6 },
        { 5, "K417_K5_threshold_png", 8 },
        { 6, "K417_flipswtch_small_png", 2 },
        { 7, "K417_Kscrw_sc_png", 81 },
        { 8, "K417_KVU_speed_png", 101 },
        { 9, "K417_Kscrw_link_png", 81 },
        { 10, "K417_flipswtch_big_png", 2 },
        { 11, "K417_Kin_png", 101 },
        { 12, "K417_Kout_png", 101 },
        { 13, "ICON_os_png", 4 },
        { 14, "ICON_noise_png", 3 },
        { 16, "K417_flipswtch_small_png", 2 },
        { 17, "K417_Kscrw_SC_FB_png", 81 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.resource);
        LAFs::SliderLAF laf (r.index, false);
        // juce::Image equality compares the shared pixel object, not the pixels, so this holds
        // only if both loads return the same image.
        EXPECT_TRUE (laf.getStripImage() == resourceImage (r.resource));
        EXPECT_EQ (laf.getFrameCount(), r.frames);
        EXPECT_EQ (laf.getFrames().size(), r.frames);
    }

    // The step count is not the frame count in general: index 7 has 81 frames but reports 3 steps.
    EXPECT_EQ (LAFs::SliderLAF (13, true).getStepCount(), 4);
    EXPECT_EQ (LAFs::SliderLAF (14, true).getStepCount(), 3);
    EXPECT_EQ (LAFs::SliderLAF (7, false).getStepCount(), 3);

    // Zero, the gap at 15, numbers past the last strip and negative ones give an empty knob
    // instead of a fallback strip.
    for (int index : { 0, 15, 18, 40, -3 })
    {
        LAFs::SliderLAF laf (index, false);
        EXPECT_TRUE (laf.getFrames().isEmpty()) << index;
        EXPECT_FALSE (laf.getStripImage().isValid()) << index;
    }
}

TEST (SliderLAF, FrameFollowsTheValueAcrossEachRange)
{
    struct Case
    {
        const char* what;
        int index;
        double lo, hi, step, skew;
        double value;
        int frame;
    };
    // The frame is the value's proportion of the range times (frames - 1), rounded. Release 76: 36
    // / 360 = 0.1, times 160 = 16. With skew the proportion is raised to that power first: Trim In
    // 0 dB is (24 / 36) ^ 1.7 = 0.502, times 100 = frame 50, and -12 dB is (12 / 36) ^ 1.7 =
    // 0.154, frame 15. A step of 0 turns snapping off, so 0.25 and 0.75 reach the rounding
    // unchanged.
    const Case cases[] = {
        { "Release min", 1, 40, 400, 0.1, 1, 40, 0 },
        { "Release middle", 1, 40, 400, 0.1, 1, 220, 80 },
        { "Release mark 76", 1, 40, 400, 0.1, 1, 76, 16 },
        { "Release max", 1, 40, 400, 0.1, 1, 400, 160 },
        { "Output min", 2, -12, 8, 2, 1, -12, 0 },
        { "Output 0 dB", 2, -12, 8, 2, 1, 0, 6 },
        { "Output max", 2, -12, 8, 2, 1, 8, 10 },
        { "Pro Win 2", 3, 0, 5, 1, 1, 2, 2 },
        { "Ratio Linear", 4, 0, 5, 1, 1, 5, 5 },
        { "Ratio Limit", 4, 0, 5, 1, 1, 0, 0 },
        { "Vth min", 5, -25, 10, 5, 1, -25, 0 },
        { "Vth -5", 5, -25, 10, 5, 1, -5, 4 },
        { "Vth max", 5, -25, 10, 5, 1, 10, 7 },
        { "Mix middle", 7, 0, 100, 1, 1, 50, 40 },
        { "Mix 1 %", 7, 0, 100, 1, 1, 1, 1 },
        { "Link max", 9, 0, 100, 0.1, 1, 100, 80 },
        { "VU speed centre", 8, -100, 100, 1, 1, 0, 50 },
        { "VU speed slowest", 8, -100, 100, 1, 1, -100, 0 },
        { "Trim In 0 dB (skewed)", 11, -24, 12, 0.01, 1.7, 0, 50 },
        { "Trim In -12 dB (skewed)", 11, -24, 12, 0.01, 1.7, -12, 15 },
        { "Trim In min", 11, -24, 12, 0.01, 1.7, -24, 0 },
        { "Trim Out max", 12, -24, 12, 0.01, 1.7, 12, 100 },
        { "Trim Out +6 dB (skewed)", 12, -24, 12, 0.01, 1.7, 6, 73 },
        { "SC middle", 17, 0, 200, 1, 1, 100, 40 },
        // halves round away from zero: 2 x 0.25 = 0.5 -> frame 1, 2 x 0.75 = 1.5 -> frame 2
        { "half rounds up", 14, 0, 1, 0, 1, 0.25, 1 },
        { "one and a half rounds up", 14, 0, 1, 0, 1, 0.75, 2 },
    };

    for (const auto& c : cases)
    {
        PanelKnob k (c.index, false, { 100, 100, 276, 328 });
        // Set before the value, since a slider clamps a new value to the range it has at that
        // moment.
        k.knob.setNormalisableRange ({ c.lo, c.hi, c.step, c.skew });
        EXPECT_EQ (k.frameFor (c.value), c.frame) << c.what;
    }
}

TEST (SliderLAF, ClickStepKnobsShowTheTruncatedValue)
{
    PanelKnob os (13, true, { 197, 4, 47, 38 });
    // The interval of 0 lets 2.7 stand unsnapped. Rounding the proportion as the plain knobs do
    // would give 2.7 / 3 x 3 = 2.7 and frame 3; a click-step knob truncates to 2.
    os.knob.setRange (0.0, 3.0, 0.0);
    EXPECT_EQ (os.frameFor (2.0), 2);
    EXPECT_EQ (os.frameFor (2.7), 2);
    EXPECT_EQ (os.frameFor (3.0), 3);
}

TEST (SliderLAF, DrawsTheChosenFrameIntoItsRectangle)
{
    // Release fills its knob: 276 x 328 frames in a 276 x 328 knob.
    PanelKnob release (1, false, { 191, 321, 276, 328 });
    release.knob.setRange (40.0, 400.0, 0.1);
    // The middle of the range: 180 / 360 x 160 = 80, the frame drawn directly for comparison
    // below.
    release.knob.setValue (220.0, juce::dontSendNotification);
    const auto image = render (release.knob);
    EXPECT_EQ (release.laf.getDrawRectangle(), juce::Rectangle<float> (0.0f, 0.0f, 276.0f, 328.0f));
    EXPECT_TRUE (samePixels (image, drawn (release.laf.getFrames()[80], release.laf.getDrawRectangle(), 276, 328)));

    // Output's frames are two pixels wider than the knob: scaled to its width.
    PanelKnob output (2, false, { 780, 321, 276, 328 });
    // The image itself is not needed here; painting is what brings the draw rectangle up to date.
    render (output.knob);
    const auto r = output.laf.getDrawRectangle();
    EXPECT_FLOAT_EQ (r.getWidth(), 276.0f);
    // The height shrinks by the same factor as the width, 276 / 278, so 328 becomes about 325.6
    // and the frame keeps its proportions.
    EXPECT_NEAR (r.getHeight(), 276.0f * 328.0f / 278.0f, 1.0e-3f);
}

TEST (SliderLAF, ImageGeometryOfTheSmallKnobs)
{
    struct Case
    {
        const char* what;
        int index;
        juce::Rectangle<int> bounds;
        float iw, rh, px, py;
        juce::Rectangle<float> expected;
    };
    // The expected places follow x = image width x (pivotX - 0.5) and y = drawn height x (pivotY -
    // 0.5). VU speed: y = 45 x 0.05 = 2.25. Unset pivots: pivotX = 40 x 0.5 / 100 = 0.2 and pivotY
    // = 80 x 0.5 / 40 = 1, so x = 40 x -0.3 = -12 and y = 40 x 0.5 = 20. The reference height
    // matters only when pivotY is unset. Trim Out's frames are not square, hence a height of about
    // 52.
    const Case cases[] = {
        // centred in a knob twice the image's width, at its top
        { "Mix", 7, { 711, 903, 74, 90 }, 37, 90, 1, 0.5f, { 18.5f, 0.0f, 37.0f, 37.0f } },
        { "Link", 9, { 1164, 627, 76, 90 }, 38, 90, 1, 0.5f, { 19.0f, 0.0f, 38.0f, 38.0f } },
        { "Trim In", 11, { 1073, 885, 108, 100 }, 54, 100, 1, 0.5f, { 27.0f, 0.0f, 54.0f, 54.0f } },
        { "Trim Out", 12, { 1229, 885, 106, 100 }, 53, 100, 1, 0.5f, { 26.5f, 0.0f, 53.0f, 53.0f * 53.0f / 54.0f } },
        // 5 % of its height lower
        { "VU speed", 8, { 576, 508, 90, 100 }, 45, 100, 1, 0.55f, { 22.5f, 2.25f, 45.0f, 45.0f } },
        // pivots left unset take image width x 0.5 / knob width and reference height x 0.5 / image height
        { "unset pivots", 7, { 0, 0, 100, 100 }, 40, 80, 0, 0, { -12.0f, 20.0f, 40.0f, 40.0f } },
    };
    for (const auto& c : cases)
    {
        PanelKnob k (c.index, false, c.bounds, c.iw, c.rh, c.px, c.py);
        render (k.knob);
        const auto r = k.laf.getDrawRectangle();
        EXPECT_NEAR (r.getX(), c.expected.getX(), 1.0e-3f) << c.what;
        EXPECT_NEAR (r.getY(), c.expected.getY(), 1.0e-3f) << c.what;
        EXPECT_NEAR (r.getWidth(), c.expected.getWidth(), 1.0e-3f) << c.what;
        EXPECT_NEAR (r.getHeight(), c.expected.getHeight(), 1.0e-3f) << c.what;
    }
}

TEST (SliderLAF, NullFramesDrawNothing)
{
    PanelKnob broken (1, false, { 0, 0, 276, 328 });
    // A null strip still yields 161 entries, each a null image. The frame index is therefore in
    // range, and it is the image that has to be tested before drawing.
    broken.laf.setStrip (juce::Image(), 161);
    ASSERT_EQ (broken.laf.getFrames().size(), 161);
    EXPECT_TRUE (isBlank (render (broken.knob)));

    // The other empty case: index 15 has no frames at all, so even frame 0 is out of range.
    PanelKnob none (15, false, { 0, 0, 90, 90 });
    EXPECT_TRUE (isBlank (render (none.knob)));

    // A frame index past the strip (a value outside the range) draws nothing either.
    PanelKnob os (13, true, { 0, 0, 47, 38 });
    // The wider range lets 7 through unclamped. It truncates to frame 7, while the strip ends at
    // frame 3.
    os.knob.setRange (0.0, 10.0, 0.0);
    os.knob.setValue (7.0, juce::dontSendNotification);
    EXPECT_TRUE (isBlank (render (os.knob)));
}

TEST (SliderLAF, ScKnobFollowsTheModeSwitch)
{
    LAFs::SliderLAF sc (17, false);
    EXPECT_TRUE (sc.isAlternateStrip());
    EXPECT_TRUE (sc.getStripImage() == resourceImage ("K417_Kscrw_SC_FB_png"));

    // The strip and the frames cut from it must change together, or the knob would go on drawing
    // the old picture.
    sc.setAlternateImage (false);
    EXPECT_TRUE (sc.getStripImage() == resourceImage ("K417_Kscrw_SC_FF_png"));
    EXPECT_EQ (sc.getFrames().size(), 81);

    sc.setAlternateImage (true);
    EXPECT_TRUE (sc.getStripImage() == resourceImage ("K417_Kscrw_SC_FB_png"));
}

//==============================================================================
TEST (SliderLAFValueLabel, WiredWhenTheGeometryIsSet)
{
    PanelKnob mix (7, false, { 711, 903, 74, 90 }, 37, 90, 1, 0.5f);
    // Nothing but the PanelKnob constructor has run, so setting the geometry is enough to attach
    // the slider and style its text box.
    EXPECT_EQ (mix.laf.getAttachedSlider(), &mix.knob);
    EXPECT_EQ (mix.knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_FALSE (mix.knob.isTextBoxEditable());

    auto* label = mix.laf.getValueLabel();
    ASSERT_NE (label, nullptr);
    EXPECT_FLOAT_EQ (label->getAlpha(), 0.0f) << "shown only by the fade-in";
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    // Taken from the panel's height, not the knob's: 0.022 x 1124 = 24.7.
    EXPECT_NEAR (label->getFont().getHeight(), 0.022f * 1124.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (label->getFont().getHorizontalScale(), 0.8f);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0xa6000000));
    EXPECT_EQ (label->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);

    // Nothing attaches twice when the panel lays out again.
    mix.laf.setImageGeometry (74.0f, 90.0f, 37.0f, 90.0f, 1.0f, 0.5f);
    mix.laf.setImageGeometry (74.0f, 90.0f, 37.0f, 90.0f, 1.0f, 0.5f);
    EXPECT_EQ (mix.laf.getAttachedSlider(), &mix.knob);
}

TEST (SliderLAFValueLabel, LayoutOfTheBox)
{
    // Release: h = trunc (0.043 x 1124) = 48, w = trunc (0.065 x 1530) = 99, lifted 1.5 h.
    PanelKnob release (1, false, { 191, 321, 276, 328 });
    auto r = release.laf.getSliderLayout (release.knob);
    // The box lies over the image and takes no room from it, so the slider keeps the full knob
    // area.
    EXPECT_EQ (r.sliderBounds, juce::Rectangle<int> (0, 0, 276, 328));
    // The middle of the box is at 276 / 2 = 138 across and 328 - 1.5 x 48 = 256 down. Taking off
    // the halves, 49 and 24, puts its corner at (89, 232).
    EXPECT_EQ (r.textBoxBounds, juce::Rectangle<int> (138 - 49, 256 - 24, 99, 48));

    // Others: h = trunc (0.04 x 1124) = 44, w = trunc (0.09 x 1530) = 137, lifted half a box.
    PanelKnob trimIn (11, false, { 1073, 885, 108, 100 }, 54, 100, 1, 0.5f);
    r = trimIn.laf.getSliderLayout (trimIn.knob);
    EXPECT_EQ (r.sliderBounds, juce::Rectangle<int> (0, 0, 108, 100));
    // The middle is at 54 across and 100 - 22 = 78 down. The box is wider than the knob, so it
    // starts at x = -14 and sticks out on both sides.
    EXPECT_EQ (r.textBoxBounds, juce::Rectangle<int> (54 - 68, 78 - 22, 137, 44));

    // The slider places its label there.
    ASSERT_NE (trimIn.laf.getValueLabel(), nullptr);
    EXPECT_EQ (trimIn.laf.getValueLabel()->getBounds(), r.textBoxBounds);
}

TEST (SliderLAFValueLabel, SwitchedOffKnobsNeverShowABox)
{
    PanelKnob output (2, false, { 780, 321, 276, 328 });
    ASSERT_NE (output.laf.getValueLabel(), nullptr);

    // Starts a fade on purpose, so that switching off has a running timer to stop.
    output.laf.mouseEnter (mouseEvent (output.knob));
    EXPECT_TRUE (output.laf.isTimerRunning (LAFs::SliderLAF::fadeInTimer));

    // Changing the text box style makes the slider delete its label, so a label pointer fetched
    // earlier must not be used after this call or after the one that switches it on again.
    output.laf.setValueLabelVisible (false);
    EXPECT_EQ (output.knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (output.laf.getValueLabel(), nullptr) << "the slider deleted its label";
    EXPECT_FALSE (output.laf.isTimerRunning (LAFs::SliderLAF::fadeInTimer));

    // Later layouts keep it off, and the mouse starts no fade.
    output.laf.setImageGeometry (276.0f, 328.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (output.knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    output.laf.mouseEnter (mouseEvent (output.knob));
    EXPECT_FALSE (output.laf.isTimerRunning (LAFs::SliderLAF::fadeInTimer));

    output.laf.setValueLabelVisible (true);
    EXPECT_EQ (output.knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_NE (output.laf.getValueLabel(), nullptr);
}

TEST (SliderLAFValueLabel, FadesInOnEnterAndOutAfterLeaving)
{
    PanelKnob trim (11, false, { 1073, 885, 108, 100 }, 54, 100, 1, 0.5f);
    // This pointer may be kept for the whole test because nothing here changes the text box style,
    // which would replace the label.
    auto* label = trim.laf.getValueLabel();
    ASSERT_NE (label, nullptr);
    const auto e = mouseEvent (trim.knob);

    // The handlers and timer callbacks are called directly. No message loop runs in this test, so
    // a started timer is only marked as running and the alpha moves only with the calls below.
    trim.laf.mouseEnter (e);
    EXPECT_TRUE (trim.laf.isTimerRunning (LAFs::SliderLAF::fadeInTimer));
    EXPECT_EQ (trim.laf.getTimerInterval (LAFs::SliderLAF::fadeInTimer), 25);

    // 0.2 per 25 ms tick: fully in after 5 ticks (about 125 ms).
    for (int i = 0; i < 4; ++i)
        trim.laf.timerCallback (LAFs::SliderLAF::fadeInTimer);
    EXPECT_NEAR (label->getAlpha(), 0.8f, 0.01f);
    EXPECT_TRUE (label->isEditableOnSingleClick()) << "editable while it shows";
    // The fifth tick reaches 5 x 0.2 = 1 and has to stop the timer itself.
    trim.laf.timerCallback (LAFs::SliderLAF::fadeInTimer);
    EXPECT_FLOAT_EQ (label->getAlpha(), 1.0f);
    EXPECT_FALSE (trim.laf.isTimerRunning (LAFs::SliderLAF::fadeInTimer));

    trim.laf.mouseExit (e);
    EXPECT_TRUE (trim.laf.isTimerRunning (LAFs::SliderLAF::leaveWaitTimer));
    // The wait fires once: it stops itself and hands over to the fade-out, so the label stays
    // fully shown until then.
    trim.laf.timerCallback (LAFs::SliderLAF::leaveWaitTimer);
    EXPECT_FALSE (trim.laf.isTimerRunning (LAFs::SliderLAF::leaveWaitTimer));
    EXPECT_TRUE (trim.laf.isTimerRunning (LAFs::SliderLAF::fadeOutTimer));
    EXPECT_EQ (trim.laf.getTimerInterval (LAFs::SliderLAF::fadeOutTimer), 50);

    // 0.1 per 50 ms tick: out in about 500 ms.
    int ticks = 0;
    // The cap of 20 ends the loop even if the timer never stops; the range check on the ticks then
    // fails instead of the test hanging.
    while (trim.laf.isTimerRunning (LAFs::SliderLAF::fadeOutTimer) && ticks < 20)
    {
        trim.laf.timerCallback (LAFs::SliderLAF::fadeOutTimer);
        ++ticks;
    }
    EXPECT_FLOAT_EQ (label->getAlpha(), 0.0f);
    // Repeated steps of 0.1 need not land exactly on zero, so one extra tick is allowed.
    EXPECT_GE (ticks, 10);
    EXPECT_LE (ticks, 11);

    // A single tick from alpha 0 does not make the label editable, whereas it was after the four
    // ticks above.
    trim.laf.timerCallback (LAFs::SliderLAF::fadeInTimer);
    EXPECT_FALSE (label->isEditableOnSingleClick()) << "not editable while hidden";

    // Re-entering during the fade-out turns it around.
    trim.laf.mouseExit (e);
    // Entering must stop the wait as well as the fade-out. Either one left running would pull the
    // alpha down against the new fade-in.
    trim.laf.mouseEnter (e);
    EXPECT_FALSE (trim.laf.isTimerRunning (LAFs::SliderLAF::leaveWaitTimer));
    EXPECT_FALSE (trim.laf.isTimerRunning (LAFs::SliderLAF::fadeOutTimer));
    EXPECT_TRUE (trim.laf.isTimerRunning (LAFs::SliderLAF::fadeInTimer));
}

TEST (SliderLAFValueLabel, TimersStopWhenTheLabelIsGone)
{
    PanelKnob trim (12, false, { 1229, 885, 106, 100 }, 53, 100, 1, 0.5f);
    // Leaving starts the wait even though no enter came before it.
    trim.laf.mouseExit (mouseEvent (trim.knob));
    ASSERT_TRUE (trim.laf.isTimerRunning (LAFs::SliderLAF::leaveWaitTimer));

    // The slider recreates or drops its label: a running timer finds nothing and stops.
    trim.knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    trim.laf.timerCallback (LAFs::SliderLAF::leaveWaitTimer);
    EXPECT_FALSE (trim.laf.isTimerRunning (LAFs::SliderLAF::leaveWaitTimer));
}

TEST (SliderLAFValueLabel, EditorOpensCentredInTheLabelFont)
{
    PanelKnob link (9, false, { 1164, 627, 76, 90 }, 38, 90, 1, 0.5f);
    auto* label = link.laf.getValueLabel();
    ASSERT_NE (label, nullptr);

    juce::TextEditor editor;
    editor.setText ("100.0 %");
    // The editor is a free-standing one, so what is checked is what this call sets on the editor
    // it is given.
    link.laf.editorShown (label, editor);
    EXPECT_EQ (editor.getJustificationType(), juce::Justification::centred);
    // The label font is 0.022 x 1124 = 24.7 high, which makes the editor's about 23.5. Its
    // horizontal scale is 0.95, where the label's is 0.8.
    EXPECT_NEAR (editor.getFont().getHeight(), 0.95f * link.laf.getValueLabelFont().getHeight(), 1.0e-3f);
    EXPECT_FLOAT_EQ (editor.getFont().getHorizontalScale(), 0.95f);
}

TEST (SliderLAFValueLabel, GeometrySetBeforeTheKnobIsKnownIsAppliedLater)
{
    juce::Component panel;
    panel.setSize (1530, 1124);
    LAFs::SliderLAF laf (7, false);
    // No slider uses this look-and-feel yet, so the geometry has to be stored until one turns up.
    laf.setImageGeometry (74.0f, 90.0f, 37.0f, 90.0f, 1.0f, 0.5f);

    MSlider knob ("qx_k417_mix_s");
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setLookAndFeel (&laf);
    panel.addAndMakeVisible (knob);
    knob.setBounds (711, 903, 74, 90);
    // The slider is known once it has been given its look-and-feel and laid out, without a further
    // geometry call.
    EXPECT_EQ (laf.getAttachedSlider(), &knob);

    // The text box may be set up by a posted message, so pending messages are run before it is
    // read.
    MessageLoopWait::flush();
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    // Both objects still exist here; the knob must drop the pointer before laf goes out of scope.
    knob.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (SliderLAFClickSteps, LeftStepsUpRightStepsDownAndWrap)
{
    PanelKnob os (13, true, { 197, 4, 47, 38 });
    os.knob.setRange (0.0, 3.0, 1.0);
    // The events are passed to the look-and-feel's own mouseDown, so the slider's drag handling
    // takes no part in these steps.
    const auto left = mouseEvent (os.knob, juce::ModifierKeys::leftButtonModifier);
    const auto right = mouseEvent (os.knob, juce::ModifierKeys::rightButtonModifier);

    struct Step
    {
        double from;
        bool leftClick;
        double to;
    };
    // With four steps the value wraps at both ends: left from 3 gives (3 + 1) mod 4 = 0, and right
    // from 0 gives (0 - 1 + 4) mod 4 = 3.
    for (const auto& s :
         { Step { 0, true, 1 }, Step { 2, true, 3 }, Step { 3, true, 0 }, Step { 0, false, 3 }, Step { 2, false, 1 } })
    {
        os.knob.setValue (s.from, juce::dontSendNotification);
        os.laf.mouseDown (s.leftClick ? left : right);
        EXPECT_DOUBLE_EQ (os.knob.getValue(), s.to) << "OS from " << s.from;
    }

    PanelKnob noise (14, true, { 256, 4, 89, 38 });
    noise.knob.setRange (0.0, 2.0, 1.0);
    noise.knob.setValue (2.0, juce::dontSendNotification);
    // Three steps here, so 2 wraps to 0, and the right click after it goes back from 0 to 2.
    noise.laf.mouseDown (mouseEvent (noise.knob, juce::ModifierKeys::leftButtonModifier));
    EXPECT_DOUBLE_EQ (noise.knob.getValue(), 0.0);
    noise.laf.mouseDown (mouseEvent (noise.knob, juce::ModifierKeys::rightButtonModifier));
    EXPECT_DOUBLE_EQ (noise.knob.getValue(), 2.0);

    // The change is notified, as from a user (JUCE delivers it asynchronously).
    int changes = 0;
    // The two clicks above were not yet delivered, as no messages have run since. JUCE merges
    // pending notifications of a slider, so all three clicks arrive as one call and the count is
    // 1.
    noise.knob.onValueChange = [&] { ++changes; };
    noise.laf.mouseDown (mouseEvent (noise.knob, juce::ModifierKeys::leftButtonModifier));
    MessageLoopWait::flush();
    EXPECT_EQ (changes, 1);
}

TEST (SliderLAFClickSteps, ShiftClickSetsTheDefaultStep)
{
    PanelKnob os (13, true, { 197, 4, 47, 38 });
    os.knob.setRange (0.0, 3.0, 1.0);
    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    os.knob.setValue (1.0, juce::dontSendNotification);
    os.laf.mouseDown (mouseEvent (os.knob, shiftLeft));
    EXPECT_DOUBLE_EQ (os.knob.getValue(), 2.0) << "no default step: a plain step";

    // Step 0 is a valid default and must not be taken for "none set". From 2 a plain step would
    // give 3, so reaching 0 shows that the default was used.
    os.laf.setDefaultStep (0);
    os.laf.mouseDown (mouseEvent (os.knob, shiftLeft));
    EXPECT_DOUBLE_EQ (os.knob.getValue(), 0.0);
}

TEST (SliderLAFClickSteps, NoDraggingAfterTheFirstPressAndNoLabel)
{
    PanelKnob os (13, true, { 197, 4, 47, 38 });
    // The look-and-feel installs this callback on click-step knobs. The assertion is fatal because
    // the test calls it next, and calling an empty std::function throws.
    ASSERT_TRUE (os.knob.onDragStart != nullptr);
    EXPECT_TRUE (os.knob.isEnabled());
    // Stands in for the first drag. Disabling the slider is what keeps it from being dragged
    // afterwards.
    os.knob.onDragStart();
    EXPECT_FALSE (os.knob.isEnabled());

    // A click-step knob may have no label or a hidden one; both are accepted.
    if (auto* label = os.laf.getValueLabel())
    {
        EXPECT_FALSE (label->isVisible());
    }

    // Clicks still step it.
    os.knob.setRange (0.0, 3.0, 1.0);
    os.knob.setValue (1.0, juce::dontSendNotification);
    // The slider is disabled by now, but the look-and-feel still steps it, from 1 to 2.
    os.laf.mouseDown (mouseEvent (os.knob));
    EXPECT_DOUBLE_EQ (os.knob.getValue(), 2.0);

    // And no value label fades in.
    os.laf.mouseEnter (mouseEvent (os.knob));
    EXPECT_FALSE (os.laf.isTimerRunning (LAFs::SliderLAF::fadeInTimer));
}

TEST (SliderLAF, PressSetsVelocityMode)
{
    PanelKnob mix (7, false, { 711, 903, 74, 90 }, 37, 90, 1, 0.5f);
    mix.knob.setRange (0.0, 100.0, 1.0);
    // A value away from the ends, so an unwanted step in either direction would show in the last
    // check.
    mix.knob.setValue (30.0, juce::dontSendNotification);
    // The settings below are read only after this press. A threshold of 0 lets the smallest
    // movement count, and swappable means a modifier key can switch the velocity mode during a
    // drag.
    mix.laf.mouseDown (mouseEvent (mix.knob, juce::ModifierKeys::leftButtonModifier));
    EXPECT_DOUBLE_EQ (mix.knob.getVelocitySensitivity(), 0.01);
    EXPECT_EQ (mix.knob.getVelocityThreshold(), 0);
    EXPECT_DOUBLE_EQ (mix.knob.getVelocityOffset(), 0.1);
    EXPECT_TRUE (mix.knob.getVelocityModeIsSwappable());
    EXPECT_DOUBLE_EQ (mix.knob.getValue(), 30.0) << "a plain knob does not step on a click";
}
