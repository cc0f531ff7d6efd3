// The editor window's size rules and the places of what it draws, as values.

#include <gtest/gtest.h>

#include "editor/EditorLayout.h"

#include <vector>

namespace
{
    using R = juce::Rectangle<int>;
}

TEST (EditorLayout, OpeningSizeFromStoredEntriesAndDisplay)
{
    struct Case
    {
        float w, h;
        R userArea;
        int expectedW, expectedH;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, { 0, 0, 1920, 1080 }, 765, 562 },   // fresh instance, large display
        { 0.0f, 0.0f, { 0, 0, 850, 625 }, 765, 562 },     // just large enough
        { 0.0f, 0.0f, { 0, 0, 800, 600 }, 720, 529 },     // scaled into 90 %
        { 700.0f, 600.0f, { 0, 0, 800, 600 }, 720, 529 }, // too tall on a narrow display: kept within both
        { 1530.0f, 1124.0f, { 0, 0, 1920, 1040 }, 1274, 936 },
        { 1000.0f, 0.0f, { 0, 0, 1920, 1080 }, 1000, 735 }, // width only
        { 0.0f, 700.0f, { 0, 0, 1920, 1080 }, 953, 700 },   // height only
        { 1020.0f, 749.0f, { 0, 0, 1920, 1080 }, 1020, 749 },
        { 1020.7f, 749.9f, { 0, 0, 1920, 1080 }, 1020, 749 }, // truncated
        { -5.0f, -1.0f, { 0, 0, 1920, 1080 }, 765, 562 },     // "-1" of a missing entry
        { 0.0f, 0.0f, { 1920, 0, 1280, 1024 }, 765, 562 },    // a second monitor
        { 1530.0f, 1124.0f, {}, 765, 562 },                   // no display at all
        { 0.0f, 0.0f, { 0, 0, 1920, 0 }, 765, 562 },          // empty user area
        { std::numeric_limits<float>::infinity(), 600.0f, { 0, 0, 1920, 1080 }, 817, 600 },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, { 0, 0, 1920, 1080 }, 765, 562 },
        { 1.0e30f, 1.0e30f, { 0, 0, 1920, 1080 }, 1323, 972 }, // huge: the largest that fits
    };

    for (const auto& c : cases)
    {
        const auto s = EditorLayout::openingSize (c.w, c.h, c.userArea);
        EXPECT_EQ (s, juce::Point<int> (c.expectedW, c.expectedH))
            << c.w << " x " << c.h << " on " << c.userArea.toString();
    }
}

// A stored size comes from a host project or a preset, kept on another
// display or by an older build, or set by a host with a rule of its own: the
// window opens at what the constrainer makes of it, inside the limits of
// this display and of the window's shape.
TEST (EditorLayout, OpeningSizeIsInsideTheLimitsAndOfTheShape)
{
    struct Case
    {
        const char* what;
        R userArea;
        float w, h;
        int expectedW, expectedH;
    };
    const Case cases[] = {
        { "below the minimum, which is also the maximum", { 0, 0, 800, 600 }, 720.0f, 528.0f, 720, 529 },
        { "the one size there is", { 0, 0, 800, 600 }, 720.0f, 529.0f, 720, 529 },
        { "a pixel above the maximum", { 0, 0, 1024, 768 }, 921.0f, 677.0f, 920, 676 },
        { "width only, above the maximum", { 0, 0, 1024, 768 }, 921.0f, 0.0f, 920, 676 },
        { "below the minimum", { 0, 0, 1366, 768 }, 720.0f, 528.0f, 765, 562 },
        { "another shape, wider than the maximum", { 0, 0, 1366, 768 }, 1000.0f, 600.0f, 817, 600 },
        { "the maximum", { 0, 0, 1366, 768 }, 941.0f, 691.0f, 941, 691 },
        // Where no limit is passed the height follows the width.
        { "another shape inside the limits", { 0, 0, 1920, 1080 }, 1000.0f, 600.0f, 1000, 735 },
        { "taller than the shape", { 0, 0, 1920, 1080 }, 765.0f, 700.0f, 765, 562 },
        { "far too wide", { 0, 0, 1920, 1080 }, 3000.0f, 700.0f, 953, 700 },
        { "far too tall", { 0, 0, 1920, 1080 }, 500.0f, 1500.0f, 765, 562 },
        { "a sliver", { 0, 0, 1920, 1080 }, 5000.0f, 100.0f, 765, 562 },
        { "small", { 0, 0, 1920, 1080 }, 300.0f, 220.0f, 765, 562 },
        // A host that constrains with a rule of its own may leave a height a
        // pixel off the one the width gives.
        { "a pixel off the shape", { 0, 0, 1920, 1080 }, 1020.0f, 750.0f, 1020, 749 },
        { "of the shape", { 0, 0, 1920, 1080 }, 1023.0f, 752.0f, 1023, 752 },
        { "twice the design size", { 0, 0, 1024, 768 }, 1530.0f, 1124.0f, 920, 676 },
        { "twice the design size", { 0, 0, 1366, 768 }, 1530.0f, 1124.0f, 941, 691 },
        { "twice the design size", { 0, 0, 1920, 1200 }, 1530.0f, 1124.0f, 1470, 1080 },
    };

    for (const auto& c : cases)
    {
        const auto where = juce::String (c.what) + ": " + juce::String (c.w) + " x " + juce::String (c.h) + " on "
            + c.userArea.toString();
        const auto s = EditorLayout::openingSize (c.w, c.h, c.userArea);
        EXPECT_EQ (s.toString(), juce::Point<int> (c.expectedW, c.expectedH).toString()) << where;

        const auto l = EditorLayout::limitsFor (c.userArea);
        EXPECT_TRUE (s.x >= l.minWidth && s.x <= l.maxWidth && s.y >= l.minHeight && s.y <= l.maxHeight) << where;

        // The editor's constrainer, applied to the window at that size (as
        // setting the limits or a host's resize to the same size does),
        // leaves it as it is.
        juce::ComponentBoundsConstrainer constrainer;
        constrainer.setSizeLimits (l.minWidth, l.minHeight, l.maxWidth, l.maxHeight);
        constrainer.setFixedAspectRatio (EditorLayout::aspectRatio);
        R opened (0, 0, s.x, s.y), kept = opened;
        constrainer.checkBounds (kept, opened, {}, false, false, false, false);
        EXPECT_EQ (kept.toString(), opened.toString()) << where;
    }
}

TEST (EditorLayout, LimitsKeepTheAspect)
{
    struct Case
    {
        R userArea;
        int minW, minH, maxW, maxH;
    };
    const Case cases[] = {
        { { 0, 0, 1920, 1080 }, 765, 562, 1323, 972 }, { { 0, 0, 1920, 1040 }, 765, 562, 1274, 936 },
        { { 0, 0, 800, 600 }, 720, 529, 720, 529 }, // fixed: the host may not resize
        { { 0, 0, 600, 400 }, 490, 360, 490, 360 },    { { 0, 0, 3840, 2160 }, 765, 562, 2646, 1944 },
    };

    for (const auto& c : cases)
    {
        const auto l = EditorLayout::limitsFor (c.userArea);
        EXPECT_TRUE (l.valid);
        EXPECT_EQ (l.minWidth, c.minW) << c.userArea.toString();
        EXPECT_EQ (l.minHeight, c.minH) << c.userArea.toString();
        EXPECT_EQ (l.maxWidth, c.maxW) << c.userArea.toString();
        EXPECT_EQ (l.maxHeight, c.maxH) << c.userArea.toString();

        // Both corners of the limits lie on the aspect (within a pixel of
        // truncation), so the constrainer never has to contradict itself.
        EXPECT_NEAR ((double) l.maxWidth / EditorLayout::aspectRatio, (double) l.maxHeight, 1.0);
        EXPECT_NEAR ((double) l.minWidth / EditorLayout::aspectRatio, (double) l.minHeight, 1.0);

        // The opening size of a fresh instance is inside them.
        const auto s = EditorLayout::openingSize (0.0f, 0.0f, c.userArea);
        EXPECT_TRUE (s.x >= l.minWidth && s.x <= l.maxWidth && s.y >= l.minHeight && s.y <= l.maxHeight);
    }

    EXPECT_FALSE (EditorLayout::limitsFor ({}).valid);
    EXPECT_FALSE (EditorLayout::limitsFor ({ 0, 0, 0, 1080 }).valid);
}

// JUCE's constrainer, given the limits and the aspect, derives one side from
// the other by rounding. Whatever size a host or the corner resizer asks for,
// and from whatever size, what it gives must lie within the limits, and each
// limit itself, like a fresh instance's opening size, must come back as it is.
TEST (EditorLayout, ConstrainerKeepsTheLimitsOnCommonDisplays)
{
    std::vector<R> userAreas = {
        { 0, 0, 800, 600 },
        { 0, 0, 1024, 768 },
        { 0, 0, 1280, 720 },
        { 0, 0, 1280, 800 },
        { 0, 0, 1280, 1024 },
        { 0, 0, 1366, 768 },
        { 0, 0, 1440, 900 },
        { 0, 0, 1536, 864 },
        { 0, 0, 1600, 900 },
        { 0, 0, 1680, 1050 },
        { 0, 0, 1920, 1080 },
        { 0, 0, 1920, 1040 },
        { 0, 0, 1920, 1200 },
        { 0, 0, 2560, 1080 },
        { 0, 0, 2560, 1440 },
        { 0, 0, 2560, 1600 },
        { 0, 0, 3440, 1440 },
        { 0, 0, 3840, 2160 },
        { 0, 0, 5120, 2880 },
        // Odd ones: task bars, small and narrow screens, portrait monitors.
        { 0, 0, 640, 480 },
        { 0, 0, 600, 400 },
        { 0, 0, 801, 601 },
        { 0, 0, 1366, 705 },
        { 0, 0, 1023, 767 },
        { 0, 0, 1080, 1920 },
        { 0, 0, 853, 480 },
        { 0, 0, 1000, 700 },
        { 0, 0, 777, 555 },
        { 0, 0, 2000, 1111 },
        { 1920, 0, 1280, 1024 },
        { 0, 0, 3, 2 },
        { 0, 0, 1, 1 },
    };
    // And a sweep over many more, to catch the widths whose height rounds up.
    for (int w = 400; w <= 4000; w += 37)
        for (int h = 300; h <= 2400; h += 29)
            userAreas.push_back ({ 0, 0, w, h });

    for (const auto& area : userAreas)
    {
        const auto where = area.toString();
        const auto l = EditorLayout::limitsFor (area);
        ASSERT_TRUE (l.valid) << where;
        ASSERT_TRUE (l.minWidth <= l.maxWidth && l.minHeight <= l.maxHeight) << where;
        EXPECT_LE ((float) l.maxWidth, juce::jmax (1.0f, EditorLayout::displayShare * (float) area.getWidth()))
            << where;
        EXPECT_LE ((float) l.maxHeight, juce::jmax (1.0f, EditorLayout::displayShare * (float) area.getHeight()))
            << where;

        juce::ComponentBoundsConstrainer c;
        c.setSizeLimits (l.minWidth, l.minHeight, l.maxWidth, l.maxHeight);
        c.setFixedAspectRatio (EditorLayout::aspectRatio);

        const R minimum (0, 0, l.minWidth, l.minHeight), maximum (0, 0, l.maxWidth, l.maxHeight);
        const auto fresh = EditorLayout::openingSize (0.0f, 0.0f, area);
        const R opening (0, 0, fresh.x, fresh.y);
        const R asked[] = { minimum,
                            maximum,
                            opening,
                            { 0, 0, 1, 1 },
                            { 0, 0, 765, 562 },
                            { 0, 0, 20000, 15000 },
                            { 0, 0, 3000, 200 },
                            { 0, 0, 200, 3000 },
                            { 0, 0, l.minWidth - 1, l.minHeight },
                            maximum.withSize (l.maxWidth + 1, l.maxHeight + 1),
                            maximum.withSize (l.maxWidth, l.maxHeight + 1) };

        // A host resize stretches no edge; the corner resizer the bottom and
        // the right one, a border resizer one of them.
        struct Stretch
        {
            bool bottom, right;
        };
        const Stretch stretches[] = { { false, false }, { true, true }, { true, false }, { false, true } };

        for (const auto& from : { minimum, maximum, opening, R (0, 0, 1020, 600), R (0, 0, 600, 1020) })
        {
            for (const auto& s : stretches)
            {
                const auto constrain = [&] (R bounds)
                {
                    c.checkBounds (bounds, from, {}, false, false, s.bottom, s.right);
                    return bounds;
                };

                for (const auto& size : asked)
                {
                    const auto b = constrain (size);
                    EXPECT_TRUE (b.getWidth() >= l.minWidth && b.getWidth() <= l.maxWidth
                                 && b.getHeight() >= l.minHeight && b.getHeight() <= l.maxHeight)
                        << where << ": " << size.toString() << " from " << from.toString() << " gave " << b.toString();
                }

                // A resize by one edge may centre the window on the other axis; the size is what counts.
                for (const auto& kept : { minimum, maximum, opening })
                    EXPECT_EQ (constrain (kept).withZeroOrigin().toString(), kept.toString())
                        << where << " from " << from.toString();
            }
        }

        // Whatever size was stored, the window opens inside the limits at a
        // size the constrainer keeps when it is applied to the open window.
        const juce::Point<float> stored[] = { { 720.0f, 528.0f },    { 921.0f, 677.0f },  { 1000.0f, 600.0f },
                                              { 1020.0f, 750.0f },   { 1023.0f, 752.0f }, { 1530.0f, 1124.0f },
                                              { 300.0f, 220.0f },    { 5000.0f, 100.0f }, { 100.0f, 5000.0f },
                                              { 1.0f, 1.0f },        { 1023.0f, 0.0f },   { 0.0f, 751.0f },
                                              { 20000.0f, 15000.0f } };
        for (const auto& size : stored)
        {
            const auto s = EditorLayout::openingSize (size.x, size.y, area);
            const R opened (0, 0, s.x, s.y);
            EXPECT_TRUE (s.x >= l.minWidth && s.x <= l.maxWidth && s.y >= l.minHeight && s.y <= l.maxHeight)
                << where << ": stored " << size.toString() << " opened at " << opened.toString();
            auto kept = opened;
            c.checkBounds (kept, opened, {}, false, false, false, false);
            EXPECT_EQ (kept.toString(), opened.toString()) << where << ": stored " << size.toString();
        }
    }
}

TEST (EditorLayout, PlacesAtTheDesignSize)
{
    // Half the window in each direction, centred: 765 / 4 = 191.25 and 562 / 4 = 140.5 are cut to
    // 191 and 140. The portrait window below keeps half the height but takes the full width.
    EXPECT_EQ (EditorLayout::aboutWindowBounds (765, 562), R (191, 140, 382, 281));
    EXPECT_EQ (EditorLayout::aboutWindowBounds (500, 800), R (0, 200, 500, 400)); // portrait
    EXPECT_EQ (EditorLayout::menuButtonBounds (765, 562), R (730, 2, 31, 19));
    // Twice the design size gives x = 1461, not 2 * 730, so the place is worked out from the
    // actual window and not by scaling the rounded design value.
    EXPECT_EQ (EditorLayout::menuButtonBounds (1530, 1124), R (1461, 4, 62, 38));

    const auto area = EditorLayout::helpBarArea (765, 562);
    // The bar is centred across the window, (765 - 650) / 2 = 57.5, and ends at 515 + 41 = 556,
    // six pixels above the lower edge.
    EXPECT_EQ (area, juce::Rectangle<float> (57.5f, 515.0f, 650.0f, 41.0f));
    EXPECT_EQ (EditorLayout::helpBarBox (area), juce::Rectangle<float> (59.5f, 517.0f, 646.0f, 37.0f));
    // The box is the area inset by 2 on each side. An area of 3 x 1 is too small for that, and the
    // size stops at zero instead of going negative.
    EXPECT_EQ (EditorLayout::helpBarBox ({ 0.0f, 0.0f, 3.0f, 1.0f }), juce::Rectangle<float> (2.0f, 2.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ (EditorLayout::helpBarCornerSize (562), 1.686f);
    EXPECT_EQ (EditorLayout::helpTextRectangle (area), R (63, 517, 617, 36));
    EXPECT_EQ (EditorLayout::helpBarRepaintArea (area), R (58, 515, 650, 41));
    // The strip spans the whole width and reaches the lower edge: 509 + 53 = 562.
    EXPECT_EQ (EditorLayout::toggleStrip (765, 562), juce::Rectangle<float> (0.0f, 509.0f, 765.0f, 53.0f));
}

TEST (EditorLayout, WhichPressesSwitchTheHelpBar)
{
    const juce::Time t (1000000);
    // One second before t. As the time of the last handled press it makes a press at t a new one,
    // whereas t itself marks a repeated delivery.
    const juce::Time earlier (999000);

    struct Case
    {
        const char* what;
        EditorLayout::Press press;
        juce::Time last;
        bool toggles;
    };

    // Builds a press that toggles when it lies in the strip. The variants below each change one
    // field, so a refusal can be traced to that field alone.
    const auto background = [&] (int x, int y)
    {
        EditorLayout::Press p;
        p.position = { x, y };
        p.time = t;
        p.onEditorOrPanel = true;
        return p;
    };

    auto rightButton = background (100, 530);
    rightButton.rightButtonDown = true;
    auto onControl = background (100, 530);
    onControl.onEditorOrPanel = false;
    auto browser = background (100, 530);
    browser.browserOpen = true;
    auto about = background (100, 530);
    about.aboutShown = true;

    // The accepted pixels run from 0 to 764 across and 509 to 561 down; the rows at 508, 765 and
    // 562 test the first pixel outside.
    const Case cases[] = {
        { "background in the strip", background (100, 530), earlier, true },
        { "top edge of the strip", background (0, 509), earlier, true },
        { "last row", background (764, 561), earlier, true },
        { "just above the strip", background (100, 508), earlier, false },
        { "right of the window", background (765, 530), earlier, false },
        { "below the window", background (100, 562), earlier, false },
        { "same event delivered again", background (100, 530), t, false },
        { "right button", rightButton, earlier, false },
        { "press on a control", onControl, earlier, false },
        { "browser open", browser, earlier, false },
        { "About shown", about, earlier, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorLayout::pressTogglesHelpBar (c.press, c.last, 765, 562), c.toggles) << c.what;

    // The strip scales with the window.
    EXPECT_FALSE (EditorLayout::pressTogglesHelpBar (background (100, 1017), earlier, 1530, 1124));
    // At double size the strip is 2 * 53 = 106 high and starts at 1124 - 106 = 1018, so 1017 above
    // is still outside.
    EXPECT_TRUE (EditorLayout::pressTogglesHelpBar (background (100, 1018), earlier, 1530, 1124));
}
