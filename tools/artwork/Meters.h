#pragma once

#include "Canvas.h"

namespace art
{
    // VU needles (text-free; safe on a worker thread).
    Outputs renderNeedleStrips();

    // IO bars, gain-reduction lamp columns, the read-out field and the logo.
    Outputs renderMeterParts();

    // The maker's emblem, drawn into a square of the given size.
    void drawEmblem (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour ink);
}
