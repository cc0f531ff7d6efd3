/*
 * Paints the fixed artwork of a compressor's front panel and returns three images: the stereo
 * background, an overlay of the pixels that change for a mono processor, and an overlay with the
 * peak meter face. background builds a whole panel from back to front, plate first, then top bar,
 * bezels and print, so later steps cover earlier ones. It runs once for stereo and once for mono,
 * and differences compares the two results pixel by pixel, which works only while both runs paint
 * their shared parts identically. Positions come from PanelGeometry or stand as literals in panel
 * pixels.
 */
#include "Faceplate.h"
#include "Meters.h"

#include "PanelGeometry.h"

namespace art
{
    namespace PG = PanelGeometry;

    namespace
    {
        // The panel's size in pixels. The plate, the top bar and the comparison in differences run
        // to these limits, while many legends and screws below use literal positions, so a new
        // size moves the edges but not the print.
        constexpr int W = 1530, H = 1124;
        constexpr int topBarHeight = 46;
        // The seed is a constant so that the stereo and mono backgrounds get the same grain. If it
        // changed between the two runs, much of the plate would end up in the overlay made by
        // differences.
        constexpr juce::uint32 plateSeed = 0x4b343137;

        juce::Rectangle<float> toRect (const PG::Rect& r)
        {
            return { (float) r.x, (float) r.y, (float) r.w, (float) r.h };
        }

        //======================================================================
        void plate (juce::Image& image)
        {
            {
                // This context has its own scope, so it is finished before brush works on the
                // image. The edge lines further down use a fresh context and are drawn after the
                // texture, so they stay free of streaks and grain.
                juce::Graphics g (image);
                // The vertical fade starts at the lower edge of the top bar and holds its first
                // colour above that. The middle stop at 0.55 lies near y = 639, from 46 + 0.55 x
                // (1124 - 46).
                juce::ColourGradient cg (juce::Colour (0xff3b3d42), 0.0f, (float) topBarHeight,
                                         juce::Colour (0xff2b2d31), 0.0f, (float) H, false);
                cg.addColour (0.55, juce::Colour (0xff34363b));
                g.setGradientFill (cg);
                g.fillRect (0, 0, W, H);

                // a broad, soft sheen across the upper half, as on satin-finished metal
                juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.05f), W * 0.35f, 180.0f,
                                            juce::Colours::transparentWhite, W * 0.35f + 900.0f, 700.0f, true);
                // The sheen is radial. Its centre is at x = 535.5, y = 180, and it fades out about
                // 1039 pixels away, which is the distance to the second point, 900 to the right
                // and 520 below.
                g.setGradientFill (sheen);
                g.fillRect (0, 0, W, H);
            }
            brush (image, { 0, 0, W, H }, plateSeed, 2.2f, 1.4f);

            juce::Graphics g (image);
            // bevelled outer edge of the plate
            g.setColour (juce::Colours::white.withAlpha (0.10f));
            g.drawRect (0, topBarHeight, W, H - topBarHeight, 1);
            // The two dark lines go over the light frame just drawn, at row 1123 and column 1529.
            // The bottom and right edges thus look turned away from the light, while the left edge
            // stays bright.
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.drawHorizontalLine (H - 1, 0.0f, (float) W);
            g.drawVerticalLine (W - 1, (float) topBarHeight, (float) H);
        }

        void topBar (juce::Graphics& g)
        {
            juce::ColourGradient cg (juce::Colour (0xff202125), 0.0f, 0.0f, juce::Colour (0xff121315), 0.0f,
                                     (float) topBarHeight, false);
            // The bar's colours are opaque, so this fill hides the brushed texture in rows 0 to
            // 45.
            g.setGradientFill (cg);
            g.fillRect (0, 0, W, topBarHeight);
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.drawHorizontalLine (0, 0.0f, (float) W);

            g.setColour (juce::Colours::black);
            g.drawHorizontalLine (topBarHeight, 0.0f, (float) W);
            juce::ColourGradient shade (juce::Colours::black.withAlpha (0.45f), 0.0f, (float) topBarHeight + 1.0f,
                                        juce::Colours::transparentBlack, 0.0f, (float) topBarHeight + 14.0f, false);
            // The shadow under the bar fades from y = 47 to y = 61. That matches the 14 rows
            // filled below the black line at y = 46, so it ends without a visible step.
            g.setGradientFill (shade);
            g.fillRect (0, topBarHeight + 1, W, 14);

            // Each well reaches 2 pixels past its control at the sides and 1 at the top and
            // bottom, so a rim stays visible around a control that fills its rectangle. A control
            // added to the bar needs its rectangle in this list to get a well.
            for (const auto& r : { PG::bypassButton, PG::phaseButton, PG::scExtButton, PG::osSelector,
                                   PG::noiseSelector, PG::presetPrevious, PG::presetName, PG::presetNext, PG::abSwitch,
                                   PG::abCopyButton, PG::modButton, PG::matchButton, PG::gmModeButton, PG::menuButton })
                well (g, toRect (r).expanded (2.0f, 1.0f), 6.0f);
        }

        // Rack-ear slot with its panel screw.
        void rackScrew (juce::Graphics& g, float cx, float cy)
        {
            // The corner radius is half the slot's height, so the ends are full half-circles. The
            // light copy is drawn one pixel lower and then mostly covered by the dark one, which
            // leaves a thin lip along the bottom.
            juce::Path slot;
            slot.addRoundedRectangle (cx - 21.0f, cy - 10.0f, 42.0f, 20.0f, 10.0f);
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.fillPath (slot, juce::AffineTransform::translation (0.0f, 1.0f));
            g.setColour (juce::Colour (0xff0c0d0e));
            g.fillPath (slot);

            const float r = 12.0f;
            softShadow (g, circle (cx, cy, r), juce::Colours::black.withAlpha (0.7f), 3, { 1, 2 });
            g.setGradientFill (domeGradient (cx, cy, r, juce::Colour (0xff8d9096), 0.7f, 0.6f));
            g.fillPath (circle (cx, cy, r));
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.drawEllipse (cx - r, cy - r, r * 2.0f, r * 2.0f, 1.0f);

            // cross recess, turned a little as a real one would be
            for (float a : { 0.35f, 0.35f + juce::MathConstants<float>::halfPi })
            {
                // The two ends are half a turn apart, so the line runs through the screw's centre,
                // and the second pass of the loop, a quarter turn on, completes the cross. The
                // light line goes first and 0.8 lower, so a bright edge remains below the dark
                // one.
                const auto p1 = polar (cx, cy, r * 0.62f, a),
                           p2 = polar (cx, cy, r * 0.62f, a + juce::MathConstants<float>::pi);
                g.setColour (juce::Colours::white.withAlpha (0.35f));
                g.drawLine ({ p1.translated (0.0f, 0.8f), p2.translated (0.0f, 0.8f) }, 2.6f);
                g.setColour (juce::Colour (0xff1d1e20));
                g.drawLine ({ p1, p2 }, 2.6f);
            }
        }

        //======================================================================
        // Printed scales.
        constexpr float tickInner = 86.0f, tickOuter = 95.0f;

        // Prints a big knob's scale from its hot spots. Entry i of labels belongs to spot i, and
        // the angle from c to that spot places both tick and number. bigKnob in Knobs.cpp takes
        // its pointer angles from the same rows, which keeps print and pointer aligned. The angles
        // must run on from spot to spot without wrapping round a full turn, or the arc and the
        // thin ticks would sweep the wrong way.
        template <size_t N>
        void bigScale (juce::Graphics& g, PG::Point c, const std::array<PG::HotSpot, N>& spots,
                       const juce::StringArray& labels, int minorPerStep, bool arc)
        {
            g.setColour (colours::legend);
            if (arc)
            {
                juce::Path p;
                p.addCentredArc (c.x, c.y, tickInner, tickInner, 0.0f, PG::angleTo (c, spots.front()),
                                 PG::angleTo (c, spots.back()), true);
                g.strokePath (p, juce::PathStrokeType (1.3f));
            }

            for (size_t i = 0; i < N; ++i)
            {
                const float a = PG::angleTo (c, spots[i]);
                // Without an arc the thick ticks start 2 pixels further in, at 84 instead of 86.
                // The big knobs are drawn with a radius of 76 panel pixels, so a gap of 8 to 10
                // pixels remains between skirt and scale.
                radialLine (g, c.x, c.y, tickInner - (arc ? 0.0f : 2.0f), tickOuter, a, 2.4f);

                if (i + 1 < N)
                {
                    const float b = PG::angleTo (c, spots[i + 1]);
                    for (int k = 1; k <= minorPerStep; ++k)
                    {
                        // Dividing by minorPerStep + 1 keeps the thin ticks off the thick ones. On
                        // the release scale 3 ticks cut each 36 ms step into four, so between 40
                        // and 76 they stand for 49, 58 and 67.
                        const float m = a + (b - a) * (float) k / (float) (minorPerStep + 1);
                        radialLine (g, c.x, c.y, tickInner, tickInner + 4.5f, m, 1.2f);
                    }
                }
            }

            // Numbers sit on their hot spots, pushed outwards just enough to
            // clear the ticks (still well inside the 50 x 40 hot spot).
            const auto font = cond (23.0f);
            for (size_t i = 0; i < N; ++i)
            {
                const float a = PG::angleTo (c, spots[i]);
                const float halfW = textWidth (labels[(int) i], font) * 0.5f + 2.0f,
                            halfH = font.getAscent() * 0.36f + 2.0f;
                // reach is half the extent of the number's box measured along the radius. At 3
                // o'clock it equals halfW and at 12 o'clock halfH, so a wide label needs more room
                // at the sides than at the top. With halfW = 20 at 3 o'clock the radius becomes at
                // least 95 + 1 + 20 = 116.
                const float reach = std::abs (std::sin (a)) * halfW + std::abs (std::cos (a)) * halfH;
                const float r0 = std::hypot (spots[i].x - c.x, spots[i].y - c.y);
                // The larger radius wins, so a number can move outwards from its hot spot but not
                // inwards.
                const float r = juce::jmax (r0, tickOuter + 1.0f + reach);
                const auto p = polar (c.x, c.y, r, a);
                printed (g, labels[(int) i], font, p.x, p.y);
            }
        }

        void legend (juce::Graphics& g, const juce::String& s, float cx, float cy, float size = 19.0f)
        {
            printed (g, s, sansBold (size, 0.16f), cx, cy);
        }

        void smallLegend (juce::Graphics& g, const juce::String& s, float cx, float cy, float size = 14.0f)
        {
            printed (g, s, cond (size, 0.08f), cx, cy, colours::legendDim);
        }

        // Ticks around a small knob or screw, at proportions of a 270-degree travel.
        void smallScale (juce::Graphics& g, float cx, float cy, float r1, float r2,
                         std::initializer_list<float> proportions, float thickness = 1.6f)
        {
            // Proportion 0 points to -135 degrees, 0.5 straight up and 1 to +135. smallKnob and
            // screwStrip spread their frames over the same travel, so a tick at 0.25 meets the
            // pointer a quarter of the way through a strip.
            g.setColour (colours::legend);
            for (float p : proportions)
                radialLine (g, cx, cy, r1, r2, juce::degreesToRadians (-135.0f + 270.0f * p), thickness);
        }

        // This uses the same angle formula as smallScale, so a number placed here lines up with
        // the tick of equal proportion. The two have to change together.
        juce::Point<float> around (float cx, float cy, float r, float proportion)
        {
            return polar (cx, cy, r, juce::degreesToRadians (-135.0f + 270.0f * proportion));
        }

        //======================================================================
        void nameplate (juce::Graphics& g)
        {
            // maker, above the Release knob
            drawEmblem (g, { 214.0f, 112.0f, 64.0f, 64.0f }, colours::legend);
            // The name is set from its left end, whereas printed centres its text, so the shadow
            // is made here with a dark copy one pixel lower, drawn before the light one.
            textLeft (g, "QUORIX", sansBold (40.0f, 0.22f), 292.0f, 144.0f, juce::Colours::black.withAlpha (0.45f));
            textLeft (g, "QUORIX", sansBold (40.0f, 0.22f), 292.0f, 143.0f, colours::legend);

            // model, centred over the meter
            const float cx = 621.0f;
            printed (g, "K417", sansBold (78.0f, 0.06f), cx, 136.0f);
            g.setColour (colours::accent);
            // The rule runs 150 pixels to either side of cx, from 471 to 771. The VU SPEED trimmer
            // in smallControls repeats the same centre as a literal, so moving this column means
            // changing both.
            g.fillRect (cx - 150.0f, 178.0f, 300.0f, 2.0f);
            printed (g, "VRT  TAVRO", sans (22.0f, 0.55f), cx, 198.0f);

            // description, above the Output knob
            printed (g, "STEREO", sansBold (17.0f, 0.5f), 918.0f, 132.0f, colours::legendDim);
            printed (g, "COMPRESSOR", sansBold (17.0f, 0.5f), 918.0f, 156.0f, colours::legendDim);
        }

        //======================================================================
        void ioMeterBezel (juce::Graphics& g)
        {
            // The bezel extends 13 pixels past the face at the sides and 12 at the top and bottom.
            // Its shadow has to be laid before its fill, which covers the shadow's inner part.
            const auto face = toRect (PG::ioMeter);
            const auto outer = face.expanded (13.0f, 12.0f);
            softShadow (g,
                        [&]
                        {
                            juce::Path p;
                            p.addRoundedRectangle (outer, 12.0f);
                            return p;
                        }(),
                        juce::Colours::black.withAlpha (0.6f), 8, { 2, 5 });

            juce::ColourGradient cg (juce::Colour (0xff2a2b2f), 0.0f, outer.getY(), juce::Colour (0xff111214), 0.0f,
                                     outer.getBottom(), false);
            g.setGradientFill (cg);
            g.fillRoundedRectangle (outer, 12.0f);
            g.setColour (juce::Colours::white.withAlpha (0.14f));
            g.drawRoundedRectangle (outer.reduced (0.5f), 12.0f, 1.0f);

            // the window the face sits in
            well (g, face.expanded (3.0f), 4.0f, 1.4f);

            // The saved state restores clip and origin on return; without it the rest of the panel
            // would be clipped to the meter. The clip is set before the origin because both calls
            // take panel coordinates: after setOrigin the same numbers would be offset by the
            // meter's position a second time.
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (PG::ioMeter.x, PG::ioMeter.y, PG::ioMeter.w, PG::ioMeter.h);
            g.setOrigin (PG::ioMeter.x, PG::ioMeter.y);
            drawMeterFace (g, false);
        }

        // In stereo the window runs from the left edge of the left column to the right edge of the
        // right one. It takes its top and height from the left column alone, so both columns need
        // the same vertical extent. In mono it is the single column's rectangle, and wherever the
        // two bezels differ, differences carries the mono version into the overlay.
        void grMeterBezel (juce::Graphics& g, bool mono)
        {
            const auto inner = mono ? juce::Rectangle<float> ((float) PG::grColumnMono.x, (float) PG::grColumnMono.y,
                                                              (float) PG::grColumnMono.w, (float) PG::grColumnMono.h)
                                    : juce::Rectangle<float> ((float) PG::grColumnLeft.x, (float) PG::grColumnLeft.y,
                                                              (float) (PG::grColumnRight.right() - PG::grColumnLeft.x),
                                                              (float) PG::grColumnLeft.h);
            // Negative trims enlarge the rectangle: 12 pixels above and 2 below, followed by 11 at
            // each side. A window 40 wide and 200 high would get a bezel of 62 by 214.
            const auto outer = inner.withTrimmedTop (-12.0f).withTrimmedBottom (-2.0f).expanded (11.0f, 0.0f);

            softShadow (g,
                        [&]
                        {
                            juce::Path p;
                            p.addRoundedRectangle (outer, 10.0f);
                            return p;
                        }(),
                        juce::Colours::black.withAlpha (0.6f), 8, { 2, 5 });
            juce::ColourGradient cg (juce::Colour (0xff2a2b2f), 0.0f, outer.getY(), juce::Colour (0xff111214), 0.0f,
                                     outer.getBottom(), false);
            g.setGradientFill (cg);
            g.fillRoundedRectangle (outer, 10.0f);
            g.setColour (juce::Colours::white.withAlpha (0.14f));
            g.drawRoundedRectangle (outer.reduced (0.5f), 10.0f, 1.0f);
            well (g, inner.expanded (3.0f, 1.0f), 4.0f, 1.4f);

            // The heading follows the window's centre sideways but has a fixed height, so moving
            // the columns up or down would leave it behind.
            printed (g, "GAIN REDUCTION", sansBold (15.0f, 0.3f), inner.getCentreX(), 226.0f);
        }

        //======================================================================
        void knobScales (juce::Graphics& g)
        {
            // Each label list must match its hot-spot row in order and length. A list that is too
            // short would leave ticks without numbers, since StringArray gives an empty string
            // past its end.
            const auto rc = PG::bigKnobCentre (PG::releaseKnob);
            bigScale (g, rc, PG::rlsHotspots,
                      { "40", "76", "112", "148", "184", "220", "256", "292", "328", "364", "400" }, 3, true);
            legend (g, "RELEASE", rc.x, 298.0f);
            smallLegend (g, "ms", rc.x, 548.0f, 16.0f);

            const auto oc = PG::bigKnobCentre (PG::outputKnob);
            bigScale (g, oc, PG::outHotspots, { "-12", "-10", "-8", "-6", "-4", "-2", "0", "+2", "+4", "+6", "+8" }, 1,
                      true);
            legend (g, "OUTPUT", oc.x, 298.0f);
            smallLegend (g, "dB", oc.x + 54.0f, oc.y + 84.0f, 16.0f);

            const auto pc = PG::bigKnobCentre (PG::proWinKnob);
            bigScale (g, pc, PG::pwinHotspots, { "75", "150", "350", "750", "2000", "6000" }, 0, false);
            legend (g, "PRO WIN", pc.x, 944.0f);
            smallLegend (g, "ms", pc.x, 968.0f, 16.0f);

            const auto ac = PG::bigKnobCentre (PG::ratioKnob);
            bigScale (g, ac, PG::ratioHotspots, { "LIMIT", "10:1", "5:1", "3:1", "2:1", "LINEAR" }, 0, false);
            legend (g, "RATIO", ac.x, 944.0f);

            const auto vc = PG::bigKnobCentre (PG::vthKnob);
            bigScale (g, vc, PG::vthHotspots, { "-25", "-20", "-15", "-10", "-5", "0", "+5", "+10" }, 0, false);
            legend (g, "Vth", vc.x, 944.0f, 21.0f);
        }

        void smallControls (juce::Graphics& g, bool mono)
        {
            const auto numbers = cond (16.0f);

            // Trim In / Trim Out: 0 dB sits near the middle of the skewed travel.
            auto trimScale = [&] (float cx, float cy, const juce::String& name)
            {
                // Maps -24 to +12 dB onto the travel: -24 gives 0, -12 about 0.15, 0 about 0.50
                // and +12 gives 1, so 0 dB points almost straight up. The exponent has to agree
                // with the travel of the trim controls, or the pointer would miss the marks.
                // Levels below -24 would hand pow a negative base and yield no number.
                auto p = [] (float db) { return std::pow ((db + 24.0f) / 36.0f, 1.7f); };
                smallScale (g, cx, cy, 27.0f, 33.0f, { p (-24.0f), p (0.0f), p (12.0f) }, 2.0f);
                smallScale (g, cx, cy, 27.0f, 31.0f, { p (-12.0f), p (-6.0f), p (6.0f) }, 1.2f);
                const auto a = around (cx, cy, 42.0f, 0.0f), b = around (cx, cy, 42.0f, 1.0f),
                           z = around (cx, cy, 40.0f, p (0.0f));
                printed (g, "-24", numbers, a.x - 2.0f, a.y, colours::legendDim);
                printed (g, "+12", numbers, b.x + 2.0f, b.y, colours::legendDim);
                printed (g, "0", numbers, z.x, z.y, colours::legendDim);
                legend (g, name, cx, 968.0f, 15.0f);
            };
            trimScale (1127.0f, 912.0f, "TRIM IN");
            trimScale (1282.0f, 911.0f, "TRIM OUT");

            // Mix screw: wet at the start, dry at the end
            {
                const float cx = 748.0f, cy = 921.5f;
                smallScale (g, cx, cy, 20.0f, 25.0f, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }, 1.4f);
                const auto a = around (cx, cy, 34.0f, 0.0f), b = around (cx, cy, 34.0f, 1.0f);
                printed (g, "WET", numbers, a.x - 6.0f, a.y + 3.0f, colours::legendDim);
                printed (g, "DRY", numbers, b.x + 6.0f, b.y + 3.0f, colours::legendDim);
                legend (g, "MIX", cx, 886.0f, 15.0f);
            }

            // Drive amount screw under the Drive legend
            {
                const float cx = 1287.0f, cy = 784.5f;
                smallScale (g, cx, cy, 20.0f, 25.0f, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }, 1.4f);
                smallLegend (g, "AMT", cx + 40.0f, cy + 1.0f, 16.0f);
            }

            // SC high-pass screw and its FF / FB switch
            {
                const float cx = 460.5f, cy = 912.5f;
                smallScale (g, cx, cy, 24.0f, 29.0f, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }, 1.4f);
                legend (g, "SC HPF", cx, 874.0f, 15.0f);
                // FF and FB are printed in the colours that renderScrews gives to the collars of
                // the two SC screw strips, so the collar tells which printed mode is active.
                printed (g, "FF", condBold (16.0f, 0.05f), 486.0f, 969.0f, colours::feedForward);
                printed (g, "FB", condBold (16.0f, 0.05f), 524.0f, 969.0f, colours::feedBack);
            }

            // VU-speed trimmer under the meter
            {
                const float cx = 621.0f, cy = 532.75f;
                smallScale (g, cx, cy, 21.0f, 26.0f, { 0.0f, 0.5f, 1.0f }, 1.4f);
                const auto a = around (cx, cy, 34.0f, 0.0f), b = around (cx, cy, 34.0f, 1.0f);
                printed (g, "SLOW", numbers, a.x - 10.0f, a.y + 3.0f, colours::legendDim);
                printed (g, "FAST", numbers, b.x + 10.0f, b.y + 3.0f, colours::legendDim);
                legend (g, "VU SPEED", cx, 586.0f, 14.0f);
            }

            // Link screw: hidden with a mono processor, and so is its print
            if (! mono)
            {
                // In mono the plain plate stays bare here. differences copies those bare pixels
                // into the overlay, where they cover the link print of the stereo background.
                const float cx = 1202.0f, cy = 646.0f;
                smallScale (g, cx, cy, 20.0f, 25.0f, { 0.0f, 1.0f }, 1.4f);
                const auto a = around (cx, cy, 32.0f, 0.0f), b = around (cx, cy, 32.0f, 1.0f);
                printed (g, "0", numbers, a.x - 2.0f, a.y + 2.0f, colours::legendDim);
                printed (g, "100", numbers, b.x + 8.0f, b.y + 2.0f, colours::legendDim);
                legend (g, "LINK", cx - 50.0f, cy + 1.0f, 15.0f);
            }

            // Lever switch positions
            legend (g, "STOCK", 1122.0f, 746.0f, 15.0f);
            legend (g, "DRIVE", 1293.0f, 746.0f, 15.0f);
            legend (g, "NORM", 853.0f, 610.0f, 14.0f);
            legend (g, "HEFT", 978.0f, 610.0f, 14.0f);
        }

        //======================================================================
        juce::Image background (bool mono)
        {
            auto image = blank (W, H);
            // plate covers the whole image with opaque colour, so it has to run first. It also
            // finishes its own drawing contexts before the one below is opened.
            plate (image);

            juce::Graphics g (image);
            topBar (g);

            // The screws mirror each other, 62 pixels from the left edge and 1530 - 62 = 1468
            // across for the right side. These literals do not follow W.
            for (auto [x, y] :
                 { std::pair { 62.0f, 96.0f }, { 62.0f, 1030.0f }, { 1468.0f, 96.0f }, { 1468.0f, 1030.0f } })
                rackScrew (g, x, y);

            // Of the steps from here on, mono reaches only the gain reduction bezel and the small
            // controls. The others paint the same in both runs and so drop out in differences.
            nameplate (g);
            ioMeterBezel (g);
            grMeterBezel (g, mono);
            knobScales (g);
            smallControls (g, mono);
            return image;
        }

        // Transparent wherever the mono background equals the stereo one.
        juce::Image differences (const juce::Image& stereo, const juce::Image& mono)
        {
            // Both inputs must be W by H, as the loops read them at the same coordinates without a
            // check.
            auto out = blank (W, H);
            const juce::Image::BitmapData a (stereo, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (mono, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData o (out, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                {
                    const auto pa = a.getPixelColour (x, y), pb = b.getPixelColour (x, y);
                    // The comparison is exact, so a change of one step in one channel counts. Mono
                    // pixels are opaque because plate fills the canvas, so laying the overlay on
                    // the stereo background gives the mono one, both where print is added and
                    // where it must vanish.
                    if (pa != pb)
                        o.setPixelColour (x, y, pb);
                }
            return out;
        }

        juce::Image peakOverlay()
        {
            auto image = blank (PG::meterOverlay.w, PG::meterOverlay.h);
            juce::Graphics g (image);
            // The face goes to its panel position inside the overlay, so the overlay has to be
            // laid at the panel's origin to cover the VU face. Nothing is painted outside the
            // clip, and no state needs saving because the context ends with this method.
            g.reduceClipRegion (PG::ioMeter.x, PG::ioMeter.y, PG::ioMeter.w, PG::ioMeter.h);
            g.setOrigin (PG::ioMeter.x, PG::ioMeter.y);
            drawMeterFace (g, true);
            return image;
        }
    }

    //==========================================================================
    void drawMeterFace (juce::Graphics& g, bool peakFace)
    {
        // All coordinates below are relative to the face's top-left corner, including the needle's
        // pivot. The caller therefore has to set the origin there, and the clip as well, since
        // strokes are not limited here.
        const float fw = 240.0f, fh = 152.0f;
        const float px = PG::needlePivot.x, py = PG::needlePivot.y, R = PG::needleScaleRadius;
        // Turns a scale proportion into an angle from 12 o'clock: 0 gives the left end at
        // -needleHalfAngle, 0.5 straight up and 1 the right end.
        auto angleOf = [] (float u) { return (2.0f * u - 1.0f) * PG::needleHalfAngle; };

        // warm, evenly lit paper
        juce::ColourGradient paper (juce::Colour (0xfff6ecce), fw * 0.5f, fh * 0.55f, juce::Colour (0xffd7c596), 0.0f,
                                    -20.0f, true);
        g.setGradientFill (paper);
        g.fillRect (0.0f, 0.0f, fw, fh);

        const auto ink = colours::vuInk;
        const auto red = juce::Colour (0xffc0291d);

        struct Mark
        {
            float u;
            juce::String label;
            bool major;
            bool hot;
        };
        // Both branches fill this list and one loop further down draws it, so the two faces share
        // tick lengths, number radius and font.
        std::vector<Mark> marks;

        if (! peakFace)
        {
            for (const auto& s : PG::vuScaleTable)
            {
                const int v = juce::roundToInt (s.db);
                // The tick at -4 stays short and unnumbered. The other labels show the absolute
                // value, because the minus and plus signs are printed once at the ends of the
                // scale. Values above 0 turn red, while 0 itself stays in ink.
                const bool labelled = v != -4;
                marks.push_back (
                    { s.proportion, labelled ? juce::String (std::abs (v)) : juce::String(), labelled, v > 0 });
            }
            // -15 VU between the -20 and -10 points
            marks.push_back (
                { (PG::vuScaleTable[0].proportion + PG::vuScaleTable[1].proportion) * 0.5f, {}, false, false });

            // black arc up to 0 VU, red band above it
            const float u0 = PG::vuScaleTable[8].proportion;
            // u0 reads entry 8 of vuScaleTable and the extra tick above reads entries 0 and 1, so
            // this branch depends on the table's order. The extra tick lies halfway between its
            // neighbours on the scale and is not computed from its level.
            juce::Path arc;
            arc.addCentredArc (px, py, R, R, 0.0f, angleOf (0.0f), angleOf (u0), true);
            g.setColour (ink);
            g.strokePath (arc, juce::PathStrokeType (1.6f));
            juce::Path band;
            // A stroke 6 wide centred on R + 3 covers R to R + 6, so the band's inner edge
            // continues the line of the black arc.
            band.addCentredArc (px, py, R + 3.0f, R + 3.0f, 0.0f, angleOf (u0), angleOf (1.0f), true);
            g.setColour (red);
            g.strokePath (band, juce::PathStrokeType (6.0f));
        }
        else
        {
            // Positions come from peakFaceProportion, so a further mark needs just its level in
            // this list. Four of the 13 marks get no number, and 0 is the one listed level above
            // -3 and hence the one drawn in red.
            for (int db : { -60, -50, -40, -30, -24, -20, -18, -15, -12, -9, -6, -3, 0 })
            {
                const bool labelled = db != -50 && db != -40 && db != -24 && db != -18;
                marks.push_back ({ PG::peakFaceProportion ((float) db),
                                   labelled ? juce::String (std::abs (db)) : juce::String(), labelled, db > -3 });
            }
            juce::Path arc;
            arc.addCentredArc (px, py, R, R, 0.0f, angleOf (0.0f), angleOf (1.0f), true);
            g.setColour (ink);
            g.strokePath (arc, juce::PathStrokeType (1.6f));
            juce::Path band;
            band.addCentredArc (px, py, R + 3.0f, R + 3.0f, 0.0f, angleOf (PG::peakFaceProportion (-3.0f)),
                                angleOf (1.0f), true);
            g.setColour (red);
            g.strokePath (band, juce::PathStrokeType (6.0f));

            // the sweet spot
            const auto dot = polar (px, py, R - 9.0f, angleOf (PG::peakFaceProportion (-12.0f)));
            // The dot is 8 wide and centred 9 inside the arc, so it spans R - 13 to R - 5 and
            // stays clear of the ticks, which begin at R - 1.
            g.setColour (red);
            g.fillEllipse (dot.x - 4.0f, dot.y - 4.0f, 8.0f, 8.0f);
        }

        const auto font = cond (15.0f);
        for (const auto& m : marks)
        {
            const float a = angleOf (m.u);
            g.setColour (m.hot ? red : ink);
            // Ticks start just inside the arc so that they join its line, and end at R + 11 or R +
            // 7. Numbers are centred at R + 21, 10 beyond the long ticks.
            radialLine (g, px, py, R - 1.0f, R + (m.major ? 11.0f : 7.0f), a, m.major ? 1.6f : 1.1f);
            if (m.label.isNotEmpty())
            {
                const auto p = polar (px, py, R + 21.0f, a);
                text (g, m.label, font, p.x, p.y, m.hot ? red : ink);
            }
        }

        // signs below the ends of the scale
        text (g, "-", sansBold (20.0f), 24.0f, 74.0f, ink);
        text (g, "+", sansBold (18.0f), fw - 24.0f, 74.0f, red);

        if (! peakFace)
        {
            text (g, "VU", sansBold (26.0f, 0.05f), fw * 0.5f, 108.0f, ink);
        }
        else
        {
            text (g, "dBFS", sansBold (20.0f, 0.05f), fw * 0.5f, 104.0f, ink);
            text (g, "PEAK", cond (12.0f, 0.3f), fw * 0.5f, 124.0f, ink.withAlpha (0.7f));
        }

        // the bezel's shadow on the face
        juce::ColourGradient top (juce::Colours::black.withAlpha (0.38f), 0.0f, 0.0f, juce::Colours::transparentBlack,
                                  0.0f, 16.0f, false);
        // The shadows come last so that they darken ink and paper alike. Each filled strip is as
        // wide as its fade, 16 pixels at the top and 8 at the sides, so it ends at zero strength.
        // The bottom edge gets none.
        g.setGradientFill (top);
        g.fillRect (0.0f, 0.0f, fw, 16.0f);
        juce::ColourGradient left (juce::Colours::black.withAlpha (0.2f), 0.0f, 0.0f, juce::Colours::transparentBlack,
                                   8.0f, 0.0f, false);
        g.setGradientFill (left);
        g.fillRect (0.0f, 0.0f, 8.0f, fh);
        juce::ColourGradient right (juce::Colours::black.withAlpha (0.2f), fw, 0.0f, juce::Colours::transparentBlack,
                                    fw - 8.0f, 0.0f, false);
        g.setGradientFill (right);
        g.fillRect (fw - 8.0f, 0.0f, 8.0f, fh);
    }

    Outputs renderFaceplate()
    {
        // Both backgrounds are painted in full because differences needs the finished pixels of
        // each. The mono one is not returned itself and survives only as the overlay.
        auto stereo = background (false);
        auto mono = background (true);

        Outputs out;
        out.push_back ({ "_K417_background.png", stereo });
        out.push_back ({ "_K417_background_mono_overlay.png", differences (stereo, mono) });
        out.push_back ({ "meter_overlay.png", peakOverlay() });
        return out;
    }
}
