// The test display is a bare X server without a window manager, so the window-manager atoms do not
// exist yet. The framework only looks them up (it never creates them) and then sets or reads a property
// named by the missing atom, which the X server rejects; outside a standalone application nothing
// catches that error and Xlib ends the process. Creating the atoms before the framework starts, on a
// connection kept open so the server does not reset and forget them, gives the suites that put a
// component on the desktop the server any window manager would have left behind.

#include "OpenDisplay.h"

#include <dlfcn.h>

#include <initializer_list>

namespace
{

struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*)(const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        auto flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
        if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
            return;

        display = testDisplay::openPatiently (openDisplay, "window-manager atoms");
        if (display == nullptr)
            return; // said why; the suites that need the display skip or fail on their own

        // The atoms the framework looks up once, when it opens the display.
        for (const char* name :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            internAtom (display, name, 0);
        flush (display);
    }

    // The connection stays open for the life of the process; held here, it is not a leak.
    void* display = nullptr;
};

const WindowManagerAtoms windowManagerAtoms;

} // namespace
