// The standalone program's entry point: the framework's own application, window and settings, started
// only where they can work, and stopped by the desktop's signals the way its close button stops it.
//
// The framework reads the settings file, and the device set-up and state inside it, with its own
// readers, which can loop for ever, run out of stack or throw on a damaged file; the program would then
// never show a window. A file that fails the hardened reader is set aside and the program starts with
// fresh settings, as on its first start. Without an X display the framework crashes in its window
// code, so the program says so and ends first.
#include "StateBlock.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

// After the framework's headers: Xlib's macros (None, Bool, Status) clash with its names.
#include <X11/Xlib.h>

// Defined by the framework's standalone wrapper in this program.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
// The framework writes the settings as XML and reads back this value, itself XML, with its own reader.
constexpr const char* audioSetupKey = "audioSetup";
// The processor's state block, in the framework's Base64 form, which its decoder trusts.
constexpr const char* stateKey = "filterState";

// Where the framework's standalone application keeps its settings.
juce::File settingsFile()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

bool isReadableXml (const juce::String& text)
{
    return quib::parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), quib::Instructions::refuse) != nullptr;
}

// The framework's Base64 form as it writes it: a byte count, a dot, then six bits per character from
// its alphabet. Its decoder allocates whatever count it reads, a negative one or one past the int range
// included, so the count must be digits only and fit in the characters that follow. An empty value is
// what the framework reads when there is none.
bool isFrameworkBase64 (const juce::String& text)
{
    static constexpr const char* alphabet =
        ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    if (text.isEmpty())
        return true;

    const auto dot = text.indexOfChar ('.');
    const auto count = text.substring (0, dot);
    const auto data = text.substring (dot + 1);
    if (dot <= 0 || !count.containsOnly ("0123456789") || !data.containsOnly (alphabet))
        return false;

    const auto capacity = std::min (static_cast<uint64_t> (data.length()) * 6 / 8,
                                    static_cast<uint64_t> (std::numeric_limits<int>::max()));
    uint64_t size = 0;
    for (auto c : count)
    {
        size = size * 10 + static_cast<uint64_t> (c - '0');
        if (size > capacity)
            return false;
    }
    return true;
}

// A properties file that the hardened reader takes, with a device set-up that it takes too and a state
// the framework can decode, each taken as the framework takes a value: the first child element written
// out, or else the "val" attribute.
bool isReadableSettings (const juce::MemoryBlock& bytes)
{
    const auto xml = quib::parseXml (static_cast<const char*> (bytes.getData()), bytes.getSize(),
                                     quib::Instructions::refuse);
    if (xml == nullptr || !xml->hasTagName ("PROPERTIES"))
        return false;

    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = value->getStringAttribute ("name");
        const auto isAudioSetup = name.equalsIgnoreCase (audioSetupKey);
        if (!isAudioSetup && !name.equalsIgnoreCase (stateKey))
            continue;
        const auto* child = value->getFirstChildElement();
        const auto text = child != nullptr
                              ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : value->getStringAttribute ("val");
        if (isAudioSetup ? text.containsNonWhitespaceChars() && !isReadableXml (text)
                         : !isFrameworkBase64 (text))
            return false;
    }
    return true;
}

// Kept beside it for the user to look at, replacing one set aside before.
void setAsideUnreadableSettings()
{
    const auto file = settingsFile();
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || (file.loadFileAsData (bytes) && isReadableSettings (bytes)))
        return;
    file.moveFileTo (file.getSiblingFile (file.getFileName() + ".bad"));
}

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
// second SIGINT while quitting ends the program at once, as Ctrl-C twice does elsewhere.
int quitPipe[2] = {-1, -1};
volatile std::sig_atomic_t quitting = 0;

void askToQuit (int signalNumber)
{
    if (quitting != 0 && signalNumber == SIGINT)
    {
        std::signal (SIGINT, SIG_DFL);
        std::raise (SIGINT);
        return;
    }
    quitting = 1;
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

juce::JUCEApplicationBase* createApplication()
{
    quitOnSignals();
    return juce_CreateApplication();
}
} // namespace

int main (int argc, char* argv[])
{
    if (!canOpenDisplay())
        return 1;
    setAsideUnreadableSettings();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
