/*
 * Rebuilds a tree node by emptying it and calling its openness callback directly, then selects and
 * scrolls to a folder. Both routes do nothing for an item without an owner view. The drop route
 * finds its folder again by path, since clearing discards the old sub-items; the import route
 * keeps using the item it was given.
 */
#include "browser/PresetTreeRefresh.h"
#include "browser/MTreeView.h"
#include "browser/MTreeViewItem.h"

void PresetTreeRefresh::refreshAfterDrop (MTreeViewItem& item, const juce::File& targetFolder)
{
    auto* view = item.getOwnerView();
    if (view == nullptr)
        return;

    juce::Component::SafePointer<MTreeView> safeView (view);
    const auto path = targetFolder.getFullPathName();

    // Captures no reference to item or targetFolder, as either may be gone when this runs.
    juce::MessageManager::callAsync (
        [safeView, path]
        {
            auto* v = safeView.getComponent();
            if (v == nullptr)
                return;

            juce::Component::SafePointer<juce::Component> parent (v->getParentComponent());

            auto* root = v->getRootItem();
            // With fewer than two children the rebuild is skipped, but the parent is still laid
            // out.
            if (root != nullptr && root->getNumSubItems() >= 2)
            {
                auto* presets = root->getSubItem (1);
                {
                    const MTreeViewItem::OpennessRestorer restorer (*presets);
                    presets->setOpen (true);
                    presets->clearSubItems();
                    // Called by hand because setOpen notifies only on a change, so an already open
                    // node would stay empty.
                    presets->itemOpennessChanged (true);
                    presets->treeHasChanged();

                    if (auto* found = presets->findFolderItem (juce::File (path)))
                    {
                        found->setOpen (true);
                        found->setSelected (true, true);
                        v->scrollToKeepItemVisible (found);
                    }
                }
            }

            if (auto* p = parent.getComponent())
                p->resized();
        });
}

void PresetTreeRefresh::refreshAfterImport (MTreeViewItem& item)
{
    auto* view = item.getOwnerView();
    if (view == nullptr)
        return;

    {
        // This scope ends the restorer before the later setOpen, which therefore has the last
        // word.
        const MTreeViewItem::OpennessRestorer restorer (item);
        item.setOpen (true);
        item.clearSubItems();
        item.itemOpennessChanged (true);
    }

    item.treeHasChanged();
    item.setOpen (true);
    item.setSelected (true, true);
    view->scrollToKeepItemVisible (&item);
}
