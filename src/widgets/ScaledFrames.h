#pragma once

#include <JuceHeader.h>
#include <vector>

// The frames of an image strip as they are drawn stretched into one area of
// a component: each frame is resampled once, on first use after the area
// changed, and then copied, so painting a meter never resamples the strip.
// A frame drawn at its own size on whole pixels is drawn as it is. Frames
// are cropped to their visible pixels, and only the frames used last are
// kept within a budget of pixels, so a large window does not hold a copy of
// every strip.
class ScaledFrames
{
public:
    static constexpr int maxKeptPixels = 1 << 20; // 4 MB of ARGB per strip

    // Keeps a reference to the frames, which may be filled in later.
    explicit ScaledFrames (const juce::Array<juce::Image>& frames);

    // The area the frames are stretched into, in the component's pixels.
    void setArea (juce::Rectangle<float> newArea);

    // Draws the frame as Graphics::drawImage would stretch it into the area;
    // an index beyond the frames or a null frame draws nothing.
    void draw (juce::Graphics& g, int index);

    int getNumKept() const noexcept;
    int getKeptPixels() const noexcept { return keptPixels; }

private:
    struct Scaled
    {
        juce::Image image;
        juce::Point<int> origin;
        juce::uint32 lastUse = 0;
    };

    const Scaled& scaled (int index);

    const juce::Array<juce::Image>& frames;
    juce::Rectangle<float> area;
    bool asIs = false;
    std::vector<Scaled> cache;
    std::vector<juce::Rectangle<int>> visible; // per frame, found once
    std::vector<bool> visibleKnown;
    juce::uint32 uses = 0;
    int keptPixels = 0;
};
