#pragma once

// Asks a top-level window to close the way a window manager does (WM_DELETE_WINDOW), from a connection
// other than the window owner's. Declared without Xlib's types, whose macros clash with the framework's
// names. `display` is an Xlib Display*; with none, a connection of its own is opened once and kept for
// the life of the program. Returns whether the request was sent.
bool sendCloseRequest (unsigned long window, void* display = nullptr);
