// The animation step: what the scene does with the processor's meters and the weight, step by step,
// fed the way the audio thread publishes its blocks.

#include <gtest/gtest.h>

#include <set>

#include "scene_support.h"

using namespace scene_test;

namespace
{
// One 60 Hz animation step, the default time step.
constexpr float frame = 1.0f / 60.0f;

struct SceneAnimation : ::testing::Test
{
    // Declared before the editor, so the editor is destroyed first.
    QuibProcessor processor;
    std::unique_ptr<QuibEditor> editor;

    void SetUp() override { open(); }

    void open()
    {
        // The old editor is destroyed before a new one is built on the same processor, so a test
        // can reopen on whatever weight the processor now holds.
        editor.reset();
        editor = std::make_unique<QuibEditor> (processor);
        editor->setSize (560, 418);
    }

    QuibEditorProbe probe() { return {*editor}; }
    void step (float dt = frame) { editor->stepForTool (dt); }

    // A step after a block whose output peaked at `peakDb`.
    void stepWithBlock (float peakDb, int onsets = 0, float grDb = 0.0f, float dt = frame,
                        float periodMs = 20.0f)
    {
        // The block is published before the step, in the order the audio thread and the UI timer
        // meet.
        publishBlock (processor, dbToGain (peakDb), onsets, grDb, periodMs);
        step (dt);
    }
};

// Spring angular frequency from the bass period: 0.028 * period, held to 0.2–0.75 s. For example,
// 20 ms gives 0.56 s and ω ≈ 11.22; 2 ms clamps to 0.2 s (ω ≈ 31.4); 50 ms clamps to 0.75 s.
float omegaFor (float periodMs)
{
    return 6.2831855f / juce::jlimit (0.2f, 0.75f, 0.028f * periodMs);
}
} // namespace

TEST_F (SceneAnimation, LevelsSwitchWithHysteresisOnTheRawWeight)
{
    struct Case
    {
        float weight;
        int level;
    };
    // The cases run in order on one editor, so each starts from the previous level. For example,
    // 40 stays at 2 while 40.6 rises to 3, and 37 then stays at 3 while 36.4 falls back to 2.
    for (auto c :
         {Case{30.0f, 2}, Case{40.0f, 2}, Case{40.6f, 3}, Case{37.0f, 3}, Case{36.4f, 2}, Case{9.6f, 1},
          Case{5.6f, 1}, Case{5.4f, 0}, Case{93.1f, 6}, Case{89.1f, 6}, Case{88.9f, 5}})
    {
        setWeight (processor, c.weight);
        step();
        EXPECT_EQ (probe().targetState(), c.level) << c.weight;
    }
}

TEST_F (SceneAnimation, LevelPositionFollowsOnACriticallyDampedSpring)
{
    // From the default weight of 30 (level 2), the level target becomes 3.
    setWeight (processor, 50.0f);
    float last = probe().current().statePos;
    for (int i = 0; i < 60; ++i)
    {
        step();
        const float pos = probe().current().statePos;
        ASSERT_GE (pos, last) << "no overshoot back and forth on the way up";
        ASSERT_LE (pos, 3.0f);
        last = pos;
    }
    // After 60 steps the spring has landed exactly, not just nearly, with no velocity left and the
    // drawn pair unfaded.
    EXPECT_EQ (probe().current().statePos, 3.0f);
    EXPECT_EQ (probe().stateVel(), 0.0f);
    EXPECT_EQ (probe().drawn().statePos, 3.0f);
    EXPECT_EQ (probe().pair().index, 3);
    EXPECT_EQ (probe().pair().t, 0.0f);
}

TEST_F (SceneAnimation, LevelJumpsKickTheBounceByTheirSize)
{
    setWeight (processor, 0.0f);
    open();
    ASSERT_EQ (probe().targetState(), 0);
    const float omega = omegaFor (20.0f);

    setWeight (processor, 100.0f);
    // A zero step applies the jump's kick without integrating it, so the bounce velocity equals
    // the kick alone.
    step (0.0f);
    EXPECT_EQ (probe().targetState(), 6);
    EXPECT_NEAR (probe().bounceVel(), 2.8f * omega / 0.6f, 1e-4f);

    const float before = probe().bounceVel();
    setWeight (processor, 60.0f);
    step (0.0f);
    EXPECT_EQ (probe().targetState(), 4);
    // A jump down of two levels (6 to 4) adds a kick of −0.8, on top of the velocity already
    // there.
    EXPECT_NEAR (probe().bounceVel() - before, -0.8f * omega / 0.6f, 1e-4f);

    struct Case
    {
        float from, to, k;
    };
    // The expected factor grows with the number of levels jumped: one gives 1.4, two 1.9, three
    // 2.4. A five-level jump (15 to 100) expects 2.8, as the six-level jump above does.
    for (auto c : {Case{30.0f, 50.0f, 1.4f}, Case{30.0f, 60.0f, 1.9f}, Case{30.0f, 80.0f, 2.4f},
                   Case{15.0f, 100.0f, 2.8f}})
    {
        setWeight (processor, c.from);
        open();
        setWeight (processor, c.to);
        step (0.0f);
        EXPECT_NEAR (probe().bounceVel(), c.k * omega / 0.6f, 1e-4f) << c.from << " to " << c.to;
    }
}

TEST_F (SceneAnimation, OnsetKickFollowsTheBassPeriod)
{
    struct Case
    {
        float periodMs, f;
    };
    // `f` scales the onset kick: 20 ms and 50 ms give the full kick, 2 ms none, 12.5 ms half.
    for (auto c : {Case{20.0f, 1.0f}, Case{2.0f, 0.0f}, Case{50.0f, 1.0f}, Case{12.5f, 0.5f}})
    {
        open();
        stepWithBlock (-6.0f, 1, 0.0f, 0.0f, c.periodMs);
        // For example, at 20 ms: 1.0 * 4.5 * 11.22 / 0.6 ≈ 84.2.
        EXPECT_NEAR (probe().bounceVel(), (0.6f + 0.4f * c.f) * 4.5f * omegaFor (c.periodMs) / 0.6f, 1e-3f)
            << c.periodMs;
    }
}

TEST_F (SceneAnimation, OnsetsStartPuffsPumpAndForStrongHitsTheButton)
{
    // The puffs come from the seeded random source: three draws for a hit of -6 dBFS.
    juce::Random reference (3339);
    // Repeated draws collapse in the set, so fewer than three distinct puffs are expected when
    // indices repeat.
    std::set<int> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert (reference.nextInt (7));

    stepWithBlock (-6.0f, 1, 0.0f, 0.0f);
    auto a = editor->getActivity();
    EXPECT_EQ (a.puffs, (int)expected.size());
    for (int j : expected)
        EXPECT_EQ (probe().current().puffPhase[j], 0.0f) << j;
    EXPECT_FLOAT_EQ (probe().pumpLevel(), 1.0f);
    // A full pump level shows pump frame 4.
    EXPECT_EQ (a.pumpFrame, 4.0f);
    // Not 3 dB above the running average of hits (-6): no button.
    EXPECT_FALSE (a.button);

    open();
    stepWithBlock (-40.0f, 1, 0.0f, 0.0f);
    a = editor->getActivity();
    EXPECT_EQ (a.puffs, 1);
    // A quiet hit of −40 dBFS still starts one puff and a smaller pump of 0.575.
    EXPECT_NEAR (probe().pumpLevel(), 0.575f, 1e-6f);
    EXPECT_FALSE (a.button);

    open();
    stepWithBlock (0.0f, 1, 0.0f, 0.0f);
    // A 0 dBFS hit is far enough above the running average to pop the button, and the pop starts
    // at phase 0.
    EXPECT_TRUE (editor->getActivity().button);
    EXPECT_EQ (probe().current().buttonPhase, 0.0f);
}

TEST_F (SceneAnimation, ManyOnsetsInOneStepAreOneEvent)
{
    // Five onsets published in one block make a single puff.
    stepWithBlock (-40.0f, 5, 0.0f, 0.0f);
    EXPECT_EQ (editor->getActivity().puffs, 1);
}

TEST_F (SceneAnimation, OnsetsDuringInactiveStepsAreDropped)
{
    // A block, but silent: fresh, not active.
    stepWithBlock (-80.0f, 1);
    EXPECT_EQ (editor->getActivity().puffs, 0);
    // A loud block with no onset: the onset of the silent step is not carried over to this one.
    stepWithBlock (-6.0f);
    EXPECT_EQ (editor->getActivity().puffs, 0);
}

TEST_F (SceneAnimation, TheButtonPopsAtMostOnceEvery2AndAHalfSeconds)
{
    auto onsetAt = [this]
    {
        // Pins the running average low, so every 0 dBFS hit counts as strong; only the time rule
        // then decides.
        probe().hitLevelAvg() = -30.0f;
        stepWithBlock (0.0f, 1);
    };

    onsetAt();
    ASSERT_TRUE (editor->getActivity().button);
    const double firstPop = probe().clock();

    // Half a second in, another hit does not restart the running pop.
    while (probe().clock() - firstPop < 0.5)
        stepWithBlock (-10.0f);
    const float phase = probe().current().buttonPhase;
    onsetAt();
    // The running pop advances by one frame instead of restarting at 0.
    EXPECT_FLOAT_EQ (probe().current().buttonPhase, phase + frame);

    // The pop ends after 1.4 s; a hit at 1.6 s is still too soon.
    while (probe().clock() - firstPop < 1.6)
        stepWithBlock (-10.0f);
    EXPECT_FALSE (editor->getActivity().button);
    onsetAt();
    EXPECT_FALSE (editor->getActivity().button);

    // Just past 2.5 s since the first pop, so the hit may pop the button again.
    while (probe().clock() - firstPop < 2.52)
        stepWithBlock (-10.0f);
    onsetAt();
    EXPECT_TRUE (editor->getActivity().button);
}

TEST_F (SceneAnimation, TheThirteenthStepWithoutABlockIsInactive)
{
    stepWithBlock (-10.0f, 0, 12.0f);
    // The twelve steps after the block still treat it as current, so the smoothed gain reduction
    // keeps rising toward 12 dB.
    for (int i = 1; i <= 12; ++i)
    {
        const float before = probe().grSmoothed();
        step();
        EXPECT_GT (probe().grSmoothed(), before) << "stale step " << i << " still counts";
    }

    const float gr = probe().grSmoothed();
    const float loud = probe().loudness();
    step();
    EXPECT_LT (probe().grSmoothed(), gr);

    // Decays with the falling time constants.
    EXPECT_NEAR (probe().grSmoothed(), gr * std::exp (-frame / 0.25f), 1e-4f);
    EXPECT_NEAR (probe().loudness(), loud * std::exp (-frame / 0.15f), 1e-5f);
}

TEST_F (SceneAnimation, AZeroStepMovesNothingButStillReacts)
{
    // Settle at 30 with a running bounce and glow first.
    stepWithBlock (-10.0f, 0, 6.0f);
    stepWithBlock (-10.0f, 0, 6.0f);
    const auto before = probe().current();
    const float loudness = probe().loudness();

    setWeight (processor, 50.0f);
    // A zero step must still take the published peak: the next line expects the meter reset to 0.
    processor.meterPeak.store (0.5f);
    step (0.0f);

    EXPECT_EQ (processor.meterPeak.load(), 0.0f);
    EXPECT_EQ (probe().targetState(), 3);
    EXPECT_NEAR (probe().bounceVel(), 1.4f * omegaFor (20.0f) / 0.6f, 1e-4f);
    EXPECT_EQ (probe().current().weight, before.weight);
    EXPECT_EQ (probe().current().statePos, before.statePos);
    EXPECT_EQ (probe().loudness(), loudness);
    EXPECT_EQ (probe().current().glow, before.glow);
    // The clock counts only the two earlier frames; the zero step adds no time.
    EXPECT_EQ (probe().clock(), 2.0 * (double)frame);

    // A new onset still starts puffs.
    stepWithBlock (-6.0f, 1, 6.0f, 0.0f);
    EXPECT_GT (editor->getActivity().puffs, 0);
}

TEST_F (SceneAnimation, ClampsHoldWithLongStepsAndLargeKicks)
{
    for (int i = 0; i < 200; ++i)
    {
        setWeight (processor, i % 2 == 0 ? 100.0f : 0.0f);
        probe().hitLevelAvg() = -30.0f;
        // Alternates between weights 0 and 100 with 0.1 s steps, +6 dBFS hits and 30 dB of gain
        // reduction. The bass periods run from 0 to 49 ms, so short periods reach the 0.2 s clamp.
        stepWithBlock (6.0f, 1, 30.0f, 0.1f, (float)(i % 50));

        const auto& s = probe().current();
        ASSERT_GE (probe().bounce(), -4.5f);
        ASSERT_LE (probe().bounce(), 5.85f);
        ASSERT_GE (s.statePos, 0.0f);
        ASSERT_LE (s.statePos, 6.0f);
        ASSERT_GE (s.pumpFrame, 0);
        ASSERT_LE (s.pumpFrame, 4);
        ASSERT_GE (s.glow, 0.0f);
        ASSERT_LE (s.glow, 1.0f);
        ASSERT_TRUE (std::isfinite (s.squash));
    }
}

TEST_F (SceneAnimation, PumpFramesRoundHalvesToEven)
{
    struct Case
    {
        float level;
        int frame;
    };
    // The pump level times 4, rounded half to even: 0.375 → 1.5 → 2, 0.625 → 2.5 → 2, 0.875 → 3.5
    // → 4, 0.125 → 0.5 → 0.
    for (auto c : {Case{0.375f, 2}, Case{0.625f, 2}, Case{0.875f, 4}, Case{0.125f, 0}, Case{1.0f, 4}})
    {
        probe().pumpLevel() = c.level;
        step (0.0f);
        EXPECT_EQ (probe().current().pumpFrame, c.frame) << c.level;
    }
}

TEST_F (SceneAnimation, ABlinkComesAfterFourSecondsOfSoundAndLastsTwoThirdsOfASecond)
{
    const float dt = 0.01f;

    // The countdown runs only while audio is active.
    for (int i = 0; i < 100; ++i)
        step (dt);
    EXPECT_EQ (probe().blinkCountdown(), 4.0f);

    int steps = 0;
    while (!editor->getActivity().blinking && steps < 1000)
    {
        stepWithBlock (-10.0f, 0, 0.0f, dt);
        ++steps;
    }
    // The blink starts after about 4 s of active steps, within two steps.
    EXPECT_NEAR ((float)steps * dt, 4.0f, 2.0f * dt);

    // The first drawn step is already one step into the closing.
    EXPECT_EQ (probe().blinkPhase(), dt);
    EXPECT_NEAR (probe().current().blink, 0.00725f, 1e-5f);
    // The next countdown is drawn between 3.5 and 8.5 s.
    EXPECT_GE (probe().blinkCountdown(), 3.5f);
    EXPECT_LE (probe().blinkCountdown(), 8.5f);

    // Then it plays out, sound or not, and ends exactly when its phase reaches 0.67 s.
    float phase = dt;
    int blinking = 1;
    bool wasShut = false;
    while (true)
    {
        step (dt);
        phase += dt;
        // The blink lasts 0.2 + 0.12 + 0.35 = 0.67 s.
        if (phase >= 0.2f + 0.12f + 0.35f)
            break;
        ASSERT_GE (probe().blinkPhase(), 0.0f) << phase;
        wasShut = wasShut || probe().current().blink == 1.0f;
        ++blinking;
    }
    EXPECT_TRUE (wasShut);
    EXPECT_FALSE (editor->getActivity().blinking);
    EXPECT_EQ (probe().blinkPhase(), -1.0f);
    // 0.67 s in 0.01 s steps is 67 steps, less the first one counted before the loop.
    EXPECT_NEAR (blinking, 66, 1);
}

TEST_F (SceneAnimation, GlowFollowsTheGainReductionAndFlickersWhileLit)
{
    for (int i = 0; i < 59; ++i)
        stepWithBlock (-10.0f, 0, 6.0f);

    EXPECT_NEAR (probe().current().glow, 0.6156f, 1e-3f);
    EXPECT_NE (probe().current().flicker, 0.0f);

    // 2.5 flicker cycles a second.
    EXPECT_NEAR (probe().current().flicker,
                 std::sin (std::fmod (59.0f * frame * 6.2831855f * 2.5f, 6.2831855f)), 1e-3f);

    for (int i = 0; i < 200; ++i)
        step();
    // 200 idle steps take the glow and flicker to exactly zero.
    EXPECT_EQ (probe().current().glow, 0.0f);
    EXPECT_EQ (probe().current().flicker, 0.0f);
}

TEST_F (SceneAnimation, WobbleJittersOnlyWhileLoud)
{
    for (int i = 0; i < 30; ++i)
    {
        stepWithBlock (-6.0f);
        const auto& s = probe().current();
        const float l = probe().loudness();
        for (int side = 0; side < 2; ++side)
        {
            // The jitter is bounded by loudness: the offset stays within 2 * loudness, and the
            // alpha stays between 1 − 0.75 * loudness and 1.
            ASSERT_LE (std::abs (s.wobbleX[side]), 2.0f * l + 1e-6f);
            ASSERT_GE (s.wobbleAlpha[side], 1.0f - 0.75f * l - 1e-6f);
            ASSERT_LE (s.wobbleAlpha[side], 1.0f);
        }
    }
    EXPECT_NE (probe().current().wobbleX[0], 0.0f);

    for (int i = 0; i < 120; ++i)
        step();
    EXPECT_EQ (probe().current().wobbleX[0], 0.0f);
    EXPECT_EQ (probe().current().wobbleAlpha[1], 1.0f);
}

TEST_F (SceneAnimation, TheSameInputsGiveTheSameFrames)
{
    // Each run has its own processor and editor. A frame is taken every 40 steps, six in all.
    auto run = [] (std::vector<juce::Image>& frames)
    {
        QuibProcessor processor;
        QuibEditor editor (processor);
        editor.setSize (560, 418);
        for (int i = 0; i < 240; ++i)
        {
            if (i == 60)
                setWeight (processor, 75.0f);
            publishBlock (processor, dbToGain (i % 20 == 0 ? -3.0f : -18.0f), i % 20 == 0 ? 1 : 0, 4.0f,
                          15.0f);
            editor.stepForTool (frame);
            if (i % 40 == 39)
                frames.push_back (render (editor));
        }
    };

    std::vector<juce::Image> a, b;
    run (a);
    run (b);
    ASSERT_EQ (a.size(), b.size());

    int differing = 0;
    for (size_t f = 0; f < a.size(); ++f)
        for (int y = 0; y < 418; ++y)
            for (int x = 0; x < 560; ++x)
                differing += a[f].getPixelAt (x, y) != b[f].getPixelAt (x, y);
    EXPECT_EQ (differing, 0);

    // And the frames do change over the run.
    int changed = 0;
    // Sampled at every second pixel in each direction.
    for (int y = 0; y < 418; y += 2)
        for (int x = 0; x < 560; x += 2)
            changed += a.front().getPixelAt (x, y) != a.back().getPixelAt (x, y);
    EXPECT_GT (changed, 100);
}

TEST_F (SceneAnimation, ASettledSceneRepaintsNothing)
{
    auto& recorder = recordRepaints (*editor);
    // Cleared after the recorder is attached, so repaints from opening the editor are not counted.
    recorder.areas.clear();
    recorder.wholeRepaints = 0;

    for (int i = 0; i < 300; ++i)
        step();
    EXPECT_TRUE (recorder.areas.empty());
    EXPECT_EQ (recorder.wholeRepaints, 0);

    // A hit repaints a region of the design area, not the whole editor.
    stepWithBlock (-6.0f, 1, 3.0f);
    ASSERT_FALSE (recorder.areas.empty());
    for (auto& area : recorder.areas)
    {
        EXPECT_TRUE (editor->getLocalBounds().contains (area));
        EXPECT_LT (area.getWidth() * area.getHeight(), 560 * 418);
    }
}

TEST_F (SceneAnimation, ChangesRepaintTheRegionsTheyTouch)
{
    auto& recorder = recordRepaints (*editor);
    auto repainted = [&recorder] (juce::Rectangle<int> area)
    {
        // True when one recorded area covers all of the given region.
        return std::any_of (recorder.areas.begin(), recorder.areas.end(),
                            [area] (auto r) { return r.contains (area); });
    };
    const auto amp = probe().rect ("amp").getSmallestIntegerContainer().getIntersection (editor->getLocalBounds());

    // The pump frame changing repaints the grille.
    probe().pumpLevel() = 0.5f;
    recorder.areas.clear();
    step (0.0f);
    ASSERT_EQ (recorder.areas.size(), 1u);
    EXPECT_TRUE (repainted (probe().grilleArea (probe().pair()).getSmallestIntegerContainer()));

    // A weight change within a level repaints the knob and the hippo it squashes, not the amp.
    setWeight (processor, 31.0f);
    recorder.areas.clear();
    step();
    EXPECT_TRUE (repainted (probe().rect ("knob").getSmallestIntegerContainer()));
    EXPECT_TRUE (repainted (probe().hippoArea (probe().current().squash).getSmallestIntegerContainer().getIntersection (
        editor->getLocalBounds())));
    EXPECT_FALSE (repainted (amp));

    // Entering another level pair repaints the whole amp; a step along the fade only where its masks
    // changed, which is less than the amp.
    recorder.areas.clear();
    // A hold of 3.3 enters pair 3; 3.35 then only moves along that pair's fade.
    editor->holdDrawingsForTool (3.3f);
    EXPECT_TRUE (repainted (amp));

    recorder.areas.clear();
    editor->holdDrawingsForTool (3.35f);
    EXPECT_FALSE (repainted (amp));
    const bool onAmp = std::any_of (recorder.areas.begin(), recorder.areas.end(),
                                    [&] (auto r) { return amp.expanded (4).contains (r); });
    EXPECT_TRUE (onAmp) << "the fade's step repainted nothing of the amp";
}

TEST_F (SceneAnimation, EachStepKeepsTheDialOnTheKnob)
{
    auto& dial = probe().dial();
    // Moves the dial off the knob, so the step has to put it back.
    dial.setBounds (0, 0, 5, 5);
    step();
    EXPECT_EQ (dial.getBounds(), probe().rect ("knobHit").getSmallestIntegerContainer());
}

TEST_F (SceneAnimation, HeldPositionPinsTheLevelWhileEverythingElseGoesOn)
{
    // Holds level position 4.5. Weight 10 then sets the target to level 1, but the position must
    // not move.
    editor->holdDrawingsForTool (4.5f);
    setWeight (processor, 10.0f);
    for (int i = 0; i < 30; ++i)
        stepWithBlock (-6.0f, i % 10 == 0 ? 1 : 0);
    EXPECT_EQ (probe().current().statePos, 4.5f);
    EXPECT_EQ (probe().targetState(), 1);
    EXPECT_EQ (probe().stateVel(), 0.0f);
    EXPECT_GT (probe().loudness(), 0.0f);
}

TEST_F (SceneAnimation, ANaNRawWeightLeavesTheSceneWhereItIs)
{
    setWeight (processor, 64.0f);
    for (int i = 0; i < 60; ++i)
        step();
    const auto before = probe().current();

    // The parameter refuses a NaN by every route; should the raw value hold one all the same, the
    // scene keeps the weight it shows.
    processor.parameterState.getRawParameterValue ("weight")->store (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (rawWeight (processor)));
    for (int i = 0; i < 10; ++i)
        stepWithBlock (-6.0f, 1);

    EXPECT_EQ (probe().current().weight, before.weight);
    // The target stays at level 4, from the weight of 64 shown before.
    EXPECT_EQ (probe().targetState(), 4);
    EXPECT_TRUE (std::isfinite (probe().current().squash));
    render (*editor);

    // An editor opened on it starts at the default weight.
    open();
    // A new editor cannot use the NaN and starts at weight 30, level 2.
    EXPECT_EQ (probe().current().weight, 30.0f);
    EXPECT_EQ (probe().targetState(), 2);
}
