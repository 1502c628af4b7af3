// The standalone program's entry point: the framework's own window and settings, started only where
// they can work, and stopped by the desktop's signals the way its close button stops it.
//
// The framework reads the settings file, and the device set-up and state inside it, with its own
// readers, which can block, loop for ever, run out of stack or throw on a damaged file; the program
// would then never show a window. Such a file is set aside and the program starts with fresh settings,
// as on its first start; one that cannot be set aside is never read. Without an X display the framework
// crashes in its window code, so the program says so and ends first.
#include "StandaloneSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

// After the framework's headers: Xlib's macros (None, Bool, Status) clash with its names.
#include <X11/Xlib.h>

namespace
{
// The framework's standalone application (its window, options and quitting as they are), but for the
// settings it hands its window: those of the file as usual, or, when the file must not be read, a set in
// memory that nothing saves; the framework's reads the file whatever it is. It says so when the settings
// cannot be saved as it quits, which the framework's does silently.
class StandaloneApplication final : public juce::JUCEApplication
{
public:
    explicit StandaloneApplication (bool readsFile) : readsSettingsFile (readsFile)
    {
        appProperties.setStorageParameters (quib::standaloneSettings::options());
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        juce::PropertySet* settings = &settingsInMemory;
        if (readsSettingsFile)
            settings = appProperties.getUserSettings();
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        if (!appProperties.saveIfNeeded())
            quib::standaloneSettings::reportUnsaved();
    }

    // As the framework's: the state is saved and any dialog closed before quitting.
    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* application = juce::JUCEApplicationBase::getInstance())
                                                 application->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    const bool readsSettingsFile;
    juce::ApplicationProperties appProperties;
    juce::PropertySet settingsInMemory;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

// Whether the X display opens; if not, one line on standard error says which.
bool canOpenDisplay()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XCloseDisplay (display);
        return true;
    }
    const auto* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        std::fprintf (stderr, "%s: cannot open the X display (DISPLAY is not set)\n", JucePlugin_Name);
    else
        std::fprintf (stderr, "%s: cannot open the X display \"%s\"\n", JucePlugin_Name, name);
    return false;
}

// SIGTERM, SIGINT and SIGHUP quit the application on the message thread as its close button does: the
// framework's quit on a system request saves the state and closes any dialog, and the settings are
// written as the window goes. The handler only writes a byte to a pipe the message loop watches. A
// second SIGINT ends the program at once, as Ctrl-C twice does elsewhere; any other signal that comes
// with one, as when a terminal and a session manager stop it together, quits it as the first did.
int quitPipe[2] = {-1, -1};
volatile std::sig_atomic_t interrupted = 0;

void askToQuit (int signalNumber)
{
    if (signalNumber == SIGINT)
    {
        if (interrupted != 0)
        {
            std::signal (SIGINT, SIG_DFL);
            std::raise (SIGINT);
            return;
        }
        interrupted = 1;
    }
    const auto savedErrno = errno;
    const char byte = 0;
    [[maybe_unused]] const auto written = write (quitPipe[1], &byte, 1);
    errno = savedErrno;
}

void quitOnRequest (int fd)
{
    char bytes[16];
    while (read (fd, bytes, sizeof (bytes)) > 0)
    {
    }
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

// Installed once the framework's message loop exists, replacing the handler it sets for SIGINT, which
// quits without saving the state.
void quitOnSignals()
{
    if (pipe2 (quitPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], quitOnRequest);

    struct sigaction action = {};
    action.sa_handler = askToQuit;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const auto signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction (signalNumber, &action, nullptr);
}

// Whether the framework may read the settings file, decided before it starts.
bool mayReadSettingsFile = true;

juce::JUCEApplicationBase* createApplication()
{
    quitOnSignals();
    return new StandaloneApplication (mayReadSettingsFile);
}
} // namespace

int main (int argc, char* argv[])
{
    if (!canOpenDisplay())
        return 1;
    mayReadSettingsFile = quib::standaloneSettings::prepare();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
