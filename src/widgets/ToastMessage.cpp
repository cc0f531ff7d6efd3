/*
 * Shows a short text through three timers that hand over to each other: fade-in, hold, fade-out.
 * show() restarts the chain at any point, each tick changes alpha and repaints the box, and
 * painting reads that alpha and recomputes the box from the current size and text.
 */
#include "widgets/ToastMessage.h"

#include "JuceCompat.h"

ToastMessage::ToastMessage() { setInterceptsMouseClicks (false, true); }

void ToastMessage::show (const juce::String& text)
{
    stopTimer (holdTimer);
    stopTimer (fadeOutTimer);
    message = text;
    alpha = 0.0f;
    shown = 1;
    startTimer (fadeInTimer, fadeInIntervalMs);
    // The ticks repaint only the box the last paint drew, which is empty
    // before the first paint: the whole toast is repainted once here.
    repaint();
}

void ToastMessage::paintOverChildren (juce::Graphics& g)
{
    if (shown == 0)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    // The box is twice as wide as the text and centred: a width of 200 and a text width of 60 give
    // x = 40 and a box width of 120.
    const float textWidth = compat::getStringWidth (juce::AttributedString (message));
    box = { (int) (0.5f * w - textWidth), (int) (0.5f * h - 12.5f), (int) (2.0f * textWidth), 25 };

    g.setColour (juce::Colours::black);
    g.setOpacity (alpha * 0.8f);
    g.fillRoundedRectangle (box.toFloat(), 5.0f);

    g.setFont (juce::Font (17.5f, juce::Font::plain));
    g.setColour (juce::Colour (0xffffffff));
    g.setOpacity (alpha);
    g.drawText (message, box, juce::Justification::centred, true);
}

void ToastMessage::timerCallback (int timerID)
{
    switch (timerID)
    {
        case fadeInTimer:
            alpha += 0.2f;
            if (alpha >= 1.0f)
            {
                stopTimer (fadeInTimer);
                startTimer (holdTimer, holdMs);
                alpha = 1.0f;
            }
            break;

        case holdTimer:
            stopTimer (holdTimer);
            startTimer (fadeOutTimer, fadeOutIntervalMs);
            break;

        case fadeOutTimer:
            alpha -= 0.2f;
            // Repeated subtraction of 0.2 may end slightly above zero, so anything up to 0.1
            // counts as finished.
            if (alpha <= 0.1f)
            {
                stopTimer (fadeOutTimer);
                shown = 0;
                message.clear();
                alpha = 0.0f;
            }
            break;

        default:
            return;
    }
    // Also runs after the last fade-out tick, which erases the box.
    repaint (box);
}
