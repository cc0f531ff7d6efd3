/*
 * Draws the rotating controls as vertical strips of frames, one pointer angle per frame.
 * SkirtedKnob paints its unmoving layers once and adds the turning parts for each frame, while
 * screw paints a complete slotted screw at a given angle. Big knobs take their angles from the
 * hot-spot rows that also place the printed scales in Faceplate.cpp; small knobs and screws use
 * the same 270-degree travel as the small scales there. Changing angles or centres on one side
 * alone would part the pointers from the print.
 */
#include "Knobs.h"

#include "PanelGeometry.h"

namespace art
{
    namespace PG = PanelGeometry;

    namespace
    {
        constexpr float pi = juce::MathConstants<float>::pi;

        //======================================================================
        // A skirted knob: black fluted body on a dark skirt, with a turned
        // aluminium cap. Lighting is fixed; only the pointer, the flutes and
        // the knurl of the skirt turn with the knob.
        class SkirtedKnob
        {
        public:
            // Paints the skirt and the cap into two cached images, since their lighting does not
            // depend on the angle. This spares the hundreds of wedges for each frame, of which the
            // release strip alone has 161. The drawing calls read fw, fh, x, y and R, so these
            // must be set first.
            SkirtedKnob (int frameWidth, int frameHeight, float cx, float cy, float radius)
                : fw (frameWidth), fh (frameHeight), x (cx), y (cy), R (radius)
            {
                base = blank (fw, fh);
                {
                    juce::Graphics g (base);
                    drawBase (g);
                }
                cap = blank (fw, fh);
                {
                    juce::Graphics g (cap);
                    drawCap (g);
                }
            }

            // The layers go from the outside in: the body covers the middle of the skirt and the
            // cap covers the middle of the body. The cap image must stay transparent around the
            // cap, or it would hide the parts that turn. Both pointers get the same angle and so
            // form one line.
            void draw (juce::Graphics& g, float angle) const
            {
                g.drawImageAt (base, 0, 0);
                drawSkirtTurning (g, angle);
                drawBody (g, angle);
                g.drawImageAt (cap, 0, 0);
                drawCapPointer (g, angle);
            }

        private:
            int fw, fh;
            float x, y, R;
            juce::Image base, cap;

            // The body ends at 0.70 R and the cap at 0.50 R. With R = 76 that is 53.2 and 38,
            // which leaves a skirt ring 22.8 wide for knurl and pointer.
            float bodyRadius() const { return R * 0.70f; }
            float capRadius() const { return R * 0.50f; }

            // Blur and offset grow with the knob, plus a small constant so that little knobs still
            // cast a shadow. R = 76 gives a blur of 12 and an offset of 4 right and 8 down.
            void drawBase (juce::Graphics& g) const
            {
                // cast shadow on the panel, and the tight contact shadow
                softShadow (g, circle (x, y, R), juce::Colours::black.withAlpha (0.55f),
                            juce::roundToInt (R * 0.13f) + 2,
                            { juce::roundToInt (R * 0.04f) + 1, juce::roundToInt (R * 0.09f) + 1 });
                softShadow (g, circle (x, y, R), juce::Colours::black.withAlpha (0.6f), 2, { 0, 1 });

                // skirt: dark anodised metal, lit from above
                juce::ColourGradient cg (juce::Colour (0xff3a3b3f), x, y - R, juce::Colour (0xff0f1011), x, y + R,
                                         false);
                g.setGradientFill (cg);
                g.fillPath (circle (x, y, R));

                // anisotropic sheen of a turned surface: bright on the axis facing the light
                const int wedges = 144;
                for (int i = 0; i < wedges; ++i)
                {
                    // Each wedge covers 2.5 degrees and overlaps the next by 0.01 radians, which
                    // closes the hairline gaps that antialiasing would leave. The inner proportion
                    // limits it to the ring outside the body.
                    const float a0 = 2.0f * pi * (float) i / (float) wedges,
                                a1 = 2.0f * pi * (float) (i + 1) / (float) wedges;
                    const float mid = (a0 + a1) * 0.5f;
                    // The cosine peaks at -0.55 radians, about 32 degrees left of the top, and
                    // again opposite. The sixth power narrows both into streaks, with the opacity
                    // running from 0.02 up to 0.12.
                    const float s = std::pow (std::abs (std::cos (mid + 0.55f)), 6.0f);
                    juce::Path w;
                    w.addPieSegment (x - R, y - R, R * 2.0f, R * 2.0f, a0, a1 + 0.01f, bodyRadius() / R);
                    g.setColour (juce::Colours::white.withAlpha (0.02f + 0.10f * s));
                    g.fillPath (w);
                }

                // rim bevel
                g.setColour (juce::Colours::black.withAlpha (0.8f));
                g.drawEllipse (x - R + 0.5f, y - R + 0.5f, R * 2.0f - 1.0f, R * 2.0f - 1.0f, 1.0f);
                juce::Path rimLight;
                // The arc runs clockwise from about -115 to +52 degrees, so the bright rim lies
                // mostly on the upper left.
                rimLight.addCentredArc (x, y, R - 1.5f, R - 1.5f, 0.0f, -2.0f, 0.9f, true);
                g.setColour (juce::Colours::white.withAlpha (0.22f));
                g.strokePath (rimLight, juce::PathStrokeType (1.2f));
            }

            void drawSkirtTurning (juce::Graphics& g, float angle) const
            {
                // fine knurl on the skirt's edge
                const int ridges = juce::jmax (36, juce::roundToInt (R * 1.1f));
                for (int i = 0; i < ridges; ++i)
                {
                    const float a = angle + 2.0f * pi * (float) i / (float) ridges;
                    // The ridges turn with the knob, but their brightness depends on where they
                    // stand in the frame, so the highlight stays near the top left while the knurl
                    // moves through it.
                    const float lit = 0.5f + 0.5f * std::cos (a + 0.35f);
                    g.setColour (juce::Colours::white.withAlpha (0.03f + 0.16f * lit * lit));
                    radialLine (g, x, y, R - juce::jmax (2.0f, R * 0.06f), R - 1.0f, a, juce::jmax (0.7f, R * 0.014f));
                }

                // painted pointer line on the skirt
                const float w = juce::jmax (1.6f, R * 0.045f);
                g.setColour (juce::Colours::black.withAlpha (0.5f));
                radialLine (g, x + 0.6f, y + 0.8f, bodyRadius() + R * 0.04f, R - juce::jmax (3.0f, R * 0.07f), angle,
                            w);
                g.setColour (colours::legend);
                radialLine (g, x, y, bodyRadius() + R * 0.04f, R - juce::jmax (3.0f, R * 0.07f), angle, w);
            }

            juce::Path flutedOutline (float angle) const
            {
                // Larger knobs get 18 flutes and the small ones 12. Each flute has 12 points, so a
                // point falls exactly on its deepest spot, at the sixth step.
                const int flutes = R > 40.0f ? 18 : 12;
                const float rOut = bodyRadius(), rIn = bodyRadius() - juce::jmax (1.5f, R * 0.045f);
                juce::Path p;
                const int steps = flutes * 12;
                for (int i = 0; i <= steps; ++i)
                {
                    const float t = (float) i / (float) steps;
                    const float a = angle + 2.0f * pi * t;
                    // phase runs from 0 to 1 across one flute. The eighth power keeps dip small
                    // except near the middle: a quarter of the way in it is about 0.06, at the
                    // middle 1, where the radius reaches rIn.
                    const float phase = std::fmod (t * (float) flutes, 1.0f);
                    // rounded lands between narrow scallops
                    const float dip = std::pow (std::sin (phase * pi), 8.0f);
                    const float r = rOut - (rOut - rIn) * dip;
                    const auto pt = polar (x, y, r, a);
                    if (i == 0)
                        p.startNewSubPath (pt);
                    else
                        p.lineTo (pt);
                }
                p.closeSubPath();
                return p;
            }

            void drawBody (juce::Graphics& g, float angle) const
            {
                // The outline is rebuilt for each angle, but the gradients below are fixed in the
                // frame. The flutes therefore turn while the highlight on their edge stays at the
                // upper left.
                const auto outline = flutedOutline (angle);
                softShadow (g, outline, juce::Colours::black.withAlpha (0.7f), juce::roundToInt (R * 0.06f) + 1,
                            { 0, juce::roundToInt (R * 0.04f) + 1 });

                juce::ColourGradient cg (juce::Colour (0xff2a2b2e), x - R * 0.3f, y - R * 0.7f,
                                         juce::Colour (0xff070708), x + R * 0.3f, y + R * 0.7f, false);
                g.setGradientFill (cg);
                g.fillPath (outline);

                // the flutes catch the light on the upper left
                juce::ColourGradient edge (juce::Colours::white.withAlpha (0.32f), x - R * 0.5f, y - R * 0.6f,
                                           juce::Colours::white.withAlpha (0.0f), x + R * 0.2f, y + R * 0.3f, false);
                g.setGradientFill (edge);
                g.strokePath (outline, juce::PathStrokeType (juce::jmax (0.8f, R * 0.018f)));
            }

            void drawCap (juce::Graphics& g) const
            {
                const float r = capRadius();
                softShadow (g, circle (x, y, r), juce::Colours::black.withAlpha (0.6f),
                            juce::roundToInt (R * 0.04f) + 1, { 0, juce::roundToInt (R * 0.02f) + 1 });

                g.setColour (juce::Colour (0xffa7a9ad));
                g.fillPath (circle (x, y, r));

                // turned aluminium: a conical sheen that stays with the light
                const int wedges = 180;
                for (int i = 0; i < wedges; ++i)
                {
                    const float a0 = 2.0f * pi * (float) i / (float) wedges,
                                a1 = 2.0f * pi * (float) (i + 1) / (float) wedges;
                    const float mid = (a0 + a1) * 0.5f;
                    // Doubling the angle gives two bright lobes opposite each other, near -32 and
                    // +148 degrees, with two dark ones between them. At s = 0.5 the overlay is
                    // fully transparent, and at either extreme its opacity reaches 0.275.
                    const float c = std::cos (2.0f * (mid + 0.55f));
                    const float s = 0.5f + 0.5f * c;
                    juce::Path w;
                    w.addPieSegment (x - r, y - r, r * 2.0f, r * 2.0f, a0, a1 + 0.01f, 0.0f);
                    g.setColour ((s > 0.5f ? juce::Colours::white : juce::Colours::black)
                                     .withAlpha (std::abs (s - 0.5f) * 0.55f));
                    g.fillPath (w);
                }

                // machining rings
                juce::Random rng (0x5eed + (juce::int64) (R * 10.0f));
                for (float rr = r * 0.12f; rr < r; rr += juce::jmax (0.9f, r * 0.035f))
                {
                    g.setColour ((rng.nextBool() ? juce::Colours::white : juce::Colours::black)
                                     .withAlpha (0.03f + 0.04f * rng.nextFloat()));
                    g.drawEllipse (x - rr, y - rr, rr * 2.0f, rr * 2.0f, 0.7f);
                }

                // chamfered edge
                juce::ColourGradient chamfer (juce::Colours::white.withAlpha (0.7f), x, y - r,
                                              juce::Colours::black.withAlpha (0.6f), x, y + r, false);
                g.setGradientFill (chamfer);
                g.drawEllipse (x - r + 0.6f, y - r + 0.6f, r * 2.0f - 1.2f, r * 2.0f - 1.2f,
                               juce::jmax (1.0f, r * 0.04f));
                g.setColour (juce::Colours::black.withAlpha (0.6f));
                g.drawEllipse (x - r, y - r, r * 2.0f, r * 2.0f, 0.8f);
            }

            void drawCapPointer (juce::Graphics& g, float angle) const
            {
                // an engraved line: dark groove with a bright lower lip
                const float r = capRadius();
                const float w = juce::jmax (1.4f, R * 0.035f);
                // The light line lies 0.8 lower and is drawn first, so the dark one leaves just
                // its lower edge showing. Both start at 0.30 of the cap's radius and so leave the
                // centre free.
                g.setColour (juce::Colours::white.withAlpha (0.55f));
                radialLine (g, x, y + 0.8f, r * 0.30f, r * 0.90f, angle, w);
                g.setColour (juce::Colour (0xff141416));
                radialLine (g, x, y, r * 0.30f, r * 0.90f, angle, w);
            }
        };

        //======================================================================
        // Pointer angles of a stepped or marked knob: linear between the
        // printed marks, which the hot-spot rows define.
        template <size_t N>
        std::vector<float> markAngles (PG::Point centre, const std::array<PG::HotSpot, N>& spots)
        {
            std::vector<float> a;
            for (const auto& s : spots)
                a.push_back (PG::angleTo (centre, s));
            return a;
        }

        // Spreads the frames evenly over the gaps between marks, not over the total angle, so
        // unevenly spaced marks are still met exactly. With 11 marks and 161 frames each gap takes
        // 16 frames, and frame 8 points halfway between the first two marks. With as many frames
        // as marks, frame i is mark i. There must be at least one mark.
        float angleAt (const std::vector<float>& marks, int frame, int frames)
        {
            // A single mark has no gap to interpolate in, and a single frame would divide by zero
            // below.
            if (marks.size() == 1 || frames <= 1)
                return marks.front();
            const float pos = (float) frame * (float) (marks.size() - 1) / (float) (frames - 1);
            // The last frame gives pos = marks.size() - 1. Limiting i to the last gap makes the
            // fraction 1 there and yields the final mark, where reading i + 1 would otherwise run
            // past the end.
            const int i = juce::jlimit (0, (int) marks.size() - 2, (int) pos);
            return marks[(size_t) i] + (marks[(size_t) i + 1] - marks[(size_t) i]) * (pos - (float) i);
        }

        // The panel draws a big knob's frames scaled to the knob's width, so the
        // pointer's centre in the frame is the hit-circle centre scaled back.
        template <size_t N>
        Output bigKnob (const juce::String& file, const PG::Rect& r, int frameWidth, int frameHeight,
                        const std::array<PG::HotSpot, N>& spots, int frames)
        {
            const auto c = PG::bigKnobCentre (r);
            const auto marks = markAngles (c, spots);
            // The scale comes from the width alone and applies to both axes, so a frame must keep
            // the proportions of the knob's rectangle. The radius of 76 is in panel pixels, inside
            // the scale ticks that start at 84 or 86.
            const float scale = (float) frameWidth / (float) r.w;
            const SkirtedKnob knob (frameWidth, frameHeight, (c.x - (float) r.x) * scale, (c.y - (float) r.y) * scale,
                                    76.0f * scale);
            // The callback holds knob and marks by reference, so it has to be used up within the
            // strip call and must not be kept.
            return { file,
                     strip (frameWidth, frameHeight, frames,
                            [&] (juce::Graphics& g, int i) { knob.draw (g, angleAt (marks, i, frames)); }) };
        }

        Output smallKnob (const juce::String& file, int fw, int fh, float radius, int frames)
        {
            // The knob sits in the middle of its frame. Dividing by frames - 1 puts the last frame
            // at +135 degrees and needs at least two frames; with 101 the step is 2.7 degrees and
            // frame 50 points straight up.
            const SkirtedKnob knob (fw, fh, (float) fw * 0.5f, (float) fh * 0.5f, radius);
            return { file,
                     strip (fw, fh, frames,
                            [&] (juce::Graphics& g, int i) {
                                knob.draw (
                                    g, juce::degreesToRadians (-135.0f + 270.0f * (float) i / (float) (frames - 1)));
                            }) };
        }

        //======================================================================
        // Slotted screw in a countersunk hole, with a paint dot marking the
        // pointer end of the slot. An optional coloured collar marks the SC mode.
        void screw (juce::Graphics& g, float cx, float cy, float r, float angle, juce::Colour collar)
        {
            // the hole in the panel
            const float hole = r + juce::jmax (1.5f, r * 0.16f);
            if (! collar.isTransparent())
            {
                // The collar is a full disc drawn before the hole, which then covers all but a
                // ring 0.14 r wide. For r = 15 the hole has a radius of 17.4 and the collar 19.5,
                // and the frame has to leave room for that.
                const float cr = hole + r * 0.14f;
                g.setColour (collar.withAlpha (0.9f));
                g.fillPath (circle (cx, cy, cr));
                g.setColour (juce::Colours::black.withAlpha (0.5f));
                g.drawEllipse (cx - cr, cy - cr, cr * 2.0f, cr * 2.0f, 0.8f);
            }
            // Dark above and lighter below is the reverse of a raised surface under light from the
            // top, so the hole looks sunk into the panel.
            juce::ColourGradient holeShade (juce::Colour (0xff050506), cx, cy - hole, juce::Colour (0xff3a3b3e), cx,
                                            cy + hole, false);
            g.setGradientFill (holeShade);
            g.fillPath (circle (cx, cy, hole));

            // domed nickel head
            softShadow (g, circle (cx, cy, r), juce::Colours::black.withAlpha (0.8f), 2, { 0, 1 });
            g.setGradientFill (domeGradient (cx, cy, r, juce::Colour (0xff9a9da2), 0.9f, 0.7f));
            g.fillPath (circle (cx, cy, r));
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.drawEllipse (cx - r, cy - r, r * 2.0f, r * 2.0f, 0.8f);

            // the slot: dark, with a thin lit edge on the wall that faces the light
            const float len = r * 0.86f, w = juce::jmax (2.2f, r * 0.2f);
            const auto a = polar (cx, cy, len, angle), b = polar (cx, cy, len, angle + pi);
            // This vector stands at right angles to the slot and is flipped when it points up. At
            // 90 degrees it is (0, 1) and stays; at -90 it is (0, -1) and becomes (0, 1). The
            // light copy of the slot is shifted along it and shows on the lower wall.
            juce::Point<float> down (std::cos (angle), std::sin (angle));
            if (down.y < 0.0f || (down.y == 0.0f && down.x < 0.0f))
                down = -down;
            juce::Path p;
            p.addLineSegment ({ b, a }, w);
            g.setColour (juce::Colours::white.withAlpha (0.55f));
            g.fillPath (p, juce::AffineTransform::translation (down * 0.9f));
            g.setColour (juce::Colour (0xff141517));
            g.fillPath (p);
            juce::ColourGradient inside (juce::Colours::black, cx - down.x * w, cy - down.y * w,
                                         juce::Colour (0xff3a3b3e), cx + down.x * w * 0.5f, cy + down.y * w * 0.5f,
                                         false);
            g.setGradientFill (inside);
            // Shrinking the path by 2 percent about the screw's centre leaves a thin border of the
            // flat slot colour around the gradient.
            g.fillPath (p, juce::AffineTransform::scale (0.98f, 0.98f, cx, cy));

            // paint dot at the pointer end
            const auto dot = polar (cx, cy, r * 0.62f, angle + 0.0f);
            // The slot looks the same after half a turn, so the dot is what tells the two ends
            // apart. It sits beside the slot, on the clockwise side, and turns with the angle.
            const auto side = polar (dot.x, dot.y, w * 0.9f, angle + pi * 0.5f);
            const float dr = juce::jmax (1.2f, r * 0.11f);
            g.setColour (colours::legend);
            g.fillEllipse (side.x - dr, side.y - dr, dr * 2.0f, dr * 2.0f);
        }

        // Turns one screw through the 270-degree travel. With 81 frames the step is 3.375 degrees
        // and frame 40 points straight up; fewer than two frames would divide by zero.
        Output screwStrip (const juce::String& file, int size, float cx, float cy, float r, int frames,
                           juce::Colour collar)
        {
            return { file,
                     strip (size, size, frames,
                            [&] (juce::Graphics& g, int i) {
                                screw (g, cx, cy, r,
                                       juce::degreesToRadians (-135.0f + 270.0f * (float) i / (float) (frames - 1)),
                                       collar);
                            }) };
        }
    }

    Outputs renderKnobStrips()
    {
        // What a strip shows follows from the PanelGeometry rectangle and hot spots passed in, not
        // from its file name: the file ending in K1_mix holds the release knob and K3_release the
        // PRO WIN knob. The release knob gets 161 frames for a smooth turn, while the other four
        // have one frame for each printed mark.
        Outputs out;
        out.push_back (bigKnob ("K417_K1_mix.png", PG::releaseKnob, 276, 328, PG::rlsHotspots, 161));
        out.push_back (bigKnob ("K417_K2_out.png", PG::outputKnob, 278, 328, PG::outHotspots, 11));
        out.push_back (bigKnob ("K417_K3_release.png", PG::proWinKnob, 276, 328, PG::pwinHotspots, 6));
        out.push_back (bigKnob ("K417_K4_ratio.png", PG::ratioKnob, 299, 328, PG::ratioHotspots, 6));
        out.push_back (bigKnob ("K417_K5_threshold.png", PG::vthKnob, 278, 326, PG::vthHotspots, 8));

        out.push_back (smallKnob ("K417_Kin.png", 54, 54, 21.0f, 101));
        out.push_back (smallKnob ("K417_Kout.png", 54, 53, 21.0f, 101));
        out.push_back (smallKnob ("K417_KVU_speed.png", 45, 45, 16.5f, 101));
        return out;
    }

    Outputs renderScrews()
    {
        Outputs out;
        // A transparent collar makes screw skip the collar altogether.
        out.push_back (screwStrip ("K417_Kscrw_sc.png", 37, 18.5f, 18.5f, 14.5f, 81, juce::Colours::transparentBlack));
        out.push_back (
            screwStrip ("K417_Kscrw_link.png", 38, 19.0f, 19.0f, 14.5f, 81, juce::Colours::transparentBlack));
        // the SC screw sits in the upper part of its 73 x 110 knob, where its hit circle is
        out.push_back (screwStrip ("K417_Kscrw_SC_FF.png", 73, 36.5f, 27.5f, 15.0f, 81, colours::feedForward));
        // The FF and FB strips differ in the collar's colour alone. Centre, radius and frame count
        // have to stay equal, or the screw would jump when one strip replaces the other.
        out.push_back (screwStrip ("K417_Kscrw_SC_FB.png", 73, 36.5f, 27.5f, 15.0f, 81, colours::feedBack));
        return out;
    }
}
