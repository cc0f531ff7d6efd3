/*
 * Drawing tools for artwork: text in four typefaces, shadows, glows, sunken wells, dome gradients,
 * a brushed texture and vertical strips of frames. loadTypefaces has to succeed before the font
 * functions are used, since they read the faces it puts into the one set that typefaces() returns.
 * The text calls all pass through drawAligned, which places a line by its measured box. Most
 * functions draw through the caller's Graphics, but brush changes an image's pixels directly, and
 * strip makes its own image and calls back once per frame.
 */
#include "Canvas.h"

namespace art
{
    Typefaces& typefaces()
    {
        // Built on the first call and then shared, so faces stored by loadTypefaces are the ones
        // the font functions see.
        static Typefaces t;
        return t;
    }

    static juce::Typeface::Ptr loadTypeface (const juce::File& file)
    {
        juce::MemoryBlock data;
        // An unreadable file and an empty one both end as a null face, which loadTypefaces reports
        // as false.
        if (! file.loadFileAsData (data) || data.getSize() == 0)
            return nullptr;
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    bool loadTypefaces (const juce::File& sansFile, const juce::File& sansBoldFile, const juce::File& condFile,
                        const juce::File& condBoldFile)
    {
        auto& t = typefaces();
        // All four are tried even after a failure. On a false result the faces that did load stay
        // in the shared set and the others are null.
        t.sans = loadTypeface (sansFile);
        t.sansBold = loadTypeface (sansBoldFile);
        t.cond = loadTypeface (condFile);
        t.condBold = loadTypeface (condBoldFile);
        return t.sans != nullptr && t.sansBold != nullptr && t.cond != nullptr && t.condBold != nullptr;
    }

    static juce::Font makeFont (juce::Typeface::Ptr face, float height, float kerning)
    {
        juce::Font f (face);
        f.setHeight (height);
        // The kerning is a fraction of the font height: 0.1 at height 20 adds 2 pixels per
        // character.
        f.setExtraKerningFactor (kerning);
        return f;
    }

    juce::Font sans (float h, float k) { return makeFont (typefaces().sans, h, k); }
    juce::Font sansBold (float h, float k) { return makeFont (typefaces().sansBold, h, k); }
    juce::Font cond (float h, float k) { return makeFont (typefaces().cond, h, k); }
    juce::Font condBold (float h, float k) { return makeFont (typefaces().condBold, h, k); }

    //==========================================================================
    // Glyphs are placed by hand so that the cap height, not the line box, is
    // centred on the point: printed legends then sit where the layout says.
    static void drawAligned (juce::Graphics& g, const juce::String& s, const juce::Font& font, float anchorX, float cy,
                             juce::Colour colour, int align)
    {
        juce::GlyphArrangement ga;
        ga.addLineOfText (font, s, 0.0f, 0.0f);
        const auto box = ga.getBoundingBox (0, -1, false);
        // Cap height is estimated as 72 % of the ascent. With an ascent of 20 it is 14.4, so the
        // baseline goes 7.2 below cy and the capitals reach 7.2 above it.
        const float capHeight = font.getAscent() * 0.72f;
        float x = anchorX;
        // The box need not start at 0, so its own x is taken off too. With a box from 1 to 41 and
        // an anchor of 100, centring gives x = 79 and the text spans 80 to 120; right alignment
        // gives 59 and it ends at 100.
        if (align == 0)
            x -= box.getWidth() * 0.5f + box.getX();
        else if (align > 0)
            x -= box.getRight();
        else
            x -= box.getX();
        g.setColour (colour);
        ga.draw (g, juce::AffineTransform::translation (x, cy + capHeight * 0.5f));
    }

    void text (juce::Graphics& g, const juce::String& s, const juce::Font& font, float cx, float cy,
               juce::Colour colour)
    {
        drawAligned (g, s, font, cx, cy, colour, 0);
    }

    void textLeft (juce::Graphics& g, const juce::String& s, const juce::Font& font, float x, float cy,
                   juce::Colour colour)
    {
        drawAligned (g, s, font, x, cy, colour, -1);
    }

    void textRight (juce::Graphics& g, const juce::String& s, const juce::Font& font, float right, float cy,
                    juce::Colour colour)
    {
        drawAligned (g, s, font, right, cy, colour, 1);
    }

    void printed (juce::Graphics& g, const juce::String& s, const juce::Font& font, float cx, float cy,
                  juce::Colour colour)
    {
        // The dark copy goes first and one pixel lower, so the coloured text covers all but its
        // lower edges.
        text (g, s, font, cx, cy + 1.0f, juce::Colours::black.withAlpha (0.45f));
        text (g, s, font, cx, cy, colour);
    }

    float textWidth (const juce::String& s, const juce::Font& font)
    {
        juce::GlyphArrangement ga;
        ga.addLineOfText (font, s, 0.0f, 0.0f);
        // Measured as drawAligned does it; the false leaves whitespace out, so trailing spaces add
        // no width.
        return ga.getBoundingBox (0, -1, false).getWidth();
    }

    //==========================================================================
    void softShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int blurRadius,
                     juce::Point<int> offset)
    {
        // DropShadow needs a radius above zero, so 0 is raised to 1.
        juce::DropShadow (colour, juce::jmax (1, blurRadius), offset).drawForPath (g, shape);
    }

    void glow (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour)
    {
        juce::ColourGradient cg (colour, cx, cy, colour.withAlpha (0.0f), cx + radius, cy, true);
        // A straight fade would still have 65 % of the alpha at this point; 45 % gives a tighter
        // core and a fainter rim.
        cg.addColour (0.35, colour.withMultipliedAlpha (0.45f));
        g.setGradientFill (cg);
        g.fillEllipse (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
    }

    juce::Path circle (float cx, float cy, float r)
    {
        juce::Path p;
        p.addEllipse (cx - r, cy - r, r * 2.0f, r * 2.0f);
        return p;
    }

    juce::Point<float> polar (float cx, float cy, float r, float angle)
    {
        // Angles are in radians, clockwise from the top, as y grows downwards: 0 gives (cx, cy -
        // r) and pi / 2 gives (cx + r, cy).
        return { cx + r * std::sin (angle), cy - r * std::cos (angle) };
    }

    void radialLine (juce::Graphics& g, float cx, float cy, float r1, float r2, float angle, float thickness)
    {
        g.drawLine (juce::Line<float> (polar (cx, cy, r1, angle), polar (cx, cy, r2, angle)), thickness);
    }

    void well (juce::Graphics& g, juce::Rectangle<float> r, float corner, float depth)
    {
        // light lip on the lower edge, where the light hits the far wall
        g.setColour (juce::Colours::white.withAlpha (0.10f * depth));
        // One pixel lower than the body, which is filled next and leaves only the bottom edge of
        // this showing.
        g.fillRoundedRectangle (r.translated (0.0f, 1.0f), corner);
        g.setColour (juce::Colour (0xff0b0c0d));
        g.fillRoundedRectangle (r, corner);

        // inner shadow from the top wall
        juce::ColourGradient cg (juce::Colours::black.withAlpha (0.55f * depth), 0.0f, r.getY(),
                                 juce::Colours::transparentBlack, 0.0f,
                                 r.getY() + juce::jmin (8.0f, r.getHeight() * 0.5f), false);
        // The shade ends 8 pixels down, or at half the height of a shallow well: one 10 high fades
        // out after 5.
        g.setGradientFill (cg);
        g.fillRoundedRectangle (r, corner);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // Pulled in by half the line width, so the outline stays inside r.
        g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
    }

    juce::ColourGradient domeGradient (float cx, float cy, float r, juce::Colour base, float highlight, float shade)
    {
        // The highlight sits up and to the left. With r = 100 it is 35 left of and 45 above the
        // centre, the gradient reaches about 177 from there, and the plain base colour lies 45 %
        // of the way, about 80 out.
        const float hx = cx - r * 0.35f, hy = cy - r * 0.45f;
        juce::ColourGradient cg (base.brighter (highlight), hx, hy, base.darker (shade), cx + r * 0.8f, cy + r * 0.9f,
                                 true);
        cg.addColour (0.45, base);
        return cg;
    }

    //==========================================================================
    void brush (juce::Image& image, juce::Rectangle<int> area, juce::uint32 seed, float streakAmount, float grainAmount)
    {
        // Clipping keeps the pixel access inside the image. It also sets how many random numbers a
        // row uses, so one seed gives another texture at another width.
        area = area.getIntersection (image.getBounds());
        if (area.isEmpty())
            return;

        juce::Random rng ((juce::int64) seed);
        const int w = area.getWidth();

        // Each row gets a slow wave of brightness along x (the brushing
        // streaks) plus an independent offset; grain is per-pixel noise.
        std::vector<float> row ((size_t) w);
        const juce::Image::BitmapData bd (image, area.getX(), area.getY(), w, area.getHeight(),
                                          juce::Image::BitmapData::readWrite);

        float carried = 0.0f;
        for (int y = 0; y < area.getHeight(); ++y)
        {
            // Each row keeps 60 % of the last offset, so neighbouring rows are related and the
            // value stays within +-1: 0.5 followed by a draw of -1 gives 0.3 - 0.4 = -0.1.
            carried = carried * 0.6f + (rng.nextFloat() * 2.0f - 1.0f) * 0.4f;
            const float rowOffset = carried;
            const float f1 = 0.002f + rng.nextFloat() * 0.01f, p1 = rng.nextFloat() * 6.2831853f;
            const float f2 = 0.01f + rng.nextFloat() * 0.03f, p2 = rng.nextFloat() * 6.2831853f;
            for (int x = 0; x < w; ++x)
                row[(size_t) x] =
                    rowOffset + 0.5f * std::sin ((float) x * f1 + p1) * 0.6f + 0.25f * std::sin ((float) x * f2 + p2);

            for (int x = 0; x < w; ++x)
            {
                // The cast requires an ARGB image, such as blank() makes.
                auto* p = reinterpret_cast<juce::PixelARGB*> (bd.getPixelPointer (x, y));
                // The grain is drawn before any pixel is skipped, so the pattern does not depend
                // on which pixels are opaque.
                const float n = row[(size_t) x] * streakAmount + (rng.nextFloat() * 2.0f - 1.0f) * grainAmount;
                const int delta = juce::roundToInt (n);
                if (delta == 0)
                    continue;
                // Work on unpremultiplied values of opaque pixels only.
                if (p->getAlpha() != 255)
                    continue;
                // Without the limit 250 + 10 would wrap round to 4 in a byte.
                p->setARGB (255, (juce::uint8) juce::jlimit (0, 255, (int) p->getRed() + delta),
                            (juce::uint8) juce::jlimit (0, 255, (int) p->getGreen() + delta),
                            (juce::uint8) juce::jlimit (0, 255, (int) p->getBlue() + delta));
            }
        }
    }

    //==========================================================================
    juce::Image blank (int width, int height)
    {
        // The software type keeps the pixels in ordinary memory, and true clears them to
        // transparent.
        return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    }

    juce::Image strip (int frameWidth, int frameHeight, int frames,
                       const std::function<void (juce::Graphics&, int)>& drawFrame)
    {
        auto image = blank (frameWidth, frameHeight * frames);
        juce::Graphics g (image);
        for (int i = 0; i < frames; ++i)
        {
            juce::Graphics::ScopedSaveState save (g);
            // The clip must come before the origin moves, as both work in current coordinates.
            // Frame 2 at height 40 starts at 80; with the order swapped its clip would start at
            // 160. The saved state undoes both, so offsets do not add up.
            g.reduceClipRegion (0, i * frameHeight, frameWidth, frameHeight);
            g.setOrigin (0, i * frameHeight);
            drawFrame (g, i);
        }
        return image;
    }
}
