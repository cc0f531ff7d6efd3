// The editor window around the main panel: its size rules, the help bar and
// its switch, the About overlay and every menu item, with a real processor
// and the real panel. Also writes screenshots of the window for a person to
// look at (build/tests/tests/screenshots/).

#include <gtest/gtest.h>

#include "EditorTestHelpers.h"
#include "FileTestHelpers.h"
#include "MessageLoopWait.h"
#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "WidgetTestHelpers.h"
#include "X11Errors.h"
#include "editor/EditorLayout.h"
#include "editor/HelpTexts.h"
#include "editor/PluginEditor.h"
#include "processor/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/PlatformOpener.h"
#include "processor/StateBytes.h"

namespace
{
    using EditorTest::findWarningWindow;
    using EditorTest::RecordingOpener;
    using FileTest::contentOf;

    // The label switch's entry. The menu writes it both to the Default preset file and to the
    // processor's extra state, so the tests look it up in both places.
    const juce::String glblBtn { "qx_k417_glbl_btn" };

    // Expected sizes are worked out from the display the test runs on, not from fixed numbers.
    // Without a primary display the area is empty.
    juce::Rectangle<int> primaryUserArea()
    {
        const auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return d != nullptr ? d->userArea : juce::Rectangle<int>();
    }

    // The folder is created on every call, so a caller can write straight away. An empty name
    // gives the folder itself, which the screenshot test prints at its end.
    juce::File screenshotFile (const juce::String& name)
    {
        const auto dir = juce::File (K417_TEST_BINARY_DIR).getChildFile ("screenshots");
        dir.createDirectory();
        return dir.getChildFile (name);
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // A juce::FileOutputStream appends to an existing file, so a picture left by an earlier
        // run has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    // A single left press on c, at a position in c's own coordinates. It does not touch
    // ModifierKeys::currentModifiers, so a test that needs a button to count as held sets that
    // itself. The time is a parameter so that two presses at the same place can still be told
    // apart.
    juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> at, juce::Time when)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f,
                                 0.0f, 0.0f, 0.0f, &c, &c, when, at, when, 1, false);
    }

    juce::String defaultEntry (const juce::File& f, const juce::String& id)
    {
        const auto b = contentOf (f);
        if (auto root = StateBytes::read (b.getData(), (int) b.getSize()))
            for (const auto* c : root->getChildIterator())
                if (c->getStringAttribute (idPropertyName) == id)
                    return c->getStringAttribute (valuePropertyName);
        return "<none>";
    }

    // Counts the help bar's dark box pixels in a picture of the editor.
    int darkPixelsInHelpBar (const juce::Image& image, juce::Rectangle<int> box)
    {
        // The three-pixel inset keeps the box's edge out of the count. Brightness is the largest
        // colour channel over 255, so 5 / 255 = 0.0196 still counts as dark and 6 / 255 = 0.0235
        // does not.
        int n = 0;
        for (int y = box.getY() + 3; y < box.getBottom() - 3; ++y)
            for (int x = box.getX() + 3; x < box.getRight() - 3; ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.02f)
                    ++n;
        return n;
    }

    // Each test gets a new processor in an emptied home folder and opens the editor itself, so it
    // can prepare the state first. GlobalSettings::helpBarOn is shared by the whole process and
    // would carry over between tests, which is why it is cleared before and after each one.
    struct PluginEditorTest : ::testing::Test
    {
        void SetUp() override
        {
            // The home folder is emptied before the processor is made, so nothing an earlier test
            // stored, such as a new default size in the Default preset, can reach this one.
            TestEnvironment::wipeHome();
            X11Errors::ignoreInThisProcess();
            GlobalSettings::helpBarOn = 0;
            processor = makeProcessor();
        }

        void TearDown() override
        {
            // A failed ASSERT leaves a test at once, possibly with a button still marked as held
            // or a warning window still open. Both would disturb the tests that follow.
            juce::ModifierKeys::currentModifiers = {};
            if (auto* w = findWarningWindow())
                delete w;
            // The editor goes first because it refers to the processor and stores its size there
            // while closing.
            editor.reset();
            processor.reset();
            GlobalSettings::helpBarOn = 0;
            TestEnvironment::wipeHome();
        }

        // The new editor is built before the assignment deletes an old one. A test that reopens
        // must therefore reset the editor first, or the old one would store its size after the new
        // one had read the entries. The returned reference ends with that editor.
        PluginEditor& open()
        {
            editor = std::make_unique<PluginEditor> (*processor);
            return *editor;
        }

        // Runs the timer's work directly, so a test decides when it happens and needs no message
        // loop.
        void tick() { editor->timerCallback (PluginEditor::mainTimer); }

        juce::File defaultPreset() const { return processor->getPresetList().findDefaultPresetFile(); }

        std::unique_ptr<PluginProcessor> processor;
        std::unique_ptr<PluginEditor> editor;
    };
}

TEST_F (PluginEditorTest, OpensAtTheStoredSizeFittedToTheDisplay)
{
    const auto area = primaryUserArea();
    ASSERT_FALSE (area.isEmpty());

    struct Case
    {
        juce::var w, h;
    };
    // The void case has to stay first. It writes nothing and so sees the entries the processor
    // started with; from the second pass on they hold whatever was last written or stored by a
    // closing editor.
    const Case cases[] = {
        { juce::var(), juce::var() }, // fresh entries from the Default preset (765 x 562)
        { 1530, 1124 },
        { 1000, "-1" },
        { "-1", 700 },
        { 1020, 749 },
        { "abc", "" },
        { 720, 528 },     // below the minimum on a display that takes the design size
        { 1000, 600 },    // another shape
        { 20000, 15000 }, // beyond the maximum
    };

    for (const auto& c : cases)
    {
        if (! c.w.isVoid())
        {
            processor->setStateChildValue (c.w, qx_k417_wwidth, extraTypeName);
            processor->setStateChildValue (c.h, qx_k417_wheight, extraTypeName);
        }
        // Text that is no number reads as 0 here, so "abc" and "" both become 0, while "-1"
        // becomes -1. The expected size is worked out from these readings.
        const auto w =
            (float) processor->getStateChildValue (qx_k417_wwidth, extraTypeName).toString().getDoubleValue();
        const auto h =
            (float) processor->getStateChildValue (qx_k417_wheight, extraTypeName).toString().getDoubleValue();
        // The same function serves as the reference, so this loop checks that the editor uses the
        // stored entries and the display area, not the fitting rules themselves.
        const auto expected = EditorLayout::openingSize (w, h, area);

        auto& e = open();
        const auto stored = c.w.toString() + " x " + c.h.toString();
        EXPECT_EQ (e.getWidth(), expected.x) << stored;
        EXPECT_EQ (e.getHeight(), expected.y) << stored;

        // Inside the editor's own limits, at a size its constrainer keeps.
        auto* constrainer = e.getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_TRUE (e.getWidth() >= constrainer->getMinimumWidth() && e.getWidth() <= constrainer->getMaximumWidth()
                     && e.getHeight() >= constrainer->getMinimumHeight()
                     && e.getHeight() <= constrainer->getMaximumHeight())
            << stored << " opened at " << e.getBounds().toString();
        const auto opened = e.getBounds();
        // Applying the opening bounds again through the constrainer must change nothing. Otherwise
        // the window would jump at its first constrained resize.
        e.setBoundsConstrained (opened);
        EXPECT_EQ (e.getBounds().toString(), opened.toString()) << stored;
        // Closes this editor before the next case writes its entries, since closing stores a size
        // over them.
        editor.reset();
    }

    // Exponents too long for JUCE's number parser are no number: the window
    // opens at its default size (under UBSan the old read overflowed).
    processor->setStateChildValue ("1e2222222222", qx_k417_wwidth, extraTypeName);
    processor->setStateChildValue ("-1e-22222222222", qx_k417_wheight, extraTypeName);
    // Zero by zero stands for two entries without a usable number, so the exponent strings must
    // open the window exactly as that pair does.
    const auto fresh = EditorLayout::openingSize (0.0f, 0.0f, area);
    auto& e = open();
    EXPECT_EQ (e.getWidth(), fresh.x);
    EXPECT_EQ (e.getHeight(), fresh.y);
}

TEST_F (PluginEditorTest, LimitsAspectAndResizer)
{
    auto& e = open();
    const auto limits = EditorLayout::limitsFor (primaryUserArea());
    auto* c = e.getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getMinimumWidth(), limits.minWidth);
    EXPECT_EQ (c->getMinimumHeight(), limits.minHeight);
    EXPECT_EQ (c->getMaximumWidth(), limits.maxWidth);
    EXPECT_EQ (c->getMaximumHeight(), limits.maxHeight);
    EXPECT_EQ (c->getFixedAspectRatio(), EditorLayout::aspectRatio);
    EXPECT_TRUE (e.isResizable());

    // A host resize is held to the aspect and the limits.
    e.setBoundsConstrained ({ 0, 0, 1020, 600 });
    // The tolerance leaves room for whole-pixel sizes: at 1020 x 749, one more pixel of height
    // moves the ratio from 1.3618 to 1.3600.
    EXPECT_NEAR ((double) e.getWidth() / (double) e.getHeight(), EditorLayout::aspectRatio, 0.003);
    e.setBoundsConstrained ({ 0, 0, 20000, 15000 });
    EXPECT_EQ (e.getWidth(), limits.maxWidth);
}

TEST_F (PluginEditorTest, ChildrenAtTheDesignSize)
{
    auto& e = open();
    // The rectangles below are exact pixels for a width of 765, so on a display that can't take
    // the design size the test ends here.
    ASSERT_EQ (e.getWidth(), 765);
    EXPECT_EQ (e.getName(), "Main editor");
    EXPECT_EQ (e.getMainPanel().getBounds(), juce::Rectangle<int> (0, 0, 765, 562));
    // Half the editor's size, set in by a quarter, with fractions dropped: 765 / 4 = 191.25 gives
    // 191, 562 / 4 = 140.5 gives 140 and 765 / 2 = 382.5 gives 382.
    EXPECT_EQ (e.getAboutWindow().getBounds(), juce::Rectangle<int> (191, 140, 382, 281));
    EXPECT_EQ (e.getMenuButton().getBounds(), juce::Rectangle<int> (730, 2, 31, 19));
    EXPECT_EQ (e.getMenuButton().getName(), "tt_menu");
    EXPECT_FALSE (e.getMenuButton().getWantsKeyboardFocus());
    // Centred across the window: (765 - 650) / 2 = 57.5 on either side.
    EXPECT_EQ (e.getHelpBarArea(), juce::Rectangle<float> (57.5f, 515.0f, 650.0f, 41.0f));
    EXPECT_FALSE (e.getAboutWindow().isVisible());
    EXPECT_TRUE (e.getMainPanel().isVisible());

    // The About window lies above the panel and the menu button.
    EXPECT_GT (e.getIndexOfChildComponent (&e.getAboutWindow()), e.getIndexOfChildComponent (&e.getMainPanel()));
    EXPECT_GT (e.getIndexOfChildComponent (&e.getAboutWindow()), e.getIndexOfChildComponent (&e.getMenuButton()));

    e.setSize (1530, 1124);
    // The left edge is 1461 and not 2 x 730 = 1460, so the button can't be placed by doubling its
    // rounded design bounds.
    EXPECT_EQ (e.getMenuButton().getBounds(), juce::Rectangle<int> (1461, 4, 62, 38));
    EXPECT_EQ (e.getMainPanel().getBounds(), juce::Rectangle<int> (0, 0, 1530, 1124));

    // Controls tell the host their parameter.
    EXPECT_EQ (e.getControlParameterIndex (e.getMainPanel().getBypassButton()),
               processor->getValueTreeState().getParameter (qx_k417_bypass_b)->getParameterIndex());
    // Minus one is JUCE's answer for a component that has no parameter, here the menu button and
    // the editor itself.
    EXPECT_EQ (e.getControlParameterIndex (e.getMenuButton()), -1);
    EXPECT_EQ (e.getControlParameterIndex (e), -1);
}

TEST_F (PluginEditorTest, ClosingStoresTheSizeAsIntegers)
{
    open().setSize (1020, 749);
    editor.reset();

    const auto w = processor->getStateChildValue (qx_k417_wwidth, extraTypeName);
    const auto h = processor->getStateChildValue (qx_k417_wheight, extraTypeName);
    // The type is checked as well as the value, because a text entry "1020" would also pass the
    // cast to int below.
    EXPECT_TRUE (w.isInt());
    EXPECT_TRUE (h.isInt());
    EXPECT_EQ ((int) w, 1020);
    EXPECT_EQ ((int) h, 749);

    auto& again = open();
    EXPECT_EQ (again.getWidth(), 1020);
    EXPECT_EQ (again.getHeight(), 749);
}

TEST_F (PluginEditorTest, StampsTheVersion)
{
    processor->setStateChildValue ("1.0.9", qx_k417_version, extraTypeName);
    open();
    // Opening the editor first keeps the stored version as the previous one and then overwrites
    // the entry. In the other order 1.0.9 would be lost.
    EXPECT_EQ (processor->getPreviousVersion(), "1.0.9");
    EXPECT_EQ (processor->getStateChildValue (qx_k417_version, extraTypeName).toString(), "1.0.12");

    // This processor was never given a version, so it reports an empty one. The 1.0.9 above
    // belongs to the first processor alone.
    auto fresh = makeProcessor();
    PluginEditor second (*fresh);
    EXPECT_EQ (fresh->getPreviousVersion(), "");
}

TEST_F (PluginEditorTest, PressesOnTheBottomStripSwitchTheHelpBar)
{
    auto& e = open();
    auto& panel = e.getMainPanel();
    const auto settings = GlobalSettings::getSettingsFile();

    // Background inside the strip, delivered twice as the editor gets it.
    const auto press = pressAt (e, { 100.0f, 530.0f }, juce::Time (5000));
    e.mouseDown (press);
    // The second delivery must not count, or the switch would go from 1 straight back to 0. The
    // later presses each carry their own time, so none of them can be taken for a repeat.
    e.mouseDown (press);
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 1);
    // A new PropertiesFile reads the setting from disk, which shows it was saved and not just
    // changed in memory. The fallback of -1 tells a missing entry from a stored 0.
    EXPECT_EQ (juce::PropertiesFile (settings, makeGlobalSettingsOptions()).getIntValue ("tooltip_on", -1), 1);

    // A press on the panel's background, a new event.
    e.mouseDown (pressAt (panel, { 300.0f, 540.0f }, juce::Time (6000)));
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 0);
    EXPECT_EQ (juce::PropertiesFile (settings, makeGlobalSettingsOptions()).getIntValue ("tooltip_on", -1), 0);

    // Above the strip: no switch.
    e.mouseDown (pressAt (e, { 100.0f, 508.0f }, juce::Time (7000)));
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 0);

    // On a control: no switch, and the help key is the control's name.
    auto& bypass = panel.getBypassButton();
    e.mouseDown (pressAt (bypass, { 2.0f, 2.0f }, juce::Time (8000)));
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 0);
    EXPECT_EQ (e.getHelpKey(), qx_k417_bypass_b);

    // Right button held: no switch.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::rightButtonModifier;
    // The event still says left button; only the current modifier state says right. The switch
    // therefore has to depend on that state.
    e.mouseDown (pressAt (e, { 100.0f, 530.0f }, juce::Time (9000)));
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 0);
    juce::ModifierKeys::currentModifiers = {};

    // Browser open: no switch.
    panel.getPresetManager().toggleBrowser();
    ASSERT_TRUE (panel.getPresetManager().isBrowserOpen());
    e.mouseDown (pressAt (e, { 100.0f, 530.0f }, juce::Time (10000)));
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 0);
    // The browser is closed again, since while open it would also block the last press below.
    panel.getPresetManager().toggleBrowser();

    // About shown: the press closes it and also switches the help bar.
    e.getAboutWindow().aboutShown = 1;
    e.mouseDown (pressAt (e, { 100.0f, 530.0f }, juce::Time (11000)));
    EXPECT_EQ (e.getAboutWindow().aboutShown, 0);
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 1);
}

// These two need the desktop: one moves the real pointer, the other shows a
// menu that closes itself as soon as another program's window takes the
// keyboard focus. The test script runs the "Desktop" suites one at a time.
class PluginEditorDesktopTest : public PluginEditorTest
{
};

TEST_F (PluginEditorDesktopTest, HelpKeyFollowsThePointerAndThePressedControl)
{
    auto& e = open();
    // With the window at the origin, the point (1500, 900) used further down lies outside its 765
    // x 562 design size.
    e.setTopLeftPosition (0, 0);
    e.addToDesktop (0);
    e.setVisible (true);

    // The help bar has to be on before the first tick, because a tick with it off leaves the key
    // and text alone, as the end of this test shows.
    GlobalSettings::helpBarOn = 1;
    auto& ratio = e.getMainPanel().getRatioKnob();
    const auto ratioCentre = ratio.getScreenBounds().getCentre();

    juce::Desktop::setMousePosition (ratioCentre);
    // The pointer moves through the X server, so the new position may not read back at once. The
    // assertion after the wait catches a move that never arrived.
    MessageLoopWait::until ([&] { return juce::Desktop::getMousePosition() == ratioCentre; });
    ASSERT_EQ (juce::Desktop::getMousePosition(), ratioCentre);

    tick();
    // The deepest component at that point may be a child of the knob, so the expected key is taken
    // from whatever is found there.
    auto* under = e.getComponentAt (e.getLocalPoint (nullptr, ratioCentre));
    ASSERT_NE (under, nullptr);
    EXPECT_EQ (e.getHelpKey(), under->getName());
    EXPECT_EQ (e.getHelpText(), helpTextForProcessor (*processor, under->getName()));
    EXPECT_FALSE (e.getHelpText().isEmpty());

    // Outside the window: no key, no text.
    juce::Desktop::setMousePosition ({ 1500, 900 });
    ASSERT_TRUE (
        MessageLoopWait::until ([] { return juce::Desktop::getMousePosition() == juce::Point<int> (1500, 900); }));
    tick();
    EXPECT_EQ (e.getHelpKey(), "");
    EXPECT_EQ (e.getHelpText(), "");

    // While a button is held, the key stays the pressed control's.
    e.mouseDown (pressAt (e.getMainPanel().getVthKnob(), { 3.0f, 3.0f }, juce::Time (1234)));
    // The pointer is still outside the window, where a tick without a button held has just cleared
    // the key. Only the held button keeps the pressed control's key here.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    tick();
    EXPECT_EQ (e.getHelpKey(), qx_k417_vth_s);
    EXPECT_EQ (e.getHelpText(), helpTextForProcessor (*processor, qx_k417_vth_s));
    juce::ModifierKeys::currentModifiers = {};

    // Help bar off: the key and text are left as they are.
    GlobalSettings::helpBarOn = 0;
    tick();
    EXPECT_EQ (e.getHelpKey(), qx_k417_vth_s);

    e.removeFromDesktop();
}

TEST_F (PluginEditorTest, TwoEditorsShareTheHelpBarSwitch)
{
    auto& a = open();
    auto otherProcessor = makeProcessor();
    PluginEditor b (*otherProcessor);

    const auto box = EditorLayout::helpBarBox (b.getHelpBarArea()).toNearestInt();
    // The panel may have dark pixels of its own under the box, so the later counts are compared
    // with this one and not with zero.
    const int before = darkPixelsInHelpBar (b.createComponentSnapshot (b.getLocalBounds()), box);

    a.toggleTooltips();
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 1);
    // The second editor is told nothing directly. It has only the shared flag and its own timer to
    // go by.
    b.timerCallback (PluginEditor::mainTimer);

    const int after = darkPixelsInHelpBar (b.createComponentSnapshot (b.getLocalBounds()), box);
    // At least half the box must turn dark, which stray pixels could not do. After switching off,
    // the count has to return exactly to the first one.
    EXPECT_GT (after, before + box.getWidth() * box.getHeight() / 2);

    a.toggleTooltips();
    b.timerCallback (PluginEditor::mainTimer);
    EXPECT_EQ (darkPixelsInHelpBar (b.createComponentSnapshot (b.getLocalBounds()), box), before);
}

TEST_F (PluginEditorTest, AboutOverlayOpensAndCloses)
{
    auto& e = open();
    e.handleMenuResult (EditorMenu::aboutItem);
    EXPECT_EQ (e.getAboutWindow().aboutShown, 1);
    // The backdrop is a picture of the editor, so it must be taken when the item is chosen, before
    // the next tick hides the panel and the menu button.
    EXPECT_TRUE (e.getAboutBackdrop().isValid());
    EXPECT_EQ (e.getAboutBackdrop().getBounds(), e.getLocalBounds());
    EXPECT_FALSE (e.getAboutWindow().isVisible()); // the next tick shows it

    tick();
    EXPECT_TRUE (e.getAboutWindow().isVisible());
    EXPECT_FALSE (e.getMainPanel().isVisible());
    EXPECT_FALSE (e.getMenuButton().isVisible());
    EXPECT_EQ (e.getAboutWindow().lastAppliedShown, 1);

    e.mouseDown (pressAt (e, { 20.0f, 20.0f }, juce::Time (42)));
    EXPECT_EQ (e.getAboutWindow().aboutShown, 0);
    tick();
    EXPECT_FALSE (e.getAboutWindow().isVisible());
    EXPECT_TRUE (e.getMainPanel().isVisible());
    EXPECT_TRUE (e.getMenuButton().isVisible());
}

TEST_F (PluginEditorTest, MenuItemsDoWhatTheySay)
{
    // Collects whatever the menu asks to open, so the test can check the targets.
    RecordingOpener opener;
    auto& e = open();
    const auto preset = defaultPreset();
    ASSERT_TRUE (preset.existsAsFile());

    // Label switch: missing entry reads ON and writes 1 (off), then 2 (on).
    EXPECT_EQ (e.buildMenu().containsAnyActiveItems(), true);
    // Cleared first, so that the true found below can only have come from the menu item. The
    // default-size step does the same.
    processor->setHostNotify (false);
    e.handleMenuResult (EditorMenu::labelSwitchItem);
    EXPECT_EQ (defaultEntry (preset, glblBtn), "1");
    EXPECT_EQ ((int) processor->getStateChildValue (glblBtn, extraTypeName), 1);
    EXPECT_TRUE (processor->getHostNotify());
    e.handleMenuResult (EditorMenu::labelSwitchItem);
    EXPECT_EQ (defaultEntry (preset, glblBtn), "2");
    EXPECT_EQ ((int) processor->getStateChildValue (glblBtn, extraTypeName), 2);

    // Tooltip switch.
    e.handleMenuResult (EditorMenu::tooltipSwitchItem);
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 1);
    e.handleMenuResult (EditorMenu::tooltipSwitchItem);
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 0);

    // Set Default Size writes the current size into the preset and the state.
    e.setSize (1020, 749);
    processor->setHostNotify (false);
    e.handleMenuResult (EditorMenu::setDefaultSizeItem);
    // The preset file holds the size as text with a decimal, while the state entry is compared as
    // a whole number.
    EXPECT_EQ (defaultEntry (preset, qx_k417_wwidth), "1020.0");
    EXPECT_EQ (defaultEntry (preset, qx_k417_wheight), "749.0");
    EXPECT_EQ ((int) processor->getStateChildValue (qx_k417_wwidth, extraTypeName), 1020);
    EXPECT_EQ ((int) processor->getStateChildValue (qx_k417_wheight, extraTypeName), 749);
    EXPECT_TRUE (processor->getHostNotify());

    // A new instance opens at that size.
    {
        // The first editor is still open and the new processor has a state of its own, so the size
        // can reach it only through the Default preset just written.
        auto next = makeProcessor();
        PluginEditor nextEditor (*next);
        const auto expected = EditorLayout::openingSize (1020.0f, 749.0f, primaryUserArea());
        EXPECT_EQ (nextEditor.getWidth(), expected.x);
        EXPECT_EQ (nextEditor.getHeight(), expected.y);
    }

    // Guides: a missing one warns, an existing one goes to the viewer.
    e.handleMenuResult (EditorMenu::guideEnDark);
    EXPECT_TRUE (opener.opened.isEmpty());
    ASSERT_NE (findWarningWindow(), nullptr);
    // Removed here so that the check for no warning after the existing guide means something.
    delete findWarningWindow();

    const auto guide = e.getGuideFiles().forItem (EditorMenu::guideJaPrint);
    ASSERT_TRUE (guide.getParentDirectory().createDirectory());
    ASSERT_TRUE (guide.replaceWithText ("%PDF"));
    e.handleMenuResult (EditorMenu::guideJaPrint);
    EXPECT_EQ (opener.opened, juce::StringArray (guide.getFullPathName()));
    EXPECT_EQ (findWarningWindow(), nullptr);

    // Quick guide and presets folder.
    opener.opened.clear();
    e.handleMenuResult (EditorMenu::quickGuidesItem);
    e.handleMenuResult (EditorMenu::openPresetFolderItem);
    ASSERT_EQ (opener.opened.size(), 2);
    EXPECT_EQ (opener.opened[0], EditorMenu::quickGuideUrl);
    EXPECT_EQ (opener.opened[1], preset.getParentDirectory().getFullPathName());

    // Presets folder gone: nothing.
    opener.opened.clear();
    preset.getParentDirectory().deleteRecursively();
    e.handleMenuResult (EditorMenu::openPresetFolderItem);
    EXPECT_TRUE (opener.opened.isEmpty());
}

TEST_F (PluginEditorTest, DismissedAndUnknownItemsChangeNothing)
{
    RecordingOpener opener;
    auto& e = open();

    juce::MemoryBlock stateBefore;
    processor->getStateInformation (stateBefore);
    const auto presetBefore = contentOf (defaultPreset());
    processor->setHostNotify (false);

    // Zero is what JUCE reports for a menu closed without a choice. The other ids must match no
    // action, and the state, preset file, host flag, opener, warning window, About flag and help
    // bar are all compared afterwards.
    for (int id : { 0, 2, 14, 99, -1 })
        e.handleMenuResult (id);

    juce::MemoryBlock stateAfter;
    processor->getStateInformation (stateAfter);
    EXPECT_EQ (stateBefore, stateAfter);
    EXPECT_EQ (presetBefore, contentOf (defaultPreset()));
    EXPECT_FALSE (processor->getHostNotify());
    EXPECT_TRUE (opener.opened.isEmpty());
    EXPECT_EQ (findWarningWindow(), nullptr);
    EXPECT_EQ (e.getAboutWindow().aboutShown, 0);
    EXPECT_EQ (GlobalSettings::helpBarOn.load(), 0);
}

TEST_F (PluginEditorDesktopTest, MenuShownThenEditorDeletedBeforeTheChoice)
{
    auto& e = open();
    e.setTopLeftPosition (100, 100);
    e.addToDesktop (0);
    e.setVisible (true);

    e.buttonClicked (&e.getMenuButton());
    EXPECT_FLOAT_EQ (e.getMenuLookAndFeel().getMenuFontHeight(), 14.05f);
    // Lets the message loop run so that the menu is really up before it is dismissed.
    MessageLoopWait::flush();

    // Dismissed (as by Escape or a click elsewhere): nothing changes.
    juce::MemoryBlock beforeDismiss;
    processor->getStateInformation (beforeDismiss);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    MessageLoopWait::flush(); // the menu's result arrives as a posted message
    juce::MemoryBlock afterDismiss;
    processor->getStateInformation (afterDismiss);
    EXPECT_EQ (beforeDismiss, afterDismiss);
    EXPECT_EQ (e.getAboutWindow().aboutShown, 0);

    // Shown again, then the host closes the editor with the menu open.
    e.buttonClicked (&e.getMenuButton());
    MessageLoopWait::flush();

    juce::MemoryBlock stateBefore;
    processor->getStateInformation (stateBefore);
    editor.reset();
    // Delivers any menu result still queued after the editor is gone; it must not reach the
    // deleted editor. The check below then finds no menu left to dismiss.
    MessageLoopWait::flush();
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    // Only the closing editor's size entries were written.
    const auto w = processor->getStateChildValue (qx_k417_wwidth, extraTypeName);
    EXPECT_TRUE (w.isInt());
}

TEST_F (PluginEditorTest, ScreenshotsWithHelpBarOnAndOffAndTheAboutOverlay)
{
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 765);

    const auto off = e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_TRUE (writePng (off, screenshotFile ("editor-help-bar-off.png")));

    // Help bar on, explaining the Ratio knob (as after a press on it).
    e.toggleTooltips();
    // The press sets the help key, and the button marked as held for the tick keeps it there.
    // Otherwise the key would follow the real pointer, wherever that is, and the picture would
    // vary.
    e.mouseDown (pressAt (e.getMainPanel().getRatioKnob(), { 3.0f, 3.0f }, juce::Time (77)));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    tick();
    juce::ModifierKeys::currentModifiers = {};
    ASSERT_FALSE (e.getHelpText().isEmpty());
    const auto on = e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_TRUE (writePng (on, screenshotFile ("editor-help-bar-on.png")));

    const auto box = EditorLayout::helpBarBox (e.getHelpBarArea()).toNearestInt();
    EXPECT_GT (darkPixelsInHelpBar (on, box), darkPixelsInHelpBar (off, box));

    // The About overlay over the blurred, tinted editor.
    processor->updateInfoStrings();
    e.handleMenuResult (EditorMenu::aboutItem);
    tick();
    const auto about = e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_TRUE (writePng (about, screenshotFile ("editor-about.png")));

    // At twice the design size.
    e.handleMenuResult (EditorMenu::aboutItem);
    // At y = 20 the press is far above the bottom strip, so it leaves the help bar on for the last
    // picture.
    e.mouseDown (pressAt (e, { 20.0f, 20.0f }, juce::Time (78)));
    tick();
    e.setSize (1530, 1124);
    e.mouseDown (pressAt (e.getMainPanel().getVthKnob(), { 3.0f, 3.0f }, juce::Time (79)));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    tick();
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_TRUE (
        writePng (e.createComponentSnapshot (e.getLocalBounds()), screenshotFile ("editor-1530x1124-help-bar-on.png")));

    std::cout << "screenshots: " << screenshotFile ("").getFullPathName() << std::endl;
}

TEST_F (PluginEditorTest, FreshAaxInstanceGetsTheDefaultPresetWhenItsEditorOpens)
{
    // SetUp has already made a processor in this home folder. Dropping it and emptying the folder
    // again makes sure that the Default preset found below came with the AAX editor.
    processor.reset();
    TestEnvironment::wipeHome();

    auto aax = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    ASSERT_FALSE (aax->stateHasExtra());
    {
        PluginEditor e (*aax);
        EXPECT_TRUE (aax->getPresetList().findDefaultPresetFile().existsAsFile());
        EXPECT_EQ (aax->getStateChildValue ("qx_k417_presetname", extraTypeName).toString(), "Default");
    }

    // A restored AAX instance (it has entries) keeps its state.
    auto restored = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    // A single extra entry is enough to count as restored. The Default preset file exists by now,
    // so it could be loaded here but must not be.
    restored->setStateChildValue ("Drums/Punchy", "qx_k417_presetname", extraTypeName);
    {
        PluginEditor e (*restored);
        EXPECT_EQ (restored->getStateChildValue ("qx_k417_presetname", extraTypeName).toString(), "Drums/Punchy");
    }
}

TEST_F (PluginEditorTest, InterfaceTypefaceIsTheEmbeddedOne)
{
    open();
    // The default look-and-feel belongs to the whole process, so the editor has to be open before
    // the font is looked up. The help bar keeps a typeface of its own.
    const auto face = juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (12.0f));
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "Inter Display");
    ASSERT_NE (editor->getHelpBarTypeface(), nullptr);
    EXPECT_EQ (editor->getHelpBarTypeface()->getName(), "Roboto Condensed");
}

TEST_F (PluginEditorTest, LoadedPresetNeverResizesTheWindow)
{
    auto& e = open();
    e.setSize (1020, 749);

    // A preset saved at another size was just loaded.
    processor->setStateChildValue (1530, qx_k417_wwidth, extraTypeName);
    processor->setStateChildValue (1124, qx_k417_wheight, extraTypeName);
    auto& manager = e.getMainPanel().getPresetManager();
    // Raises the flag by hand, as if a preset had just been loaded, with the entries above holding
    // that preset's size.
    manager.presetWasSet = 1;

    // Painting alone changes nothing; the timer does the follow-up.
    e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_EQ (manager.presetWasSet, 1);
    EXPECT_EQ ((int) processor->getStateChildValue (qx_k417_wwidth, extraTypeName), 1530);

    tick();
    EXPECT_EQ (manager.presetWasSet, 0);
    EXPECT_EQ (e.getWidth(), 1020);
    // The tick writes the window's size over the preset's, 1530 back to 1020, so the entries again
    // match what is on screen. Doing so must not set the red dot.
    EXPECT_EQ ((int) processor->getStateChildValue (qx_k417_wwidth, extraTypeName), 1020);
    EXPECT_EQ ((int) processor->getStateChildValue (qx_k417_wheight, extraTypeName), 749);
    EXPECT_FALSE (processor->getRedDot());
}
