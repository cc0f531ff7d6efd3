// The main panel on a real processor: layout at several sizes, hot spots,
// mono layout, value labels, wet solo, the meter face, A/B compare, Match
// commit and the pilot lamp.

#include <gtest/gtest.h>

#include <JuceHeader.h>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "MessageLoopWait.h"
#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "editor/PluginGUI.h"
#include "processor/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "widgets/PanelGeometry.h"

namespace PG = PanelGeometry;

namespace
{
    // Entry of the Default preset that the value label test writes and then deletes along with its
    // file.
    const juce::String labelSwitchKey { "qx_k417_glbl_btn" };

    // Runs the message loop for a fixed time whatever happens in it. Where a test waits for a
    // particular result, pumpUntil is the one to use.
    void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Needed after triggerClick, which only posts a message: the click, and with it the parameter
    // change, happens once the loop runs.
    template <typename Predicate>
    bool pumpUntil (Predicate&& done)
    {
        return MessageLoopWait::until (std::forward<Predicate> (done));
    }

    // Builds a single press without moving the real pointer. The position is given in relativeTo's
    // coordinates and converted to target's, so one panel point can be delivered as if different
    // controls had received it. The caller supplies the time, because the panel tells a repeated
    // copy of a press from a new click by it.
    juce::MouseEvent pressAt (juce::Component& target, juce::Component& relativeTo, juce::Point<float> at,
                              juce::ModifierKeys mods, juce::Time when)
    {
        const auto local = target.getLocalPoint (&relativeTo, at);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                 when, local, when, 1, false);
    }

    // Holding keys as the OS would report them.
    struct HeldModifiers
    {
        // Writes JUCE's global modifier state. The destructor clears it rather than restoring what
        // was there before, so nested holders would not unwind to the outer keys.
        explicit HeldModifiers (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
        ~HeldModifiers() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
    };

    class PluginGUITest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Comes before the processor is made, since the meter test writes the settings file
            // and the next test expects to start from the defaults.
            TestEnvironment::wipeHome();
            processor = makeProcessor();
            // The block size matches the 512 samples that process() hands over per call.
            processor->prepareToPlay (48000.0, 512);
            openPanel();
        }

        void TearDown() override
        {
            // Some tests set the modifiers directly, and a failed ASSERT leaves the test body
            // before its own reset, so the keys are always let go here.
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
            // The panel was built on a reference to the processor, so it has to go first.
            panel.reset();
            processor.reset();
            GlobalSettings::ioMeterMode.store (1); // later processors start with the VU face again
        }

        // The default arguments are the design size, at which each control's bounds are half the
        // values in PanelGeometry.
        void openPanel (int w = 765, int h = 562)
        {
            // Closes the old panel before the new one is built. Assigning over it would construct
            // the second panel while the first was still attached to the processor.
            panel.reset();
            panel = std::make_unique<PluginGUI> (*processor);
            panel->setSize (w, h);
            MessageLoopWait::flush(); // the looks finish wiring their knobs
        }

        float value (const juce::String& id)
        {
            // Gives the plain value, such as -6 for -6 dB, not the normalised 0 to 1 one. The
            // result is dereferenced unchecked, so the id has to belong to an existing parameter.
            return processor->getValueTreeState().getRawParameterValue (id)->load();
        }

        // Runs stereo blocks of a steady sine through the processor.
        void process (int blocks, float amplitude = 0.3f)
        {
            // Four channels are passed, but only the first two carry the sine; the other two are
            // silent at the start of each block.
            juce::AudioBuffer<float> buffer (4, 512);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                // processBlock works in place, so the previous block's output has to be removed
                // before the next input is written.
                buffer.clear();
                // The phase counts on from block to block (block 1 starts at sample 512), so there
                // is no click at the block borders. A new call to process() starts again at phase
                // 0. At 48 kHz, 0.05 radians per sample is about 382 Hz.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, amplitude * std::sin ((float) (b * 512 + i) * 0.05f));
                processor->processBlock (buffer, midi);
            }
        }

        std::unique_ptr<PluginProcessor> processor;
        std::unique_ptr<PluginGUI> panel;
    };
}

//==============================================================================
TEST_F (PluginGUITest, EveryBoundIsHalfItsReferenceValueAtTheDesignSize)
{
    // Pairs a control with its reference rectangle; the text only names the row in a failure
    // message.
    struct Row
    {
        const char* what;
        juce::Component* c;
        PG::Rect ref;
    };
    const Row rows[] = {
        { "Bypass", &panel->getBypassButton(), PG::bypassButton },
        { "Phase Flip", &panel->getPhaseButton(), PG::phaseButton },
        { "pilot lamp", &panel->getPilotLamp(), PG::pilotLamp },
        { "Match", &panel->getMatchButton(), PG::matchButton },
        { "GM Mode", &panel->getGmModeButton(), PG::gmModeButton },
        { "OS", &panel->getOsSelector(), PG::osSelector },
        { "Mod", &panel->getModButton(), PG::modButton },
        { "Noise", &panel->getNoiseSelector(), PG::noiseSelector },
        { "A/B", &panel->getAbSwitch(), PG::abSwitch },
        { "A/B copy", &panel->getAbCopyButton(), PG::abCopyButton },
        { "Drive Amt", &panel->getDriveAmtKnob(), PG::driveAmtKnob },
        { "Alt Drv", &panel->getAltDriveSwitch(), PG::altDriveSwitch },
        { "Heft", &panel->getHeftHotSpot(), PG::heftHotSpot },
        { "Norm", &panel->getNormHotSpot(), PG::normHotSpot },
        { "Mix", &panel->getMixKnob(), PG::mixKnob },
        { "Output", &panel->getOutputKnob(), PG::outputKnob },
        { "Pro Win", &panel->getProWinKnob(), PG::proWinKnob },
        { "Release", &panel->getReleaseKnob(), PG::releaseKnob },
        { "SC Mode", &panel->getScModeSwitch(), PG::scModeSwitch },
        { "SC Ext", &panel->getScExtButton(), PG::scExtButton },
        { "Ratio", &panel->getRatioKnob(), PG::ratioKnob },
        { "Vth", &panel->getVthKnob(), PG::vthKnob },
        { "SC", &panel->getScKnob(), PG::scKnob },
        { "VU speed", &panel->getVuSpeedKnob(), PG::vuSpeedKnob },
        { "Link", &panel->getLinkKnob(), PG::linkKnob },
        { "Stock&Drive", &panel->getStockDriveSwitch(), PG::stockDriveSwitch },
        { "Drive", &panel->getDriveHotSpot(), PG::driveHotSpot },
        { "Stock", &panel->getStockHotSpot(), PG::stockHotSpot },
        { "Trim In", &panel->getTrimInKnob(), PG::trimInKnob },
        { "Trim Out", &panel->getTrimOutKnob(), PG::trimOutKnob },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        // Each of the four values is halved by integer division on its own, so an odd reference
        // value loses its half pixel: 7 gives 3.
        EXPECT_EQ (r.c->getBounds(), juce::Rectangle<int> (r.ref.x / 2, r.ref.y / 2, r.ref.w / 2, r.ref.h / 2));
    }
    // Plain numbers as a cross-check: the loop above would still pass if the geometry table
    // changed and the panel followed it.
    EXPECT_EQ (panel->getBypassButton().getBounds(), juce::Rectangle<int> (3, 2, 31, 19));

    // Rows differ in length, so the inner loop asks the panel for each row's count.
    for (int row = 0; row < PluginGUI::numHotSpotRows; ++row)
        for (int i = 0; i < panel->getHotSpotCount (row); ++i)
        {
            const auto b = panel->getHotSpot (row, i)->getBounds();
            EXPECT_EQ (b.getWidth(), 25);
            EXPECT_EQ (b.getHeight(), 20);
        }

    // The hidden switch and the read-outs have no size.
    for (juce::Component* c :
         { (juce::Component*) &panel->getDumpInfoButton(), (juce::Component*) &panel->getGmReadout(),
           (juce::Component*) &panel->getLevelReadout(), (juce::Component*) &panel->getVersionLabel() })
        EXPECT_TRUE (c->getBounds().isEmpty());
}

TEST_F (PluginGUITest, EachValueIsTruncatedOnItsOwnAtOtherSizes)
{
    // Compare with the 1530 x 1124 bounds below: 321 * 749 / 1124 is 213.9 and 328 * 749 / 1124 is
    // 218.6, while 213 and 218 are expected. Rounding to the nearest pixel would fail here, and so
    // would scaling the bottom edge and subtracting the top, which gives a height of 219.
    panel->setSize (1020, 749);
    EXPECT_EQ (panel->getOutputKnob().getBounds(), juce::Rectangle<int> (520, 213, 184, 218));

    // Twice the design size, where the bounds equal the reference values undivided. Several tests
    // use this size so that their coordinates can be read straight against the geometry.
    panel->setSize (1530, 1124);
    EXPECT_EQ (panel->getOutputKnob().getBounds(), juce::Rectangle<int> (780, 321, 276, 328));
    // Arguments are row, then index within the row. The spot is 50 x 40 here against 25 x 20 at
    // the design size.
    EXPECT_EQ (panel->getHotSpot (3, 2)->getBounds(), juce::Rectangle<int> (597, 654, 50, 40));
}

// The sensitivity is the distance in pixels that the mouse travels for the knob's full range, so
// it has to grow with the panel or a large knob would feel too fast.
TEST_F (PluginGUITest, KnobsTurnAtTheirDragSensitivity)
{
    panel->setSize (1530, 1124);
    // 2 x width for the big knobs, 2.5 x width for the small ones.
    EXPECT_EQ (panel->getOutputKnob().getMouseDragSensitivity(), 552);
    // Same number as Output, whose width at this size is 276: 2 * 276 = 552.
    EXPECT_EQ (panel->getReleaseKnob().getMouseDragSensitivity(), 552);
    EXPECT_EQ (panel->getScKnob().getMouseDragSensitivity(), 146);
    // The small-knob rule: 2.5 * 74 = 185. In the same way the next two come from widths of 108
    // and 90.
    EXPECT_EQ (panel->getMixKnob().getMouseDragSensitivity(), 185);
    EXPECT_EQ (panel->getTrimInKnob().getMouseDragSensitivity(), 270);
    EXPECT_EQ (panel->getVuSpeedKnob().getMouseDragSensitivity(), 225);
}

TEST_F (PluginGUITest, HitAreasFollowTheDrawnParts)
{
    panel->setSize (1530, 1124);
    auto& output = panel->getOutputKnob(); // 276 x 328: circle at (138, 131), radius 110
    // The second point is inside the knob's bounds but 169 pixels below the circle's centre, well
    // past the radius of 110. The third lies in the corner, about 183 pixels away.
    EXPECT_TRUE (output.hitTest (138, 131));
    EXPECT_FALSE (output.hitTest (138, 300)) << "Output has no lower rectangle";
    EXPECT_FALSE (output.hitTest (5, 5));

    auto& ratio = panel->getRatioKnob();
    // Ratio, unlike Output, also takes clicks near its bottom edge, so the two knobs cannot share
    // one hit shape.
    EXPECT_TRUE (ratio.hitTest (ratio.getWidth() / 2, ratio.getHeight() - 5)) << "the name plate below the knob";

    auto& os = panel->getOsSelector();
    // The selector answers over its whole rectangle, corners included. The last valid pixel is
    // width - 1, height - 1.
    EXPECT_TRUE (os.hitTest (0, 0));
    EXPECT_TRUE (os.hitTest (os.getWidth() - 1, os.getHeight() - 1));

    auto& lamp = panel->getPilotLamp(); // 186 x 180: circle at (93, 90), radius 45
    // The corner point is about 122 pixels from the centre, so only a press on the lamp's circle
    // counts although the component is much larger.
    EXPECT_TRUE (lamp.hitTest (93, 90));
    EXPECT_FALSE (lamp.hitTest (5, 5));

    auto& stockDrive = panel->getStockDriveSwitch();
    // A point in the corner is refused, while one on the centre line a third of the way down is
    // accepted.
    EXPECT_FALSE (stockDrive.hitTest (2, 2));
    EXPECT_TRUE (stockDrive.hitTest (stockDrive.getWidth() / 2, stockDrive.getHeight() / 3));
}

TEST_F (PluginGUITest, EveryNamedControlMapsToItsParameter)
{
    const juce::StringArray expected { qx_k417_bypass_b, qx_k417_pflip_b,  qx_k417_match_b, qx_k417_gmmode_b,
                                       qx_k417_os_s,     qx_k417_air_b,    qx_k417_noise_s, qx_k417_drvamt_s,
                                       qx_k417_alt_s,    qx_k417_mix_s,    qx_k417_out_s,   qx_k417_pwin_s,
                                       qx_k417_rls_s,    qx_k417_scmode_s, qx_k417_scext_b, qx_k417_ratio_s,
                                       qx_k417_vth_s,    qx_k417_sc_s,     qx_k417_link_s,  qx_k417_stckdrv_s,
                                       qx_k417_inout_s,  qx_k417_trimout_s };
    juce::StringArray seen;
    for (auto* child : panel->getChildren())
    {
        // The component name is the link between control and parameter. Children whose name is no
        // parameter id get a null pointer here and are skipped.
        if (auto* param = processor->getValueTreeState().getParameter (child->getName()))
        {
            // Hot spots have the same name as their knob, so one id turns up many times among the
            // children.
            seen.addIfNotAlreadyThere (child->getName());
            // The parameter's own index has to lead back to the same object in the processor's
            // list.
            EXPECT_EQ (processor->getParameters()[param->getParameterIndex()], param);
        }
    }
    // Checked in one direction only: every listed id needs a control, but a control for an id
    // outside the list does not fail the test.
    for (const auto& id : expected)
        EXPECT_TRUE (seen.contains (id)) << id;

    // Hot spots carry their knob's name, so the help bar explains the knob.
    for (int i = 0; i < panel->getHotSpotCount (1); ++i)
        EXPECT_EQ (panel->getHotSpot (1, i)->getName(), qx_k417_out_s);
    // These two are not tied to a parameter of the expected list; their names are identifiers of
    // their own.
    EXPECT_EQ (panel->getAbSwitch().getName(), tt_ab);
    EXPECT_EQ (panel->getAbCopyButton().getName(), tt_abcopy);
}

TEST_F (PluginGUITest, HotSpotsSetTheirKnobToThePrintedValue)
{
    panel->setSize (1530, 1124);

    auto* ratioTwo = panel->getHotSpot (3, 2);
    EXPECT_EQ (ratioTwo->getBounds(), juce::Rectangle<int> (597, 654, 50, 40));
    // The click is only posted here, so the value cannot be read on the next line without running
    // the message loop.
    ratioTwo->triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return value (qx_k417_ratio_s) == 2.0f; }));

    auto* outputFour = panel->getHotSpot (1, 8);
    // A fixed point in full-size panel coordinates, which ties this row and index to a place on
    // the panel as well as to a value.
    EXPECT_TRUE (outputFour->getBounds().contains (1004, 396));
    outputFour->triggerClick();
    // Compared with a tolerance because the value passes through the parameter's normalised range
    // and back, which can cost the last float digits.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (value (qx_k417_out_s) - 4.0f) < 1.0e-4f; }));

    // Row 0 belongs to Release, row 1 to Output and row 3 to Ratio.
    auto* releaseLast = panel->getHotSpot (0, 10);
    releaseLast->triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (value (qx_k417_rls_s) - 400.0f) < 1.0e-3f; }));
}

TEST_F (PluginGUITest, SwitchHotSpotsSetTheirSwitch)
{
    // Drive goes first and Stock second, so that the second wait has to see the switch really come
    // back. Heft and Norm below follow the same pattern.
    panel->getDriveHotSpot().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return value (qx_k417_stckdrv_s) > 0.5f; }));
    panel->getStockHotSpot().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return value (qx_k417_stckdrv_s) < 0.5f; }));

    panel->getHeftHotSpot().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return value (qx_k417_alt_s) > 0.5f; }));
    panel->getNormHotSpot().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return value (qx_k417_alt_s) < 0.5f; }));
}

TEST_F (PluginGUITest, ScModeSwapsTheScKnobStrip)
{
    auto& laf = panel->getSliderLAF (panel->getScKnob());
    // The starting position is read rather than assumed, so the test flips the switch away and
    // back whichever side is the default.
    const bool start = panel->getScModeSwitch().getToggleState();
    EXPECT_EQ (laf.isAlternateStrip(), start);

    // No message loop runs between this and the check, so the strip has to be swapped by the time
    // setPlain returns.
    setPlain (*processor, qx_k417_scmode_s, start ? 0.0f : 1.0f);
    EXPECT_EQ (laf.isAlternateStrip(), ! start);
    setPlain (*processor, qx_k417_scmode_s, start ? 1.0f : 0.0f);
    EXPECT_EQ (laf.isAlternateStrip(), start);
}

TEST_F (PluginGUITest, MonoLayoutAndItsRelease)
{
    EXPECT_FALSE (panel->isMono());
    EXPECT_TRUE (panel->getLinkKnob().isVisible());
    EXPECT_EQ (panel->getIoMeter().getBounds(), juce::Rectangle<int> (250, 161, 120, 76));
    EXPECT_EQ (panel->getGrMeter().getBounds(), juce::Rectangle<int> (547, 127, 107, 185));

    // Starts from the current layout and changes only the main input and output, index 0; any
    // further buses stay as they are.
    auto layout = processor->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    // The new layout takes effect for playback through a fresh prepareToPlay, in the order a host
    // would use.
    processor->prepareToPlay (48000.0, 512);

    // The layout pass and the timer tick are called by hand, so the result does not depend on when
    // the message loop would have got to them.
    panel->resized();
    panel->timerCallback (PluginGUI::notifyAndSoloTimer);
    EXPECT_TRUE (panel->isMono());
    EXPECT_TRUE (panel->isMonoOverlayLoaded());
    EXPECT_FALSE (panel->getLinkKnob().isVisible());
    // Without the Link knob the gain reduction meter sits 28 pixels further right: 547 becomes
    // 575.
    EXPECT_EQ (panel->getGrMeter().getX(), 575);

    // A mono panel opened afresh starts so too.
    openPanel();
    EXPECT_TRUE (panel->isMonoOverlayLoaded());
    EXPECT_FALSE (panel->getLinkKnob().isVisible());

    // The way back is tested on a panel that was opened in mono, so it has to bring back the Link
    // knob and drop the overlay without ever having been stereo itself.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (48000.0, 512);
    panel->resized();
    panel->timerCallback (PluginGUI::notifyAndSoloTimer);
    EXPECT_FALSE (panel->isMono());
    EXPECT_FALSE (panel->isMonoOverlayLoaded());
    EXPECT_TRUE (panel->getLinkKnob().isVisible());
    EXPECT_EQ (panel->getGrMeter().getX(), 547);
}

TEST_F (PluginGUITest, TheFourBigKnobsNeverShowAValueBox)
{
    // Shift is what makes the other knobs show their labels, so this is the condition under which
    // these four would be most likely to show one.
    HeldModifiers shift (juce::ModifierKeys::shiftModifier);
    panel->syncFromProcessor();
    MessageLoopWait::flush();
    for (auto* k : { &panel->getOutputKnob(), &panel->getProWinKnob(), &panel->getRatioKnob(), &panel->getVthKnob() })
    {
        SCOPED_TRACE (k->getName().toStdString());
        EXPECT_EQ (k->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_FALSE (panel->getSliderLAF (*k).isValueLabelOn());
    }
    // The counter-check: Release does get its box, which proves that Shift was noticed and that
    // the loop above did not pass for lack of it.
    EXPECT_EQ (panel->getReleaseKnob().getTextBoxPosition(), juce::Slider::TextBoxBelow);
}

TEST_F (PluginGUITest, ValueLabelsFollowTheDefaultPresetSwitchAndShift)
{
    // Counts over eight knobs, so the checks below can demand all (8) or none (0); any number
    // between would mean that some knob was left out of the update.
    auto labelsOn = [this]
    {
        int on = 0;
        for (auto* k :
             { &panel->getReleaseKnob(), &panel->getVuSpeedKnob(), &panel->getScKnob(), &panel->getMixKnob(),
               &panel->getLinkKnob(), &panel->getDriveAmtKnob(), &panel->getTrimInKnob(), &panel->getTrimOutKnob() })
            on += panel->getSliderLAF (*k).isValueLabelOn() ? 1 : 0;
        return on;
    };

    // Labels on when the switch is anything but 1.
    processor->setDefaultPresetValue (2, labelSwitchKey, extraTypeName, 2);
    panel->syncFromProcessor();
    EXPECT_EQ (labelsOn(), 8);

    // The value 1 is the one setting that hides the labels.
    processor->setDefaultPresetValue (1, labelSwitchKey, extraTypeName, 1);
    panel->syncFromProcessor();
    EXPECT_EQ (labelsOn(), 0);
    {
        // Shift overrides the preset switch for as long as it is held. The inner scope ends the
        // hold before the next sync.
        HeldModifiers shift (juce::ModifierKeys::shiftModifier);
        panel->syncFromProcessor();
        EXPECT_EQ (labelsOn(), 8);
    }
    // Reads the modifiers again after the release, and the labels have to go.
    panel->syncFromProcessor();
    EXPECT_EQ (labelsOn(), 0);

    // No Default preset at all: the value read is not 1.
    ASSERT_TRUE (processor->getPresetList().findDefaultPresetFile().deleteFile());
    // The last value written was 1, so labels coming back on shows that the preset is read again
    // at each sync and not remembered.
    panel->syncFromProcessor();
    EXPECT_EQ (labelsOn(), 8);
}

//==============================================================================
// The wet solo follows where the real pointer is: these move the X pointer, so
// the test script runs them with the other "Desktop" suites, one at a time.
class PluginGUIDesktopTest : public PluginGUITest
{
};

TEST_F (PluginGUIDesktopTest, CtrlAltOverMixSolosTheWetSignalUntilBothKeysAreUp)
{
    // Both points are in panel coordinates and are converted to screen coordinates whenever the
    // pointer is moved.
    const auto mixCentre = panel->getMixKnob().getBounds().getCentre();
    const auto elsewhere = juce::Point<int> (5, 300);
    auto tick = [this] { panel->timerCallback (PluginGUI::notifyAndSoloTimer); };
    // The solo shows up on the processor as a cleared flag for Mix, hence the negation.
    auto soloed = [this] { return ! processor->getParameterFlag (qx_k417_mix_s); };

    // Each of the first two steps meets only part of the condition: here both keys without the
    // pointer, then the pointer with one key.
    juce::Desktop::setMousePosition (panel->localPointToGlobal (elsewhere));
    {
        HeldModifiers keys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
        tick();
        EXPECT_FALSE (soloed()) << "the mouse is not over Mix";
    }
    {
        HeldModifiers keys (juce::ModifierKeys::ctrlModifier);
        juce::Desktop::setMousePosition (panel->localPointToGlobal (mixCentre));
        tick();
        EXPECT_FALSE (soloed()) << "Ctrl alone";
    }

    // Set directly instead of through HeldModifiers, because the next step goes from two keys to
    // one with no moment in between where both are up.
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
    tick();
    EXPECT_TRUE (soloed());
    // While the solo runs the knob is dimmed and disabled, so it cannot be turned; both have to be
    // undone at the end.
    EXPECT_NEAR (panel->getMixKnob().getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (panel->getMixKnob().isEnabled());

    // Neither the pointer nor the key pair would start a solo now. That it goes on shows that
    // ending it follows a rule of its own: all keys up.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    juce::Desktop::setMousePosition (panel->localPointToGlobal (elsewhere));
    tick();
    EXPECT_TRUE (soloed()) << "one key still held";

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    tick();
    EXPECT_FALSE (soloed()) << "both keys up, mouse elsewhere";
    EXPECT_FLOAT_EQ (panel->getMixKnob().getAlpha(), 1.0f);
    EXPECT_TRUE (panel->getMixKnob().isEnabled());
}

TEST_F (PluginGUIDesktopTest, ClosingThePanelEndsAWetSolo)
{
    // The pointer is already over Mix before the keys go down, so a single tick is enough to start
    // the solo.
    juce::Desktop::setMousePosition (panel->localPointToGlobal (panel->getMixKnob().getBounds().getCentre()));
    {
        HeldModifiers keys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
        panel->timerCallback (PluginGUI::notifyAndSoloTimer);
        ASSERT_FALSE (processor->getParameterFlag (qx_k417_mix_s));
        // No tick will ever see these keys released, so the panel's destructor has to end the
        // solo. The processor lives on and would otherwise be left with the flag cleared.
        panel.reset(); // closed with the keys still held
    }
    EXPECT_TRUE (processor->getParameterFlag (qx_k417_mix_s));
}

//==============================================================================
TEST_F (PluginGUITest, ClickingTheMeterFaceTogglesVuAndPeak)
{
    const auto centre = panel->getMeterClickArea().getCentre();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // All presses are timed relative to this one moment instead of by sleeping, so the gaps
    // between them are exact.
    const auto t0 = juce::Time::getCurrentTime();
    // Opens the settings file anew on each call, so it reports what has reached the disk, not what
    // is held in memory. It gives -1 if the key was never written.
    auto settingsMode = []
    {
        juce::PropertiesFile file (GlobalSettings::getSettingsFile(), makeGlobalSettingsOptions());
        return file.getIntValue (GlobalSettings::ioMeterModeKey, -1);
    };

    // The panel and the processor number the modes differently: VU is 0 on the panel but 1 in the
    // processor and the settings, while peak is 2 in all of them.
    ASSERT_EQ (panel->getIoMeterMode(), 0);
    panel->mouseDown (pressAt (*panel, *panel, centre, left, t0));
    EXPECT_EQ (panel->getIoMeterMode(), 2);
    EXPECT_EQ (processor->getIoMeterMode(), 2);
    EXPECT_EQ (GlobalSettings::ioMeterMode.load(), 2);
    EXPECT_EQ (settingsMode(), 2);
    EXPECT_EQ (panel->getIoMeter().getMode(), 2);

    // The panel hears its own press twice: the second copy changes nothing.
    panel->mouseDown (pressAt (*panel, *panel, centre, left, t0));
    EXPECT_EQ (panel->getIoMeterMode(), 2);

    // 400 ms later is a new click, even at the same spot.
    const auto t1 = t0 + juce::RelativeTime::milliseconds (400);
    panel->mouseDown (pressAt (*panel, *panel, centre, left, t1));
    EXPECT_EQ (panel->getIoMeterMode(), 0);
    EXPECT_EQ (processor->getIoMeterMode(), 1);
    EXPECT_EQ (settingsMode(), 1);

    // Right button, outside the face, or a press on another control: nothing.
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // Each of these three presses breaks just one condition, and each has its own later time, so
    // none is dropped merely as a repeat.
    panel->mouseDown (pressAt (*panel, *panel, centre, right, t1 + juce::RelativeTime::milliseconds (400)));
    panel->mouseDown (pressAt (*panel, *panel, { 5.0f, 5.0f }, left, t1 + juce::RelativeTime::milliseconds (800)));
    auto& vu = panel->getVuSpeedKnob();
    // The point is the centre of the meter face, but the event belongs to the VU speed knob, so
    // the panel has to look at the component as well as the position.
    panel->mouseDown (pressAt (vu, *panel, centre, left, t1 + juce::RelativeTime::milliseconds (1200)));
    EXPECT_EQ (panel->getIoMeterMode(), 0);
    EXPECT_EQ (processor->getIoMeterMode(), 1);

    // Not while the preset browser is open over the meter.
    panel->getPresetManager().toggleBrowser();
    ASSERT_TRUE (panel->getPresetManager().isBrowserOpen());
    panel->mouseDown (pressAt (*panel, *panel, centre, left, t1 + juce::RelativeTime::milliseconds (1400)));
    EXPECT_EQ (panel->getIoMeterMode(), 0);
    // Closed again, or the presses that follow would be refused because of the browser and not
    // because of where they land.
    panel->getPresetManager().toggleBrowser();

    // The edges: right and bottom excluded.
    const auto area = panel->getMeterClickArea();
    // A press exactly on the right edge is already outside, while the top left corner, tried next,
    // is inside and flips the face to 2.
    panel->mouseDown (pressAt (*panel, *panel, { area.getRight(), area.getCentreY() }, left,
                               t1 + juce::RelativeTime::milliseconds (1600)));
    EXPECT_EQ (panel->getIoMeterMode(), 0);
    panel->mouseDown (pressAt (*panel, *panel, area.getTopLeft(), left, t1 + juce::RelativeTime::milliseconds (2000)));
    EXPECT_EQ (panel->getIoMeterMode(), 2);

    // A press on the meter itself, as the panel hears it from its child.
    panel->mouseDown (
        pressAt (panel->getIoMeter(), *panel, centre, left, t1 + juce::RelativeTime::milliseconds (2400)));
    // Back to 0 from the 2 of the corner press. The event came from the meter, one of the two
    // components whose presses count.
    EXPECT_EQ (panel->getIoMeterMode(), 0);
    EXPECT_EQ (panel->getIoMeter().getMode(), 0);
}

TEST_F (PluginGUITest, ThePanelFollowsTheProcessorsMeterMode)
{
    // Set behind the panel's back, as a restored state would do; the panel takes it over at the
    // next sync. Processor mode 1 shows as 0 on the panel.
    processor->setIoMeterMode (2);
    panel->syncFromProcessor();
    EXPECT_EQ (panel->getIoMeterMode(), 2);
    processor->setIoMeterMode (1);
    panel->syncFromProcessor();
    EXPECT_EQ (panel->getIoMeterMode(), 0);

    processor->setVuSpeed (-40);
    panel->syncFromProcessor();
    EXPECT_EQ ((int) panel->getVuSpeedKnob().getValue(), -40);
    // Sent synchronously, so the processor has the new speed before the next line reads it. The
    // step above covers the other direction.
    panel->getVuSpeedKnob().setValue (25.0, juce::sendNotificationSync);
    EXPECT_EQ (processor->getVuSpeed(), 25);
}

//==============================================================================
TEST_F (PluginGUITest, FirstSwitchToBKeepsTheSettingsAndSwitchingBackRestoresA)
{
    setPlain (*processor, qx_k417_vth_s, -5.0f);
    auto& ab = panel->getAbSwitch();

    // The button's listeners run inside this call, so the state swap is finished when it returns.
    ab.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (processor->getABFlag());
    EXPECT_GT (processor->getABlock().getSize(), 0u);
    EXPECT_FLOAT_EQ (value (qx_k417_vth_s), -5.0f) << "an empty B block restores nothing";
    EXPECT_TRUE (panel->getAbCopyLAF().getUnlitImage().isValid());

    // Changes B only. Going back stores it in the B block before A's -5 is restored, which is why
    // the last switch below finds 5 again.
    setPlain (*processor, qx_k417_vth_s, 5.0f);
    ab.setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (processor->getABFlag());
    EXPECT_FLOAT_EQ (value (qx_k417_vth_s), -5.0f);

    ab.setToggleState (true, juce::sendNotification);
    EXPECT_FLOAT_EQ (value (qx_k417_vth_s), 5.0f);
}

TEST_F (PluginGUITest, CopyWhileBIsShownOverwritesA)
{
    setPlain (*processor, qx_k417_vth_s, -5.0f);
    panel->getAbSwitch().setToggleState (true, juce::sendNotification);
    // A holds -5 and B now holds 0. Without the copy, switching back would bring -5.
    setPlain (*processor, qx_k417_vth_s, 0.0f);

    panel->getAbCopyButton().setToggleState (true, juce::sendNotification);
    panel->getAbSwitch().setToggleState (false, juce::sendNotification);
    EXPECT_FLOAT_EQ (value (qx_k417_vth_s), 0.0f) << "A now holds the copy";
}

//==============================================================================
TEST_F (PluginGUITest, TurningMatchOffWithALeftClickCommitsTheDifferenceIntoTrimOut)
{
    // Trimming the output down makes it quieter than the input, so the match has a positive
    // difference to make up.
    setPlain (*processor, qx_k417_trimout_s, -6.0f);
    setPlain (*processor, qx_k417_match_b, 1.0f);
    // 60 blocks of 512 samples are 0.64 s at 48 kHz, time for the level measurement to build up.
    process (60);
    // Read before the click, since this is the amount that the commit is expected to add.
    const float difference = processor->getGainMatchDifference();
    ASSERT_GT (difference, 3.0f);

    auto& match = panel->getMatchButton();
    const auto inside = match.getBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The order matters: the left press while Match is on arms the panel, and the switch going off
    // then commits. With a difference of 5 dB, Trim Out would go from -6 to -1.
    panel->mouseDown (pressAt (match, *panel, inside, left, juce::Time::getCurrentTime()));
    match.setToggleState (false, juce::sendNotification);
    panel->mouseUp (pressAt (match, *panel, inside, left, juce::Time::getCurrentTime()));

    EXPECT_NEAR (value (qx_k417_trimout_s), -6.0f + difference, 0.011f);
    EXPECT_FLOAT_EQ (value (qx_k417_match_b), 0.0f);
}

TEST_F (PluginGUITest, MatchCommitIsClampedToTrimOutsRange)
{
    auto& trimOut = panel->getTrimOutKnob();
    // Trim In and Output down 12 dB each, Trim Out up 11: the shown
    // difference pushes Trim Out past its top.
    setPlain (*processor, qx_k417_inout_s, -12.0f);
    setPlain (*processor, qx_k417_out_s, -12.0f);
    // Leaves 1 dB of room at the top, so a difference above 1.5 dB overshoots by at least half a
    // dB and the clamp has to act.
    setPlain (*processor, qx_k417_trimout_s, (float) trimOut.getMaximum() - 1.0f);
    setPlain (*processor, qx_k417_match_b, 1.0f);
    process (60);
    ASSERT_GT (processor->getGainMatchDifference(), 1.5f);

    auto& match = panel->getMatchButton();
    const auto inside = match.getBounds().getCentre().toFloat();
    panel->mouseDown (pressAt (match, *panel, inside, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                               juce::Time::getCurrentTime()));
    match.setToggleState (false, juce::sendNotification);
    panel->mouseUp (pressAt (match, *panel, inside, {}, juce::Time::getCurrentTime()));
    EXPECT_FLOAT_EQ (value (qx_k417_trimout_s), (float) trimOut.getMaximum());
}

TEST_F (PluginGUITest, MatchSwitchedOffOtherwiseCommitsNothing)
{
    setPlain (*processor, qx_k417_trimout_s, -6.0f);
    setPlain (*processor, qx_k417_match_b, 1.0f);
    process (60);
    // Makes sure that there is something to commit; with a difference near zero, an unchanged Trim
    // Out would prove nothing.
    ASSERT_GT (processor->getGainMatchDifference(), 3.0f);

    // By automation.
    setPlain (*processor, qx_k417_match_b, 0.0f);
    // The switch went off without any press on it, so the panel was never armed.
    EXPECT_FLOAT_EQ (value (qx_k417_trimout_s), -6.0f);

    // By a right-button press (the switch refuses it; the panel must not arm).
    setPlain (*processor, qx_k417_match_b, 1.0f);
    auto& match = panel->getMatchButton();
    const auto inside = match.getBounds().getCentre().toFloat();
    panel->mouseDown (pressAt (match, *panel, inside, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                               juce::Time::getCurrentTime()));
    // Same change of the button as in a real commit, only the press before it was with the wrong
    // mouse button.
    match.setToggleState (false, juce::sendNotification);
    EXPECT_FLOAT_EQ (value (qx_k417_trimout_s), -6.0f);

    // A left press that turned it on arms nothing either.
    panel->mouseDown (pressAt (match, *panel, inside, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                               juce::Time::getCurrentTime()));
    // Match was switched off above, so this press turns it on. Switching it off afterwards by
    // automation has to leave Trim Out alone, which shows that the press left nothing armed.
    match.setToggleState (true, juce::sendNotification);
    panel->mouseUp (pressAt (match, *panel, inside, {}, juce::Time::getCurrentTime()));
    setPlain (*processor, qx_k417_match_b, 0.0f);
    EXPECT_FLOAT_EQ (value (qx_k417_trimout_s), -6.0f);
}

TEST_F (PluginGUITest, ReadoutsShowTheGainMatchValues)
{
    // No audio has run yet, so the read-outs show their resting values: no gain difference, and
    // -100 dBFS as the level.
    panel->timerCallback (PluginGUI::readoutTimer);
    EXPECT_EQ (panel->getGmReadout().getText(), "GM: +0.0 dB");
    EXPECT_EQ (panel->getGmReadout().findColour (juce::Label::textColourId), juce::Colour (0xff808080));
    EXPECT_EQ (panel->getLevelReadout().getText(), "-100.0 dBFS");

    setPlain (*processor, qx_k417_match_b, 1.0f);
    panel->timerCallback (PluginGUI::readoutTimer);
    // The gain read-out is grey while Match is off and white while it is on; the colour changes at
    // the timer tick, not with the parameter.
    EXPECT_EQ (panel->getGmReadout().findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    EXPECT_TRUE (panel->getVersionLabel().getText().startsWith ("v1.0.12  "));
}

//==============================================================================
TEST_F (PluginGUITest, PilotLampAndBypassMirrorEachOther)
{
    auto& lamp = panel->getPilotLamp();
    // The lamp is the inverse of the Bypass parameter, so each check below expects opposite
    // states.
    EXPECT_TRUE (lamp.getToggleState()) << "lit while not bypassed";

    setPlain (*processor, qx_k417_bypass_b, 1.0f);
    EXPECT_FALSE (lamp.getToggleState());

    // The other direction: clicking the lamp writes the parameter. The two follow each other, so
    // an update must not bounce back and undo itself.
    lamp.setToggleState (true, juce::sendNotification);
    EXPECT_FLOAT_EQ (value (qx_k417_bypass_b), 0.0f);
    lamp.setToggleState (false, juce::sendNotification);
    EXPECT_FLOAT_EQ (value (qx_k417_bypass_b), 1.0f);

    // A panel opened on a bypassed processor starts dark.
    openPanel();
    EXPECT_FALSE (panel->getPilotLamp().getToggleState());
}

TEST_F (PluginGUITest, HostNotifyClicksTheHiddenSwitch)
{
    // The hidden switch toggles, so only a change from this value can be tested, not a fixed
    // result.
    const float before = value (qx_k417_infodump_b);
    // Storing the size also raises the host notify flag. The width kept is that of the primary
    // display's user area, not the panel's.
    panel->storeWindowSize();
    EXPECT_TRUE (processor->getHostNotify());
    EXPECT_EQ ((int) processor->getStateChildValue (qx_k417_wwidth, extraTypeName),
               juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getWidth());

    // The tick takes the flag down at once, but its click on the hidden switch is only posted, so
    // the parameter changes later in the message loop.
    panel->timerCallback (PluginGUI::notifyAndSoloTimer);
    EXPECT_FALSE (processor->getHostNotify());
    EXPECT_TRUE (pumpUntil ([&] { return value (qx_k417_infodump_b) != before; }));
}

TEST_F (PluginGUITest, GmModeShowsOnlyWhileMatchIsOn)
{
    EXPECT_FALSE (panel->getGmModeButton().isVisible());
    setPlain (*processor, qx_k417_match_b, 1.0f);
    // The button appears at a timer tick after Match goes on, so the tick is given by hand.
    panel->timerCallback (PluginGUI::notifyAndSoloTimer);
    EXPECT_TRUE (panel->getGmModeButton().isVisible());
}

//==============================================================================
// Each click of a switch and each drag of a knob or selector is one undoable
// transaction, however closely they follow each other, and an undo takes back
// exactly the last one. A switch that only follows its parameter (automation)
// begins none. Nothing here runs the message loop: the processor's own timer
// would begin transactions of its own between the steps.
TEST_F (PluginGUITest, EachClickAndDragIsOneUndoTransaction)
{
    auto& undo = processor->getUndoManager();
    // Writes the parameters' changes into the state tree, through the undo manager.
    const auto flush = [this] { (void) processor->getValueTreeState().copyState(); };
    // Changes still waiting to be written would otherwise land in the history after it was cleared
    // and spoil the first count.
    flush();
    undo.clearUndoHistory();

    // A click as the button delivers it, after it has switched its state.
    const auto click = [] (juce::Button& b)
    { return [&b] { b.setToggleState (! b.getToggleState(), juce::sendNotification); }; };
    // Sets a midpoint and then the target, so that one gesture holds two changes that have to end
    // up in a single transaction. The second Mix drag, for example, goes from 60 over 40 to 20.
    const auto drag = [] (juce::Slider& s, double to)
    {
        return [&s, to]
        {
            // Reports the start of a drag now and its end when the scope closes, as the mouse
            // would. Both values have to be set while it is alive.
            const juce::Slider::ScopedDragNotification gesture (s);
            s.setValue ((s.getValue() + to) * 0.5, juce::sendNotificationSync);
            s.setValue (to, juce::sendNotificationSync);
        };
    };

    struct Step
    {
        juce::String id;
        std::function<void()> act;
    };
    // Each step has to change its value, or the ASSERT_NE in the loop stops the test. Bypass and
    // Mix appear twice, so that undoing the later step must stop at the earlier one's result.
    const Step steps[] = {
        { qx_k417_infodump_b, click (panel->getDumpInfoButton()) },
        { qx_k417_bypass_b, click (panel->getBypassButton()) },
        { qx_k417_pflip_b, click (panel->getPhaseButton()) },
        { qx_k417_air_b, click (panel->getModButton()) },
        { qx_k417_match_b, click (panel->getMatchButton()) },
        { qx_k417_gmmode_b, click (panel->getGmModeButton()) },
        { qx_k417_stckdrv_s, click (panel->getStockDriveSwitch()) },
        { qx_k417_alt_s, click (panel->getAltDriveSwitch()) },
        { qx_k417_scmode_s, click (panel->getScModeSwitch()) },
        { qx_k417_scext_b, click (panel->getScExtButton()) },
        { qx_k417_bypass_b, click (panel->getBypassButton()) }, // the same switch again
        { qx_k417_mix_s, drag (panel->getMixKnob(), 60.0) },
        { qx_k417_os_s, drag (panel->getOsSelector(), 2.0) },
        { qx_k417_noise_s, drag (panel->getNoiseSelector(), 1.0) },
        { qx_k417_rls_s, drag (panel->getReleaseKnob(), 200.0) },
        { qx_k417_mix_s, drag (panel->getMixKnob(), 20.0) },
    };

    std::vector<float> before;
    for (const auto& step : steps)
    {
        // Entry i is the value just before step i, so the list's length is also the number of
        // transactions expected so far.
        before.push_back (value (step.id));
        step.act();
        ASSERT_NE (value (step.id), before.back()) << step.id;
        // The change reaches the undo manager only here, so the count would be one short without
        // it.
        flush();
        EXPECT_EQ (undo.getUndoDescriptions().size(), (int) before.size()) << "after " << step.id;
    }

    // Automation moves a switch and with it the button: no transaction of its own.
    setPlain (*processor, qx_k417_pflip_b, value (qx_k417_pflip_b) > 0.5f ? 0.0f : 1.0f);
    flush();
    // The automated change joins the transaction of the last step, the second Mix drag. The first
    // undo below therefore takes it back too, and Phase Flip is right again when its own step is
    // reached.
    EXPECT_EQ (undo.getUndoDescriptions().size(), (int) before.size());

    // Newest first, as the undo manager works. The index is signed because the loop ends when it
    // drops below zero.
    for (int i = (int) std::size (steps) - 1; i >= 0; --i)
    {
        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (value (steps[i].id), before[(size_t) i]) << "undo of " << steps[i].id;
    }
    EXPECT_FALSE (undo.canUndo());
}

//==============================================================================
// Every control's gesture begins its undo transaction under the state lock, so
// a host saving and restoring on its own thread never meets it in the undo
// manager: the clicks of the switches (the hidden Dump Info switch among them)
// and the knob drags, Mix among them. A save after a click writes the click's
// change into the undo manager; the next click, made without taking a lock the
// host has held, is what ThreadSanitizer would see racing with it.
TEST (PluginGUIThreads, ClicksAndDragsWhileTheHostSavesAndRestores)
{
    TestEnvironment::wipeHome();
    auto processor = makeProcessor();
    // Declared after the processor and so destroyed before it.
    auto panel = std::make_unique<PluginGUI> (*processor);
    panel->setSize (765, 562);
    MessageLoopWait::flush();

    juce::MemoryBlock preset;
    // Taken before the host thread starts; from then on the block is only read, so it needs no
    // lock.
    processor->copyStateToMemory (preset);

    std::atomic<bool> done { false };
    std::thread host (
        [&]
        {
            // With a sleep of 1 ms per pass the host runs for at least 0.3 s. It saves 300 times
            // and restores on every fourth pass, 75 times in all.
            for (int i = 0; i < 300; ++i)
            {
                juce::MemoryBlock chunk;
                processor->getStateInformation (chunk);
                if (i % 4 == 0)
                    processor->setStateInformation (preset.getData(), (int) preset.getSize());
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            // Set after the last save, so the clicking below goes on for as long as the host is
            // busy.
            done = true;
        });

    juce::Slider* knobs[] = { &panel->getReleaseKnob(), &panel->getMixKnob() };
    juce::Button* switches[] = { &panel->getDumpInfoButton(),   &panel->getBypassButton(),   &panel->getPhaseButton(),
                                 &panel->getModButton(),        &panel->getMatchButton(),    &panel->getGmModeButton(),
                                 &panel->getStockDriveSwitch(), &panel->getAltDriveSwitch(), &panel->getScModeSwitch(),
                                 &panel->getScExtButton() };

    // The number of passes depends on how long the host takes, so the index is wrapped wherever it
    // picks a control.
    for (int i = 0; ! done.load(); ++i)
    {
        // A click as the mouse or the panel's timer makes it, delivered by the loop below.
        switches[i % (int) std::size (switches)]->triggerClick();

        // Every fourth pass adds a drag, and the knobs take turns: Release at i = 3, Mix at i = 7,
        // Release again at i = 11.
        if (i % 4 == 3)
        {
            auto* knob = knobs[(i / 4) % 2];
            const auto centre = knob->getLocalBounds().getCentre().toFloat();
            const auto now = juce::Time::getCurrentTime();
            knob->mouseDown (pressAt (*knob, *knob, centre, juce::ModifierKeys::leftButtonModifier, now));
            // The direction changes every eight passes: up at i = 3 and 7, down at i = 11 and 15.
            // Each knob thus moves back and forth instead of running against the end of its range,
            // where a drag would change nothing.
            knob->mouseDrag (pressAt (*knob, *knob, centre.translated (0.0f, (float) ((i / 8) % 2 == 0 ? -8 : 8)),
                                      juce::ModifierKeys::leftButtonModifier, now));
            knob->mouseUp (pressAt (*knob, *knob, centre, {}, now));
        }
        // Delivers the posted click and lets the timers run while the host thread works on the
        // same state.
        pump (2);
    }
    // The thread uses this function's locals by reference, so it has to finish before they are
    // destroyed, and before the state is read below.
    host.join();
    // What this guards is the data race ThreadSanitizer sees; here the state
    // must simply have come through whole.
    EXPECT_EQ (processor->getValueTreeState().state.getType().toString(), "K417");
}
