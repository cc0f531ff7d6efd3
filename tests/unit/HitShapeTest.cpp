// Hit areas of MSlider and MToggleButton: only the drawn part of a knob or
// switch reacts, although the component covers a larger piece of the panel.

#include <gtest/gtest.h>

#include "widgets/MSlider.h"
#include "widgets/MToggleButton.h"

namespace
{
    // Describes a component size, the factors of its hit areas, and one pixel with the answer
    // hitTest must give. configure copies size and factors into an MSlider, and the test then asks
    // about the pixel. The factors are relative to the size, so the hit areas grow and shrink with
    // the component.
    struct SliderShape
    {
        const char* what;
        int w, h;
        int mode;
        // The centre is a factor times half the width and half the height; the radius is a factor
        // times the smaller half. At 276 x 328 a radius factor of 0.8 gives 0.8 * 138 = 110.4.
        float cx, cy, r;      // circle factors
        // Fractions of the full width and height, unlike the circle's: 0.5 of a height of 60 is
        // 30.
        float sx, sy, sw, sh; // second rectangle factors
        int x, y;
        bool hit;
    };

    // Overwrites all second rectangle factors, zeros included, so a row of zeros leaves only the
    // circle. The pixel and the expected answer stay with the caller.
    void configure (MSlider& s, const SliderShape& c)
    {
        s.setSize (c.w, c.h);
        s.hitMode = c.mode;
        s.circleX = c.cx;
        s.circleY = c.cy;
        s.circleR = c.r;
        s.secondX = c.sx;
        s.secondY = c.sy;
        s.secondW = c.sw;
        s.secondH = c.sh;
    }
}

TEST (MSliderHitTest, CircleOrSecondRectangle)
{
    // The value box of 276 x 328 spans x 88.32 to 187.68 and y 229.6 to 278.8, so 89 hits while 88
    // and 279 miss. An empty rectangle must catch nothing, not even its own corner at (0, 0).
    const SliderShape cases[] = {
        // 100 x 60, circle (1, 0.5, 0.5): centre (50, 15), radius 15; the lower half is the rectangle
        { "inside the circle", 100, 60, 2, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 50, 29, true },
        { "far corner", 100, 60, 2, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 5, 5, false },
        { "circle edge counts", 100, 60, 2, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 65, 15, true },
        { "lower half left", 100, 60, 2, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 0, 30, true },
        { "lower half right", 100, 60, 2, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 99, 59, true },
        { "above the lower half", 100, 60, 2, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 0, 29, false },
        // radius from integer halves: width 75 gives 37, centre x 37.5
        { "integer half radius in", 75, 200, 2, 1, 1, 1, 0, 0, 0, 0, 74, 100, true },
        { "integer half radius out", 75, 200, 2, 1, 1, 1, 0, 0, 0, 0, 0, 100, false },
        // Release: circle (1, 0.8, 0.8) of 276 x 328 (centre (138, 131.2), radius 110.4) or (0.32, 0.7, 0.36, 0.15)
        { "Release top of circle", 276, 328, 2, 1, 0.8f, 0.8f, 0.32f, 0.7f, 0.36f, 0.15f, 138, 21, true },
        { "Release above circle", 276, 328, 2, 1, 0.8f, 0.8f, 0.32f, 0.7f, 0.36f, 0.15f, 138, 20, false },
        { "Release value box", 276, 328, 2, 1, 0.8f, 0.8f, 0.32f, 0.7f, 0.36f, 0.15f, 89, 270, true },
        { "Release left of value box", 276, 328, 2, 1, 0.8f, 0.8f, 0.32f, 0.7f, 0.36f, 0.15f, 88, 270, false },
        { "Release below value box", 276, 328, 2, 1, 0.8f, 0.8f, 0.32f, 0.7f, 0.36f, 0.15f, 138, 279, false },
        // Output: circle only
        { "Output inside", 276, 328, 2, 1, 0.8f, 0.8f, 0, 0, 0, 0, 138, 131, true },
        { "Output below circle", 276, 328, 2, 1, 0.8f, 0.8f, 0, 0, 0, 0, 138, 300, false },
        { "Output origin", 276, 328, 2, 1, 0.8f, 0.8f, 0, 0, 0, 0, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        MSlider s ("knob");
        configure (s, c);
        EXPECT_EQ (s.hitTest (c.x, c.y), c.hit) << c.what;
    }
}

TEST (MSliderHitTest, SecondRectangleFollowsTheSize)
{
    MSlider s ("knob");
    configure (s, { "", 100, 60, 2, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 0, 0, false });
    // Called only for its side effect: the pixel rectangle is read after a hit test. Entry 1 is
    // the top, 0.5 * 60 = 30, and entry 2 the width.
    s.hitTest (0, 0);
    EXPECT_FLOAT_EQ (s.secondRectPx[1], 30.0f);
    EXPECT_FLOAT_EQ (s.secondRectPx[2], 100.0f);

    s.setSize (200, 120);
    // Lies outside the former 100 x 60 area, so a pixel rectangle kept from the old size would
    // miss it.
    EXPECT_TRUE (s.hitTest (150, 100));
    EXPECT_FLOAT_EQ (s.secondRectPx[1], 60.0f);
    EXPECT_FLOAT_EQ (s.secondRectPx[2], 200.0f);
}

TEST (MSliderHitTest, RectangleModeAndWholeBounds)
{
    MSlider s ("knob");
    s.setSize (80, 40);
    s.hitMode = MSlider::hitRectangle; // initial factors: the whole component
    EXPECT_TRUE (s.hitTest (0, 0));
    EXPECT_TRUE (s.hitTest (79, 39));
    EXPECT_FALSE (s.hitTest (80, 40));
    EXPECT_FALSE (s.hitTest (80, 0));

    // On a width of 80 this spans 20 up to 60. The left edge counts and the right edge does not,
    // so 20 and 59 hit while 19 and 60 miss.
    s.rectX = 0.25f;
    s.rectW = 0.5f;
    EXPECT_FALSE (s.hitTest (19, 10));
    EXPECT_TRUE (s.hitTest (20, 10));
    EXPECT_TRUE (s.hitTest (59, 10));
    EXPECT_FALSE (s.hitTest (60, 10));

    // Numbers without a mode of their own act like hitWholeBounds. The narrowed rectangle is still
    // set here, so a hit at (0, 0) shows that it is ignored.
    for (int mode : { MSlider::hitWholeBounds, 3, 7, -1 })
    {
        s.hitMode = mode;
        EXPECT_TRUE (s.hitTest (79, 39)) << "mode " << mode;
        EXPECT_TRUE (s.hitTest (0, 0)) << "mode " << mode;
    }
}

TEST (MSliderHitTest, CurveStrokeOrSecondRectangle)
{
    MSlider s ("knob");
    s.setSize (200, 200);
    s.hitMode = MSlider::hitCurveOrRectangle;
    s.secondX = 0.0f;
    s.secondY = 0.9f;
    s.secondW = 0.1f;
    s.secondH = 0.1f;

    // Style 2 starts at (0.1, 0.15) and ends at (0.93, 0.2); the stroke is 20 px wide.
    s.curveStyle = 2;
    // The start is at pixel (20, 30), about 4.5 px away, and the end at (186, 40), about 5.8 px
    // from the next point. Both are within the half stroke of 10 px.
    EXPECT_TRUE (s.hitTest (22, 34));
    EXPECT_TRUE (s.hitTest (183, 45));
    EXPECT_FALSE (s.hitTest (100, 10));
    EXPECT_FALSE (s.hitTest (100, 180));
    EXPECT_TRUE (s.hitTest (5, 190)) << "second rectangle";

    // Style 0 runs down the left: from (0.8, 0.05) to (0.7, 0.85).
    s.curveStyle = 0;
    EXPECT_TRUE (s.hitTest (160, 12));
    EXPECT_TRUE (s.hitTest (136, 167));
    // This point hit under style 2. The size has not changed, so the new style alone has to
    // replace the curve.
    EXPECT_FALSE (s.hitTest (22, 34));

    // An unknown style has no curve: only the rectangle hits.
    s.curveStyle = 9;
    EXPECT_FALSE (s.hitTest (160, 12));
    EXPECT_TRUE (s.hitTest (5, 190));
}

TEST (MSliderSnapValue, ForcedIntervalIsPutBack)
{
    MSlider s ("knob");
    s.setRange (0.0, 100.0, 0.01);

    // -1 leaves whatever interval the slider was given.
    EXPECT_DOUBLE_EQ (s.snapValue (33.337, juce::Slider::absoluteDrag), 33.337);
    EXPECT_DOUBLE_EQ (s.getInterval(), 0.01);

    s.forcedInterval = 5.0f;
    EXPECT_DOUBLE_EQ (s.snapValue (33.337, juce::Slider::absoluteDrag), 33.337) << "the value itself is not changed";
    EXPECT_DOUBLE_EQ (s.getInterval(), 5.0);
    EXPECT_DOUBLE_EQ (s.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (s.getMaximum(), 100.0);

    // An attachment gives it another interval again: the next snap restores it.
    s.setRange (0.0, 100.0, 1.0);
    // The returned value is not needed; the call is made because snapping puts the forced interval
    // back.
    s.snapValue (10.0, juce::Slider::notDragging);
    EXPECT_DOUBLE_EQ (s.getInterval(), 5.0);
}

//==============================================================================
TEST (MToggleButtonHitTest, CircleAndRectangle)
{
    MToggleButton lamp;
    lamp.setSize (186, 180);
    lamp.hitMode = MToggleButton::hitCircle; // pilot lamp: (1, 1, 0.5), centre (93, 90), radius 45
    lamp.circleX = 1.0f;
    lamp.circleY = 1.0f;
    lamp.circleR = 0.5f;
    EXPECT_TRUE (lamp.hitTest (93, 90));
    EXPECT_TRUE (lamp.hitTest (93, 45)) << "edge counts";
    // One pixel above the edge: 90 - 44 = 46, more than the radius of 0.5 * 90 = 45.
    EXPECT_FALSE (lamp.hitTest (93, 44));
    EXPECT_FALSE (lamp.hitTest (0, 0));

    MToggleButton lever ("qx_k417_stckdrv_s");
    lever.setSize (171, 161);
    lever.rectX = 0.2f; // Stock&Drive: (0.2, 0.15, 0.6, 0.45) = x 34.2 .. 136.8, y 24.15 .. 96.6
    lever.rectY = 0.15f;
    lever.rectW = 0.6f;
    lever.rectH = 0.45f;
    EXPECT_TRUE (lever.hitTest (35, 25));
    EXPECT_FALSE (lever.hitTest (34, 25));
    EXPECT_FALSE (lever.hitTest (35, 24));
    EXPECT_TRUE (lever.hitTest (136, 96));
    EXPECT_FALSE (lever.hitTest (137, 50));
    EXPECT_FALSE (lever.hitTest (50, 97));

    // Neither mode nor factors are set, so the initial state has to cover the whole component,
    // with x = 62 already outside.
    MToggleButton plain ("qx_k417_bypass_b");
    plain.setSize (62, 38);
    EXPECT_TRUE (plain.hitTest (0, 0));
    EXPECT_TRUE (plain.hitTest (61, 37));
    EXPECT_FALSE (plain.hitTest (62, 37));
}

TEST (MToggleButtonHitTest, RefusesPressesWhileTheRightButtonIsHeld)
{
    // currentModifiers is static and shared by the whole process, so it is put back at the end.
    // The checks are EXPECTs, which do not leave the test early and skip that.
    const auto saved = juce::ModifierKeys::currentModifiers;

    juce::Component parent;
    parent.setSize (200, 100);
    // getComponentAt passes over invisible components, so the parent has to be visible as well as
    // the buttons.
    parent.setVisible (true);
    MToggleButton match ("qx_k417_match_b"), other ("qx_k417_gmmode_b");
    match.setBounds (0, 0, 89, 38);
    other.setBounds (100, 0, 89, 38);
    parent.addAndMakeVisible (match);
    parent.addAndMakeVisible (other);
    match.refuseRightButton = true;

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (match.hitTest (40, 19));
    EXPECT_FALSE (match.hitTest (0, 0));
    EXPECT_EQ (parent.getComponentAt (40, 19), &parent) << "a right press falls through to the panel";
    EXPECT_TRUE (other.hitTest (40, 19));
    // 140 in the parent is 40 inside this button, which starts at x = 100.
    EXPECT_EQ (parent.getComponentAt (140, 19), &other) << "without the flag a right press reaches the button";

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (match.hitTest (40, 19));
    EXPECT_EQ (parent.getComponentAt (40, 19), &match);

    juce::ModifierKeys::currentModifiers = saved;
}

TEST (MToggleButton, NeverTakesTheKeyboardFocus)
{
    // Covers both ways of constructing the button, without and with a name.
    MToggleButton unnamed, named ("tt_ab");
    EXPECT_FALSE (unnamed.getWantsKeyboardFocus());
    EXPECT_FALSE (named.getWantsKeyboardFocus());
    EXPECT_EQ (named.getName(), juce::String ("tt_ab"));
    EXPECT_TRUE (unnamed.getName().isEmpty());

    MSlider knob ("qx_k417_rls_s");
    EXPECT_EQ (knob.getName(), juce::String ("qx_k417_rls_s"));
}
