#pragma once

#include <JuceHeader.h>

// Embedded images and the cutting of image strips into frames.
//
// Images are decoded through JUCE's image cache, which is keyed by the
// resource's address: every look-and-feel that asks for the same resource
// gets the same decoded pixels for as long as any of them holds it.
// A strip holds its frames stacked vertically, frame 0 at the top; frames
// are views into the strip, not copies.
class ImageStrip
{
public:
    // The decoded image, or a null image when the data does not decode.
    static juce::Image load (const void* data, int size);

    // Frame i is the area (0, i * fh, width, fh) with fh = height / frameCount
    // in integer division. A null strip gives frameCount null frames, so that
    // frame indices stay valid and the drawing code simply skips them.
    static juce::Array<juce::Image> cut (const juce::Image& strip, int frameCount);

    ImageStrip() = delete;
};
