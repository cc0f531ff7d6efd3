#pragma once

#include "Canvas.h"

namespace art
{
    // The panel background, the mono overlay and the peak-face overlay.
    Outputs renderFaceplate();

    // The IO meter's printed face in its own 240 x 152 frame: the VU face or
    // the peak (dBFS) face. Shared by the background and the peak overlay.
    void drawMeterFace (juce::Graphics& g, bool peakFace);
}
