// The editor window of the loaded bundle as a user meets it under Xvfb: the
// size it opens at on this screen, the help bar following a real pointer
// (XTest), the menu shown and dismissed, and the About overlay chosen from
// it. Screenshots of what the X server shows go next to the other host
// screenshots.

#include <gtest/gtest.h>

#include <JuceHeader.h>

#include "HostSupport.h"
#include "XTestInput.h"

namespace
{
    using HostSupport::bundle;
    using HostSupport::EditorWindow;
    using HostSupport::grabWhen;
    using HostSupport::load;
    using HostSupport::pump;
    using HostSupport::pumpUntil;

    // A click rests 150 ms after its release, a key 150 ms: pacing only, every
    // check waits for what the X server shows.
    XTestInput::Settle pointerSettle()
    {
        XTestInput::Settle s;
        s.afterClick = 90; // after the release's own 60 ms
        s.afterKey = 150;
        return s;
    }

    void writeShot (const juce::Image& image, const juce::String& name)
    {
        const auto file = HostSupport::screenshotFolder().getChildFile (name);
        EXPECT_TRUE (HostSupport::writePng (image, file)) << file.getFullPathName();
        std::cout << "screenshot: " << file.getFullPathName() << std::endl;
    }

    int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> test)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (test (image.getPixelAt (x, y)))
                    ++n;
        return n;
    }

    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++n;
        return n;
    }

    // A host's chunk of the plug-in with the window-size entries of its state
    // replaced, or added where no editor has closed yet to write them. The
    // chunk is JUCE's "VST3PluginState" XML; its "IComponent" element holds,
    // in base 64, what the plug-in's component wrote: the state bytes (binary
    // XML: magic, text length, text, a zero byte) and JUCE's private data
    // after them, which is kept as it is.
    juce::MemoryBlock chunkWithSize (juce::AudioPluginInstance& p, int w, int h)
    {
        juce::MemoryBlock chunk;
        p.getStateInformation (chunk);
        auto host = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock written;
        if (component == nullptr || ! written.fromBase64Encoding (component->getAllSubText()) || written.getSize() < 9)
            return {};

        auto state = juce::AudioProcessor::getXmlFromBinary (written.getData(), (int) written.getSize());
        const auto stateSize = 9 + (size_t) juce::ByteOrder::littleEndianInt (written.begin() + 4);
        if (state == nullptr || stateSize > written.getSize())
            return {};

        for (const auto& [id, value] : { std::pair<juce::String, int> { "qx_k417_wwidth", w },
                                         std::pair<juce::String, int> { "qx_k417_wheight", h } })
        {
            auto* entry = state->getChildByAttribute ("id", id);
            if (entry == nullptr)
            {
                entry = state->createNewChildElement ("EXTRA");
                entry->setAttribute ("id", id);
            }
            entry->setAttribute ("value", value);
        }

        juce::MemoryBlock rewritten;
        juce::AudioProcessor::copyXmlToBinary (*state, rewritten);
        rewritten.append (written.begin() + stateSize, written.getSize() - stateSize);
        component->deleteAllTextElements();
        component->addTextElement (rewritten.toBase64Encoding());

        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary (*host, out);
        return out;
    }

    // The row of a table of expected sizes that is for this screen, or null.
    template <typename Row, size_t numRows>
    const Row* rowForScreen (const Row (&rows)[numRows], juce::Point<int> screen)
    {
        for (const auto& r : rows)
            if (r.screenW == screen.x && r.screenH == screen.y)
                return &r;
        return nullptr;
    }

    struct HostEditorWindowTest : HostSupport::EditorFixture
    {
        HostEditorWindowTest() : EditorFixture (pointerSettle()) {}

        // A point given in the editor's 765 x 562 design space, on the screen.
        juce::Point<int> at (float x, float y) const
        {
            const auto& e = *window->editor;
            return e.getScreenPosition()
                + juce::Point<int> ((int) (x * (float) e.getWidth() / 765.0f),
                                    (int) (y * (float) e.getHeight() / 562.0f));
        }

        juce::Rectangle<int> helpBarOnScreen() const
        {
            const auto& e = *window->editor;
            const float sx = (float) e.getWidth() / 765.0f, sy = (float) e.getHeight() / 562.0f;
            return juce::Rectangle<int> ((int) (62.0f * sx), (int) (519.0f * sy), (int) (641.0f * sx),
                                         (int) (33.0f * sy))
                + e.getScreenPosition();
        }
    };
}

// Run once per screen size (the build registers runs at 800 x 600, 1024 x 768,
// 1366 x 768, 1920 x 1040 and 1920 x 1080 besides the ordinary one).
TEST_F (HostEditorWindowTest, OpensAtTheSizeForThisScreen)
{
    struct Row
    {
        int screenW, screenH, freshW, freshH, storedW, storedH, maxW, maxH;
    };
    const Row rows[] = {
        { 800, 600, 720, 529, 720, 529, 720, 529 },     { 1024, 768, 765, 562, 920, 676, 920, 676 },
        { 1366, 768, 765, 562, 941, 691, 941, 691 },    { 1920, 1040, 765, 562, 1274, 936, 1274, 936 },
        { 1920, 1080, 765, 562, 1323, 972, 1323, 972 }, { 1920, 1200, 765, 562, 1470, 1080, 1470, 1080 },
    };

    const auto screen = input.screenSize();
    const auto* row = rowForScreen (rows, screen);
    if (row == nullptr)
        GTEST_SKIP() << "no expected sizes for a " << screen.x << " x " << screen.y << " screen";

    open();
    EXPECT_EQ (window->editor->getWidth(), row->freshW);
    EXPECT_EQ (window->editor->getHeight(), row->freshH);
    writeShot (input.grab (window->editor->getScreenBounds()),
               "host-open-" + juce::String (screen.x) + "x" + juce::String (screen.y) + ".png");

    // The host asks for far more than the screen holds: it gets the limit.
    // Where the limits leave one size only the plug-in says it can't be
    // resized, and JUCE's host then grows its own window around a view that
    // keeps its size: nothing of the panel is drawn beyond it.
    window->editor->setSize (row->maxW * 3, row->maxH * 3);
    MessageLoopWait::flush();
    if (row->maxW == row->freshW)
    {
        const auto uniform = [] (const juce::Image& beyond)
        {
            const auto first = beyond.getPixelAt (0, 0);
            return countPixels (beyond, [first] (juce::Colour c) { return c != first; }) == 0;
        };
        EXPECT_TRUE (grabWhen (input,
                               juce::Rectangle<int> (row->maxW + 5, 100, 60, 300) + window->editor->getScreenPosition(),
                               uniform)
                         .isValid())
            << "the view grew";
    }
    else
    {
        EXPECT_TRUE (pumpUntil (
            [&]
            { return window->editor->getWidth() <= row->maxW + 1 && window->editor->getHeight() <= row->maxH + 1; }))
            << window->editor->getWidth() << " x " << window->editor->getHeight();
    }
    window.reset();
    MessageLoopWait::flush();

    // A project saved at twice the design size reopens fitted to this screen.
    const auto chunk = chunkWithSize (*plugin, 1530, 1124);
    ASSERT_GT (chunk.getSize(), 8u);
    plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
    open();
    EXPECT_EQ (window->editor->getWidth(), row->storedW);
    EXPECT_EQ (window->editor->getHeight(), row->storedH);
}

// A project keeps the size the window had when it closed, perhaps on a
// larger screen, or one an older build allowed. Run once per screen size like
// the test above: the host sees the window open inside this screen's limits,
// at the size the plug-in's constrainer keeps.
TEST_F (HostEditorWindowTest, StoredSizesOpenInsideTheLimitsOfThisScreen)
{
    struct Opening
    {
        int storedW, storedH, openedW, openedH;
    };
    struct Row
    {
        int screenW, screenH, minW, minH, maxW, maxH;
        std::vector<Opening> openings;
    };
    const Row rows[] = {
        { 800, 600, 720, 529, 720, 529, { { 720, 528, 720, 529 }, { 1000, 600, 720, 529 } } },
        { 1024, 768, 765, 562, 920, 676, { { 921, 677, 920, 676 }, { 720, 528, 765, 562 } } },
        { 1366, 768, 765, 562, 941, 691, { { 720, 528, 765, 562 }, { 1000, 600, 817, 600 } } },
        { 1920, 1040, 765, 562, 1274, 936, { { 720, 528, 765, 562 }, { 1000, 600, 1000, 735 } } },
        { 1920, 1080, 765, 562, 1323, 972, { { 1000, 600, 1000, 735 }, { 1020, 750, 1020, 749 } } },
        { 2560, 1600, 765, 562, 1960, 1440, { { 720, 528, 765, 562 }, { 3000, 700, 953, 700 } } },
    };

    const auto screen = input.screenSize();
    const auto* row = rowForScreen (rows, screen);
    if (row == nullptr)
        GTEST_SKIP() << "no expected sizes for a " << screen.x << " x " << screen.y << " screen";

    for (const auto& o : row->openings)
    {
        // The host closes the window before it restores another project.
        window.reset();
        MessageLoopWait::flush();

        const auto stored = juce::String (o.storedW) + "x" + juce::String (o.storedH);
        const auto chunk = chunkWithSize (*plugin, o.storedW, o.storedH);
        ASSERT_GT (chunk.getSize(), 8u);
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());

        open();
        const auto& e = *window->editor;
        EXPECT_EQ (e.getWidth(), o.openedW) << "stored " << stored;
        EXPECT_EQ (e.getHeight(), o.openedH) << "stored " << stored;
        EXPECT_TRUE (e.getWidth() >= row->minW && e.getWidth() <= row->maxW && e.getHeight() >= row->minH
                     && e.getHeight() <= row->maxH)
            << "stored " << stored << " opened at " << e.getWidth() << " x " << e.getHeight();
        writeShot (input.grab (e.getScreenBounds()),
                   "host-stored-" + stored + "-on-" + juce::String (screen.x) + "x" + juce::String (screen.y) + ".png");
    }
}

TEST_F (HostEditorWindowTest, HelpBarFollowsARealPointer)
{
    open ({ 40, 40 });
    ASSERT_EQ (window->editor->getWidth(), 765);
    const auto bar = helpBarOnScreen();
    const auto white = [] (juce::Colour c) { return c.getBrightness() > 0.8f; };
    const auto black = [] (juce::Colour c) { return c.getBrightness() < 0.02f; };

    const int barArea = bar.getWidth() * bar.getHeight();

    // open() waited for the editor to be drawn.
    const auto barOff = input.grab (bar);
    EXPECT_LT (countPixels (barOff, black), barArea / 4) << "help bar already shown";

    // A click on the background of the bottom strip switches it on.
    input.click (at (12.0f, 545.0f));
    input.moveTo (at (311.75f, 390.0f)); // the Ratio knob
    const auto overRatio = grabWhen (input, bar,
                                     [&] (const juce::Image& i)
                                     { return countPixels (i, black) > barArea / 2 && countPixels (i, white) > 50; });
    ASSERT_TRUE (overRatio.isValid()) << "help bar not shown, or no text over the Ratio knob";
    writeShot (input.grab (window->editor->getScreenBounds()), "host-help-bar-ratio.png");

    input.moveTo (at (459.5f, 391.2f)); // the Vth knob
    const auto overVth = grabWhen (input, bar,
                                   [&] (const juce::Image& i)
                                   { return countPixels (i, white) > 50 && differingPixels (overRatio, i) > 200; });
    ASSERT_TRUE (overVth.isValid()) << "the text did not follow the pointer onto the Vth knob";
    writeShot (input.grab (window->editor->getScreenBounds()), "host-help-bar-vth.png");

    // Held on the Vth knob and dragged off onto the Release knob, the bar
    // keeps explaining Vth until the button is let go. (Vth starts at the top
    // of its range: the upward drag leaves its value, and so the bar, alone.)
    XTestFakeButtonEvent (input.display, 1, True, CurrentTime);
    XFlush (input.display);
    input.moveTo (at (459.5f, 330.0f));
    input.moveTo (at (164.5f, 226.1f));
    MessageLoopWait::flush();
    const auto held = grabWhen (input, bar, [] (const juce::Image&) { return true; });
    EXPECT_LT (differingPixels (held, overVth), 50) << "the text left the held knob";
    XTestFakeButtonEvent (input.display, 1, False, CurrentTime);
    XFlush (input.display);
    input.moveTo (at (165.0f, 227.0f));
    EXPECT_TRUE (
        grabWhen (input, bar, [&] (const juce::Image& i) { return differingPixels (i, overVth) > 200; }).isValid())
        << "the text did not follow after the release";

    // Outside the window the bar is empty.
    input.moveTo ({ 1000, 700 });
    EXPECT_TRUE (grabWhen (input, bar, [&] (const juce::Image& i) { return countPixels (i, white) < 5; }).isValid());

    // Another click on the strip switches it off again.
    input.click (at (12.0f, 545.0f));
    input.moveTo ({ 1000, 700 });
    EXPECT_TRUE (
        grabWhen (input, bar, [&] (const juce::Image& i) { return countPixels (i, black) < barArea / 4; }).isValid())
        << "help bar still shown";
}

TEST_F (HostEditorWindowTest, MenuShownDismissedAndAboutChosen)
{
    open ({ 40, 40 });
    ASSERT_EQ (window->editor->getWidth(), 765);

    juce::MemoryBlock stateBefore;
    plugin->getStateInformation (stateBefore);

    const auto menuButton = at (745.5f, 11.5f);
    const juce::Rectangle<int> menuArea (menuButton.x, menuButton.y, 260, 200);
    const auto closed = input.grab (menuArea);

    const auto menuShown = [&] (const juce::Image& i) { return differingPixels (closed, i) > 2000; };
    const auto menuGone = [&] (const juce::Image& i) { return differingPixels (closed, i) < 200; };

    input.click (menuButton);
    EXPECT_TRUE (grabWhen (input, menuArea, menuShown).isValid()) << "no menu appeared";
    writeShot (input.grab ({ 0, 0, 1100, 700 }), "host-menu-open.png");

    // Escape dismisses it and changes nothing.
    input.key (XK_Escape);
    if (juce::PopupMenu::dismissAllActiveMenus())
        ADD_FAILURE() << "the host saw a menu of its own";
    if (! grabWhen (input, menuArea, menuGone, 2000).isValid())
    {
        // Without a window manager the menu may not have the keyboard: a
        // click outside it dismisses it as well.
        input.click ({ 1500, 900 });
    }
    EXPECT_TRUE (grabWhen (input, menuArea, menuGone).isValid()) << "the menu did not close";

    juce::MemoryBlock stateAfter;
    plugin->getStateInformation (stateAfter);
    EXPECT_EQ (stateBefore, stateAfter);

    // Open it again and choose "About", its first item.
    input.click (menuButton);
    ASSERT_TRUE (grabWhen (input, menuArea, menuShown).isValid()) << "no menu appeared";
    input.click (menuButton + juce::Point<int> (30, 12));

    // The overlay: the middle of the window is the About panel's dark glass.
    const auto darkGlass = [] (const juce::Image& i)
    {
        const auto centre = i.getClippedImage ({ 200, 150, 365, 100 });
        return countPixels (centre, [] (juce::Colour c) { return c.getBrightness() < 0.15f; }) > 365 * 100 / 2;
    };
    const auto about = grabWhen (input, window->editor->getScreenBounds(), darkGlass);
    ASSERT_TRUE (about.isValid()) << "no About window";
    writeShot (about, "host-about.png");

    // A click outside the link closes it.
    input.click (at (100.0f, 100.0f));
    EXPECT_TRUE (grabWhen (input, window->editor->getScreenBounds(),
                           [&] (const juce::Image& i) { return differingPixels (about, i) > 10000; })
                     .isValid())
        << "the About window did not close";
}

TEST_F (HostEditorWindowTest, TwoEditorsInOneProcessShareTheHelpBar)
{
    open ({ 0, 0 });
    auto second = load();
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (48000.0, 512);
    {
        EditorWindow other (*second, { 800, 0 });
        ASSERT_NE (other.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return input.isViewable (other); })) << "the second editor was never mapped";

        const auto black = [] (juce::Colour c) { return c.getBrightness() < 0.02f; };
        const auto otherBar = helpBarOnScreen() + juce::Point<int> (800, 0);
        const int area = otherBar.getWidth() * otherBar.getHeight();
        const auto barOff = [&] (const juce::Image& i) { return countPixels (i, black) < area / 4; };
        const auto barOn = [&] (const juce::Image& i) { return countPixels (i, black) > area / 2; };
        // Until the second editor is drawn its window is black.
        EXPECT_TRUE (grabWhen (input, otherBar, barOff).isValid()) << "the second editor shows the bar from the start";

        // Switched on in the first window, shown in the second.
        input.click (at (12.0f, 545.0f));
        input.moveTo ({ 1000, 1000 });
        EXPECT_TRUE (grabWhen (input, otherBar, barOn).isValid()) << "the second editor did not follow";
        writeShot (input.grab ({ 0, 0, 1565, 562 }), "host-two-editors-help-bar.png");

        // And off again.
        input.click (at (12.0f, 545.0f));
        input.moveTo ({ 1000, 1000 });
        EXPECT_TRUE (grabWhen (input, otherBar, barOff).isValid()) << "the second editor kept the bar";
    }
    pump (2000);
    second->releaseResources();
}
