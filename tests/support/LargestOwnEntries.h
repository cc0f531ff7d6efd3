#pragma once

#include <JuceHeader.h>
#include <utility>

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "processor/StateBytes.h"

// Every entry this plug-in sets in a state, at the largest value it may give
// it, as an editor and a host would set them: a parameter text as long as a
// float's, a window size with many digits, the per-instance properties, a
// preset path as long as a path may be in characters escaped to six bytes,
// and a full note in characters escaped to ten. For the unit tests and the
// fuzz targets alike.
namespace LargestOwnEntries
{
    inline juce::String presetName() { return juce::String::repeatedString ("\"", 4096); }

    inline juce::String note()
    {
        return juce::String::repeatedString (juce::String::charToString (0x10ffff), StateBytes::longestTypedNote);
    }

    inline void set (PluginProcessor& p)
    {
        for (const auto& [id, plain] : { std::pair<juce::String, float> { qx_k417_inout_s, -12.34f },
                                         std::pair<juce::String, float> { qx_k417_drvamt_s, 33.33f } })
        {
            if (auto* param = p.getValueTreeState().getParameter (id))
                param->setValueNotifyingHost (param->convertTo0to1 (plain));
        }

        p.setIoMeterMode (2);
        p.setVuSpeed (-100);
        p.setStateChildValue ("1.0.12", qx_k417_version, extraTypeName);
        p.setStateChildValue (1, qx_k417_reddotstate, extraTypeName);
        p.setStateChildValue (1234.5678901234567, qx_k417_wwidth, extraTypeName);
        p.setStateChildValue (-987.65432109876543, qx_k417_wheight, extraTypeName);
        p.setStateChildValue (-2147483647, "qx_k417_glbl_btn", extraTypeName);
        p.setStateChildValue (presetName(), "qx_k417_presetname", extraTypeName);
        p.setStateChildValue (note(), qx_k417_presetnote, extraTypeName);
    }
}
