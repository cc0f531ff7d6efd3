#pragma once

#include <JuceHeader.h>

// Where the frames of an image strip differ from their neighbours, found once
// when the strip is cut. A meter that moves from one frame to another only
// needs to repaint the pixels that differ between them, which lie inside the
// union of the steps it passes through.
class FrameChanges
{
public:
    FrameChanges() = default;
    explicit FrameChanges (const juce::Array<juce::Image>& frames);

    // The area, in frame pixels, whose pixels can differ between the two
    // frames; empty when they are the same frame. Any frame that is null, or
    // of a size other than the first, makes the whole frame count as changed.
    juce::Rectangle<int> getChangedArea (int fromFrame, int toFrame) const;

    // The frame's size in pixels (that of the first valid frame).
    juce::Rectangle<int> getFrameBounds() const noexcept { return frameBounds; }

    // A changed area in frame pixels, as the component pixels it touches when
    // the frame is drawn stretched into the area; grown by the reach of the
    // resampling filter, so that everything a changed pixel feeds is included.
    juce::Rectangle<int> toComponent (juce::Rectangle<int> changed, juce::Rectangle<float> drawnArea) const;

private:
    juce::Rectangle<int> frameBounds;
    juce::Array<juce::Rectangle<int>> steps; // steps[i]: frame i against frame i + 1
};
