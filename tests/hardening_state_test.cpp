// State blocks from a host are untrusted bytes. Text that is not UTF-8 is not well-formed XML and must
// change nothing; it must also never reach the framework's XML reader, which runs past the end of
// text that stops inside a UTF-8 sequence (AddressSanitizer reports the read in the sanitizer run).
// Nor is text that names an attribute twice in one element, which the framework's reader accepts, nor
// text on which that reader would never return.
#include <gtest/gtest.h>

#include "ProcessorFixture.h"

#include <cmath>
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
} // namespace

TEST (StateBlockInput, TextThatIsNotUtf8ChangesNothing)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"ends inside a three-byte sequence after the root", restoredText + "\xE2\x82"},
        {"ends inside a sequence within the root", header + "<STATE noiseSeed=\"424242\">"
                                                            "<PARAM id=\"weight\" value=\"80.0\"/>\xE2\x82"},
        {"ends inside a four-byte sequence", restoredText + "\xF0\x9F\x98"},
        {"a lead byte without its continuation", header + "<STATE noiseSeed=\"424242\" x=\"\xC3\">"
                                                          "<PARAM id=\"weight\" value=\"80.0\"/></STATE>"},
        {"a continuation byte alone", header + "<STATE noiseSeed=\"424242\" x=\"\x80\">"
                                               "<PARAM id=\"weight\" value=\"80.0\"/></STATE>"},
        {"a byte that never occurs in UTF-8", header + "<STATE noiseSeed=\"424242\" x=\"\xFF\">"
                                                       "<PARAM id=\"weight\" value=\"80.0\"/></STATE>"},
        // Forms the framework's own check lets through; an element so named was saved as bytes that no
        // reader takes back.
        {"an overlong two-byte form in an element name",
         header + "<STATE noiseSeed=\"424242\"><PAR\xC0\xB2 id=\"x\"/>"
                  "<PARAM id=\"weight\" value=\"80.0\"/></STATE>"},
        {"an overlong three-byte form", header + "<STATE noiseSeed=\"424242\" x=\"\xE0\x80\xAF\">"
                                                 "<PARAM id=\"weight\" value=\"80.0\"/></STATE>"},
        {"a surrogate", header + "<STATE noiseSeed=\"424242\" x=\"\xED\xA0\x80\">"
                                 "<PARAM id=\"weight\" value=\"80.0\"/></STATE>"},
        {"a code point past U+10FFFF", header + "<STATE noiseSeed=\"424242\" x=\"\xF4\x90\x80\x80\">"
                                                "<PARAM id=\"weight\" value=\"80.0\"/></STATE>"},
    };

    QuibProcessor processor;
    for (const auto& c : cases)
    {
        expectRefused (processor, c.text, c.what);
        EXPECT_FALSE (processor.restorePending.load()) << c.what;
    }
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
    // Accepted, the parameter took one value and the restored tree the other, and the block saved
    // next held a weight other than the one in use.
    const std::string cases[] = {
        "<STATE noiseSeed=\"424242\"><PARAM id=\"weight\" value=\"80.0\" value=\"0.0\"/></STATE>",
        "<STATE noiseSeed=\"424242\" noiseSeed=\"5\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        "<STATE noiseSeed=\"424242\" partSeconds=\"2.0\" partSeconds=\"3.0\">"
        "<PARAM id=\"weight\" value=\"80.0\"/></STATE>",
    };

    QuibProcessor processor;
    for (const auto& text : cases)
    {
        expectRefused (processor, header + text, text);
        EXPECT_FALSE (processor.restorePending.load()) << text;
    }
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

TEST (StateBlockInput, AProcessingInstructionAfterTheDeclarationChangesNothing)
{
    // The framework's reader never returned from the first of these: it skips the instruction as white
    // space, then backs up to it to read the text after it, again and again.
    const std::string cases[] = {
        header + "<STATE noiseSeed=\"424242\"><??>6<PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        header + "<STATE noiseSeed=\"424242\"><?pi data?><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        header + "<?pi data?><STATE noiseSeed=\"424242\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        "<STATE noiseSeed=\"424242\"><?xml version=\"1.0\"?><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
    };

    QuibProcessor processor;
    for (const auto& text : cases)
        expectRefused (processor, text, text);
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
    // The first read past the end of the text: the framework's reader steps over whatever ends a
    // hexadecimal reference, the closing zero too. The others became characters saved as bytes that
    // are not UTF-8.
    const std::string cases[] = {
        header + "<STATE noiseSeed=\"424242\"><PARAM id=\"weight\" value=\"80.0\"/>12&#x3",
        header + "<STATE noiseSeed=\"424242\" note=\"&#x41\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        header + "<STATE noiseSeed=\"424242\" note=\"&#65\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        header + "<STATE noiseSeed=\"424242\" note=\"&#x;\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        header + "<STATE noiseSeed=\"424242\" note=\"&#;\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        header +
            "<STATE noiseSeed=\"424242\" note=\"&#xD800;\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        header + "<STATE noiseSeed=\"424242\" note=\"&#0;\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        header +
            "<STATE noiseSeed=\"424242\" note=\"&#x110000;\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>",
        header + "<STATE noiseSeed=\"424242\" note=\"&#4294967361;\"><PARAM id=\"weight\" "
                 "value=\"80.0\"/></STATE>",
        header + "<STATE noiseSeed=\"424242\" note=\"&#x000000041;\"><PARAM id=\"weight\" "
                 "value=\"80.0\"/></STATE>",
    };

    QuibProcessor processor;
    for (const auto& text : cases)
        expectRefused (processor, text, text);
}

TEST (StateBlockInput, WellFormedCharacterReferencesAreRestoredAndSavedBack)
{
    // Decimal, as the framework writes every character outside ASCII, and hexadecimal in either case.
    QuibProcessor processor;
    settle (processor);
    const auto block =
        stateBlockAround (header + "<STATE noiseSeed=\"424242\" note=\"b&#233;b&#127928;&#x41;&#X10FFFF;"
                                   "&#x00000042;\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>");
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
