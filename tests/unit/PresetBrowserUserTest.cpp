// The preset browser in a real window under Xvfb, used as a user would: real
// pointer and key events through XTest save a preset under a typed name,
// rename it and drag it into a folder; the files on disk are checked, and a
// screenshot of the open browser is written.

#include <gtest/gtest.h>

#include <JuceHeader.h>

#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "TreeTestHelpers.h"
#include "presets/MPresetManager.h"
#include "presets/PresetNotifier.h"
#include "processor/Identifiers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    class XInput
    {
    public:
        XInput() : display (XOpenDisplay (nullptr)) {}
        ~XInput()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        bool ok() const
        {
            int a, b, c, d;
            return display != nullptr && XTestQueryExtension (display, &a, &b, &c, &d);
        }

        void moveTo (juce::Point<int> p)
        {
            XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
            XFlush (display);
            pump (40);
        }

        void button (bool down)
        {
            XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
            XFlush (display);
            pump (60);
        }

        void click (juce::Point<int> p)
        {
            moveTo (p);
            button (true);
            button (false);
            pump (150);
        }

        void drag (juce::Point<int> from, juce::Point<int> to, int steps = 16)
        {
            moveTo (from);
            button (true);
            for (int i = 1; i <= steps; ++i)
                moveTo (from + (to - from) * i / steps);
            pump (150);
            button (false);
            pump (150);
        }

        void key (KeySym sym)
        {
            const auto code = XKeysymToKeycode (display, sym);
            XTestFakeKeyEvent (display, code, True, CurrentTime);
            XTestFakeKeyEvent (display, code, False, CurrentTime);
            XFlush (display);
            pump (30);
        }

        void type (const char* text)
        {
            for (const auto* c = text; *c != 0; ++c)
                key ((KeySym) (unsigned char) *c);
        }

        void focus (juce::Component& c)
        {
            if (auto* peer = c.getPeer())
            {
                XSetInputFocus (display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), RevertToParent,
                                CurrentTime);
                XFlush (display);
                pump (100);
            }
        }

        Display* display;
    };

    // The window behind the bar, as the main panel would be.
    struct Backdrop : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff303030)); }
    };

    juce::Point<int> centreOf (juce::Component& c) { return c.getScreenBounds().getCentre(); }

    class PresetBrowserUserTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (input.ok()) << "no X display with the XTest extension";
            TestEnvironment::wipeHome();
            TreeTest::ensureWindowManagerAtoms();
            PresetNotifier::setRecorder ([this] (const juce::String& t, const juce::String& m)
                                         { messages.add (t + " / " + m); });
            processor = makeProcessor();
            root = processor->getPresetList().getPresetsFolder();
            ASSERT_TRUE (root.getChildFile ("keys").createDirectory());
        }

        void TearDown() override
        {
            window.reset();
            manager.reset();
            processor.reset();
            PresetNotifier::setRecorder (nullptr);
            pump (50);
        }

        XInput input;
        std::unique_ptr<PluginProcessor> processor;
        std::unique_ptr<MPresetManager> manager;
        std::unique_ptr<juce::Component> window;
        juce::File root;
        juce::StringArray messages;
    };
}

TEST_F (PresetBrowserUserTest, SaveRenameAndDragWithRealEvents)
{
    window = std::make_unique<Backdrop>();
    window->setOpaque (true);
    window->setBounds (40, 40, 765, 562);
    manager = std::make_unique<MPresetManager> (*processor);
    manager->setBounds (0, 0, 765, 281);
    window->addAndMakeVisible (*manager);
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window->setVisible (true);
    pump (300);
    input.focus (*window);

    // Open the browser and save under a typed name.
    input.click (centreOf (manager->presetNameButton));
    ASSERT_TRUE (manager->isBrowserOpen());
    input.click (centreOf (manager->saveAsButton));
    ASSERT_TRUE (manager->saveAsPanel.isVisible());
    input.click (centreOf (manager->saveAsPanel.nameEditor));
    manager->saveAsPanel.nameEditor.selectAll();
    input.type ("bass");
    EXPECT_EQ (manager->saveAsPanel.nameEditor.getText(), "bass");
    input.key (XK_Return);

    const auto bass = root.getChildFile ("bass.K417Preset");
    EXPECT_TRUE (bass.existsAsFile());
    EXPECT_EQ (manager->presetNameButton.getButtonText(), "bass");
    EXPECT_FALSE (manager->isBrowserOpen());

    // Open again: the saved preset's row is selected. Rename it.
    input.click (centreOf (manager->presetNameButton));
    ASSERT_TRUE (manager->isBrowserOpen());
    ASSERT_EQ (manager->listModel.getFile (manager->list.getSelectedRow()), bass);
    input.click (centreOf (manager->renameButton));
    ASSERT_TRUE (manager->renamePanel.isVisible());
    input.click (centreOf (manager->renamePanel.nameEditor));
    manager->renamePanel.nameEditor.selectAll();
    input.type ("lead");
    input.key (XK_Return);

    const auto lead = root.getChildFile ("lead.K417Preset");
    EXPECT_TRUE (lead.existsAsFile());
    EXPECT_FALSE (bass.exists());
    EXPECT_EQ (manager->presetNameButton.getButtonText(), "lead");

    // Drag the row onto the folder "keys" in the tree.
    const auto row = manager->listModel.indexOf (lead);
    ASSERT_GE (row, 0);
    manager->list.selectRow (row);
    auto* keys = manager->findTreeItem (manager->tree.getRootItem(), root.getChildFile ("keys"));
    ASSERT_NE (keys, nullptr);
    manager->resized();
    pump (200);

    const auto rowArea = manager->list.getRowPosition (row, true);
    const auto from = manager->list.getScreenPosition() + juce::Point<int> (rowArea.getX() + 120, rowArea.getCentreY());
    const auto itemArea = keys->getItemPosition (true);
    const auto to = manager->tree.getScreenPosition()
        + juce::Point<int> (itemArea.getX() + 40, itemArea.getY() + keys->itemHeight / 2);
    input.drag (from, to);
    pump (300);

    EXPECT_TRUE (root.getChildFile ("keys/lead.K417Preset").existsAsFile());
    EXPECT_FALSE (lead.exists());
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    // What the user sees now.
    const auto shot = window->createComponentSnapshot (manager->getLocalBounds());
    auto folder = juce::File (K417_TEST_BINARY_DIR).getChildFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile ("preset-browser-after-drop.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    EXPECT_TRUE (out.openedOk() && png.writeImageToStream (shot, out));
}
