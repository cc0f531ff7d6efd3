// ScaledFrames: a frame drawn from the kept, resampled copy looks as the
// frame stretched into the area by Graphics::drawImage, at whole and
// fractional positions and scales; null and out-of-range frames draw
// nothing; only the frames used last are kept.

#include <gtest/gtest.h>

#include "WidgetTestHelpers.h"
#include "resources/ResourceAliases.h"
#include "widgets/IOMeter.h"
#include "widgets/ImageStrip.h"
#include "widgets/ScaledFrames.h"

namespace
{
    juce::Array<juce::Image> needleFrames()
    {
        juce::Array<juce::Image> frames;
        splitFilmstrip (
            ImageStrip::load (BinaryData::K417_VU_needle_black_png, BinaryData::K417_VU_needle_black_pngSize), frames,
            IOMeter::needleFrameCount);
        return frames;
    }
}

TEST (ScaledFrames, DrawsAsTheFrameStretchedIntoTheArea)
{
    const auto frames = needleFrames();
    ASSERT_EQ (frames.size(), IOMeter::needleFrameCount);
    const juce::Rectangle<float> areas[] = {
        { 0.0f, 0.0f, 240.0f, 152.0f }, // as it is
        { 0.0f, 0.0f, 120.0f, 76.0f },  // the default window
        { 3.0f, 2.0f, 360.0f, 228.0f }, // larger, on whole pixels
        { 0.4f, -0.5f, 158.4f, 97.3f }, // fractional
    };
    for (const auto& area : areas)
    {
        SCOPED_TRACE (area.toString());
        ScaledFrames scaled (frames);
        scaled.setArea (area);
        const int w = (int) std::ceil (area.getRight()) + 2, h = (int) std::ceil (area.getBottom()) + 2;
        for (const int index : { 0, 4, 74, 148 })
        {
            juce::Image viaCache (juce::Image::ARGB, w, h, true);
            {
                juce::Graphics g (viaCache);
                scaled.draw (g, index);
            }
            const auto direct = WidgetTest::drawn (frames[index], area, w, h);
            EXPECT_FALSE (WidgetTest::isBlank (viaCache)) << index;
            EXPECT_TRUE (WidgetTest::nearlySamePixels (viaCache, direct, 2))
                << index << ": " << WidgetTest::firstDifference (viaCache, direct, 2);
        }
    }
}

TEST (ScaledFrames, NullAndMissingFramesDrawNothingAndOnlyRecentFramesAreKept)
{
    auto frames = needleFrames();
    frames.set (3, juce::Image());
    ScaledFrames scaled (frames);
    scaled.setArea ({ 0.0f, 0.0f, 120.0f, 76.0f });

    juce::Image image (juce::Image::ARGB, 130, 80, true);
    {
        juce::Graphics g (image);
        for (const int index : { -1, 3, IOMeter::needleFrameCount, 1000 })
            scaled.draw (g, index);
    }
    EXPECT_TRUE (WidgetTest::isBlank (image));

    {
        juce::Graphics g (image);
        for (int i = 0; i < IOMeter::needleFrameCount; ++i)
            scaled.draw (g, i);
    }
    EXPECT_EQ (scaled.getNumKept(), IOMeter::needleFrameCount - 1); // all but the null frame
    EXPECT_LE (scaled.getKeptPixels(), ScaledFrames::maxKeptPixels);

    // A window far larger than the budget keeps only the frames used last.
    scaled.setArea ({ 0.0f, 0.0f, 2400.0f, 1520.0f });
    EXPECT_EQ (scaled.getNumKept(), 0);
    juce::Image big (juce::Image::ARGB, 2400, 1520, true);
    {
        juce::Graphics g (big);
        for (int i = 0; i < 40; ++i)
            scaled.draw (g, i);
    }
    EXPECT_GT (scaled.getNumKept(), 0);
    EXPECT_LT (scaled.getNumKept(), 39);
    EXPECT_LE (scaled.getKeptPixels(), ScaledFrames::maxKeptPixels);
}
