#pragma once

#include "Canvas.h"

namespace art
{
    // Top-bar buttons, lever switches, the pilot lamp and the unused button strips.
    Outputs renderSwitches();
}
