/*
 * Draws the moving meter parts as film strips and a few still images, and returns them as named
 * outputs for the caller to write. The strip builders pass strip() a frame size, a frame count and
 * a lambda that paints frame k, so the frame index alone carries the reading. Frame counts, needle
 * geometry and scale limits come from PanelGeometry, while lamp and slot positions are fixed here
 * in pixels. renderNeedleStrips() draws no text and can run on a worker thread; renderMeterParts()
 * prints legends and belongs on the one thread that handles fonts, after the typefaces are loaded.
 */
#include "Meters.h"

#include "PanelGeometry.h"

namespace art
{
    namespace PG = PanelGeometry;

    namespace
    {
        //======================================================================
        // A VU needle, seen from the front: a fine tapered blade whose pivot
        // lies below the face.
        void needle (juce::Graphics& g, float angle, juce::Colour colour)
        {
            const float px = PG::needlePivot.x, py = PG::needlePivot.y;
            // The blade covers only the stretch from 96 px out to 8 px past the scale radius; the
            // part nearer the pivot is left out.
            const float rBase = 96.0f, rTip = PG::needleScaleRadius + 8.0f;
            const auto base = polar (px, py, rBase, angle), tip = polar (px, py, rTip, angle);
            // Unit vector across the blade. At angle 0 it is (1, 0), which suits an upright
            // needle, so it has to follow the same angle convention as polar() or the blade would
            // shear.
            const juce::Point<float> perp (std::cos (angle), std::sin (angle));
            const float wBase = 2.8f, wTip = 1.1f;

            juce::Path blade;
            // Half the width goes to either side of the centre line: 1.4 px at the base, narrowing
            // to 0.55 px at the tip.
            blade.startNewSubPath (base + perp * (wBase * 0.5f));
            blade.lineTo (tip + perp * (wTip * 0.5f));
            blade.lineTo (tip - perp * (wTip * 0.5f));
            blade.lineTo (base - perp * (wBase * 0.5f));
            blade.closeSubPath();

            // the needle floats a little above the face
            softShadow (g, blade, juce::Colours::black.withAlpha (0.28f), 2, { 2, 3 });
            g.setColour (colour);
            g.fillPath (blade);
        }

        // Sweeps the needle evenly from one end stop to the other, one angle per frame. The lambda
        // holds its locals by reference, so strip() has to be done with it before this function
        // returns.
        Output needleStrip (const juce::String& file, juce::Colour colour)
        {
            const int frames = PG::vuNeedleFrames;
            return { file,
                     strip (240, 152, frames,
                            [&] (juce::Graphics& g, int k)
                            {
                                // Dividing by frames - 1 puts both end stops on real frames: k = 0
                                // gives u = 0 and -needleHalfAngle, the last k gives u = 1 and
                                // +needleHalfAngle. It needs at least two frames, or the division
                                // is by zero.
                                const float u = (float) k / (float) (frames - 1);
                                needle (g, (2.0f * u - 1.0f) * PG::needleHalfAngle, colour);
                            }) };
        }

        //======================================================================
        // The IO meter's LED bar: a slot of 36 LEDs; frame k lights the
        // LEDs up to k / 110 of the length.
        juce::Colour barColour (float u, bool peak)
        {
            // u is a position along the bar from 0 to 1. The tests below are strict, so a u
            // exactly on a limit takes the hotter colour.
            const auto green = juce::Colour (0xff6bd25a), yellow = juce::Colour (0xfff0cd45),
                       red = juce::Colour (0xffff4632);
            if (peak)
                return u < PG::peakFaceProportion (-12.0f) ? green
                                                           : (u < PG::peakFaceProportion (-3.0f) ? yellow : red);
            // The VU bar takes its limits from entries 7 and 8 of the scale table, so inserting or
            // reordering entries there moves the colour changes here.
            return u < PG::vuScaleTable[7].proportion ? green : (u < PG::vuScaleTable[8].proportion ? yellow : red);
        }

        // Both bars share slot, LEDs and frame count; peak only selects which scale decides where
        // the colours change.
        Output barStrip (const juce::String& file, bool peak)
        {
            const int frames = PG::ioBarFrames, leds = 36;
            return { file,
                     strip (155, 38, frames,
                            [&] (juce::Graphics& g, int k)
                            {
                                const juce::Rectangle<float> slot (2.0f, 11.0f, 151.0f, 16.0f);
                                g.setColour (juce::Colours::white.withAlpha (0.18f));
                                g.fillRoundedRectangle (slot.translated (0.0f, 1.0f), 3.0f);
                                g.setColour (juce::Colour (0xff0a0a0b));
                                g.fillRoundedRectangle (slot, 3.0f);

                                // The slot is 151 px wide, less 3 px at either end, which leaves
                                // 145 px for the LEDs. That makes a pitch of about 4.03 px: 2.9 px
                                // of LED and 1.13 px of gap.
                                const float x0 = slot.getX() + 3.0f, len = slot.getWidth() - 6.0f;
                                const float pitch = len / (float) leds, ledW = pitch * 0.72f;
                                // Rounds to whole LEDs, so neighbouring frames can look alike.
                                // With 111 frames, k = 1 gives 0.33 and lights none, k = 2 gives
                                // 0.65 and lights one, k = 55 lights 18 and k = 110 all 36.
                                const int lit = juce::roundToInt ((float) k * (float) leds / (float) (frames - 1));
                                for (int j = 0; j < leds; ++j)
                                {
                                    // The colour is chosen at the LED's centre, so one LED never
                                    // changes colour part way along.
                                    const float u = ((float) j + 0.5f) / (float) leds;
                                    const auto c = barColour (u, peak);
                                    const juce::Rectangle<float> led (x0 + (float) j * pitch + (pitch - ledW) * 0.5f,
                                                                      slot.getY() + 3.0f, ledW,
                                                                      slot.getHeight() - 6.0f);
                                    if (j < lit)
                                    {
                                        g.setColour (c.withAlpha (0.35f));
                                        // The glow reaches 1 px sideways, just less than the gap,
                                        // so it does not tint the LED already drawn on its left.
                                        g.fillRoundedRectangle (led.expanded (1.0f, 1.5f), 1.5f);
                                        juce::ColourGradient cg (c.brighter (0.6f), 0.0f, led.getY(), c, 0.0f,
                                                                 led.getBottom(), false);
                                        g.setGradientFill (cg);
                                    }
                                    else
                                    {
                                        g.setColour (c.darker (2.2f).withAlpha (0.85f));
                                    }
                                    // Fills with whichever was set last, the lit gradient or the
                                    // dark flat colour.
                                    g.fillRoundedRectangle (led, 0.8f);
                                }
                                g.setColour (juce::Colours::black);
                                g.drawRoundedRectangle (slot.reduced (0.5f), 3.0f, 1.0f);
                            }) };
        }

        //======================================================================
        // A gain-reduction lamp column: 16 lamps from the top (0 dB) down to
        // 20 dB, a scale beside them and the dark window for the read-out.
        Output grColumn (const juce::String& file, bool left)
        {
            // Frame 0 shows no lamp lit, so there is one frame more than there are lamps.
            const int frames = PG::grLampFrames, lamps = frames - 1;
            const float fw = 104.0f, fh = 371.0f;
            // The sixteenth lamp ends at y = 272, just above the "dB" legend. A seventeenth would
            // start at 278.4 and run into it, so raising grLampFrames also means changing this
            // layout.
            const float lampX = 33.0f, lampW = 41.0f, top = 16.0f, pitch = 16.4f, lampH = 10.0f;

            // the parts that do not change with the reading
            auto ground = blank (104, 371);
            {
                // The inner block ends this Graphics before the frames start copying the image.
                juce::Graphics g (ground);
                juce::ColourGradient cg (juce::Colour (0xff17181a), 0.0f, 0.0f, juce::Colour (0xff0d0d0e), 0.0f, fh,
                                         false);
                g.setGradientFill (cg);
                g.fillRect (0.0f, 0.0f, fw, fh);

                const auto font = cond (15.0f);
                // The lamps sit at the same x in both columns; only the ticks and labels change
                // sides, left of the lamps for L and right of them for R.
                const float labelX = left ? 27.0f : 80.0f;
                for (int i = 0; i < lamps; ++i)
                {
                    const float y = top + (float) i * pitch + lampH * 0.5f;
                    // Every fourth lamp gets a longer, brighter tick and a number.
                    const bool major = (i + 1) % 4 == 0;
                    g.setColour (colours::legendDim.withAlpha (major ? 0.9f : 0.45f));
                    if (left)
                        g.fillRect (lampX - (major ? 6.0f : 4.0f), y - 0.5f, major ? 4.0f : 2.5f, 1.0f);
                    else
                        g.fillRect (lampX + lampW + 2.0f, y - 0.5f, major ? 4.0f : 2.5f, 1.0f);
                    if (major)
                    {
                        // Lamp i stands for i + 1 steps of reduction. With 16 lamps over 20 dB, i
                        // = 3 gives 4 * 20 / 16 = 5, so the labels read 5, 10, 15 and 20.
                        const auto label =
                            juce::String (juce::roundToInt ((float) (i + 1) * PG::grFullScaleDb / (float) lamps));
                        if (left)
                            textRight (g, label, font, labelX - 2.0f, y, colours::legendDim);
                        else
                            textLeft (g, label, font, labelX + 2.0f, y, colours::legendDim);
                    }
                }
                // Zero means no lamp lit, so its label sits above the first lamp and has no tick.
                const float zeroY = top - 7.0f;
                if (left)
                    textRight (g, "0", font, labelX - 2.0f, zeroY, colours::legendDim);
                else
                    textLeft (g, "0", font, labelX + 2.0f, zeroY, colours::legendDim);

                // read-out window
                const auto window =
                    juce::Rectangle<float> ((float) PG::grReadoutInFrame.x, (float) PG::grReadoutInFrame.y,
                                            (float) PG::grReadoutInFrame.w, (float) PG::grReadoutInFrame.h);
                // Drawn 3 px larger than the window; the opaque fill that follows leaves only this
                // rim showing.
                well (g, window.expanded (3.0f, 3.0f), 3.0f, 1.2f);
                g.setColour (juce::Colour (0xff050505));
                g.fillRect (window);

                text (g, left ? "L" : "R", sansBold (15.0f), lampX + lampW * 0.5f, 338.0f, colours::legendDim);
                text (g, "dB", cond (14.0f, 0.1f), lampX + lampW * 0.5f, 278.0f, colours::legendDim.withAlpha (0.7f));
            }

            return { file,
                     strip (104, 371, frames,
                            [&] (juce::Graphics& g, int k)
                            {
                                g.drawImageAt (ground, 0, 0);
                                for (int i = 0; i < lamps; ++i)
                                {
                                    const juce::Rectangle<float> lamp (lampX, top + (float) i * pitch, lampW, lampH);
                                    // The last four lamps, past 15 dB on a 20 dB scale, are
                                    // red-orange. The index is fixed and does not follow the lamp
                                    // count.
                                    const bool hot = i >= 12;
                                    const auto c = hot ? juce::Colour (0xffff5a2a) : colours::amberLamp;
                                    // Frame k lights the first k lamps from the top, so the last
                                    // frame lights them all.
                                    if (i < k)
                                    {
                                        g.setColour (c.withAlpha (0.22f));
                                        // Lamps are 6.4 px apart and each halo reaches 3 px, so
                                        // neighbouring halos do not meet.
                                        g.fillRoundedRectangle (lamp.expanded (3.0f, 3.0f), 4.0f);
                                        // A radial gradient reaching full colour at the left and
                                        // right ends, 20.5 px from the centre. The lamp is only 10
                                        // px high, so its top and bottom edges stay near the pale
                                        // core.
                                        juce::ColourGradient cg (juce::Colour (0xfffff0d0), lamp.getCentreX(),
                                                                 lamp.getCentreY(), c, lamp.getX(), lamp.getCentreY(),
                                                                 true);
                                        cg.addColour (0.45, c.brighter (0.4f));
                                        g.setGradientFill (cg);
                                        g.fillRoundedRectangle (lamp, 2.0f);
                                    }
                                    else
                                    {
                                        juce::ColourGradient cg (c.darker (2.6f), 0.0f, lamp.getY(), c.darker (4.0f),
                                                                 0.0f, lamp.getBottom(), false);
                                        g.setGradientFill (cg);
                                        g.fillRoundedRectangle (lamp, 2.0f);
                                    }
                                    g.setColour (juce::Colours::white.withAlpha (i < k ? 0.35f : 0.08f));
                                    // The highlight needs a whole pixel row, so the fractional y
                                    // is cut down first: the second lamp, at 32.4, gets row 33.
                                    g.drawHorizontalLine ((int) lamp.getY() + 1, lamp.getX() + 2.0f,
                                                          lamp.getRight() - 2.0f);
                                    g.setColour (juce::Colours::black.withAlpha (0.8f));
                                    g.drawRoundedRectangle (lamp, 2.0f, 0.8f);
                                }
                            }) };
        }

        //======================================================================
        juce::Image matchField()
        {
            auto image = blank (120, 38);
            juce::Graphics g (image);
            const juce::Rectangle<float> r (1.5f, 2.0f, 117.0f, 34.0f);
            g.setColour (juce::Colours::white.withAlpha (0.12f));
            // A pale copy 1 px lower; once the dark field covers the rest, it remains as a light
            // lower edge.
            g.fillRoundedRectangle (r.translated (0.0f, 1.0f), 5.0f);
            juce::ColourGradient cg (juce::Colour (0xff060607), 0.0f, r.getY(), juce::Colour (0xff141517), 0.0f,
                                     r.getBottom(), false);
            g.setGradientFill (cg);
            g.fillRoundedRectangle (r, 5.0f);
            // Shadow under the top edge, gone after 8 px; below that the gradient stays
            // transparent.
            juce::ColourGradient shade (juce::Colours::black.withAlpha (0.7f), 0.0f, r.getY(),
                                        juce::Colours::transparentBlack, 0.0f, r.getY() + 8.0f, false);
            g.setGradientFill (shade);
            g.fillRoundedRectangle (r, 5.0f);
            // faint glass reflection
            juce::ColourGradient glass (juce::Colours::white.withAlpha (0.05f), 0.0f, r.getY() + 2.0f,
                                        juce::Colours::transparentWhite, 0.0f, r.getCentreY(), false);
            g.setGradientFill (glass);
            g.fillRoundedRectangle (r.reduced (2.0f), 4.0f);
            g.setColour (juce::Colours::black);
            g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);
            return image;
        }

        // The About window draws the logo squashed into a square, so it is
        // drawn here stretched by the inverse amount.
        juce::Image logo()
        {
            auto image = blank (348, 400);
            juce::Graphics g (image);
            // From here on, coordinates are those of a 348 by 348 square, and y is stretched to
            // fill 400: the name at y = 282 lands near 324. It has to come before any drawing.
            g.addTransform (juce::AffineTransform::scale (1.0f, 400.0f / 348.0f));
            drawEmblem (g, { 74.0f, 28.0f, 200.0f, 200.0f }, colours::legend);
            text (g, "QUORIX", sansBold (58.0f, 0.2f), 174.0f, 282.0f, colours::legend);
            g.setColour (colours::accent);
            g.fillRect (104.0f, 318.0f, 140.0f, 3.0f);
            return image;
        }
    }

    //==========================================================================
    void drawEmblem (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour ink)
    {
        // All sizes scale with the shorter side, so the emblem stays round and centred in an
        // oblong area. For s = 200 the ring has radius 80 and stroke 17, reaching 88.5 px from the
        // centre.
        const float s = juce::jmin (area.getWidth(), area.getHeight());
        const float cx = area.getCentreX(), cy = area.getCentreY();
        const float r = s * 0.40f, stroke = s * 0.085f;

        juce::Path ring;
        ring.addCentredArc (cx, cy, r, r, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
        juce::Path shape;
        // Ring, tail and bars are gathered in one path so that the translucent shadow is laid down
        // once, without darker patches where the tail crosses the ring.
        juce::PathStrokeType (stroke).createStrokedPath (shape, ring);

        // the tail of the Q
        juce::Path tail;
        tail.addLineSegment ({ cx + s * 0.14f, cy + s * 0.14f, cx + s * 0.40f, cy + s * 0.40f }, stroke);
        shape.addPath (tail);

        // three level bars inside: the maker's trade
        const float bw = s * 0.075f;
        const float heights[] = { 0.26f, 0.40f, 0.18f };
        for (int i = 0; i < 3; ++i)
        {
            // i - 1 runs over -1, 0 and 1, which centres the middle bar; neighbours are 1.9 bar
            // widths apart.
            const float x = cx + (float) (i - 1) * bw * 1.9f;
            const float h = s * heights[i];
            // Subtracting h from a fixed bottom edge stands the bars on one common line.
            shape.addRoundedRectangle (x - bw * 0.5f, cy + s * 0.16f - h, bw, h, bw * 0.3f);
        }

        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillPath (shape, juce::AffineTransform::translation (0.0f, 1.0f));
        g.setColour (ink);
        g.fillPath (shape);
    }

    // Runs beside the text drawing on its own thread, so nothing that uses fonts may be added
    // here.
    Outputs renderNeedleStrips()
    {
        Outputs out;
        out.push_back (needleStrip ("K417_VU_needle_black.png", juce::Colour (0xff121212)));
        out.push_back (needleStrip ("K417_VU_needle_red.png", juce::Colour (0xffc81f17)));
        return out;
    }

    // The names become the file names on disk, and files are written by several threads at once,
    // so each must be unique across all the render functions.
    Outputs renderMeterParts()
    {
        Outputs out;
        out.push_back (barStrip ("K417_VU_curve_RMS.png", false));
        out.push_back (barStrip ("K417_VU_curve_dBFS.png", true));
        out.push_back (grColumn ("K417_GRmeter_L.png", true));
        out.push_back (grColumn ("K417_GRmeter_R.png", false));
        out.push_back ({ "ICON_match_field.png", matchField() });
        out.push_back ({ "logo.png", logo() });
        return out;
    }
}
