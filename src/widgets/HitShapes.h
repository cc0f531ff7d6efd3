#pragma once

#include <JuceHeader.h>

// The hit tests that MSlider and MToggleButton share. W and H are the
// component's size; the factors are fractions of it.
class HitShapes
{
public:
    // Centre (W * 0.5 * cx, H * 0.5 * cy), radius min (W / 2, H / 2) * r with
    // integer halves (a width of 75 gives 37); the edge counts as inside.
    static bool inCircle (float x, float y, int w, int h, float cx, float cy, float r) noexcept
    {
        const float centreX = (float) w * 0.5f * cx, centreY = (float) h * 0.5f * cy;
        const float radius = (float) juce::jmin (w / 2, h / 2) * r;
        const float dx = x - centreX, dy = y - centreY;
        return dx * dx + dy * dy <= radius * radius;
    }

    // Left and top edges inside, right and bottom edges outside.
    static bool inRectangle (float x, float y, int w, int h, float fx, float fy, float fw, float fh) noexcept
    {
        const float W = (float) w, H = (float) h;
        return x >= W * fx && y >= H * fy && x < W * fx + W * fw && y < H * fy + H * fh;
    }

    // One cubic curve per style, as fractions of (W, H); any other style is empty.
    static juce::Path curve (int style, float w, float h)
    {
        static constexpr float table[3][8] = { { 0.8f, 0.05f, 0.3f, 0.2f, 0.3f, 0.6f, 0.7f, 0.85f },
                                               { 0.2f, 0.05f, 0.7f, 0.2f, 0.7f, 0.6f, 0.3f, 0.85f },
                                               { 0.1f, 0.15f, 0.3f, 0.55f, 0.7f, 0.55f, 0.93f, 0.2f } };

        juce::Path p;
        if (style < 0 || style > 2)
            return p;
        const auto* t = table[style];
        p.startNewSubPath (t[0] * w, t[1] * h);
        p.cubicTo (t[2] * w, t[3] * h, t[4] * w, t[5] * h, t[6] * w, t[7] * h);
        return p;
    }

    HitShapes() = delete;
};
