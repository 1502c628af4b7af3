// The standalone program started on settings files a user may be left with, in a real X window with a
// private HOME: a damaged file is set aside and the program opens as on its first start; a good one is
// read as before; one it can neither read nor set aside is left as it is and never read, and what is
// in the way of its settings is said on standard error. Stopped by the signals a desktop sends, alone
// or together, it saves them as its close button does; a second Ctrl-C ends it at once. Started
// without an X display, it says so. Plain C++ and Xlib: the test does not link the code it tests.
// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "AlsaConfiguration.h"
#include "ChildProcess.h"
#include "HostileStateBlocks.h"
#include "OpenDisplay.h"
#include "ProgramWindow.h"
#include "StateBlockText.h"
#include "XCloseRequest.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

// How ~/.config is made read-only for the program. A mode does not stop root, so a test that runs as
// root gives the program a private view of the file system in which the folder is mounted read-only,
// or, where it may not mount, runs it as an unprivileged user, as after a run under sudo.
enum class ReadOnlyBy
{
    notAtAll,
    mode,
    mount,
    user
};

constexpr uid_t unprivilegedUser = 65534;

// Done in the program's process between fork and exec (or in a probe of it); whether it could be.
bool enterReadOnly (ReadOnlyBy by, const char* folder)
{
    switch (by)
    {
    case ReadOnlyBy::mount:
        return unshare (CLONE_NEWNS) == 0 &&
               mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount (folder, folder, nullptr, MS_BIND, nullptr) == 0 &&
               mount (nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    case ReadOnlyBy::user:
        return setgroups (0, nullptr) == 0 && setgid (unprivilegedUser) == 0 &&
               setuid (unprivilegedUser) == 0;
    case ReadOnlyBy::notAtAll:
    case ReadOnlyBy::mode:
        return true;
    }
    return false;
}

// The built program with a HOME of its own, killed if still running when the test ends.
class Standalone
{
public:
    Standalone()
    {
        XSetErrorHandler (programWindow::ignoreXErrors);
        display = testDisplay::openPatiently (XOpenDisplay, "standalone settings");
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
        {
            // A read-only folder keeps a test that is not root from removing what is in it.
            std::error_code ignored;
            fs::permissions (config(), fs::perms::owner_all, fs::perm_options::add, ignored);
            fs::remove_all (home, ignored);
        }
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool ready() const { return display != nullptr && !home.empty(); }
    fs::path config() const { return home / ".config"; }
    fs::path settings() const { return config() / "Quib.settings"; }
    fs::path setAside() const { return config() / "Quib.settings.bad"; }
    fs::path errorsFile() const { return home / "errors.txt"; }

    // Makes ~/.config read-only for the program, with its mode and, when the test runs as root, in the
    // first way that keeps the program from writing there while it can still run. Why not, when none
    // does.
    std::string makeConfigReadOnly()
    {
        std::error_code error;
        fs::permissions (config(),
                         fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                         error);
        if (error)
            return "cannot change the mode of ~/.config: " + error.message();
        if (geteuid() != 0)
            return probeReadOnly (ReadOnlyBy::mode);
        std::string why;
        for (const auto by : {ReadOnlyBy::mount, ReadOnlyBy::user})
        {
            if (by == ReadOnlyBy::user && chown (home.c_str(), unprivilegedUser, unprivilegedUser) != 0)
                return why + "; cannot hand the test's HOME to an unprivileged user";
            const auto whyNot = probeReadOnly (by);
            if (whyNot.empty())
                return {};
            why += (why.empty() ? "" : "; ") + whyNot;
        }
        return why;
    }

    // What the program is told when it writes to the read-only ~/.config.
    std::string refusal() const { return std::strerror (refusalError); }

    // Its standard error is kept in errorsFile() when asked for, for the test to read.
    void start (bool keepErrors = false)
    {
        const int errors =
            keepErrors ? open (errorsFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
        // Built before fork: the child may only call what is safe after it.
        const auto configPath = config().string();
        pid = fork();
        if (pid == 0)
        {
            if (errors >= 0)
                dup2 (errors, STDERR_FILENO);
            // Before the parent's death signal is set: a change of user clears it.
            if (!enterReadOnly (readOnlyBy, configPath.c_str()))
                _exit (126);
            endWithParent();
            setenv ("HOME", home.c_str(), 1);
            setenv (alsaConfiguration::variable, alsa.c_str(), 1);
            execl (QUIB_STANDALONE_PATH, QUIB_STANDALONE_PATH, static_cast<char*> (nullptr));
            _exit (127);
        }
        if (errors >= 0)
            close (errors);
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

    // Sends the two signals this far apart, as a terminal and a session manager may; whether the
    // program then ended cleanly.
    bool signalTwiceAndExitCleanly (int first, int second, std::chrono::milliseconds apart)
    {
        if (pid <= 0 || kill (pid, first) != 0)
            return false;
        std::this_thread::sleep_for (apart);
        kill (pid, second);
        return waitForEnd() && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    // Sends SIGINT once the program has taken the one before, so the two are not merged into one
    // while the first still waits; whether the second ended it at once, as SIGINT does by default.
    bool interruptTwiceAndEndAtOnce()
    {
        if (pid <= 0 || kill (pid, SIGINT) != 0)
            return false;
        const auto end = std::chrono::steady_clock::now() + quitLimit;
        while (std::chrono::steady_clock::now() < end && !exited() && isPending (SIGINT))
            std::this_thread::sleep_for (100us);
        kill (pid, SIGINT);
        return waitForEnd() && WIFSIGNALED (status) && WTERMSIG (status) == SIGINT;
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

    // Runs the program's way into a read-only ~/.config in a child that then tries to write there and
    // to run the program. Why that way does not do, if it does not.
    std::string probeReadOnly (ReadOnlyBy by)
    {
        enum Outcome
        {
            cannotEnter = 200,
            cannotRun,
            couldWrite
        };
        const auto folder = config().string();
        const auto probe = (config() / "probe").string();
        const auto child = fork();
        if (child == 0)
        {
            if (!enterReadOnly (by, folder.c_str()))
                _exit (cannotEnter);
            if (access (QUIB_STANDALONE_PATH, X_OK) != 0)
                _exit (cannotRun);
            const int fd = open (probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            _exit (fd < 0 ? errno : couldWrite);
        }
        int outcome = 0;
        waitpid (child, &outcome, 0);
        std::error_code ignored;
        fs::remove (probe, ignored);
        const auto code = WIFEXITED (outcome) ? WEXITSTATUS (outcome) : -1;
        const std::string way = by == ReadOnlyBy::mount  ? "a read-only mount"
                                : by == ReadOnlyBy::user ? "an unprivileged user"
                                                         : "a read-only mode";
        if (code == cannotEnter)
            return way + " is not possible here";
        if (code == cannotRun)
            return way + " cannot run the program from where it was built";
        if (code <= 0 || code >= cannotEnter)
            return way + " does not keep the program from writing to ~/.config here";
        readOnlyBy = by;
        refusalError = code;
        return {};
    }

    bool waitForEnd()
    {
        const auto end = std::chrono::steady_clock::now() + quitLimit;
        while (std::chrono::steady_clock::now() < end && !exited())
            std::this_thread::sleep_for (10ms);
        return pid <= 0;
    }

    // Whether the signal was sent to the program and its handler has not yet run.
    bool isPending (int signalNumber) const
    {
        std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
        const auto bit = 1ull << (signalNumber - 1);
        for (std::string line; std::getline (status, line);)
            if ((line.rfind ("ShdPnd:", 0) == 0 || line.rfind ("SigPnd:", 0) == 0) &&
                (std::stoull (line.substr (7), nullptr, 16) & bit) != 0)
                return true;
        return false;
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
    ReadOnlyBy readOnlyBy = ReadOnlyBy::notAtAll;
    int refusalError = 0;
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

// Something a user may find at a settings path, made there and found again unchanged.
struct Thing
{
    enum class Kind
    {
        file,
        link,
        fifo,
        folder
    };
    Kind kind;
    std::string content; // a file's bytes, a link's target, the name of a file in a folder

    bool make (const fs::path& path) const
    {
        std::error_code error;
        switch (kind)
        {
        case Kind::file:
            writeFile (path, content);
            return fs::is_regular_file (path);
        case Kind::link:
            fs::create_symlink (content, path, error);
            return !error;
        case Kind::fifo:
            return mkfifo (path.c_str(), 0644) == 0;
        case Kind::folder:
            fs::create_directory (path, error);
            writeFile (path / content, content);
            return !error;
        }
        return false;
    }

    bool isAt (const fs::path& path) const
    {
        std::error_code error;
        const auto status = fs::symlink_status (path, error);
        switch (kind)
        {
        case Kind::file:
            return fs::is_regular_file (status) && readFile (path) == content;
        case Kind::link:
            return fs::is_symlink (status) && fs::read_symlink (path, error) == content;
        case Kind::fifo:
            return fs::is_fifo (status);
        case Kind::folder:
            return fs::is_directory (status) && readFile (path / content) == content;
        }
        return false;
    }
};

// The framework's reader takes a file whole, and a link to a device without end.
constexpr size_t beyondLargestSettings = (size_t{16} << 20) + 1;

struct SettingsEdge
{
    const char* name;
    Thing settings;
    bool readOnlyConfig;
    bool setAsideNameTakenByFolder;
    const char* keptAs; // its name in ~/.config after the run
    const char* why;    // as the program says it
};

void PrintTo (const SettingsEdge& edge, std::ostream* out)
{
    *out << edge.name;
}

std::vector<SettingsEdge> settingsEdges()
{
    using Kind = Thing::Kind;
    const Thing negativeSize{Kind::file, settingsWithState ("-5.ABCD")};
    const Thing sizeBeyondAnyInt{Kind::file, settingsWithState ("99999999999999999999.AAAA")};
    const Thing nestedDeep{Kind::file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                                           deeplyNested (hostileState::deepLevels)};
    const Thing zeros{Kind::link, "/dev/zero"};
    const Thing fifo{Kind::fifo, {}};
    const Thing folder{Kind::folder, "notes.txt"};
    const Thing oversized{Kind::file, validSettings() + std::string (beyondLargestSettings, '\n')};
    const char* undecodable = "its saved state cannot be decoded";
    const char* notSettings = "it is not a settings file the program can read";
    const char* notPlain = "it is not a plain file";
    return {
        {"ReadOnlyConfigStateSizeNegative", negativeSize, true, false, "Quib.settings", undecodable},
        {"ReadOnlyConfigStateSizeBeyondAnyInt", sizeBeyondAnyInt, true, false, "Quib.settings", undecodable},
        {"ReadOnlyConfigNestedDeep", nestedDeep, true, false, "Quib.settings", notSettings},
        {"ReadOnlyConfigLinkToDevZero", zeros, true, false, "Quib.settings", notPlain},
        {"ReadOnlyConfigFifo", fifo, true, false, "Quib.settings", notPlain},
        {"LinkToDevZero", zeros, false, false, "Quib.settings.bad", notPlain},
        {"LinkToDevUrandom", {Kind::link, "/dev/urandom"}, false, false, "Quib.settings.bad", notPlain},
        {"Fifo", fifo, false, false, "Quib.settings.bad", notPlain},
        {"Folder", folder, false, false, "Quib.settings.bad", "it is a folder"},
        {"LargerThan16MiB", oversized, false, false, "Quib.settings.bad", "it is larger than 16 MiB"},
        {"SetAsideNameTakenByFolder", negativeSize, false, true, "Quib.settings.bad-2", undecodable},
        {"FolderWhereSetAsideNameTakenByFolder", folder, false, true, "Quib.settings.bad-2",
         "it is a folder"},
    };
}

// The lines the program itself wrote to standard error, among whatever the libraries below it wrote.
std::string programLines (const std::string& errors)
{
    std::istringstream lines (errors);
    std::string own;
    for (std::string line; std::getline (lines, line);)
        if (line.rfind ("Quib: ", 0) == 0)
            own += line + "\n";
    return own;
}

std::set<std::string> namesIn (const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator (folder))
        names.insert (entry.path().filename().string());
    return names;
}

class SettingsEdges : public ::testing::TestWithParam<SettingsEdge>
{
};

// Whatever lies at the settings path, the program opens its window, says in one line what it did, and
// neither loses nor overwrites it: it is set aside, or, where it cannot be, left as it is and not read.
TEST_P (SettingsEdges, OpenTheWindowSayWhyAndKeepTheFile)
{
    const auto& edge = GetParam();
    Standalone program;
    ASSERT_TRUE (program.ready()) << "needs an X display and a temporary folder";
    ASSERT_TRUE (edge.settings.make (program.settings()));
    const Thing takenBy{Thing::Kind::folder, "older.settings"};
    if (edge.setAsideNameTakenByFolder)
        ASSERT_TRUE (takenBy.make (program.setAside()));
    if (edge.readOnlyConfig)
    {
        const auto why = program.makeConfigReadOnly();
        if (!why.empty())
            GTEST_SKIP() << "cannot make ~/.config read-only for the program here: " << why;
    }
    const auto namesBefore = namesIn (program.config());

    program.start (true);
    const auto window = program.waitForWindow();
    EXPECT_NE (window, 0u) << program.howItEnded() << "\n" << readFile (program.errorsFile());
    if (window != 0)
        EXPECT_TRUE (program.closeAndExitCleanly (window)) << program.howItEnded();

    const auto settings = program.settings().string();
    const auto keptAs = program.config() / edge.keptAs;
    const bool leftInPlace = keptAs == program.settings();
    const auto said = leftInPlace
                          ? "Quib: the settings file " + settings + " cannot be read (" + edge.why +
                                ") nor set aside (" + program.refusal() +
                                "); starting with fresh settings "
                                "that are not saved, leaving the file as it is\n"
                          : "Quib: the settings file " + settings + " cannot be read (" + edge.why +
                                "); set aside as " + keptAs.string() + ", starting with fresh settings\n";
    const auto errors = readFile (program.errorsFile());
    EXPECT_EQ (programLines (errors), said) << errors;

    EXPECT_TRUE (edge.settings.isAt (keptAs)) << keptAs;
    if (edge.setAsideNameTakenByFolder)
        EXPECT_TRUE (takenBy.isAt (program.setAside()));
    if (leftInPlace)
    {
        EXPECT_EQ (namesIn (program.config()), namesBefore) << "nothing is written beside it";
    }
    else if (fs::is_regular_file (fs::symlink_status (program.settings()))) // else reading it might not end
    {
        const auto written = readFile (program.settings());
        EXPECT_EQ (propertyValue (written, "shouldMuteInput"), "1") << "fresh settings mute the input";
    }
    else
    {
        ADD_FAILURE() << "no settings file was written";
    }
}

INSTANTIATE_TEST_SUITE_P (StandaloneSettings, SettingsEdges, ::testing::ValuesIn (settingsEdges()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (StandaloneSettings, ConfigFolderThatIsAFileIsSaidWhenTheSettingsCannotBeSaved)
{
    Standalone program;
    ASSERT_TRUE (program.ready()) << "needs an X display and a temporary folder";
    const auto config = program.config();
    fs::remove (config);
    writeFile (config, "a file where the settings folder belongs");

    program.start (true);
    const auto window = program.waitForWindow();
    ASSERT_NE (window, 0u) << program.howItEnded() << "\n" << readFile (program.errorsFile());
    ASSERT_TRUE (program.closeAndExitCleanly (window)) << program.howItEnded();

    const auto errors = readFile (program.errorsFile());
    EXPECT_EQ (programLines (errors), "Quib: cannot save the settings to " + program.settings().string() +
                                          " (" + config.string() + " is not a folder)\n")
        << errors;
    EXPECT_EQ (readFile (config), "a file where the settings folder belongs");
}

// A save that a second Ctrl-C or a kill ended leaves the framework's temporary file beside the settings;
// the next start removes those no instance can still be writing, and only those.
TEST (StandaloneSettings, StartRemovesTemporaryFilesOfAnEndedSave)
{
    Standalone program;
    ASSERT_TRUE (program.ready()) << "needs an X display and a temporary folder";
    const auto config = program.config();
    const auto oldTime = fs::file_time_type::clock::now() - std::chrono::minutes (5);
    const std::vector<std::string> old = {"Quib_temp1f2e3d4c.settings", "Quib_tempabcdef012.settings"};
    const std::vector<std::string> kept = {"Quib_temp_notes.settings", "Quib_tempZZ.settings",
                                           "Other_temp1f2e3d4c.settings", "Quib_temp1f2e3d4c.txt"};
    for (const auto& name : old)
        writeFile (config / name, "<?xml ");
    for (const auto& name : kept)
        writeFile (config / name, "<?xml ");
    for (const auto& entry : fs::directory_iterator (config))
        fs::last_write_time (entry.path(), oldTime);
    // One being written now.
    const std::string writing = "Quib_temp99aa.settings";
    writeFile (config / writing, "<?xml ");

    program.start();
    const auto window = program.waitForWindow();
    ASSERT_NE (window, 0u) << "no window";
    for (const auto& name : old)
        EXPECT_FALSE (fs::exists (config / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE (fs::exists (config / name)) << name;
    EXPECT_TRUE (fs::exists (config / writing));
    ASSERT_TRUE (program.closeAndExitCleanly (window));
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

// Starts the program on settings with a state without a noise seed (the program draws one, so a saved
// state that holds one was written when it stopped), moves its window, stops it with `stop`, which says
// whether it ended cleanly, and checks what it saved.
template <typename StopIt> void checkSavedWhenStopped (StopIt stop)
{
    Standalone program;
    ASSERT_TRUE (program.ready()) << "needs an X display and a temporary folder";
    writeFile (program.settings(), settingsWithState (encodeFrameworkBase64 (hostileState::blockAround (
                                       hostileState::header + "<STATE><PARAM id=\"weight\" value=\"" +
                                       settingsWeight + "\"/></STATE>"))));

    program.start();
    const auto window = program.waitForWindow();
    ASSERT_NE (window, 0u) << "no window";
    constexpr int movedX = 64, movedY = 48;
    ASSERT_TRUE (program.moveTo (window, movedX, movedY)) << "the program did not take note of the move";

    ASSERT_TRUE (stop (program, window)) << program.howItEnded();
    const auto written = readFile (program.settings());
    EXPECT_EQ (propertyValue (written, "windowX"), std::to_string (movedX)) << written;
    EXPECT_EQ (propertyValue (written, "windowY"), std::to_string (movedY)) << written;
    const auto state = xmlOfStateBlock (decodeFrameworkBase64 (propertyValue (written, "filterState")));
    EXPECT_NE (state.find ("<STATE noiseSeed=\""), std::string::npos) << state;
    EXPECT_NE (state.find ("<PARAM id=\"weight\" value=\"" + settingsWeight + "\"/>"), std::string::npos)
        << state;
}

TEST_P (StoppedBy, SavesTheStateAndTheWindowPositionAsTheCloseButtonDoes)
{
    const auto signalNumber = GetParam().signalNumber;
    checkSavedWhenStopped (
        [signalNumber] (Standalone& program, Window window)
        {
            return signalNumber == 0 ? program.closeAndExitCleanly (window)
                                     : program.signalAndExitCleanly (signalNumber);
        });
}

INSTANTIATE_TEST_SUITE_P (StandaloneSettings, StoppedBy,
                          ::testing::Values (Stop{"CloseButton", 0}, Stop{"SIGTERM", SIGTERM},
                                             Stop{"SIGINT", SIGINT}, Stop{"SIGHUP", SIGHUP}),
                          [] (const auto& info) { return std::string (info.param.name); });

struct SignalPair
{
    int first, second;
    int millisecondsApart;
};

std::string nameOf (const SignalPair& pair)
{
    const auto name = [] (int signalNumber) {
        return std::string (signalNumber == SIGINT ? "INT" : signalNumber == SIGTERM ? "TERM" : "HUP");
    };
    return name (pair.first) + "Then" + name (pair.second) + std::to_string (pair.millisecondsApart) + "ms";
}

void PrintTo (const SignalPair& pair, std::ostream* out)
{
    *out << nameOf (pair);
}

std::vector<SignalPair> signalPairs()
{
    std::vector<SignalPair> pairs;
    for (const auto apart : {1, 20})
        for (const auto& [first, second] : std::vector<std::pair<int, int>>{
                 {SIGINT, SIGTERM}, {SIGTERM, SIGINT}, {SIGINT, SIGHUP}, {SIGHUP, SIGINT}})
            pairs.push_back ({first, second, apart});
    return pairs;
}

class StoppedByTwo : public ::testing::TestWithParam<SignalPair>
{
};

// Only a second SIGINT ends the program at once; a SIGINT that comes with a stop signal of another
// kind quits it as either alone does.
TEST_P (StoppedByTwo, SavesTheStateAndTheWindowPositionAsOneDoes)
{
    const auto pair = GetParam();
    checkSavedWhenStopped (
        [pair] (Standalone& program, Window)
        {
            return program.signalTwiceAndExitCleanly (pair.first, pair.second,
                                                      std::chrono::milliseconds (pair.millisecondsApart));
        });
}

INSTANTIATE_TEST_SUITE_P (StandaloneSettings, StoppedByTwo, ::testing::ValuesIn (signalPairs()),
                          [] (const auto& info) { return nameOf (info.param); });

TEST (StandaloneSettings, SecondSigintEndsTheProgramAtOnceLeavingTheOldFile)
{
    Standalone program;
    ASSERT_TRUE (program.ready()) << "needs an X display and a temporary folder";
    const auto old = validSettings();
    writeFile (program.settings(), old);

    program.start();
    ASSERT_NE (program.waitForWindow(), 0u) << "no window";
    ASSERT_TRUE (program.interruptTwiceAndEndAtOnce()) << program.howItEnded();
    EXPECT_EQ (readFile (program.settings()), old);
}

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
