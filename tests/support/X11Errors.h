#pragma once

// A test process is no JUCE application, so JUCE leaves X error handling to
// it, and Xlib's default handler ends the process on the first error. Under
// Xvfb without a window manager the first top-level window gets one: JUCE
// sets properties on atoms that only a window manager creates. Hosts install
// their own handler; the tests install one that ignores errors, as JUCE does
// for its own applications.

#include <dlfcn.h>

namespace X11Errors
{
    inline void ignoreInThisProcess()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        void* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (lib == nullptr)
            lib = dlopen ("libX11.so.6", RTLD_NOW);
        if (lib == nullptr)
            return;

        if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
    }
}
