// The fallback face: its layout, the lamp that follows the gain reduction at 30 Hz, the bass wave
// and the teal knob, checked on numbers and on rendered pixels. The face is reached by building the
// editor over a resource table that lacks a scene piece.

#include <gtest/gtest.h>

#include "scene_support.h"

using namespace scene_test;

namespace
{
const juce::Colour teal{0xff1f8a8a};
const juce::Colour tealSoft{0xff17494b};

struct SceneFallback : ::testing::Test
{
    QuibProcessor processor;
    TestEditor editor{processor, ArtVariant::make().without ("panel").source()};
    QuibEditorProbe probe{editor};

    void SetUp() override
    {
        ASSERT_FALSE (editor.hasFace());
        editor.setSize (560, 418);
    }

    // One fallback step after the processor delivered a block with this gain reduction.
    void tickWithBlock (float grDb)
    {
        processor.meterGainReductionDb.store (grDb);
        processor.meterBlockCount.fetch_add (1);
        editor.stepForTool (1.0f / 30.0f);
    }

    void tickWithoutBlock() { editor.stepForTool (1.0f / 30.0f); }
};
} // namespace

TEST_F (SceneFallback, LayoutPlacesLampKnobAndWaveInThreeBands)
{
    struct Case
    {
        juce::Rectangle<int> content, lamp, wave, knob;
    };
    const Case cases[] = {
        {{0, 0, 560, 418}, {245, 0, 70, 70}, {130, 358, 300, 50}, {165, 94, 230, 230}},
        // The middle band (224) limits the knob.
        {{12, 42, 536, 364}, {245, 42, 70, 70}, {130, 346, 300, 50}, {168, 112, 224, 224}},
        // Lower than the lamp: it overhangs its band, the wave centres on the bottom edge, no knob.
        {{0, 100, 560, 50}, {245, 90, 70, 70}, {130, 125, 300, 50}, {280, 150, 0, 0}},
    };

    for (auto& c : cases)
    {
        editor.layoutContent (c.content);
        EXPECT_EQ (probe.lamp().getBounds(), c.lamp) << c.content.toString();
        EXPECT_EQ (probe.codeWaveArea(), c.wave) << c.content.toString();
        EXPECT_EQ (probe.knob().getBounds(), c.knob) << c.content.toString();
    }
}

TEST_F (SceneFallback, LayoutScalesWithTheEditor)
{
    editor.setSize (840, 627);
    EXPECT_EQ (probe.lamp().getWidth(), 105);
    EXPECT_EQ (probe.codeWaveArea().getWidth(), 450);
    EXPECT_EQ (probe.codeWaveArea().getHeight(), 75);
    EXPECT_TRUE (editor.getLocalBounds().contains (probe.knob().getBounds()));
}

TEST_F (SceneFallback, SteadyGainReductionSetsTheGlow)
{
    struct Case
    {
        float db, glow;
    };
    for (auto c : {Case{1.0f, 0.1756f}, Case{3.0f, 0.3789f}, Case{6.0f, 0.6156f}, Case{12.0f, 1.0f},
                   Case{20.0f, 1.0f}, Case{0.0f, 0.0f}})
    {
        probe.codeGr() = c.db;
        tickWithBlock (c.db);
        EXPECT_EQ (probe.codeGr(), c.db);
        EXPECT_NEAR (probe.lampGlow(), c.glow, 1e-4f) << c.db << " dB";
    }
}

TEST_F (SceneFallback, OneTickTowardSixDecibelsAndBackDown)
{
    tickWithBlock (6.0f);
    EXPECT_NEAR (probe.codeGr(), 4.0248f, 1e-4f);

    probe.codeGr() = 6.0f;
    tickWithBlock (0.0f);
    EXPECT_NEAR (probe.codeGr(), 6.0f * (1.0f - 0.1248f), 1e-3f);
}

TEST_F (SceneFallback, TheSixthTickWithoutABlockDropsTheTarget)
{
    probe.codeGr() = 6.0f;
    tickWithBlock (6.0f);
    for (int i = 1; i <= 5; ++i)
    {
        tickWithoutBlock();
        EXPECT_EQ (probe.codeGr(), 6.0f) << "tick " << i;
    }

    tickWithoutBlock();
    EXPECT_LT (probe.codeGr(), 6.0f);

    // A new block brings the gain reduction back at once.
    tickWithBlock (6.0f);
    EXPECT_GT (probe.codeGr(), 5.0f);
    EXPECT_EQ (probe.codeStale(), 0);
}

TEST_F (SceneFallback, LampRepaintsOnlyForVisibleChangesButAlwaysWhenItGoesDark)
{
    auto& recorder = recordRepaints (probe.lamp());

    struct Case
    {
        float set, stored;
        bool repaints;
    };
    const Case cases[] = {
        {0.5f, 0.5f, true},      {0.503f, 0.5f, false},  {0.505f, 0.505f, true},
        {0.505f, 0.505f, false}, {0.002f, 0.002f, true}, {0.0f, 0.0f, true},
        {0.0f, 0.0f, false},     {1.7f, 1.0f, true},     {-2.0f, 0.0f, true},
    };

    for (auto& c : cases)
    {
        const int before = recorder.wholeRepaints;
        probe.setLampGlow (c.set);
        EXPECT_EQ (probe.lampGlow(), c.stored) << c.set;
        EXPECT_EQ (recorder.wholeRepaints - before, c.repaints ? 1 : 0) << c.set;
    }
}

TEST_F (SceneFallback, IdleEditorDoesNotRepaintTheLamp)
{
    auto& recorder = recordRepaints (probe.lamp());
    for (int i = 0; i < 90; ++i)
        tickWithoutBlock();
    EXPECT_EQ (recorder.wholeRepaints, 0);
}

TEST_F (SceneFallback, LampDrawsBezelBodyAndHalo)
{
    auto& lamp = probe.lamp();
    lamp.setBounds (0, 0, 70, 70);

    // r = 12.6: the body reaches 12.6 from the centre, the bezel 16.38.
    auto image = render (lamp);
    EXPECT_TRUE (near (pixel (image, 35 + 14.5f, 35), jw::colours::outline, 2));
    EXPECT_EQ (pixel (image, 35 + 20, 35).getAlpha(), 0);
    EXPECT_FALSE (near (pixel (image, 35 + 8, 35), jw::colours::outline, 8));

    // Lit: the halo reaches out to half the lamp's size.
    probe.setLampGlow (1.0f);
    image = render (lamp);
    EXPECT_GT (pixel (image, 35 + 20, 35).getAlpha(), 0);
    EXPECT_LT (pixel (image, 35 + 34.5f, 35).getAlpha(), 10);
    EXPECT_EQ (pixel (image, 1, 1).getAlpha(), 0);
}

TEST_F (SceneFallback, WaveIsOneAndAHalfPeriodsInTeal)
{
    auto image = render (editor);
    const auto a = probe.codeWaveArea().toFloat();
    ASSERT_EQ (a, juce::Rectangle<float> (130, 358, 300, 50));

    const float amplitude = 0.36f * a.getHeight();
    const float midY = a.getCentreY();

    // Crest at a sixth of the width, trough at a half, crest again at five sixths.
    EXPECT_TRUE (near (pixel (image, a.getX() + a.getWidth() / 6.0f, midY - amplitude), teal, 4));
    EXPECT_TRUE (near (pixel (image, a.getCentreX(), midY + amplitude), teal, 4));
    EXPECT_TRUE (near (pixel (image, a.getX() + a.getWidth() * 5.0f / 6.0f, midY - amplitude), teal, 4));

    // The outer stroke in the soft teal just beyond the core (core width 8, outer 14.4).
    EXPECT_TRUE (near (pixel (image, a.getX() + a.getWidth() / 6.0f, midY - amplitude - 5.5f), tealSoft, 4));

    // Above the crest and below the trough is background.
    EXPECT_TRUE (
        near (pixel (image, a.getX() + a.getWidth() / 6.0f, midY + amplitude), jw::colours::background, 2));
}

namespace
{
juce::Image drawTealKnob (juce::LookAndFeel& look, float pos, bool enabled)
{
    juce::Slider slider;
    slider.setEnabled (enabled);
    juce::Image image (juce::Image::ARGB, 230, 230, true);
    juce::Graphics g (image);
    const float start = -2.3561945f, end = 2.3561945f;
    look.drawRotarySlider (g, 0, 0, 230, 230, pos, start, end, slider);
    return image;
}

// The pixel at a radius and angle (clockwise from straight up) about the knob's centre.
juce::Colour at (const juce::Image& image, float radius, float angle)
{
    return pixel (image, 115.0f + radius * std::sin (angle), 115.0f - radius * std::cos (angle));
}
} // namespace

TEST_F (SceneFallback, TealKnobGeometryAt230)
{
    // R = 109, track width 15.26 around radius 101.37, body radius 80.006, pointer 36 long from 4 inside the
    // rim.
    const auto image = drawTealKnob (probe.tealLook(), 0.5f, true);

    EXPECT_TRUE (near (at (image, 101.4f, 1.5f), tealSoft)); // track beyond the value
    EXPECT_TRUE (near (at (image, 101.4f, -1.5f), teal));    // value arc
    EXPECT_TRUE (near (at (image, 95.5f, -1.5f), teal, 8));  // inner edge of the stroke
    EXPECT_EQ (at (image, 111.0f, 1.5f).getAlpha(), 0);      // outside the track
    EXPECT_EQ (at (image, 90.0f, 1.5f).getAlpha(), 0);       // between track and body
    EXPECT_TRUE (near (at (image, 60.0f, 1.5f), jw::colours::panel));

    // At the middle position the pointer stands straight up, from radius 76 down to 40.
    EXPECT_TRUE (near (at (image, 72.0f, 0.0f), jw::colours::text));
    EXPECT_TRUE (near (at (image, 44.0f, 0.0f), jw::colours::text));
    EXPECT_TRUE (near (at (image, 30.0f, 0.0f), jw::colours::panel));
    EXPECT_TRUE (near (pixel (image, 115.0f + 6.5f, 115.0f - 60.0f), jw::colours::panel));
}

TEST_F (SceneFallback, TealKnobDisabledAndAtZero)
{
    auto image = drawTealKnob (probe.tealLook(), 0.5f, false);
    EXPECT_TRUE (near (at (image, 101.4f, 1.5f), jw::colours::outline));
    EXPECT_TRUE (near (at (image, 101.4f, -1.5f), jw::colours::textDim));

    image = drawTealKnob (probe.tealLook(), 0.0f, true);
    EXPECT_TRUE (near (at (image, 101.4f, -1.5f), tealSoft));
    EXPECT_TRUE (near (at (image, 101.4f, -2.2f), tealSoft));
}

TEST_F (SceneFallback, TheEditorShowsTheTealKnob)
{
    auto image = render (editor);
    const auto knob = probe.knob().getBounds();
    bool sawTeal = false;
    for (int x = knob.getX(); x < knob.getRight() && !sawTeal; ++x)
        for (int y = knob.getY(); y < knob.getBottom() && !sawTeal; ++y)
            sawTeal = near (image.getPixelAt (x, y), tealSoft, 1);
    EXPECT_TRUE (sawTeal);
}
