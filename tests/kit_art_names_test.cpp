/*
 * Table-driven checks of jw::splitResourceName, which breaks a resource identifier into a piece
 * name, a scale and a lowercased kind, and reports whether the split succeeded. The kind is
 * whatever follows the last underscore. A single 1x, 2x or 3x suffix, optionally preceded by an
 * underscore, is stripped from the piece and becomes the scale; otherwise the scale is 1.
 * Identifiers with no underscore, or with nothing before it, fail.
 */
#include "jw_art.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{

// One expected split: the identifier, the expected return value and the three outputs after the
// call.
struct SplitCase
{
    const char* resource;
    bool ok;
    const char* name;
    int scale;
    const char* kind;
};

// Outputs start as sentinels, so a refusal that leaves them untouched shows.
constexpr const char* untouched = "<untouched>";
constexpr int untouchedScale = -7;

const SplitCase splitCases[] = {
    {"amp02x_png", true, "amp0", 2, "png"},
    {"grille0_12x_png", true, "grille0_1", 2, "png"},
    {"order0_151x_png", true, "order0_15", 1, "png"},
    {"order82_1001x_png", true, "order82_100", 1, "png"},
    {"logo3x_png", true, "logo", 3, "png"},
    {"art_json", true, "art", 1, "json"},
    {"common_json", true, "common", 1, "json"},
    {"charset_json", true, "charset", 1, "json"},
    {"knob_2x_png", true, "knob", 2, "png"},
    {"knob2x_png", true, "knob", 2, "png"},
    {"Knob2x_PNG", true, "Knob", 2, "png"},
    {"knob4x_png", true, "knob4x", 1, "png"},
    {"knob0x_png", true, "knob0x", 1, "png"},
    {"2x_png", true, "2x", 1, "png"},
    {"a2x_png", true, "a", 2, "png"},
    {"knob_", true, "knob", 1, ""},
    // Only one suffix is taken: "_3x" goes, the "2x" before it stays.
    {"dust2x_3x_png", true, "dust2x", 3, "png"},
    // A failing split still writes what it found.
    {"_2x_png", false, "", 2, "png"},
    {"knob", false, untouched, untouchedScale, untouched},
    {"_png", false, untouched, untouchedScale, untouched},
    {"", false, untouched, untouchedScale, untouched},
};

void PrintTo (const SplitCase& c, std::ostream* os)
{
    *os << '"' << c.resource << '"';
}

class SplitResourceName : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P (SplitResourceName, SplitsIntoPieceScaleAndKind)
{
    const SplitCase& c = GetParam();
    juce::String name (untouched), kind (untouched);
    int scale = untouchedScale;

    // Each row compares all three outputs as well as the return value, so a row can also fix what
    // a failing call leaves behind.
    EXPECT_EQ (jw::splitResourceName (c.resource, name, scale, kind), c.ok);
    EXPECT_EQ (name, juce::String (c.name));
    EXPECT_EQ (scale, c.scale);
    EXPECT_EQ (kind, juce::String (c.kind));
}

INSTANTIATE_TEST_SUITE_P (Table, SplitResourceName, ::testing::ValuesIn (splitCases));

} // namespace
