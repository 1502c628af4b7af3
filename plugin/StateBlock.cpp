/*
 * Turns outside XML into the framework's element tree through libexpat. parseXml trims the text to
 * its first zero byte and leading white space. A TreeBuilder's callbacks then keep a stack of open
 * elements, each with its pending children, and attach those children when the element closes. A
 * breached limit, a document type or a refused instruction sets a failed flag and stops the
 * parser, so nothing is returned. readStateBlock checks the binary container's header and hands
 * the enclosed text to parseXml.
 */
#include "StateBlock.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace quib
{
namespace
{
// The framework's binary XML container starts with this number, little-endian.
constexpr uint32_t binaryXmlMagic = 0x21324356;
// Four bytes of magic number, then four bytes of text length; the text follows.
constexpr int binaryXmlHeaderBytes = 8;

bool isXmlSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Builds the framework's tree from the parser's callbacks. Children are kept in a list per open
// element and put in place when it closes: adding a child to the framework's element walks its
// siblings, prepending does not.
class TreeBuilder
{
public:
    // The builder is the parser's user data, so it must stay at this address for the whole parse.
    // With passOver no instruction handler is set, and expat passes instructions over.
    TreeBuilder (XML_Parser parserIn, Instructions instructions) : parser (parserIn)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
        XML_SetCdataSectionHandler (parser, startCdata, endCdata);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        if (instructions == Instructions::refuse)
            XML_SetProcessingInstructionHandler (parser, instruction);
    }

    // XML_TRUE makes this the final chunk, so the whole text is parsed in one call.
    std::unique_ptr<juce::XmlElement> parse (const char* text, int size)
    {
        if (XML_Parse (parser, text, size, XML_TRUE) != XML_STATUS_OK || failed || root == nullptr)
            return {};
        return std::move (root);
    }

private:
    struct Open
    {
        juce::XmlElement* element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    static TreeBuilder& from (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    // Stopping without resume makes XML_Parse report an error; failed records the refusal as well.
    void fail()
    {
        failed = true;
        XML_StopParser (parser, XML_FALSE);
    }

    static void startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = from (userData);
        self.flushText();
        // open holds the ancestors, so with 32 already open a 33rd level fails.
        if (self.open.size() >= static_cast<size_t> (maxXmlDepth))
            return self.fail();

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        int count = 0;
        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            if (++count > maxXmlAttributes)
                return self.fail();
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attribute[0])),
                                   juce::String::fromUTF8 (attribute[1]));
        }

        // The first element becomes root; each later one waits in its parent's pending list.
        auto* raw = element.get();
        if (self.open.empty())
            self.root = std::move (element);
        else
            self.open.back().children.push_back (std::move (element));
        self.open.push_back ({raw, {}});
    }

    static void endElement (void* userData, const XML_Char*)
    {
        auto& self = from (userData);
        self.flushText();
        auto& closing = self.open.back();
        // Prepending in reverse keeps document order: for A, B, C it prepends C, then B, then A.
        for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
            closing.element->prependChildElement (child->release());
        self.open.pop_back();
    }

    static void characterData (void* userData, const XML_Char* data, int length)
    {
        // Expat may split one run of text over several calls, so the pieces are appended.
        auto& self = from (userData);
        (self.inCdata ? self.cdata : self.pendingText).append (data, static_cast<size_t> (length));
    }

    static void startCdata (void* userData)
    {
        auto& self = from (userData);
        self.flushText();
        self.inCdata = true;
    }

    // A CDATA section is text of its own, kept even when it is only white space.
    static void endCdata (void* userData)
    {
        auto& self = from (userData);
        self.inCdata = false;
        self.addText (self.cdata);
        self.cdata.clear();
    }

    // Nothing written here declares a document type; one could define entities that expand the text
    // many times over.
    static void startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        from (userData).fail();
    }

    static void instruction (void* userData, const XML_Char*, const XML_Char*) { from (userData).fail(); }

    void flushText()
    {
        // Only runs of white space are dropped; other runs keep their surrounding white space.
        if (std::any_of (pendingText.begin(), pendingText.end(), [] (char c) { return !isXmlSpace (c); }))
            addText (pendingText);
        pendingText.clear();
    }

    void addText (const std::string& content)
    {
        // Text with no open element has no parent and is dropped.
        if (!open.empty())
            open.back().children.push_back (
                std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (
                    juce::String::fromUTF8 (content.data(), static_cast<int> (content.size())))));
    }

    XML_Parser parser;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<Open> open;
    std::string pendingText, cdata;
    bool inCdata = false;
    bool failed = false;
};
} // namespace

std::unique_ptr<juce::XmlElement> parseXml (const char* text, size_t size, Instructions instructions)
{
    if (text == nullptr)
        return {};
    // A zero byte ends the text: "<a/>" then a zero and junk, 9 bytes in all, becomes 4.
    size = static_cast<size_t> (std::find (text, text + size, '\0') - text);
    while (size > 0 && isXmlSpace (*text))
    {
        ++text;
        --size;
    }
    // Nothing is left after trimming, or the text is too long for expat's int length.
    if (size == 0 || size > static_cast<size_t> (INT_MAX))
        return {};

    // The text is UTF-8 whatever its declaration says, as the framework writes and reads it.
    const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"),
                                                                                &XML_ParserFree);
    if (parser == nullptr)
        return {};
    return TreeBuilder (parser.get(), instructions).parse (text, static_cast<int> (size));
}

std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= binaryXmlHeaderBytes ||
        juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    // Read as signed, so a stored 0xFFFFFFFF is -1 and is refused.
    const auto length =
        static_cast<int32_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + binaryXmlHeaderBytes;
    // Takes the shorter of the data present and the declared length: 20 bytes with a length of 100
    // give 12 bytes of text.
    return parseXml (text, static_cast<size_t> (std::min (sizeInBytes - binaryXmlHeaderBytes, length)));
}
} // namespace quib
