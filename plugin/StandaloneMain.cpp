// The standalone program's entry point: the framework's own application, window and settings, started
// only after the settings file has passed the hardened reader. The framework reads that file, and the
// device set-up inside it, with its own XML reader, which can loop for ever or run out of stack on a
// damaged file; the program would then never show a window. A file that fails is set aside and the
// program starts with fresh settings, as on its first start.
#include "StateBlock.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

// Defined by the framework's standalone wrapper in this program.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
// The framework writes the settings as XML and reads back this value, itself XML, with its own reader.
constexpr const char* audioSetupKey = "audioSetup";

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

// A properties file that the hardened reader takes, with a device set-up that it takes too, taken as
// the framework takes a value: the first child element written out, or else the "val" attribute.
bool isReadableSettings (const juce::MemoryBlock& bytes)
{
    const auto xml = quib::parseXml (static_cast<const char*> (bytes.getData()), bytes.getSize(),
                                     quib::Instructions::refuse);
    if (xml == nullptr || !xml->hasTagName ("PROPERTIES"))
        return false;

    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        if (!value->getStringAttribute ("name").equalsIgnoreCase (audioSetupKey))
            continue;
        const auto* child = value->getFirstChildElement();
        const auto text = child != nullptr
                              ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : value->getStringAttribute ("val");
        if (text.containsNonWhitespaceChars() && !isReadableXml (text))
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
} // namespace

int main (int argc, char* argv[])
{
    setAsideUnreadableSettings();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
