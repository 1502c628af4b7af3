/*
 * Covers jw::ArtStore, which walks an ArtSource's name list, fetches each resource's bytes through
 * the get callback, groups images by piece name into ArtImage slots indexed by scale, and stacks
 * the common and art manifests with common first. Images borrow the table's bytes and decode a
 * slot only when drawing or forScale asks for it, keeping the decoded picture for later callers
 * until releaseDecoded. makeSkin hands out a Skin that points at the store's pieces and carries a
 * manifest copy. ArtStoreCache keeps one store per name-list address, is shared through
 * SharedResourcePointer, and is rebuilt once its last holder is gone.
 */
#include "kit_art_fixture.h"

#include <gtest/gtest.h>

namespace
{

using kitart::pngBytes;
using kitart::ResourceTable;
using kitart::solidImage;
using kitart::textBytes;

// A product-shaped table: manifests out of load order, a manifest that is
// never loaded, pieces at several scales and names the store must skip.
class SmallTable : public ::testing::Test
{
protected:
    // Names keep this insertion order in source(), and the three-name test below relies on
    // art_json, knob1x_png and knob2x_png coming first.
    void SetUp() override
    {
        table.add ("art_json", textBytes (kitart::artManifest));
        table.add ("knob1x_png", pngBytes (solidImage (4, 4, juce::Colours::red)));
        table.add ("knob2x_png", pngBytes (solidImage (8, 8, juce::Colours::green)));
        table.add ("knob3x_png", pngBytes (solidImage (12, 12, juce::Colours::blue)));
        table.add ("button1x_png", pngBytes (solidImage (6, 3, juce::Colours::white)));
        table.add ("order0_151x_png", pngBytes (solidImage (5, 5, juce::Colours::grey)));
        // charset_json parses as an object with its own button frames, so loading it would change
        // frames("button") from 2 to 77.
        table.add ("charset_json", textBytes (R"({"frames": {"button": 77}})"));
        table.add ("common_json", textBytes (kitart::commonManifest));
        table.add ("notes_txt", textBytes ("ignored"));
        table.add ("nounderscore", textBytes ("ignored"));
        // This name fails to split, so it adds no piece even though its bytes are a valid PNG.
        table.add ("_2x_png", pngBytes (solidImage (2, 2, juce::Colours::white)));
    }

    ResourceTable table;
};

TEST_F (SmallTable, BuildsPiecesAndLayersInLoadOrder)
{
    const jw::ArtStore store (table.source());

    // There are three pieces, knob, button and order0_15, because _2x_png fails to split and the
    // text kinds never become pieces.
    EXPECT_EQ (store.images.size(), 3u);
    ASSERT_EQ (store.manifest.layers.size(), 2u) << "charset is never loaded";
    EXPECT_TRUE (store.manifest.layers[0].hasProperty ("glyphs")) << "common is the older layer";
    EXPECT_TRUE (store.manifest.layers[1].hasProperty ("design")) << "art is the newer layer";
    EXPECT_EQ (store.manifest.frames ("button", 9), 2);

    const jw::ArtImage* knob = store.find ("knob");
    ASSERT_NE (knob, nullptr);
    // maxScale is the highest filled slot, which is 3 here because of knob3x_png.
    EXPECT_EQ (knob->maxScale, 3);
    EXPECT_NE (store.find ("order0_15"), nullptr);
}

TEST_F (SmallTable, BorrowsTheBytesAndDecodesNothing)
{
    const jw::ArtStore store (table.source());

    const jw::ArtImage* knob = store.find ("knob");
    ASSERT_NE (knob, nullptr);
    // Slots are indexed by the scale number itself, and each slot's data pointer is the table's
    // own buffer, not a copy.
    EXPECT_EQ (knob->slots[1].data, table.bytesOf ("knob1x_png"));
    EXPECT_EQ (knob->slots[2].data, table.bytesOf ("knob2x_png"));
    EXPECT_EQ (knob->slots[3].data, table.bytesOf ("knob3x_png"));
    EXPECT_FALSE (kitart::anythingDecoded (store));
}

TEST_F (SmallTable, FindIsExactAndNeverGivesManifests)
{
    const jw::ArtStore store (table.source());

    EXPECT_NE (store.find ("knob"), nullptr);
    // find compares the whole name with case kept, and manifest names never become pieces.
    EXPECT_EQ (store.find ("Knob"), nullptr);
    EXPECT_EQ (store.find ("knob "), nullptr);
    EXPECT_EQ (store.find ("kno"), nullptr);
    EXPECT_EQ (store.find ("art"), nullptr);
    EXPECT_EQ (store.find ("common"), nullptr);
    EXPECT_EQ (store.find ("charset"), nullptr);
    EXPECT_EQ (store.find ("notes"), nullptr);
    EXPECT_EQ (store.find (""), nullptr);
}

TEST_F (SmallTable, SkinHoldsTheKitsPiecesAndAManifestCopy)
{
    const jw::ArtStore store (table.source());
    const jw::Skin skin = store.makeSkin();

    // Only knob and button exist in this table, so every other piece field of the skin stays null.
    EXPECT_EQ (skin.knob, store.find ("knob"));
    EXPECT_EQ (skin.button, store.find ("button"));
    for (const jw::ArtImage* absent :
         {skin.toggle, skin.lamp, skin.bezel, skin.glyphs, skin.panel, skin.lettering, skin.selector})
        EXPECT_EQ (absent, nullptr);
    EXPECT_EQ (skin.store, &store);
    // A new skin starts at UI scale 1 and carries its own copy of the two-layer manifest.
    EXPECT_EQ (skin.scale, 1.0f);
    EXPECT_EQ (skin.manifest.layers.size(), 2u);
    EXPECT_EQ (skin.manifest.rect ("logo", {}), juce::Rectangle<float> (510, 368, 44, 44));
    // art() gives the same exact, case-sensitive answer as the store's find.
    EXPECT_EQ (skin.art ("order0_15"), store.find ("order0_15"));
    EXPECT_EQ (skin.art ("Order0_15"), nullptr);
}

TEST_F (SmallTable, ACountBelowTheListLengthLimitsWhatIsRead)
{
    // The first three names: art_json, knob1x_png, knob2x_png.
    const jw::ArtStore store (table.source (3));
    // With only three names read, knob has slots 1 and 2 and art is the only manifest layer.
    EXPECT_EQ (store.images.size(), 1u);
    EXPECT_EQ (store.find ("knob")->maxScale, 2);
    EXPECT_EQ (store.manifest.layers.size(), 1u);
}

TEST_F (SmallTable, DecodedPicturesAreSharedBetweenSkins)
{
    const jw::ArtStore store (table.source());
    const jw::Skin first = store.makeSkin();
    jw::Skin second = store.makeSkin();
    second.scale = 2.0f;

    juce::Image target = solidImage (16, 16, juce::Colours::transparentBlack);
    {
        juce::Graphics g (target);
        // At pixel scale 1 the draw picks the red 1x slot and decodes only that slot.
        ASSERT_TRUE (first.knob->draw (g, {0, 0, 16, 16}, first.pixelScale (g),
                                       juce::RectanglePlacement::stretchToFit));
    }
    EXPECT_EQ (kitart::pixelAt (target, 8, 8), juce::Colours::red);
    EXPECT_TRUE (store.find ("knob")->slots[1].decoded.isValid());
    EXPECT_FALSE (store.find ("knob")->slots[2].decoded.isValid());

    // The other skin finds the 1x picture already decoded: same pixels, not a second decode.
    const juce::Image& seenByFirst = first.knob->forScale (1.0f);
    const juce::Image& seenBySecond = second.knob->forScale (1.0f);
    EXPECT_EQ (&seenByFirst, &seenBySecond);
    EXPECT_EQ (seenByFirst.getPixelData(), seenBySecond.getPixelData());

    // The returned 64 is 4 by 4 pixels times 4, matching the single decoded 1x picture.
    EXPECT_EQ (store.releaseDecoded(), 4 * 4 * 4);
    EXPECT_FALSE (kitart::anythingDecoded (store));
}

TEST_F (SmallTable, PixelScaleFollowsTheContextAndTheUiScale)
{
    const jw::ArtStore store (table.source());
    jw::Skin skin = store.makeSkin();
    skin.scale = 0.75f;

    juce::Image target = solidImage (64, 64, juce::Colours::transparentBlack);
    juce::Graphics g (target);
    // A plain context gives the skin's scale alone; the 2x transform below multiplies it to 1.5.
    EXPECT_FLOAT_EQ (skin.pixelScale (g), 0.75f);

    g.addTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_FLOAT_EQ (skin.pixelScale (g), 1.5f);

    // 1.5 selects the 2x picture, which is green.
    ASSERT_TRUE (
        skin.knob->draw (g, {0, 0, 8, 8}, skin.pixelScale (g), juce::RectanglePlacement::stretchToFit));
    // The 8x8 box covers 16x16 device pixels under the 2x transform, so pixel (8, 8) lies inside
    // the drawn picture.
    EXPECT_EQ (kitart::pixelAt (target, 8, 8), juce::Colours::green);
    EXPECT_TRUE (store.find ("knob")->slots[2].decoded.isValid());
    EXPECT_FALSE (store.find ("knob")->slots[1].decoded.isValid());
}

//==============================================================================
TEST (ArtStore, TheLaterOfTwoNamesForOnePictureWins)
{
    ResourceTable table;
    table.add ("knob2x_png", pngBytes (solidImage (8, 8, juce::Colours::red)));
    // Both names split to knob at scale 2; the one read later takes slot 2, which its 10-pixel
    // width confirms.
    table.add ("knob_2x_png", pngBytes (solidImage (10, 10, juce::Colours::green)));

    const jw::ArtStore store (table.source());
    ASSERT_EQ (store.images.size(), 1u);
    const jw::ArtImage* knob = store.find ("knob");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->slots[2].data, table.bytesOf ("knob_2x_png"));
    EXPECT_EQ (knob->forScale (2.0f).getWidth(), 10);
    EXPECT_EQ (knob->maxScale, 2);
}

TEST (ArtStore, SkipsResourcesTheLookupCannotGive)
{
    ResourceTable table;
    // Resources with empty bytes are skipped, just like names the get callback does not know, so
    // empty1x_png and common_json add nothing.
    table.add ("empty1x_png", {});
    table.add ("knob1x_png", pngBytes (solidImage (4, 4, juce::Colours::red)));
    table.add ("common_json", {});
    jw::ArtSource source = table.source();

    // A name the lookup does not know, appended to a copy of the list.
    std::vector<const char*> names (source.names, source.names + source.count);
    names.push_back ("missing1x_png");
    // art_json is listed but was never added to the table, so get cannot give it and no manifest
    // layer forms.
    names.push_back ("art_json");
    source.names = names.data();
    source.count = static_cast<int> (names.size());

    const jw::ArtStore store (source);
    EXPECT_EQ (store.images.size(), 1u);
    EXPECT_EQ (store.find ("empty"), nullptr);
    EXPECT_EQ (store.find ("missing"), nullptr);
    EXPECT_NE (store.find ("knob"), nullptr);
    EXPECT_TRUE (store.manifest.layers.empty());
}

TEST (ArtStore, AnIncompleteSourceGivesAnEmptyStore)
{
    ResourceTable table;
    table.add ("knob1x_png", pngBytes (solidImage (4, 4, juce::Colours::red)));
    table.add ("common_json", textBytes (kitart::commonManifest));
    const jw::ArtSource full = table.source();

    // Each row lacks one thing: names and get, names alone, a positive count (zero or -3), or the
    // get callback; any of these leaves the store empty.
    const jw::ArtSource incomplete[] = {
        {nullptr, 0, nullptr},      {nullptr, full.count, full.get},   {full.names, 0, full.get},
        {full.names, -3, full.get}, {full.names, full.count, nullptr},
    };
    for (const jw::ArtSource& source : incomplete)
    {
        const jw::ArtStore store (source);
        EXPECT_TRUE (store.images.empty());
        EXPECT_TRUE (store.manifest.layers.empty());

        // A skin made from an empty store still works: every piece is null and its manifest only
        // returns fallbacks.
        const jw::Skin skin = store.makeSkin();
        for (const jw::ArtImage* piece : {skin.knob, skin.toggle, skin.button, skin.lamp, skin.bezel,
                                          skin.glyphs, skin.panel, skin.lettering, skin.selector})
            EXPECT_EQ (piece, nullptr);
        EXPECT_EQ (skin.art ("knob"), nullptr);
        EXPECT_EQ (skin.manifest.rect ("logo", {1, 2, 3, 4}), juce::Rectangle<float> (1, 2, 3, 4));
        EXPECT_EQ (skin.manifest.frames ("button", 9), 9);
    }
}

TEST (Skin, DefaultSkinFindsNothing)
{
    // A default-constructed skin has no store, so art() returns null for every name.
    const jw::Skin skin;
    EXPECT_EQ (skin.art ("knob"), nullptr);
    EXPECT_EQ (skin.art (""), nullptr);
    EXPECT_EQ (skin.store, nullptr);
    EXPECT_EQ (skin.scale, 1.0f);
}

//==============================================================================
class StoreCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.add ("knob1x_png", pngBytes (solidImage (4, 4, juce::Colours::red)));
        table.add ("lamp1x_png", pngBytes (solidImage (4, 4, juce::Colours::red)));
    }

    ResourceTable table;
};

TEST_F (StoreCache, OneStorePerNameListAddress)
{
    jw::ArtStoreCache cache;
    const jw::ArtSource source = table.source();

    jw::ArtStore& first = cache.forSource (source);
    // table.lookups counts get calls, so an unchanged count shows that the second call built
    // nothing.
    const int lookupsAfterFirstBuild = table.lookups;
    jw::ArtStore& again = cache.forSource (source);
    EXPECT_EQ (&first, &again);
    EXPECT_EQ (table.lookups, lookupsAfterFirstBuild) << "built once";

    // Same address, other count: the same store, as the first source built it.
    jw::ArtStore& shorter = cache.forSource ({source.names, 1, source.get});
    EXPECT_EQ (&shorter, &first);
    // lamp is found although a count of 1 would read only knob1x_png, because the cached store
    // keeps its first build.
    EXPECT_NE (shorter.find ("lamp"), nullptr);

    // Same contents at another address: a store of its own.
    const std::vector<const char*> copiedNames (source.names, source.names + source.count);
    jw::ArtStore& other = cache.forSource ({copiedNames.data(), source.count, source.get});
    EXPECT_NE (&other, &first);
    EXPECT_NE (other.find ("knob"), other.find ("lamp"));
    // Separate stores hold separate ArtImage objects even when they point at the same bytes.
    EXPECT_NE (other.find ("knob"), first.find ("knob"));
    EXPECT_EQ (cache.stores.size(), 2u);
}

TEST_F (StoreCache, TheEmptySourceIsAKeyToo)
{
    jw::ArtStoreCache cache;
    // A default ArtSource is cached under its null names address like any other key.
    jw::ArtStore& empty = cache.forSource ({});
    EXPECT_EQ (&cache.forSource ({}), &empty);
    EXPECT_TRUE (empty.images.empty());
    EXPECT_NE (&cache.forSource (table.source()), &empty);
}

TEST_F (StoreCache, SharedByEditorsAliveTogetherAndRebuiltAfterTheLast)
{
    const jw::ArtSource source = table.source();
    {
        // Two editors' worth of holders.
        juce::SharedResourcePointer<jw::ArtStoreCache> editorA;
        juce::SharedResourcePointer<jw::ArtStoreCache> editorB;
        jw::ArtStore& storeA = editorA->forSource (source);
        jw::ArtStore& storeB = editorB->forSource (source);
        // Both pointers share one cache instance, so the same source gives them the same store.
        ASSERT_EQ (&storeA, &storeB);

        const jw::Skin skinA = storeA.makeSkin();
        const jw::Skin skinB = storeB.makeSkin();
        EXPECT_EQ (skinA.knob, skinB.knob);
        ASSERT_TRUE (skinA.knob->forScale (1.0f).isValid());
        // Decoding through skinA's piece fills the slot that skinB sees, since both point at one
        // ArtImage.
        EXPECT_TRUE (skinB.knob->slots[1].decoded.isValid()) << "one decoded picture for both";
    }

    const int lookupsBefore = table.lookups;
    juce::SharedResourcePointer<jw::ArtStoreCache> editorC;
    // SharedResourcePointer deleted the cache when editorA and editorB left scope, so editorC
    // starts from an empty cache.
    EXPECT_EQ (editorC->stores.size(), 0u) << "the cache went with its last holder";
    jw::ArtStore& storeC = editorC->forSource (source);
    EXPECT_GT (table.lookups, lookupsBefore) << "a fresh store reads the table again";
    EXPECT_FALSE (kitart::anythingDecoded (storeC));
}

} // namespace
