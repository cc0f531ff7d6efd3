#pragma once

// Small helpers for the widget tests: synthetic mouse events for calling
// mouse callbacks directly, and rendering a component into an image.

#include <BinaryData.h>
#include <JuceHeader.h>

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

    inline juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                        juce::Point<float> at = { 5.0f, 5.0f })
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, at, now, 1, false);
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
    inline juce::Image drawn (const juce::Image& frame, juce::Rectangle<float> where, int width, int height, float opacity = 1.0f)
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
