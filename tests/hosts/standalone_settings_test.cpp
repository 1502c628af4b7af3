// The standalone program started on settings files a user may be left with, in a real X window with a
// private HOME: a damaged file is set aside and the program opens as on its first start; a good one is
// read as before. Stopped by the signals a desktop sends, it saves them as its close button does;
// started without an X display, it says so. Plain C++ and Xlib: the test does not link the code it
// tests.
// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "AlsaConfiguration.h"
#include "ChildProcess.h"
#include "HostileStateBlocks.h"
#include "ProgramWindow.h"
#include "StateBlockText.h"
#include "XCloseRequest.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous for a loaded machine under sanitizers; a file the framework's reader never returns from
// gives no window at all.
constexpr auto windowLimit = 30s;
// As long for quitting, which writes the settings.
constexpr auto quitLimit = 30s;

constexpr int settingsX = 321, settingsY = 187;
const std::string settingsWeight = "71.5";
const std::string settingsSeed = "424242";
const std::string olderSetAside = "bytes set aside on an earlier start";

std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile (const fs::path& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary) << bytes;
}

// A settings file as the program writes it, with a window position, input not muted (muted is the
// default, so only this shows the setting was read) and the given state in the framework's Base64 form.
std::string settingsWithState (const std::string& state)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
           "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n"
           "  <VALUE name=\"filterState\" val=\"" +
           state +
           "\"/>\n"
           "  <VALUE name=\"windowX\" val=\"" +
           std::to_string (settingsX) + "\"/>\n  <VALUE name=\"windowY\" val=\"" +
           std::to_string (settingsY) + "\"/>\n</PROPERTIES>\n";
}

std::string validState()
{
    return encodeFrameworkBase64 (
        hostileState::blockAround (hostileState::stateText (settingsSeed, settingsWeight)));
}

std::string validSettings()
{
    return settingsWithState (validState());
}

std::string deeplyNested (int levels)
{
    std::string text = "<PROPERTIES><VALUE name=\"audioSetup\">";
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text + "</VALUE></PROPERTIES>";
}

struct Damaged
{
    const char* name;
    std::string bytes;
};

// Names the case in the test's output rather than dumping its bytes.
void PrintTo (const Damaged& damaged, std::ostream* out)
{
    *out << damaged.name;
}

std::vector<Damaged> damagedSettings()
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const auto valid = validSettings();
    // The valid state: its byte count, then the dot and its characters.
    const auto state = validState();
    const auto dot = state.find ('.');
    const auto stateSize = std::stoul (state.substr (0, dot));
    auto outsideAlphabet = state;
    outsideAlphabet[dot + 20] = '/';
    return {
        {"InstructionWithoutTarget",
         header + "<PROPERTIES><?\?>6<VALUE name=\"shouldMuteInput\" val=\"1\"/></PROPERTIES>\n"},
        // Well-formed, but the framework's reader never returns from an instruction followed by text.
        {"InstructionFollowedByText", header + "<PROPERTIES><?pi x?>6<VALUE name=\"shouldMuteInput\" "
                                               "val=\"1\"/></PROPERTIES>\n"},
        // The device set-up is read again as XML by the framework, from the attribute's text.
        {"InstructionInDeviceSetup",
         header + "<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP&gt;&lt;?pi "
                  "x?&gt;6&lt;/DEVICESETUP&gt;\"/></PROPERTIES>\n"},
        {"Truncated", valid.substr (0, valid.size() / 2)},
        {"NestedDeep", header + deeplyNested (hostileState::deepLevels)},
        {"Latin1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<PROPERTIES><VALUE name=\"shouldMuteInput\" "
         "val=\"0\"/><VALUE name=\"lastStateFile\" val=\"/home/ren\xE9/bass.state\"/></PROPERTIES>\n"},
        // The framework's Base64 decoder allocates the byte count it reads before the dot, whatever it is.
        {"StateSizeNegative", settingsWithState ("-5.ABCD")},
        {"StateSizeBeyondInt", settingsWithState ("4000000000.")},
        {"StateSizeBeyondItsData", settingsWithState (std::to_string (stateSize + 1) + state.substr (dot))},
        // A character of the common Base64 alphabet, not of the framework's, which decodes it as another.
        {"StateCharacterOutsideAlphabet", settingsWithState (outsideAlphabet)},
    };
}

// The built program with a HOME of its own, killed if still running when the test ends.
class Standalone
{
public:
    Standalone()
    {
        XSetErrorHandler (programWindow::ignoreXErrors);
        display = XOpenDisplay (nullptr);
        if (display != nullptr)
        {
            // A window manager interns these long before any program starts; the framework only looks
            // them up, once at start-up, so make them exist as on a real desktop.
            XInternAtom (display, "WM_PROTOCOLS", False);
            XInternAtom (display, "WM_DELETE_WINDOW", False);
            XSync (display, False);
        }
        char pattern[] = "/tmp/quib-settings-XXXXXX";
        if (mkdtemp (pattern) != nullptr)
        {
            home = pattern;
            fs::create_directories (config());
            // No audio devices: these tests are about the window and the settings.
            alsa = alsaConfiguration::write (home).string();
        }
    }

    ~Standalone()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        if (!home.empty())
            fs::remove_all (home);
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool ready() const { return display != nullptr && !home.empty(); }
    fs::path config() const { return home / ".config"; }
    fs::path settings() const { return config() / "Quib.settings"; }
    fs::path setAside() const { return config() / "Quib.settings.bad"; }

    void start()
    {
        pid = fork();
        if (pid == 0)
        {
            endWithParent();
            setenv ("HOME", home.c_str(), 1);
            setenv (alsaConfiguration::variable, alsa.c_str(), 1);
            execl (QUIB_STANDALONE_PATH, QUIB_STANDALONE_PATH, static_cast<char*> (nullptr));
            _exit (127);
        }
    }

    // The program's window once it is mapped at the editor's size (the framework may map it small
    // first), or 0 when none came within the limit or the program ended.
    Window waitForWindow()
    {
        const auto end = std::chrono::steady_clock::now() + windowLimit;
        while (std::chrono::steady_clock::now() < end && !exited())
        {
            XWindowAttributes attributes{};
            const auto window = programWindow::find (display, DefaultRootWindow (display), "Quib", pid);
            if (window != 0 && XGetWindowAttributes (display, window, &attributes) &&
                attributes.width >= 100 && attributes.height >= 100)
                return window;
            std::this_thread::sleep_for (100ms);
        }
        return 0;
    }

    std::pair<int, int> positionOf (Window window)
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return {x, y};
    }

    // Moves the window as the user does, until the program has taken note of it there: at start-up it
    // may still be placing the window where the settings have it, undoing a move it had not yet seen.
    bool moveTo (Window window, int x, int y)
    {
        const auto end = std::chrono::steady_clock::now() + windowLimit;
        while (std::chrono::steady_clock::now() < end && !exited())
        {
            XMoveWindow (display, window, x, y);
            XSync (display, False);
            if (hasHandledEventsSoFar (window) && positionOf (window) == std::make_pair (x, y))
                return true;
        }
        return false;
    }

    // Sends the signal once, as a session manager or a terminal does; whether the program then ended
    // cleanly.
    bool signalAndExitCleanly (int signalNumber)
    {
        if (pid <= 0 || kill (pid, signalNumber) != 0)
            return false;
        const auto end = std::chrono::steady_clock::now() + quitLimit;
        while (std::chrono::steady_clock::now() < end && !exited())
            std::this_thread::sleep_for (50ms);
        return pid <= 0 && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    std::string howItEnded()
    {
        if (!exited())
            return "still running";
        return WIFSIGNALED (status) ? "ended by signal " + std::to_string (WTERMSIG (status))
                                    : "exited with status " + std::to_string (WEXITSTATUS (status));
    }

    // Closes the window as a window manager does, again if nothing happens, as a user would; whether
    // the program then ended cleanly.
    bool closeAndExitCleanly (Window window)
    {
        for (int attempt = 0; attempt < 6 && pid > 0; ++attempt)
        {
            sendCloseRequest (window, display);
            const auto end = std::chrono::steady_clock::now() + 5s;
            while (std::chrono::steady_clock::now() < end && !exited())
                std::this_thread::sleep_for (50ms);
        }
        return pid <= 0 && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

private:
    // Whether the program has handled every X event sent to it so far, and the server every request it
    // made meanwhile. It answers a selection request, even with no data, and the framework handles its
    // events in order; but only when its connection brings new data, so an event read while it was busy
    // painting waits for the next. A request that waits itself is sent again.
    bool hasHandledEventsSoFar (Window window)
    {
        const auto requestor =
            XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        XEvent request{};
        request.xselectionrequest.type = SelectionRequest;
        request.xselectionrequest.owner = window;
        request.xselectionrequest.requestor = requestor;
        request.xselectionrequest.selection = XA_PRIMARY;
        request.xselectionrequest.target = XA_STRING;
        request.xselectionrequest.property = XInternAtom (display, "QUIB_TEST_ANSWER", False);
        request.xselectionrequest.time = CurrentTime;

        bool answered = false;
        const auto end = std::chrono::steady_clock::now() + windowLimit;
        while (!answered && std::chrono::steady_clock::now() < end && !exited())
        {
            XSendEvent (display, window, False, NoEventMask, &request);
            XFlush (display);
            XEvent answer;
            for (int check = 0; check < 10 && !answered; ++check)
            {
                std::this_thread::sleep_for (20ms);
                answered = XCheckTypedWindowEvent (display, requestor, SelectionNotify, &answer);
            }
        }
        XDestroyWindow (display, requestor);
        XSync (display, False);
        return answered;
    }

    bool exited()
    {
        if (pid > 0 && waitpid (pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid <= 0;
    }

    Display* display = nullptr;
    fs::path home;
    std::string alsa;
    pid_t pid = -1;
    int status = 0;
};

class DamagedSettings : public ::testing::TestWithParam<Damaged>
{
};

TEST_P (DamagedSettings, AreSetAsideAndTheProgramStartsAfresh)
{
    Standalone program;
    ASSERT_TRUE (program.ready()) << "needs an X display and a temporary folder";
    const auto& damaged = GetParam().bytes;
    writeFile (program.settings(), damaged);
    writeFile (program.setAside(), olderSetAside);

    program.start();
    const auto window = program.waitForWindow();
    ASSERT_NE (window, 0u) << "no window";
    EXPECT_EQ (readFile (program.setAside()), damaged);

    ASSERT_TRUE (program.closeAndExitCleanly (window));
    const auto written = readFile (program.settings());
    EXPECT_NE (written.find ("<PROPERTIES>"), std::string::npos) << written;
    EXPECT_EQ (propertyValue (written, "shouldMuteInput"), "1") << "fresh settings mute the input";
}

INSTANTIATE_TEST_SUITE_P (StandaloneSettings, DamagedSettings, ::testing::ValuesIn (damagedSettings()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (StandaloneSettings, ValidSettingsAreReadAsBefore)
{
    Standalone program;
    ASSERT_TRUE (program.ready()) << "needs an X display and a temporary folder";
    writeFile (program.settings(), validSettings());
    writeFile (program.setAside(), olderSetAside);

    program.start();
    const auto window = program.waitForWindow();
    ASSERT_NE (window, 0u) << "no window";
    EXPECT_EQ (program.positionOf (window), std::make_pair (settingsX, settingsY));

    ASSERT_TRUE (program.closeAndExitCleanly (window));
    EXPECT_EQ (readFile (program.setAside()), olderSetAside);
    const auto written = readFile (program.settings());
    EXPECT_EQ (propertyValue (written, "shouldMuteInput"), "0");
    EXPECT_EQ (propertyValue (written, "windowX"), std::to_string (settingsX));
    EXPECT_EQ (propertyValue (written, "windowY"), std::to_string (settingsY));
    const auto state = xmlOfStateBlock (decodeFrameworkBase64 (propertyValue (written, "filterState")));
    EXPECT_NE (state.find ("<STATE noiseSeed=\"" + settingsSeed + "\""), std::string::npos) << state;
    EXPECT_NE (state.find ("<PARAM id=\"weight\" value=\"" + settingsWeight + "\"/>"), std::string::npos)
        << state;
}
} // namespace

namespace
{
struct Stop
{
    const char* name;
    int signalNumber; // 0 for the window's close button
};

void PrintTo (const Stop& stop, std::ostream* out)
{
    *out << stop.name;
}

class StoppedBy : public ::testing::TestWithParam<Stop>
{
};

TEST_P (StoppedBy, SavesTheStateAndTheWindowPositionAsTheCloseButtonDoes)
{
    Standalone program;
    ASSERT_TRUE (program.ready()) << "needs an X display and a temporary folder";
    // A state without a noise seed: the program draws one, so a saved state that holds one was written
    // when it stopped.
    writeFile (program.settings(), settingsWithState (encodeFrameworkBase64 (hostileState::blockAround (
                                       hostileState::header + "<STATE><PARAM id=\"weight\" value=\"" +
                                       settingsWeight + "\"/></STATE>"))));

    program.start();
    const auto window = program.waitForWindow();
    ASSERT_NE (window, 0u) << "no window";
    constexpr int movedX = 64, movedY = 48;
    ASSERT_TRUE (program.moveTo (window, movedX, movedY)) << "the program did not take note of the move";

    const auto signalNumber = GetParam().signalNumber;
    ASSERT_TRUE (signalNumber == 0 ? program.closeAndExitCleanly (window)
                                   : program.signalAndExitCleanly (signalNumber))
        << program.howItEnded();
    const auto written = readFile (program.settings());
    EXPECT_EQ (propertyValue (written, "windowX"), std::to_string (movedX)) << written;
    EXPECT_EQ (propertyValue (written, "windowY"), std::to_string (movedY)) << written;
    const auto state = xmlOfStateBlock (decodeFrameworkBase64 (propertyValue (written, "filterState")));
    EXPECT_NE (state.find ("<STATE noiseSeed=\""), std::string::npos) << state;
    EXPECT_NE (state.find ("<PARAM id=\"weight\" value=\"" + settingsWeight + "\"/>"), std::string::npos)
        << state;
}

INSTANTIATE_TEST_SUITE_P (StandaloneSettings, StoppedBy,
                          ::testing::Values (Stop{"CloseButton", 0}, Stop{"SIGTERM", SIGTERM},
                                             Stop{"SIGINT", SIGINT}, Stop{"SIGHUP", SIGHUP}),
                          [] (const auto& info) { return std::string (info.param.name); });

// A display number no server has taken: no X server's socket or lock file.
std::string unansweredDisplay()
{
    for (int number = 900;; ++number)
        if (!fs::exists ("/tmp/.X11-unix/X" + std::to_string (number)) &&
            !fs::exists ("/tmp/.X" + std::to_string (number) + "-lock"))
            return ":" + std::to_string (number);
}

struct NoDisplay
{
    const char* name;
    const char* display; // unset when null
    std::string message;
};

void PrintTo (const NoDisplay& noDisplay, std::ostream* out)
{
    *out << noDisplay.name;
}

std::vector<NoDisplay> noDisplays()
{
    static const auto unanswered = unansweredDisplay();
    const std::string cannot = "Quib: cannot open the X display ";
    return {
        {"Unset", nullptr, cannot + "(DISPLAY is not set)\n"},
        {"Empty", "", cannot + "(DISPLAY is not set)\n"},
        {"NoServer", unanswered.c_str(), cannot + "\"" + unanswered + "\"\n"},
    };
}

class WithoutDisplay : public ::testing::TestWithParam<NoDisplay>
{
};

TEST_P (WithoutDisplay, SaysWhyOnOneLineAndFails)
{
    char pattern[] = "/tmp/quib-no-display-XXXXXX";
    ASSERT_NE (mkdtemp (pattern), nullptr);
    const fs::path home = pattern;
    struct RemoveOnExit
    {
        fs::path path;
        ~RemoveOnExit() { fs::remove_all (path); }
    } removeHome{home};
    const auto alsa = alsaConfiguration::write (home).string();
    int errors[2];
    ASSERT_EQ (pipe2 (errors, O_CLOEXEC), 0);

    const auto* display = GetParam().display;
    const pid_t pid = fork();
    if (pid == 0)
    {
        endWithParent();
        dup2 (errors[1], STDERR_FILENO);
        setenv ("HOME", home.c_str(), 1);
        setenv (alsaConfiguration::variable, alsa.c_str(), 1);
        if (display == nullptr)
            unsetenv ("DISPLAY");
        else
            setenv ("DISPLAY", display, 1);
        execl (QUIB_STANDALONE_PATH, QUIB_STANDALONE_PATH, static_cast<char*> (nullptr));
        _exit (127);
    }
    close (errors[1]);

    // Everything it writes to standard error, until it ends; a program that opened a window instead
    // is stopped.
    std::string written;
    const auto end = std::chrono::steady_clock::now() + quitLimit;
    for (char buffer[256];;)
    {
        pollfd readable{errors[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() > end || poll (&readable, 1, 100) < 0)
        {
            kill (pid, SIGKILL);
            break;
        }
        if (readable.revents == 0)
            continue;
        const auto count = read (errors[0], buffer, sizeof (buffer));
        if (count <= 0)
            break;
        written.append (buffer, static_cast<size_t> (count));
    }
    close (errors[0]);
    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);

    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1)
        << (WIFSIGNALED (status) ? "ended by signal " + std::to_string (WTERMSIG (status))
                                 : "exited with status " + std::to_string (WEXITSTATUS (status)));
    EXPECT_EQ (written, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P (StandaloneStart, WithoutDisplay, ::testing::ValuesIn (noDisplays()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
