/*
 * Paints the plugin's button caps, lever switches and pilot lamp as strips of frames, one frame
 * per state, and returns them paired with their file names. renderSwitches lists the strips, and
 * each callback given to strip paints the frame whose index it receives, in coordinates that start
 * at that frame's own corner. Buttons are built in two layers: keyCap lays down the body, then
 * glowingShape prints a path on it, either text from textPath or a drawn symbol. Levers and the
 * lamp are painted from back to front, so the order of the fills decides what covers what. The
 * helpers share nothing but constant colours.
 */
#include "Switches.h"

namespace art
{
    namespace
    {
        constexpr float pi = juce::MathConstants<float>::pi;

        // The cap's body runs from the lighter tone at the top to the darker one at the bottom,
        // which makes it look raised under light from above.
        const juce::Colour capTop { 0xff3c3e43 };
        const juce::Colour capBottom { 0xff232428 };
        const juce::Colour unlitInk { 0xff8e8a80 };
        const juce::Colour bypassRed { 0xffff4a3a };

        //======================================================================
        // Top-bar key caps. Lit legends glow in their colour; unlit ones are
        // printed in a dim warm grey.
        void keyCap (juce::Graphics& g, juce::Rectangle<float> r, bool lit, juce::Colour litColour)
        {
            // Insets the cap by 2 pixels on each side, so a 60 by 38 frame holds a 56 by 34 cap.
            // The margin gives the shadow and the outer half of the outline somewhere to fall.
            r = r.reduced (2.0f, 2.0f);
            const float corner = 4.0f;
            juce::Path shape;
            shape.addRoundedRectangle (r, corner);
            // Has to come before the body: the opaque fill then covers the inner part of the
            // shadow and leaves a soft edge around the cap.
            softShadow (g, shape, juce::Colours::black.withAlpha (0.8f), 2, { 0, 1 });

            // These are copies, so the tinting below leaves the shared constants alone for the
            // next cap.
            auto top = capTop, bottom = capBottom;
            if (lit)
            {
                // A lit cap takes on just a trace of its colour, 8 percent at the top and 5 at the
                // bottom, as if the legend's light spilled onto it. Stronger tints would compete
                // with the legend.
                top = top.interpolatedWith (litColour, 0.08f).brighter (0.05f);
                bottom = bottom.interpolatedWith (litColour, 0.05f);
            }
            // Both gradient points have the same x, so the colour changes with height alone and
            // caps of any width shade alike.
            juce::ColourGradient cg (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false);
            g.setGradientFill (cg);
            g.fillPath (shape);

            g.setColour (juce::Colours::white.withAlpha (0.16f));
            // A highlight just inside the top edge. It stops one corner radius short at each end
            // to stay on the straight part: on a 60 wide frame it runs from x = 6 to 54.
            g.drawHorizontalLine ((int) r.getY() + 1, r.getX() + corner, r.getRight() - corner);
            g.setColour (juce::Colours::black.withAlpha (0.85f));
            g.strokePath (shape, juce::PathStrokeType (1.0f));
        }

        // Returns the text as an outline centred on cx, with its capitals centred on cy. Being a
        // path, it can be glowed, filled and merged with symbols exactly like a drawn shape.
        juce::Path textPath (const juce::String& s, const juce::Font& font, float cx, float cy)
        {
            juce::GlyphArrangement ga;
            // Laid out with the baseline at y = 0, so the vertical shift applied below is simply
            // where the baseline ends up.
            ga.addLineOfText (font, s, 0.0f, 0.0f);
            const auto box = ga.getBoundingBox (0, -1, false);
            juce::Path p;
            ga.createPath (p);
            // Takes capital height as 0.72 of the ascent. With an ascent of 20 that is 14.4, so
            // the baseline sits 7.2 below cy.
            const float capHeight = font.getAscent() * 0.72f;
            // Subtracting the box's own x removes any offset before the first glyph; without it
            // the text would sit off centre. The vertical shift uses the font rather than the box,
            // so different words in one font share a baseline.
            p.applyTransform (
                juce::AffineTransform::translation (cx - box.getWidth() * 0.5f - box.getX(), cy + capHeight * 0.5f));
            return p;
        }

        // Prints a path as lit or unlit. Each branch must leave the wanted colour set in g,
        // because the fill after them is shared.
        void glowingShape (juce::Graphics& g, const juce::Path& p, bool lit, juce::Colour litColour,
                           juce::Colour unlitColour = unlitInk)
        {
            if (lit)
            {
                // A shadow with no offset, in the lit colour, spreads evenly around the shape and
                // reads as a glow. The shape itself is then filled in a brighter tone so it stands
                // out from its halo.
                softShadow (g, p, litColour.withAlpha (0.9f), 4, { 0, 0 });
                g.setColour (litColour.brighter (0.35f));
            }
            else
            {
                g.setColour (juce::Colours::black.withAlpha (0.6f));
                // A dark copy one pixel higher shows along the upper edges once the main fill is
                // on top, so the unlit legend looks pressed into the cap.
                g.fillPath (p, juce::AffineTransform::translation (0.0f, -1.0f));
                g.setColour (unlitColour);
            }
            g.fillPath (p);
        }

        void capLegend (juce::Graphics& g, const juce::String& s, const juce::Font& font, float cx, float cy, bool lit,
                        juce::Colour litColour, juce::Colour unlitColour = unlitInk)
        {
            glowingShape (g, textPath (s, font, cx, cy), lit, litColour, unlitColour);
        }

        // Builds a two-frame button, unlit in frame 0 and lit in frame 1. The height is fixed at
        // 38, hence the text centre at 19. The callback captures the parameters by reference, so
        // it has to run before this function returns.
        Output textButton (const juce::String& file, int w, const juce::String& legend, float size,
                           juce::Colour litColour)
        {
            return { file,
                     strip (w, 38, 2,
                            [&] (juce::Graphics& g, int i)
                            {
                                keyCap (g, { 0.0f, 0.0f, (float) w, 38.0f }, i == 1, litColour);
                                capLegend (g, legend, condBold (size, 0.12f), (float) w * 0.5f, 19.0f, i == 1,
                                           litColour);
                            }) };
        }

        // A name and its value on one line, e.g. "OS 2": the name printed, the
        // value lit when the function is on.
        void namedValueCap (juce::Graphics& g, int w, const juce::String& name, const juce::String& value, bool lit,
                            juce::Colour litColour)
        {
            keyCap (g, { 0.0f, 0.0f, (float) w, 38.0f }, lit, litColour);
            const auto nameFont = cond (14.0f, 0.06f), valueFont = condBold (15.0f, 0.08f);
            // Both widths are measured first so that the pair can be centred as a unit.
            const float gap = 4.0f, nw = textWidth (name, nameFont), vw = textWidth (value, valueFont);
            // With w = 47, a name of 14 and a value of 10, x0 is (47 - 28) / 2 = 9.5, which puts
            // the text centres at 16.5 and 32.5. Nothing shrinks the text: a pair wider than w
            // makes x0 negative and runs over both edges.
            const float x0 = ((float) w - (nw + gap + vw)) * 0.5f;
            // The name is passed as unlit whatever the state, so only the value shows that the
            // function is on. capLegend wants centres, hence the half widths.
            capLegend (g, name, nameFont, x0 + nw * 0.5f, 19.0f, false, litColour);
            capLegend (g, value, valueFont, x0 + nw + gap + vw * 0.5f, 19.0f, lit, litColour);
        }

        juce::Path arrowPath (float x1, float x2, float cy, float head)
        {
            juce::Path p;
            // The tip lies at x2 and the shaft is 2 thick. A head of 6 gives an arrowhead 6 long
            // and 8.4 wide.
            p.addArrow ({ x1, cy, x2, cy }, 2.0f, head * 1.4f, head);
            return p;
        }

        //======================================================================
        // Bat-handle lever switch seen from the front: knurled washer, hex nut,
        // chrome bushing and a lever thrown to one side.
        void leverSwitch (juce::Graphics& g, float cx, float cy, float s, float angle)
        {
            // washer and nut stay put
            const float washer = 24.0f * s, nut = 16.5f * s, bushing = 9.5f * s;
            // Blur and drop scale with s, and the added 1 keeps them from rounding to nothing on
            // small switches. At s = 0.52 the blur is 2 + 1 = 3 and the drop is also 3.
            softShadow (g, circle (cx, cy, washer), juce::Colours::black.withAlpha (0.6f),
                        juce::roundToInt (4.0f * s) + 1, { 1, juce::roundToInt (3.0f * s) + 1 });
            g.setGradientFill (domeGradient (cx, cy, washer, juce::Colour (0xff7f8287), 0.6f, 0.8f));
            g.fillPath (circle (cx, cy, washer));
            for (int i = 0; i < 48; ++i)
            {
                // The 48 knurl marks are 7.5 degrees apart. They cover only the washer's rim, so
                // the nut drawn later leaves them visible.
                const float a = 2.0f * pi * (float) i / 48.0f;
                g.setColour (juce::Colours::black.withAlpha (0.25f));
                radialLine (g, cx, cy, washer - 2.5f * s, washer - 0.5f, a, 0.8f);
            }
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawEllipse (cx - washer, cy - washer, washer * 2.0f, washer * 2.0f, 0.8f);

            juce::Path hex;
            for (int i = 0; i < 6; ++i)
            {
                // Corners start at 30 degrees and step by 60. The facet loop below must use the
                // same start angle, or the shading would not line up with the nut's outline.
                const auto p = polar (cx, cy, nut, pi / 6.0f + (float) i * pi / 3.0f);
                if (i == 0)
                    hex.startNewSubPath (p);
                else
                    hex.lineTo (p);
            }
            hex.closeSubPath();
            softShadow (g, hex, juce::Colours::black.withAlpha (0.6f), 2, { 0, 1 });
            g.setGradientFill (domeGradient (cx, cy, nut, juce::Colour (0xffb2b5ba), 0.5f, 0.9f));
            g.fillPath (hex);
            // facets: each face shaded by how it faces the light
            for (int i = 0; i < 6; ++i)
            {
                const float a = pi / 6.0f + (float) i * pi / 3.0f;
                const auto p1 = polar (cx, cy, nut, a), p2 = polar (cx, cy, nut, a + pi / 3.0f);
                // The inner ring at 0.78 of the nut's radius makes each face a narrow band. It
                // lies at 12.87 * s, outside the bushing's 9.5 * s, so the bands stay visible when
                // the bushing covers the middle.
                const auto q1 = polar (cx, cy, nut * 0.78f, a), q2 = polar (cx, cy, nut * 0.78f, a + pi / 3.0f);
                juce::Path face;
                face.startNewSubPath (p1);
                face.lineTo (p2);
                face.lineTo (q2);
                face.lineTo (q1);
                face.closeSubPath();
                // Here a + pi / 6 is the middle of the face, and the 0.35 radians turn the light
                // about 20 degrees off the zero direction. The last face, with its middle at 360
                // degrees, gets cos 20 = 0.94 and so white at alpha 0.28; the opposite face gets
                // the same amount of black.
                const float lit = std::cos (a + pi / 6.0f + 0.35f);
                g.setColour ((lit > 0 ? juce::Colours::white : juce::Colours::black).withAlpha (std::abs (lit) * 0.3f));
                g.fillPath (face);
            }
            g.setColour (juce::Colours::black.withAlpha (0.7f));
            g.strokePath (hex, juce::PathStrokeType (0.8f));

            g.setGradientFill (domeGradient (cx, cy, bushing, juce::Colour (0xffc9ccd0), 0.6f, 1.0f));
            g.fillPath (circle (cx, cy, bushing));
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawEllipse (cx - bushing, cy - bushing, bushing * 2.0f, bushing * 2.0f, 0.8f);

            // the lever: a chrome bat handle, slender at the pivot and
            // broadening to a rounded end
            const float length = 52.0f * s, baseW = 6.0f * s, endW = 11.5f * s;
            const juce::Point<float> c (cx, cy);
            // dir is a unit vector along the handle and perp is the same vector turned by a right
            // angle, so every point of the lever can be given as a distance along it and a
            // distance across it.
            const auto dir = polar (0.0f, 0.0f, 1.0f, angle);
            const juce::Point<float> perp (-dir.y, dir.x);
            // Pulled back by the radius of the rounded end so the tip lands exactly at length. At
            // s = 1 the centre is 46.25 from the pivot and the radius is 5.75, together 52.
            const auto endCentre = c + dir * (length - endW * 0.5f);
            juce::Path lever;
            lever.startNewSubPath (c + perp * (baseW * 0.5f));
            lever.lineTo (endCentre + perp * (endW * 0.5f));
            // Continues the outline from the +perp edge around the tip to the -perp edge. JUCE
            // measures arc angles clockwise from twelve o'clock, so polar has to use the same
            // convention for the arc to meet the straight sides.
            lever.addCentredArc (endCentre.x, endCentre.y, endW * 0.5f, endW * 0.5f, 0.0f, angle + pi * 0.5f,
                                 angle - pi * 0.5f);
            lever.lineTo (c - perp * (baseW * 0.5f));
            lever.closeSubPath();

            // Dropped further than the washer's shadow, so the handle seems to stand above the
            // plate. It also falls on the washer and nut, which is why they are painted first.
            softShadow (g, lever, juce::Colours::black.withAlpha (0.6f), juce::roundToInt (3.0f * s) + 1,
                        { juce::roundToInt (5.0f * s), juce::roundToInt (9.0f * s) });

            // cylindrical shading across the handle, lit from above left
            const auto a1 = endCentre + perp * (endW * 0.5f), b1 = endCentre - perp * (endW * 0.5f);
            // perp points down for one throw and up for the other. Swapping the ends makes the
            // gradient start at the upper edge in both.
            const bool flip = perp.y > 0.0f; // keep the bright side towards the light
            juce::ColourGradient rod (juce::Colour (0xff4c4f54), (flip ? b1 : a1).x, (flip ? b1 : a1).y,
                                      juce::Colour (0xff2a2c2f), (flip ? a1 : b1).x, (flip ? a1 : b1).y, false);
            // The stops run across the widest part of the handle. At the pivot, 6 of those 11.5
            // units remain, so the root shows only the stretch from about 0.24 to 0.76 and loses
            // the dark edges.
            rod.addColour (0.25, juce::Colour (0xfff4f6f8));
            rod.addColour (0.5, juce::Colour (0xffb4b7bc));
            rod.addColour (0.8, juce::Colour (0xff5b5e63));
            g.setGradientFill (rod);
            g.fillPath (lever);
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.strokePath (lever, juce::PathStrokeType (0.8f));

            // the rounded end catches the light
            const float hl = endW * 0.28f;
            const auto spot =
                endCentre + perp * (flip ? endW * 0.18f : -endW * 0.18f) - juce::Point<float> (0.0f, endW * 0.1f);
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            g.fillEllipse (spot.x - hl * 0.5f, spot.y - hl * 0.5f, hl, hl);

            // pivot collar over the lever's root
            const float collar = 5.0f * s;
            // Must follow the lever: its radius of 5 * s covers the handle's square-cut root,
            // which is 3 * s to either side of the pivot.
            g.setGradientFill (domeGradient (cx, cy, collar, juce::Colour (0xffd3d6da), 0.6f, 1.0f));
            g.fillPath (circle (cx, cy, collar));
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.drawEllipse (cx - collar, cy - collar, collar * 2.0f, collar * 2.0f, 0.7f);
        }

        // Makes both throws from one drawing: frame 0 has the lever at -70 degrees and frame 1 at
        // +70. The pivot (cx, cy) is the same in both, so nothing but the handle and its shadow
        // moves when the frame changes.
        Output leverStrip (const juce::String& file, int w, int h, float cx, float cy, float scale)
        {
            return { file,
                     strip (w, h, 2,
                            [&] (juce::Graphics& g, int i)
                            { leverSwitch (g, cx, cy, scale, juce::degreesToRadians (i == 0 ? -70.0f : 70.0f)); }) };
        }

        //======================================================================
        // Jewelled pilot lamp in a chrome bezel.
        void pilotLamp (juce::Graphics& g, float cx, float cy, bool lit)
        {
            // Radii are fixed in pixels, unlike the lever's, so the lamp does not scale with its
            // frame.
            const float bezel = 30.0f, lens = 21.0f;
            // The halo goes down before the bezel, which hides its middle and leaves light showing
            // around the rim.
            if (lit)
                glow (g, cx, cy, 56.0f, juce::Colour (0xffff3b1e).withAlpha (0.2f));

            softShadow (g, circle (cx, cy, bezel), juce::Colours::black.withAlpha (0.65f), 6, { 2, 5 });
            g.setGradientFill (domeGradient (cx, cy, bezel, juce::Colour (0xffa6a9ae), 0.8f, 0.9f));
            g.fillPath (circle (cx, cy, bezel));
            for (int i = 0; i < 60; ++i)
            {
                const float a = 2.0f * pi * (float) i / 60.0f;
                // l runs from 0 to 1 and peaks where the rim faces the light, so the marks vary
                // from alpha 0.10 to 0.22. Alternating black and white makes them read as ridges
                // and grooves.
                const float l = 0.5f + 0.5f * std::cos (a + 0.35f);
                g.setColour ((i % 2 == 0 ? juce::Colours::black : juce::Colours::white).withAlpha (0.10f + 0.12f * l));
                radialLine (g, cx, cy, bezel - 4.0f, bezel - 0.6f, a, 1.2f);
            }
            g.setColour (juce::Colours::black.withAlpha (0.7f));
            g.drawEllipse (cx - bezel, cy - bezel, bezel * 2.0f, bezel * 2.0f, 1.0f);

            // inner chamfer into the lens
            juce::ColourGradient chamfer (juce::Colour (0xff2a2b2e), cx, cy - lens - 4.0f, juce::Colour (0xffe6e8ea),
                                          cx, cy + lens + 4.0f, false);
            g.setGradientFill (chamfer);
            // Dark at the top and pale at the bottom, the reverse of a raised surface, so the ring
            // looks sunk. The lens covers all but its outer 3.5 pixels.
            g.fillPath (circle (cx, cy, lens + 3.5f));

            if (lit)
            {
                // The second point sets the radius of the radial gradient: 24 across and 12.4 down
                // give about 27 pixels. The orange stop at 0.3 is thus about 8 pixels from the hot
                // centre and the red one at 0.65 about 17.5.
                juce::ColourGradient core (juce::Colour (0xfffff1da), cx - 3.0f, cy - 4.0f, juce::Colour (0xffb3140a),
                                           cx + lens, cy + lens * 0.4f, true);
                core.addColour (0.3, juce::Colour (0xffff8a4a));
                core.addColour (0.65, juce::Colour (0xffe8301a));
                g.setGradientFill (core);
            }
            else
            {
                juce::ColourGradient core (juce::Colour (0xff5a0f0a), cx - 4.0f, cy - 6.0f, juce::Colour (0xff180302),
                                           cx + lens, cy + lens * 0.5f, true);
                g.setGradientFill (core);
            }
            // Fills with whichever gradient the branch above set. The graphics context keeps its
            // own copy, so it does not matter that core has gone out of scope.
            g.fillPath (circle (cx, cy, lens));

            // cut facets of the jewel
            const int facets = 12;
            for (int i = 0; i < facets; ++i)
            {
                const float a0 = 2.0f * pi * (float) i / (float) facets, a1 = a0 + 2.0f * pi / (float) facets;
                juce::Path f;
                // Each facet is a triangle with its base corners on the rim and its point on the
                // inner ring, halfway through its 30 degrees. The wedges left between neighbours
                // show the plain lens and complete the cut pattern.
                f.startNewSubPath (polar (cx, cy, lens * 0.42f, (a0 + a1) * 0.5f));
                f.lineTo (polar (cx, cy, lens, a0));
                f.lineTo (polar (cx, cy, lens, a1));
                f.closeSubPath();
                // For the first facet the middle is 15 degrees, or 0.26 radians, so l is cos 0.61
                // = 0.82. That gives white at alpha 0.11 when lit and 0.18 when unlit; the
                // contrast is lower when lit so the glow is not broken up.
                const float l = std::cos ((a0 + a1) * 0.5f + 0.35f);
                g.setColour ((l > 0 ? juce::Colours::white : juce::Colours::black)
                                 .withAlpha (std::abs (l) * (lit ? 0.14f : 0.22f)));
                g.fillPath (f);
            }
            juce::Path table;
            for (int i = 0; i < facets; ++i)
            {
                // The half step puts the corners of the flat centre on the points of the facets.
                // Change the 0.42 here and in the loop above together, or they come apart.
                const auto p = polar (cx, cy, lens * 0.42f, 2.0f * pi * ((float) i + 0.5f) / (float) facets);
                if (i == 0)
                    table.startNewSubPath (p);
                else
                    table.lineTo (p);
            }
            table.closeSubPath();
            g.setColour (juce::Colours::white.withAlpha (lit ? 0.18f : 0.06f));
            g.fillPath (table);

            // specular highlight from the light above left
            juce::ColourGradient spec (juce::Colours::white.withAlpha (0.75f), cx - lens * 0.35f, cy - lens * 0.5f,
                                       juce::Colours::transparentWhite, cx - lens * 0.35f, cy - lens * 0.05f, true);
            // The gradient fades out 9.45 pixels from its centre, a little beyond the ellipse's
            // half width of 8.4, so the highlight is nearly gone at its sides.
            g.setGradientFill (spec);
            g.fillEllipse (cx - lens * 0.75f, cy - lens * 0.85f, lens * 0.8f, lens * 0.55f);
            // The outline comes last to tidy the edge, where the facets' straight bases leave
            // slivers of the round lens.
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawEllipse (cx - lens, cy - lens, lens * 2.0f, lens * 2.0f, 1.0f);
        }
    }

    Outputs renderSwitches()
    {
        Outputs out;
        const auto amber = colours::amber;

        // This cap lights red, while the other key caps in the list light amber.
        out.push_back (textButton ("ICON_bypass.png", 60, "BYPASS", 14.5f, bypassRed));
        out.push_back (
            { "ICON_phase.png",
              strip (60, 38, 2,
                     [&] (juce::Graphics& g, int i)
                     {
                         keyCap (g, { 0.0f, 0.0f, 60.0f, 38.0f }, i == 1, amber);
                         // the phase symbol: a circle struck through
                         juce::Path p;
                         p.addEllipse (30.0f - 8.0f, 19.0f - 8.0f, 16.0f, 16.0f);
                         // Turns the circle into its own 2.2 wide outline, so that the fill in
                         // glowingShape gives a ring and not a disc. JUCE allows the source and
                         // the result to be the same path.
                         juce::PathStrokeType (2.2f).createStrokedPath (p, p);
                         juce::Path bar;
                         bar.addLineSegment ({ 30.0f - 9.5f, 19.0f + 9.5f, 30.0f + 9.5f, 19.0f - 9.5f }, 2.2f);
                         // Merged into one path so that ring and bar share a single glow; drawn
                         // separately, the bar's halo would fall over the ring.
                         p.addPath (bar);
                         glowingShape (g, p, i == 1, amber);
                     }) });

        // Frame 0 reads INT with the value unlit, frame 1 reads EXT with it lit.
        out.push_back ({ "ICON_03_sidechain.png",
                         strip (58, 38, 2,
                                [&] (juce::Graphics& g, int i)
                                { namedValueCap (g, 58, "SC", i == 0 ? "INT" : "EXT", i == 1, amber); }) });

        out.push_back ({ "ICON_os.png",
                         strip (47, 38, 4,
                                [&] (juce::Graphics& g, int i) {
                                    // The frame index is itself the value shown: OFF, 1, 2, 3.
                                    // Both arms are made juce::String because a literal and an int
                                    // have no common type.
                                    namedValueCap (g, 47, "OS", i == 0 ? juce::String ("OFF") : juce::String (i), i > 0,
                                                   amber);
                                }) });

        out.push_back ({ "ICON_noise.png",
                         strip (89, 38, 3,
                                [&] (juce::Graphics& g, int i)
                                {
                                    // Indexed by frame, so this needs one entry for each of the
                                    // strip's 3 frames. HALF and FULL are both lit.
                                    const char* names[] = { "OFF", "HALF", "FULL" };
                                    namedValueCap (g, 89, "NOISE", names[i], i > 0, amber);
                                }) });

        out.push_back ({ "ICON_state_switch.png",
                         strip (96, 38, 2,
                                [&] (juce::Graphics& g, int i)
                                {
                                    // The cap is lit in both frames because one of the two letters
                                    // is on in either; the frame just chooses which.
                                    keyCap (g, { 0.0f, 0.0f, 96.0f, 38.0f }, true, amber);
                                    g.setColour (juce::Colours::black.withAlpha (0.7f));
                                    // A dark line centred on x = 48 with a pale one beside it
                                    // looks like a groove dividing the cap. The letters sit 23
                                    // pixels to either side of that centre.
                                    g.fillRect (47.5f, 7.0f, 1.0f, 24.0f);
                                    g.setColour (juce::Colours::white.withAlpha (0.08f));
                                    g.fillRect (48.5f, 7.0f, 1.0f, 24.0f);
                                    capLegend (g, "A", condBold (19.0f), 25.0f, 19.0f, i == 0, amber);
                                    capLegend (g, "B", condBold (19.0f), 71.0f, 19.0f, i == 1, amber);
                                }) });

        out.push_back ({ "ICON_state_copy.png",
                         strip (64, 38, 4,
                                [&] (juce::Graphics& g, int i)
                                {
                                    // Two facts are packed into the index: frames 0 and 1 are A to
                                    // B, unlit then lit, and frames 2 and 3 are B to A in the same
                                    // order.
                                    const bool lit = (i % 2) == 1, aToB = i < 2;
                                    keyCap (g, { 0.0f, 0.0f, 64.0f, 38.0f }, lit, amber);
                                    // The arrow points right in all four frames, so the direction
                                    // is shown by swapping the letters around it.
                                    juce::Path p = textPath (aToB ? "A" : "B", condBold (15.0f), 15.0f, 19.0f);
                                    p.addPath (textPath (aToB ? "B" : "A", condBold (15.0f), 49.0f, 19.0f));
                                    p.addPath (arrowPath (23.0f, 41.0f, 19.0f, 6.0f));
                                    glowingShape (g, p, lit, amber);
                                }) });

        out.push_back ({ "ICON_menu.png",
                         strip (46, 38, 2,
                                [&] (juce::Graphics& g, int i)
                                {
                                    keyCap (g, { 0.0f, 0.0f, 46.0f, 38.0f }, i == 1, amber);
                                    juce::Path p;
                                    // Bars centred on y = 13, 19 and 25; the 1.1 is half a bar's
                                    // height.
                                    for (int k = -1; k <= 1; ++k)
                                        p.addRoundedRectangle (13.0f, 19.0f + (float) k * 6.0f - 1.1f, 20.0f, 2.2f,
                                                               1.1f);
                                    glowingShape (g, p, i == 1, amber);
                                }) });

        for (bool left : { true, false })
            out.push_back ({ left ? "ICON_07_arrow_LEFT.png" : "ICON_09_arrow_RIGHT.png",
                             strip (22, 38, 2,
                                    [&] (juce::Graphics& g, int i)
                                    {
                                        keyCap (g, { 0.0f, 0.0f, 22.0f, 38.0f }, i == 1, amber);
                                        juce::Path p;
                                        // d mirrors the triangle about x = 11. For left the tip is
                                        // at 7 and the base at 14; for right they are at 15 and 8.
                                        const float d = left ? -1.0f : 1.0f;
                                        p.addTriangle (11.0f + d * 4.0f, 19.0f, 11.0f - d * 3.0f, 13.0f,
                                                       11.0f - d * 3.0f, 25.0f);
                                        glowingShape (g, p, i == 1, amber);
                                    }) });

        out.push_back (textButton ("ICON_match.png", 89, "MATCH", 15.0f, amber));
        out.push_back ({ "ICON_match_mode.png",
                         strip (120, 38, 2,
                                [&] (juce::Graphics& g, int i)
                                {
                                    // a mode, not an on/off switch: both words stay readable
                                    keyCap (g, { 0.0f, 0.0f, 120.0f, 38.0f }, i == 1, amber);
                                    // Passing colours::legend replaces the dim default ink, which
                                    // would make SUSTAINED in frame 0 look switched off.
                                    capLegend (g, i == 0 ? "SUSTAINED" : "TRANSIENT", condBold (15.0f, 0.1f), 60.0f,
                                               19.0f, i == 1, amber, colours::legend);
                                }) });
        out.push_back (textButton ("ICON_07_MOD.png", 65, "MOD", 15.0f, amber));

        // At scale 1 the handle reaches 52 pixels from the pivot, so a pivot at (85.5, 60) keeps
        // it within the 171 by 161 frame at both angles.
        out.push_back (leverStrip ("K417_flipswtch_big.png", 171, 161, 85.5f, 60.0f, 1.0f));
        out.push_back (leverStrip ("K417_flipswtch_small.png", 99, 100, 49.5f, 50.0f, 0.78f));
        out.push_back (leverStrip ("K417_SC_FF_FB.png", 62, 79, 38.0f, 52.0f, 0.52f));

        // The lamp is centred in its frame, with room around the 30 pixel bezel for the lit halo.
        out.push_back (
            { "K417_BTN_power.png",
              strip (186, 180, 2, [&] (juce::Graphics& g, int i) { pilotLamp (g, 93.0f, 90.0f, i == 1); }) });

        // Strips that only unused artwork indices select: drawn in the same style.
        out.push_back ({ "ICON_Close_BTN.png",
                         strip (58, 38, 2,
                                [&] (juce::Graphics& g, int i)
                                {
                                    keyCap (g, { 0.0f, 0.0f, 58.0f, 38.0f }, i == 1, amber);
                                    juce::Path p;
                                    // Two strokes crossing at (29, 19), the middle of the cap, and
                                    // reaching 7 pixels each way; one path again gives one glow.
                                    p.addLineSegment ({ 22.0f, 12.0f, 36.0f, 26.0f }, 2.4f);
                                    p.addLineSegment ({ 36.0f, 12.0f, 22.0f, 26.0f }, 2.4f);
                                    glowingShape (g, p, i == 1, amber);
                                }) });
        out.push_back (textButton ("ICONF_IN.png", 65, "IN", 15.0f, amber));
        out.push_back (textButton ("ICONF_OUT.png", 65, "OUT", 15.0f, amber));
        out.push_back (textButton ("ICONF_ZIN.png", 126, "ZOOM IN", 15.0f, amber));
        out.push_back (textButton ("ICONF_ZOUT.png", 126, "ZOOM OUT", 15.0f, amber));
        out.push_back (textButton ("ICON_tooltip.png", 40, "?", 18.0f, amber));
        // Built by hand because textButton fixes the height at 38. This cap is 58 high, so its
        // legend is centred on 29.
        out.push_back ({ "ICON_apply.png",
                         strip (122, 58, 2,
                                [&] (juce::Graphics& g, int i)
                                {
                                    keyCap (g, { 0.0f, 0.0f, 122.0f, 58.0f }, i == 1, amber);
                                    capLegend (g, "APPLY", condBold (18.0f, 0.15f), 61.0f, 29.0f, i == 1, amber);
                                }) });
        return out;
    }
}
