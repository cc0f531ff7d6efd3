/*
 * Presents the favourites as a leaf node: the constructor hands a fixed path and the callback to
 * the base class, and the overrides decline children, drags and drops with constant answers.
 */
#include "browser/FavoritesTreeItem.h"
#include "JuceCompat.h"
#include "processor/PlatformPaths.h"

FavoritesTreeItem::FavoritesTreeItem (std::function<void (const juce::File&)> callback)
    : MTreeViewItem (getFavoritesPath(), std::move (callback))
{
}

// Called for the base class's constructor argument, before any member exists, so it must stay
// static.
juce::File FavoritesTreeItem::getFavoritesPath()
{
    return PlatformPaths::getProductDocumentsFolder().getChildFile ("Presets/FAV");
}

bool FavoritesTreeItem::mightContainSubItems() { return false; }

juce::var FavoritesTreeItem::getDragSourceDescription() { return {}; }

bool FavoritesTreeItem::isInterestedInFileDrag (const juce::StringArray&) { return false; }

void FavoritesTreeItem::filesDropped (const juce::StringArray&, int) {}

bool FavoritesTreeItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) { return false; }

void FavoritesTreeItem::itemDropped (const juce::DragAndDropTarget::SourceDetails&, int) {}

juce::String FavoritesTreeItem::getUniqueName() const { return "virtual:FAVORITES"; }

void FavoritesTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (0xffffff00));
    // The typed null pointer selects the typeface overload, which then falls back to the default
    // font; a 20-pixel row gives height 16.
    g.setFont (compat::makeFont (juce::Typeface::Ptr(), 0.8f * (float) height));
    // The text starts at 12 % of the width but its box keeps the full width.
    const juce::Rectangle<float> box ((float) (int) (0.12f * (float) width), 0.0f, (float) juce::jmax (width, 0),
                                      (float) height);
    // At width 200 the box spans 24 to 224, so an ellipsis is fitted to 224, not to the row's
    // edge.
    g.drawText ("Favorites", box, juce::Justification::centredLeft, true);
}
