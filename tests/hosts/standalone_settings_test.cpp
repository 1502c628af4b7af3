// The standalone program started on settings files a user may be left with, in a real X window with a
// private HOME: a damaged file is set aside and the program opens as on its first start; a good one is
// read as before. Plain C++ and Xlib: the test does not link the code it tests.
// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "ChildProcess.h"
#include "HostileStateBlocks.h"
#include "ProgramWindow.h"
#include "StateBlockText.h"
#include "XCloseRequest.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
// default, so only this shows the setting was read) and a state block of its own.
std::string validSettings()
{
    const auto state = encodeFrameworkBase64 (
        hostileState::blockAround (hostileState::stateText (settingsSeed, settingsWeight)));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
           "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n"
           "  <VALUE name=\"filterState\" val=\"" +
           state +
           "\"/>\n"
           "  <VALUE name=\"windowX\" val=\"" +
           std::to_string (settingsX) + "\"/>\n  <VALUE name=\"windowY\" val=\"" +
           std::to_string (settingsY) + "\"/>\n</PROPERTIES>\n";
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
    bool exited()
    {
        if (pid > 0 && waitpid (pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid <= 0;
    }

    Display* display = nullptr;
    fs::path home;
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
