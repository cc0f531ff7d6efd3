/*
 * Decodes embedded images and slices vertical strips into equally tall frames that share the
 * strip's pixels.
 */
#include "widgets/ImageStrip.h"

juce::Image ImageStrip::load (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Array<juce::Image> ImageStrip::cut (const juce::Image& strip, int frameCount)
{
    juce::Array<juce::Image> frames;
    if (frameCount <= 0)
        return frames;

    // A height of 100 over 3 frames gives 33, so the last row goes unused; fewer rows than frames
    // gives 0 and so null frames.
    const int frameHeight = strip.isValid() ? strip.getHeight() / frameCount : 0;
    for (int i = 0; i < frameCount; ++i)
    {
        if (frameHeight > 0)
            frames.add (strip.getClippedImage ({ 0, i * frameHeight, strip.getWidth(), frameHeight }));
        else
            frames.add (juce::Image());
    }
    return frames;
}
