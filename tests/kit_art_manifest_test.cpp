/*
 * Exercises jw::ArtManifest, which stacks parsed JSON layers and answers each query from the
 * newest layer holding a usable value, then older layers, then the caller's fallback. Text enters
 * through addLayer with an explicit byte count, and only texts that parse as JSON objects become
 * layers. The typed readers (frames, glyphOrder, knobAngles, designSize, rect, hasRect) sit over
 * lookup, whose dotted paths step only through object keys. The tests read the layers vector
 * directly to count accepted texts and to check that copies share the parsed objects.
 */
#include "kit_art_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

namespace
{

// Passes the length without the terminating zero, because addLayer reads exactly the given count
// of bytes.
void addText (jw::ArtManifest& manifest, const char* text)
{
    manifest.addLayer (text, static_cast<int> (std::strlen (text)));
}

// The kit's defaults first, then the product's manifest on top.
class LayeredManifest : public ::testing::Test
{
protected:
    // Order matters here: the second layer added is the newer one and wins wherever both define a
    // key.
    void SetUp() override
    {
        addText (manifest, kitart::commonManifest);
        addText (manifest, kitart::artManifest);
        // Both kit texts must parse as objects, otherwise every test in this fixture would only be
        // measuring fallbacks.
        ASSERT_EQ (manifest.layers.size(), 2u);
    }

    jw::ArtManifest manifest;
};

TEST_F (LayeredManifest, AnswersTheKitsQuestions)
{
    EXPECT_EQ (manifest.frames ("button", 9), 2) << "from common, though art has its own frames object";
    EXPECT_EQ (manifest.frames ("pump", 9), 4) << "from art";
    EXPECT_EQ (manifest.frames ("knob", 1), 1);
    EXPECT_EQ (manifest.frames ("knob", 0), 0) << "a fallback is not limited";
    EXPECT_EQ (manifest.glyphOrder ("x"), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ (manifest.glyphOrder ("x").length(), 41);

    // The expected values, plus and minus 2.6179938, are 150 degrees in radians, so the manifest's
    // degrees are converted before they are returned.
    const auto angles = manifest.knobAngles ({0.0f, 1.0f});
    EXPECT_FLOAT_EQ (angles.getStart(), -2.6179938f);
    EXPECT_FLOAT_EQ (angles.getEnd(), 2.6179938f);

    EXPECT_EQ (manifest.designSize ({0, 0}), juce::Point<int> (560, 418));
    EXPECT_EQ (manifest.rect ("logo", {}), juce::Rectangle<float> (510, 368, 44, 44));
    EXPECT_EQ (manifest.rect ("nothing", {1, 2, 3, 4}), juce::Rectangle<float> (1, 2, 3, 4));
    // A rectangle with zero width and height still counts as present, so hasRect reports true for
    // it.
    EXPECT_EQ (manifest.rect ("seatY", {}), juce::Rectangle<float> (212.5f, 0, 0, 0));
    EXPECT_TRUE (manifest.hasRect ("seatY"));
    EXPECT_FALSE (manifest.hasRect ("nothing"));
}

TEST_F (LayeredManifest, EmptyPathIsTheNewestLayer)
{
    // The empty path gives the newest layer alone rather than a merge, which is why common's
    // glyphs key is not visible through it.
    const juce::var whole = manifest.lookup ("");
    ASSERT_TRUE (whole.isObject());
    EXPECT_TRUE (whole.hasProperty ("design"));
    EXPECT_FALSE (whole.hasProperty ("glyphs"));
}

TEST_F (LayeredManifest, PathsNeverStepIntoArraysOrEmptyNames)
{
    // A numeric segment does not index into the logo array, and empty segments from doubled,
    // leading or trailing dots give void instead of being skipped.
    EXPECT_TRUE (manifest.lookup ("layout.logo.0").isVoid());
    EXPECT_TRUE (manifest.lookup ("frames..button").isVoid());
    EXPECT_TRUE (manifest.lookup ("frames.").isVoid());
    EXPECT_TRUE (manifest.lookup (".frames").isVoid());
    EXPECT_TRUE (manifest.lookup ("Frames.button").isVoid()) << "keys are case-sensitive";
}

TEST_F (LayeredManifest, CopiesAnswerAlike)
{
    const jw::ArtManifest copy = manifest;
    EXPECT_EQ (copy.frames ("button", 9), 2);
    EXPECT_EQ (copy.rect ("logo", {}), juce::Rectangle<float> (510, 368, 44, 44));
    // The parsed objects are shared, not cloned.
    EXPECT_EQ (copy.layers[1].getDynamicObject(), manifest.layers[1].getDynamicObject());
}

// One row of the override table: the newer layer's text, and the value frames("button", 9) must
// give with common underneath it.
struct NewerLayerCase
{
    const char* layer;
    int framesButton;
};

// Lets gtest name a failing row by its JSON text instead of by raw bytes.
void PrintTo (const NewerLayerCase& c, std::ostream* os)
{
    *os << c.layer;
}

class NewerLayer : public ::testing::TestWithParam<NewerLayerCase>
{
};

TEST_P (NewerLayer, OverridesOrFallsThroughToTheOlder)
{
    jw::ArtManifest manifest;
    addText (manifest, kitart::commonManifest);
    addText (manifest, GetParam().layer);
    ASSERT_EQ (manifest.layers.size(), 2u);
    EXPECT_EQ (manifest.frames ("button", 9), GetParam().framesButton) << GetParam().layer;
}

// Null, a non-object frames entry, an empty frames object or a missing key all fall through to
// common's 2; 0 and -4 are raised to 1; the string "7" is read as the number 7.
const NewerLayerCase newerLayerCases[] = {
    {R"({"frames": {"button": null}})", 2},
    {R"({"frames": {"button": 0}})", 1},
    {R"({"frames": {"button": -4}})", 1},
    {R"({"frames": {"button": 5}})", 5},
    {R"({"frames": {"button": "7"}})", 7},
    {R"({"frames": 5})", 2},
    {R"({"frames": null})", 2},
    {R"({"frames": {}})", 2},
    {R"({})", 2},
};

INSTANTIATE_TEST_SUITE_P (Table, NewerLayer, ::testing::ValuesIn (newerLayerCases));

TEST (ArtManifest, LayoutArraysNeedFourNumbers)
{
    jw::ArtManifest manifest;
    // Only the first four numbers are used, so five numbers give (1, 2, 3, 4), while three
    // numbers, none or a non-array fall back.
    addText (manifest, R"({"layout": {"short": [1, 2, 3], "long": [1, 2, 3, 4, 5],
                                       "notArray": 7, "empty": []}})");
    const juce::Rectangle<float> fallback (9, 9, 9, 9);

    EXPECT_EQ (manifest.rect ("short", fallback), fallback);
    EXPECT_FALSE (manifest.hasRect ("short"));
    EXPECT_EQ (manifest.rect ("long", fallback), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_TRUE (manifest.hasRect ("long"));
    EXPECT_EQ (manifest.rect ("notArray", fallback), fallback);
    EXPECT_EQ (manifest.rect ("empty", fallback), fallback);
}

TEST (ArtManifest, KnobEndNeverBelowStart)
{
    jw::ArtManifest manifest;
    addText (manifest, kitart::commonManifest);
    // With start 90 and end 45, the end is raised to the start, so both ends come out as 90
    // degrees, which is 1.5707964 radians.
    addText (manifest, R"({"knob": {"startDegrees": 90, "endDegrees": 45}})");

    const auto angles = manifest.knobAngles ({0.0f, 1.0f});
    EXPECT_FLOAT_EQ (angles.getStart(), 1.5707964f);
    EXPECT_FLOAT_EQ (angles.getEnd(), 1.5707964f);
}

TEST (ArtManifest, KnobAnglesNeedBothEnds)
{
    jw::ArtManifest manifest;
    // A lone startDegrees is not mixed with the fallback; without endDegrees the whole fallback
    // range comes back.
    addText (manifest, R"({"knob": {"startDegrees": 90}})");
    const juce::Range<float> fallback (-1.0f, 1.0f);
    EXPECT_EQ (manifest.knobAngles (fallback), fallback);
}

TEST (ArtManifest, DesignSizeNeedsBothSides)
{
    jw::ArtManifest manifest;
    // Width without height returns the fallback point, not a half-filled one.
    addText (manifest, R"({"design": {"width": 300}})");
    EXPECT_EQ (manifest.designSize ({1, 2}), juce::Point<int> (1, 2));
}

TEST (ArtManifest, RejectsLayersThatAreNotObjects)
{
    jw::ArtManifest manifest;
    addText (manifest, kitart::commonManifest);

    // An array, bare words, a string, a number, an empty text and truncated JSON are each dropped,
    // leaving only common.
    const char* rejected[] = {"[1, 2]", "this is not json", "\"text\"", "5", "", "{ \"open\": "};
    for (const char* text : rejected)
    {
        addText (manifest, text);
        EXPECT_EQ (manifest.layers.size(), 1u) << text;
    }
    // A zero or negative size and a null pointer are refused too, even though the first two point
    // at valid text.
    manifest.addLayer (kitart::artManifest, 0);
    manifest.addLayer (kitart::artManifest, -1);
    manifest.addLayer (nullptr, 10);
    EXPECT_EQ (manifest.layers.size(), 1u);
    EXPECT_EQ (manifest.frames ("button", 9), 2);
}

TEST (ArtManifest, ReadsNoFurtherThanTheGivenSize)
{
    // No terminating zero inside the size: what follows must not be parsed.
    const char text[] = R"({"frames": {"button": 4}}][ trailing bytes)";
    jw::ArtManifest manifest;
    // 25 bytes end exactly at the object's second closing brace, so the trailing "][" never
    // reaches the parser.
    manifest.addLayer (text, 25);
    ASSERT_EQ (manifest.layers.size(), 1u);
    EXPECT_EQ (manifest.frames ("button", 9), 4);

    jw::ArtManifest cut;
    // 20 bytes end right after the quoted "button", which is incomplete JSON, so no layer is
    // added.
    cut.addLayer (text, 20);
    EXPECT_TRUE (cut.layers.empty());
}

TEST (ArtManifest, WithoutLayersEveryReaderFallsBack)
{
    // With no layers, lookup is void for every path and each typed reader returns its fallback.
    const jw::ArtManifest manifest;
    EXPECT_TRUE (manifest.lookup ("").isVoid());
    EXPECT_TRUE (manifest.lookup ("frames.button").isVoid());
    EXPECT_EQ (manifest.frames ("button", 9), 9);
    EXPECT_EQ (manifest.glyphOrder ("abc"), "abc");
    EXPECT_EQ (manifest.rect ("logo", {1, 2, 3, 4}), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_EQ (manifest.designSize ({7, 8}), juce::Point<int> (7, 8));
}

} // namespace
