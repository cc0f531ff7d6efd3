// Looks of the browser: chevrons, the favourites label, the name editors'
// background, and the two special tree items.

#include <gtest/gtest.h>

#include "TreeTestHelpers.h"
#include "browser/FavoritesTreeItem.h"
#include "browser/LookAndFeel_MTree.h"
#include "browser/SuperRootItem.h"
#include "browser/TreeEditorLAF.h"
#include "processor/PlatformPaths.h"

namespace
{
    // Passes red as the background colour on a transparent image, so the colour test can show that
    // this argument has no effect.
    juce::Image chevron (int w, int h, bool open, bool mouseOver)
    {
        LookAndFeel_MTree look;
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        look.drawTreeviewPlusMinusBox (g, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), juce::Colours::red,
                                       open, mouseOver);
        return image;
    }

    int maxAlpha (const juce::Image& image)
    {
        int m = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                m = juce::jmax (m, (int) image.getPixelAt (x, y).getAlpha());
        return m;
    }

    // Reads the one pixel that contains the point: (2.5, 5.5) becomes pixel (2, 5). The threshold
    // of 60 lets a partly covered edge count as ink.
    bool inkNear (const juce::Image& image, float x, float y)
    {
        return image.getPixelAt ((int) x, (int) y).getAlpha() > 60;
    }
}

TEST (LookAndFeel_MTree, ChevronPointsFollowTheArea)
{
    const auto closed = LookAndFeel_MTree::createChevron ({ 0.0f, 0.0f, 16.0f, 16.0f }, false);
    const auto open = LookAndFeel_MTree::createChevron ({ 0.0f, 0.0f, 16.0f, 16.0f }, true);

    // Takes the first point of each path element. Closing the path would add an element, so a
    // count of 3 also shows that the chevron is an open line.
    auto points = [] (const juce::Path& p)
    {
        juce::Array<juce::Point<float>> result;
        for (juce::Path::Iterator it (p); it.next();)
            result.add ({ it.x1, it.y1 });
        return result;
    };

    // The centre is 8 and the half size 0.35 * 16 = 5.6. The tip lies at 8 + 0.6 * 5.6 = 11.36,
    // the ends at 8 - 0.4 * 5.6 = 5.76, and they reach 5.6 above and below the centre.
    const auto c = points (closed);
    ASSERT_EQ (c.size(), 3);
    EXPECT_NEAR (c[0].x, 5.76f, 1e-4f);
    EXPECT_NEAR (c[0].y, 2.4f, 1e-4f);
    EXPECT_NEAR (c[1].x, 11.36f, 1e-4f);
    EXPECT_NEAR (c[1].y, 8.0f, 1e-4f);
    EXPECT_NEAR (c[2].x, 5.76f, 1e-4f);
    EXPECT_NEAR (c[2].y, 13.6f, 1e-4f);

    // Not an exact quarter turn of the closed one: the ends lie 0.5 * 5.6 = 2.8 above the centre,
    // at 5.2, instead of 0.4 * 5.6.
    const auto o = points (open);
    ASSERT_EQ (o.size(), 3);
    EXPECT_NEAR (o[0].x, 2.4f, 1e-4f);
    EXPECT_NEAR (o[0].y, 5.2f, 1e-4f);
    EXPECT_NEAR (o[1].x, 8.0f, 1e-4f);
    EXPECT_NEAR (o[1].y, 11.36f, 1e-4f);
    EXPECT_NEAR (o[2].x, 13.6f, 1e-4f);
    EXPECT_NEAR (o[2].y, 5.2f, 1e-4f);

    // A wide area takes its size from the height and stays centred.
    const auto w = points (LookAndFeel_MTree::createChevron ({ 0.0f, 0.0f, 32.0f, 16.0f }, false));
    // The centre moves to 16 while the half size stays 5.6, so the tip is at 19.36.
    EXPECT_NEAR (w[1].x, 16.0f + 0.6f * 5.6f, 1e-4f);
    EXPECT_NEAR (w[0].y, 2.4f, 1e-4f);
}

TEST (LookAndFeel_MTree, ChevronPixelsPointAndBrightenOnHover)
{
    const auto closed = chevron (16, 16, false, false);
    EXPECT_TRUE (inkNear (closed, 11.0f, 8.0f)); // the tip, pointing right
    EXPECT_TRUE (inkNear (closed, 6.0f, 3.0f));
    EXPECT_FALSE (inkNear (closed, 3.0f, 8.0f));
    // The open chevron has ink at this same point, so the two states cannot be mixed up.
    EXPECT_FALSE (inkNear (closed, 2.5f, 5.5f));

    const auto open = chevron (16, 16, true, false);
    EXPECT_TRUE (inkNear (open, 8.0f, 11.0f)); // the tip, pointing down
    EXPECT_TRUE (inkNear (open, 2.5f, 5.5f));
    EXPECT_FALSE (inkNear (open, 6.0f, 2.5f));
    EXPECT_FALSE (inkNear (open, 8.0f, 3.0f));

    // About 90 percent of 255, and full opacity under the mouse.
    EXPECT_EQ (maxAlpha (closed), 230);
    EXPECT_EQ (maxAlpha (chevron (16, 16, false, true)), 255);

    // White whatever the background colour given.
    const auto tip = closed.getPixelAt (11, 8);
    // Slightly below 255 is allowed because colours are stored multiplied by alpha, and reading
    // them back from a translucent pixel can lose a step or two.
    EXPECT_GE (tip.getRed(), 252);
    EXPECT_GE (tip.getGreen(), 252);
    EXPECT_GE (tip.getBlue(), 252);
}

TEST (LookAndFeel_MTree, DrawsNoLinesAndAnswersEighteen)
{
    LookAndFeel_MTree look;
    MTreeView view;
    EXPECT_FALSE (look.areLinesDrawnForTreeView (view));
    EXPECT_EQ (look.getTreeViewIndentSize (view), 18);
}

TEST (TreeEditorLAF, FillsATranslucentBlackBackground)
{
    TreeEditorLAF look;
    juce::TextEditor editor;
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    {
        juce::Graphics g (image);
        look.fillTextEditorBackground (g, 20, 10, editor);
    }
    // Two opposite corners and the middle, to show that the fill reaches the edges.
    for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (19, 9), juce::Point<int> (10, 5) })
    {
        const auto c = image.getPixelAt (p.x, p.y);
        EXPECT_EQ (c.getAlpha(), 0x4c);
        EXPECT_EQ (c.getRed(), 0);
    }
}

TEST (SpecialTreeItems, SuperRootAndFavouritesNode)
{
    SuperRootItem superRoot;
    EXPECT_EQ (superRoot.getUniqueName(), "superRoot");
    EXPECT_TRUE (superRoot.mightContainSubItems());
    EXPECT_FALSE (superRoot.isFavoritesNode());

    int calls = 0;
    // The raw pointer is handed to the root item below, which owns and deletes it.
    auto* favourites = new FavoritesTreeItem ([&calls] (const juce::File&) { ++calls; });
    superRoot.addSubItem (favourites);
    superRoot.itemOpennessChanged (true); // reads no disk, keeps its children
    EXPECT_EQ (superRoot.getNumSubItems(), 1);

    EXPECT_EQ (favourites->getUniqueName(), "virtual:FAVORITES");
    EXPECT_FALSE (favourites->mightContainSubItems());
    EXPECT_TRUE (favourites->isFavoritesNode());
    EXPECT_EQ (favourites->getFolder(), PlatformPaths::getProductDocumentsFolder().getChildFile ("Presets/FAV"));
    // Creating the item and asking for its folder must not create anything on disk.
    EXPECT_FALSE (favourites->getFolder().exists());

    // Selecting calls the callback directly; no tree view or message loop is involved.
    favourites->setSelected (true, true);
    EXPECT_EQ (calls, 1);
}

TEST (SpecialTreeItems, FavouritesLabelStartsAtTwelvePercent)
{
    // Painting does not need the callback, so null will do.
    FavoritesTreeItem favourites (nullptr);
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g (image);
        favourites.paintItem (g, 100, 20);
    }

    int firstInk = -1;
    // Scans column by column from the left. The break leaves only the inner loop; the outer one
    // stops because firstInk is no longer negative.
    for (int x = 0; x < 100 && firstInk < 0; ++x)
        for (int y = 0; y < 20; ++y)
            if (image.getPixelAt (x, y).getAlpha() > 100)
            {
                firstInk = x;
                break;
            }

    // 12 percent of 100 is 12, and the upper limit of 15 leaves room for the blank edge of the
    // first letter. Without any ink firstInk stays -1 and fails here.
    EXPECT_GE (firstInk, 12);
    EXPECT_LE (firstInk, 15);
    const auto ink = image.getPixelAt (firstInk, 10);
    (void) ink;

    // Yellow.
    bool yellow = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Only fully opaque pixels are judged, since the soft edges of the text do not carry
            // the exact colour.
            if (c.getAlpha() == 255)
                yellow = yellow || (c.getRed() == 255 && c.getGreen() == 255 && c.getBlue() == 0);
        }
    EXPECT_TRUE (yellow);
}
