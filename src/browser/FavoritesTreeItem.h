#pragma once

#include <JuceHeader.h>

#include "browser/MTreeViewItem.h"

#include <functional>

// The favourites node at the top of the browser's tree, drawn as a yellow
// "Favorites" label. Selecting it reports the favourites path through the
// folder callback; the browser tells it from a real folder of that name by
// isFavoritesNode(), never by the path.
class FavoritesTreeItem : public MTreeViewItem
{
public:
    explicit FavoritesTreeItem (std::function<void (const juce::File&)> onFolderSelected);
    ~FavoritesTreeItem() override = default;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;

    bool isFavoritesNode() const override { return true; }

    // No folder: it is never dragged and takes no drops, also when a real
    // folder of its path exists.
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

    // The path that names the node: the folder FAV inside the presets folder.
    // Nothing creates it.
    static juce::File getFavoritesPath();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavoritesTreeItem)
};
