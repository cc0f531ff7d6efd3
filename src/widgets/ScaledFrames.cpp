/*
 * Draws strip frames stretched into an area, caching each resampled frame and dropping the least
 * recently used ones to stay within a pixel budget. Setting a new area empties the cache and
 * decides whether frames can be drawn unscaled; drawing then either copies the frame directly or
 * fetches its cropped, resampled version. The visible bounds outlive a change of area, because
 * they depend on the frame's pixels alone. The frame array is held by reference and must outlive
 * this object.
 */
#include "widgets/ScaledFrames.h"

#include <cmath>
#include <limits>

namespace
{
    // The bounds of the pixels that are not fully transparent.
    juce::Rectangle<int> visibleBounds (const juce::Image& image)
    {
        if (! image.hasAlphaChannel())
            return image.getBounds();

        const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
        // The limits start inverted, so the first visible pixel replaces all four; right stays at
        // -1 when there is none.
        int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (reinterpret_cast<const juce::PixelARGB*> (d.getPixelPointer (x, y))->getAlpha() != 0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
        if (right < 0)
            return {};
        return { left, top, right - left + 1, bottom - top + 1 };
    }

    bool isWhole (float v) { return v == std::floor (v); }
}

ScaledFrames::ScaledFrames (const juce::Array<juce::Image>& f) : frames (f) {}

void ScaledFrames::setArea (juce::Rectangle<float> newArea)
{
    if (newArea == area)
        return;

    area = newArea;
    cache.assign ((size_t) frames.size(), {});
    keptPixels = 0;

    const juce::Image* first = nullptr;
    for (const auto& f : frames)
        if (f.isValid())
        {
            first = &f;
            break;
        }
    // Only the first valid frame is measured, so the other frames are taken to have its size.
    asIs = first != nullptr && isWhole (area.getX()) && isWhole (area.getY())
        && area.getWidth() == (float) first->getWidth() && area.getHeight() == (float) first->getHeight();
}

void ScaledFrames::draw (juce::Graphics& g, int index)
{
    if (! juce::isPositiveAndBelow (index, frames.size()) || ! frames.getReference (index).isValid() || area.isEmpty())
        return;
    // The array may have been filled after the area was set; without this, the index could lie
    // beyond the cache.
    if (cache.size() != (size_t) frames.size())
    {
        cache.assign ((size_t) frames.size(), {});
        keptPixels = 0;
    }

    if (asIs)
    {
        g.drawImageAt (frames.getReference (index), (int) area.getX(), (int) area.getY());
        return;
    }

    const auto& s = scaled (index);
    if (s.image.isValid())
        g.drawImageAt (s.image, s.origin.x, s.origin.y);
}

const ScaledFrames::Scaled& ScaledFrames::scaled (int index)
{
    auto& s = cache[(size_t) index];
    s.lastUse = ++uses;
    // The minimum x marks a frame already found to draw nothing, which has no image to show that
    // it was handled.
    if (s.image.isValid() || s.origin.x == std::numeric_limits<int>::min())
        return s;

    const auto& frame = frames.getReference (index);
    if (visible.size() != (size_t) frames.size())
    {
        visible.assign ((size_t) frames.size(), {});
        visibleKnown.assign ((size_t) frames.size(), false);
    }
    if (! visibleKnown[(size_t) index])
    {
        visible[(size_t) index] = visibleBounds (frame);
        visibleKnown[(size_t) index] = true;
    }
    const auto shown = visible[(size_t) index];
    if (shown.isEmpty())
    {
        s.origin.x = std::numeric_limits<int>::min(); // nothing to draw, and nothing to keep
        return s;
    }

    // Resampled exactly as drawImage stretches the whole frame into the area,
    // then cut to the part where the visible pixels land (with the reach of
    // the filter around them).
    const float sx = area.getWidth() / (float) frame.getWidth(), sy = area.getHeight() / (float) frame.getHeight();
    // At half scale with the area at 0, visible pixels from x 20, 40 wide, land on 10 to 30 and
    // grow by 2 on each side to 8 to 32. The intersection keeps that margin from reaching outside
    // the area.
    const auto target =
        juce::Rectangle<float> (area.getX() + (float) shown.getX() * sx, area.getY() + (float) shown.getY() * sy,
                                (float) shown.getWidth() * sx, (float) shown.getHeight() * sy)
            .getSmallestIntegerContainer()
            .expanded ((int) std::ceil (sx) + 1, (int) std::ceil (sy) + 1)
            .getIntersection (area.getSmallestIntegerContainer());
    if (target.isEmpty())
    {
        s.origin.x = std::numeric_limits<int>::min();
        return s;
    }

    // Keep the most recently used frames only, within the budget.
    const int pixels = target.getWidth() * target.getHeight();
    // The entry being filled has no image yet, so it cannot be evicted here. When nothing is left
    // to evict the loop ends, and a single frame larger than the budget is still kept.
    while (keptPixels + pixels > maxKeptPixels)
    {
        Scaled* oldest = nullptr;
        for (auto& c : cache)
            if (c.image.isValid() && (oldest == nullptr || c.lastUse < oldest->lastUse))
                oldest = &c;
        if (oldest == nullptr)
            break;
        keptPixels -= oldest->image.getWidth() * oldest->image.getHeight();
        *oldest = {};
    }

    s.image = juce::Image (juce::Image::ARGB, target.getWidth(), target.getHeight(), true);
    keptPixels += pixels;
    s.origin = target.getPosition();
    juce::Graphics g (s.image);
    // Shifting the area by the target's corner makes the crop start at pixel (0, 0); drawing the
    // copy at its origin undoes the shift.
    g.drawImage (frame, area.translated ((float) -target.getX(), (float) -target.getY()),
                 juce::RectanglePlacement::stretchToFit);
    return s;
}

int ScaledFrames::getNumKept() const noexcept
{
    int n = 0;
    for (const auto& s : cache)
        n += s.image.isValid() ? 1 : 0;
    return n;
}
