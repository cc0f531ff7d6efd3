// Writes tests/meters-contact-sheet.png beside the artwork contact sheet for
// a person to look at: the IO meter on both faces and the gain-reduction
// meter at 0, 6 and 20 dB in stereo and mono, each drawn by the real meter
// over its part of the panel background, at the reference size and at the
// default window size.

#include <gtest/gtest.h>

#include "ProcessorFactory.h"
#include "WidgetTestHelpers.h"
#include "resources/ResourceAliases.h"
#include "widgets/GRMeter.h"
#include "editor/MeterProviders.h"
#include "widgets/IOMeter.h"
#include "widgets/ImageStrip.h"
#include "widgets/PanelGeometry.h"

namespace
{
    namespace PG = PanelGeometry;

    using WidgetTest::resource;

    // The editor's default typeface, as the editor installs it; put back
    // before JUCE shuts down.
    struct DefaultTypeface
    {
        DefaultTypeface()
        {
            face = juce::Typeface::createSystemTypefaceFor (BinaryData::SFPRODISPLAYREGULAR_ttf,
                                                            (size_t) BinaryData::SFPRODISPLAYREGULAR_ttfSize);
            // Fonts without a named typeface are drawn with this face from here on, which includes
            // the sheet's captions and any such text the meters draw.
            juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (face);
        }

        ~DefaultTypeface()
        {
            // The face is reference counted, so three holders let go in turn: the look-and-feel,
            // this member and JUCE's typeface cache. A reference left in any of them would keep
            // the face alive past this object.
            juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (nullptr);
            face = nullptr;
            juce::Typeface::clearTypefaceCache();
        }

        juce::Typeface::Ptr face;
    };

    // The panel's background (and overlays) under a meter placed at ref in
    // the reference layout, drawn at the given scale of the reference layout.
    juce::Image panelUnder (juce::Component& meter, PG::Rect ref, float scale, bool peakFace, bool mono)
    {
        // The cast drops the fraction, so a width of 251 at scale 0.5 gives 125 pixels. Meter and
        // image take the same truncated size and stay aligned.
        const int w = (int) ((float) ref.w * scale), h = (int) ((float) ref.h * scale);
        meter.setSize (w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        // The rectangle covers the whole scaled panel, moved so that ref's corner lands on the
        // image's origin. With ref.x 100 at scale 0.5 the panel starts at -50, and whatever lies
        // outside the image is clipped.
        const auto panel = juce::Rectangle<float> (0.0f, 0.0f, PG::referenceWidth * scale, PG::referenceHeight * scale)
                               .translated (-(float) ref.x * scale, -(float) ref.y * scale);
        g.drawImage (resource ("_K417_background_png"), panel, juce::RectanglePlacement::stretchToFit);
        if (mono)
            g.drawImage (resource ("_K417_background_mono_overlay_png"), panel, juce::RectanglePlacement::stretchToFit);
        if (peakFace)
        {
            // The overlay's place is given in panel coordinates, so it is added to the shifted
            // panel corner, not to the image's origin.
            const auto o = PG::meterOverlay;
            g.drawImage (resource ("meter_overlay_png"),
                         { panel.getX() + (float) o.x * scale, panel.getY() + (float) o.y * scale, (float) o.w * scale,
                           (float) o.h * scale },
                         juce::RectanglePlacement::stretchToFit);
        }
        // The meter is drawn last because the background would cover it. This paints the component
        // and its children straight into the image, so no window is needed.
        meter.paintEntireComponent (g, false);
        return image;
    }

    struct Tile
    {
        juce::String caption;
        juce::Image image;
    };
}

// The meters are fed by lambdas with fixed levels instead of processed audio, so the expected
// frames can be computed by hand. The result is four rows of three tiles: the IO cases at two
// scales, then the reductions in stereo and in mono.
TEST (MeterRender, WritesBothFacesAndTheGainReductionMeterBesideTheContactSheet)
{
    // Declared first so that it is destroyed last, after the captions have been drawn with it.
    DefaultTypeface typeface;
    std::vector<std::vector<Tile>> rows;

    // IO meter: VU face at 0 VU in / -5 VU out, peak face at -6 / -12 dBFS.
    for (const float scale : { 1.0f, 0.5f })
    {
        std::vector<Tile> row;
        struct Case
        {
            int face;
            float vuIn, vuOut, peakIn, peakOut;
            const char* caption;
            int inputFrame;
        };
        // The face that is not shown gets -63, so a meter reading the wrong pair of providers
        // would miss its frame. The expected frames are 148 * 0.6552 = 96.97, so 97, on the VU
        // face. On the peak face -6 dB is (60 - 6) / 60 = 0.9, and 0.9 to the power 3.1 gives
        // 106.8, so 107; -2.5 dB gives 129.7, so 130.
        const Case cases[] = {
            { IOMeter::vuFace, -21.0f, -26.0f, -63.0f, -63.0f, "IO VU face: in 0 VU, out -5 VU",
              (int) std::roundf (148.0f * 0.6552f) },
            { IOMeter::peakFace, -63.0f, -63.0f, -6.0f, -12.0f, "IO peak face: in -6, out -12 dBFS",
              (int) std::roundf (148.0f * std::pow (54.0f / 60.0f, 3.1f)) },
            { IOMeter::peakFace, -63.0f, -63.0f, -2.5f, 3.0f, "IO peak face: in -2.5, out +3 dBFS (red holds)",
              (int) std::roundf (148.0f * std::pow (57.5f / 60.0f, 3.1f)) },
        };
        for (const auto& c : cases)
        {
            auto processor = makeProcessor();
            IOMeter meter (
                MeterProviders::trimIn (*processor), [&] { return c.vuIn; }, [&] { return c.peakIn; },
                [&] { return c.vuOut; }, [&] { return c.peakOut; }, (float) PG::ioMeter.x, (float) PG::ioMeter.y,
                (float) PG::ioMeter.w, (float) PG::ioMeter.h);
            // With the timer stopped, only the direct calls below step the meter, and the picture
            // does not depend on elapsed time.
            meter.stopTimer (IOMeter::meterTimer);
            meter.setMode (c.face);
            // The frame check is exact, so the needle must have arrived by the end of these steps.
            for (int i = 0; i < 100; ++i)
                meter.timerCallback (IOMeter::meterTimer);

            const auto image = panelUnder (meter, PG::ioMeter, scale, c.face == IOMeter::peakFace, false);
            // panelUnder has resized the meter by now, and the same frame is expected at both
            // scales: the needle's position must not depend on the drawn size.
            EXPECT_EQ (meter.getInputNeedleFrame(), c.inputFrame) << c.caption;
            row.push_back ({ juce::String (c.caption) + " (x" + juce::String (scale) + ")", image });
        }
        rows.push_back (row);
    }

    // Gain-reduction meter at 0, 6 and 20 dB, stereo and mono.
    for (const int channels : { 2, 1 })
    {
        std::vector<Tile> row;
        for (const float reduction : { 0.0f, 6.0f, 20.0f })
        {
            auto processor = makeProcessor();
            // The meter takes its channel count from the processor, so the layout is set before
            // the meter is built.
            prepareWithChannels (*processor, channels);
            // Gain reduction is passed as negative decibels, so 6 dB of reduction reads as -6.
            float left = -reduction, right = -reduction;
            GRMeter meter (
                MeterProviders::channelCount (*processor), [&] { return left; }, [&] { return right; },
                (float) PG::grMeter.x, (float) PG::grMeter.y, (float) PG::grMeter.w, (float) PG::grMeter.h);
            meter.stopTimer (GRMeter::meterTimer);
            for (int i = 0; i < 100; ++i)
                meter.timerCallback (GRMeter::meterTimer);
            // 20 dB reaches frame 16 and the steps between are linear: 6 dB gives 4.8, so frame 5.
            EXPECT_EQ (meter.getLeftFrame(), (int) std::roundf (16.0f * reduction / 20.0f));

            // The panel moves a mono meter to x 1150.
            auto place = PG::grMeter;
            // Only the slice of background moves. The meter keeps the place it was constructed
            // with, and panelUnder takes nothing but the size from this rectangle for it.
            if (channels == 1)
                place.x = PG::grMeterMonoX;
            row.push_back (
                { juce::String (channels == 1 ? "GR mono " : "GR stereo ") + juce::String (reduction, 0) + " dB",
                  panelUnder (meter, place, 1.0f, false, channels == 1) });
            processor->releaseResources();
        }
        rows.push_back (row);
    }

    // Lay the tiles out in their rows, captions under them.
    const int pad = 16, caption = 22;
    // This pass only measures. It has to add up the same column widths and row heights as the
    // drawing loop below, or tiles would fall outside the sheet.
    int width = 0, height = pad;
    for (const auto& row : rows)
    {
        int w = pad, h = 0;
        for (const auto& t : row)
        {
            // A column is at least 300 wide to leave room for the caption, so a tile 120 wide
            // still advances x by 316.
            w += juce::jmax (t.image.getWidth(), 300) + pad;
            h = juce::jmax (h, t.image.getHeight());
        }
        width = juce::jmax (width, w);
        height += h + caption + pad;
    }

    juce::Image sheet (juce::Image::ARGB, width, height, true);
    {
        // The inner scope ends the graphics context before the sheet is encoded, so that all
        // drawing has reached the image.
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff2b2b2e));
        g.setFont (juce::Font (15.0f));
        int y = pad;
        for (const auto& row : rows)
        {
            int x = pad, h = 0;
            for (const auto& t : row)
            {
                g.drawImageAt (t.image, x, y);
                g.setColour (juce::Colours::white);
                g.drawText (t.caption, x, y + t.image.getHeight() + 2, 400, caption - 4,
                            juce::Justification::centredLeft);
                x += juce::jmax (t.image.getWidth(), 300) + pad;
                h = juce::jmax (h, t.image.getHeight());
            }
            y += h + caption + pad;
        }
    }

    const auto file = juce::File (K417_TEST_BINARY_DIR).getChildFile ("meters-contact-sheet.png");
    // A FileOutputStream on an existing file appends. Without the delete the new PNG would follow
    // the old one, and the check below would read the old picture.
    file.deleteFile();
    {
        // The scope closes the stream, which flushes it, before the file is read back.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (sheet, out));
    }
    // A file that cannot be decoded gives a null image with empty bounds, so this also catches a
    // broken write.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getBounds(), sheet.getBounds());
    std::cout << "meters: " << file.getFullPathName() << std::endl;
}
