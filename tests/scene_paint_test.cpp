// Painting the scene, checked on rendered pixels. Each test paints the editor over a table in which
// every scene piece is a flat picture of its real size, transparent unless the test colours it, so
// that one layer at a time can be seen against the flat panel.

#include <gtest/gtest.h>

#include "scene_support.h"

using namespace scene_test;

namespace
{
const juce::Colour magenta (0xffff00ff);
const juce::Colour orange (0xffff8000);
const juce::Colour cyan (0xff00ffff);
const juce::Colour white (0xffffffff);

// Holds one editor over the transparent test art. The processor is declared before the editor, so
// it is built first and destroyed after it; the editor is constructed from it.
struct Scene
{
    QuibProcessor processor;
    std::unique_ptr<TestEditor> editor;

    // Each entry in `coloured` names a piece whose flat picture is filled with that colour, and
    // every other piece stays transparent. Any pixel that differs from `panel` therefore comes
    // from a listed piece. The panel defaults to grey, which most checks compare against.
    explicit Scene (const std::map<juce::String, juce::Colour>& coloured, juce::Colour panel = grey)
    {
        editor = std::make_unique<TestEditor> (processor, transparentScene (coloured, panel).source());
        // Every test paints at 560 x 418. The order-map lookups below index rows 560 wide, so they
        // depend on this width.
        editor->setSize (560, 418);
    }

    // Each call makes a new probe over the same editor. Changes made through one probe, such as to
    // order maps or the dust count, stay in the editor for later paints.
    QuibEditorProbe probe() { return {*editor}; }

    juce::Image paint (const QuibEditor::SceneState& s, QuibEditor::Pair p)
    {
        auto pr = probe();
        pr.maskIndex() = -1;
        // The pair is given as {index, lower level, higher level, t}. Its level position, index
        // plus t, matches the state's statePos: for example, {3, 47, 65, 0.5} goes with 3.5.
        pr.show (s, p);
        return render (*editor);
    }
};

// Only the weight and the level position are set; every other field keeps its default. At position
// 2 the level is 30 whether the pair is {1, 15, 30, 1} or {2, 30, 47, 0}, and the tests use both
// forms.
QuibEditor::SceneState settled (float weight = 30.0f, float statePos = 2.0f)
{
    QuibEditor::SceneState s;
    s.weight = weight;
    s.statePos = statePos;
    return s;
}

// Sample points on a grid inside a rectangle, away from its edges.
std::vector<juce::Point<float>> gridIn (juce::Rectangle<float> r, int n = 6)
{
    std::vector<juce::Point<float>> points;
    // Shrinking by 2 keeps samples off the anti-aliased rim. Points sit at cell centres: a
    // rectangle at x 0 and 100 wide with n = 6 gives an inner width of 96 and x at 10, 26, 42, 58,
    // 74, 90.
    const auto inner = r.reduced (2.0f);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            points.push_back ({inner.getX() + inner.getWidth() * ((float)i + 0.5f) / (float)n,
                               inner.getY() + inner.getHeight() * ((float)j + 0.5f) / (float)n});
    return points;
}

uint8_t maskAt (const juce::Image& mask, float x, float y)
{
    // Reads the first byte at the truncated pixel position. Callers divide it by 255 to get a
    // blend weight from 0 to 1.
    const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
    return *data.getPixelPointer ((int)x, (int)y);
}
} // namespace

TEST (ScenePaint, LevelThirtyDrawsNoAmpOrFaceButTheHigherLevelWholeAtOne)
{
    Scene scene ({{"amp47", blue}, {"face47", red}, {"amp15", green}, {"face15", green}});
    const auto amp = scene.probe().rect ("amp");
    const auto face = scene.probe().rect ("face");

    // With t at 0 the screen shows level 30. Even the green amp15 and face15 leave the amp and
    // face areas grey, so nothing in those areas is drawn from either neighbouring level.
    auto image = scene.paint (settled(), {2, 30, 47, 0.0f});
    for (auto p : gridIn (amp))
        ASSERT_TRUE (near (pixel (image, p.x, p.y), grey)) << p.toString();
    for (auto p : gridIn (face))
        ASSERT_TRUE (near (pixel (image, p.x, p.y), grey)) << p.toString();

    // With t at 1 the higher level is drawn whole. A denser 12 x 12 grid finds no amp sample that
    // misses the blue.
    image = scene.paint (settled (47.0f, 3.0f), {2, 30, 47, 1.0f});
    for (auto p : gridIn (amp, 12))
        ASSERT_TRUE (near (pixel (image, p.x, p.y), blue)) << p.toString();
    for (auto p : gridIn (face))
        ASSERT_TRUE (near (pixel (image, p.x, p.y), red)) << p.toString();
}

TEST (ScenePaint, AMidFadeShowsBothLevelsInThePatternOfItsOrderMap)
{
    Scene scene ({{"amp47", blue}, {"amp65", green}});
    auto probe = scene.probe();
    const auto image = scene.paint (settled (56.0f, 3.5f), {3, 47, 65, 0.5f});

    // amp47 is drawn whole and amp65 over it through the higher level's mask.
    int lower = 0, higher = 0;
    for (auto p : gridIn (probe.rect ("amp"), 24))
    {
        const float m = (float)maskAt (probe.maskHi(), p.x, p.y) / 255.0f;
        // The expected colour is blue blended toward green by the higher mask's weight, within a
        // tolerance of 3. The counts check that more than 20 of the 576 samples are fully one
        // level and more than 20 fully the other, so the fade is a pattern rather than an even
        // half blend.
        ASSERT_TRUE (near (pixel (image, p.x, p.y), blue.interpolatedWith (green, m), 3)) << p.toString();
        lower += m == 0.0f;
        higher += m == 1.0f;
    }
    EXPECT_GT (lower, 20);
    EXPECT_GT (higher, 20);

    // The pattern is the order art's: the pixels that turn first are the ones with low thresholds.
    const auto& map = probe.orderMasks()[3];
    for (auto p : gridIn (probe.rect ("amp"), 24))
    {
        const int thr = map[(size_t)p.y * 560 + (size_t)p.x];
        if (thr < 110)
            ASSERT_TRUE (near (pixel (image, p.x, p.y), green)) << p.toString();
        else if (thr > 130)
            ASSERT_TRUE (near (pixel (image, p.x, p.y), blue)) << p.toString();
    }
}

TEST (ScenePaint, FadingUpToThirtyFadesTheLowerLevelOutThroughItsMask)
{
    Scene scene ({{"amp15", red}, {"grille15_2", blue}, {"grille30_2", green}});
    auto probe = scene.probe();
    auto s = settled (22.0f, 1.5f);
    // The grille pictures are named by frame, and only the frame-2 pictures are coloured here.
    // Frame 2 is used so both grilles can be seen.
    s.pumpFrame = 2;
    const auto image = scene.paint (s, {1, 15, 30, 0.5f});

    for (auto p : gridIn (probe.rect ("amp"), 16))
    {
        // Skip the grille, which is drawn over the amp.
        if (probe.rect ("grille15").expanded (2).contains (p) ||
            probe.rect ("grille30").expanded (2).contains (p))
            continue;
        const float lo = (float)maskAt (probe.maskLo(), p.x, p.y) / 255.0f;
        // The lower level's amp fades out through the lower mask: the expected colour is grey
        // blended toward red by that mask's weight. The higher level adds no amp of its own.
        ASSERT_TRUE (near (pixel (image, p.x, p.y), grey.interpolatedWith (red, lo), 3)) << p.toString();
    }

    // The grille draws both levels: 15 through the lower mask, 30 through the higher.
    const auto both = probe.rect ("grille15").getIntersection (probe.rect ("grille30"));
    int sawLower = 0, sawHigher = 0;
    for (auto p : gridIn (both, 16))
    {
        const float hi = (float)maskAt (probe.maskHi(), p.x, p.y) / 255.0f;
        const auto expected = grey.interpolatedWith (red, 1.0f - hi);
        // Where the higher mask is fully off, only the level-15 grille (blue) should show; where
        // it is fully on, only the level-30 grille (green). Each case must be seen more than five
        // times among the 256 samples.
        if (hi == 0.0f)
            sawLower += near (pixel (image, p.x, p.y), blue);
        if (hi == 1.0f)
            sawHigher += near (pixel (image, p.x, p.y), green);
        juce::ignoreUnused (expected);
    }
    EXPECT_GT (sawLower, 5);
    EXPECT_GT (sawHigher, 5);
}

TEST (ScenePaint, GrilleShowsOnlyWhilePumpingAndThenItsFrame)
{
    Scene scene ({{"grille30_2", blue}});
    const auto centre = scene.probe().rect ("grille30").getCentre();

    auto s = settled();
    for (int frame : {0, 1, 2, 3, 4})
    {
        s.pumpFrame = frame;
        const auto image = scene.paint (s, {1, 15, 30, 1.0f});
        // Only the frame-2 picture is coloured, so the centre is blue at pumpFrame 2 and grey for
        // every other frame.
        EXPECT_TRUE (near (pixel (image, centre.x, centre.y), frame == 2 ? blue : grey)) << frame;
    }
}

TEST (ScenePaint, BlinkShowsOnlyOverBlinkLevelsAndOnlyWhereTheLidsHaveClosed)
{
    Scene scene ({{"blink", magenta}});
    auto probe = scene.probe();
    const auto eye = probe.rect ("eyeLeft");
    const float x = eye.getCentreX();
    // The samples sit a quarter and three quarters down the eye. With blink at 0.5 the lids cover
    // the upper sample but not yet the lower one.
    const float top = eye.getY() + 0.25f * eye.getHeight();
    const float bottom = eye.getY() + 0.75f * eye.getHeight();

    auto s = settled (0.0f, 0.0f);
    s.blink = 0.5f;
    auto image = scene.paint (s, {0, 0, 15, 0.0f});
    EXPECT_TRUE (near (pixel (image, x, top), magenta));
    EXPECT_TRUE (near (pixel (image, x, bottom), grey));
    // Inside the blink piece but outside both eye openings.
    const auto blink = probe.rect ("blink");
    // This corner lies inside the blink piece's rectangle but outside the eye openings, so it
    // shows that the blink is clipped to those openings.
    EXPECT_TRUE (near (pixel (image, blink.getX() + 2.0f, blink.getBottom() - 2.0f), grey));

    s.blink = 0.0f;
    image = scene.paint (s, {0, 0, 15, 0.0f});
    EXPECT_TRUE (near (pixel (image, x, top), grey));

    // Above 30 the face has its own eyes: no blink at all.
    s.blink = 1.0f;
    for (auto p : {QuibEditor::Pair{3, 47, 65, 0.5f}, QuibEditor::Pair{2, 30, 47, 1.0f}})
    {
        image = scene.paint (s, p);
        EXPECT_TRUE (near (pixel (image, x, bottom), grey)) << p.index << " " << p.t;
    }

    // Fading from 30 to 47 the blink goes through the lower level's mask: a map whose left half
    // turns first shows the blink only on the right.
    auto& map = probe.orderMasks()[2];
    // Columns left of the eye centre get threshold 0 and turn first, and the rest get 255. At t
    // 0.5 the lower level, and with it the blink, is therefore gone on the left and still drawn on
    // the right.
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = (i % 560) < (size_t)x ? 0 : 255;
    image = scene.paint (s, {2, 30, 47, 0.5f});
    EXPECT_TRUE (near (pixel (image, x - 4.0f, bottom), grey));
    EXPECT_TRUE (near (pixel (image, x + 4.0f, bottom), magenta));
}

TEST (ScenePaint, SparkAndStreaksFadeOverTheFirstMomentsOfThePop)
{
    Scene scene ({{"spark", red}, {"streaks", green}}, juce::Colours::black);
    const juce::Point<float> sparkOnly (200.0f, 160.0f), streaksOnly (100.0f, 60.0f);

    struct Case
    {
        float phase, spark, streaks;
    };
    // The expected strengths fit a straight fade. For the streaks, 1 - 0.1 / 0.3 = 2/3 and 1 -
    // 0.25 / 0.3 = 1/6, reaching zero at 0.3. The spark is at half strength at 0.1 and already
    // gone by 0.25. A phase of -1 means no pop. Over a black panel the channel reads 255 times the
    // strength.
    for (auto c : {Case{0.1f, 0.5f, 2.0f / 3.0f}, Case{0.25f, 0.0f, 1.0f / 6.0f}, Case{0.3f, 0.0f, 0.0f},
                   Case{-1.0f, 0.0f, 0.0f}})
    {
        auto s = settled();
        s.buttonPhase = c.phase;
        const auto image = scene.paint (s, {1, 15, 30, 1.0f});
        EXPECT_NEAR (pixel (image, sparkOnly.x, sparkOnly.y).getRed(), 255.0f * c.spark, 2.0f) << c.phase;
        EXPECT_NEAR (pixel (image, streaksOnly.x, streaksOnly.y).getGreen(), 255.0f * c.streaks, 2.0f)
            << c.phase;
    }
}

TEST (ScenePaint, ButtonHoleStaysForTheWholePop)
{
    Scene scene ({{"buttonGone", orange}});
    const auto hole = scene.probe().rect ("buttonGone").getCentre();

    for (float phase : {0.0f, 0.5f, 1.39f, -1.0f})
    {
        auto s = settled();
        s.buttonPhase = phase;
        const auto image = scene.paint (s, {1, 15, 30, 1.0f});
        // The hole shows for every non-negative phase, including late ones such as 1.39, and
        // disappears only at -1.
        EXPECT_TRUE (near (pixel (image, hole.x, hole.y), phase >= 0.0f ? orange : grey)) << phase;
    }
}

TEST (ScenePaint, LampRaysScaleAboutThePivotWithAPositiveFlicker)
{
    Scene scene ({{"lampRays", cyan}}, juce::Colours::black);
    auto probe = scene.probe();
    const auto rays = probe.rect ("lampRays");
    const auto pivot = probe.point ("lampPivot");

    // The pixel column holding the rays' left edge, almost all outside them, but inside once they
    // are 1.07 times larger about the pivot.
    const float outside = std::floor (rays.getX()) + 0.5f;
    ASSERT_GT (rays.getX(), outside + 0.4f);
    ASSERT_LT (pivot.x + (rays.getX() - pivot.x) * 1.07f, outside - 0.5f);

    auto s = settled();
    s.glow = 1.0f;
    s.flicker = 1.0f;
    auto image = scene.paint (s, {1, 15, 30, 1.0f});
    EXPECT_EQ (pixel (image, outside, pivot.y).getGreen(), 255);
    EXPECT_EQ (pixel (image, pivot.x, pivot.y).getGreen(), 255);

    s.flicker = -1.0f;
    image = scene.paint (s, {1, 15, 30, 1.0f});
    EXPECT_LT (pixel (image, outside, pivot.y).getGreen(), 3);
    // With flicker at -1 the rays keep their size, leaving the column nearly dark, and are drawn
    // at 0.6 strength at the pivot.
    EXPECT_NEAR (pixel (image, pivot.x, pivot.y).getGreen(), 0.6f * 255.0f, 2.0f);

    s.glow = 0.0f;
    image = scene.paint (s, {1, 15, 30, 1.0f});
    EXPECT_EQ (pixel (image, pivot.x, pivot.y).getGreen(), 0);
}

TEST (ScenePaint, KnobTurns189DegreesAtFullWeight)
{
    // A knob cap with a white mark at the top of its picture.
    juce::Image knob (juce::Image::ARGB, 40, 40, true);
    // Fills a 6 x 8 white mark centred at (20, 5) in the 40 x 40 picture. The mark point below is
    // that centre scaled into the knob's rectangle.
    knob.clear ({17, 1, 6, 8}, white);

    // The art is changed through the returned reference before the editor is built from its
    // source, so the real-size knob picture replaces the transparent one.
    auto& art = transparentScene ({}, juce::Colours::black);
    art.with ("knob", knob);
    QuibProcessor processor;
    TestEditor editor (processor, art.source());
    editor.setSize (560, 418);
    QuibEditorProbe probe{editor};

    const auto r = probe.rect ("knob");
    const auto pivot = probe.point ("knobPivot");
    const juce::Point<float> mark (r.getX() + 20.0f * r.getWidth() / 40.0f,
                                   r.getY() + 5.0f * r.getHeight() / 40.0f);
    const float turn = juce::degreesToRadians (189.0f);
    const auto turned = mark.transformedBy (juce::AffineTransform::rotation (turn, pivot.x, pivot.y));

    probe.show (settled (30.0f), {1, 15, 30, 1.0f});
    auto image = render (editor);
    // At weight 30 the mark is where the picture puts it. At weight 100 it has moved 189 degrees
    // about the knob pivot, and its old place is black.
    EXPECT_TRUE (near (pixel (image, mark.x, mark.y), white));
    EXPECT_TRUE (near (pixel (image, turned.x, turned.y), juce::Colours::black));

    probe.show (settled (100.0f, 6.0f), {5, 82, 100, 1.0f});
    image = render (editor);
    EXPECT_TRUE (near (pixel (image, turned.x, turned.y), white));
    EXPECT_TRUE (near (pixel (image, mark.x, mark.y), juce::Colours::black));
}

TEST (ScenePaint, FallenPieceFromFourAndAHalfItsShadowOnlyAfterItLands)
{
    {
        Scene scene ({{"fallen", orange}});
        const auto centre = scene.probe().rect ("fallen").getCentre();
        // The loose piece is not drawn at position 4.4 but is drawn at 4.6.
        auto image = scene.paint (settled (70.0f, 4.4f), {4, 65, 82, 0.4f});
        EXPECT_TRUE (near (pixel (image, centre.x, centre.y), grey));
        image = scene.paint (settled (75.0f, 4.6f), {4, 65, 82, 0.6f});
        EXPECT_TRUE (near (pixel (image, centre.x, centre.y), orange));
    }

    Scene scene ({});
    auto probe = scene.probe();
    const auto to = probe.point ("fallenTo");
    const auto f = probe.rect ("fallen");
    // The shadow sample lies just below the landing point, 0.22 of the piece's width down. It
    // stays grey, within a tolerance of 1, through positions 5.5 and 5.55, and is darkened only at
    // 6, when the red channel falls between 50 and 90.
    const juce::Point<float> shadow (to.x + 1.5f, to.y + 0.22f * f.getWidth());

    for (float position : {5.0f, 5.5f, 5.55f})
    {
        const auto image = scene.paint (settled (90.0f, position), probe.pairAt (position));
        EXPECT_TRUE (near (pixel (image, shadow.x, shadow.y), grey, 1)) << position;
    }

    const auto image = scene.paint (settled (100.0f, 6.0f), {5, 82, 100, 1.0f});
    const auto dark = pixel (image, shadow.x, shadow.y);
    EXPECT_LT (dark.getRed(), 90);
    EXPECT_GT (dark.getRed(), 50);
}

TEST (ScenePaint, PuffsAtOrAboveTheDustCountAreNotDrawn)
{
    Scene scene ({{"dust1", red}, {"dust4", blue}});
    auto probe = scene.probe();
    ASSERT_EQ (probe.dustCount(), 7);
    const auto puff1 = probe.rect ("dust1").getCentre();
    const auto puff4 = probe.rect ("dust4").getCentre();

    auto s = settled();
    s.puffPhase[1] = 0.064f;
    s.puffPhase[4] = 0.064f;
    auto image = scene.paint (s, {1, 15, 30, 1.0f});
    EXPECT_TRUE (near (pixel (image, puff1.x, puff1.y), red, 4));
    EXPECT_TRUE (near (pixel (image, puff4.x, puff4.y), blue, 4));

    // Lowering the count through the probe hides puff 4 (index 4 is not below 3) while puff 1
    // still shows.
    probe.dustCount() = 3;
    image = scene.paint (s, {1, 15, 30, 1.0f});
    EXPECT_TRUE (near (pixel (image, puff1.x, puff1.y), red, 4));
    EXPECT_TRUE (near (pixel (image, puff4.x, puff4.y), grey));

    // A negative phase hides a puff even when its index is below the count.
    s.puffPhase[1] = -1.0f;
    image = scene.paint (s, {1, 15, 30, 1.0f});
    EXPECT_TRUE (near (pixel (image, puff1.x, puff1.y), grey));
}

TEST (ScenePaint, WithoutTheSceneArtTheFallbackFaceIsPainted)
{
    QuibProcessor processor;
    // Removing just the lampRays piece is enough for the editor to paint its fallback face instead
    // of the scene.
    TestEditor editor (processor, ArtVariant::make().without ("lampRays").source());
    editor.setSize (560, 418);
    const auto image = render (editor);
    // The bass wave's core at its first crest.
    EXPECT_TRUE (near (pixel (image, 180.0f, 383.0f - 18.0f), juce::Colour (0xff1f8a8a), 4));
}
