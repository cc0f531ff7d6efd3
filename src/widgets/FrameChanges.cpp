/*
 * Works out which part of a component needs repainting when an image strip moves from one frame to
 * another. The constructor compares each frame with the next and stores one rectangle per step. A
 * query joins the steps between two frames, and toComponent() scales the result to where the strip
 * is drawn.
 */
#include "widgets/FrameChanges.h"

#include <cmath>
#include <cstring>

namespace
{
    // Both images must have the same size, because a's dimensions drive the loops over both; the
    // constructor checks this first.
    juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        if (da.pixelFormat != db.pixelFormat)
            return a.getBounds();

        // The box starts inside out, so the first differing pixel sets every side, and right stays
        // -1 if none differs.
        int left = a.getWidth(), right = -1, top = a.getHeight(), bottom = -1;
        for (int y = 0; y < a.getHeight(); ++y)
        {
            const auto* rowA = da.getLinePointer (y);
            const auto* rowB = db.getLinePointer (y);
            const auto rowBytes = (size_t) (a.getWidth() * da.pixelStride);
            if (std::memcmp (rowA, rowB, rowBytes) == 0)
                continue;
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto offset = (size_t) (x * da.pixelStride);
                if (std::memcmp (rowA + offset, rowB + offset, (size_t) da.pixelStride) != 0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
            }
            top = juce::jmin (top, y);
            bottom = y;
        }
        if (right < 0)
            return {};
        // The edges are inclusive: columns 3 to 5 give a width of 3.
        return { left, top, right - left + 1, bottom - top + 1 };
    }
}

FrameChanges::FrameChanges (const juce::Array<juce::Image>& frames)
{
    for (const auto& f : frames)
    {
        if (f.isValid())
        {
            frameBounds = f.getBounds();
            break;
        }
    }

    for (int i = 0; i + 1 < frames.size(); ++i)
    {
        const auto& a = frames.getReference (i);
        const auto& b = frames.getReference (i + 1);
        // Frames that can't be compared count as changed all over.
        if (! a.isValid() || ! b.isValid() || a.getBounds() != frameBounds || b.getBounds() != frameBounds)
            steps.add (frameBounds);
        else
            steps.add (differingArea (a, b));
    }
}

juce::Rectangle<int> FrameChanges::getChangedArea (int fromFrame, int toFrame) const
{
    if (fromFrame == toFrame)
        return {};

    const int first = juce::jmin (fromFrame, toFrame), last = juce::jmax (fromFrame, toFrame);
    // Four frames have three steps, so a last of 3 is still a valid frame.
    if (first < 0 || last > steps.size())
        return frameBounds; // beyond the strip: drawn as nothing, so anything may change

    juce::Rectangle<int> area;
    // Going from 2 to 4 joins steps 2 and 3. A pixel that changes and changes back is included, so
    // the area may be too large but not too small.
    for (int i = first; i < last; ++i)
    {
        const auto& step = steps.getReference (i);
        if (! step.isEmpty())
            area = area.isEmpty() ? step : area.getUnion (step);
    }
    return area;
}

juce::Rectangle<int> FrameChanges::toComponent (juce::Rectangle<int> changed, juce::Rectangle<float> drawnArea) const
{
    if (changed.isEmpty() || frameBounds.isEmpty())
        return {};

    const float sx = drawnArea.getWidth() / (float) frameBounds.getWidth();
    const float sy = drawnArea.getHeight() / (float) frameBounds.getHeight();
    const auto area = juce::Rectangle<float> (drawnArea.getX() + (float) changed.getX() * sx,
                                              drawnArea.getY() + (float) changed.getY() * sy,
                                              (float) changed.getWidth() * sx, (float) changed.getHeight() * sy);

    // The bilinear filter lets a source pixel reach one source pixel further
    // on each side, and edge pixels may round outwards by one more.
    const int reachX = (int) std::ceil (sx) + 1, reachY = (int) std::ceil (sy) + 1;
    // A scale of 0.5 widens each side by 2 pixels, a scale of 2 by 3.
    return area.getSmallestIntegerContainer().expanded (reachX, reachY);
}
