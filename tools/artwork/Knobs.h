#pragma once

#include "Canvas.h"

namespace art
{
    // The big knobs and the small knobs (text-free; safe on a worker thread).
    Outputs renderKnobStrips();

    // Slotted screws and trimmers.
    Outputs renderScrews();
}
