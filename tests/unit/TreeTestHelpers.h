#pragma once

// Shared pieces of the browser tree tests: a message-loop pump, an item that
// keeps the children a test gives it (no disk), and a folder fixture.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "browser/MTreeView.h"
#include "browser/MTreeViewItem.h"

namespace TreeTest
{
    inline void pump (int milliseconds = 30)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // A bare Xvfb runs no window manager, so the window-manager atoms JUCE
    // only looks up (never creates) are missing and the first window put on
    // the desktop fails with BadAtom. Creates them and lets JUCE read them again.
    void ensureWindowManagerAtoms();

    // An item with a name and children set by the test; opening it reads no
    // disk. It accepts drops and records where they land.
    struct FixedItem : public MTreeViewItem
    {
        explicit FixedItem (const juce::String& itemName, bool interested = true)
            : MTreeViewItem (juce::File ("/fixed/" + itemName), nullptr), name (itemName), acceptsDrops (interested)
        {
        }

        bool mightContainSubItems() override { return getNumSubItems() > 0; }
        void itemOpennessChanged (bool) override {}
        juce::var getDragSourceDescription() override { return dragDescription; }
        bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return acceptsDrops; }
        void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int index) override
        {
            ++drops;
            lastDropIndex = index;
        }

        FixedItem* add (const juce::String& childName, bool interested = true)
        {
            auto* child = new FixedItem (childName, interested);
            addSubItem (child);
            return child;
        }

        juce::String name;
        bool acceptsDrops;
        juce::var dragDescription { "drag" };
        int drops = 0, lastDropIndex = -1;
    };

    // A fresh folder below the fake home for one test.
    class FolderFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = TestEnvironment::getHome().getChildFile ("TreeTest");
            root.deleteRecursively();
            ASSERT_TRUE (root.createDirectory());
        }

        void TearDown() override { root.deleteRecursively(); }

        juce::File makeFolder (const juce::String& relative)
        {
            auto f = root.getChildFile (relative);
            EXPECT_TRUE (f.createDirectory());
            return f;
        }

        static juce::StringArray childNames (const MTreeViewItem& item)
        {
            juce::StringArray names;
            for (int i = 0; i < item.getNumSubItems(); ++i)
                names.add (item.getSubItem (i)->getFolder().getFileName());
            return names;
        }

        juce::File root;
    };
}
