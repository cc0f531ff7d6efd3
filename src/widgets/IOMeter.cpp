/*
 * Drives a two-needle meter with a bar and two held read-outs from polled dB levels. Each 30 ms
 * tick picks the providers for the current face, clamps the levels, updates the holds, smooths the
 * levels as amplitudes and turns the results into frame numbers. The tick then compares those
 * numbers and the read-outs with what was last drawn and repaints the differences, and painting
 * uses the stored results. A change of face recomputes the frames from the same needle values, so
 * the needles do not restart. The strip cutter and the VU scale lookup here are free functions,
 * and the cutter also serves the gain reduction meter.
 */
#include "widgets/IOMeter.h"

#include <cmath>

#include "processor/Identifiers.h"
#include "resources/ResourceAliases.h"
#include "widgets/ImageStrip.h"
#include "widgets/PanelGeometry.h"

float vuNeedleProportion (float vuReading)
{
    // The table must rise strictly in dB, because the search takes the first entry at or above the
    // reading and divides by the gap to the one before. A reading midway between two entries gets
    // the midpoint of their proportions.
    const auto& table = PanelGeometry::vuScaleTable;
    const float v = juce::jlimit (table.front().db, table.back().db, vuReading);

    for (size_t i = 1; i < table.size(); ++i)
    {
        if (table[i].db >= v)
        {
            const auto& below = table[i - 1];
            const auto& above = table[i];
            return below.proportion + (v - below.db) / (above.db - below.db) * (above.proportion - below.proportion);
        }
    }
    // A NaN reading passes through the clamp and matches no entry, so it ends here at full scale.
    return 1.0f;
}

void splitFilmstrip (const juce::Image& image, juce::Array<juce::Image>& frames, int frameCount)
{
    if (frameCount <= 0)
        return;

    // The start uses the fractional height but the size is truncated, so rounding errors do not
    // add up along the strip. With 1000 rows and 149 frames the height is about 6.71: frame 1
    // covers rows 6 to 11, frame 2 starts at row 13, and row 12 belongs to neither. A strip with
    // fewer rows than frames yields null images throughout.
    const float frameHeight = image.isValid() ? (float) image.getHeight() / (float) frameCount : 0.0f;
    for (int i = 0; i < frameCount; ++i)
    {
        const auto area = juce::Rectangle<int> (0, (int) ((float) i * frameHeight), image.getWidth(), (int) frameHeight)
                              .getIntersection (image.getBounds());
        // A null image still takes up a slot, so each call appends exactly frameCount entries and
        // frame numbers stay usable as indices.
        if (! image.isValid() || area.isEmpty())
            frames.add (juce::Image());
        else if (area == image.getBounds())
            frames.add (image);
        else
            frames.add (image.getClippedImage (area));
    }
}

namespace
{
    // The holds can read up to 12 dB, although the needles reach the end of their travel earlier:
    // at 0 dB on the peak face, and at -15 dB on the VU face, where the scale ends at 3.
    constexpr float levelFloor = -60.0f, levelCeiling = 12.0f;
    constexpr float vuOffsetDb = 3.0f;      // the VU providers read 3 dB below the needle
    constexpr float vuFaceOffsetDb = 18.0f; // -18 dB on the needle is 0 on the VU scale
    constexpr int landingSteps = 300;       // more than the hold ramp: lands on the target
    constexpr int releaseSteps = 20;        // 20 / 220 of the hold ramp per tick

    double toAmplitude (float db) { return db <= -100.0f ? 0.0 : std::pow (10.0, (double) db / 20.0); }

    float toDb (double amplitude)
    {
        // The logarithm of zero is minus infinity, so silence is mapped to -100 instead.
        return amplitude > 0.0 ? (float) juce::jmax (-100.0, 20.0 * std::log10 (amplitude)) : -100.0f;
    }

    float readProvider (const std::function<float()>& provider) { return provider ? provider() : -100.0f; }
}

// The four providers share one type, so swapped arguments compile without complaint. The order is
// VU then peak for the input, followed by the same pair for the output.
IOMeter::IOMeter (const std::atomic<float>* trimIn, LevelProvider vuInput, LevelProvider peakInput,
                  LevelProvider vuOutput, LevelProvider peakOutput, float x, float y, float w, float h)
    : trimInValue (trimIn), vuInputLevel (std::move (vuInput)), vuOutputLevel (std::move (vuOutput)),
      peakInputLevel (std::move (peakInput)), peakOutputLevel (std::move (peakOutput)), referenceX (x), referenceY (y),
      referenceWidth (w), referenceHeight (h)
{
    splitFilmstrip (ImageStrip::load (BinaryData::K417_VU_needle_black_png, BinaryData::K417_VU_needle_black_pngSize),
                    blackNeedleFrames, needleFrames);
    splitFilmstrip (ImageStrip::load (BinaryData::K417_VU_needle_red_png, BinaryData::K417_VU_needle_red_pngSize),
                    redNeedleFrames, needleFrames);
    splitFilmstrip (ImageStrip::load (BinaryData::K417_VU_curve_RMS_png, BinaryData::K417_VU_curve_RMS_pngSize),
                    vuBarFrames, barFrames);
    splitFilmstrip (ImageStrip::load (BinaryData::K417_VU_curve_dBFS_png, BinaryData::K417_VU_curve_dBFS_pngSize),
                    peakBarFrames, barFrames);
    blackNeedleChanges = FrameChanges (blackNeedleFrames);
    redNeedleChanges = FrameChanges (redNeedleFrames);
    vuBarChanges = FrameChanges (vuBarFrames);
    peakBarChanges = FrameChanges (peakBarFrames);

    // Gives 220 steps, which must stay at or below landingSteps for a new maximum to show within
    // one tick.
    const int holdRamp = (int) std::floor ((float) meterRate * 0.005f);
    for (auto* hold : { &inputHold, &outputHold })
    {
        hold->reset (holdRamp);
        hold->setCurrentAndTargetValue (-60.0f);
    }

    const juce::dsp::ProcessSpec spec { (double) meterRate, 512, 1 };
    for (auto* filter : { &inputNeedleFilter, &outputNeedleFilter })
    {
        filter->setLevelType (MeterBallisticsFilter::rmsType);
        filter->prepare (spec);
        filter->setAttackTime (attackTime);
        filter->setReleaseTime (releaseTime);
    }

    // Frames are computed for silent needles and marked as drawn before the first tick, which then
    // has a valid state to compare with.
    updateFrames();
    rememberDrawnState();
    startTimer (meterTimer, 30);
}

IOMeter::~IOMeter()
{
    for (int id : { meterTimer, inputHoldTimer, outputHoldTimer })
        stopTimer (id);
}

//==============================================================================
void IOMeter::setMode (int newMode)
{
    // Returning early keeps the held maxima when the current mode is set again.
    if (newMode == mode)
        return;

    mode = newMode;
    // The faces use different providers, so a maximum from one means nothing on the other. Levels
    // are clamped to -60 or more, so the next tick takes over the new level whatever the release
    // flags say.
    inputHold.setCurrentAndTargetValue (-60.0f);
    outputHold.setCurrentAndTargetValue (-60.0f);
    // The needles keep their ballistics; only the mapping onto the face changes.
    updateFrames();
    // The drawn bar frame belonged to the other face's strip. Storing the new one here keeps the
    // next tick from comparing frame numbers across two strips.
    rememberDrawnState();
    repaint();
}

void IOMeter::setVuSpeed (float speed)
{
    vuSpeed = speed;
    // Maps -100 to 100 onto 0 to 0.8, so attack runs from 0.9 down to 0.1 and release stays 0.2
    // above it. Speed 0 gives 0.5 and 0.7, the same as the members' initial values. The speed is
    // not clamped here, so callers must keep to the range.
    const float p = (speed + 100.0f) * 0.8f / 200.0f;
    attackTime = 1.0f - (p + 0.1f);
    releaseTime = 1.4f - (p + 0.3f);
    for (auto* filter : { &inputNeedleFilter, &outputNeedleFilter })
    {
        filter->setAttackTime (attackTime);
        filter->setReleaseTime (releaseTime);
    }
}

void IOMeter::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    needleBounds = { 0.0f, 0.0f, w, h };
    barBounds = { PanelGeometry::ioBarX * w, PanelGeometry::ioBarY * h, PanelGeometry::ioBarW * w,
                  PanelGeometry::ioBarH * h };
    blackNeedleScaled.setArea (needleBounds);
    redNeedleScaled.setArea (needleBounds);
    vuBarScaled.setArea (barBounds);
    peakBarScaled.setArea (barBounds);
    layoutReadouts();
}

//==============================================================================
void IOMeter::timerCallback (int timerID)
{
    switch (timerID)
    {
        case meterTimer:
        {
            // The offset applies to the VU face alone: a provider value of -21 becomes -18, which
            // the face shows as 0. A missing provider ends at the -60 floor on both faces.
            const float input =
                mode == peakFace ? readProvider (peakInputLevel) : readProvider (vuInputLevel) + vuOffsetDb;
            inputLevel = juce::jlimit (levelFloor, levelCeiling, input);
            followHold (inputHold, inputLevel, inputHoldReleased, inputHoldTimer, 1000);

            const float output =
                mode == peakFace ? readProvider (peakOutputLevel) : readProvider (vuOutputLevel) + vuOffsetDb;
            outputLevel = juce::jlimit (levelFloor, levelCeiling, output);
            followHold (outputHold, outputLevel, outputHoldReleased, outputHoldTimer, 800);

            // The needles step here, once per tick, and never in paint: an
            // extra paint (an expose, an overlapping repaint, a snapshot of
            // the panel) must not speed them up.
            stepBallistics();
            repaintChanges();
            break;
        }

        case inputHoldTimer:
            stopTimer (inputHoldTimer);
            inputHoldReleased = true;
            break;

        case outputHoldTimer:
            stopTimer (outputHoldTimer);
            outputHoldReleased = true;
            break;

        default:
            break;
    }
}

void IOMeter::followHold (Hold& hold, float level, bool& released, int holdTimer, int holdMs)
{
    // A level equal to the hold also restarts the wait, so the countdown runs from the last tick
    // that reached the maximum, not the first.
    if (level >= hold.getCurrentValue())
    {
        hold.setTargetValue (level);
        hold.skip (landingSteps);
        released = false;
        startTimer (holdTimer, holdMs);
    }
    else if (released)
    {
        // The hold falls towards the present level, not towards the floor. From -6 with a steady
        // -17 it drops 1 dB per tick and arrives after 11. A level that changes restarts the ramp,
        // so that tick covers one eleventh of the remaining distance.
        hold.setTargetValue (level);
        hold.skip (releaseSteps);
    }
}

void IOMeter::stepBallistics()
{
    // Smoothing works on amplitude, where -60 dB is 0.001 and 0 dB is 1, so loud moments weigh far
    // more than they would in an average of dB numbers.
    inputNeedleDb = toDb (inputNeedleFilter.processSample (toAmplitude (inputLevel)));
    outputNeedleDb = toDb (outputNeedleFilter.processSample (toAmplitude (outputLevel)));
    updateFrames();
}

float IOMeter::needleProportion (float needleDb, float rangeStart, float rangeEnd) const
{
    // The clamp keeps the base from going negative, which would make the fractional power NaN. The
    // exponent spreads out the top of the range: -30 dB lands at about 0.12 of the travel and -6
    // dB at about 0.72. The VU branch ignores the range arguments because its table does its own
    // clamping.
    if (mode == peakFace)
        return std::pow ((juce::jlimit (rangeStart, rangeEnd, needleDb) - rangeStart) / (rangeEnd - rangeStart), 3.1f);
    return vuNeedleProportion (needleDb + vuFaceOffsetDb);
}

void IOMeter::updateFrames()
{
    // The pointer is not owned and is read on each tick, so the value must outlive the meter.
    // Relaxed order is enough because no other data is read on the strength of this value.
    const float trimDb = trimInValue != nullptr ? trimInValue->load (std::memory_order_relaxed) : 0.0f;

    // The bar shows the input after Trim In, on the face's own scale. Trim In
    // is read here with the tick, so paint reads nothing but this tick's frames.
    const float v = juce::jlimit (inputRangeStart, inputRangeEnd, inputNeedleDb + trimDb);
    // The frame number is not clamped, so the proportion must stay within 0 to 1, the VU table's
    // entries included. On the VU face a needle at -30 dB with 12 dB of trim puts the bar at 0 on
    // the scale, while the needle itself ignores the trim.
    barFrame = (int) std::roundf ((float) (barFrames - 1) * needleProportion (v, inputRangeStart, inputRangeEnd));

    outputNeedleFrame = (int) std::roundf ((float) (needleFrames - 1)
                                           * needleProportion (outputNeedleDb, outputRangeStart, outputRangeEnd));
    inputNeedleFrame = (int) std::roundf ((float) (needleFrames - 1)
                                          * needleProportion (inputNeedleDb, inputRangeStart, inputRangeEnd));
}

void IOMeter::repaintChanges()
{
    // Only what is drawn differently from the last tick is repainted, so a
    // meter at rest costs nothing and a moving one touches only the strip of
    // face its needles sweep, the bar's changed lamps and the read-outs whose
    // text or colour changed.
    lastTickRepaint.clear();
    auto add = [this] (juce::Rectangle<int> area)
    {
        // Clipping keeps the list to the component's own pixels, and dropping empty areas leaves
        // it empty when nothing moved.
        area = area.getIntersection (getLocalBounds());
        if (! area.isEmpty())
            lastTickRepaint.add (area);
    };

    // These comparisons need the previous frame numbers, so they come before rememberDrawnState,
    // which overwrites them.
    add (redNeedleChanges.toComponent (redNeedleChanges.getChangedArea (drawnOutputFrame, outputNeedleFrame),
                                       needleBounds));
    add (blackNeedleChanges.toComponent (blackNeedleChanges.getChangedArea (drawnInputFrame, inputNeedleFrame),
                                         needleBounds));
    const auto& bar = mode == peakFace ? peakBarChanges : vuBarChanges;
    add (bar.toComponent (bar.getChangedArea (drawnBarFrame, barFrame), barBounds));

    // Copied now because the text and its layout are about to be replaced; the old ink has to be
    // repainted too, or remains of a wider number would stay on screen.
    const juce::Rectangle<int> oldInk[] = { readouts[0].getInk(), readouts[1].getInk() };
    const auto changed = rememberDrawnState();
    for (int i = 0; i < 2; ++i)
        if (changed[(size_t) i])
            add (oldInk[i].getUnion (readouts[i].getInk()));

    for (const auto& area : lastTickRepaint)
        repaint (area);
}

std::array<bool, 2> IOMeter::rememberDrawnState()
{
    drawnInputFrame = inputNeedleFrame;
    drawnOutputFrame = outputNeedleFrame;
    drawnBarFrame = barFrame;
    const float holds[] = { inputHold.getCurrentValue(), outputHold.getCurrentValue() };
    std::array<bool, 2> changed {};
    for (size_t i = 0; i < 2; ++i)
        changed[i] = readouts[i].setText (readoutText (holds[i]), readoutColour (holds[i]));
    // Must follow the new text, since the caller reads the resulting ink right after this returns.
    layoutReadouts();
    return changed;
}

juce::Font IOMeter::readoutFont() const
{
    // The limit covers a component with no height yet, as when the constructor lays out the
    // read-outs.
    juce::Font font (juce::jlimit (0.1f, 10000.0f, 0.15f * (float) getHeight()), juce::Font::plain);
    font.setHorizontalScale (0.7f);
    return font;
}

void IOMeter::layoutReadouts()
{
    const auto font = readoutFont();
    readouts[0].layout (font, getInputReadoutBounds());
    readouts[1].layout (font, getOutputReadoutBounds());
}

//==============================================================================
void IOMeter::paint (juce::Graphics& g)
{
    // Draws what the last tick computed; nothing here moves the needles.
    g.setFont (readoutFont());
    g.setOpacity (1.0f);

    // Each frame is stretched into its rectangle; the stretching is done once
    // per size and kept, so a paint only copies pixels.
    (mode == peakFace ? peakBarScaled : vuBarScaled).draw (g, barFrame);
    redNeedleScaled.draw (g, outputNeedleFrame);
    blackNeedleScaled.draw (g, inputNeedleFrame);

    // The read-outs were laid out with the tick, fitted and centred in their
    // boxes on one line.
    for (const auto& readout : readouts)
        readout.draw (g);
}

juce::String IOMeter::readoutText (float holdDb) { return juce::String (holdDb, 2); }

juce::Colour IOMeter::readoutColour (float holdDb)
{
    // The test uses the unrounded hold, so -3.001 prints as -3.00 but is still black.
    return holdDb >= -3.0f ? juce::Colour (0xffff0000) : juce::Colour (0xff000000);
}

juce::Rectangle<int> IOMeter::readoutBounds (float referenceLeft) const noexcept
{
    const auto sx = (float) getWidth() / referenceWidth, sy = (float) getHeight() / referenceHeight;
    // Casting drops the fraction: at half scale the 65 unit width gives 32 pixels, not 32.5.
    return { (int) ((referenceLeft - referenceX) * sx), (int) ((445.0f - referenceY) * sy), (int) (65.0f * sx),
             (int) (30.0f * sy) };
}

juce::Rectangle<int> IOMeter::getInputReadoutBounds() const noexcept { return readoutBounds (490.0f); }
juce::Rectangle<int> IOMeter::getOutputReadoutBounds() const noexcept { return readoutBounds (682.0f); }
