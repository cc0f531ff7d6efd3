#pragma once

// Shared drawing vocabulary of the artwork generator: the typefaces, the
// palette, the light direction and the helpers every image uses, so that all
// images share one lighting and one printing style.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace art
{
    //==========================================================================
    // Typefaces, loaded from font files given on the command line.
    struct Typefaces
    {
        juce::Typeface::Ptr sans;     // legends
        juce::Typeface::Ptr sansBold; // nameplate
        juce::Typeface::Ptr cond;     // scale numbers, small print
        juce::Typeface::Ptr condBold; // button legends
    };

    Typefaces& typefaces();
    bool loadTypefaces (const juce::File& sans, const juce::File& sansBold, const juce::File& cond,
                        const juce::File& condBold);

    juce::Font sans (float height, float kerning = 0.0f);
    juce::Font sansBold (float height, float kerning = 0.0f);
    juce::Font cond (float height, float kerning = 0.0f);
    juce::Font condBold (float height, float kerning = 0.0f);

    //==========================================================================
    // Palette. One warm legend paint on a graphite panel, one red accent.
    namespace colours
    {
        const juce::Colour panel { 0xff34363a };
        const juce::Colour panelDark { 0xff1b1c1f };
        const juce::Colour legend { 0xffe9e3d1 };
        const juce::Colour legendDim { 0xffa9a497 };
        const juce::Colour accent { 0xffd2452c };
        const juce::Colour amber { 0xffffa538 };
        const juce::Colour amberLamp { 0xffff9632 };
        const juce::Colour vuFace { 0xffefe4c4 };
        const juce::Colour vuInk { 0xff1d1b17 };
        const juce::Colour feedForward { 0xff8fc7c0 };
        const juce::Colour feedBack { 0xffe7a24a };
    }

    //==========================================================================
    // Light falls from the top, slightly from the left; shadows fall the other way.
    constexpr float shadowDx = 2.0f;
    constexpr float shadowDy = 5.0f;

    //==========================================================================
    // Text helpers: text centred on a point, optionally rotated about it.
    void text (juce::Graphics& g, const juce::String& s, const juce::Font& font, float cx, float cy,
               juce::Colour colour);
    void textLeft (juce::Graphics& g, const juce::String& s, const juce::Font& font, float x, float cy,
                   juce::Colour colour);
    void textRight (juce::Graphics& g, const juce::String& s, const juce::Font& font, float right, float cy,
                    juce::Colour colour);

    // Printed legend: flat paint with a faint shadow line below, as screen print on metal.
    void printed (juce::Graphics& g, const juce::String& s, const juce::Font& font, float cx, float cy,
                  juce::Colour colour = colours::legend);

    float textWidth (const juce::String& s, const juce::Font& font);

    //==========================================================================
    // Shapes and effects.
    void softShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int blurRadius,
                     juce::Point<int> offset);
    void glow (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour);

    juce::Path circle (float cx, float cy, float r);
    juce::Point<float> polar (float cx, float cy, float r, float angleFromTop);

    // A line from radius r1 to r2 at an angle (clockwise from 12 o'clock).
    void radialLine (juce::Graphics& g, float cx, float cy, float r1, float r2, float angle, float thickness);

    // A recessed slot in a surface: dark fill with inner shadow above and a
    // light lip below.
    void well (juce::Graphics& g, juce::Rectangle<float> r, float corner, float depth = 1.0f);

    // Radial highlight for spherical or domed surfaces lit from above-left.
    juce::ColourGradient domeGradient (float cx, float cy, float r, juce::Colour base, float highlight, float shade);

    //==========================================================================
    // Deterministic pixel-level texture: brushed metal streaks over an image area.
    void brush (juce::Image& image, juce::Rectangle<int> area, juce::uint32 seed, float streakAmount,
                float grainAmount);

    //==========================================================================
    // A vertical strip of equal frames, each drawn by the callback with the
    // origin at the frame's top-left and the clip set to the frame.
    juce::Image strip (int frameWidth, int frameHeight, int frames,
                       const std::function<void (juce::Graphics&, int frame)>& drawFrame);

    juce::Image blank (int width, int height);

    //==========================================================================
    // The generator's output list.
    struct Output
    {
        juce::String fileName;
        juce::Image image;
    };

    using Outputs = std::vector<Output>;
}
