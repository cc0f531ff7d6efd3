// The embedded artwork: every image of the inventory decodes at its pixel
// size with whole frames, the fonts load, strips are cut into views of one
// decoded image, and the generator draws the same bytes on every run.

#include <gtest/gtest.h>

#include <JuceHeader.h>

#include "resources/ResourceAliases.h"
#include "widgets/ImageStrip.h"
#include "widgets/SliderLAF.h"

namespace
{
    // The height is that of the whole strip, not of one frame: K417_K1_mix_png is 52808 rows for
    // 161 frames, so one frame is 52808 / 161 = 328 rows high. Frames are stacked from top to
    // bottom, which is why the height has to be a multiple of the frame count.
    struct InventoryEntry
    {
        const char* resource;
        int width, height, frames;
    };

    // What the drawing code relies on: pixel size and frame count.
    const InventoryEntry inventory[] = {
        { "_K417_background_png", 1530, 1124, 1 },
        { "_K417_background_mono_overlay_png", 1530, 1124, 1 },
        { "meter_overlay_png", 762, 490, 1 },
        { "K417_K1_mix_png", 276, 52808, 161 },
        { "K417_K2_out_png", 278, 3608, 11 },
        { "K417_K3_release_png", 276, 1968, 6 },
        { "K417_K4_ratio_png", 299, 1968, 6 },
        { "K417_K5_threshold_png", 278, 2608, 8 },
        { "K417_Kscrw_sc_png", 37, 2997, 81 },
        { "K417_KVU_speed_png", 45, 4545, 101 },
        { "K417_Kscrw_link_png", 38, 3078, 81 },
        { "K417_Kin_png", 54, 5454, 101 },
        { "K417_Kout_png", 54, 5353, 101 },
        { "K417_Kscrw_SC_FF_png", 73, 5913, 81 },
        { "K417_Kscrw_SC_FB_png", 73, 5913, 81 },
        { "ICON_os_png", 47, 152, 4 },
        { "ICON_noise_png", 89, 114, 3 },
        { "ICON_bypass_png", 60, 76, 2 },
        { "ICON_phase_png", 60, 76, 2 },
        { "ICON_state_switch_png", 96, 76, 2 },
        { "ICON_state_copy_png", 64, 152, 4 },
        { "ICON_menu_png", 46, 76, 2 },
        { "ICON_07_arrow_LEFT_png", 22, 76, 2 },
        { "ICON_09_arrow_RIGHT_png", 22, 76, 2 },
        { "K417_BTN_power_png", 186, 360, 2 },
        { "ICON_match_png", 89, 76, 2 },
        { "ICON_match_mode_png", 120, 76, 2 },
        { "ICON_07_MOD_png", 65, 76, 2 },
        { "K417_flipswtch_big_png", 171, 322, 2 },
        { "K417_flipswtch_small_png", 99, 200, 2 },
        { "K417_SC_FF_FB_png", 62, 158, 2 },
        { "ICON_03_sidechain_png", 58, 76, 2 },
        { "K417_VU_needle_black_png", 240, 22648, 149 },
        { "K417_VU_needle_red_png", 240, 22648, 149 },
        { "K417_VU_curve_RMS_png", 155, 4218, 111 },
        { "K417_VU_curve_dBFS_png", 155, 4218, 111 },
        { "K417_GRmeter_L_png", 104, 6307, 17 },
        { "K417_GRmeter_R_png", 104, 6307, 17 },
        { "ICON_match_field_png", 120, 38, 1 },
        { "logo_png", 348, 400, 1 },
        { "ICON_Close_BTN_png", 58, 76, 2 },
        { "ICONF_IN_png", 65, 76, 2 },
        { "ICONF_OUT_png", 65, 76, 2 },
        { "ICONF_ZIN_png", 126, 76, 2 },
        { "ICONF_ZOUT_png", 126, 76, 2 },
        { "ICON_tooltip_png", 40, 76, 2 },
        { "ICON_apply_png", 122, 116, 2 },
    };

    // Hands back a null image both for an unknown name and for data that does not decode, so
    // callers test isValid() before using it. The size is an output: the lookup sets it to 0 for
    // an unknown name, which lets a failure message tell a missing resource from a broken one.
    juce::Image decodeResource (const char* name, int& size)
    {
        const char* data = BinaryData::getNamedResource (name, size);
        return data != nullptr ? ImageStrip::load (data, size) : juce::Image();
    }

    // Deletes its folder when the scope ends. A failed ASSERT returns from the test early, and the
    // destructor still runs on that path, so no output is left in the temp directory.
    struct ScopedFolder
    {
        juce::File folder;
        ~ScopedFolder() { folder.deleteRecursively(); }
    };

    // Compares contents, unlike == on two images, which asks whether they share the same pixel
    // data. Both images must have the same pixel format, because the pixel stride of the first one
    // measures the rows of both; two frames of one strip meet this.
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Without equal bounds the row loop below could read past the end of the smaller image.
        if (a.getBounds() != b.getBounds())
            return false;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        // Goes row by row because the distance between two rows in memory may be larger than the
        // visible width; one memcmp over the whole block would compare padding as well.
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride))
                != 0)
                return false;
        return true;
    }
}

TEST (ArtworkResources, EveryInventoryImageDecodesAtItsSizeWithWholeFrames)
{
    for (const auto& e : inventory)
    {
        SCOPED_TRACE (e.resource);
        // Printed if decoding fails: 0 bytes means the name was not found, another number means
        // the data was found but could not be read.
        int size = 0;
        const auto image = decodeResource (e.resource, size);
        // A null image ends the test here, since the checks below need pixels. Wrong sizes use
        // EXPECT instead, so the loop goes on and reports the remaining entries too.
        ASSERT_TRUE (image.isValid()) << "missing or undecodable (" << size << " bytes)";
        EXPECT_EQ (image.getWidth(), e.width);
        EXPECT_EQ (image.getHeight(), e.height);
        // A remainder would shift the frames against the drawing. The needle strips, for example,
        // give 22648 / 149 = 152 rows with nothing left over.
        EXPECT_EQ (image.getHeight() % e.frames, 0);

        // Artwork with transparency keeps its alpha channel.
        EXPECT_TRUE (image.hasAlphaChannel());

        const auto frames = ImageStrip::cut (image, e.frames);
        ASSERT_EQ (frames.size(), e.frames);
        // The bounds of a view start at (0, 0), not at the frame's place in the strip, so the
        // first and the last frame must report the same rectangle.
        EXPECT_EQ (frames.getFirst().getBounds(), juce::Rectangle<int> (e.width, e.height / e.frames));
        EXPECT_EQ (frames.getLast().getBounds(), juce::Rectangle<int> (e.width, e.height / e.frames));
    }
}

TEST (ArtworkResources, FramesDifferWhereTheControlMoves)
{
    // A strip whose frames were all the same would still pass the size check.
    for (const auto& e : inventory)
    {
        // With one frame, first and last are the same picture and the check below would fail.
        if (e.frames < 2)
            continue;
        SCOPED_TRACE (e.resource);
        int size = 0;
        // The decoded strip is a temporary here. The frames stay usable after it is gone because
        // an image is a counted reference to its pixels and a view keeps its source alive.
        const auto frames = ImageStrip::cut (decodeResource (e.resource, size), e.frames);
        ASSERT_EQ (frames.size(), e.frames);
        // Looks at the two ends only; two equal neighbours in the middle of a strip would not be
        // noticed.
        EXPECT_FALSE (samePixels (frames.getFirst(), frames.getLast()));
    }
}

TEST (ArtworkResources, OverlaysAreTransparentOutsideTheirAreas)
{
    int size = 0;
    const auto mono = decodeResource ("_K417_background_mono_overlay_png", size);
    const auto peak = decodeResource ("meter_overlay_png", size);
    ASSERT_TRUE (mono.isValid());
    ASSERT_TRUE (peak.isValid());

    // Far from the gain-reduction meter and the Link knob nothing changes in mono.
    EXPECT_EQ (mono.getPixelAt (300, 450).getAlpha(), 0);
    // Alpha is read instead of colour, because a fully transparent pixel leaves the background
    // beneath it as it was, whatever its colour channels hold.
    EXPECT_EQ (mono.getPixelAt (620, 700).getAlpha(), 0);
    // The second lamp column's place is covered.
    EXPECT_EQ (mono.getPixelAt (1290, 400).getAlpha(), 255);

    // The peak face covers exactly the IO meter (501, 323, 240, 152).
    EXPECT_EQ (peak.getPixelAt (620, 400).getAlpha(), 255);
    // Just inside the top left corner. The area spans x 501 to 740 and y 323 to 474, so x 499 in
    // the next line is two pixels left of it and y 477 is three rows below its last row.
    EXPECT_EQ (peak.getPixelAt (502, 324).getAlpha(), 255);
    EXPECT_EQ (peak.getPixelAt (499, 400).getAlpha(), 0);
    EXPECT_EQ (peak.getPixelAt (620, 477).getAlpha(), 0);
    EXPECT_EQ (peak.getPixelAt (100, 100).getAlpha(), 0);
}

TEST (ArtworkResources, BothTypefacesLoadUnderTheirAliases)
{
    // Loads from the embedded bytes, so the result does not depend on the fonts installed on the
    // machine.
    const auto sans = juce::Typeface::createSystemTypefaceFor (BinaryData::SFPRODISPLAYREGULAR_ttf,
                                                               (size_t) BinaryData::SFPRODISPLAYREGULAR_ttfSize);
    const auto help = juce::Typeface::createSystemTypefaceFor (BinaryData::OswaldRegular_ttf,
                                                               (size_t) BinaryData::OswaldRegular_ttfSize);
    ASSERT_NE (sans, nullptr);
    ASSERT_NE (help, nullptr);
    // The identifier of a resource says nothing certain about its contents, so the family name is
    // read from the loaded face itself.
    EXPECT_TRUE (sans->getName().containsIgnoreCase ("Inter"));
    EXPECT_TRUE (help->getName().containsIgnoreCase ("Roboto"));

    // Both draw glyphs.
    for (const auto& face : { sans, help })
    {
        // A face can load and still lack usable outlines. Seven letters at a height of 20 must
        // span more than 30 units, while an empty outline would have a width of 0.
        juce::GlyphArrangement ga;
        ga.addLineOfText (juce::Font (face).withHeight (20.0f), "Release", 0.0f, 0.0f);
        juce::Path outline;
        ga.createPath (outline);
        EXPECT_GT (outline.getBounds().getWidth(), 30.0f);
    }
}

TEST (ImageStrip, FramesAreViewsIntoOneDecodedStrip)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("K417_Kscrw_sc_png", size);
    ASSERT_NE (data, nullptr);

    const auto a = ImageStrip::load (data, size);
    const auto b = ImageStrip::load (data, size);
    ASSERT_TRUE (a.isValid());
    // == is true when both images point at the same pixel data, so two separate decodes of equal
    // bytes would fail here.
    EXPECT_TRUE (a == b) << "the image cache decodes a resource once";

    const auto frames = ImageStrip::cut (a, 81);
    ASSERT_EQ (frames.size(), 81);
    const juce::Image::BitmapData strip (a, juce::Image::BitmapData::readOnly);
    for (int i : { 0, 40, 80 })
    {
        // The data pointer of a view is the address of its first pixel. Frame 40 must therefore
        // start at strip row 40 * 37 = 1480, and frame 80 at row 2960, which leaves exactly its 37
        // rows up to 2997. A copied frame would have another address.
        const juce::Image::BitmapData frame (frames.getReference (i), juce::Image::BitmapData::readOnly);
        EXPECT_EQ (frame.data, strip.getLinePointer (i * 37)) << "frame " << i;
    }
}

TEST (ImageStrip, UndecodableDataGivesNullFrames)
{
    const char garbage[] = "definitely not an image";
    const auto image = ImageStrip::load (garbage, (int) sizeof (garbage));
    EXPECT_FALSE (image.isValid());
    EXPECT_FALSE (ImageStrip::load (nullptr, 0).isValid());

    // Cutting a null image still gives the requested number of entries, each a null image, so code
    // that picks a frame by index stays within the array.
    const auto frames = ImageStrip::cut (image, 6);
    ASSERT_EQ (frames.size(), 6);
    for (const auto& f : frames)
        EXPECT_FALSE (f.isValid());

    // A count of 0 gives an empty array; the height is not divided by it.
    EXPECT_TRUE (ImageStrip::cut (image, 0).isEmpty());
}

// The frame height is rounded down: 23 / 4 = 5, so four frames take rows 0 to 19 and rows 20 to 22
// belong to none.
TEST (ImageStrip, HeightsThatDoNotDivideLeaveTheRemainderUnused)
{
    auto image = juce::Image (juce::Image::ARGB, 10, 23, true);
    const auto frames = ImageStrip::cut (image, 4);
    ASSERT_EQ (frames.size(), 4);
    for (const auto& f : frames)
        EXPECT_EQ (f.getHeight(), 5);
}

TEST (ImageStrip, KnobsWithTheSameIndexShareOneDecodedStrip)
{
    // Mix and Drive Amt both use index 7.
    LAFs::SliderLAF mix (7, false), driveAmount (7, false);
    ASSERT_TRUE (mix.getStripImage().isValid());
    EXPECT_TRUE (mix.getStripImage() == driveAmount.getStripImage());

    // Beyond the shared strip, the frames cut from it must point at the same memory, so a second
    // knob adds no pixel copies.
    const juce::Image::BitmapData a (mix.getFrames().getReference (10), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (driveAmount.getFrames().getReference (10), juce::Image::BitmapData::readOnly);
    EXPECT_EQ (a.data, b.data);

    // A different index is a different strip.
    LAFs::SliderLAF link (9, false);
    EXPECT_FALSE (mix.getStripImage() == link.getStripImage());
}

#if defined(K417_ARTWORK_TOOL) && defined(K417_ARTWORK_FONTS)
// Built only where both the generator's path and the font list are defined at compile time.
TEST (ArtworkGenerator, DrawsTheSameBytesAsTheEmbeddedBuild)
{
    // The build ran the generator once to make the embedded images; running
    // it again must give identical files.
    const juce::File tool (K417_ARTWORK_TOOL);
    ASSERT_TRUE (tool.existsAsFile());
    // The list is one string separated by "|". The empty last argument means that no character
    // counts as a quote, so quotes in a path would be kept as they are.
    const auto fonts = juce::StringArray::fromTokens (K417_ARTWORK_FONTS, "|", "");
    ASSERT_EQ (fonts.size(), 4);

    // Only picks a name that is not in use yet, so a leftover folder cannot add files to the count
    // at the end; the folder itself is made in the next step.
    const auto outDir =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("k417-artwork", {}, false);
    ASSERT_TRUE (outDir.createDirectory());
    // Placed right after the folder exists, so that every later ASSERT, including a failed or
    // overlong run of the tool, still removes it.
    const ScopedFolder cleanUp { outDir };

    // The tool comes first, then the output folder, then the fonts in their listed order. Passing
    // an array keeps a path with spaces together as one argument.
    juce::StringArray args { tool.getFullPathName(), outDir.getFullPathName() };
    args.addArray (fonts);
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (args));
    // Waits at most 60 seconds, so a tool that hangs fails the test instead of blocking the run.
    // The exit code is read only after the process has ended.
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    ASSERT_EQ (child.getExitCode(), 0u) << child.readAllProcessOutput();

    int compared = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // The list of original file names and the list of resource names run in parallel, so index
        // i means the same resource in both. The file name finds the fresh copy on disk, the
        // resource name finds the embedded bytes.
        const juce::String file (BinaryData::originalFilenames[i]);
        // The embedded data also holds the fonts, which the generator does not draw.
        if (! file.endsWith (".png"))
            continue;
        SCOPED_TRACE (file);
        int size = 0;
        const char* embedded = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        juce::MemoryBlock fresh;
        ASSERT_TRUE (outDir.getChildFile (file).loadFileAsData (fresh));
        // The comparison of contents already fails on unequal sizes; this line adds both numbers
        // to the report.
        EXPECT_EQ (fresh.getSize(), (size_t) size);
        EXPECT_TRUE (fresh.matches (embedded, (size_t) size));
        ++compared;
    }
    // Ties the embedded images to the table above: an image embedded without an inventory entry,
    // or an entry without its image, changes one of the two counts.
    EXPECT_EQ (compared, (int) std::size (inventory));

    // Nothing more than the inventory is written.
    EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFiles, "*.png"), (int) std::size (inventory));
}
#endif
