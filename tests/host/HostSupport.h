#pragma once

// What the host tests share: the built bundle loaded as a DAW loads it, the
// message loop run for a while, and the host's window around an open editor.

#include <gtest/gtest.h>

#include <JuceHeader.h>

#include "XTestInput.h"

namespace HostSupport
{
    inline juce::File bundle()
    {
        // The binary sits in <bundle>/Contents/x86_64-linux.
        return juce::File (K417_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    }

    inline std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        if (found.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], rate, block, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    inline void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    template <typename Predicate>
    bool pumpUntil (Predicate done, int timeoutMs = 3000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pump (20);
        }
        return true;
    }

    // The host's side of an open editor: a top-level window at a point of the
    // screen holding the plug-in's view.
    class EditorWindow : public juce::Component
    {
    public:
        explicit EditorWindow (juce::AudioPluginInstance& p, juce::Point<int> at = {}) : plugin (p)
        {
            editor.reset (plugin.createEditorIfNeeded());
            if (editor == nullptr)
                return;
            addAndMakeVisible (*editor);
            setSize (editor->getWidth(), editor->getHeight());
            setTopLeftPosition (at);
            addToDesktop (0);
            setVisible (true);
            toFront (false);
        }

        ~EditorWindow() override
        {
            if (editor != nullptr)
                plugin.editorBeingDeleted (editor.get());
            editor.reset();
        }

        void childBoundsChanged (juce::Component* child) override
        {
            if (child == editor.get())
                setSize (editor->getWidth(), editor->getHeight());
        }

        juce::AudioPluginInstance& plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    // A loaded and prepared instance, its editor in a host window once open()
    // is called, and the X pointer and keys to drive it.
    class EditorFixture : public ::testing::Test
    {
    protected:
        explicit EditorFixture (XTestInput::Settle settle) : input (settle) {}

        void SetUp() override
        {
            ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
            ASSERT_TRUE (input.ok()) << "no X display with the XTest extension";
            plugin = load();
            ASSERT_NE (plugin, nullptr);
            plugin->prepareToPlay (48000.0, 512);
        }

        void TearDown() override
        {
            if (window != nullptr)
            {
                window.reset();
                // The plug-in's image cache keeps the panel's strips for a few
                // seconds after the editor closes; unloading the library
                // before its timer has let them go trips a JUCE assertion.
                pump (7500);
            }
            if (plugin != nullptr)
                plugin->releaseResources();
            plugin.reset();
        }

        void open (juce::Point<int> at = { 0, 0 })
        {
            window = std::make_unique<EditorWindow> (*plugin, at);
            ASSERT_NE (window->editor, nullptr);
            pump (500);
        }

        XTestInput input;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<EditorWindow> window;
    };

    inline juce::File screenshotFolder()
    {
        auto dir = juce::File (K417_SCREENSHOT_DIR);
        dir.createDirectory();
        return dir;
    }

    inline bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }
}
