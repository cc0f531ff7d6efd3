#pragma once

// Small helpers for the widget tests: synthetic mouse events for calling
// mouse callbacks directly, and rendering a component into an image.

#include <BinaryData.h>
#include <JuceHeader.h>
#include <cstdlib>

#include "widgets/ImageStrip.h"

namespace WidgetTest
{
    // An image of the plug-in's resources by its resource name; null when
    // there is none.
    inline juce::Image resource (const char* name)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        return data != nullptr ? ImageStrip::load (data, size) : juce::Image();
    }

    inline juce::MouseEvent mouseEvent (juce::Component& c,
                                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                        juce::Point<float> at = { 5.0f, 5.0f })
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now,
                                 1, false);
    }

    // The component painted on its own into a transparent image of its size.
    inline juce::Image render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    // An image drawn stretched into a rectangle of a transparent canvas, the
    // way the look-and-feels draw their frames.
    inline juce::Image drawn (const juce::Image& frame, juce::Rectangle<float> where, int width, int height,
                              float opacity = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.setOpacity (opacity);
        g.drawImage (frame, where, juce::RectanglePlacement::stretchToFit);
        return image;
    }

    inline bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // A screen that only gets the areas a component asked to repaint: each
    // area is cleared and the component painted again clipped to it, the way
    // the window's repaint manager would.
    inline void repaintAreas (juce::Image& screen, juce::Component& c, const juce::RectangleList<int>& areas)
    {
        for (const auto& area : areas)
        {
            screen.clear (area);
            juce::Graphics g (screen);
            g.reduceClipRegion (area);
            c.paintEntireComponent (g, false);
        }
    }

    // Compared premultiplied, as the pixels are composited: a faint pixel's
    // colour, divided by its small alpha, would magnify a level of rounding.
    inline bool nearlySame (juce::Colour a, juce::Colour b, int tolerance)
    {
        const auto pa = a.getPixelARGB(), pb = b.getPixelARGB();
        return std::abs ((int) pa.getAlpha() - (int) pb.getAlpha()) <= tolerance
            && std::abs ((int) pa.getRed() - (int) pb.getRed()) <= tolerance
            && std::abs ((int) pa.getGreen() - (int) pb.getGreen()) <= tolerance
            && std::abs ((int) pa.getBlue() - (int) pb.getBlue()) <= tolerance;
    }

    // Two images alike to within a few levels per channel: JUCE's
    // anti-aliasing of text that a clip edge cuts can differ by a level or
    // two from the same text drawn whole, which no eye sees; an area left
    // unpainted differs by far more.
    inline bool nearlySamePixels (const juce::Image& a, const juce::Image& b, int tolerance = 3)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! nearlySame (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                    return false;
        return true;
    }

    // Where two images of one size first differ by more than the tolerance,
    // for failure messages.
    inline juce::String firstDifference (const juce::Image& a, const juce::Image& b, int tolerance = 3)
    {
        if (a.getBounds() != b.getBounds())
            return "sizes differ";
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! nearlySame (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                    return "first at " + juce::String (x) + ", " + juce::String (y) + ": "
                        + a.getPixelAt (x, y).toDisplayString (true) + " against "
                        + b.getPixelAt (x, y).toDisplayString (true);
        return "none";
    }

    inline bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

    // Pixel data address of an image (frames cut from one strip share it).
    inline const juce::uint8* pixels (const juce::Image& image)
    {
        if (! image.isValid())
            return nullptr;
        const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
        return d.data;
    }
}
