// Cost of the browser's folder tree: building and laying out the fully open
// tree of a presets folder, and the rescan after a drop, for 200, 2,000 and
// 20,000 folders (depth up to 6, 10 presets per folder); and building it on
// 2,000 real folders that many symbolic links lead to.

#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include <unistd.h>

#include "browser/FavoritesTreeItem.h"
#include "browser/MTreeView.h"
#include "browser/MTreeViewItem.h"
#include "browser/SuperRootItem.h"

namespace
{
    // The name takes the time on the first call only, so later calls return the same folder and
    // main can delete it at the end.
    juce::File benchRoot()
    {
        static const juce::File root =
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("k417-tree-bench-" + juce::String (juce::Time::currentTimeMillis()));
        return root;
    }

    // Breadth first, eight sub-folders per folder, at most six levels deep.
    // The folders made, in the order they were made, go to madeFolders.
    juce::File makeHierarchyIn (const juce::File& presets, int numFolders, juce::Array<juce::File>& madeFolders)
    {
        presets.createDirectory();

        juce::Array<std::pair<juce::File, int>> queue;
        queue.add ({ presets, 0 });
        int created = 0;

        for (int head = 0; head < queue.size() && created < numFolders; ++head)
        {
            const auto [parent, depth] = queue[head];
            if (depth >= 6)
                continue;

            for (int i = 0; i < 8 && created < numFolders; ++i)
            {
                const auto folder = parent.getChildFile ("Folder " + juce::String (i + 1));
                folder.createDirectory();
                for (int p = 0; p < 10; ++p)
                    folder.getChildFile ("Preset " + juce::String (p) + ".K417Preset").create();
                queue.add ({ folder, depth + 1 });
                madeFolders.add (folder);
                ++created;
            }
        }

        return presets;
    }

    juce::File makeHierarchy (int numFolders)
    {
        static std::map<int, juce::File> made;
        if (auto it = made.find (numFolders); it != made.end())
            return it->second;

        juce::Array<juce::File> folders;
        made[numFolders] =
            makeHierarchyIn (benchRoot().getChildFile ("Presets" + juce::String (numFolders)), numFolders, folders);
        return made[numFolders];
    }

    void link (const juce::File& target, const juce::File& linkFile)
    {
        if (symlink (target.getFullPathName().toRawUTF8(), linkFile.getFullPathName().toRawUTF8()) != 0)
            std::abort();
    }

    // The hierarchy above with symbolic links added. Chain: every folder holds
    // two links ("Next A", "Next B") to the folder made after it, so the paths
    // through links double from one folder to the next. Fan-in: a folder
    // "Links" beside the others holds numLinks links, each to one of the
    // top-level folders in turn, so every real folder is reached through
    // numLinks / 8 links.
    enum class LinkPattern
    {
        chain,
        fanIn
    };

    juce::File makeLinkedHierarchy (int numFolders, LinkPattern pattern, int numLinks)
    {
        static std::map<std::tuple<int, LinkPattern, int>, juce::File> made;
        const auto key = std::make_tuple (numFolders, pattern, numLinks);
        if (auto it = made.find (key); it != made.end())
            return it->second;

        const auto name = juce::String (pattern == LinkPattern::chain ? "Chain" : "FanIn") + juce::String (numFolders)
            + "-" + juce::String (numLinks);
        juce::Array<juce::File> folders;
        const auto presets = makeHierarchyIn (benchRoot().getChildFile (name), numFolders, folders);

        if (pattern == LinkPattern::chain)
        {
            for (int i = 0; i + 1 < folders.size(); ++i)
            {
                link (folders[i + 1], folders[i].getChildFile ("Next A"));
                link (folders[i + 1], folders[i].getChildFile ("Next B"));
            }
        }
        else
        {
            const auto links = presets.getChildFile ("Links");
            links.createDirectory();
            for (int i = 0; i < numLinks; ++i)
                link (folders[i % 8], links.getChildFile ("Link " + juce::String (i + 1)));
        }

        made[key] = presets;
        return presets;
    }

    // Stands in for the browser: its layout sets every item's height and
    // width, as the browser's own does, then lays the view out.
    struct Browser : public juce::Component
    {
        explicit Browser (const juce::File& presets)
        {
            // setSize calls resized() at once, when the view has no root item yet; the null check
            // there covers this call.
            setSize (765, 281);
            addAndMakeVisible (view);
            view.setBounds (0, 20, 306, 233);
            view.setDefaultOpenness (true);
            view.setIndentSize (22);

            auto* superRoot = new SuperRootItem();
            superRoot->addSubItem (new FavoritesTreeItem (nullptr));
            presetsItem = new MTreeViewItem (presets, nullptr);
            superRoot->addSubItem (presetsItem);
            view.setRootItem (superRoot);
            view.setRootItemVisible (false);
            presetsItem->itemOpennessChanged (true);
        }

        // The root was made with new in the constructor; it has to go while the view member still
        // exists.
        ~Browser() override { view.deleteRootItem(); }

        void layOutItems (MTreeViewItem& item, int depth)
        {
            item.itemHeight = 21;
            // The 22 matches the view's indent size. The hidden root is depth 0, so the presets
            // item is 175 wide and its direct sub-folders 197.
            item.itemWidth = 153 + depth * 22;
            for (int i = 0; i < item.getNumSubItems(); ++i)
                layOutItems (*item.getSubItem (i), depth + 1);
        }

        void resized() override
        {
            ++layouts;
            if (auto* root = view.getRootItem())
                layOutItems (*root, 0);
            view.updateVisibleItems();
        }

        // The posted layout of the scan, delivered at once.
        void runPendingLayout() { resized(); }

        MTreeView view;
        MTreeViewItem* presetsItem = nullptr;
        int layouts = 0;
    };

    // Opening the browser: the tree built and laid out.
    void buildTreeOn (benchmark::State& state, const juce::File& presets)
    {
        int rows = 0;
        int items = 0;

        for (auto _ : state)
        {
            Browser browser (presets);
            browser.runPendingLayout();
            rows = browser.view.getNumRowsInTree();
            benchmark::DoNotOptimize (rows);

            state.PauseTiming();
            std::function<int (MTreeViewItem&)> count = [&count] (MTreeViewItem& item)
            {
                int n = 1;
                for (int i = 0; i < item.getNumSubItems(); ++i)
                    n += count (*item.getSubItem (i));
                return n;
            };
            items = count (*browser.view.getRootItem());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // drop the posted layout
            state.ResumeTiming();
        }

        state.counters["rows"] = rows;
        state.counters["items"] = items;
    }

    void BM_BuildAndLayOutTree (benchmark::State& state) { buildTreeOn (state, makeHierarchy ((int) state.range (0))); }

    void BM_BuildTreeLinkChain (benchmark::State& state)
    {
        buildTreeOn (state, makeLinkedHierarchy ((int) state.range (0), LinkPattern::chain, 0));
    }

    void BM_BuildTreeLinkFanIn (benchmark::State& state)
    {
        buildTreeOn (state, makeLinkedHierarchy ((int) state.range (0), LinkPattern::fanIn, (int) state.range (1)));
    }

    void BM_RescanAfterDrop (benchmark::State& state)
    {
        const auto presets = makeHierarchy ((int) state.range (0));
        Browser browser (presets);
        browser.runPendingLayout();
        browser.presetsItem->getSubItem (0)->setOpen (false); // some openness to keep

        for (auto _ : state)
        {
            {
                // The restorer has to exist before the sub items are cleared, and it ends with
                // this block: after the rescan, before the layout.
                MTreeViewItem::OpennessRestorer restorer (*browser.presetsItem);
                browser.presetsItem->setOpen (true);
                browser.presetsItem->clearSubItems();
                browser.presetsItem->itemOpennessChanged (true);
            }
            browser.runPendingLayout();

            state.PauseTiming();
            // Messages posted by the rescan are handled here, untimed, so that they do not add up
            // over the iterations.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            state.ResumeTiming();
        }

        state.counters["rows"] = browser.view.getNumRowsInTree();
    }

    void BM_ScrollToBottom (benchmark::State& state)
    {
        const auto presets = makeHierarchy ((int) state.range (0));
        Browser browser (presets);
        browser.runPendingLayout();
        auto* viewport = browser.view.getViewport();
        bool atTop = false;

        for (auto _ : state)
        {
            // The viewport limits the position to its scroll range, so asking for the full content
            // height lands on the last rows. Going back to 0 every other time keeps the view
            // moving; repeated scrolls to the bottom would change nothing after the first.
            viewport->setViewPosition (0, atTop ? 0 : viewport->getViewedComponent()->getHeight());
            atTop = ! atTop;
            browser.view.updateVisibleItems();
        }
    }
}

BENCHMARK (BM_BuildAndLayOutTree)
    ->ArgName ("folders")
    ->Arg (200)
    ->Arg (2000)
    ->Arg (20000)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK (BM_RescanAfterDrop)
    ->ArgName ("folders")
    ->Arg (200)
    ->Arg (2000)
    ->Arg (20000)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK (BM_BuildTreeLinkChain)
    ->ArgName ("folders")
    ->Arg (16)
    ->Arg (2000)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK (BM_BuildTreeLinkFanIn)
    ->ArgNames ({ "folders", "links" })
    ->Args ({ 2000, 8 })
    ->Args ({ 2000, 64 })
    ->Args ({ 2000, 512 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK (BM_ScrollToBottom)->ArgName ("folders")->Arg (200)->Arg (2000)->Arg (20000)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // Has to outlive the benchmarks: their components and the dispatch loop need JUCE's message
    // manager.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchRoot().deleteRecursively();
    return 0;
}
