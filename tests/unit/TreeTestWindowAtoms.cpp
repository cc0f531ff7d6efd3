// Kept apart from the tests: it needs JUCE's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace TreeTest
{
    void ensureWindowManagerAtoms()
    {
        // The connection and the cached atoms both belong to this singleton; with no X display
        // there is nothing to update.
        auto* windowSystem = juce::XWindowSystem::getInstance();
        auto* display = windowSystem->getDisplay();
        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            juce::XWindowSystemUtilities::Atoms::getCreating (display, name);

        // The cast lets the cached set be replaced in place. It must follow the loop, since the
        // constructor finds only atoms that already exist.
        const_cast<juce::XWindowSystemUtilities::Atoms&> (windowSystem->getAtoms()) =
            juce::XWindowSystemUtilities::Atoms (display);
    }
}
