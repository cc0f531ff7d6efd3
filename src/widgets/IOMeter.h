#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>

#include "dsp/MeterBallisticsFilter.h"
#include "widgets/FrameChanges.h"
#include "widgets/MeterReadout.h"
#include "widgets/ScaledFrames.h"

// The needle proportion of a VU reading (dB) on the printed VU scale: the
// reading is clamped to -20 .. 3 and interpolated linearly in the scale table.
float vuNeedleProportion (float vuReading);

// Cuts a vertical strip of frameCount frames into frames appended to the
// array: with h = height / frameCount as a float, frame i covers the rows from
// (int) (i * h) for (int) h rows, clipped to the image, over the full width.
// Frames share the strip's pixels (a frame that covers the whole strip is the
// strip itself); empty frames and the frames of a null strip are null images.
void splitFilmstrip (const juce::Image& image, juce::Array<juce::Image>& frames, int frameCount);

// The panel's input/output meter: a black input needle and a red output
// needle over the printed face, a bar below them showing the input after
// Trim In, and the two hold read-outs. Mode 0 is the VU face, fed by the
// processor's block averages; mode 2 the peak (dBFS) face, fed by its peak
// levels. The panel draws the peak face's artwork behind the meter.
class IOMeter : public juce::Component, public juce::MultiTimer
{
public:
    using LevelProvider = std::function<float()>;

    static constexpr int vuFace = 0;
    static constexpr int peakFace = 2;

    // Timer ids.
    static constexpr int meterTimer = 0;      // every 30 ms
    static constexpr int inputHoldTimer = 1;  // 1000 ms after a new input maximum
    static constexpr int outputHoldTimer = 2; // 800 ms after a new output maximum

    static constexpr int needleFrameCount = 149;
    static constexpr int barFrameCount = 111;

    // The providers return dB; the reference bounds place the meter in the
    // panel's 1530 x 1124 reference space.
    // trimInValue: the "Trim In" parameter's value in dB (the bar shows the
    // input after it); null reads as 0 dB. The meter reads it, never writes it.
    IOMeter (const std::atomic<float>* trimInValue, LevelProvider vuInput, LevelProvider peakInput,
             LevelProvider vuOutput, LevelProvider peakOutput, float referenceX, float referenceY, float referenceWidth,
             float referenceHeight);
    ~IOMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback (int timerID) override;

    // 0 VU face, 2 peak face; a change sets both holds back to -60.
    void setMode (int newMode);
    int getMode() const noexcept { return mode; }

    // The VU-speed knob's value, -100 (slowest) to 100 (fastest).
    void setVuSpeed (float speed);
    float getVuSpeed() const noexcept { return vuSpeed; }
    float getAttackTime() const noexcept { return attackTime; }
    float getReleaseTime() const noexcept { return releaseTime; }

    //==============================================================================
    // What the last meter tick computed (and what paint draws).
    float getInputLevel() const noexcept { return inputLevel; }
    float getOutputLevel() const noexcept { return outputLevel; }
    float getInputHold() const noexcept { return inputHold.getCurrentValue(); }
    float getOutputHold() const noexcept { return outputHold.getCurrentValue(); }
    bool isInputHoldReleased() const noexcept { return inputHoldReleased; }
    bool isOutputHoldReleased() const noexcept { return outputHoldReleased; }
    float getInputNeedleDb() const noexcept { return inputNeedleDb; }
    float getOutputNeedleDb() const noexcept { return outputNeedleDb; }
    int getInputNeedleFrame() const noexcept { return inputNeedleFrame; }
    int getOutputNeedleFrame() const noexcept { return outputNeedleFrame; }
    int getBarFrame() const noexcept { return barFrame; }

    juce::Rectangle<float> getNeedleBounds() const noexcept { return needleBounds; }
    juce::Rectangle<float> getBarBounds() const noexcept { return barBounds; }
    juce::Rectangle<int> getInputReadoutBounds() const noexcept;
    juce::Rectangle<int> getOutputReadoutBounds() const noexcept;

    // What the last tick asked to repaint: the parts whose drawing changed
    // since the tick before (empty for a meter at rest).
    const juce::RectangleList<int>& getLastTickRepaint() const noexcept { return lastTickRepaint; }

    // The read-out text of a hold value and its colour.
    static juce::String readoutText (float holdDb);
    static juce::Colour readoutColour (float holdDb);

private:
    using Hold = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void followHold (Hold& hold, float level, bool& released, int holdTimer, int holdMs);
    void stepBallistics();
    void updateFrames();
    float needleProportion (float needleDb, float rangeStart, float rangeEnd) const;
    juce::Rectangle<int> readoutBounds (float referenceLeft) const noexcept;
    void repaintChanges();
    std::array<bool, 2> rememberDrawnState(); // which read-outs changed
    void layoutReadouts();
    juce::Font readoutFont() const;

    const std::atomic<float>* trimInValue;
    float vuSpeed = 0.0f;
    float attackTime = 0.5f, releaseTime = 0.7f;
    LevelProvider vuInputLevel, vuOutputLevel, peakInputLevel, peakOutputLevel;
    int mode = vuFace;
    float inputLevel = -100.0f, outputLevel = -100.0f;
    juce::Array<juce::Image> blackNeedleFrames, redNeedleFrames;
    Hold inputHold, outputHold;
    int meterRate = 44100;
    bool inputHoldReleased = true, outputHoldReleased = true;
    float inputRangeStart = -60.0f, inputRangeEnd = 0.0f;
    float outputRangeStart = -60.0f, outputRangeEnd = 0.0f;
    juce::Rectangle<float> needleBounds;
    int needleFrames = needleFrameCount;
    juce::Array<juce::Image> vuBarFrames, peakBarFrames;
    juce::Rectangle<float> barBounds;
    int barFrames = barFrameCount;
    MeterBallisticsFilter inputNeedleFilter, outputNeedleFilter;
    float referenceX, referenceY, referenceWidth, referenceHeight;

    // The needle values and frames of the last tick.
    float inputNeedleDb = -100.0f, outputNeedleDb = -100.0f;
    int inputNeedleFrame = 0, outputNeedleFrame = 0, barFrame = 0;

    // What is on screen: the frames and read-outs of the last tick that
    // repainted them, so that the next tick repaints only what differs.
    FrameChanges blackNeedleChanges, redNeedleChanges, vuBarChanges, peakBarChanges;
    int drawnInputFrame = 0, drawnOutputFrame = 0, drawnBarFrame = 0;
    MeterReadout readouts[2];
    juce::RectangleList<int> lastTickRepaint;

    // The frames resampled to the current size.
    ScaledFrames blackNeedleScaled { blackNeedleFrames }, redNeedleScaled { redNeedleFrames },
        vuBarScaled { vuBarFrames }, peakBarScaled { peakBarFrames };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOMeter)
};
