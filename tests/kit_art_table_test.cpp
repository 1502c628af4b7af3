// The art system over the product's own embedded table.
#include "kit_art_fixture.h"

#include <JWArt.h>
#include <gtest/gtest.h>

namespace
{

// Bundles the embedded table's name list, its length and its lookup function into one source; each
// test builds its own store from it.
jw::ArtSource productArt()
{
    return {JWArt::namedResourceList, JWArt::namedResourceListSize, JWArt::getNamedResource};
}

TEST (ProductArt, StoreHoldsEveryPieceAndBothManifests)
{
    const jw::ArtStore store (productArt());
    // The table holds 71 pictures beside the two manifest layers. Building the store must not
    // decode any pixels yet, which anythingDecoded checks.
    EXPECT_EQ (store.images.size(), 71u);
    EXPECT_EQ (store.manifest.layers.size(), 2u);
    EXPECT_FALSE (kitart::anythingDecoded (store));

    for (const auto& [name, piece] : store.images)
    {
        // Slots are indexed by scale, so slots[maxScale] is the largest picture a piece carries,
        // and its data pointer must be set.
        EXPECT_GE (piece->maxScale, 1) << name;
        EXPECT_NE (piece->slots[static_cast<size_t> (piece->maxScale)].data, nullptr) << name;
    }
    // A 1x-only piece reports maxScale 1, while a piece shipped up to 3x reports 3.
    EXPECT_EQ (store.find ("order82_100")->maxScale, 1);
    EXPECT_EQ (store.find ("grille0_1")->maxScale, 3);
}

TEST (ProductArt, FindIsExactAndNeverGivesManifests)
{
    const jw::ArtStore store (productArt());
    EXPECT_NE (store.find ("knob"), nullptr);
    EXPECT_NE (store.find ("order82_100"), nullptr);
    EXPECT_NE (store.find ("logo"), nullptr);
    // Lookup is case-sensitive, and the names of the manifest layers are not served as pictures.
    EXPECT_EQ (store.find ("Knob"), nullptr);
    EXPECT_EQ (store.find ("charset"), nullptr);
    EXPECT_EQ (store.find ("art"), nullptr);
    EXPECT_EQ (store.find ("common"), nullptr);
}

TEST (ProductArt, SkinHasTheFourPiecesThisProductDraws)
{
    const jw::ArtStore store (productArt());
    const jw::Skin skin = store.makeSkin();
    EXPECT_NE (skin.knob, nullptr);
    EXPECT_NE (skin.button, nullptr);
    EXPECT_NE (skin.lamp, nullptr);
    EXPECT_NE (skin.panel, nullptr);
    for (const jw::ArtImage* absent : {skin.toggle, skin.bezel, skin.glyphs, skin.lettering, skin.selector})
        EXPECT_EQ (absent, nullptr);
    EXPECT_EQ (skin.manifest.layers.size(), 2u);
    EXPECT_EQ (skin.scale, 1.0f);
    EXPECT_EQ (skin.store, &store);
}

TEST (ProductArt, ManifestAnswersWithCommonThenArt)
{
    const jw::ArtStore store (productArt());
    const jw::ArtManifest& manifest = store.manifest;

    EXPECT_EQ (manifest.frames ("button", 9), 2);
    EXPECT_EQ (manifest.frames ("knob", 1), 1);
    EXPECT_EQ (manifest.frames ("knob", 0), 0);
    EXPECT_EQ (manifest.glyphOrder ("x"), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const auto angles = manifest.knobAngles ({});
    EXPECT_FLOAT_EQ (angles.getStart(), -2.6179938f);
    EXPECT_FLOAT_EQ (angles.getEnd(), 2.6179938f);
    EXPECT_EQ (manifest.designSize ({0, 0}), juce::Point<int> (560, 418));
    EXPECT_EQ (manifest.rect ("logo", {}), juce::Rectangle<float> (510, 368, 44, 44));
    EXPECT_EQ (manifest.rect ("content", {}), juce::Rectangle<float> (0, 0, 560, 418));
    EXPECT_EQ (manifest.rect ("nothing", {1, 2, 3, 4}), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_TRUE (manifest.hasRect ("seatY"));
}

TEST (ProductArt, PicturesDecodeToTheirListedSizes)
{
    const jw::ArtStore store (productArt());

    // Dividing 1249 x 626 by 3 gives 416.33 x 208.67, and both come out rounded down.
    EXPECT_EQ (store.find ("hippo")->designSize(), juce::Point<int> (416, 208)) << "from 1249 x 626 at 3x";

    const jw::ArtImage* amp = store.find ("amp0");
    EXPECT_EQ (amp->forScale (1.25f).getWidth(), 887);
    // The first release returns a non-zero amount because forScale has just decoded amp0. The
    // second returns 0 because nothing is left decoded.
    EXPECT_EQ (amp->releaseDecoded(), 1497256);
    EXPECT_EQ (amp->releaseDecoded(), 0);

    // A 1x-only piece answers every pixel scale with its one picture.
    const jw::ArtImage* order = store.find ("order0_15");
    for (float scale : {1.0f, 2.0f, 3.0f})
        EXPECT_EQ (order->forScale (scale).getBounds(), juce::Rectangle<int> (0, 0, 560, 418));

    // 132 is three times the logo's 44-pixel layout width.
    EXPECT_EQ (store.find ("logo")->forScale (3.0f).getWidth(), 132);
}

TEST (ProductArt, EditorsAliveTogetherShareOneStore)
{
    // Two SharedResourcePointers alive at the same time refer to one cache object. Asking it twice
    // for the same source gives back the same store, so skins made from either one hold the same
    // piece pointers.
    juce::SharedResourcePointer<jw::ArtStoreCache> first;
    juce::SharedResourcePointer<jw::ArtStoreCache> second;
    jw::ArtStore& a = first->forSource (productArt());
    jw::ArtStore& b = second->forSource (productArt());
    EXPECT_EQ (&a, &b);
    EXPECT_EQ (a.makeSkin().knob, b.makeSkin().knob);
}

} // namespace
