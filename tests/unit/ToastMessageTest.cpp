// ToastMessage: the fade in, hold and fade out, the box, and that presses
// pass through to what lies below. Timer ticks are called directly.

#include <gtest/gtest.h>

#include "WidgetTestHelpers.h"
#include "JuceCompat.h"
#include "widgets/ToastMessage.h"

namespace
{
    // Puts a button and the toast over the same area of a 400 by 200 parent, so that a hit test
    // tells which of the two would get a press.
    struct ToastFixture
    {
        ToastFixture()
        {
            parent.setSize (400, 200);
            parent.setVisible (true);
            parent.addAndMakeVisible (below);
            below.setBounds (parent.getLocalBounds());
            // Added after the button, the toast lies in front of it, so a press can reach the
            // button only if the toast lets it through.
            parent.addAndMakeVisible (toast);
            toast.setBounds (parent.getLocalBounds());
        }

        void ticks (int id, int n)
        {
            // Calling the callback directly moves the fade on without a message loop or real
            // waiting, so the tests do not depend on timing.
            for (int i = 0; i < n; ++i)
                toast.timerCallback (id);
        }

        // Declared first and therefore destroyed last, so the parent still exists when its two
        // children are destroyed and detach from it.
        juce::Component parent;
        juce::TextButton below { "below" };
        ToastMessage toast;
    };
}

TEST (ToastMessage, NeverStartedDrawsNothingAndPassesPresses)
{
    ToastFixture fx;
    EXPECT_FALSE (fx.toast.isShowing());
    EXPECT_TRUE (WidgetTest::isBlank (WidgetTest::render (fx.toast)));
    EXPECT_EQ (fx.parent.getComponentAt (200, 100), &fx.below);
    fx.ticks (42, 3); // an unknown timer does nothing
    EXPECT_FALSE (fx.toast.isShowing());
}

TEST (ToastMessage, FadesInInFiveTicksHoldsAndFadesOutInFive)
{
    ToastFixture fx;
    fx.toast.show ("Preset saved");
    EXPECT_TRUE (fx.toast.isShowing());
    // The toast counts as showing from the call to show, although it is still fully transparent
    // until the first tick.
    EXPECT_FLOAT_EQ (fx.toast.getAlpha(), 0.0f);
    EXPECT_TRUE (fx.toast.isTimerRunning (ToastMessage::fadeInTimer));

    // Each tick adds 0.2. The timer has to be running still after the fourth, at 0.8; the fifth
    // reaches 1 and hands over to the hold timer.
    for (int tick = 1; tick <= 4; ++tick)
    {
        fx.ticks (ToastMessage::fadeInTimer, 1);
        EXPECT_NEAR (fx.toast.getAlpha(), 0.2f * (float) tick, 1e-5f) << tick;
        EXPECT_TRUE (fx.toast.isTimerRunning (ToastMessage::fadeInTimer));
    }
    fx.ticks (ToastMessage::fadeInTimer, 1);
    EXPECT_FLOAT_EQ (fx.toast.getAlpha(), 1.0f);
    EXPECT_FALSE (fx.toast.isTimerRunning (ToastMessage::fadeInTimer));
    EXPECT_TRUE (fx.toast.isTimerRunning (ToastMessage::holdTimer));
    EXPECT_EQ (fx.toast.getTimerInterval (ToastMessage::holdTimer), 1000);

    // Shown at full strength, presses still reach the button below.
    const auto shown = WidgetTest::render (fx.parent);
    EXPECT_EQ (fx.parent.getComponentAt (200, 100), &fx.below);

    // The hold lasts a single tick of 1000 ms, after which the fade out starts. Its five ticks of
    // 25 ms take 125 ms.
    fx.ticks (ToastMessage::holdTimer, 1);
    EXPECT_FALSE (fx.toast.isTimerRunning (ToastMessage::holdTimer));
    EXPECT_TRUE (fx.toast.isTimerRunning (ToastMessage::fadeOutTimer));
    EXPECT_EQ (fx.toast.getTimerInterval (ToastMessage::fadeOutTimer), 25);

    for (int tick = 1; tick <= 4; ++tick)
    {
        fx.ticks (ToastMessage::fadeOutTimer, 1);
        EXPECT_NEAR (fx.toast.getAlpha(), 1.0f - 0.2f * (float) tick, 1e-5f) << tick;
        // The text has to stay until the last tick, because the toast is still partly visible
        // while it fades.
        EXPECT_EQ (fx.toast.getMessage(), "Preset saved");
    }
    fx.ticks (ToastMessage::fadeOutTimer, 1);
    EXPECT_FLOAT_EQ (fx.toast.getAlpha(), 0.0f);
    EXPECT_FALSE (fx.toast.isShowing());
    EXPECT_TRUE (fx.toast.getMessage().isEmpty());
    EXPECT_FALSE (fx.toast.isTimerRunning (ToastMessage::fadeOutTimer));
    EXPECT_TRUE (WidgetTest::isBlank (WidgetTest::render (fx.toast)));
    // The picture taken at full strength differs from the one now, which proves that the toast had
    // really been drawn over the button.
    EXPECT_FALSE (WidgetTest::samePixels (shown, WidgetTest::render (fx.parent)));
}

TEST (ToastMessage, BoxIsTwiceTheTextWideAndCentred)
{
    struct Row
    {
        juce::String text;
    };
    const Row rows[] = { { "Saved" },
                         { "A message much wider than half of the toast component, clipped at both edges" } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.text);
        ToastFixture fx;
        fx.toast.show (r.text);
        fx.ticks (ToastMessage::fadeInTimer, 5);
        const auto image = WidgetTest::render (fx.toast);

        const float tw = compat::getStringWidth (juce::AttributedString (r.text));
        const auto box = fx.toast.getBox();
        // The centre is (200, 100). A text 40 wide gives a box from x = 160 with a width of 80,
        // and the top is 87.5 cut to 87. The casts cut towards zero, so they have to be the same
        // here as in the widget.
        EXPECT_EQ (box, juce::Rectangle<int> ((int) (200.0f - tw), (int) (100.0f - 12.5f), (int) (2.0f * tw), 25));
        // The box can reach beyond the image for long text, so just the visible part is examined.
        EXPECT_FALSE (WidgetTest::isBlank (image.getClippedImage (box.getIntersection (image.getBounds()))));
        EXPECT_EQ (image.getPixelAt (200, 60).getAlpha(), 0) << "nothing outside the box";

        // Applies to a text more than 200 wide. The box then sticks out on both sides, and pixels
        // close to the left and right edges have to be painted.
        if (box.getWidth() > 400)
        {
            EXPECT_LT (box.getX(), 0);
            EXPECT_GT (box.getRight(), 400);
            EXPECT_NE (image.getPixelAt (1, 100).getAlpha(), 0);
            EXPECT_NE (image.getPixelAt (398, 100).getAlpha(), 0);
        }
    }
}

TEST (ToastMessage, ANewMessageStartsAgainFromNothing)
{
    ToastFixture fx;
    fx.toast.show ("first");
    fx.ticks (ToastMessage::fadeInTimer, 5);
    fx.ticks (ToastMessage::holdTimer, 1);
    // Two ticks of fade out leave the alpha at 0.6, so the new message has to reset it to 0 and
    // not carry on from there.
    fx.ticks (ToastMessage::fadeOutTimer, 2);

    fx.toast.show ("second");
    EXPECT_EQ (fx.toast.getMessage(), "second");
    EXPECT_FLOAT_EQ (fx.toast.getAlpha(), 0.0f);
    // If the old fade out kept running, it would pull the alpha down against the new fade in and
    // could clear the new text at its end.
    EXPECT_FALSE (fx.toast.isTimerRunning (ToastMessage::fadeOutTimer));
    EXPECT_TRUE (fx.toast.isTimerRunning (ToastMessage::fadeInTimer));
}
