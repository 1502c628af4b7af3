#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// The one reader of XML that comes from outside the program: a host's state block and the standalone
// program's settings file. It reads with libexpat, a hardened parser that refuses ill-formed text, text
// that is not UTF-8, repeated attributes and bad character references, and that does not recurse; the
// framework's tree is built from its callbacks.
namespace quib
{
// Far deeper than anything this program writes (a state block nests two levels, a settings file four),
// and shallow enough that the framework's recursive walks over the tree stay on a small stack.
constexpr int maxXmlDepth = 32;

// Attributes on one element; setting one on the framework's element walks the ones before it.
constexpr int maxXmlAttributes = 256;

// Processing instructions are legal XML, read and passed over; text that the framework's own reader
// will read afterwards must hold none, as that reader can loop for ever on one.
enum class Instructions
{
    passOver,
    refuse
};

// The element tree of UTF-8 XML text, or nothing when the text is not well-formed, declares a document
// type, nests elements deeper than maxXmlDepth or holds more than maxXmlAttributes on one element.
// White space before the text is skipped, and text between elements that is only white space is
// dropped, as the framework's own reader does. Reads up to the first zero byte or the end of the text.
std::unique_ptr<juce::XmlElement> parseXml (const char* text, size_t size,
                                            Instructions instructions = Instructions::passOver);

// The root element of a block in the framework's binary XML container: the magic number, the text's
// length (above zero as a signed number), then the text. A length beyond the data reads the data
// present. Nothing for a block that is not one.
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes);
} // namespace quib
