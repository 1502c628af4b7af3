// Starts the standalone program in a real X window with a private HOME, closes the window the way
// a window manager does when the user clicks its close button, and checks what the program left in
// its settings file: a Base64 state block that reads back as a valid state.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "AlsaConfiguration.h"
#include "OpenDisplay.h"
#include "ProgramWindow.h"
#include "XCloseRequest.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "StateBlockText.h"

namespace
{
using namespace std::chrono_literals;

bool waitForExit (pid_t pid, std::chrono::seconds limit, int& status)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (waitpid (pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for (50ms);
    }
    return false;
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int fail (const char* message)
{
    std::fprintf (stderr, "standalone: %s\n", message);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return fail ("usage: standalone_test <path to Quib>");

    XSetErrorHandler (programWindow::ignoreXErrors);
    Display* display = testDisplay::openPatiently (XOpenDisplay, "standalone");
    if (display == nullptr)
        return fail ("no X display (DISPLAY must name a running X server)");

    // A window manager interns these long before any program starts; the framework looks them up
    // once at start-up and only if they already exist, so make them exist as on a real desktop.
    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);

    char home[] = "/tmp/quib-standalone-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return fail ("cannot make a temporary HOME");

    // No audio devices: the test is about the window and the settings.
    const auto alsa = alsaConfiguration::write (home).string();
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv ("HOME", home, 1);
        setenv (alsaConfiguration::variable, alsa.c_str(), 1);
        execl (argv[1], argv[1], static_cast<char*> (nullptr));
        _exit (127);
    }

    // Whatever happens below, the program must not outlive the test.
    struct KillOnExit
    {
        pid_t pid;
        bool armed = true;
        ~KillOnExit()
        {
            if (armed)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }
    } guard{pid};

    // The window counts once it is mapped at the editor's size; the framework may map it small first.
    Window window = 0;
    XWindowAttributes attributes{};
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            guard.armed = false;
            return fail ("the program ended before its window appeared");
        }
        window = programWindow::find (display, DefaultRootWindow (display), "Quib", pid);
        if (window != 0 && XGetWindowAttributes (display, window, &attributes) && attributes.width >= 100 &&
            attributes.height >= 100)
            break;
        window = 0;
        std::this_thread::sleep_for (100ms);
    }
    if (window == 0)
        return fail ("no window named Quib large enough to hold the editor appeared");
    std::printf ("window %lx: %dx%d\n", window, attributes.width, attributes.height);

    // Let it run a moment, as a user would, before closing it.
    std::this_thread::sleep_for (1500ms);
    // Closing again if nothing happens, as a user would; a busy machine may be slow to react.
    int status = 0;
    bool exited = false;
    for (int attempt = 0; attempt < 6 && !exited; ++attempt)
    {
        sendCloseRequest (window, display);
        exited = waitForExit (pid, 5s, status);
    }
    if (!exited)
    {
        return fail ("the program did not quit after its window was closed");
    }
    guard.armed = false;
    if (!WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return fail ("the program did not exit cleanly");

    const auto settings = readFile (std::string (home) + "/.config/Quib.settings");
    if (settings.find ("<PROPERTIES>") == std::string::npos)
        return fail ("~/.config/Quib.settings is missing or not a properties file");

    const auto xml = xmlOfStateBlock (decodeFrameworkBase64 (propertyValue (settings, "filterState")));
    if (xml.find ("<STATE noiseSeed=\"") == std::string::npos ||
        xml.find ("<PARAM id=\"weight\" value=\"30.0\"/>") == std::string::npos)
        return fail ("filterState does not hold a valid state block");

    std::filesystem::remove_all (home);
    std::printf ("standalone: window came up, closed cleanly, state saved\n");
    XCloseDisplay (display);
    return 0;
}
