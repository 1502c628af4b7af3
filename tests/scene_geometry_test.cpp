// The scene's geometry on the shipped layout: the transforms that squash the hippo, move the puffs,
// throw the button, topple the fallen piece and turn the knob; the repaint areas and the area hooks.

#include <gtest/gtest.h>

#include "scene_support.h"

using namespace scene_test;

namespace
{
struct SceneGeometry : ::testing::Test
{
    QuibProcessor processor;
    QuibEditor editor{processor};
    QuibEditorProbe probe{editor};

    void SetUp() override { editor.setSize (560, 418); }

    juce::Point<float> centreOf (const juce::String& key) { return probe.rect (key).getCentre(); }
};

float scaleOf (const juce::AffineTransform& t)
{
    return std::sqrt (std::abs (t.getDeterminant()));
}

float angleOf (const juce::AffineTransform& t)
{
    return std::atan2 (t.mat10, t.mat00);
}

void expectPoint (juce::Point<float> actual, juce::Point<float> expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR (actual.x, expected.x, tolerance);
    EXPECT_NEAR (actual.y, expected.y, tolerance);
}
} // namespace

TEST_F (SceneGeometry, KnobTurnsThrough270Degrees)
{
    EXPECT_EQ (probe.knobTurn (30.0f), 0.0f);
    EXPECT_FLOAT_EQ (probe.knobTurn (100.0f), 3.2986722f);
    EXPECT_FLOAT_EQ (probe.knobTurn (0.0f), -1.4137167f);
}

TEST_F (SceneGeometry, HippoSquashesTowardTheSeatLine)
{
    EXPECT_TRUE (probe.hippoTransform (0.0f).isIdentity());

    const float seat = 208.408f;
    const auto hippo = probe.rect ("hippo");
    ASSERT_FLOAT_EQ (hippo.getY(), 1.16f);

    // Squashed by its whole height the hippo lies on the seat line.
    const auto flat = probe.hippoTransform (207.248f);
    EXPECT_NEAR (hippo.getTopLeft().transformedBy (flat).y, seat, 1e-3f);
    EXPECT_NEAR (hippo.getBottomRight().transformedBy (flat).y, seat, 1e-3f);

    // Its top moves by exactly the squash, either way; the seat line and x stay.
    for (float q : {3.0f, -4.5f, 7.5f})
    {
        const auto t = probe.hippoTransform (q);
        EXPECT_NEAR (juce::Point<float> (100.0f, hippo.getY()).transformedBy (t).y, hippo.getY() + q, 1e-4f)
            << q;
        expectPoint (juce::Point<float> (321.0f, seat).transformedBy (t), {321.0f, seat});
    }
}

TEST_F (SceneGeometry, PuffsFadeInAndOutWhileGrowingAndDrifting)
{
    struct Case
    {
        float phase, opacity, scale;
    };
    for (auto c : {Case{0.0f, 0.0f, 0.7f}, Case{0.064f, 1.0f, 0.7f + 0.45f * std::sqrt (0.08f)},
                   Case{0.8f, 0.0f, 1.15f}, Case{2.0f, 0.0f, 1.15f}, Case{0.032f, 0.5f, 0.7f + 0.45f * 0.2f}})
    {
        float opacity = -1.0f;
        const auto t = probe.puffTransform (3, c.phase, opacity);
        EXPECT_NEAR (opacity, c.opacity, 1e-4f) << c.phase;
        EXPECT_NEAR (scaleOf (t), c.scale, 1e-4f) << c.phase;
    }

    // The origin drifts 6 design pixels outward over a whole life, toward the puff's centre.
    float opacity = 0.0f;
    const auto from = probe.point ("dustFrom5");
    const auto d = centreOf ("dust5") - from;
    const auto moved = from.transformedBy (probe.puffTransform (5, 0.8f, opacity));
    expectPoint (moved - from, d / std::hypot (d.x, d.y) * 6.0f);
    expectPoint (from.transformedBy (probe.puffTransform (5, 0.0f, opacity)), from);
}

TEST_F (SceneGeometry, ButtonArcsFromTheHippoAndFliesOff)
{
    const auto c = centreOf ("button");
    const auto to = probe.point ("buttonTo");
    const float q = 2.0f;
    const auto from = probe.point ("buttonFrom").transformedBy (probe.hippoTransform (q));

    float opacity = 0.0f;
    auto t = probe.buttonTransform (0.0f, q, opacity);
    EXPECT_EQ (opacity, 1.0f);
    expectPoint (c.transformedBy (t), from);
    EXPECT_NEAR (scaleOf (t), 0.22f, 1e-5f);

    t = probe.buttonTransform (0.35f, q, opacity);
    EXPECT_EQ (opacity, 1.0f);
    expectPoint (c.transformedBy (t), to);
    EXPECT_NEAR (scaleOf (t), 1.0f, 1e-5f);
    EXPECT_NEAR (std::abs (angleOf (t)), juce::MathConstants<float>::pi, 1e-4f);

    // Half-way through the arc it rides 18 above the chord.
    t = probe.buttonTransform (0.175f, q, opacity);
    expectPoint (c.transformedBy (t), (from + to) * 0.5f - juce::Point<float> (0.0f, 18.0f));

    t = probe.buttonTransform (0.5375f, q, opacity);
    EXPECT_NEAR (opacity, 0.5f, 1e-5f);
    EXPECT_NEAR (scaleOf (t), 1.375f, 1e-5f);
    const auto chord = (to - from) / std::hypot ((to - from).x, (to - from).y);
    expectPoint (c.transformedBy (t), to + chord * 112.5f, 2e-3f);

    for (float phase : {0.6f, 0.9f, -0.01f, -1.0f})
    {
        opacity = 7.0f;
        EXPECT_TRUE (probe.buttonTransform (phase, q, opacity).isIdentity()) << phase;
        EXPECT_EQ (opacity, 0.0f);
    }
}

TEST_F (SceneGeometry, FallenPieceSitsFallsAndSlides)
{
    const auto c = centreOf ("fallen");
    const auto touch = probe.point ("fallenTouch");
    const auto to = probe.point ("fallenTo");
    juce::AffineTransform t = juce::AffineTransform::scale (9.0f);
    float shadow = -1.0f;

    EXPECT_FALSE (probe.fallenPose (4.49f, t, shadow));
    EXPECT_EQ (shadow, 0.0f);
    EXPECT_EQ (t, juce::AffineTransform::scale (9.0f));

    // On the amp, unmoved, until the fall starts at 5.3.
    for (float position : {4.5f, 5.0f, 5.3f})
    {
        EXPECT_TRUE (probe.fallenPose (position, t, shadow));
        expectPoint (c.transformedBy (t), c);
        expectPoint (juce::Point<float> (1.0f, 0.0f).transformedBy (t) -
                         juce::Point<float> (0.0f, 0.0f).transformedBy (t),
                     {1.0f, 0.0f}, 1e-5f);
        EXPECT_NEAR (t.getDeterminant(), 1.0f, 1e-5f);
        EXPECT_EQ (shadow, 0.0f);
    }

    // Landed: on its touch point, turned, at half height, no shadow yet.
    EXPECT_TRUE (probe.fallenPose (5.55f, t, shadow));
    expectPoint (c.transformedBy (t), touch, 2e-3f);
    EXPECT_NEAR (std::atan2 (t.mat10 / 0.5f, t.mat00), -1.2f, 1e-3f);
    EXPECT_NEAR (t.getDeterminant(), 0.5f, 1e-3f);
    EXPECT_NEAR (shadow, 0.0f, 1e-4f);

    for (float position : {5.8f, 6.0f})
    {
        EXPECT_TRUE (probe.fallenPose (position, t, shadow));
        expectPoint (c.transformedBy (t), to, 1e-3f);
        EXPECT_NEAR (t.getDeterminant(), 0.5f, 1e-5f);
        EXPECT_EQ (shadow, 1.0f);
        // Turned by -0.85 and then squashed vertically: the x axis keeps its direction.
        EXPECT_NEAR (std::atan2 (t.mat10 / 0.5f, t.mat00), -0.85f, 1e-4f);
    }

    // Half-way through the slide the hop lifts it 7 above the straight path.
    EXPECT_TRUE (probe.fallenPose (5.675f, t, shadow));
    EXPECT_NEAR (shadow, 0.25f, 1e-4f);
    const auto mid = c.transformedBy (t);
    EXPECT_NEAR (mid.y, touch.y + (to.y - touch.y) * 0.5f - 7.0f, 2e-3f);
    EXPECT_NEAR (mid.x, touch.x + (to.x - touch.x) * 0.75f, 2e-3f);
}

TEST_F (SceneGeometry, AreasOfIdleEffectsAreEmpty)
{
    EXPECT_TRUE (probe.puffArea (2, -1.0f).isEmpty());
    EXPECT_TRUE (probe.buttonArea (-1.0f, 0.0f).isEmpty());
    EXPECT_FALSE (probe.puffArea (2, 0.0f).isEmpty());
    EXPECT_FALSE (probe.buttonArea (0.0f, 0.0f).isEmpty());
}

TEST_F (SceneGeometry, ButtonAreaDropsTheSparkAndTheStreaksAsTheyFade)
{
    const auto streaks = probe.rect ("streaks");
    const auto spark = probe.rect ("spark");

    auto holds = [] (juce::Rectangle<float> outer, juce::Rectangle<float> inner)
    { return outer.contains (inner); };

    EXPECT_TRUE (holds (probe.buttonArea (0.1f, 0.0f), streaks));
    EXPECT_TRUE (holds (probe.buttonArea (0.1f, 0.0f), spark));
    EXPECT_FALSE (holds (probe.buttonArea (0.25f, 0.0f), spark));
    EXPECT_TRUE (holds (probe.buttonArea (0.25f, 0.0f), streaks));

    // From 0.6 the flying button is gone; only the hole on the hippo remains.
    const auto late = probe.buttonArea (1.0f, 0.0f);
    const auto hole = probe.rect ("buttonGone").expanded (2.0f);
    EXPECT_NEAR (late.getX(), hole.getX(), 1e-4f);
    EXPECT_NEAR (late.getY(), hole.getY(), 1e-4f);
    EXPECT_NEAR (late.getRight(), hole.getRight(), 1e-4f);
    EXPECT_NEAR (late.getBottom(), hole.getBottom(), 1e-4f);
}

TEST_F (SceneGeometry, AreasCoverTheirLayers)
{
    EXPECT_EQ (probe.wobbleArea (0), probe.rect ("wobbleL").expanded (3.5f, 1.5f));
    EXPECT_EQ (probe.wobbleArea (1), probe.rect ("wobbleR").expanded (3.5f, 1.5f));
    EXPECT_EQ (probe.wobbleArea (7), probe.wobbleArea (1));

    // The hippo area follows the squash: its top moves with it.
    EXPECT_NEAR (probe.hippoArea (0.0f).getY(), 1.16f - 1.5f, 1e-4f);
    EXPECT_NEAR (probe.hippoArea (5.0f).getY(), 1.16f + 5.0f - 1.5f, 1e-3f);

    // The rays area holds the lit lamp and the rays at their largest.
    const auto rays = probe.raysArea (1.0f);
    EXPECT_TRUE (rays.contains (probe.rect ("lampLit")));
    EXPECT_LT (rays.getX(), probe.rect ("lampRays").getX() - 1.5f);
    EXPECT_EQ (probe.raysArea (-1.0f), probe.raysArea (0.0f));

    // The fallen piece's whole path, and the weight area holding it with the amp and the knob.
    const auto fallen = probe.fallenArea();
    for (float position : {4.5f, 5.4f, 5.55f, 5.7f, 6.0f})
    {
        juce::AffineTransform t;
        float shadow = 0.0f;
        probe.fallenPose (position, t, shadow);
        EXPECT_TRUE (fallen.contains (probe.rect ("fallen").transformedBy (t))) << position;
    }
    const auto weight = probe.weightArea();
    EXPECT_TRUE (weight.contains (fallen));
    EXPECT_TRUE (weight.contains (probe.rect ("amp")));
    EXPECT_TRUE (weight.contains (probe.rect ("knob")));

    // Every puff stays inside its area over its whole life.
    for (int j = 0; j < 7; ++j)
        for (float phase : {0.0f, 0.4f, 0.8f})
        {
            float opacity = 0.0f;
            const auto drawnArea = probe.rect ("dust" + juce::String (j))
                                       .transformedBy (probe.puffTransform (j, phase, opacity));
            EXPECT_TRUE (probe.puffArea (j, phase).contains (drawnArea)) << j << " " << phase;
        }
}

TEST_F (SceneGeometry, RepaintDesignRoundsOutGrowsAndClips)
{
    auto& recorder = recordRepaints (editor);
    recorder.areas.clear();

    probe.repaintDesign ({});
    probe.repaintDesign ({10.0f, 10.0f, 0.0f, 5.0f});
    EXPECT_TRUE (recorder.areas.empty());

    probe.repaintDesign ({600.0f, 10.0f, 20.0f, 20.0f});
    EXPECT_TRUE (recorder.areas.empty());

    probe.repaintDesign ({100.1f, 50.0f, 0.2f, 10.0f});
    ASSERT_EQ (recorder.areas.size(), 1u);
    EXPECT_EQ (recorder.areas[0], juce::Rectangle<int> (98, 48, 5, 14));

    // Clipped to the design area at its edge.
    recorder.areas.clear();
    probe.repaintDesign ({550.5f, 0.5f, 30.0f, 3.0f});
    ASSERT_EQ (recorder.areas.size(), 1u);
    EXPECT_EQ (recorder.areas[0], juce::Rectangle<int> (548, 0, 12, 6));

    // At twice the size the area scales with the editor.
    editor.setSize (1120, 836);
    recorder.areas.clear();
    probe.repaintDesign ({10.0f, 10.0f, 1.0f, 1.0f});
    ASSERT_EQ (recorder.areas.size(), 1u);
    EXPECT_EQ (recorder.areas[0], juce::Rectangle<int> (18, 18, 6, 6));
}

TEST_F (SceneGeometry, AreaHooksReportEditorPixels)
{
    probe.pair() = {0, 0, 15, 0.0f};
    // grille0 ∪ grille15 grown by 1: (230.56, 271.09) to (378.45, 377.29).
    EXPECT_EQ (editor.getGrilleArea(), juce::Rectangle<int> (230, 271, 149, 107));

    const auto bounce = editor.getBounceArea();
    EXPECT_EQ (bounce.getY(), 0);
    EXPECT_EQ (bounce, probe.hippoArea (-4.5f)
                           .getUnion (probe.hippoArea (7.5f))
                           .getSmallestIntegerContainer()
                           .getIntersection ({0, 0, 560, 418}));

    // Clipped to the design area: the amp reaches just below the canvas.
    const auto weight = editor.getWeightArea();
    const juce::Rectangle<int> canvas (0, 0, 560, 418);
    EXPECT_EQ (weight.getBottom(), 418);
    EXPECT_TRUE (weight.contains (probe.rect ("amp").getSmallestIntegerContainer().getIntersection (canvas)));
    EXPECT_TRUE (weight.contains (probe.rect ("hippo").getSmallestIntegerContainer()));

    // At twice the size, centred in a wider editor.
    editor.setSize (1320, 836);
    const auto wide = editor.getGrilleArea();
    EXPECT_EQ (wide.getX(), 100 + (int)std::floor (230.56f * 2.0f));
    EXPECT_EQ (wide.getY(), (int)std::floor (271.09f * 2.0f));
}
