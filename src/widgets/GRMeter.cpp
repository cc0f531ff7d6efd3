/*
 * Shows gain reduction in dB as lamp columns with a held maximum printed over each. The 30 ms
 * meter tick carries the data through: it polls both providers, updates the clamped values and the
 * holds, steps the bar filters to pick a frame, then asks for a repaint of what differs from the
 * remembered drawn state. Two further one-shot timers only set a flag that lets a hold fall.
 * Painting uses the frames and read-out layouts the tick left behind, so the tick must finish its
 * comparison before it overwrites the drawn state.
 */
#include "widgets/GRMeter.h"

#include <cmath>

#include "resources/ResourceAliases.h"
#include "widgets/IOMeter.h"
#include "widgets/ImageStrip.h"

namespace
{
    constexpr int landingSteps = 300; // more than the hold ramp: lands on the target
    constexpr int releaseSteps = 20;  // 20 / 220 of the hold ramp per tick: 0 after 11 ticks
}

GRMeter::GRMeter (ChannelCountProvider count, ReductionProvider left, ReductionProvider right, float x, float y,
                  float w, float h)
    : channelCount (std::move (count)), leftProvider (std::move (left)), rightProvider (std::move (right)),
      referenceX (x), referenceY (y), referenceWidth (w), referenceHeight (h)
{
    splitFilmstrip (ImageStrip::load (BinaryData::K417_GRmeter_L_png, BinaryData::K417_GRmeter_L_pngSize), leftFrames,
                    frameCount);
    splitFilmstrip (ImageStrip::load (BinaryData::K417_GRmeter_R_png, BinaryData::K417_GRmeter_R_pngSize), rightFrames,
                    frameCount);
    // The comparison works on the cut frames, so both strips must be split before this point.
    leftChanges = FrameChanges (leftFrames);
    rightChanges = FrameChanges (rightFrames);

    // 44100 * 0.005 floors to 220 steps. The two step constants above depend on this: with a ramp
    // longer than 300 steps a new maximum would no longer land within one tick.
    const int holdRamp = (int) std::floor ((float) meterRate * 0.005f);
    for (auto* hold : { &leftHold, &rightHold })
    {
        hold->reset (holdRamp);
        hold->setCurrentAndTargetValue (0.0f);
    }

    // Stores the resting text and frames as already drawn, so the first tick compares against them
    // and not against blank read-outs.
    rememberDrawnState();
    startTimer (meterTimer, 30);

    const juce::dsp::ProcessSpec spec { (double) meterRate, 512, 1 };
    for (auto* filter : { &leftBarFilter, &rightBarFilter })
    {
        filter->setLevelType (MeterBallisticsFilter::rmsType);
        filter->prepare (spec);
        filter->setAttackTime (0.1f);
        filter->setReleaseTime (0.7f);
    }
}

GRMeter::~GRMeter()
{
    // The callbacks use this class's members, so they are stopped before those members are
    // destroyed.
    for (int id : { meterTimer, leftHoldTimer, rightHoldTimer })
        stopTimer (id);
}

// Without a provider the meter counts as stereo, as it does for a channel count other than 1.
bool GRMeter::isMono() const { return channelCount != nullptr && channelCount() == 1; }

//==============================================================================
void GRMeter::resized()
{
    // Scale from reference units to component pixels: at half the reference width a 104 unit
    // column becomes 52 pixels wide. The columns stay fractional, while the read-out boxes are cut
    // to whole pixels.
    const auto sx = (float) getWidth() / referenceWidth, sy = (float) getHeight() / referenceHeight;
    leftBarBounds = { (1095.0f - referenceX) * sx, (253.0f - referenceY) * sy, 104.0f * sx, 371.0f * sy };
    rightBarBounds = { (1205.0f - referenceX) * sx, (253.0f - referenceY) * sy, 104.0f * sx, 371.0f * sy };
    leftScaled.setArea (leftBarBounds);
    rightScaled.setArea (rightBarBounds);
    layoutReadouts();
}

void GRMeter::timerCallback (int timerID)
{
    switch (timerID)
    {
        case meterTimer:
            followChannel (leftProvider, leftDisplay, leftHoldInput, leftHold, leftHoldReleased, leftHoldTimer);
            followChannel (rightProvider, rightDisplay, rightHoldInput, rightHold, rightHoldReleased, rightHoldTimer);

            // The lamps step here, once per tick, and never in paint: an
            // extra paint must not speed them up.
            leftFrame = stepBar (leftBarFilter, leftDisplay);
            // In mono the right filter and frame stand still, although the right hold is still
            // followed above. On a return to stereo the column carries on from its old filter
            // state.
            if (! isMono())
                rightFrame = stepBar (rightBarFilter, rightDisplay);
            repaintChanges();
            break;

        case leftHoldTimer:
            stopTimer (leftHoldTimer);
            leftHoldReleased = true;
            break;

        case rightHoldTimer:
            stopTimer (rightHoldTimer);
            rightHoldReleased = true;
            break;

        default:
            break;
    }
}

void GRMeter::followChannel (const ReductionProvider& provider, float& display, float& holdInput, Hold& hold,
                             bool& released, int holdTimer)
{
    // The providers give 0 or less, so the sign is flipped: -6 dB becomes 6. A positive input ends
    // up at 0 through the clamps, and an empty provider reads as no reduction.
    const float reduction = provider ? -provider() : 0.0f;
    display = juce::jlimit (displayRangeStart, displayRangeEnd, reduction);
    holdInput = juce::jlimit (holdRangeStart, holdRangeEnd, reduction);

    // Equality counts as a new maximum, so a steady reduction restarts the 1000 ms wait on each
    // tick. Until that wait ends neither branch runs for a smaller value and the hold stays
    // frozen.
    if (std::abs (holdInput) >= std::abs (hold.getCurrentValue()))
    {
        hold.setTargetValue (holdInput);
        hold.skip (landingSteps);
        released = false;
        startTimer (holdTimer, 1000);
    }
    else if (released)
    {
        // Setting the same target again leaves a running ramp alone, so the fall is linear. From 6
        // dB it loses about 0.55 per tick; with the input steady at 2 it reaches about 1.64 after
        // 8 ticks, and the next tick lifts it back to 2 and holds again.
        hold.setTargetValue (0.0f);
        hold.skip (releaseSteps);
    }
}

int GRMeter::stepBar (MeterBallisticsFilter& filter, float display) const
{
    // The filter smooths the dB number itself.
    const auto y = (float) filter.processSample ((double) display);
    // With 17 frames over 20 dB a lamp step is 1.25 dB: a smoothed 5 dB gives 0.25 * 16, frame 4.
    const float proportion = (juce::jlimit (displayRangeStart, displayRangeEnd, y) - displayRangeStart)
        / (displayRangeEnd - displayRangeStart);
    return juce::jlimit (0, frameCount - 1, (int) std::roundf ((float) (frameCount - 1) * proportion));
}

void GRMeter::repaintChanges()
{
    // Only what is drawn differently from the last tick is repainted: the
    // lamps that changed and the read-outs whose text or colour changed.
    lastTickRepaint.clear();
    auto add = [this] (juce::Rectangle<int> area)
    {
        area = area.getIntersection (getLocalBounds());
        if (! area.isEmpty())
            lastTickRepaint.add (area);
    };

    const bool mono = isMono();
    // A change of channel count adds or removes the whole right side, which a comparison of frames
    // would not reveal.
    if (mono != drawnMono)
    {
        add (getLocalBounds());
    }
    else
    {
        add (leftChanges.toComponent (leftChanges.getChangedArea (drawnLeftFrame, leftFrame), leftBarBounds));
        if (! mono)
            add (rightChanges.toComponent (rightChanges.getChangedArea (drawnRightFrame, rightFrame), rightBarBounds));
    }

    // The old ink must be copied first, because the next call replaces both text and layout. The
    // union of old and new then erases a longer old text as well.
    const juce::Rectangle<int> oldInk[] = { readouts[0].getInk(), readouts[1].getInk() };
    const auto changed = rememberDrawnState();
    for (int i = 0; i < (mono ? 1 : 2); ++i)
        if (changed[(size_t) i])
            add (oldInk[i].getUnion (readouts[i].getInk()));

    for (const auto& area : lastTickRepaint)
        repaint (area);
}

std::array<bool, 2> GRMeter::rememberDrawnState()
{
    drawnLeftFrame = leftFrame;
    drawnRightFrame = rightFrame;
    drawnMono = isMono();
    const float holds[] = { leftHold.getCurrentValue(), rightHold.getCurrentValue() };
    std::array<bool, 2> changed {};
    for (size_t i = 0; i < 2; ++i)
        changed[i] = readouts[i].setText (readoutText (holds[i]), readoutColour (holds[i]));
    // The layout follows the text, since the ink compared above depends on both.
    layoutReadouts();
    return changed;
}

juce::Font GRMeter::readoutFont() const
{
    // The lower limit keeps the font height positive while the component has no size, as during
    // construction.
    juce::Font font (juce::jlimit (0.1f, 10000.0f, 0.1f * (float) getHeight()), juce::Font::plain);
    font.setHorizontalScale (0.8f);
    return font;
}

void GRMeter::layoutReadouts()
{
    const auto font = readoutFont();
    readouts[0].layout (font, getLeftReadoutBounds());
    readouts[1].layout (font, getRightReadoutBounds());
}

//==============================================================================
void GRMeter::paint (juce::Graphics& g)
{
    // Draws what the last tick computed; nothing here moves the lamps.
    g.setFont (readoutFont());
    g.setOpacity (1.0f);

    const bool stereo = ! isMono();
    // Each frame is stretched into its rectangle once per size and kept, so
    // a paint only copies pixels.
    leftScaled.draw (g, leftFrame);
    if (stereo)
        rightScaled.draw (g, rightFrame);

    // The read-outs go on top because their boxes lie inside the column rectangles: rows 541 to
    // 561 fall within 253 to 624 in reference units.
    drawReadout (g, 0);
    if (stereo)
        drawReadout (g, 1);
}

void GRMeter::drawReadout (juce::Graphics& g, int index) const
{
    // Laid out with the tick, fitted and centred in its box on one line.
    readouts[index].draw (g);
}

float GRMeter::readoutValue (float holdDb)
{
    // Truncated, not rounded: 4.96 reads 4.9.
    return (float) (int) (holdDb * 10.0f) / 10.0f;
}

juce::String GRMeter::readoutText (float holdDb) { return juce::String (readoutValue (holdDb), 1); }

juce::Colour GRMeter::readoutColour (float holdDb)
{
    // Tests the truncated value so that colour and text agree: 0.04 dB reads 0.0 and keeps the
    // resting colour, 0.1 changes it.
    return readoutValue (holdDb) > 0.0f ? juce::Colour (0xffff9632) : juce::Colour (0xff833b1d);
}

juce::Rectangle<int> GRMeter::readoutBounds (float referenceLeft) const noexcept
{
    const auto sx = (float) getWidth() / referenceWidth, sy = (float) getHeight() / referenceHeight;
    return { (int) ((referenceLeft - referenceX) * sx), (int) ((541.0f - referenceY) * sy), (int) (39.0f * sx),
             (int) (20.0f * sy) };
}

juce::Rectangle<int> GRMeter::getLeftReadoutBounds() const noexcept { return readoutBounds (1129.0f); }
juce::Rectangle<int> GRMeter::getRightReadoutBounds() const noexcept { return readoutBounds (1236.0f); }
