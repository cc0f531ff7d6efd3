#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>

#include "dsp/MeterBallisticsFilter.h"
#include "widgets/FrameChanges.h"
#include "widgets/MeterReadout.h"
#include "widgets/ScaledFrames.h"

// The compressor's gain reduction as two vertical lamp columns (left, and
// right for a stereo instance) with a hold read-out under each.
class GRMeter : public juce::Component, public juce::MultiTimer
{
public:
    // Returns the gain reduction in dB, 0 or a negative number.
    using ReductionProvider = std::function<float()>;

    // Timer ids.
    static constexpr int meterTimer = 0;     // every 30 ms
    static constexpr int leftHoldTimer = 1;  // 1000 ms after a new left maximum
    static constexpr int rightHoldTimer = 2; // 1000 ms after a new right maximum

    static constexpr int lampFrameCount = 17;

    // The reference bounds place the meter in the panel's 1530 x 1124 reference space.
    // channelCount: the instance's prepared channel count (one draws one column).
    using ChannelCountProvider = std::function<int()>;
    GRMeter (ChannelCountProvider channelCount, ReductionProvider left, ReductionProvider right, float referenceX,
             float referenceY, float referenceWidth, float referenceHeight);
    ~GRMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback (int timerID) override;

    //==============================================================================
    // What the last meter tick computed (and what paint draws).
    float getLeftDisplay() const noexcept { return leftDisplay; }
    float getRightDisplay() const noexcept { return rightDisplay; }
    float getLeftHold() const noexcept { return leftHold.getCurrentValue(); }
    float getRightHold() const noexcept { return rightHold.getCurrentValue(); }
    int getLeftFrame() const noexcept { return leftFrame; }
    int getRightFrame() const noexcept { return rightFrame; }

    juce::Rectangle<float> getLeftBarBounds() const noexcept { return leftBarBounds; }
    juce::Rectangle<float> getRightBarBounds() const noexcept { return rightBarBounds; }
    juce::Rectangle<int> getLeftReadoutBounds() const noexcept;
    juce::Rectangle<int> getRightReadoutBounds() const noexcept;

    // What the last tick asked to repaint: the parts whose drawing changed
    // since the tick before (empty for a meter at rest).
    const juce::RectangleList<int>& getLastTickRepaint() const noexcept { return lastTickRepaint; }

    // True when the processor runs one channel: no right column, no right read-out.
    bool isMono() const;

    // The read-out text of a hold value (truncated to one decimal) and its colour.
    static float readoutValue (float holdDb);
    static juce::String readoutText (float holdDb);
    static juce::Colour readoutColour (float holdDb);

private:
    using Hold = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void followChannel (const ReductionProvider& provider, float& display, float& holdInput, Hold& hold, bool& released,
                        int holdTimer);
    int stepBar (MeterBallisticsFilter& filter, float display) const;
    juce::Rectangle<int> readoutBounds (float referenceLeft) const noexcept;
    void drawReadout (juce::Graphics& g, int index) const;
    void repaintChanges();
    std::array<bool, 2> rememberDrawnState(); // which read-outs changed
    void layoutReadouts();
    juce::Font readoutFont() const;

    ChannelCountProvider channelCount;
    ReductionProvider leftProvider, rightProvider;
    float leftDisplay = 0.0f, rightDisplay = 0.0f;
    Hold leftHold, rightHold;
    int meterRate = 44100;
    bool leftHoldReleased = true, rightHoldReleased = true;
    float displayRangeStart = 0.0f, displayRangeEnd = 20.0f;
    float holdRangeStart = 0.0f, holdRangeEnd = 50.0f;
    juce::Array<juce::Image> leftFrames, rightFrames;
    juce::Rectangle<float> leftBarBounds, rightBarBounds;
    int frameCount = lampFrameCount;
    MeterBallisticsFilter leftBarFilter, rightBarFilter;
    float leftHoldInput = 0.0f, rightHoldInput = 0.0f;
    float referenceX, referenceY, referenceWidth, referenceHeight;

    // The lamp frames of the last tick.
    int leftFrame = 0, rightFrame = 0;

    // What is on screen: the frames and read-outs of the last tick that
    // repainted them, so that the next tick repaints only what differs.
    FrameChanges leftChanges, rightChanges;
    int drawnLeftFrame = 0, drawnRightFrame = 0;
    bool drawnMono = false;
    MeterReadout readouts[2];
    juce::RectangleList<int> lastTickRepaint;

    // The frames resampled to the current size.
    ScaledFrames leftScaled { leftFrames }, rightScaled { rightFrames };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GRMeter)
};
