// IOMeter: the VU scale map, the strip cutter, needle speeds, both faces,
// holds and read-outs, geometry, and that painting never moves the meter.
// The meter's timers are stopped and its ticks called directly, so nothing
// depends on the wall clock.

#include <gtest/gtest.h>

#include <cmath>

#include "ProcessorFactory.h"
#include "WidgetTestHelpers.h"
#include "processor/Identifiers.h"
#include "widgets/IOMeter.h"
#include "editor/MeterProviders.h"

namespace
{
    // Levels the fake providers return, in dB.
    struct Levels
    {
        float vuIn = -63.0f, peakIn = -63.0f, vuOut = -63.0f, peakOut = -63.0f;
    };

    struct MeterFixture
    {
        MeterFixture()
            : meter (
                MeterProviders::trimIn (*processor), [this] { return levels.vuIn; }, [this] { return levels.peakIn; },
                [this] { return levels.vuOut; }, [this] { return levels.peakOut; }, 501.0f, 323.0f, 240.0f, 152.0f)
        {
            for (int id : { IOMeter::meterTimer, IOMeter::inputHoldTimer, IOMeter::outputHoldTimer })
                meter.stopTimer (id);
            meter.setSize (240, 152);
        }

        void ticks (int n)
        {
            for (int i = 0; i < n; ++i)
                meter.timerCallback (IOMeter::meterTimer);
        }

        // The hold timers running out.
        void releaseHolds()
        {
            meter.timerCallback (IOMeter::inputHoldTimer);
            meter.timerCallback (IOMeter::outputHoldTimer);
        }

        std::unique_ptr<PluginProcessor> processor = makeProcessor();
        Levels levels;
        IOMeter meter;
    };

    double coefficient (double timeMs)
    {
        return std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / 44100.0 / timeMs);
    }
}

TEST (IOMeter, VuNeedleProportionFollowsTheScaleTable)
{
    struct Row
    {
        float reading, proportion;
    };
    const Row rows[] = {
        { -25.0f, 0.0274f }, { -20.0f, 0.0274f }, { -15.0f, 0.08075f }, { -8.5f, 0.17765f }, { -10.0f, 0.1341f },
        { 0.0f, 0.6552f },   { 0.5f, 0.7122f },   { 3.0f, 1.0f },       { 10.0f, 1.0f },
    };
    for (const auto& r : rows)
        EXPECT_NEAR (vuNeedleProportion (r.reading), r.proportion, 1e-5f) << r.reading;
}

TEST (IOMeter, SplitFilmstripCutsUnevenStripsAndSharesPixels)
{
    // Ten rows, one colour per row.
    juce::Image strip (juce::Image::ARGB, 4, 10, true);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 4; ++x)
            strip.setPixelAt (x, y, juce::Colour ((juce::uint8) (10 * y), 0, 0));

    juce::Array<juce::Image> frames;
    splitFilmstrip (strip, frames, 3); // h = 3.33: rows 0, 3, 6, three rows each; row 9 unused
    ASSERT_EQ (frames.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (frames[i].isValid());
        EXPECT_EQ (frames[i].getBounds(), juce::Rectangle<int> (0, 0, 4, 3)) << i;
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ (frames[i].getPixelAt (1, y).getRed(), 10 * (3 * i + y)) << i << " row " << y;
    }
    const int stride = juce::Image::BitmapData (strip, juce::Image::BitmapData::readOnly).lineStride;
    EXPECT_EQ (WidgetTest::pixels (frames[1]), WidgetTest::pixels (strip) + 3 * stride);

    // Seven frames of 1.43 rows start at rows 0, 1, 2, 4, 5, 7, 8 and are one row high.
    juce::Array<juce::Image> seven;
    splitFilmstrip (strip, seven, 7);
    const int starts[] = { 0, 1, 2, 4, 5, 7, 8 };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (seven[i].getHeight(), 1) << i;
        EXPECT_EQ (seven[i].getPixelAt (0, 0).getRed(), 10 * starts[i]) << i;
    }

    // One frame is the strip itself; frames thinner than a row are null;
    // a null strip gives null frames; the array is appended to.
    juce::Array<juce::Image> one;
    splitFilmstrip (strip, one, 1);
    ASSERT_EQ (one.size(), 1);
    EXPECT_TRUE (one[0] == strip);

    juce::Array<juce::Image> thin;
    splitFilmstrip (strip, thin, 20);
    ASSERT_EQ (thin.size(), 20);
    for (const auto& f : thin)
        EXPECT_FALSE (f.isValid());

    splitFilmstrip (juce::Image(), one, 4);
    ASSERT_EQ (one.size(), 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE (one[i].isValid());

    splitFilmstrip (strip, one, 0);
    EXPECT_EQ (one.size(), 5);
}

TEST (IOMeter, DrawsFromTheRealStripsBeforeTheFirstTick)
{
    MeterFixture fx;
    // The silent meter draws needle frame 4 (-20 on the scale) and bar frame 3.
    const auto image = WidgetTest::render (fx.meter);
    EXPECT_FALSE (WidgetTest::isBlank (image));
    EXPECT_EQ (fx.meter.getInputNeedleFrame(), (int) std::roundf (148.0f * 0.0274f));
    EXPECT_EQ (fx.meter.getOutputNeedleFrame(), (int) std::roundf (148.0f * 0.0274f));
    EXPECT_EQ (fx.meter.getBarFrame(), (int) std::roundf (110.0f * 0.0274f));
}

TEST (IOMeter, VuSpeedSetsTheNeedleTimes)
{
    struct Row
    {
        float speed, attack, release;
    };
    const Row rows[] = { { -100.0f, 0.9f, 1.1f }, { 0.0f, 0.5f, 0.7f }, { 100.0f, 0.1f, 0.3f }, { 50.0f, 0.3f, 0.5f } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.speed);
        MeterFixture fx;
        fx.meter.setVuSpeed (r.speed);
        EXPECT_FLOAT_EQ (fx.meter.getVuSpeed(), r.speed);
        EXPECT_NEAR (fx.meter.getAttackTime(), r.attack, 1e-6f);
        EXPECT_NEAR (fx.meter.getReleaseTime(), r.release, 1e-6f);

        // One tick from silence to 0 dB on the peak face rises by the attack
        // coefficient of the new time: the needle reads 10 log10 (1 - c).
        fx.meter.setMode (IOMeter::peakFace);
        fx.levels.peakIn = 0.0f;
        fx.ticks (1);
        EXPECT_NEAR (fx.meter.getInputNeedleDb(), 10.0 * std::log10 (1.0 - coefficient (r.attack)), 1e-3);

        // And one tick at the floor falls by the release coefficient.
        const double risen = std::pow (10.0, fx.meter.getInputNeedleDb() / 10.0);
        fx.levels.peakIn = -100.0f; // clamped to the floor of -60 dB
        fx.ticks (1);
        const double floorPower = std::pow (10.0, -60.0 / 10.0);
        const double expected = floorPower + (risen - floorPower) * coefficient (r.release);
        EXPECT_NEAR (fx.meter.getInputNeedleDb(), 10.0 * std::log10 (expected), 1e-3);
    }
}

TEST (IOMeter, PeakFaceNeedlesSettleOnTheEndFrames)
{
    struct Row
    {
        float dbfs;
        int frame;
    };
    const Row rows[] = {
        { 0.0f, 148 },
        { 6.0f, 148 },
        { -60.0f, 0 },
        { -90.0f, 0 },
        { -12.0f, (int) std::roundf (148.0f * std::pow (48.0f / 60.0f, 3.1f)) },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.dbfs);
        MeterFixture fx;
        fx.meter.setMode (IOMeter::peakFace);
        fx.levels.peakIn = fx.levels.peakOut = r.dbfs;
        fx.ticks (200);
        EXPECT_EQ (fx.meter.getInputNeedleFrame(), r.frame);
        EXPECT_EQ (fx.meter.getOutputNeedleFrame(), r.frame);
    }
}

TEST (IOMeter, VuFaceReadsZeroAtMinus21DbBlockAverage)
{
    // The provider's block average plus 3 dB is the needle level; -18 dB on
    // the needle is the scale's 0 point.
    MeterFixture fx;
    fx.levels.vuIn = -21.0f;
    fx.levels.vuOut = -31.0f; // -28 on the needle: -10 on the scale
    fx.ticks (200);
    EXPECT_FLOAT_EQ (fx.meter.getInputLevel(), -18.0f);
    EXPECT_NEAR (fx.meter.getInputNeedleDb(), -18.0f, 1e-3f);
    EXPECT_EQ (fx.meter.getInputNeedleFrame(), (int) std::roundf (148.0f * 0.6552f));
    EXPECT_EQ (fx.meter.getOutputNeedleFrame(), (int) std::roundf (148.0f * 0.1341f));

    // Levels are clamped to -60 .. 12 before the needles see them.
    fx.levels.vuIn = 40.0f;
    fx.levels.vuOut = -200.0f;
    fx.ticks (1);
    EXPECT_FLOAT_EQ (fx.meter.getInputLevel(), 12.0f);
    EXPECT_FLOAT_EQ (fx.meter.getOutputLevel(), -60.0f);
}

TEST (IOMeter, BarShowsTheInputAfterTrimIn)
{
    struct Row
    {
        int mode;
        float level, trim, expectedDb;
    };
    const Row rows[] = {
        { IOMeter::peakFace, -12.0f, 6.0f, -6.0f }, { IOMeter::peakFace, -12.0f, -24.0f, -36.0f },
        { IOMeter::peakFace, -3.0f, 12.0f, 0.0f },  { IOMeter::vuFace, -24.0f, 0.0f, -24.0f },
        { IOMeter::vuFace, -24.0f, 6.0f, -18.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.mode) + " " + juce::String (r.level) + " " + juce::String (r.trim));
        MeterFixture fx;
        setPlain (*fx.processor, qx_k417_inout_s, r.trim);
        fx.meter.setMode (r.mode);
        fx.levels.peakIn = r.level;
        fx.levels.vuIn = r.level - 3.0f;
        fx.ticks (200);

        const float trim = fx.processor->getValueTreeState().getRawParameterValue (qx_k417_inout_s)->load();
        const float v = juce::jlimit (-60.0f, 0.0f, fx.meter.getInputNeedleDb() + trim);
        EXPECT_NEAR (v, r.expectedDb, 0.02f);
        const float u =
            r.mode == IOMeter::peakFace ? std::pow ((v + 60.0f) / 60.0f, 3.1f) : vuNeedleProportion (v + 18.0f);
        EXPECT_EQ (fx.meter.getBarFrame(), (int) std::roundf (110.0f * u));
    }
}

TEST (IOMeter, ReadoutTextsAndColours)
{
    struct Row
    {
        float hold;
        const char* text;
        juce::uint32 colour;
    };
    const Row rows[] = {
        { -2.5f, "-2.50", 0xffff0000 }, { -3.0f, "-3.00", 0xffff0000 },   { -3.01f, "-3.01", 0xff000000 },
        { 4.256f, "4.26", 0xffff0000 }, { -60.0f, "-60.00", 0xff000000 },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (IOMeter::readoutText (r.hold), juce::String (r.text)) << r.hold;
        EXPECT_EQ (IOMeter::readoutColour (r.hold).getARGB(), r.colour) << r.hold;
    }

    // The read-out shows the hold that a tick took from the level.
    MeterFixture fx;
    fx.meter.setMode (IOMeter::peakFace);
    fx.levels.peakIn = -2.5f;
    fx.levels.peakOut = -3.01f;
    fx.ticks (1);
    EXPECT_EQ (IOMeter::readoutText (fx.meter.getInputHold()), "-2.50");
    EXPECT_EQ (IOMeter::readoutText (fx.meter.getOutputHold()), "-3.01");
}

TEST (IOMeter, HoldKeepsAPeakThenFollowsInElevenTicks)
{
    MeterFixture fx;
    fx.meter.setMode (IOMeter::peakFace);
    fx.levels.peakIn = fx.levels.peakOut = -1.0f;
    fx.ticks (1);
    EXPECT_FLOAT_EQ (fx.meter.getInputHold(), -1.0f);
    EXPECT_FALSE (fx.meter.isInputHoldReleased());
    EXPECT_TRUE (fx.meter.isTimerRunning (IOMeter::inputHoldTimer));
    EXPECT_EQ (fx.meter.getTimerInterval (IOMeter::inputHoldTimer), 1000);
    EXPECT_EQ (fx.meter.getTimerInterval (IOMeter::outputHoldTimer), 800);

    // Until the hold timer runs out, the read-out stays however long the level is down.
    fx.levels.peakIn = fx.levels.peakOut = -23.0f;
    fx.ticks (30);
    EXPECT_FLOAT_EQ (fx.meter.getInputHold(), -1.0f);
    EXPECT_FLOAT_EQ (fx.meter.getOutputHold(), -1.0f);

    // Then 20 / 220 of the way per tick: -2 dB a tick, there after 11 ticks.
    fx.releaseHolds();
    EXPECT_FALSE (fx.meter.isTimerRunning (IOMeter::inputHoldTimer));
    EXPECT_TRUE (fx.meter.isInputHoldReleased());
    for (int tick = 1; tick <= 11; ++tick)
    {
        fx.ticks (1);
        EXPECT_NEAR (fx.meter.getInputHold(), -1.0f - 2.0f * (float) tick, 1e-4f) << tick;
        EXPECT_NEAR (fx.meter.getOutputHold(), -1.0f - 2.0f * (float) tick, 1e-4f) << tick;
    }
    fx.ticks (5);
    EXPECT_FLOAT_EQ (fx.meter.getInputHold(), -23.0f);

    // A new maximum lands at once and holds again.
    fx.levels.peakIn = -10.0f;
    fx.ticks (1);
    EXPECT_FLOAT_EQ (fx.meter.getInputHold(), -10.0f);
    EXPECT_FALSE (fx.meter.isInputHoldReleased());
    fx.levels.peakIn = -40.0f;
    fx.ticks (3);
    EXPECT_FLOAT_EQ (fx.meter.getInputHold(), -10.0f);
}

TEST (IOMeter, SetModeResetsOnlyTheHolds)
{
    MeterFixture fx;
    fx.levels.vuIn = fx.levels.vuOut = -10.0f;
    fx.levels.peakIn = fx.levels.peakOut = -30.0f;
    fx.ticks (40);
    EXPECT_FLOAT_EQ (fx.meter.getInputHold(), -7.0f);
    const float needle = fx.meter.getInputNeedleDb();

    fx.meter.setMode (IOMeter::vuFace); // unchanged: nothing happens
    EXPECT_FLOAT_EQ (fx.meter.getInputHold(), -7.0f);

    fx.meter.setMode (IOMeter::peakFace);
    EXPECT_EQ (fx.meter.getMode(), IOMeter::peakFace);
    EXPECT_FLOAT_EQ (fx.meter.getInputHold(), -60.0f);
    EXPECT_FLOAT_EQ (fx.meter.getOutputHold(), -60.0f);
    EXPECT_FLOAT_EQ (fx.meter.getInputNeedleDb(), needle); // the ballistics carry on

    // The next tick starts the read-outs again from the current (peak) levels.
    fx.ticks (1);
    EXPECT_FLOAT_EQ (fx.meter.getInputHold(), -30.0f);
    EXPECT_FLOAT_EQ (fx.meter.getOutputHold(), -30.0f);
}

TEST (IOMeter, PaintingBetweenTicksMovesNothing)
{
    MeterFixture fx;
    fx.levels.vuIn = -15.0f;
    fx.levels.vuOut = -25.0f;
    fx.ticks (3);

    const float inDb = fx.meter.getInputNeedleDb(), outDb = fx.meter.getOutputNeedleDb();
    const int inFrame = fx.meter.getInputNeedleFrame(), outFrame = fx.meter.getOutputNeedleFrame(),
              bar = fx.meter.getBarFrame();
    const auto first = WidgetTest::render (fx.meter);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (WidgetTest::samePixels (WidgetTest::render (fx.meter), first)) << "paint " << i + 2;
    EXPECT_FLOAT_EQ (fx.meter.getInputNeedleDb(), inDb);
    EXPECT_FLOAT_EQ (fx.meter.getOutputNeedleDb(), outDb);
    EXPECT_EQ (fx.meter.getInputNeedleFrame(), inFrame);
    EXPECT_EQ (fx.meter.getOutputNeedleFrame(), outFrame);
    EXPECT_EQ (fx.meter.getBarFrame(), bar);

    // The next tick moves the needles on.
    fx.ticks (1);
    EXPECT_GT (fx.meter.getInputNeedleDb(), inDb);
    EXPECT_FALSE (WidgetTest::samePixels (WidgetTest::render (fx.meter), first));
}

TEST (IOMeter, AMeterAtRestSchedulesNoRepaint)
{
    MeterFixture fx;
    fx.levels.vuIn = -20.0f;
    fx.levels.vuOut = -30.0f;
    fx.ticks (400); // needles, bar and holds settle
    for (int i = 0; i < 5; ++i)
    {
        fx.ticks (1);
        EXPECT_TRUE (fx.meter.getLastTickRepaint().isEmpty()) << "tick " << i;
    }

    // A new level moves the needles again, and only inside the meter.
    fx.levels.vuIn = -10.0f;
    fx.ticks (1);
    EXPECT_FALSE (fx.meter.getLastTickRepaint().isEmpty());
    EXPECT_TRUE (fx.meter.getLocalBounds().contains (fx.meter.getLastTickRepaint().getBounds()));
    EXPECT_NE (fx.meter.getLastTickRepaint().getBounds(), fx.meter.getLocalBounds());
}

// A screen that is only ever repainted where the meter asks must look, tick
// after tick, exactly like the meter painted whole: nothing that changed is
// left behind.
TEST (IOMeter, RepaintingOnlyTheChangedAreasMatchesAWholePaint)
{
    for (const int width : { 240, 120, 360 })
    {
        SCOPED_TRACE (width);
        MeterFixture fx;
        fx.meter.setSize (width, width * 152 / 240);
        auto screen = WidgetTest::render (fx.meter);
        for (int i = 0; i < 160; ++i)
        {
            // Swelling and fading levels; the face switches half-way, a
            // trim turns the bar, a silence lets the holds fall.
            const float swell = std::sin ((float) i * 0.21f);
            fx.levels.vuIn = fx.levels.peakIn = i > 130 ? -100.0f : -30.0f + 25.0f * swell;
            fx.levels.vuOut = fx.levels.peakOut = i > 130 ? -100.0f : -35.0f + 30.0f * std::cos ((float) i * 0.13f);
            if (i == 80)
            {
                fx.meter.setMode (IOMeter::peakFace);
                screen = WidgetTest::render (fx.meter); // the whole meter repaints
            }
            if (i == 100)
                setPlain (*fx.processor, qx_k417_inout_s, 6.0f);
            if (i % 40 == 39)
                fx.releaseHolds();
            fx.ticks (1);
            WidgetTest::repaintAreas (screen, fx.meter, fx.meter.getLastTickRepaint());
            const auto whole = WidgetTest::render (fx.meter);
            ASSERT_TRUE (WidgetTest::nearlySamePixels (screen, whole))
                << "tick " << i << ", " << WidgetTest::firstDifference (screen, whole) << ", repainted "
                << [&]
            {
                juce::String r;
                for (auto a : fx.meter.getLastTickRepaint())
                    r << a.toString() << "; ";
                return r;
            }();
        }
    }
}

TEST (IOMeter, GeometryScalesWithTheMeter)
{
    struct Row
    {
        int w, h;
        juce::Rectangle<float> bar;
        juce::Rectangle<int> in, out;
    };
    const Row rows[] = {
        { 240, 152, { 40.8f, 47.12f, 158.4f, 36.48f }, { -11, 122, 65, 30 }, { 181, 122, 65, 30 } },
        { 120, 76, { 20.4f, 23.56f, 79.2f, 18.24f }, { -5, 61, 32, 15 }, { 90, 61, 32, 15 } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.w) + " x " + juce::String (r.h));
        MeterFixture fx;
        fx.meter.setSize (r.w, r.h);
        EXPECT_EQ (fx.meter.getNeedleBounds(), juce::Rectangle<float> (0.0f, 0.0f, (float) r.w, (float) r.h));
        const auto bar = fx.meter.getBarBounds();
        EXPECT_NEAR (bar.getX(), r.bar.getX(), 1e-4f);
        EXPECT_NEAR (bar.getY(), r.bar.getY(), 1e-4f);
        EXPECT_NEAR (bar.getWidth(), r.bar.getWidth(), 1e-4f);
        EXPECT_NEAR (bar.getHeight(), r.bar.getHeight(), 1e-4f);
        EXPECT_EQ (fx.meter.getInputReadoutBounds(), r.in);
        EXPECT_EQ (fx.meter.getOutputReadoutBounds(), r.out);
    }
}

TEST (IOMeter, TimerRunsFromConstruction)
{
    auto processor = makeProcessor();
    IOMeter meter (MeterProviders::trimIn (*processor), {}, {}, {}, {}, 501.0f, 323.0f, 240.0f, 152.0f);
    EXPECT_TRUE (meter.isTimerRunning (IOMeter::meterTimer));
    EXPECT_EQ (meter.getTimerInterval (IOMeter::meterTimer), 30);

    // Missing providers read as silence.
    meter.timerCallback (IOMeter::meterTimer);
    EXPECT_FLOAT_EQ (meter.getInputLevel(), -60.0f);
}
