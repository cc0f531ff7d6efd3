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

#include "XTestInput.h"

namespace
{
    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Real events reach the window through the X server and the message loop;
    // a slow build (the sanitizers) can take longer than the settle times, so
    // the checks wait for what the events must lead to, up to two seconds.
    template <typename Predicate>
    bool pumpUntil (Predicate done)
    {
        for (int i = 0; i < 100 && ! done(); ++i)
            pump (20);
        return done();
    }

    // A click and a drag settle for 150 ms after the release; a drag moves
    // in 16 steps and rests 150 ms before letting go.
    XTestInput::Settle inputSettle()
    {
        XTestInput::Settle s;
        s.afterClick = 150;
        s.beforeDragRelease = 150;
        s.afterDrag = 150;
        s.afterKey = 30;
        s.dragSteps = 16;
        return s;
    }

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

        XTestInput input { inputSettle() };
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
    pumpUntil ([&] { return manager->saveAsPanel.nameEditor.getText() == "bass"; });
    EXPECT_EQ (manager->saveAsPanel.nameEditor.getText(), "bass");
    input.key (XK_Return);

    const auto bass = root.getChildFile ("bass.K417Preset");
    EXPECT_TRUE (pumpUntil ([&] { return bass.existsAsFile(); }));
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
    pumpUntil ([&] { return manager->renamePanel.nameEditor.getText() == "lead"; });
    input.key (XK_Return);

    const auto lead = root.getChildFile ("lead.K417Preset");
    EXPECT_TRUE (pumpUntil ([&] { return lead.existsAsFile(); }));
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

    EXPECT_TRUE (pumpUntil ([&] { return root.getChildFile ("keys/lead.K417Preset").existsAsFile(); }));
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
