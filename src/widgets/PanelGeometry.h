#pragma once

// The main panel's reference layout (1530 x 1124 units, twice the 765 x 562
// design size). The printed faceplate must put its scales exactly where the
// panel puts its controls and hot spots, so both the artwork generator and
// the panel read the numbers from here. Plain C++ on purpose: the generator
// is built without the plug-in's JUCE configuration.

#include <array>
#include <cmath>

namespace PanelGeometry
{
    constexpr float referenceWidth = 1530.0f;
    constexpr float referenceHeight = 1124.0f;

    struct Rect
    {
        int x, y, w, h;

        constexpr int right() const noexcept { return x + w; }
        constexpr int bottom() const noexcept { return y + h; }
    };

    struct Point
    {
        float x, y;
    };

    // One hot spot of a knob's printed scale: clicking (x, y) sets the knob to value.
    struct HotSpot
    {
        float x, y, value;
    };

    // A hot spot's button is centred on its point.
    constexpr Rect hotSpotBounds (const HotSpot& h) noexcept { return { (int) h.x - 25, (int) h.y - 20, 50, 40 }; }

    //==========================================================================
    // Control bounds
    constexpr Rect presetManager { 235, 4, 765, 562 };
    constexpr Rect bypassButton { 7, 4, 62, 38 };
    constexpr Rect phaseButton { 72, 4, 60, 38 };
    constexpr Rect scExtButton { 135, 4, 58, 38 };
    constexpr Rect osSelector { 197, 4, 47, 38 };
    constexpr Rect noiseSelector { 256, 4, 89, 38 };
    constexpr Rect abSwitch { 894, 4, 96, 38 };
    constexpr Rect abCopyButton { 996, 4, 64, 38 };
    constexpr Rect modButton { 1093, 4, 65, 38 };
    constexpr Rect matchButton { 1214, 4, 89, 38 };
    constexpr Rect gmModeButton { 1309, 4, 120, 38 };

    // Placed by the editor and the preset bar from their own fractions;
    // repeated here so the faceplate can give them wells.
    constexpr Rect menuButton { 1461, 4, 62, 38 };
    constexpr Rect presetPrevious { 375, 4, 30, 38 };
    constexpr Rect presetName { 407, 4, 420, 38 };
    constexpr Rect presetNext { 828, 4, 30, 38 };

    constexpr Rect pilotLamp { 1110, 763, 186, 180 };
    constexpr Rect altDriveSwitch { 866, 577, 99, 100 };
    constexpr Rect heftHotSpot { 940, 590, 70, 40 };
    constexpr Rect normHotSpot { 820, 590, 70, 40 };
    constexpr Rect stockDriveSwitch { 1117, 688, 171, 161 };
    constexpr Rect driveHotSpot { 1255, 726, 70, 40 };
    constexpr Rect stockHotSpot { 1090, 726, 70, 40 };
    constexpr Rect scModeSwitch { 467, 893, 62, 79 };

    constexpr Rect releaseKnob { 191, 321, 276, 328 };
    constexpr Rect outputKnob { 780, 321, 276, 328 };
    constexpr Rect proWinKnob { 191, 649, 276, 328 };
    constexpr Rect ratioKnob { 474, 649, 299, 328 };
    constexpr Rect vthKnob { 780, 652, 278, 326 };
    constexpr Rect mixKnob { 711, 903, 74, 90 };
    constexpr Rect driveAmtKnob { 1250, 766, 74, 90 };
    constexpr Rect scKnob { 424, 885, 73, 110 };
    constexpr Rect vuSpeedKnob { 576, 508, 90, 100 };
    constexpr Rect linkKnob { 1164, 627, 76, 90 };
    constexpr Rect trimInKnob { 1073, 885, 108, 100 };
    constexpr Rect trimOutKnob { 1229, 885, 106, 100 };

    constexpr Rect ioMeter { 501, 323, 240, 152 };
    constexpr Rect grMeter { 1095, 254, 214, 371 };
    constexpr int grMeterMonoX = 1150;

    // Help bar strip along the bottom (the editor's 57.5, 515, 650, 41 design units).
    constexpr Rect helpBar { 115, 1030, 1300, 82 };

    //==========================================================================
    // Knob images that are smaller than their knob: image width and reference
    // height in layout units, and the pivot factors (the image is centred at
    // pivotX * width - width / 2 and pivotY * height - height / 2).
    struct KnobImageGeometry
    {
        float imageWidth, referenceHeight, pivotX, pivotY;
    };

    constexpr KnobImageGeometry mixImage { 37.0f, 90.0f, 1.0f, 0.5f };
    constexpr KnobImageGeometry driveAmtImage { 37.0f, 90.0f, 1.0f, 0.5f };
    constexpr KnobImageGeometry vuSpeedImage { 45.0f, 100.0f, 1.0f, 0.55f };
    constexpr KnobImageGeometry linkImage { 38.0f, 90.0f, 1.0f, 0.5f };
    constexpr KnobImageGeometry trimInImage { 54.0f, 100.0f, 1.0f, 0.5f };
    constexpr KnobImageGeometry trimOutImage { 53.0f, 100.0f, 1.0f, 0.5f };

    // Centre of a knob's hit circle, which is also the centre its pointer turns
    // around: (x + w / 2, y + 0.4 h) for the big knobs.
    constexpr Point bigKnobCentre (const Rect& r) noexcept
    {
        return { (float) r.x + (float) r.w * 0.5f, (float) r.y + (float) r.h * 0.4f };
    }

    //==========================================================================
    // Hot-spot rows on the printed scales, in entry order.
    constexpr std::array<HotSpot, 11> rlsHotspots { { { 270, 540, 40 },
                                                      { 235, 498, 76 },
                                                      { 222, 446, 112 },
                                                      { 235, 394, 148 },
                                                      { 273, 358, 184 },
                                                      { 325, 343, 220 },
                                                      { 378, 358, 256 },
                                                      { 416, 394, 292 },
                                                      { 431, 446, 328 },
                                                      { 418, 498, 364 },
                                                      { 380, 540, 400 } } };

    constexpr std::array<HotSpot, 11> outHotspots { { { 917, 561, -12 },
                                                      { 854, 539, -10 },
                                                      { 819, 498, -8 },
                                                      { 810, 445, -6 },
                                                      { 822, 396, -4 },
                                                      { 862, 359, -2 },
                                                      { 918, 343, 0 },
                                                      { 965, 358, 2 },
                                                      { 1004, 396, 4 },
                                                      { 1016, 444, 6 },
                                                      { 1006, 496, 8 } } };

    constexpr std::array<HotSpot, 6> pwinHotspots {
        { { 235, 725, 0 }, { 272, 690, 1 }, { 325, 674, 2 }, { 378, 688, 3 }, { 416, 725, 4 }, { 438, 775, 5 } }
    };

    constexpr std::array<HotSpot, 6> ratioHotspots {
        { { 524, 725, 0 }, { 564, 687, 1 }, { 622, 674, 2 }, { 676, 687, 3 }, { 719, 725, 4 }, { 748, 776, 5 } }
    };

    constexpr std::array<HotSpot, 8> vthHotspots { { { 853, 870, -25 },
                                                     { 815, 828, -20 },
                                                     { 807, 775, -15 },
                                                     { 823, 725, -10 },
                                                     { 865, 690, -5 },
                                                     { 918, 675, 0 },
                                                     { 966, 690, 5 },
                                                     { 1004, 725, 10 } } };

    // Angle of a hot spot seen from a knob centre, in radians clockwise from 12 o'clock.
    inline float angleTo (Point centre, const HotSpot& h) noexcept
    {
        return std::atan2 (h.x - centre.x, centre.y - h.y);
    }

    //==========================================================================
    // Meter maps.

    // VU face: (reading in VU dB, needle proportion) in rising order.
    struct ScalePoint
    {
        float db, proportion;
    };

    constexpr std::array<ScalePoint, 12> vuScaleTable { { { -20.0f, 0.0274f },
                                                          { -10.0f, 0.1341f },
                                                          { -7.0f, 0.2212f },
                                                          { -5.0f, 0.3121f },
                                                          { -4.0f, 0.3706f },
                                                          { -3.0f, 0.4187f },
                                                          { -2.0f, 0.4809f },
                                                          { -1.0f, 0.5609f },
                                                          { 0.0f, 0.6552f },
                                                          { 1.0f, 0.7692f },
                                                          { 2.0f, 0.8797f },
                                                          { 3.0f, 1.0f } } };

    // Peak (dBFS) face: -60 .. 0 dBFS onto the needle's travel.
    inline float peakFaceProportion (float dbfs) noexcept
    {
        const float v = dbfs < -60.0f ? -60.0f : (dbfs > 0.0f ? 0.0f : dbfs);
        return std::pow ((v + 60.0f) / 60.0f, 3.1f);
    }

    constexpr int vuNeedleFrames = 149; // frame k is proportion k / 148 of the arc
    constexpr int ioBarFrames = 111;    // frame k lights k of 110 segments
    constexpr int grLampFrames = 17;    // frame k lights k of 16 lamps

    // The needle's arc in a 240 x 152 needle frame: pivot below the face,
    // proportion 0 at -needleHalfAngle, proportion 1 at +needleHalfAngle.
    constexpr Point needlePivot { 120.0f, 270.0f };
    constexpr float needleHalfAngle = 0.43f;    // radians, about 24.6 degrees
    constexpr float needleScaleRadius = 232.0f; // the printed arc

    // The IO meter's bar sits at these fractions of the meter's bounds.
    constexpr float ioBarX = 0.17f, ioBarY = 0.31f, ioBarW = 0.66f, ioBarH = 0.24f;

    // Gain-reduction lamp columns (104 x 371 frames) in the reference layout;
    // each frame keeps a dark read-out window at (34..73, 288..308).
    constexpr Rect grColumnLeft { 1095, 253, 104, 371 };
    constexpr Rect grColumnRight { 1205, 253, 104, 371 };
    constexpr Rect grColumnMono { 1150, 253, 104, 371 };
    constexpr Rect grReadoutInFrame { 34, 288, 39, 20 };
    constexpr float grFullScaleDb = 20.0f;

    // Peak face artwork is drawn at (0, 0, 762, 490) of the reference layout.
    constexpr Rect meterOverlay { 0, 0, 762, 490 };
}
