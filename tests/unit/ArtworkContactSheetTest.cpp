// Writes two pictures of the artwork into the build folder for a person to
// look at:
//   tests/artwork-contact-sheet.png  the background with both overlays, and
//                                    the first, middle and last frame of
//                                    every strip;
//   tests/artwork-panel-preview.png  the panel at its reference size, drawn
//                                    by the real knobs, switches and
//                                    look-and-feels at their layout places.

#include <gtest/gtest.h>

#include "WidgetTestHelpers.h"
#include "resources/ResourceAliases.h"
#include "widgets/ButtonLAF.h"
#include "widgets/ImageStrip.h"
#include "widgets/MSlider.h"
#include "widgets/MToggleButton.h"
#include "widgets/PanelGeometry.h"
#include "widgets/SliderLAF.h"

namespace
{
    namespace PG = PanelGeometry;

    using WidgetTest::resource;

    // K417_TEST_BINARY_DIR has to be an absolute path, since juce::File does not resolve relative
    // ones. Both tests place their picture directly in that folder.
    juce::File outputFile (const char* name) { return juce::File (K417_TEST_BINARY_DIR).getChildFile (name); }

    // Loaded once per sheet and released with it: a typeface that outlives
    // JUCE's shutdown is reported as a leak.
    juce::Typeface::Ptr& captionFace()
    {
        // Handed out by reference so that ReleaseCaptionFace can clear this very pointer. The null
        // check then loads the face again if a caption is drawn after a release.
        static juce::Typeface::Ptr face;
        if (face == nullptr)
            face = juce::Typeface::createSystemTypefaceFor (BinaryData::SFPRODISPLAYREGULAR_ttf,
                                                            (size_t) BinaryData::SFPRODISPLAYREGULAR_ttfSize);
        return face;
    }

    juce::Font captionFont (float height) { return juce::Font (captionFace()).withHeight (height); }

    // Clears the shared typeface when it leaves scope, including when a failed ASSERT returns from
    // the test early.
    struct ReleaseCaptionFace
    {
        ~ReleaseCaptionFace() { captionFace() = nullptr; }
    };

    // Shows through wherever a frame is transparent. The whole area is filled dark, then every
    // second 8 pixel square is painted lighter, with odd rows shifted by one square: 8 pixels
    // below the top the row number is 1, so the squares start 8 pixels further right. The
    // intersection trims squares at the right and bottom edges, so they do not spill over
    // neighbouring tiles.
    void checkerboard (juce::Graphics& g, juce::Rectangle<int> r)
    {
        g.setColour (juce::Colour (0xff6e6e6e));
        g.fillRect (r);
        g.setColour (juce::Colour (0xff7c7c7c));
        for (int y = r.getY(); y < r.getBottom(); y += 8)
            for (int x = r.getX() + ((y - r.getY()) / 8 % 2) * 8; x < r.getRight(); x += 16)
                g.fillRect (juce::Rectangle<int> (x, y, 8, 8).getIntersection (r));
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // A FileOutputStream opens an existing file at its end, so without the delete a second run
        // would append its picture after the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // The stream is flushed and closed when it goes out of scope here, so a caller may read
        // the file back as soon as this returns.
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    struct Strip
    {
        const char* resource;
        // Used both to cut the picture and to choose which frames to show, so it has to agree with
        // the number of frames the picture holds.
        int frames;
    };

    // The order here is the order on the sheet. A name that does not load stops the whole test
    // before anything is written, so a renamed picture has to be renamed here too.
    const Strip strips[] = {
        { "K417_K1_mix_png", 161 },
        { "K417_K2_out_png", 11 },
        { "K417_K3_release_png", 6 },
        { "K417_K4_ratio_png", 6 },
        { "K417_K5_threshold_png", 8 },
        { "K417_Kin_png", 101 },
        { "K417_Kout_png", 101 },
        { "K417_KVU_speed_png", 101 },
        { "K417_Kscrw_sc_png", 81 },
        { "K417_Kscrw_link_png", 81 },
        { "K417_Kscrw_SC_FF_png", 81 },
        { "K417_Kscrw_SC_FB_png", 81 },
        { "K417_VU_needle_black_png", 149 },
        { "K417_VU_needle_red_png", 149 },
        { "K417_VU_curve_RMS_png", 111 },
        { "K417_VU_curve_dBFS_png", 111 },
        { "K417_GRmeter_L_png", 17 },
        { "K417_GRmeter_R_png", 17 },
        { "K417_flipswtch_big_png", 2 },
        { "K417_flipswtch_small_png", 2 },
        { "K417_SC_FF_FB_png", 2 },
        { "K417_BTN_power_png", 2 },
        { "ICON_bypass_png", 2 },
        { "ICON_phase_png", 2 },
        { "ICON_03_sidechain_png", 2 },
        { "ICON_os_png", 4 },
        { "ICON_noise_png", 3 },
        { "ICON_state_switch_png", 2 },
        { "ICON_state_copy_png", 4 },
        { "ICON_menu_png", 2 },
        { "ICON_07_arrow_LEFT_png", 2 },
        { "ICON_09_arrow_RIGHT_png", 2 },
        { "ICON_match_png", 2 },
        { "ICON_match_mode_png", 2 },
        { "ICON_07_MOD_png", 2 },
        { "ICON_Close_BTN_png", 2 },
        { "ICONF_IN_png", 2 },
        { "ICONF_OUT_png", 2 },
        { "ICONF_ZIN_png", 2 },
        { "ICONF_ZOUT_png", 2 },
        { "ICON_tooltip_png", 2 },
        { "ICON_apply_png", 2 },
        { "ICON_match_field_png", 1 },
        { "logo_png", 1 },
    };
}

// Works in three passes: cut the strips and pick frames, lay the groups out in rows, then draw.
// The sheet's height is known only after the layout, so the image cannot be created earlier.
TEST (ArtworkContactSheet, WritesEveryStripsFirstMiddleAndLastFrame)
{
    // Declared first so that it is destroyed last, after everything in this test that may still
    // use the face.
    ReleaseCaptionFace releaseFace;
    const int sheetWidth = 2340, pad = 16, caption = 22;

    // Place every group first, then draw.
    struct Tile
    {
        juce::Image frame;
        // Frame number within the strip, kept for the caption.
        int index;
    };
    struct Group
    {
        juce::String name;
        std::vector<Tile> tiles;
        // Covers the tiles and the caption band below them. It stays empty until the layout pass
        // fills it in.
        juce::Rectangle<int> area;
    };
    std::vector<Group> groups;

    for (const auto& s : strips)
    {
        const auto image = resource (s.resource);
        ASSERT_TRUE (image.isValid()) << s.resource;
        const auto frames = ImageStrip::cut (image, s.frames);
        Group group { s.resource, {}, {} };
        // Picks without repeats: 161 frames give 0, 80 and 160, six give 0, 2 and 5, two give 0
        // and 1, and a single frame gives just 0.
        std::vector<int> picks { 0 };
        if (s.frames > 2)
            picks.push_back ((s.frames - 1) / 2);
        if (s.frames > 1)
            picks.push_back (s.frames - 1);
        for (int i : picks)
        {
            // An EXPECT rather than an ASSERT, so one run reports every blank frame and still
            // writes the sheet for looking at.
            EXPECT_FALSE (WidgetTest::isBlank (frames[i])) << s.resource << " frame " << i;
            group.tiles.push_back ({ frames[i], i });
        }
        groups.push_back (group);
    }

    // Comes to 616: a 16 pixel margin, 562 for the backgrounds, 22 for their captions and 16
    // before the first row.
    const int top = 562 + caption + 2 * pad; // the three backgrounds at half size
    int x = pad, y = top, rowHeight = 0;
    for (auto& group : groups)
    {
        int w = 0, h = 0;
        for (const auto& t : group.tiles)
        {
            w += t.frame.getWidth() + 6;
            h = juce::jmax (h, t.frame.getHeight());
        }
        // The loop adds a 6 pixel gap after each tile, so the last one is taken off again. A group
        // of narrow tiles is widened to fit its name.
        w = juce::jmax (w - 6, (int) captionFont (14.0f).getStringWidthFloat (group.name) + 4);
        // A group is never split: if its right edge would pass 2324 it moves to the next row as a
        // whole. At x = 2000 a group 400 wide would end at 2400, so it starts again at x = 16,
        // below the tallest group of the row just finished.
        if (x + w > sheetWidth - pad)
        {
            x = pad;
            y += rowHeight + pad;
            rowHeight = 0;
        }
        group.area = { x, y, w, h + caption };
        x += w + pad;
        rowHeight = juce::jmax (rowHeight, h + caption);
    }

    // The loop adds a row's height to y only when the next row begins, so the last row's height is
    // added here.
    juce::Image sheet (juce::Image::ARGB, sheetWidth, y + rowHeight + pad, true);
    {
        // The inner block ends the Graphics object before the sheet is saved, so drawing is
        // finished by the time the pixels are read.
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff2b2b2e));

        // Background alone, with the mono overlay, and with the peak face.
        const auto background = resource ("_K417_background_png");
        const auto mono = resource ("_K417_background_mono_overlay_png");
        const auto peak = resource ("meter_overlay_png");
        ASSERT_TRUE (background.isValid() && mono.isValid() && peak.isValid());
        const char* names[] = { "_K417_background_png", "+ _K417_background_mono_overlay_png", "+ meter_overlay_png" };
        for (int i = 0; i < 3; ++i)
        {
            const juce::Rectangle<float> area ((float) (pad + i * (765 + pad)), (float) pad, 765.0f, 562.0f);
            g.drawImage (background, area, juce::RectanglePlacement::stretchToFit);
            if (i == 1)
                g.drawImage (mono, area, juce::RectanglePlacement::stretchToFit);
            // withSize keeps the position, so this overlay covers only the top left part of the
            // background, whereas the mono overlay is stretched over all of it.
            if (i == 2)
                g.drawImage (peak, area.withSize (381.0f, 245.0f), juce::RectanglePlacement::stretchToFit);
            g.setColour (juce::Colours::white);
            g.setFont (captionFont (15.0f));
            g.drawText (names[i], area.withY (area.getBottom() + 2.0f).withHeight ((float) caption),
                        juce::Justification::centredLeft);
        }

        for (const auto& group : groups)
        {
            int tx = group.area.getX();
            for (const auto& t : group.tiles)
            {
                const juce::Rectangle<int> cell (tx, group.area.getY(), t.frame.getWidth(), t.frame.getHeight());
                checkerboard (g, cell);
                g.drawImageAt (t.frame, cell.getX(), cell.getY());
                // The 6 pixel gap has to match the one used in the layout pass, or the tiles no
                // longer fit the area reserved for them.
                tx += t.frame.getWidth() + 6;
            }
            g.setColour (juce::Colours::white);
            g.setFont (captionFont (14.0f));
            juce::String frames;
            for (const auto& t : group.tiles)
                frames << (frames.isEmpty() ? "" : " / ") << t.index;
            // The area's bottom less the caption height is the lower edge of the tallest tile, so
            // the text starts 4 pixels below it, for instance "name  [0 / 80 / 160]".
            g.drawText (group.name + "  [" + frames + "]", group.area.withTop (group.area.getBottom() - caption + 4),
                        juce::Justification::topLeft);
        }
    }

    const auto file = outputFile ("artwork-contact-sheet.png");
    ASSERT_TRUE (writePng (sheet, file)) << file.getFullPathName();
    // Decodes the file from disk to prove it is a readable picture of the right size. A file that
    // cannot be decoded gives a null image with empty bounds, which fails the check. Pixels are
    // not compared.
    const auto reread = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (reread.getBounds(), sheet.getBounds());
    std::cout << "contact sheet: " << file.getFullPathName() << std::endl;
}

//==============================================================================
namespace
{
    // The panel's controls, built and placed as the panel does, so the
    // preview shows what the artwork looks like through the real widgets.
    class PreviewPanel : public juce::Component
    {
    public:
        PreviewPanel()
        {
            // The PanelGeometry rectangles are used below without scaling, so the panel must have
            // the size they are given for.
            setSize (1530, 1124);
            background = resource ("_K417_background_png");

            // The arguments after the rectangle are minimum, maximum and value, then optionally
            // image geometry, step and skew. A step fixes the number of positions: -12 to 8 in
            // steps of 2 gives 11, and 0 to 5 in steps of 1 gives 6.
            knob (1, PG::releaseKnob, 40, 400, 220);
            knob (2, PG::outputKnob, -12, 8, 0, {}, 2);
            knob (3, PG::proWinKnob, 0, 5, 2, {}, 1);
            knob (4, PG::ratioKnob, 0, 5, 3, {}, 1);
            knob (5, PG::vthKnob, -25, 10, 0, {}, 5);
            knob (7, PG::mixKnob, 0, 100, 30, PG::mixImage);
            knob (7, PG::driveAmtKnob, 0, 100, 60, PG::driveAmtImage);
            knob (8, PG::vuSpeedKnob, -100, 100, 0, PG::vuSpeedImage);
            knob (9, PG::linkKnob, 0, 100, 100, PG::linkImage);
            // A skew above 1 gives the upper end of the range more of the travel. With 1.7, half
            // travel is 0.5^(1/1.7), about 0.665 of the 36 wide range, so 0 lies almost exactly in
            // the middle.
            knob (11, PG::trimInKnob, -24, 12, 0, PG::trimInImage, 0.01, 1.7);
            knob (12, PG::trimOutKnob, -24, 12, 3, PG::trimOutImage, 0.01, 1.7);
            knob (17, PG::scKnob, 0, 200, 80);
            knob (13, PG::osSelector, 0, 3, 2, {}, 1);
            knob (14, PG::noiseSelector, 0, 2, 1, {}, 1);

            button (2, PG::bypassButton, false);
            button (3, PG::phaseButton, true);
            button (35, PG::pilotLamp, true);
            button (37, PG::matchButton, true);
            button (39, PG::gmModeButton, true);
            button (40, PG::modButton, false);
            button (16, PG::abSwitch, false);
            button (17, PG::abCopyButton, false);
            button (42, PG::altDriveSwitch, true);
            button (43, PG::scModeSwitch, false);
            button (44, PG::scExtButton, true);
            button (41, PG::stockDriveSwitch, false);
            button (18, PG::menuButton, false);
            button (21, PG::presetPrevious, false);
            button (22, PG::presetNext, false);
            button (33, PG::presetName, false)->setButtonText ("Default");

            // The subscript counts the knob() calls above from zero and is not the index passed to
            // them: 11 is the twelfth call, scKnob. Adding or moving a knob before it means
            // changing this number.
            knobs[11].laf->setAlternateImage (false); // SC Mode FF
        }

        // Components do not own their look-and-feel, so each is detached while both objects still
        // exist. The vectors are destroyed only after this body has run.
        ~PreviewPanel() override
        {
            for (auto& k : knobs)
                k.control->setLookAndFeel (nullptr);
            for (auto& b : buttons)
                b.control->setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override
        {
            g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        }

        // The meters are other components; their strips are drawn here directly.
        void paintOverChildren (juce::Graphics& g) override
        {
            // Cuts the whole strip on every call and returns one frame by value, so the image
            // outlives the temporary set of frames. The index must be below the frame count.
            auto frame = [] (const char* name, int frames, int index)
            { return ImageStrip::cut (resource (name), frames)[index]; };
            const auto io = juce::Rectangle<float> ((float) PG::ioMeter.x, (float) PG::ioMeter.y, (float) PG::ioMeter.w,
                                                    (float) PG::ioMeter.h);
            // The ioBar values are fractions of the meter's rectangle, so the bar follows the
            // meter if that is moved or resized.
            const auto bar =
                juce::Rectangle<float> (io.getX() + PG::ioBarX * io.getWidth(), io.getY() + PG::ioBarY * io.getHeight(),
                                        PG::ioBarW * io.getWidth(), PG::ioBarH * io.getHeight());
            // Drawing order matters: the curve goes down first, then the red needle, and the black
            // needle lies on top. The frame numbers are fixed sample readings.
            g.drawImage (frame ("K417_VU_curve_RMS_png", 111, 64), bar, juce::RectanglePlacement::stretchToFit);
            g.drawImage (frame ("K417_VU_needle_red_png", 149, 88), io, juce::RectanglePlacement::stretchToFit);
            g.drawImage (frame ("K417_VU_needle_black_png", 149, 100), io, juce::RectanglePlacement::stretchToFit);

            auto column = [&] (const char* name, const PG::Rect& r, int lit)
            {
                g.drawImage (frame (name, 17, lit), { (float) r.x, (float) r.y, (float) r.w, (float) r.h },
                             juce::RectanglePlacement::stretchToFit);
            };
            column ("K417_GRmeter_L_png", PG::grColumnLeft, 5);
            column ("K417_GRmeter_R_png", PG::grColumnRight, 4);
        }

    private:
        template <typename Control, typename Laf>
        struct Owned
        {
            // Members are destroyed in reverse order, so the look-and-feel is declared first to
            // outlive the control that uses it.
            std::unique_ptr<Laf> laf;
            std::unique_ptr<Control> control;
        };

        void knob (int index, const PG::Rect& r, double lo, double hi, double value,
                   PG::KnobImageGeometry geometry = {}, double step = 0.0, double skew = 1.0)
        {
            const bool clickSteps = index == 13 || index == 14;
            Owned<MSlider, LAFs::SliderLAF> k { std::make_unique<LAFs::SliderLAF> (index, clickSteps),
                                                std::make_unique<MSlider> ("knob") };
            k.control->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            // The range has to be set before the value, because a slider limits its value to the
            // current range. Under JUCE's default range of 0 to 10, a value of 220 would end up as
            // 10.
            k.control->setNormalisableRange ({ lo, hi, step, skew });
            k.control->setValue (value, juce::dontSendNotification);
            k.control->setLookAndFeel (k.laf.get());
            addAndMakeVisible (*k.control);
            k.control->setBounds (r.x, r.y, r.w, r.h);
            k.laf->setImageGeometry ((float) r.w, (float) r.h, geometry.imageWidth, geometry.referenceHeight,
                                     geometry.pivotX, geometry.pivotY);
            if (index >= 2 && index <= 5)
                k.laf->setValueLabelVisible (false);
            // Only the two owning pointers move, here and when the vector grows, so the panel's
            // child pointer and the control's look-and-feel pointer stay valid.
            knobs.push_back (std::move (k));
        }

        juce::ToggleButton* button (int index, const PG::Rect& r, bool on)
        {
            Owned<MToggleButton, LAFs::ButtonLAF> b { std::make_unique<LAFs::ButtonLAF> (index, 0, 0),
                                                      std::make_unique<MToggleButton>() };
            b.control->setToggleState (on, juce::dontSendNotification);
            b.control->setLookAndFeel (b.laf.get());
            addAndMakeVisible (*b.control);
            b.control->setBounds (r.x, r.y, r.w, r.h);
            b.laf->setImageGeometry ((float) r.w, (float) r.h, 0.0f, 0.0f, 0.0f, 0.0f);
            buttons.push_back (std::move (b));
            // Read from the vector because b has just been emptied by the move. The panel keeps
            // ownership, so the pointer is good only as long as the panel lives.
            return buttons.back().control.get();
        }

        juce::Image background;
        std::vector<Owned<MSlider, LAFs::SliderLAF>> knobs;
        std::vector<Owned<MToggleButton, LAFs::ButtonLAF>> buttons;
    };
}

// Renders the panel to an image without opening a window, compares two pixels with the bare
// background, and writes the picture even if those checks fail, since they are EXPECTs.
TEST (ArtworkContactSheet, WritesAPanelPreviewThroughTheRealControls)
{
    PreviewPanel panel;
    const auto image = WidgetTest::render (panel);

    // Spot checks that the controls drew over the plate where they should.
    const auto plate = resource ("_K417_background_png");
    // Both images are read at the same coordinates, which relies on the background picture having
    // the panel's own size, with no scaling between them.
    const auto centre = PG::bigKnobCentre (PG::releaseKnob);
    EXPECT_NE (image.getPixelAt ((int) centre.x, (int) centre.y), plate.getPixelAt ((int) centre.x, (int) centre.y))
        << "the Release knob covers its centre";
    // An exact match, so this point has to stay clear of every control and meter. Pick another one
    // if something is placed there.
    EXPECT_EQ (image.getPixelAt (60, 600), plate.getPixelAt (60, 600)) << "the empty plate stays as printed";

    const auto file = outputFile ("artwork-panel-preview.png");
    ASSERT_TRUE (writePng (image, file)) << file.getFullPathName();
    std::cout << "panel preview: " << file.getFullPathName() << std::endl;
}
