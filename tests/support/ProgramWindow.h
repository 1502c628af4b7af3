#pragma once

// Finding the window of a program a test started, on a display other tests' programs share. Include
// after Xlib's headers.
#include <string>
#include <sys/types.h>

namespace programWindow
{
// Windows of other programs may go away while the tree is read; such errors must not end the test (the
// default handler exits, leaving the program under test running).
inline int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}

inline long windowPid (Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False,
                            XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr)
    {
        if (format == 32 && count == 1)
            pid = *reinterpret_cast<long*> (data);
        XFree (data);
    }
    return pid;
}

// The viewable window below `parent` with this title that the given process owns, or 0.
inline Window find (Display* display, Window parent, const std::string& title, pid_t owner)
{
    Window rootReturn, parentReturn, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree (display, parent, &rootReturn, &parentReturn, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
    {
        // The title is UTF-8 text, which XFetchName does not return; read the property's bytes.
        XTextProperty name{};
        if (XGetWMName (display, children[i], &name) && name.value != nullptr)
        {
            XWindowAttributes attributes;
            if (title == reinterpret_cast<const char*> (name.value) &&
                windowPid (display, children[i]) == owner &&
                XGetWindowAttributes (display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree (name.value);
        }
        if (found == 0)
            found = find (display, children[i], title, owner);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace programWindow
