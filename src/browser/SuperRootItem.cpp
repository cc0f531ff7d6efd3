#include "browser/SuperRootItem.h"

SuperRootItem::SuperRootItem() : MTreeViewItem (juce::File(), nullptr) {}

bool SuperRootItem::mightContainSubItems() { return true; }

juce::String SuperRootItem::getUniqueName() const { return "superRoot"; }

void SuperRootItem::itemOpennessChanged (bool)
{
    // Its children are the ones the browser adds: opening it reads no disk.
}

void SuperRootItem::paintItem (juce::Graphics&, int, int) {}
