// State blocks from a host are untrusted bytes. Text that is not well-formed XML (not UTF-8, an
// attribute named twice, a bad character reference, a document type, nesting past the bound) must
// change nothing, and no block may hang, overrun or overflow the stack of the thread that loads it.
// Legal XML that the framework's own reader mishandled is read.
#include <gtest/gtest.h>

#include "HostileStateBlocks.h"
#include "ProcessorFixture.h"
#include "StateBlock.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using quibtest::stateBlockAround;

const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
const std::string restoredText =
    header + "<STATE noiseSeed=\"424242\" partLevelDb=\"-20.0\" partSeconds=\"4.0\" partMatchDb=\"1.0\">"
             "<PARAM id=\"weight\" value=\"80.0\"/></STATE>";

struct Before
{
    uint64_t seed;
    float weight;
};

Before settle (QuibProcessor& processor)
{
    // A known state, with nothing left pending.
    const auto good =
        stateBlockAround (header + "<STATE noiseSeed=\"7\"><PARAM id=\"weight\" value=\"30.0\"/></STATE>");
    processor.setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    return {processor.noiseSeedRequested.load(), processor.weightParam->load()};
}

// Hands the text to a processor in a known state and checks that the block changed neither the seed
// nor the weight.
void expectRefused (QuibProcessor& processor, const std::string& text, const std::string& what)
{
    const auto before = settle (processor);
    const auto block = stateBlockAround (text);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (processor.noiseSeedRequested.load(), before.seed) << what;
    EXPECT_EQ (processor.weightParam->load(), before.weight) << what;
}

void expectAllRefused (const std::vector<hostileState::Case>& cases)
{
    QuibProcessor processor;
    for (const auto& c : cases)
    {
        expectRefused (processor, c.text, c.what);
        EXPECT_FALSE (processor.lastStateRestored()) << c.what;
        EXPECT_FALSE (processor.restorePending.load()) << c.what;
    }
}
} // namespace

TEST (StateBlockInput, TextThatIsNotUtf8ChangesNothing)
{
    expectAllRefused (hostileState::notUtf8());
}

TEST (StateBlockInput, LengthFieldCuttingASequenceChangesNothing)
{
    // The text is whole, but the length field ends it between the bytes of "é".
    QuibProcessor processor;
    const auto before = settle (processor);
    const auto text =
        header + "<STATE noiseSeed=\"424242\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>\xC3\xA9";
    auto block = stateBlockAround (text);
    const auto cut = static_cast<int> (text.size() - 1);
    block.copyFrom (&cut, 4, sizeof cut);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (processor.noiseSeedRequested.load(), before.seed);
    EXPECT_EQ (processor.weightParam->load(), before.weight);
}

TEST (StateBlockInput, TextWithWholeMultiByteCharactersIsRestored)
{
    QuibProcessor processor;
    settle (processor);
    // With the last code points before the surrogates and before the end of Unicode.
    const auto block =
        stateBlockAround (header + "<STATE noiseSeed=\"424242\" note=\"b\xC3\xA9"
                                   "b\xE2\x99\xAA\xF0\x9F\x8E\xB8\xED\x9F\xBF\xF4\x8F\xBF\xBF\">"
                                   "<PARAM id=\"weight\" value=\"80.0\"/></STATE>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (processor.noiseSeedRequested.load(), 424242u);
    EXPECT_EQ (processor.weightParam->load(), 80.0f);
    EXPECT_EQ (
        processor.parameterState.state.getProperty ("note").toString(),
        juce::String (juce::CharPointer_UTF8 ("b\xC3\xA9"
                                              "b\xE2\x99\xAA\xF0\x9F\x8E\xB8\xED\x9F\xBF\xF4\x8F\xBF\xBF")));
}

TEST (StateBlockInput, AnAttributeNamedTwiceChangesNothing)
{
    expectAllRefused (hostileState::repeatedAttributes());
}

TEST (StateBlockInput, TheSameNameOnDifferentElementsIsRestored)
{
    QuibProcessor processor;
    settle (processor);
    const auto block = stateBlockAround (header + "<STATE noiseSeed=\"424242\" id=\"root\" value=\"1\">"
                                                  "<PARAM id=\"weight\" value=\"80.0\"/></STATE>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (processor.noiseSeedRequested.load(), 424242u);
    EXPECT_EQ (processor.weightParam->load(), 80.0f);
}

TEST (StateBlockInput, NumbersWithLongExponentsReadAsWhatTheyAre)
{
    // The framework's reader summed exponent digits in an int: 4294967296 wrapped to 0, so "5e4294967296"
    // read as 5 (and the sanitizer run reports the overflow itself).
    struct Case
    {
        const char* what;
        std::string root, value;
        float weight;
        bool restored;
        double level;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"a weight too large for any float is dropped", "", "5e4294967296", 30.0f, false, 0.0},
        {"a vanishing weight is zero", "", "5e-4294967296", 0.0f, false, 0.0},
        {"leading zeros in the exponent are no digits", "", "5e0000000000000000001", 50.0f, false, 0.0},
        {"a vanishing part length restores nothing", " partSeconds=\"4e-4294967296\" partLevelDb=\"-20.0\"",
         "80.0", 80.0f, false, 0.0},
        {"a part level past the float range is infinite",
         " partSeconds=\"4.0\" partLevelDb=\"-2e4294967296\" partMatchDb=\"1.0\"", "80.0", 80.0f, true, -inf},
        {"a sign on the exponent and spaces before the number",
         " partSeconds=\" +4.0E+0000000000000000000\" partLevelDb=\"-2.5e0000000000000000001\"", "80.0",
         80.0f, true, -25.0},
    };

    QuibProcessor processor;
    for (const auto& c : cases)
    {
        settle (processor);
        const auto block = stateBlockAround (header + "<STATE noiseSeed=\"424242\"" + c.root +
                                             "><PARAM id=\"weight\" value=\"" + c.value + "\"/></STATE>");
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (processor.weightParam->load(), c.weight) << c.what;
        EXPECT_EQ (processor.restorePending.load(), c.restored) << c.what;
        if (c.restored)
            EXPECT_EQ (processor.publishedPartLevelDb.load(), c.level) << c.what;
    }
}

TEST (StateBlockInput, AWeightOnAChildOfAnotherTagIsCheckedToo)
{
    // The framework takes a parameter's value from any child with its id, not only from PARAM; an
    // infinite one there took the weight to the top of its range.
    QuibProcessor processor;
    const auto weighted = stateBlockAround (restoredText);
    processor.setStateInformation (weighted.getData(), static_cast<int> (weighted.getSize()));
    ASSERT_EQ (processor.weightParam->load(), 80.0f);

    const auto block = stateBlockAround (
        header + "<STATE noiseSeed=\"424242\"><SETTING id=\"weight\" value=\"1e999\"/></STATE>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (processor.noiseSeedRequested.load(), 424242u);
    EXPECT_EQ (processor.weightParam->load(), 30.0f) << "the default, as for a value that is not a number";
}

TEST (StateBlockInput, TextThatIsNotWellFormedChangesNothing)
{
    // The first of these the framework's reader never returned from: it skipped the instruction as
    // white space, then backed up to it to read the text after it, again and again.
    expectAllRefused (hostileState::notWellFormed());
}

TEST (StateBlockInput, ProcessingInstructionsAreReadWhereXmlAllowsThem)
{
    const std::string weighted = "<PARAM id=\"weight\" value=\"80.0\"/>";
    const std::string cases[] = {
        header + "<STATE noiseSeed=\"424242\"><?pi data?>" + weighted + "</STATE>",
        header + "<STATE noiseSeed=\"424242\"><?pi data?>x" + weighted + "</STATE>",
        header + "<?pi data?><STATE noiseSeed=\"424242\">" + weighted + "</STATE>",
        header + "<STATE noiseSeed=\"424242\">" + weighted + "</STATE><?pi data?>",
    };

    for (const auto& text : cases)
    {
        QuibProcessor processor;
        settle (processor);
        const auto block = stateBlockAround (text);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (processor.noiseSeedRequested.load(), 424242u) << text;
        EXPECT_EQ (processor.weightParam->load(), 80.0f) << text;
    }
}

TEST (StateBlockInput, TextWithOrWithoutTheDeclarationIsRestored)
{
    const std::string body = "<STATE noiseSeed=\"424242\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>";
    for (const auto& text : {header + body, "\n  " + header + body, body})
    {
        QuibProcessor processor;
        settle (processor);
        const auto block = stateBlockAround (text);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (processor.noiseSeedRequested.load(), 424242u) << text;
        EXPECT_EQ (processor.weightParam->load(), 80.0f) << text;
    }
}

TEST (StateBlockInput, ACharacterReferenceThatIsNotWellFormedChangesNothing)
{
    // The first read past the end of the text: the framework's reader stepped over whatever ended a
    // hexadecimal reference, the closing zero too. Others became characters saved as bytes that are
    // not UTF-8.
    expectAllRefused (hostileState::badCharacterReferences());
}

TEST (StateBlockInput, WellFormedCharacterReferencesAreRestoredAndSavedBack)
{
    // Decimal, as the framework writes every character outside ASCII, and hexadecimal with either case
    // of digits and any number of leading zeros.
    QuibProcessor processor;
    settle (processor);
    const auto block =
        stateBlockAround (header + "<STATE noiseSeed=\"424242\" note=\"b&#233;b&#127928;&#x41;&#x10FFFF;"
                                   "&#x000000042;\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (processor.weightParam->load(), 80.0f);
    const auto note = juce::String (juce::CharPointer_UTF8 ("b\xC3\xA9"
                                                            "b\xF0\x9F\x8E\xB8"
                                                            "A\xF4\x8F\xBF\xBF"
                                                            "B"));
    EXPECT_EQ (processor.parameterState.state.getProperty ("note").toString(), note);

    // And what is saved loads into another processor with the same text.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    QuibProcessor other;
    other.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (other.parameterState.state.getProperty ("note").toString(), note);
    EXPECT_EQ (other.noiseSeedRequested.load(), 424242u);
}

TEST (StateBlockInput, NestingUpToTheBoundIsRestoredAndSavedBack)
{
    QuibProcessor processor;
    settle (processor);
    const auto block = stateBlockAround (hostileState::nestedText (quib::maxXmlDepth - 1));
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (processor.noiseSeedRequested.load(), 424242u);
    EXPECT_EQ (processor.weightParam->load(), 80.0f);

    int levels = 0;
    for (auto tree = processor.parameterState.state.getChildWithName ("a"); tree.isValid();
         tree = tree.getChildWithName ("a"))
        ++levels;
    EXPECT_EQ (levels, quib::maxXmlDepth - 1);
}

TEST (StateBlockInput, ADeepBlockIsRefusedOnASmallStack)
{
    // The framework's reader recursed once per level: 5,000 levels overflowed a 1 MB stack.
    QuibProcessor processor;
    const auto before = settle (processor);
    const auto block = stateBlockAround (hostileState::nestedText (hostileState::deepLevels));
    hostileState::runOnStack (
        hostileState::smallStackBytes,
        [&] { processor.setStateInformation (block.getData(), static_cast<int> (block.getSize())); });
    EXPECT_FALSE (processor.lastStateRestored());
    EXPECT_EQ (processor.noiseSeedRequested.load(), before.seed);
    EXPECT_EQ (processor.weightParam->load(), before.weight);
}

TEST (StateBlockInput, ChildrenThatNameNoParameterAreKeptAsRead)
{
    // A value that is no finite number is dropped only where it would become a parameter's value.
    QuibProcessor processor;
    const auto block = stateBlockAround (
        header +
        "<STATE noiseSeed=\"424242\"><OTHER a=\"b\" value=\"nan\"/><SETTING id=\"colour\" value=\"inf\"/>"
        "<PARAM id=\"weight\" value=\"nan\"/></STATE>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_TRUE (processor.lastStateRestored());
    EXPECT_EQ (processor.weightParam->load(), 30.0f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = quib::readStateBlock (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    const auto* other = xml->getChildByName ("OTHER");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getStringAttribute ("value"), "nan");
    EXPECT_EQ (other->getStringAttribute ("a"), "b");
    const auto* setting = xml->getChildByAttribute ("id", "colour");
    ASSERT_NE (setting, nullptr);
    EXPECT_EQ (setting->getStringAttribute ("value"), "inf");
    // The weight's own child loses the value, and reads back as the default it took.
    EXPECT_EQ (xml->getChildByAttribute ("id", "weight")->getStringAttribute ("value", "30.0"), "30.0");
}

TEST (StateBlockInput, TheRestoreIsReported)
{
    QuibProcessor processor;
    const auto good = stateBlockAround (hostileState::stateText ("424242", "80.0"));
    const auto bad = stateBlockAround (hostileState::stateText ("424242", "80.0", "<?\?>"));
    processor.setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    EXPECT_TRUE (processor.lastStateRestored());
    processor.setStateInformation (bad.getData(), static_cast<int> (bad.getSize()));
    EXPECT_FALSE (processor.lastStateRestored());
    const auto otherRoot = stateBlockAround (header + "<OTHER noiseSeed=\"1\"/>");
    processor.setStateInformation (otherRoot.getData(), static_cast<int> (otherRoot.getSize()));
    EXPECT_FALSE (processor.lastStateRestored());
    processor.setStateInformation (nullptr, 0);
    EXPECT_FALSE (processor.lastStateRestored());
}

TEST (XmlReader, WellFormedTextGivesTheFrameworksTree)
{
    // Read as the framework's own reader reads text it handles well: the same elements, attributes
    // and text, white space between elements dropped.
    const char* const documents[] = {
        "<STATE noiseSeed=\"1\" partSeconds=\"2.5\"><PARAM id=\"weight\" value=\"30.0\"/></STATE>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"10\"/>\n"
        "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"a &amp; "
        "b\"/>\n"
        "  </VALUE>\n</PROPERTIES>\n",
        "<a x=\"&lt;&gt;&quot;&apos;&#233;\">text &amp; more<b/> tail <!-- note --> end</a>",
        "<a><![CDATA[ <raw> ]]><![CDATA[ ]]></a>",
        "<a>\r\nline\r\n</a>",
    };
    for (const auto* document : documents)
    {
        const auto ours = quib::parseXml (document, std::strlen (document));
        const auto framework = juce::parseXML (juce::String::fromUTF8 (document));
        ASSERT_NE (ours, nullptr) << document;
        ASSERT_NE (framework, nullptr) << document;
        EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false))
            << document << "\nours: " << ours->toString().toStdString()
            << "\nframework: " << framework->toString().toStdString();
    }
}

TEST (XmlReader, ManyChildrenAndAttributesWithinTheBound)
{
    // Children are put in place when their parent closes; they must keep their order.
    std::string text = "<r";
    for (int i = 0; i < quib::maxXmlAttributes; ++i)
        text += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    text += ">";
    for (int i = 0; i < 1000; ++i)
        text += "<c n=\"" + std::to_string (i) + "\"/>";
    text += "</r>";

    const auto xml = quib::parseXml (text.data(), text.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), quib::maxXmlAttributes);
    EXPECT_EQ (xml->getAttributeName (quib::maxXmlAttributes - 1),
               "a" + juce::String (quib::maxXmlAttributes - 1));
    int expected = 0;
    for (auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getIntAttribute ("n"), expected++);
    EXPECT_EQ (expected, 1000);

    const auto tooMany = "<r z=\"1\"" + text.substr (2);
    EXPECT_EQ (quib::parseXml (tooMany.data(), tooMany.size()), nullptr) << "one attribute past the bound";
}
