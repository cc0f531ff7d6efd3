// SliderParameterLink through the processor's real parameter tree: knobs
// attached as the panel attaches them, drags sent as mouse events to the
// knob, the modifier state the link reads set for the drag.

#include <gtest/gtest.h>

#include <memory>

#include "ProcessorFactory.h"
#include "processor/Identifiers.h"
#include "widgets/MSlider.h"
#include "widgets/SliderParameterLink.h"

namespace
{
    // Counts the change gestures of one parameter.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        // Registers for its own lifetime, so a counter has to be destroyed before its parameter.
        // The tests declare it after the fixture that owns the processor, which gives that order.
        explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureCounter() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override {}
        // Begin and end are counted apart: an unbalanced gesture shows as unequal numbers, and a
        // drag split into several gestures shows as more than one.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

        juce::AudioProcessorParameter& parameter;
        int begun = 0, ended = 0;
    };

    // The process-wide modifier state, put back after each test.
    struct ModifierScope
    {
        ~ModifierScope() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
    };

    constexpr int shiftLeft = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier;

    struct Knob
    {
        // The attachment is declared after the slider it refers to, so it is built later and
        // destroyed earlier. It follows the slider as a Slider::Listener and leaves onValueChange,
        // onDragStart and onDragEnd free for the link.
        Knob (PluginProcessor& p, const juce::String& id)
            : slider (id), attachment (parameterOf (p, id), slider, &p.getUndoManager())
        {
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider.setBounds (0, 0, 100, 100);
        }

        MSlider slider;
        juce::SliderParameterAttachment attachment;
    };

    // The panel's knobs and links: Vth moves Trim Out (+1) in a block of its
    // own; Trim In moves Trim Out (-1) and Trim Out moves Trim In (-1).
    struct LinkFixture
    {
        // Each record has one source knob and one target parameter. The first block uses just one
        // record; the other stays empty and is skipped on deletion. The pair points both ways,
        // which is what makes feedback between the two trims possible.
        LinkFixture()
        {
            SliderParameterLink::install ((*single)[0], vth.slider, parameterOf (*processor, qx_k417_trimout_s), 1.0f);
            SliderParameterLink::install ((*pair)[0], trimIn.slider, parameterOf (*processor, qx_k417_trimout_s),
                                          -1.0f);
            SliderParameterLink::install ((*pair)[1], trimOut.slider, parameterOf (*processor, qx_k417_inout_s), -1.0f);
        }

        // The links are deleted in the destructor body, before any member goes, because deleting a
        // link clears callbacks on its slider. The sliders have to be alive for that.
        ~LinkFixture()
        {
            deleteSliderParameterLinks (single);
            deleteSliderParameterLinks (pair);
        }

        float plain (const juce::String& id)
        {
            return processor->getValueTreeState().getRawParameterValue (id)->load();
        }

        // A press with the given modifiers, as the mouse source would report it.
        static void press (juce::Slider& s, int mods)
        {
            // Set before mouseDown, since the drag-start callback runs inside that call and the
            // link reads the process-wide state, not the event's modifiers.
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (mods);
            s.mouseDown (event (s, mods, { 50.0f, 50.0f }));
        }

        // A drag from the press point by dy pixels (down is negative for a rotary drag).
        static void dragBy (juce::Slider& s, int mods, float dy)
        {
            // dy is the whole distance from the press point, not a step from the previous drag
            // event: 36 followed by 72 means 72 pixels in total.
            s.mouseDrag (event (s, mods, { 50.0f, 50.0f + dy }));
        }

        static void release (juce::Slider& s, int mods, float dy)
        {
            s.mouseUp (event (s, mods & ~juce::ModifierKeys::allMouseButtonModifiers, { 50.0f, 50.0f + dy }));
            // Reset only after mouseUp, so the drag-end callback still sees the state of the drag.
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        }

        // The press point is fixed at (50, 50), the middle of the 100 x 100 knob. The last
        // argument marks the event as dragged when its height differs from that, so a press and a
        // release with dy = 0 count as not moved.
        static juce::MouseEvent event (juce::Slider& s, int mods, juce::Point<float> at)
        {
            const auto now = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods),
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &s, &s, now,
                                     { 50.0f, 50.0f }, now, 1, at.y != 50.0f);
        }

        // The order of the members matters. The processor is built before the knobs that attach to
        // its parameters and outlives them, and the modifier state is restored last of all.
        ModifierScope modifiers;
        std::unique_ptr<PluginProcessor> processor = makeProcessor();
        Knob vth { *processor, qx_k417_vth_s };
        Knob trimIn { *processor, qx_k417_inout_s };
        Knob trimOut { *processor, qx_k417_trimout_s };
        SliderParameterLinkBlock single = makeSliderParameterLinks();
        SliderParameterLinkBlock pair = makeSliderParameterLinks();
    };
}

TEST (SliderParameterLink, ShiftDragOfVthMovesTrimOutByTheSameDecibels)
{
    LinkFixture fx;
    setPlain (*fx.processor, qx_k417_vth_s, 10.0f);
    setPlain (*fx.processor, qx_k417_trimout_s, 0.0f);
    ASSERT_FLOAT_EQ ((float) fx.vth.slider.getValue(), 10.0f);
    GestureCounter trimOutGestures (parameterOf (*fx.processor, qx_k417_trimout_s));

    // 72 of the 250 pixels of a full drag: 10.08 dB down, snapped to Vth's 5 dB steps.
    LinkFixture::press (fx.vth.slider, shiftLeft);
    // The target's gesture begins with the press, before any value has changed, and stays open
    // until the release. A host thus sees the whole drag as one change.
    EXPECT_EQ (trimOutGestures.begun, 1);
    LinkFixture::dragBy (fx.vth.slider, shiftLeft, 36.0f);
    EXPECT_FLOAT_EQ (fx.plain (qx_k417_vth_s), 5.0f);
    EXPECT_NEAR (fx.plain (qx_k417_trimout_s), -5.0f, 1e-4f);

    // Letting go of Shift mid-drag keeps the link.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    LinkFixture::dragBy (fx.vth.slider, juce::ModifierKeys::leftButtonModifier, 72.0f);
    EXPECT_FLOAT_EQ (fx.plain (qx_k417_vth_s), 0.0f);
    EXPECT_NEAR (fx.plain (qx_k417_trimout_s), -10.0f, 1e-4f);
    EXPECT_NEAR ((float) fx.trimOut.slider.getValue(), -10.0f, 1e-4f)
        << "the linked knob follows through its attachment";

    LinkFixture::release (fx.vth.slider, juce::ModifierKeys::leftButtonModifier, 72.0f);
    EXPECT_EQ (trimOutGestures.begun, 1);
    EXPECT_EQ (trimOutGestures.ended, 1);

    // Outside a drag the knob moves alone.
    fx.vth.slider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fx.plain (qx_k417_vth_s), 5.0f);
    EXPECT_NEAR (fx.plain (qx_k417_trimout_s), -10.0f, 1e-4f);
}

TEST (SliderParameterLink, TrimInMovesTrimOutTheOtherWayWithinItsRange)
{
    struct Row
    {
        float trimOutStart, trimInTarget, trimOutExpected;
    };
    // In the second and fourth rows the target reaches the end of its range: -20 - 6 = -26 is held
    // at -24, and 10 + 6 = 16 at 12. The source must still reach its own target.
    const Row rows[] = {
        { 0.0f, 6.0f, -6.0f }, { -20.0f, 6.0f, -24.0f }, { 0.0f, -6.0f, 6.0f }, { 10.0f, -6.0f, 12.0f }
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.trimOutStart) + " / " + juce::String (r.trimInTarget));
        LinkFixture fx;
        setPlain (*fx.processor, qx_k417_inout_s, 0.0f);
        setPlain (*fx.processor, qx_k417_trimout_s, r.trimOutStart);
        GestureCounter trimOutGestures (parameterOf (*fx.processor, qx_k417_trimout_s));

        LinkFixture::press (fx.trimIn.slider, shiftLeft);
        // Six equal moves let the limit be hit part of the way. From -20 the target arrives at -24
        // on the fourth move and has to stay there for the last two.
        for (int step = 1; step <= 6; ++step)
            fx.trimIn.slider.setValue (r.trimInTarget * (float) step / 6.0f, juce::sendNotificationSync);

        EXPECT_NEAR (fx.plain (qx_k417_inout_s), r.trimInTarget, 0.006f) << "Trim In keeps moving";
        EXPECT_NEAR (fx.plain (qx_k417_trimout_s), r.trimOutExpected, 0.006f);
        LinkFixture::release (fx.trimIn.slider, shiftLeft, 0.0f);
        EXPECT_EQ (trimOutGestures.begun, 1);
        EXPECT_EQ (trimOutGestures.ended, 1);
    }
}

TEST (SliderParameterLink, WithoutShiftOrWithTheRightButtonTheKnobMovesAlone)
{
    const int modifiers[] = {
        juce::ModifierKeys::leftButtonModifier,
        juce::ModifierKeys::shiftModifier | juce::ModifierKeys::rightButtonModifier,
        juce::ModifierKeys::rightButtonModifier,
        juce::ModifierKeys::shiftModifier | juce::ModifierKeys::middleButtonModifier,
    };
    for (int mods : modifiers)
    {
        SCOPED_TRACE (mods);
        LinkFixture fx;
        setPlain (*fx.processor, qx_k417_vth_s, 10.0f);
        setPlain (*fx.processor, qx_k417_trimout_s, 0.0f);
        GestureCounter trimOutGestures (parameterOf (*fx.processor, qx_k417_trimout_s));

        LinkFixture::press (fx.vth.slider, mods);
        LinkFixture::dragBy (fx.vth.slider, mods, 72.0f);
        EXPECT_FLOAT_EQ (fx.plain (qx_k417_vth_s), 0.0f);

        // Shift pressed after the drag began does not link it either.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (mods | juce::ModifierKeys::shiftModifier);
        LinkFixture::dragBy (fx.vth.slider, mods, 108.0f);
        EXPECT_FLOAT_EQ (fx.plain (qx_k417_vth_s), -5.0f);
        LinkFixture::release (fx.vth.slider, mods, 108.0f);

        EXPECT_FLOAT_EQ (fx.plain (qx_k417_trimout_s), 0.0f);
        EXPECT_EQ (trimOutGestures.begun, 0);
        EXPECT_EQ (trimOutGestures.ended, 0);
    }
}

TEST (SliderParameterLink, TrimOutDragMovesTrimInWithoutFeedingBack)
{
    LinkFixture fx;
    setPlain (*fx.processor, qx_k417_inout_s, 0.0f);
    setPlain (*fx.processor, qx_k417_trimout_s, 0.0f);
    GestureCounter trimInGestures (parameterOf (*fx.processor, qx_k417_inout_s));
    GestureCounter trimOutGestures (parameterOf (*fx.processor, qx_k417_trimout_s));

    // Trim In's attachment moves its knob with a notification, so that knob's own link callback
    // runs too. It has to do nothing unless its own knob is being dragged; otherwise it would
    // write back into Trim Out while the user drags it.
    LinkFixture::press (fx.trimOut.slider, shiftLeft);
    for (float v : { -1.0f, -2.5f, -4.0f, -6.0f })
        fx.trimOut.slider.setValue (v, juce::sendNotificationSync);

    // Trim In follows (its knob too), and its own link, not being dragged,
    // sends nothing back into Trim Out.
    EXPECT_NEAR (fx.plain (qx_k417_inout_s), 6.0f, 0.006f);
    EXPECT_NEAR ((float) fx.trimIn.slider.getValue(), 6.0f, 0.006f);
    EXPECT_NEAR (fx.plain (qx_k417_trimout_s), -6.0f, 0.006f);
    EXPECT_FALSE ((*fx.pair)[0].active);
    EXPECT_TRUE ((*fx.pair)[1].active);

    LinkFixture::release (fx.trimOut.slider, shiftLeft, 0.0f);
    EXPECT_FALSE ((*fx.pair)[1].active);
    EXPECT_EQ (trimInGestures.begun, 1);
    EXPECT_EQ (trimInGestures.ended, 1);
    // The attachment opens a gesture for the knob being dragged. A second one would mean that the
    // link back from Trim In had fired.
    EXPECT_EQ (trimOutGestures.begun, 1) << "only the knob's own attachment";
    EXPECT_EQ (trimOutGestures.ended, 1);
}

TEST (SliderParameterLink, InstallReplacesCallbacksAndDeletingClearsThem)
{
    auto processor = makeProcessor();
    MSlider knob (qx_k417_vth_s);
    auto token = std::make_shared<int> (1);
    knob.onValueChange = [token] {};
    knob.onDragStart = [token] {};
    // The local pointer and the two lambdas hold one reference each. The count thus tells whether
    // a callback was really destroyed, which comparing the std::function members could not show.
    ASSERT_EQ (token.use_count(), 3);

    auto block = makeSliderParameterLinks();
    EXPECT_EQ ((*block)[1].slider, nullptr);
    EXPECT_FLOAT_EQ ((*block)[1].factor, -1.0f);

    auto& target = parameterOf (*processor, qx_k417_trimout_s);
    SliderParameterLink::install ((*block)[0], knob, target, 1.0f);
    EXPECT_EQ (token.use_count(), 1) << "the earlier callbacks are destroyed";
    EXPECT_EQ ((*block)[0].slider, &knob);
    EXPECT_EQ ((*block)[0].parameter, &target);
    EXPECT_FLOAT_EQ ((*block)[0].factor, 1.0f);
    EXPECT_TRUE (knob.onDragStart != nullptr && knob.onValueChange != nullptr && knob.onDragEnd != nullptr);

    // The block is passed by reference and set to null, so a second call finds nothing to delete.
    // The knob is still alive here and must have its callbacks emptied, because they would
    // otherwise refer to a deleted record.
    deleteSliderParameterLinks (block); // the second record is empty and skipped
    EXPECT_EQ (block, nullptr);
    EXPECT_TRUE (knob.onDragStart == nullptr && knob.onValueChange == nullptr && knob.onDragEnd == nullptr);

    deleteSliderParameterLinks (block); // a null block is nothing
    EXPECT_EQ (block, nullptr);
}
