// Opens the editor of the loaded bundle in a real window under Xvfb and uses
// it as a user would: real pointer events through XTest, the parameters read
// back as the host sees them, and screenshots of the window as the X server
// shows it.

#include <gtest/gtest.h>

#include <JuceHeader.h>
#include <atomic>
#include <cmath>
#include <ctime>
#include <fstream>
#include <thread>

#include "HostSupport.h"
#include "PanelGeometry.h"
#include "XTestInput.h"

namespace
{
    using HostSupport::bundle;
    using HostSupport::EditorWindow;
    using HostSupport::load;
    using HostSupport::pump;
    using HostSupport::pumpUntil;
    using HostSupport::screenshotFolder;
    using HostSupport::writePng;

    // Each click lets the editor settle for 100 ms after the release; a drag
    // moves in 12 steps and settles as long.
    XTestInput::Settle inputSettle()
    {
        XTestInput::Settle s;
        s.afterClick = 100;
        s.beforeDragRelease = 0;
        s.afterDrag = 100;
        s.dragSteps = 12;
        return s;
    }

    // A panel point given in the 1530 x 1124 reference layout, on the screen.
    juce::Point<int> onScreen (const EditorWindow& w, float x, float y)
    {
        const auto origin = w.editor->getScreenPosition();
        return origin
            + juce::Point<int> ((int) (x * (float) w.editor->getWidth() / 1530.0f),
                                (int) (y * (float) w.editor->getHeight() / 1124.0f));
    }

    class HostEditorTest : public HostSupport::EditorFixture
    {
    protected:
        HostEditorTest() : EditorFixture (inputSettle()) {}

        // Clicks and waits until the X server shows the editor changed by at
        // least the given number of pixels (a browser or a panel opening).
        bool clickAndWaitForChange (juce::Point<int> at, int pixels)
        {
            const auto area = window->editor->getScreenBounds();
            const auto before = input.grab (area);
            input.click (at);
            return HostSupport::grabWhen (input, area,
                                          [&] (const juce::Image& i)
                                          { return HostSupport::differingPixels (before, i) >= pixels; })
                .isValid();
        }

        juce::AudioProcessorParameter* param (const juce::String& name)
        {
            for (auto* p : plugin->getParameters())
                if (p->getName (100) == name)
                    return p;
            return nullptr;
        }
    };
}

namespace
{
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    long residentKiB()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind ("VmRSS:", 0) == 0)
                return std::stol (line.substr (6));
        return -1;
    }

    // Feeds a plug-in with a sine that swells and fades, so both meters move.
    class AudioFeed
    {
    public:
        explicit AudioFeed (juce::AudioPluginInstance& p) : plugin (p), thread ([this] { run(); }) {}
        ~AudioFeed()
        {
            stop = true;
            thread.join();
        }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (4, 512);
            juce::MidiBuffer midi;
            long n = 0;
            while (! stop)
            {
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < 512; ++i)
                    {
                        const double t = (double) (n + i) / 48000.0;
                        const double envelope = 0.5 + 0.5 * std::sin (t * 1.7);
                        buffer.setSample (
                            ch, i,
                            (float) (0.8 * envelope * std::sin (t * 2.0 * juce::MathConstants<double>::pi * 220.0)));
                    }
                n += 512;
                plugin.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (10667));
            }
        }

        juce::AudioPluginInstance& plugin;
        std::atomic<bool> stop { false };
        std::thread thread;
    };
}

TEST_F (HostEditorTest, ClicksAndDragsReachTheHostsParameters)
{
    open();
    ASSERT_EQ (window->editor->getWidth(), 765);
    ASSERT_EQ (window->editor->getHeight(), 562);

    auto* bypass = param ("Bypass");
    auto* ratio = param ("Ratio");
    auto* output = param ("Output");
    ASSERT_TRUE (bypass != nullptr && ratio != nullptr && output != nullptr);
    ASSERT_LT (bypass->getValue(), 0.5f);

    // Bypass: the switch at the top left.
    input.click (onScreen (*window, 7.0f + 31.0f, 4.0f + 19.0f));
    EXPECT_TRUE (pumpUntil ([&] { return bypass->getValue() > 0.5f; })) << "Bypass did not switch on";
    input.click (onScreen (*window, 7.0f + 31.0f, 4.0f + 19.0f));
    EXPECT_TRUE (pumpUntil ([&] { return bypass->getValue() < 0.5f; })) << "Bypass did not switch off";

    // The pilot lamp switches Bypass too.
    input.click (onScreen (*window, 1110.0f + 93.0f, 763.0f + 90.0f));
    EXPECT_TRUE (pumpUntil ([&] { return bypass->getValue() > 0.5f; })) << "the pilot lamp did not bypass";
    input.click (onScreen (*window, 1110.0f + 93.0f, 763.0f + 90.0f));
    EXPECT_TRUE (pumpUntil ([&] { return bypass->getValue() < 0.5f; }));

    // The Ratio scale's printed "2" (entry 2 of its six).
    input.click (onScreen (*window, 622.0f, 674.0f));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (ratio->getValue() - 0.4f) < 1.0e-3f; }))
        << "Ratio is " << ratio->getCurrentValueAsText();

    // The Output scale's "+4".
    input.click (onScreen (*window, 1004.0f, 396.0f));
    EXPECT_TRUE (pumpUntil ([&] { return output->getCurrentValueAsText().startsWith ("4.00"); }))
        << "Output is " << output->getCurrentValueAsText();

    // Dragging the Output knob down from its centre turns it down.
    const float before = output->getValue();
    const auto centre = onScreen (*window, 780.0f + 138.0f, 321.0f + 131.0f);
    input.drag (centre, centre + juce::Point<int> (0, 60));
    EXPECT_TRUE (pumpUntil ([&] { return output->getValue() < before - 0.05f; }))
        << "Output is " << output->getCurrentValueAsText();
}

TEST_F (HostEditorTest, ScreenshotsAtBothSizes)
{
    open();
    AudioFeed feed (*plugin); // the meters show a signal
    pump (1500);
    for (const int scale : { 1, 2 })
    {
        // The editor keeps within 90 % of the screen: twice the design size
        // is held to the largest size of its aspect that fits.
        window->editor->setSize (765 * scale, 562 * scale);
        // The host and the plug-in agree on the size through the message loop.
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                const int ew = window->editor->getWidth(), eh = window->editor->getHeight();
                return ew <= 765 * scale && std::abs ((double) ew / (double) eh - 765.0 / 562.0) <= 0.01
                    && (scale == 1 ? ew == 765 : ew > 765);
            }))
            << window->editor->getWidth() << " x " << window->editor->getHeight();
        const int w = window->editor->getWidth(), h = window->editor->getHeight();
        ASSERT_LE (w, 765 * scale);
        ASSERT_NEAR ((double) w / (double) h, 765.0 / 562.0, 0.01);
        if (scale == 1)
            ASSERT_EQ (w, 765);

        // Drawn at the new size: the faceplate is not one flat colour.
        const auto image = HostSupport::grabWhen (
            input, window->editor->getScreenBounds(),
            [w, h] (const juce::Image& i) { return i.getPixelAt (w / 4, h / 2) != i.getPixelAt (w / 2, h / 3); });
        ASSERT_TRUE (image.isValid()) << "nothing was drawn at " << w << " x " << h;
        const auto file =
            screenshotFolder().getChildFile ("editor-" + juce::String (w) + "x" + juce::String (h) + ".png");
        ASSERT_TRUE (writePng (image, file));
        std::cout << "screenshot: " << file.getFullPathName() << std::endl;

        // Something was drawn: the faceplate is not one flat colour.
        const auto a = image.getPixelAt (w / 4, h / 2), b = image.getPixelAt (w / 2, h / 3);
        EXPECT_NE (a, b);

        // The same picture with every hot spot outlined, to check by eye that
        // each one sits on its printed mark.
        auto marked = image.createCopy();
        {
            juce::Graphics g (marked);
            g.setColour (juce::Colours::cyan);
            const float s = (float) w / 1530.0f;
            auto outline = [&] (const PanelGeometry::Rect& r)
            { g.drawRect (juce::Rectangle<float> ((float) r.x, (float) r.y, (float) r.w, (float) r.h) * s, 1.0f); };
            for (const auto& h : PanelGeometry::rlsHotspots)
                outline (PanelGeometry::hotSpotBounds (h));
            for (const auto& h : PanelGeometry::outHotspots)
                outline (PanelGeometry::hotSpotBounds (h));
            for (const auto& h : PanelGeometry::pwinHotspots)
                outline (PanelGeometry::hotSpotBounds (h));
            for (const auto& h : PanelGeometry::ratioHotspots)
                outline (PanelGeometry::hotSpotBounds (h));
            for (const auto& h : PanelGeometry::vthHotspots)
                outline (PanelGeometry::hotSpotBounds (h));
            for (const auto* r : { &PanelGeometry::heftHotSpot, &PanelGeometry::normHotSpot,
                                   &PanelGeometry::driveHotSpot, &PanelGeometry::stockHotSpot })
                outline (*r);
        }
        const auto markedFile = file.getSiblingFile (file.getFileNameWithoutExtension() + "-hotspots.png");
        ASSERT_TRUE (writePng (marked, markedFile));
        std::cout << "hot spots: " << markedFile.getFullPathName() << std::endl;
    }
}

//==============================================================================
// A measured run, not a test of speed: prints the message thread's CPU share
// with an open editor and moving meters, and the resident memory with one and
// two open editors. Run with --gtest_also_run_disabled_tests.
TEST_F (HostEditorTest, DISABLED_MeasuresMessageThreadCpuAndMemory)
{
    const long before = residentKiB();

    auto measure = [] (const char* what)
    {
        const double cpu0 = threadCpuSeconds();
        const auto wall0 = juce::Time::getMillisecondCounterHiRes();
        pump (10000);
        const double cpu = threadCpuSeconds() - cpu0;
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        std::cout << "message thread " << what << ": " << juce::String (100.0 * cpu / wall, 1) << " % of one core over "
                  << juce::String (wall, 1) << " s" << std::endl;
    };

    {
        AudioFeed feed (*plugin);
        pump (500);
        measure ("with no editor open");
    }

    open();
    pump (1000);
    const long oneEditor = residentKiB();

    {
        AudioFeed feed (*plugin);
        for (const int scale : { 1, 2 })
        {
            window->editor->setSize (765 * scale, 562 * scale);
            pump (1500);
            const auto size = "at " + std::to_string (765 * scale) + " x " + std::to_string (562 * scale);
            measure (size.c_str());
        }
    }

    window->editor->setSize (765, 562);
    pump (500);
    auto second = load();
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (48000.0, 512);
    const long secondInstance = residentKiB();
    {
        EditorWindow secondWindow (*second);
        pump (1500);
        const long twoEditors = residentKiB();
        std::cout << "resident memory: " << before / 1024 << " MiB before, " << oneEditor / 1024
                  << " MiB with one editor, " << secondInstance / 1024 << " MiB with a second instance, "
                  << twoEditors / 1024 << " MiB with two editors" << std::endl;
    }
    second->releaseResources();
}

//==============================================================================
namespace
{
    // Keys typed as a user would, into whatever window has the X focus.
    void typeKeys (Display* display, const char* text)
    {
        for (const auto* c = text; *c != 0; ++c)
        {
            const auto sym = *c == '\n' ? (KeySym) XK_Return : (KeySym) (unsigned char) *c;
            const auto code = XKeysymToKeycode (display, sym);
            XTestFakeKeyEvent (display, code, True, CurrentTime);
            XTestFakeKeyEvent (display, code, False, CurrentTime);
            XFlush (display);
            pump (40);
        }
        pump (200);
    }

    // Gives the X focus to the deepest window under the pointer: the
    // plug-in's own window inside the host's.
    void focusWindowUnderPointer (Display* display)
    {
        Window rootWindow = DefaultRootWindow (display), child = 0, parent = rootWindow, r = 0;
        int rx, ry, wx, wy;
        unsigned int mask;
        while (XQueryPointer (display, parent, &r, &child, &rx, &ry, &wx, &wy, &mask) && child != 0)
            parent = child;
        XSetInputFocus (display, parent, RevertToParent, CurrentTime);
        XFlush (display);
        pump (100);
    }
}

TEST_F (HostEditorTest, PresetBrowserSavesRenamesAndDragsOnDisk)
{
    const auto presets = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                             .getChildFile ("Quorix/K417 VRT Tavro/Presets");
    ASSERT_TRUE (presets.getChildFile ("Alpha").createDirectory());
    presets.getChildFile ("bass.K417Preset").deleteFile();
    presets.getChildFile ("lead.K417Preset").deleteFile();
    presets.getChildFile ("Alpha/lead.K417Preset").deleteFile();

    open();
    ASSERT_EQ (window->editor->getWidth(), 765);

    // A point of the preset manager in its own 765 x 562 layout.
    const auto manager = [this] (float x, float y) { return onScreen (*window, 235.0f + x, 4.0f + y); };
    const auto nameButton = manager (382.0f, 19.0f);
    const auto saveAsButton = manager (318.0f, 531.0f);
    const auto renameButton = manager (445.0f, 531.0f);
    const auto nameEditor = manager (382.0f, 200.0f);

    // Open the browser, "Save as", type a name, Return.
    ASSERT_TRUE (clickAndWaitForChange (nameButton, 20000)) << "the browser did not open";
    ASSERT_TRUE (clickAndWaitForChange (saveAsButton, 2000)) << "no \"Save as\" panel";
    input.click (nameEditor);
    focusWindowUnderPointer (input.display);
    input.click (nameEditor);
    XTestFakeKeyEvent (input.display, XKeysymToKeycode (input.display, XK_Control_L), True, CurrentTime);
    typeKeys (input.display, "a");
    XTestFakeKeyEvent (input.display, XKeysymToKeycode (input.display, XK_Control_L), False, CurrentTime);
    typeKeys (input.display, "bass\n");
    EXPECT_TRUE (pumpUntil ([&] { return presets.getChildFile ("bass.K417Preset").existsAsFile(); }))
        << "the typed name was not saved";

    // Open again (the saved preset's row is selected), "Rename", a new name.
    ASSERT_TRUE (clickAndWaitForChange (nameButton, 20000)) << "the browser did not open";
    ASSERT_TRUE (clickAndWaitForChange (renameButton, 2000)) << "no \"Rename\" panel";
    input.click (nameEditor);
    XTestFakeKeyEvent (input.display, XKeysymToKeycode (input.display, XK_Control_L), True, CurrentTime);
    typeKeys (input.display, "a");
    XTestFakeKeyEvent (input.display, XKeysymToKeycode (input.display, XK_Control_L), False, CurrentTime);
    typeKeys (input.display, "lead\n");
    EXPECT_TRUE (pumpUntil ([&] { return presets.getChildFile ("lead.K417Preset").existsAsFile(); }))
        << "the preset was not renamed";
    EXPECT_FALSE (presets.getChildFile ("bass.K417Preset").exists());

    // Drag its row (after Default) onto the folder "Alpha" (the row below Presets).
    input.drag (manager (506.0f, 38.0f + 42.0f + 21.0f), manager (150.0f, 38.0f + 84.0f + 21.0f), 20);
    EXPECT_TRUE (pumpUntil ([&] { return presets.getChildFile ("Alpha/lead.K417Preset").existsAsFile(); }))
        << "the drag did not move the preset";
    EXPECT_FALSE (presets.getChildFile ("lead.K417Preset").exists());

    pump (300);
    const auto shot = input.grab (window->getScreenBounds());
    EXPECT_TRUE (writePng (shot, screenshotFolder().getChildFile ("preset-browser-after-drag.png")));

    // The other tests find the presets folder as they left it.
    presets.getChildFile ("Alpha").deleteRecursively();
    presets.getChildFile ("bass.K417Preset").deleteFile();
    presets.getChildFile ("lead.K417Preset").deleteFile();
}

//==============================================================================
// The preset browser as a user meets it: a click on the preset name opens it,
// a click on a row loads that preset, and the host sees the parameters change.
TEST_F (HostEditorTest, BrowserLoadsAClickedPreset)
{
    auto* output = param ("Output");
    ASSERT_NE (output, nullptr);
    const auto defaultValue = output->getValue();

    // A preset made from the Default preset the plug-in wrote, with Output
    // turned up to +6 dB (the host's chunk is wrapped by the VST3 wrapper and
    // is not a preset file).
    const auto presets = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                             .getChildFile ("Quorix/K417 VRT Tavro/Presets");
    juce::MemoryBlock defaultBytes;
    ASSERT_TRUE (presets.getChildFile ("Default.K417Preset").loadFileAsData (defaultBytes));
    auto xml = juce::AudioProcessor::getXmlFromBinary (defaultBytes.getData(), (int) defaultBytes.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "qx_k417_out_s")
            child->setAttribute ("value", 6.0);
    juce::MemoryBlock loudBytes;
    juce::AudioProcessor::copyXmlToBinary (*xml, loudBytes);
    const auto loud = presets.getChildFile ("Loud.K417Preset");
    ASSERT_TRUE (loud.replaceWithData (loudBytes.getData(), loudBytes.getSize()));
    presets.getChildFile ("Drums").createDirectory();
    ASSERT_FALSE (output->getCurrentValueAsText().startsWith ("6.00"));
    juce::ignoreUnused (defaultValue);

    open();

    // The name button on the bar; the manager covers (235, 4, 765, 562) of the
    // reference layout and its bar is 38 of those units high.
    ASSERT_TRUE (clickAndWaitForChange (onScreen (*window, 235.0f + 382.0f, 4.0f + 19.0f), 20000))
        << "the browser did not open";

    // Rows are 42 units high below the bar; Default heads the list, Loud follows.
    // The click lands on the name, right of the star.
    const auto row1 = onScreen (*window, 235.0f + 306.0f + 150.0f, 4.0f + 38.0f + 42.0f + 21.0f);
    input.click (row1);
    EXPECT_TRUE (pumpUntil ([&] { return output->getCurrentValueAsText().startsWith ("6.00"); }))
        << "Output is " << output->getCurrentValueAsText();
    pump (400);

    const auto image = input.grab (window->editor->getScreenBounds());
    ASSERT_TRUE (image.isValid());
    const auto file = screenshotFolder().getChildFile ("browser-open-765x562.png");
    ASSERT_TRUE (writePng (image, file));
    std::cout << "screenshot: " << file.getFullPathName() << std::endl;

    // A double click on the Default row loads it and closes the browser.
    const auto row0 = onScreen (*window, 235.0f + 306.0f + 150.0f, 4.0f + 38.0f + 21.0f);
    input.click (row0);
    pump (60);
    input.click (row0);
    EXPECT_TRUE (pumpUntil ([&] { return ! output->getCurrentValueAsText().startsWith ("6.00"); }))
        << "Output is " << output->getCurrentValueAsText();
    pump (400);
    const auto closed = input.grab (window->editor->getScreenBounds());
    ASSERT_TRUE (writePng (closed, screenshotFolder().getChildFile ("browser-closed-after-double-click.png")));
}
