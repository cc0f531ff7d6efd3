#include "editor/EditorLayout.h"

#include <cmath>

namespace
{
    constexpr float dw = (float) EditorLayout::designWidth;
    constexpr float dh = (float) EditorLayout::designHeight;

    // The largest size of the window's aspect within maxW x maxH, as a pair
    // that JUCE's constrainer gives back as it is. The constrainer derives
    // one side from the other by rounding, whichever side the resize moved,
    // so each side must round to the other: a truncated side, as 720 x 528 on
    // 800 x 600, makes it derive 719 x 528. The height is rounded from the
    // width limit (or is the height limit), one less where the width rounded
    // from it would pass the width limit, and the width is rounded from the
    // height; as the aspect is above 1, that width rounds back to the height.
    juce::Point<int> largestAspectSize (float maxW, float maxH)
    {
        const auto a = EditorLayout::aspectRatio;
        const int widthLimit = juce::jmax (1, (int) maxW), heightLimit = juce::jmax (1, (int) maxH);

        int h = juce::jlimit (1, heightLimit, juce::roundToInt ((double) widthLimit / a));
        if (h > 1 && juce::roundToInt ((double) h * a) > widthLimit)
            --h;
        return { juce::jmax (1, juce::roundToInt ((double) h * a)), h };
    }
}

juce::Point<int> EditorLayout::openingSize (float storedWidth, float storedHeight, juce::Rectangle<int> userArea)
{
    // Entries of a damaged project may hold anything: what is not a finite
    // size counts as missing, and a huge one only needs to exceed the display.
    const auto sane = [] (float v) { return std::isfinite (v) ? juce::jmin (v, 1.0e6f) : 0.0f; };
    storedWidth = sane (storedWidth);
    storedHeight = sane (storedHeight);

    int w = designWidth, h = designHeight;

    if (storedWidth > 0.0f && storedHeight > 0.0f)
    {
        w = (int) storedWidth;
        h = (int) storedHeight;
    }
    else if (storedWidth > 0.0f)
    {
        w = (int) storedWidth;
        h = juce::roundToInt (storedWidth / aspectRatioFloat);
    }
    else if (storedHeight > 0.0f)
    {
        h = (int) storedHeight;
        w = juce::roundToInt (storedHeight * aspectRatioFloat);
    }

    // Without a display there is nothing to fit into; a zero-size window
    // would be of no use, so it opens at the design size.
    if (userArea.isEmpty())
        return { designWidth, designHeight };

    // The window opens at a size its constrainer keeps, so that neither the
    // host nor the constrainer changes it once it is open. The stored size
    // goes through a constrainer set up as the editor's is (this display's
    // limits, the fixed aspect), as a host's resize of a window of that size
    // would: a size beyond the limits (kept on a larger display, or by an
    // older build) is brought inside them, and a size of another shape gets
    // the window's. Which side follows the other is the constrainer's choice:
    // the height follows the width unless the limits narrowed the shape, as
    // 1000 x 600 on 1366 x 768 is cut to the width limit and opens 817 x 600.
    const auto limits = limitsFor (userArea);
    juce::ComponentBoundsConstrainer constrainer;
    constrainer.setSizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    constrainer.setFixedAspectRatio (aspectRatio);

    const juce::Rectangle<int> stored (w, h);
    auto bounds = stored;
    constrainer.checkBounds (bounds, stored, {}, false, false, false, false);
    return { bounds.getWidth(), bounds.getHeight() };
}

EditorLayout::Limits EditorLayout::limitsFor (juce::Rectangle<int> userArea)
{
    Limits limits;
    if (userArea.isEmpty())
        return limits;

    const auto largest =
        largestAspectSize (displayShare * (float) userArea.getWidth(), displayShare * (float) userArea.getHeight());

    limits.maxWidth = largest.x;
    limits.maxHeight = largest.y;
    limits.minWidth = juce::jmin (designWidth, limits.maxWidth);
    limits.minHeight = juce::jmin (designHeight, limits.maxHeight);
    limits.valid = true;
    return limits;
}

juce::Rectangle<int> EditorLayout::aboutWindowBounds (int width, int height)
{
    const float w = (float) width, h = (float) height;
    if (width > height)
        return { (int) (0.25f * w), (int) (0.25f * h), (int) (0.5f * w), (int) (0.5f * h) };
    return { 0, (int) (0.25f * h), width, (int) (0.5f * h) };
}

juce::Rectangle<int> EditorLayout::menuButtonBounds (int width, int height)
{
    const float w = (float) width, h = (float) height;
    return { (int) (w * 730.5f / dw), (int) (h * 2.0f / dh), (int) (w * 31.0f / dw), (int) (h * 19.0f / dh) };
}

juce::Rectangle<float> EditorLayout::helpBarArea (int width, int height)
{
    const float w = (float) width, h = (float) height;
    return { w * 57.5f / dw, h * 515.0f / dh, w * 650.0f / dw, h * 41.0f / dh };
}

juce::Rectangle<float> EditorLayout::helpBarBox (juce::Rectangle<float> area)
{
    return { area.getX() + 2.0f, area.getY() + 2.0f, juce::jmax (0.0f, area.getWidth() - 4.0f),
             juce::jmax (0.0f, area.getHeight() - 4.0f) };
}

float EditorLayout::helpBarCornerSize (int height) { return (float) height * 0.003f; }

juce::Rectangle<int> EditorLayout::helpTextRectangle (juce::Rectangle<float> area)
{
    return { (int) ((double) area.getX() * 1.1), (int) ((double) area.getY() * 1.004),
             (int) ((double) area.getWidth() * 0.95), (int) ((double) area.getHeight() * 0.9) };
}

juce::Rectangle<int> EditorLayout::helpBarRepaintArea (juce::Rectangle<float> area)
{
    return { juce::roundToInt (area.getX()), juce::roundToInt (area.getY()), juce::roundToInt (area.getWidth()),
             juce::roundToInt (area.getHeight()) };
}

juce::Rectangle<float> EditorLayout::toggleStrip (int width, int height)
{
    const float h = (float) height;
    return { 0.0f, h * 509.0f / dh, (float) width, h * 53.0f / dh };
}

bool EditorLayout::pressTogglesHelpBar (const Press& press, juce::Time lastTogglePress, int width, int height)
{
    if (press.rightButtonDown || ! press.onEditorOrPanel || press.browserOpen || press.aboutShown)
        return false;

    // A press on the editor's background arrives twice (as its own event and
    // as a listener event) with the same time.
    if (press.time == lastTogglePress)
        return false;

    // Rectangle::contains excludes the right and bottom edges.
    return toggleStrip (width, height).contains (press.position.toFloat());
}
