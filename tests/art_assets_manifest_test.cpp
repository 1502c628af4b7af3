// The three manifests as shipped: the layout of the scene, the kit's shared defaults and the
// artists' description of the glyph strip.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{

// One row of the scene's layout: a name and four numbers. Rows for a single point leave the last
// two zero. Rows holding one number, such as pumpFrames or dustCount, carry it in x alone.
struct LayoutEntry
{
    const char* name;
    float x, y, w, h;
};

// The scene's layout table, in file order.
const LayoutEntry expectedLayout[] = {
    {"content", 0, 0, 560, 418},
    {"hippo", 89.92f, 1.16f, 416.43f, 208.79f},
    {"seatY", 0, 208.408f, 0, 0},
    {"wobbleL", 78.73f, 162.87f, 18.53f, 53.26f},
    {"wobbleR", 419.9f, 192.2f, 15.82f, 28.95f},
    {"fallen", 80.28f, 235.42f, 22.77f, 32.42f},
    {"fallenTo", 36.66f, 384.01f, 0, 0},
    {"fallenTouch", 77.19f, 380.15f, 0, 0},
    {"amp", 52.49f, 207.25f, 443.45f, 211.11f},
    {"face", 354.29f, 1.16f, 149.75f, 165.95f},
    {"blink", 382.85f, 26.24f, 80.66f, 45.54f},
    {"eyeLeft", 389.03f, 32.42f, 40.14f, 30.88f},
    {"eyeRight", 437.66f, 42.07f, 29.33f, 23.16f},
    {"grille0", 236.58f, 276.33f, 136.24f, 93.4f},
    {"grille15", 231.56f, 272.09f, 145.89f, 104.2f},
    {"grille30", 232.72f, 272.09f, 143.96f, 106.91f},
    {"grille47", 232.34f, 271.32f, 149.75f, 108.45f},
    {"grille65", 223.85f, 274.02f, 151.29f, 106.52f},
    {"grille82", 231.18f, 265.14f, 154.38f, 115.4f},
    {"grille100", 230.41f, 269.77f, 153.22f, 111.92f},
    {"pumpFrames", 4, 0, 0, 0},
    {"lamp", 189.11f, 246.23f, 21.61f, 21.61f},
    {"lampPivot", 199.9f, 256.7f, 0, 0},
    {"lampLit", 189.88f, 247.0f, 20.07f, 20.07f},
    {"lampRays", 175.99f, 232.72f, 48.24f, 48.63f},
    {"tape", 173.29f, 263.6f, 73.71f, 35.51f},
    {"badge", 330.75f, 247.77f, 44.0f, 25.09f},
    {"knobBody", 176.37f, 282.89f, 60.59f, 59.05f},
    {"knob", 190.65f, 292.93f, 39.75f, 39.75f},
    {"knobPivot", 210.34f, 312.61f, 0, 0},
    {"knobAngle", 4.03f, 0, 0, 0},
    {"knobHit", 182.55f, 287.91f, 47.86f, 47.86f},
    {"button", 69.47f, 43.61f, 37.44f, 37.44f},
    {"buttonTo", 88.11f, 62.25f, 0, 0},
    {"buttonFrom", 189.88f, 123.5f, 0, 0},
    {"buttonGone", 180.62f, 114.24f, 18.91f, 18.91f},
    {"spark", 170.97f, 116.17f, 44.0f, 51.33f},
    {"streaks", 87.61f, 52.1f, 89.54f, 104.59f},
    {"dust0", 41.3f, 299.1f, 62.52f, 80.66f},
    {"dustFrom0", 94.94f, 313.77f, 0, 0},
    {"dust1", 40.14f, 183.71f, 72.94f, 112.31f},
    {"dustFrom1", 109.22f, 248.55f, 0, 0},
    {"dust2", 98.8f, 376.68f, 99.19f, 41.68f},
    {"dustFrom2", 171.36f, 382.47f, 0, 0},
    {"dust3", 121.19f, 253.56f, 52.1f, 60.59f},
    {"dustFrom3", 167.88f, 271.7f, 0, 0},
    {"dust4", 276.33f, 383.24f, 42.84f, 19.3f},
    {"dustFrom4", 279.81f, 391.73f, 0, 0},
    {"dust5", 328.44f, 332.29f, 137.01f, 71.78f},
    {"dustFrom5", 331.52f, 355.45f, 0, 0},
    {"dust6", 370.89f, 191.04f, 125.43f, 107.29f},
    {"dustFrom6", 373.98f, 255.11f, 0, 0},
    {"dustCount", 7, 0, 0, 0},
    {"logo", 510, 368, 44, 44},
};

// Reads a manifest from the source tree, not from the built resources. A parse error is reported
// without stopping, and the caller's own checks on the result then fail.
juce::var loadManifest (const char* relative)
{
    const auto file = juce::File (QUIB_SOURCE_DIR).getChildFile (relative);
    juce::var parsed;
    const auto result = juce::JSON::parse (file.loadFileAsString(), parsed);
    EXPECT_TRUE (result.wasOk()) << relative << ": " << result.getErrorMessage();
    return parsed;
}

// The names of an object's properties in the order parsing added them, which is file order;
// anything but an object gives an empty list. Comparing against an ordered list therefore checks
// order as well as names.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

} // namespace

TEST (ArtAssetManifests, ArtHasTheDesignCanvas)
{
    const auto art = loadManifest ("art/art.json");
    ASSERT_TRUE (art.isObject());
    EXPECT_EQ (keysOf (art), juce::StringArray ({"_comment", "design", "layout"}));
    EXPECT_EQ (keysOf (art["design"]), juce::StringArray ({"width", "height"}));
    // isInt holds only for a number written without a fraction; 560.0 would parse as a double.
    EXPECT_TRUE (art["design"]["width"].isInt());
    EXPECT_EQ (int (art["design"]["width"]), 560);
    EXPECT_EQ (int (art["design"]["height"]), 418);
    // The comment is ours: an array of strings that nothing reads.
    ASSERT_TRUE (art["_comment"].isArray());
    for (const auto& line : *art["_comment"].getArray())
        EXPECT_TRUE (line.isString());
}

TEST (ArtAssetManifests, ArtLayoutIsTheSceneTable)
{
    const auto layout = loadManifest ("art/art.json")["layout"];
    ASSERT_TRUE (layout.isObject());
    const auto keys = keysOf (layout);
    // Both the table's length and the literal count must match the file, so a row lost from the
    // table alone also fails here.
    ASSERT_EQ (keys.size(), int (std::size (expectedLayout)));
    ASSERT_EQ (keys.size(), 54);

    // Key i of the file is checked against row i of the table, so the check is positional.
    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& e = expectedLayout[i];
        SCOPED_TRACE (e.name);
        // In file order: "content" first, "logo" last, each dust origin after its puff.
        EXPECT_EQ (keys[i], juce::String (e.name));
        // The row's name is looked up directly, so a name that is present but out of place fails
        // only the order check.
        const auto v = layout[e.name];
        ASSERT_TRUE (v.isArray());
        ASSERT_EQ (v.size(), 4);
        // The editor reads the numbers in single precision, so that is where they must agree.
        EXPECT_EQ (float (v[0]), e.x);
        EXPECT_EQ (float (v[1]), e.y);
        EXPECT_EQ (float (v[2]), e.w);
        EXPECT_EQ (float (v[3]), e.h);
    }
}

TEST (ArtAssetManifests, CommonHoldsTheKitDefaults)
{
    const auto common = loadManifest ("common/art/common.json");
    ASSERT_TRUE (common.isObject());
    auto keys = keysOf (common);
    // The comment is optional; the remaining keys must be exactly these, in this order.
    keys.removeString ("_comment");
    EXPECT_EQ (keys, juce::StringArray ({"frames", "glyphs", "knob"}));

    const std::pair<const char*, int> frames[] = {{"toggle", 2}, {"button", 2}, {"lamp", 3}, {"selector", 3}};
    // Exactly four frame counts, so an extra entry fails even though the loop checks only the
    // named ones.
    EXPECT_EQ (keysOf (common["frames"]).size(), 4);
    for (const auto& [name, count] : frames)
    {
        EXPECT_TRUE (common["frames"][name].isInt()) << name;
        EXPECT_EQ (int (common["frames"][name]), count) << name;
    }

    EXPECT_EQ (keysOf (common["glyphs"]), juce::StringArray ({"order"}));
    const juce::String order = common["glyphs"]["order"];
    // Ten digits, four signs, a space and 26 letters: 10 + 4 + 1 + 26 = 41.
    EXPECT_EQ (order, "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ (order.length(), 41);

    EXPECT_EQ (keysOf (common["knob"]), juce::StringArray ({"startDegrees", "endDegrees"}));
    // A sweep from -150 to 150 degrees, 300 degrees in all.
    EXPECT_EQ (int (common["knob"]["startDegrees"]), -150);
    EXPECT_EQ (int (common["knob"]["endDegrees"]), 150);
}

TEST (ArtAssetManifests, CharsetDescribesTheGlyphStrip)
{
    const auto charset = loadManifest ("common/art/charset.json");
    ASSERT_TRUE (charset.isObject());
    const auto sheet = charset["sheet"];
    EXPECT_EQ (sheet["title"].toString(), "the character set");
    ASSERT_TRUE (sheet["pieces"].isArray());
    ASSERT_EQ (sheet["pieces"].size(), 1);
    const auto glyphs = sheet["pieces"][0];
    EXPECT_EQ (glyphs["name"].toString(), "glyphs");
    // 0.62 has no exact binary value, so it is compared within a few units in the last place.
    EXPECT_DOUBLE_EQ (double (glyphs["aspect"]), 0.62);
    EXPECT_EQ (int (glyphs["mm"]), 18);
    // The strip holds one frame per character of the order, 41.
    EXPECT_EQ (int (glyphs["frames"]), 41);
    // Ties the strip's characters to common.json's order, so the two files cannot drift apart.
    EXPECT_EQ (glyphs["chars"].toString(),
               loadManifest ("common/art/common.json")["glyphs"]["order"].toString());
    EXPECT_TRUE (glyphs["note"].isString());
}

TEST (ArtAssetManifests, FilesAreUtf8WithoutAByteOrderMark)
{
    for (const char* f : {"art/art.json", "common/art/common.json", "common/art/charset.json"})
    {
        juce::MemoryBlock mb;
        ASSERT_TRUE (juce::File (QUIB_SOURCE_DIR).getChildFile (f).loadFileAsData (mb)) << f;
        // More than three bytes, so the reads of b[0] to b[2] stay inside the file.
        ASSERT_GT (mb.getSize(), 3u);
        const auto* b = static_cast<const unsigned char*> (mb.getData());
        // EF BB BF is the UTF-8 byte order mark; the file must open straight with its brace, with
        // no white space before it either.
        EXPECT_FALSE (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) << f;
        EXPECT_EQ (b[0], '{') << f;
        // The whole file, not only its start, must be valid UTF-8.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (static_cast<const char*> (mb.getData()),
                                                            int (mb.getSize())))
            << f;
    }
}
