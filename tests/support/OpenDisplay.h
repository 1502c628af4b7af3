#pragma once

// Opening the test display. A bare X server resets when its last client leaves and refuses the
// connections that come meanwhile, so one refused connection is tried again for a few seconds; one that
// still fails is said on standard error rather than left to a later, stranger failure. Takes the opening
// function (XOpenDisplay, or a pointer to it where Xlib is loaded at run time).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace testDisplay
{
template <typename Open> auto openPatiently (Open open, const char* who) -> decltype (open (nullptr))
{
    using namespace std::chrono_literals;
    const auto* name = std::getenv ("DISPLAY");
    const bool named = name != nullptr && *name != '\0';
    const auto end = std::chrono::steady_clock::now() + 5s;
    for (;;)
    {
        if (auto display = open (nullptr))
            return display;
        if (!named || std::chrono::steady_clock::now() > end)
            break;
        std::this_thread::sleep_for (100ms);
    }
    if (named)
        std::fprintf (stderr, "%s: cannot open the X display \"%s\"\n", who, name);
    else
        std::fprintf (stderr, "%s: cannot open the X display (DISPLAY is not set)\n", who);
    return nullptr;
}
} // namespace testDisplay
