#pragma once

// What the host tests share: the built bundle loaded as a DAW loads it, the
// message loop run for a while, and the host's window around an open editor.

#include <gtest/gtest.h>

#include <JuceHeader.h>

#include "MessageLoopWait.h"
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

    // The plug-in's editor handles its X events and timers on this message
    // loop: every check of what it does waits for the outcome, up to a deadline.
    template <typename Predicate>
    bool pumpUntil (Predicate&& done, int timeoutMs = MessageLoopWait::defaultTimeoutMs)
    {
        return MessageLoopWait::until (std::forward<Predicate> (done), timeoutMs);
    }

    inline bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    inline int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++n;
        return n;
    }

    // What the X server shows in an area once it satisfies the test and stays
    // the same over two grabs (a repaint in progress is not taken); an invalid
    // image when that does not happen before the deadline.
    template <typename Predicate>
    juce::Image grabWhen (XTestInput& input, juce::Rectangle<int> area, Predicate&& wanted,
                          int timeoutMs = MessageLoopWait::defaultTimeoutMs)
    {
        juce::Image last, result;
        pumpUntil (
            [&]
            {
                auto now = input.grab (area);
                if (samePixels (now, last) && wanted (now))
                    result = now;
                last = now;
                return result.isValid();
            },
            timeoutMs);
        return result;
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

        // Opens the editor and waits until the X server shows it drawn: mapped,
        // not one flat colour, and the same over two grabs.
        void open (juce::Point<int> at = { 0, 0 })
        {
            window = std::make_unique<EditorWindow> (*plugin, at);
            ASSERT_NE (window->editor, nullptr);
            ASSERT_TRUE (pumpUntil ([&] { return input.isViewable (*window); })) << "the editor was never mapped";
            const auto drawn = grabWhen (input, window->editor->getScreenBounds(),
                                         [] (const juce::Image& image)
                                         {
                                             const auto first = image.getPixelAt (0, 0);
                                             for (int y = 0; y < image.getHeight(); y += 7)
                                                 for (int x = 0; x < image.getWidth(); x += 7)
                                                     if (image.getPixelAt (x, y) != first)
                                                         return true;
                                             return false;
                                         });
            ASSERT_TRUE (drawn.isValid()) << "the editor was never drawn";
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
