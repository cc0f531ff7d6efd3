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

#include "MessageLoopWait.h"
#include "XTestInput.h"

namespace
{
    // Real events reach the window through the X server and the message loop;
    // a slow or loaded machine takes longer than any fixed time, so every check
    // waits for what the events must lead to, up to a deadline.
    template <typename Predicate>
    bool pumpUntil (Predicate&& done)
    {
        return MessageLoopWait::until (std::forward<Predicate> (done));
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
            MessageLoopWait::flush();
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
    ASSERT_TRUE (pumpUntil ([&] { return input.isViewable (*window); })) << "the window was never mapped";
    input.focus (*window);

    // Open the browser and save under a typed name.
    input.click (centreOf (manager->presetNameButton));
    ASSERT_TRUE (pumpUntil ([&] { return manager->isBrowserOpen(); }));
    input.click (centreOf (manager->saveAsButton));
    ASSERT_TRUE (pumpUntil ([&] { return manager->saveAsPanel.isVisible(); }));
    input.click (centreOf (manager->saveAsPanel.nameEditor));
    ASSERT_TRUE (pumpUntil ([&] { return manager->saveAsPanel.nameEditor.hasKeyboardFocus (true); }));
    manager->saveAsPanel.nameEditor.selectAll();
    input.type ("bass");
    EXPECT_TRUE (pumpUntil ([&] { return manager->saveAsPanel.nameEditor.getText() == "bass"; }))
        << manager->saveAsPanel.nameEditor.getText();
    input.key (XK_Return);

    const auto bass = root.getChildFile ("bass.K417Preset");
    EXPECT_TRUE (pumpUntil ([&] { return bass.existsAsFile(); }));
    EXPECT_TRUE (pumpUntil ([&] { return ! manager->isBrowserOpen(); }));
    EXPECT_EQ (manager->presetNameButton.getButtonText(), "bass");

    // Open again: the saved preset's row is selected. Rename it.
    input.click (centreOf (manager->presetNameButton));
    ASSERT_TRUE (pumpUntil ([&] { return manager->isBrowserOpen(); }));
    ASSERT_EQ (manager->listModel.getFile (manager->list.getSelectedRow()), bass);
    input.click (centreOf (manager->renameButton));
    ASSERT_TRUE (pumpUntil ([&] { return manager->renamePanel.isVisible(); }));
    input.click (centreOf (manager->renamePanel.nameEditor));
    ASSERT_TRUE (pumpUntil ([&] { return manager->renamePanel.nameEditor.hasKeyboardFocus (true); }));
    manager->renamePanel.nameEditor.selectAll();
    input.type ("lead");
    EXPECT_TRUE (pumpUntil ([&] { return manager->renamePanel.nameEditor.getText() == "lead"; }))
        << manager->renamePanel.nameEditor.getText();
    input.key (XK_Return);

    const auto lead = root.getChildFile ("lead.K417Preset");
    EXPECT_TRUE (pumpUntil ([&] { return lead.existsAsFile(); }));
    EXPECT_FALSE (bass.exists());
    EXPECT_TRUE (pumpUntil ([&] { return manager->presetNameButton.getButtonText() == "lead"; }));

    // Drag the row onto the folder "keys" in the tree.
    const auto row = manager->listModel.indexOf (lead);
    ASSERT_GE (row, 0);
    manager->list.selectRow (row);
    auto* keys = manager->findTreeItem (manager->tree.getRootItem(), root.getChildFile ("keys"));
    ASSERT_NE (keys, nullptr);
    manager->resized();
    MessageLoopWait::flush(); // the tree's posted layout

    const auto rowArea = manager->list.getRowPosition (row, true);
    const auto from = manager->list.getScreenPosition() + juce::Point<int> (rowArea.getX() + 120, rowArea.getCentreY());
    const auto itemArea = keys->getItemPosition (true);
    const auto to = manager->tree.getScreenPosition()
        + juce::Point<int> (itemArea.getX() + 40, itemArea.getY() + keys->itemHeight / 2);
    input.drag (from, to);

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
