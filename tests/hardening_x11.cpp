// A second connection to the X server, as a window manager or a host has beside the plug-in's own: it
// asks a window to close the way a window manager does. Kept apart because Xlib's macros clash with
// the framework's names.
#include <X11/Xlib.h>

bool sendCloseRequest (unsigned long window)
{
    static Display* const display = XOpenDisplay (nullptr); // lives as long as the test program
    if (display == nullptr)
        return false;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const auto sent = XSendEvent (display, window, False, NoEventMask, &event) != 0;
    XFlush (display);
    return sent;
}
