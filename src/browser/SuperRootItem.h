#pragma once

#include <JuceHeader.h>

#include "browser/MTreeViewItem.h"

// The invisible root of the browser's tree. Its children (the favourites node
// and the presets folder) are added by the browser; opening it reads no disk.
class SuperRootItem : public MTreeViewItem
{
public:
    SuperRootItem();
    ~SuperRootItem() override = default;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    void paintItem (juce::Graphics& g, int width, int height) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperRootItem)
};
