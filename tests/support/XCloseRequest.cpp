// Kept apart from the framework's code because Xlib's macros clash with its names.
#include "XCloseRequest.h"

#include "OpenDisplay.h"

#include <X11/Xlib.h>

bool sendCloseRequest (unsigned long window, void* display)
{
    static Display* own = nullptr; // opened when first needed, kept as long as the program runs
    if (display == nullptr && own == nullptr)
        own = testDisplay::openPatiently (XOpenDisplay, "close request");
    auto* connection = display != nullptr ? static_cast<Display*> (display) : own;
    if (connection == nullptr)
        return false;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const auto sent = XSendEvent (connection, window, False, NoEventMask, &event) != 0;
    XFlush (connection);
    return sent;
}
