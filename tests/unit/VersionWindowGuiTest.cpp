// The About window: layout, text and drawing, placed as the editor places it.

#include <gtest/gtest.h>

#include "MessageLoopWait.h"
#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "WidgetTestHelpers.h"
#include "editor/VersionWindowGui.h"
#include "processor/PlatformOpener.h"

namespace
{
    // Each test gets its own processor and window, with the window as a child of a plain component
    // that stands in for the editor and is never put on the desktop. Tests that change the size or
    // the parent therefore leave nothing behind for the next one.
    struct VersionWindowGuiTest : ::testing::Test
    {
        void SetUp() override
        {
            // Comes before the processor is made, so that its constructor cannot pick up files an
            // earlier test left in the home folder.
            TestEnvironment::wipeHome();
            processor = makeProcessor();
            about = std::make_unique<VersionWindowGui> (*processor);
            parent.setSize (765, 562);
            parent.addAndMakeVisible (*about);
            // Half the parent's size, starting a quarter of the way in, fractions dropped: 765 / 2
            // gives 382, 562 / 2 gives 281, 765 / 4 gives 191 and 562 / 4 gives 140.
            about->setBounds (191, 140, 382, 281);
        }

        void TearDown() override
        {
            // The window was built on a reference to the processor, so it has to go first.
            about.reset();
            processor.reset();
        }

        std::unique_ptr<PluginProcessor> processor;
        juce::Component parent;
        std::unique_ptr<VersionWindowGui> about;
    };
}

TEST_F (VersionWindowGuiTest, ConstructedHiddenFlagsAndDesignSize)
{
    // A second window is needed here because SetUp has already resized the shared one, which hides
    // the size set by the constructor.
    VersionWindowGui fresh (*processor);
    EXPECT_EQ (fresh.getWidth(), 480);
    EXPECT_EQ (fresh.getHeight(), 250);
    EXPECT_EQ (fresh.aboutShown, 0);
    EXPECT_EQ (fresh.lastAppliedShown, -1);
    EXPECT_EQ (fresh.versionText, "1.0.12");
    EXPECT_TRUE (fresh.getLogo().isValid());
    EXPECT_EQ (fresh.getLogo().getWidth(), 348);
    EXPECT_EQ (fresh.getLogo().getHeight(), 400);

    EXPECT_TRUE (fresh.link.isVisible());
    EXPECT_EQ (fresh.link.getParentComponent(), &fresh);
    EXPECT_EQ (fresh.link.getURL().toString (true), "https://quorix.example.com");
    EXPECT_EQ (fresh.link.getButtonText(), "quorix.example.com");
    EXPECT_EQ (fresh.link.getTooltip(), "https://quorix.example.com");
}

TEST_F (VersionWindowGuiTest, LayoutAtTheEditorsDesignSize)
{
    EXPECT_EQ (about->link.getBounds(), juce::Rectangle<int> (20, 258, 343, 16));
    // 0.048 of the window's height: 281 * 0.048 = 13.488.
    EXPECT_FLOAT_EQ (about->getTextHeight(), 13.488f);
    EXPECT_TRUE (about->isLandscape());

    const auto logo = about->getLogoArea();
    // The logo square has a side of 0.3 * 382 = 114.6 and is centred in the left half, at 382 / 4
    // = 95.5; the text takes the right half, from 191.
    EXPECT_FLOAT_EQ (logo.getWidth(), 114.6f);
    EXPECT_FLOAT_EQ (logo.getHeight(), 114.6f);
    EXPECT_FLOAT_EQ (logo.getCentreX(), 95.5f);
    EXPECT_FLOAT_EQ (logo.getCentreY(), 140.5f);
    EXPECT_EQ (about->getTextArea(), juce::Rectangle<int> (191, 0, 191, 281));

    // Portrait parent: logo at the top, text in the lower 80 %.
    parent.setSize (400, 800);
    // The window itself is square here, and a square must not count as landscape. The text starts
    // at 400 * 0.2 = 80, and the logo is centred above it at y = 60.
    about->setBounds (0, 200, 400, 400);
    EXPECT_FALSE (about->isLandscape());
    EXPECT_FLOAT_EQ (about->getLogoArea().getCentreX(), 200.0f);
    EXPECT_FLOAT_EQ (about->getLogoArea().getCentreY(), 60.0f);
    EXPECT_EQ (about->getTextArea(), juce::Rectangle<int> (0, 80, 400, 320));
}

TEST_F (VersionWindowGuiTest, TextLines)
{
    const auto date = juce::String (__DATE__);
    EXPECT_EQ (about->buildDate, date);

    processor->updateInfoStrings();
    EXPECT_EQ (about->getAboutText(), "K417 VRT Tavro v1.0.12\n\nBuild date: " + date + "\n\nVST3 plug-in for Linux");

    struct Case
    {
        const char* wrapper;
        const char* os;
        const char* lastLine;
    };
    // The first row shows that the version number is cut from the system's name; the last that
    // empty names leave the fixed words and their spaces in place.
    const Case cases[] = {
        { "AAX", "Windows 10", "AAX plug-in for Windows" },
        { "VST3", "Mac", "VST3 plug-in for Mac" },
        { "VST3", "Linux", "VST3 plug-in for Linux" },
        { "", "", " plug-in for " },
    };
    for (const auto& c : cases)
    {
        const auto text = VersionWindowGui::aboutTextFor ("1.0.12", "Aug 19 2026", c.wrapper, c.os);
        EXPECT_EQ (text, juce::String ("K417 VRT Tavro v1.0.12\n\nBuild date: Aug 19 2026\n\n") + c.lastLine)
            << c.wrapper << " / " << c.os;
    }

    // The AAX wrapper as the processor names it.
    auto aax = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    VersionWindowGui aaxAbout (*aax);
    EXPECT_TRUE (aaxAbout.getAboutText().endsWith ("\n\nAAX plug-in for Linux"));
}

TEST_F (VersionWindowGuiTest, DrawsPanelLogoAndText)
{
    processor->updateInfoStrings();
    const auto image = WidgetTest::render (*about);

    // Rounded corner left transparent, the panel dark and translucent.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    const auto inside = image.getPixelAt (10, 10);
    // 204 of 255 is 80 % opacity; the tolerance allows for rounding in the blend.
    EXPECT_NEAR (inside.getAlpha(), 204, 2);
    EXPECT_EQ (inside.getRed(), 0);

    // Something bright in the text area and in the logo square.
    const auto hasBrightPixel = [&image] (juce::Rectangle<int> r)
    {
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    return true;
        return false;
    };
    EXPECT_TRUE (hasBrightPixel (about->getTextArea()));
    // The logo square ends near x = 153 and the text area starts at 191, so bright logo pixels
    // cannot satisfy the text check above.
    EXPECT_TRUE (hasBrightPixel (about->getLogoArea().toNearestInt()));
}

TEST_F (VersionWindowGuiTest, LinkOpensTheSiteThroughTheOpener)
{
    juce::StringArray opened;
    PlatformOpener::setHandler (
        [&opened] (const juce::String& t)
        {
            opened.add (t);
            return true;
        });

    about->link.triggerClick(); // the click arrives as a posted message
    // The wait ends at the first recorded address, while the final comparison is with the whole
    // list, so a second opening recorded by then fails too.
    MessageLoopWait::until ([&] { return ! opened.isEmpty(); });
    MessageLoopWait::flush();
    // The handler holds a reference to the local list, so it must be replaced before the test
    // returns.
    PlatformOpener::setHandler ({});

    EXPECT_EQ (opened, juce::StringArray ("https://quorix.example.com"));
}
