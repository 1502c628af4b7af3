#include "StandaloneSettings.h"

#include "StateBlock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quib::standaloneSettings
{
namespace
{
// The framework writes the settings as XML and reads back this value, itself XML, with its own reader.
constexpr const char* audioSetupKey = "audioSetup";
// The processor's state block, in the framework's Base64 form, which its decoder trusts.
constexpr const char* stateKey = "filterState";

// Far beyond what the program writes (a few KiB); the framework reads the whole file into memory.
constexpr off_t largestSettings = off_t{16} << 20;

// A save writes a temporary file and renames it over the settings in milliseconds; one untouched for
// this long belongs to no instance still writing it.
constexpr int leftoverSeconds = 60;

juce::File settingsFile()
{
    return options().getDefaultFile();
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

bool isReadableXml (const juce::String& text)
{
    return parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), Instructions::refuse) != nullptr;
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

// Why the bytes are not a properties file that the hardened reader takes, with a device set-up that it
// takes too and a state the framework can decode, each taken as the framework takes a value: the first
// child element written out, or else the "val" attribute. Nothing when they are.
const char* whyNotReadableSettings (const juce::MemoryBlock& bytes)
{
    const auto xml =
        parseXml (static_cast<const char*> (bytes.getData()), bytes.getSize(), Instructions::refuse);
    if (xml == nullptr || !xml->hasTagName ("PROPERTIES"))
        return "it is not a settings file the program can read";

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
        if (isAudioSetup && text.containsNonWhitespaceChars() && !isReadableXml (text))
            return "its device set-up cannot be read";
        if (!isAudioSetup && !isFrameworkBase64 (text))
            return "its saved state cannot be decoded";
    }
    return nullptr;
}

// Why the file at the path cannot be read as settings, or an empty text when it can or when there is
// none to read (as on a first start, or a link to nothing, which the framework takes as none). Only a
// plain file of sensible size is opened, and opening it never waits.
std::string whyUnreadable (const std::string& path)
{
    struct stat status = {};
    if (lstat (path.c_str(), &status) != 0)
        return {};
    if (stat (path.c_str(), &status) != 0)
        return errno == ENOENT ? std::string() : std::strerror (errno);
    if (S_ISDIR (status.st_mode))
        return "it is a folder";
    if (!S_ISREG (status.st_mode))
        return "it is not a plain file";

    const int fd = open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror (errno);
    std::string why;
    juce::MemoryBlock bytes;
    if (fstat (fd, &status) != 0 || !S_ISREG (status.st_mode))
        why = "it is not a plain file";
    else if (status.st_size > largestSettings)
        why = "it is larger than 16 MiB";
    else
    {
        // One byte more than it had, to see it did not grow past the limit meanwhile.
        bytes.setSize (static_cast<size_t> (status.st_size) + 1);
        size_t got = 0;
        while (got < bytes.getSize())
        {
            const auto count = read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);
            if (count > 0)
                got += static_cast<size_t> (count);
            else if (count == 0)
                break;
            else if (errno != EINTR)
            {
                why = std::strerror (errno);
                break;
            }
        }
        bytes.setSize (got);
        if (why.empty() && static_cast<off_t> (got) > largestSettings)
            why = "it is larger than 16 MiB";
    }
    close (fd);
    if (why.empty())
        if (const auto* reason = whyNotReadableSettings (bytes))
            why = reason;
    return why;
}

bool isPlainFile (const std::string& path)
{
    struct stat status = {};
    return lstat (path.c_str(), &status) == 0 && S_ISREG (status.st_mode);
}

bool isFree (const std::string& path)
{
    struct stat status = {};
    return lstat (path.c_str(), &status) != 0 && errno == ENOENT;
}

struct SetAside
{
    bool moved;
    std::string where; // the new path, or why it stayed
};

// Moves the file at the path to its .bad name, replacing only a plain file of that name, or else to
// the first free one of .bad-2 to .bad-9.
SetAside setAside (const std::string& path)
{
    constexpr int lastSpareName = 9;
    for (int number = 1; number <= lastSpareName; ++number)
    {
        const auto target = path + ".bad" + (number == 1 ? std::string() : "-" + std::to_string (number));
        if (!(isFree (target) || (number == 1 && isPlainFile (target))))
            continue;
        if (rename (path.c_str(), target.c_str()) == 0)
            return {true, target};
        // A folder cannot replace a plain file; anything else (a read-only folder above all) stops it.
        if (errno != ENOTDIR && errno != EISDIR && errno != EEXIST && errno != ENOTEMPTY)
            return {false, std::strerror (errno)};
    }
    return {false, "no free name beside it"};
}

// The framework's temporary names for the file: its name, "_temp", a hexadecimal number (with more
// digits when that name was taken), then its extension.
bool isTemporaryName (const juce::String& name, const juce::File& settings)
{
    const auto prefix = settings.getFileNameWithoutExtension() + "_temp";
    const auto extension = settings.getFileExtension();
    return name.startsWith (prefix) && name.endsWith (extension) &&
           name.length() > prefix.length() + extension.length() &&
           name.substring (prefix.length(), name.length() - extension.length())
               .containsOnly ("0123456789abcdef");
}

// A save interrupted by the end of the program (a second Ctrl-C, a kill) leaves its temporary file.
void removeLeftovers (const juce::File& settings)
{
    const auto folder = settings.getParentDirectory();
    const auto oldest = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (leftoverSeconds);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (isTemporaryName (file.getFileName(), settings) && isPlainFile (pathOf (file)) &&
            file.getLastModificationTime() < oldest)
            file.deleteFile();
    }
}

void say (const std::string& line)
{
    std::fprintf (stderr, "%s: %s\n", JucePlugin_Name, line.c_str());
}
} // namespace

juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}

bool prepare()
{
    const auto file = settingsFile();
    removeLeftovers (file);

    const auto path = pathOf (file);
    const auto why = whyUnreadable (path);
    if (why.empty())
        return true;

    const auto aside = setAside (path);
    if (aside.moved)
        say ("the settings file " + path + " cannot be read (" + why + "); set aside as " + aside.where +
             ", starting with fresh settings");
    else
        say ("the settings file " + path + " cannot be read (" + why + ") nor set aside (" + aside.where +
             "); starting with fresh settings that are not saved, leaving the file as it is");
    return aside.moved;
}

void reportUnsaved()
{
    const auto file = settingsFile();
    const auto folder = file.getParentDirectory();
    std::string why = "writing it failed";
    if (folder.exists() && !folder.isDirectory())
        why = pathOf (folder) + " is not a folder";
    else if (file.isDirectory())
        why = "it is a folder";
    else if (folder.isDirectory() && access (pathOf (folder).c_str(), W_OK | X_OK) != 0)
        why = std::strerror (errno);
    say ("cannot save the settings to " + pathOf (file) + " (" + why + ")");
}
} // namespace quib::standaloneSettings
