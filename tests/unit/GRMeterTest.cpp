// GRMeter: lamp frames, holds and read-outs, mono, geometry, and that
// painting never moves the lamps; MatchFieldLabel's drawing and font.
// The meter's timers are stopped and its ticks called directly.

#include <gtest/gtest.h>

#include <cmath>

#include "ProcessorFactory.h"
#include "WidgetTestHelpers.h"
#include "widgets/GRMeter.h"
#include "editor/MeterProviders.h"
#include "widgets/MatchFieldLabel.h"

namespace
{
    // Stands in for the editor: the meter's two providers read the fields left and right, so a
    // test sets those and calls ticks() to see the effect. The providers capture this, so a
    // fixture has to stay where it was built.
    struct GRFixture
    {
        // A channel count of 1 makes the meter mono and 2 makes it stereo, because the meter takes
        // its layout from the processor prepared here.
        explicit GRFixture (int channels = 2)
        {
            prepareWithChannels (*processor, channels);
            // The lambdas read the fields anew at each call, so a value assigned between two ticks
            // is what the next tick sees.
            meter = std::make_unique<GRMeter> (
                MeterProviders::channelCount (*processor), [this] { return left; }, [this] { return right; }, 1095.0f,
                254.0f, 214.0f, 371.0f);
            for (int id : { GRMeter::meterTimer, GRMeter::leftHoldTimer, GRMeter::rightHoldTimer })
                meter->stopTimer (id);
            // The same 214 x 371 as the last two constructor arguments, so the meter starts at
            // scale 1.
            meter->setSize (214, 371);
        }

        ~GRFixture()
        {
            // The meter holds a provider made from the processor, so it goes first. Member
            // destruction would come too late for this, as it runs only after the body has
            // released the processor's resources.
            meter.reset();
            processor->releaseResources();
        }

        // Ticks follow one another without any real time passing, so a hold timer that a tick
        // starts does not run out in here.
        void ticks (int n)
        {
            for (int i = 0; i < n; ++i)
                meter->timerCallback (GRMeter::meterTimer);
        }

        std::unique_ptr<PluginProcessor> processor = makeProcessor();
        float left = 0.0f, right = 0.0f; // what the providers return: 0 or negative dB
        std::unique_ptr<GRMeter> meter;
    };

    // The bars begin one pixel above the meter (y is -1 at full size), so the area is cut to the
    // image before its pixels are looked at.
    bool blankIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        return WidgetTest::isBlank (image.getClippedImage (area.getIntersection (image.getBounds())));
    }
}

// A hundred ticks let the lamp filter settle, so the frame depends on the reduction alone: 16
// lamps span 20 dB, and 6 dB gives 16 * 6 / 20 = 4.8, rounded to frame 5.
TEST (GRMeter, SteadyReductionLightsItsLampsAndReadout)
{
    struct Row
    {
        float reduction;
        int frame;
        const char* text;
        juce::uint32 colour;
    };
    // Lamps and read-out have different limits: 35 dB already lights all 16 lamps but still reads
    // "35.0", while 80 dB reads "50.0". 0.04 dB is below one tenth, so it reads "0.0" in the
    // colour of zero.
    const Row rows[] = {
        { 0.0f, 0, "0.0", 0xff833b1d },    { 6.0f, 5, "6.0", 0xffff9632 },    { 4.96f, 4, "4.9", 0xffff9632 },
        { 10.0f, 8, "10.0", 0xffff9632 },  { 20.0f, 16, "20.0", 0xffff9632 }, { 35.0f, 16, "35.0", 0xffff9632 },
        { 80.0f, 16, "50.0", 0xffff9632 }, { 0.04f, 0, "0.0", 0xff833b1d },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.reduction);
        GRFixture fx;
        fx.left = -r.reduction;
        // Half the left value, so that two columns fed from the same provider would be noticed.
        fx.right = -r.reduction * 0.5f;
        fx.ticks (100);
        EXPECT_EQ (fx.meter->getLeftFrame(), r.frame);
        EXPECT_FLOAT_EQ (fx.meter->getLeftDisplay(), juce::jmin (20.0f, r.reduction));
        // The text comes from the hold and not from the display value, which stops at 20.
        EXPECT_EQ (GRMeter::readoutText (fx.meter->getLeftHold()), juce::String (r.text));
        EXPECT_EQ (GRMeter::readoutColour (fx.meter->getLeftHold()).getARGB(), r.colour);
        EXPECT_EQ (fx.meter->getRightFrame(),
                   (int) std::roundf (16.0f * juce::jmin (20.0f, r.reduction * 0.5f) / 20.0f));
    }
}

TEST (GRMeter, LampsRiseAndFallWithTheBarFilter)
{
    // Attack 0.1 and release 0.7 give 0.2405665 and 0.8158401 per tick; the
    // filter smooths the squared dB number.
    GRFixture fx;
    fx.left = -20.0f;
    fx.ticks (1);
    // One attack step from 0 towards 20 squared: 400 * 0.7594 = 303.8, whose root is 17.43 dB, or
    // 13.94 lamps. The release step then leaves 247.8, that is 15.74 dB or 12.59 lamps.
    const double risen = 400.0 * (1.0 - 0.2405665);
    EXPECT_EQ (fx.meter->getLeftFrame(), (int) std::roundf (16.0f * (float) std::sqrt (risen) / 20.0f)); // 14

    fx.left = 0.0f;
    fx.ticks (1);
    EXPECT_EQ (fx.meter->getLeftFrame(),
               (int) std::roundf (16.0f * (float) std::sqrt (risen * 0.8158401) / 20.0f)); // 13
}

// Follows the hold through its three states: caught at once, kept while its timer runs, and
// falling after the timer's callback. The hold takes the raw reduction, so a single tick is enough
// to reach 11 dB even though the lamps are still rising.
TEST (GRMeter, HoldKeepsTheStrongestReductionThenFallsToZeroInElevenTicks)
{
    GRFixture fx;
    fx.left = -11.0f;
    fx.ticks (1);
    EXPECT_FLOAT_EQ (fx.meter->getLeftHold(), 11.0f);
    EXPECT_TRUE (fx.meter->isTimerRunning (GRMeter::leftHoldTimer));
    EXPECT_EQ (fx.meter->getTimerInterval (GRMeter::leftHoldTimer), 1000);

    // A weaker reduction does not move the held value while the timer runs.
    fx.left = -3.0f;
    // Twenty ticks would be more than enough for a whole fall of eleven, so an unchanged value
    // shows that the fall waits for the timer.
    fx.ticks (20);
    EXPECT_FLOAT_EQ (fx.meter->getLeftHold(), 11.0f);

    // Released: 1 dB a tick towards 0 (not towards the current reduction).
    fx.meter->timerCallback (GRMeter::leftHoldTimer);
    EXPECT_FALSE (fx.meter->isTimerRunning (GRMeter::leftHoldTimer));
    // Negative zero is what negating a reduction of 0 gives, and it has to count as no reduction.
    fx.left = -0.0f;
    // The step is one eleventh of the held value, 11 / 11 = 1 dB here, so the eleventh tick ends
    // at 0.
    for (int tick = 1; tick <= 11; ++tick)
    {
        fx.ticks (1);
        EXPECT_NEAR (fx.meter->getLeftHold(), 11.0f - (float) tick, 1e-4f) << tick;
    }
    EXPECT_EQ (GRMeter::readoutText (fx.meter->getLeftHold()), "0.0");

    // A stronger reduction during the fall lands at once.
    fx.left = -12.0f;
    fx.ticks (1);
    fx.meter->timerCallback (GRMeter::leftHoldTimer);
    fx.left = 0.0f;
    fx.ticks (3);
    // From 12 dB the step is 12 / 11 = 1.09 dB, and three ticks leave 8.73 dB. The step stays the
    // same during the fall; a fraction of the remaining value would give a different number.
    EXPECT_NEAR (fx.meter->getLeftHold(), 12.0f - 3.0f * 12.0f / 11.0f, 1e-4f);
    // 10 dB is weaker than the old hold of 12 but stronger than the 8.73 it has fallen to, so it
    // takes over.
    fx.left = -10.0f;
    fx.ticks (1);
    EXPECT_FLOAT_EQ (fx.meter->getLeftHold(), 10.0f);
}

// Rounding would show 4.96 as "5.0" and 49.99 as "50.0"; the expected texts cut the digits off
// instead. The colour changes at the same point as the text, between 0.09 and 0.1, so a read-out
// of "0.0" has the zero colour.
TEST (GRMeter, ReadoutTruncatesToOneDecimal)
{
    struct Row
    {
        float hold;
        const char* text;
        juce::uint32 colour;
    };
    const Row rows[] = {
        { 4.96f, "4.9", 0xffff9632 }, { 6.0f, "6.0", 0xffff9632 },    { 0.09f, "0.0", 0xff833b1d },
        { 0.1f, "0.1", 0xffff9632 },  { 49.99f, "49.9", 0xffff9632 }, { 0.0f, "0.0", 0xff833b1d },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (GRMeter::readoutText (r.hold), juce::String (r.text)) << r.hold;
        EXPECT_EQ (GRMeter::readoutColour (r.hold).getARGB(), r.colour) << r.hold;
    }
}

// The stereo pass is the counter-check: the same areas must contain pixels there, which shows that
// the blank result in mono does not come from looking in the wrong place.
TEST (GRMeter, MonoDrawsNoRightColumn)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        GRFixture fx (channels);
        // The right provider reports a reduction in mono too, so a right column would be lit if it
        // were drawn.
        fx.left = fx.right = -6.0f;
        fx.ticks (50);
        EXPECT_EQ (fx.meter->isMono(), channels == 1);

        const auto image = WidgetTest::render (*fx.meter);
        const auto right = fx.meter->getRightBarBounds().getSmallestIntegerContainer();
        EXPECT_FALSE (blankIn (image, fx.meter->getLeftBarBounds().getSmallestIntegerContainer()));
        EXPECT_EQ (blankIn (image, right), channels == 1);
        EXPECT_EQ (blankIn (image, fx.meter->getRightReadoutBounds()), channels == 1);
    }
}

TEST (GRMeter, GeometryScalesWithTheMeter)
{
    struct Row
    {
        int w, h;
        juce::Rectangle<float> left, right;
        juce::Rectangle<int> leftText, rightText;
    };
    // Bars keep fractions while read-out rectangles are cut to whole pixels. At 107 x 185 the
    // factors are 0.5 and 185 / 371 = 0.4987, so the text width 39 becomes 19.5 and then 19, and
    // its height 20 becomes 9.97 and then 9.
    const Row rows[] = {
        { 214,
          371,
          { 0.0f, -1.0f, 104.0f, 371.0f },
          { 110.0f, -1.0f, 104.0f, 371.0f },
          { 34, 287, 39, 20 },
          { 141, 287, 39, 20 } },
        { 107,
          185,
          { 0.0f, -185.0f / 371.0f, 52.0f, 185.0f },
          { 55.0f, -185.0f / 371.0f, 52.0f, 185.0f },
          { 17, 143, 19, 9 },
          { 70, 143, 19, 9 } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.w) + " x " + juce::String (r.h));
        GRFixture fx;
        fx.meter->setSize (r.w, r.h);
        for (auto [actual, expected] :
             { std::pair (fx.meter->getLeftBarBounds(), r.left), std::pair (fx.meter->getRightBarBounds(), r.right) })
        {
            EXPECT_NEAR (actual.getX(), expected.getX(), 1e-4f);
            EXPECT_NEAR (actual.getY(), expected.getY(), 1e-4f);
            EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1e-4f);
            EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1e-4f);
        }
        EXPECT_EQ (fx.meter->getLeftReadoutBounds(), r.leftText);
        EXPECT_EQ (fx.meter->getRightReadoutBounds(), r.rightText);
    }
}

// Painting has to be a pure read of the meter's state, since the system may repaint at any moment
// and as often as it likes.
TEST (GRMeter, PaintingBetweenTicksMovesNothing)
{
    GRFixture fx;
    fx.left = fx.right = -15.0f;
    // One tick leaves the lamps on their way up, at 13.07 dB or frame 10, so a paint that advanced
    // the filter would change the picture.
    fx.ticks (1);
    const int leftFrame = fx.meter->getLeftFrame(), rightFrame = fx.meter->getRightFrame();
    const auto first = WidgetTest::render (*fx.meter);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (WidgetTest::samePixels (WidgetTest::render (*fx.meter), first)) << "paint " << i + 2;
    EXPECT_EQ (fx.meter->getLeftFrame(), leftFrame);
    EXPECT_EQ (fx.meter->getRightFrame(), rightFrame);

    fx.ticks (1);
    // The next tick reaches 14.56 dB, which rounds to frame 12, and proves that the lamps still
    // had room to move.
    EXPECT_GT (fx.meter->getLeftFrame(), leftFrame);
}

TEST (GRMeter, AMeterAtRestSchedulesNoRepaint)
{
    GRFixture fx;
    fx.left = fx.right = -6.0f;
    // Long enough for the filter to settle, so that the five ticks below change neither lamps nor
    // read-outs.
    fx.ticks (200);
    for (int i = 0; i < 5; ++i)
    {
        fx.ticks (1);
        EXPECT_TRUE (fx.meter->getLastTickRepaint().isEmpty()) << "tick " << i;
    }

    // Only the left side gets stronger, which changes both its lamps and its held value.
    fx.left = -12.0f;
    fx.ticks (1);
    EXPECT_FALSE (fx.meter->getLastTickRepaint().isEmpty());
    // The right column did not change: nothing on it is repainted.
    EXPECT_FALSE (fx.meter->getLastTickRepaint().intersects (
        fx.meter->getRightBarBounds().getSmallestIntegerContainer().reduced (4)));
}

// A screen repainted only where the meter asks looks, tick after tick,
// exactly like the meter painted whole.
TEST (GRMeter, RepaintingOnlyTheChangedAreasMatchesAWholePaint)
{
    for (const int channels : { 2, 1 })
        for (const int width : { 214, 107, 321 })
        {
            SCOPED_TRACE (juce::String (channels) + " channels, width " + juce::String (width));
            GRFixture fx (channels);
            fx.meter->setSize (width, width * 371 / 214);
            auto screen = WidgetTest::render (*fx.meter);
            for (int i = 0; i < 120; ++i)
            {
                // Left swings between 0 and -24 dB, past the 20 dB end of the lamps, and right
                // between 0 and -16 dB at another rate, so the columns change independently. After
                // tick 90 both are silent and the lamps fall back.
                fx.left = i > 90 ? 0.0f : -12.0f - 12.0f * std::sin ((float) i * 0.19f);
                fx.right = i > 90 ? 0.0f : -8.0f - 8.0f * std::cos ((float) i * 0.27f);
                // Releasing the holds every thirtieth tick brings falling read-outs into the
                // comparison as well.
                if (i % 30 == 29)
                {
                    fx.meter->timerCallback (GRMeter::leftHoldTimer);
                    fx.meter->timerCallback (GRMeter::rightHoldTimer);
                }
                fx.ticks (1);
                // The screen is carried from tick to tick, so an area the meter failed to report
                // would stay stale and show up as a difference.
                WidgetTest::repaintAreas (screen, *fx.meter, fx.meter->getLastTickRepaint());
                const auto whole = WidgetTest::render (*fx.meter);
                ASSERT_TRUE (WidgetTest::nearlySamePixels (screen, whole))
                    << "tick " << i << ", " << WidgetTest::firstDifference (screen, whole) << ", repainted "
                    << fx.meter->getLastTickRepaint().getBounds().toString();
            }
        }
}

// Builds its own meter because the fixture stops the timers this test asks about.
TEST (GRMeter, TimerRunsFromConstruction)
{
    auto processor = makeProcessor();
    GRMeter meter (MeterProviders::channelCount (*processor), {}, {}, 1095.0f, 254.0f, 214.0f, 371.0f);
    EXPECT_TRUE (meter.isTimerRunning (GRMeter::meterTimer));
    EXPECT_EQ (meter.getTimerInterval (GRMeter::meterTimer), 30);
    meter.timerCallback (GRMeter::meterTimer); // missing providers read as no reduction
    EXPECT_FLOAT_EQ (meter.getLeftHold(), 0.0f);
}

//==============================================================================
TEST (MatchFieldLabel, DrawsItsFieldUnderTheTextAndScalesTheFont)
{
    MatchFieldLabel label;
    ASSERT_TRUE (label.getBackground().isValid());
    EXPECT_EQ (label.getBackground().getBounds(), juce::Rectangle<int> (0, 0, 120, 38));
    EXPECT_TRUE (label.getText().isEmpty());

    label.setSize (240, 76);
    EXPECT_NEAR (label.getFont().getHeight(), 0.65f * 76.0f, 1e-4f);
    label.setSize (120, 0);
    EXPECT_NEAR (label.getFont().getHeight(), 0.1f, 1e-6f);
    // Back to the image's own size of 120 x 38, so the comparison below involves no scaling.
    label.setSize (120, 38);

    // Without text the label is the field, stretched over the whole label.
    const auto empty = WidgetTest::render (label);
    EXPECT_TRUE (WidgetTest::samePixels (
        empty, WidgetTest::drawn (label.getBackground(), { 0.0f, 0.0f, 120.0f, 38.0f }, 120, 38)));

    label.setColour (juce::Label::textColourId, juce::Colour (0xffd3d3d3));
    label.setJustificationType (juce::Justification::centred);
    label.setText ("GM: +1.5 dB", juce::dontSendNotification);
    EXPECT_FALSE (WidgetTest::samePixels (WidgetTest::render (label), empty));
}
