// The scene editor's shell: the face it chooses, the dial, the step lengths of its 60 Hz timer, the
// artwork face's set-up (dust count, order maps, opening level), the tool hooks and the cross-fade masks.

#include <gtest/gtest.h>

#include <malloc.h>

#include "scene_support.h"

using namespace scene_test;

namespace
{
// Every name here is a piece whose absence must push the editor onto the fallback face; the
// parameterised suite below runs one case per entry, so adding a name adds a test.
const char* const requiredPieces[] = {
    "panel",   "hippo",    "amp0",    "amp15",      "amp47",  "amp65",     "amp82",      "amp100",
    "face0",   "face15",   "face47",  "face65",     "face82", "face100",   "knob",       "lamp",
    "lampLit", "lampRays", "tape",    "badge",      "blink",  "button",    "buttonGone", "spark",
    "streaks", "wobbleL",  "wobbleR", "grille30_1", "dust0",  "order0_15", "order82_100"};

// Only the direct parent counts: a component nested one level deeper, or one never added, gives
// false.
bool isChild (juce::Component& parent, juce::Component& child)
{
    return child.getParentComponent() == &parent;
}

// Builds a synthetic event from the main mouse source with `c` as both event and originating
// component, the same position and time for the event and its mouse-down, zero tilt and rotation,
// and no drag; `clicks` is what the slider reads to tell a double-click from a single one.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            pos,
            mods,
            juce::MouseInputSource::defaultPressure,
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            &c,
            &c,
            now,
            pos,
            now,
            clicks,
            false};
}
} // namespace

TEST (SceneShell, RealArtGivesTheArtworkFaceWithTheDialOverTheKnobAt60Hz)
{
    QuibProcessor processor;
    QuibEditor editor (processor);
    QuibEditorProbe probe{editor};

    EXPECT_TRUE (editor.hasFace());
    EXPECT_TRUE (isChild (editor, probe.dial()));
    EXPECT_TRUE (probe.dial().isVisible());
    EXPECT_FALSE (isChild (editor, probe.knob()));
    EXPECT_FALSE (isChild (editor, probe.lamp()));

    // The dial's bounds must be the design rectangle "knobHit" mapped to screen space and rounded
    // outward to whole pixels.
    const auto expected =
        probe.rect ("knobHit").transformedBy (probe.designToScreen()).getSmallestIntegerContainer();
    // Guards against an empty rectangle matching an empty dial and passing trivially.
    EXPECT_FALSE (expected.isEmpty());
    EXPECT_EQ (probe.dial().getBounds(), expected);

    EXPECT_TRUE (probe.timer().isTimerRunning());
    // Integer division gives 16 ms, so the check pins the exact value the editor passes to its
    // timer.
    EXPECT_EQ (probe.timer().getTimerInterval(), 1000 / 60);
}

class SceneShellMissingPiece : public ::testing::TestWithParam<const char*>
{
};

TEST_P (SceneShellMissingPiece, AnyMissingScenePieceGivesTheFallbackFaceAt30Hz)
{
    QuibProcessor processor;
    // The art table is the embedded one minus a single piece, so any change in face comes from
    // that piece alone.
    TestEditor editor (processor, ArtVariant::make().without (GetParam()).source());
    QuibEditorProbe probe{editor};

    EXPECT_FALSE (editor.hasFace());
    EXPECT_TRUE (isChild (editor, probe.knob()));
    EXPECT_TRUE (probe.knob().isVisible());
    EXPECT_TRUE (isChild (editor, probe.lamp()));
    EXPECT_TRUE (probe.lamp().isVisible());
    EXPECT_FALSE (isChild (editor, probe.dial()));
    EXPECT_EQ (&probe.knob().slider.getLookAndFeel(), &probe.tealLook());
    // 1000 / 30 is 33 ms; the fallback face runs at half the artwork face's rate.
    EXPECT_EQ (probe.timer().getTimerInterval(), 1000 / 30);
}

INSTANTIATE_TEST_SUITE_P (EachRequiredPiece, SceneShellMissingPiece, ::testing::ValuesIn (requiredPieces));

TEST (SceneShell, OptionalPiecesMissingKeepTheArtworkFace)
{
    QuibProcessor processor;
    // fallen, knobBody, dust3 and grille0_2 are absent here, yet the editor must still build the
    // artwork face.
    TestEditor editor (processor, ArtVariant::make()
                                      .without ("fallen")
                                      .without ("knobBody")
                                      .without ("dust3")
                                      .without ("grille0_2")
                                      .source());
    EXPECT_TRUE (editor.hasFace());
}

TEST (SceneShell, DoubleClickAndAltClickSetWeightTo30OnTheDialAndOnTheKitKnob)
{
    QuibProcessor processor;
    QuibEditor artwork (processor);
    // Removing "hippo" forces the fallback face, so both kinds of slider are driven against the
    // same processor and parameter.
    TestEditor fallback (processor, ArtVariant::make().without ("hippo").source());

    juce::Slider* sliders[] = {&QuibEditorProbe{artwork}.dial(), &QuibEditorProbe{fallback}.knob().slider};

    for (auto* slider : sliders)
    {
        const auto centre = slider->getLocalBounds().getCentre().toFloat();

        setWeight (processor, 80.0f);
        // Confirms the weight really moved to 80 before the reset is checked, so a reset that did
        // nothing cannot pass.
        ASSERT_FLOAT_EQ (rawWeight (processor), 80.0f);
        slider->mouseDoubleClick (mouseAt (*slider, centre, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_FLOAT_EQ (rawWeight (processor), 30.0f);

        setWeight (processor, 64.0f);
        slider->mouseDown (mouseAt (
            *slider, centre,
            juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier),
            1));
        // The mouse-up carries only the alt flag; the mouse-down already carried alt with the left
        // button, and the reset to 30 is expected after the pair.
        slider->mouseUp (mouseAt (*slider, centre, juce::ModifierKeys::altModifier, 1));
        EXPECT_FLOAT_EQ (rawWeight (processor), 30.0f);

        // A plain click does not reset.
        setWeight (processor, 64.0f);
        slider->mouseDown (mouseAt (*slider, centre, juce::ModifierKeys::leftButtonModifier, 1));
        slider->mouseUp (mouseAt (*slider, centre, juce::ModifierKeys(), 1));
        EXPECT_FLOAT_EQ (rawWeight (processor), 64.0f);
    }
}

TEST (SceneShell, TheDialTakesClicksOnlyInsideItsEllipse)
{
    QuibProcessor processor;
    QuibEditor editor (processor);
    auto& dial = QuibEditorProbe{editor}.dial();
    // Made visible because getComponentAt only finds visible components.
    editor.setVisible (true);
    ASSERT_GT (dial.getWidth(), 10);

    const int w = dial.getWidth(), h = dial.getHeight();
    // Centre and the middle of the left edge lie inside the inscribed ellipse; the three corner
    // points lie outside it.
    EXPECT_TRUE (dial.hitTest (w / 2, h / 2));
    EXPECT_TRUE (dial.hitTest (0, h / 2));
    EXPECT_FALSE (dial.hitTest (0, 0));
    EXPECT_FALSE (dial.hitTest (w - 1, h - 1));
    EXPECT_FALSE (dial.hitTest (1, h - 2));

    // The editor hands a corner click to itself, not to the dial.
    const auto corner = dial.getBounds().getTopLeft();
    // Since the dial refuses its own corner, the lookup falls through to something other than the
    // dial.
    EXPECT_NE (editor.getComponentAt (corner), &dial);
    EXPECT_EQ (editor.getComponentAt (dial.getBounds().getCentre()), &dial);

    // With zero width, or zero height, no point counts as inside.
    dial.setBounds (dial.getX(), dial.getY(), 0, 0);
    EXPECT_FALSE (dial.hitTest (0, 0));
    dial.setBounds (dial.getX(), dial.getY(), 20, 0);
    EXPECT_FALSE (dial.hitTest (10, 0));
}

TEST (SceneShell, TimerStepsAreClampedBetweenAMillisecondAndATenthOfASecond)
{
    QuibProcessor processor;
    QuibEditor editor (processor);
    QuibEditorProbe probe{editor};
    auto& clock = probe.clock();

    const double t0 = 123456.0;
    // First step: the clock advances by exactly 1/60 s as a float, with no earlier time to measure
    // from.
    probe.faceStep (t0);
    EXPECT_DOUBLE_EQ (clock, (double)(1.0f / 60.0f));

    double before = clock;
    // 500 ms since the last step is clamped down to 0.1 s.
    probe.faceStep (t0 + 500.0);
    EXPECT_DOUBLE_EQ (clock - before, (double)0.1f);

    before = clock;
    // 0.2 ms is clamped up to 0.001 s; steps are floats, hence the float casts in the
    // expectations.
    probe.faceStep (t0 + 500.2);
    EXPECT_DOUBLE_EQ (clock - before, (double)0.001f);

    before = clock;
    probe.faceStep (t0 + 525.2);
    // 25 ms lies inside the range and is taken as 0.025 s.
    EXPECT_NEAR (clock - before, 0.025, 1e-6);
}

TEST (SceneShell, DustCountIsTheRunOfConsecutiveDustPiecesUpToEight)
{
    QuibProcessor processor;

    struct Case
    {
        ArtVariant* art;
        int expected;
    };
    // Each pointer stays valid because make() keeps every table in a deque that never shrinks.
    // Real art gives a run of 7; aliasing dust7, dust8 and dust9 extends the run, which stops at
    // 8; removing dust1 cuts it to 1.
    const Case cases[] = {
        {&ArtVariant::make(), 7},
        {&ArtVariant::make().alias ("dust7", "dust0").alias ("dust8", "dust1").alias ("dust9", "dust2"), 8},
        {&ArtVariant::make().without ("dust1"), 1},
    };

    for (auto& c : cases)
    {
        TestEditor editor (processor, c.art->source());
        ASSERT_TRUE (editor.hasFace());
        EXPECT_EQ (QuibEditorProbe{editor}.dustCount(), c.expected);
    }
}

TEST (SceneShell, AMisSizedOrderPieceGetsAnEmptyMapAtItsIndexOnly)
{
    QuibProcessor processor;
    // 100 by 80 differs from the 560 by 418 mask size, so this order map cannot be used.
    juce::Image small (juce::Image::RGB, 100, 80, true);
    TestEditor editor (processor, ArtVariant::make().with ("order30_47", small).source());
    QuibEditorProbe probe{editor};

    ASSERT_EQ (probe.maskW(), 560);
    ASSERT_EQ (probe.maskH(), 418);
    // Six pairs: 0–15, 15–30, 30–47, 47–65, 65–82 and 82–100; order30_47 is pair 2, the only one
    // left empty.
    ASSERT_EQ (probe.orderMasks().size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (probe.orderMasks()[i].size(), i == 2 ? 0u : 560u * 418u) << "pair " << i;

    EXPECT_EQ (probe.maskHi().getFormat(), juce::Image::SingleChannel);
    EXPECT_EQ (probe.maskHi().getWidth(), 560);
}

TEST (SceneShell, OrderMapsHoldTheRedChannelOfTheOrderArt)
{
    QuibProcessor processor;
    juce::Image gradient (juce::Image::RGB, 560, 418, true);
    for (int y = 0; y < 418; ++y)
        for (int x = 0; x < 560; ++x)
            gradient.setPixelAt (x, y, juce::Colour ((uint8_t)(x % 256), (uint8_t)(y % 256), 7));

    TestEditor editor (processor, ArtVariant::make().with ("order47_65", gradient).source());
    // order47_65 is pair 3.
    const auto& map = QuibEditorProbe{editor}.orderMasks()[3];
    ASSERT_EQ (map.size(), 560u * 418u);
    EXPECT_EQ (map[0], 0);
    EXPECT_EQ (map[200], 200);
    // x = 300 wraps to 44 in the red channel.
    EXPECT_EQ (map[300], 300 % 256);
    // Row 100, column 17: row-major with a stride of 560, and red holds 17 there.
    EXPECT_EQ (map[100 * 560 + 17], 17);
}

TEST (SceneShell, OpeningStartsAtTheLevelNearestTheWeight)
{
    struct Case
    {
        float weight;
        int level;
    };
    // Levels sit at weights 0, 15, 30, 47, 65, 82 and 100. A weight exactly at a midpoint (7.5, or
    // 91 between 82 and 100) takes the lower level; just above it takes the upper one.
    for (auto c : {Case{7.5f, 0}, Case{7.6f, 1}, Case{30.0f, 2}, Case{91.0f, 5}, Case{91.1f, 6}})
    {
        QuibProcessor processor;
        setWeight (processor, c.weight);
        QuibEditor editor (processor);
        QuibEditorProbe probe{editor};

        EXPECT_EQ (probe.targetState(), c.level) << c.weight;
        EXPECT_EQ (probe.current().statePos, (float)c.level);
        EXPECT_EQ (probe.current().weight, rawWeight (processor));
        EXPECT_FLOAT_EQ (probe.current().squash, QuibEditor::squashForWeight (rawWeight (processor)));
        // Drawn must open as a byte-for-byte copy of current, so the first paint shows the same
        // scene the first step starts from.
        EXPECT_EQ (0, std::memcmp (&probe.current(), &probe.drawn(), sizeof (QuibEditor::SceneState)));

        // At a whole level, the pair and mask index must be the ones pairAt gives for that
        // position.
        const auto expected = probe.pairAt ((float)c.level);
        EXPECT_EQ (probe.pair().index, expected.index);
        EXPECT_EQ (probe.pair().lo, expected.lo);
        EXPECT_EQ (probe.pair().hi, expected.hi);
        EXPECT_EQ (probe.pair().t, expected.t);
        EXPECT_EQ (probe.maskIndex(), expected.index);
    }
}

TEST (SceneShell, OpeningTakesTheCountersButLeavesThePeak)
{
    QuibProcessor processor;
    // Counters from blocks that came before opening; the editor must treat them as already seen.
    processor.meterBlockCount.store (41);
    processor.meterOnsetCount.store (9);
    processor.meterPeak.store (0.5f);
    QuibEditor editor (processor);
    QuibEditorProbe probe{editor};

    // Opening on a stopped processor stays inactive until a new block arrives.
    EXPECT_EQ (processor.meterPeak.load(), 0.5f);
    // A fresh editor counts as long stale, so the first tick below shows no loudness and no puffs
    // from the old peak.
    EXPECT_EQ (probe.staleTicks(), 1000);
    probe.tick (1.0f / 60.0f);
    EXPECT_EQ (probe.loudness(), 0.0f);
    EXPECT_EQ (editor.getActivity().puffs, 0);
}

TEST (SceneShell, HoldDrawingsClampsThePositionAndRunsAZeroStep)
{
    QuibProcessor processor;
    QuibEditor editor (processor);
    QuibEditorProbe probe{editor};

    struct Case
    {
        float in, stored;
    };
    // Positions are clamped to [-1, 6] and NaN becomes -1. A negative stored value means nothing
    // is held, so the drawn position is only checked for held values.
    for (auto c : {Case{-3.0f, -1.0f}, Case{9.0f, 6.0f}, Case{2.5f, 2.5f}, Case{0.0f, 0.0f},
                   Case{std::numeric_limits<float>::quiet_NaN(), -1.0f}})
    {
        editor.holdDrawingsForTool (c.in);
        EXPECT_EQ (probe.heldState(), c.stored);
        // The zero step leaves the clock untouched.
        EXPECT_EQ (probe.clock(), 0.0);
        if (c.stored >= 0.0f)
            EXPECT_EQ (probe.drawn().statePos, c.stored);
    }

    editor.holdDrawingsForTool (4.25f);
    EXPECT_EQ (probe.pair().index, 4);
    // 4.25 lies in pair 4 (65–82), a quarter of the way across.
    EXPECT_EQ (probe.pair().t, 0.25f);

    // Released, the level spring pulls back to the level of the weight.
    editor.holdDrawingsForTool (-0.5f);
    // 120 steps of 1/60 s give the spring two seconds to settle back on level 2, where a fresh
    // processor's weight places it.
    for (int i = 0; i < 120; ++i)
        editor.stepForTool (1.0f / 60.0f);
    EXPECT_EQ (probe.drawn().statePos, 2.0f);
}

TEST (SceneShell, HoldDrawingsInTheFallbackFaceStoresButRunsNoStep)
{
    QuibProcessor processor;
    TestEditor editor (processor, ArtVariant::make().without ("panel").source());
    QuibEditorProbe probe{editor};
    // Gain reduction and a new block are published, so a step, had one run, would have moved
    // codeGr and codeStale.
    processor.meterGainReductionDb.store (6.0f);
    processor.meterBlockCount.store (5);

    editor.holdDrawingsForTool (3.5f);
    EXPECT_EQ (probe.heldState(), 3.5f);
    EXPECT_EQ (probe.codeGr(), 0.0f);
    EXPECT_EQ (probe.codeStale(), 0);
}

TEST (SceneShell, StepForToolStopsTheTimerAndAdvancesExactly)
{
    QuibProcessor processor;
    QuibEditor editor (processor);
    QuibEditorProbe probe{editor};
    ASSERT_TRUE (probe.timer().isTimerRunning());

    editor.stepForTool (0.25f);
    EXPECT_FALSE (probe.timer().isTimerRunning());
    // The tool's step is taken exactly as given, with none of faceStep's clamp.
    EXPECT_EQ (probe.clock(), (double)0.25f);

    // No clamp: a long step is taken whole.
    editor.stepForTool (0.5f);
    EXPECT_EQ (probe.clock(), (double)0.25f + (double)0.5f);
    EXPECT_FALSE (probe.timer().isTimerRunning());

    TestEditor fallback (processor, ArtVariant::make().without ("tape").source());
    QuibEditorProbe fallbackProbe{fallback};
    ASSERT_TRUE (fallbackProbe.timer().isTimerRunning());
    processor.meterGainReductionDb.store (6.0f);
    // Bumping the block count marks the 6 dB reading as new.
    processor.meterBlockCount.fetch_add (1);
    fallback.stepForTool (1.0f / 30.0f);
    EXPECT_FALSE (fallbackProbe.timer().isTimerRunning());
    // One 1/30 s step carries the smoothed reading about two-thirds of the way to 6 dB (4.0248 / 6
    // ≈ 0.67).
    EXPECT_NEAR (fallbackProbe.codeGr(), 4.0248f, 1e-4f);
}

TEST (SceneShell, AFreshEditorReportsNothingAnimating)
{
    QuibProcessor processor;
    QuibEditor editor (processor);
    const auto a = editor.getActivity();
    EXPECT_EQ (a.squash, 0.0f);
    EXPECT_EQ (a.pumpFrame, 0.0f);
    EXPECT_EQ (a.glow, 0.0f);
    EXPECT_EQ (a.puffs, 0);
    EXPECT_FALSE (a.button);
    EXPECT_FALSE (a.blinking);
}

TEST (SceneShell, PairAtAndSquashForWeight)
{
    QuibProcessor processor;
    QuibEditor editor (processor);
    QuibEditorProbe probe{editor};

    struct Case
    {
        float position;
        int index, lo, hi;
        float t;
    };
    // Positions are clamped to [0, 6]. The index is the whole part, capped at 5, so 6 and above
    // give pair 5 with t = 1, and t is the fraction within the pair.
    for (auto c : {Case{6.0f, 5, 82, 100, 1.0f}, Case{2.25f, 2, 30, 47, 0.25f}, Case{-0.3f, 0, 0, 15, 0.0f},
                   Case{0.0f, 0, 0, 15, 0.0f}, Case{5.5f, 5, 82, 100, 0.5f}, Case{9.0f, 5, 82, 100, 1.0f},
                   Case{3.0f, 3, 47, 65, 0.0f}})
    {
        const auto p = probe.pairAt (c.position);
        EXPECT_EQ (p.index, c.index) << c.position;
        EXPECT_EQ (p.lo, c.lo) << c.position;
        EXPECT_EQ (p.hi, c.hi) << c.position;
        EXPECT_FLOAT_EQ (p.t, c.t) << c.position;
    }

    EXPECT_EQ (QuibEditor::squashForWeight (30.0f), 0.0f);
    EXPECT_FLOAT_EQ (QuibEditor::squashForWeight (100.0f), 3.0f);
    // All three values lie on one line, (w − 30) × 3 / 70: weight 30 gives 0, weight 100 gives 3,
    // and weight 0 gives −9/7.
    EXPECT_FLOAT_EQ (QuibEditor::squashForWeight (0.0f), -1.2857143f);
}

namespace
{
uint8_t maskAt (juce::Image& mask, int x, int y)
{
    const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
    // On a single-channel mask the pixel pointer addresses the pixel's one byte.
    return *data.getPixelPointer (x, y);
}
} // namespace

TEST (SceneShell, MasksTurnEachPixelOverAsTheFadePassesItsThreshold)
{
    QuibProcessor processor;
    QuibEditor editor (processor);
    QuibEditorProbe probe{editor};
    const int w = probe.maskW();
    ASSERT_EQ (w, 560);

    // A map with a few known thresholds at the start of the first row.
    auto& map = probe.orderMasks()[0];
    // All thresholds are zeroed first, so only the five set below differ.
    map.assign (map.size(), 0);
    const uint8_t thresholds[] = {255, 250, 249, 0, 127};
    for (int x = 0; x < 5; ++x)
        map[(size_t)x] = thresholds[x];

    probe.rebuildMasks (0, 1.0f);
    // At full fade, thresholds 255 and 250 give 163 and 243, and 249 or lower gives 255; maskLo is
    // always the complement of maskHi.
    const uint8_t atOne[] = {163, 243, 255, 255, 255};
    for (int x = 0; x < 5; ++x)
    {
        EXPECT_EQ (maskAt (probe.maskHi(), x, 0), atOne[x]) << "threshold " << (int)thresholds[x];
        EXPECT_EQ (maskAt (probe.maskLo(), x, 0), 255 - atOne[x]);
    }

    probe.rebuildMasks (0, 0.0f);
    for (int y = 0; y < probe.maskH(); y += 37)
        for (int x = 0; x < w; x += 23)
        {
            ASSERT_EQ (maskAt (probe.maskHi(), x, y), 0);
            ASSERT_EQ (maskAt (probe.maskLo(), x, y), 255);
        }

    // Without a map the whole pair turns at once around the middle.
    probe.orderMasks()[1].clear();
    probe.rebuildMasks (1, 0.5f);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{559, 417}, std::pair{280, 200}})
    {
        // At t = 0.5 with no map, every pixel of maskHi reads 8 and maskLo reads 247.
        EXPECT_EQ (maskAt (probe.maskHi(), x, y), 8);
        EXPECT_EQ (maskAt (probe.maskLo(), x, y), 247);
    }

    // The same pair and fade again leave the masks alone.
    {
        // Writes a sentinel value in its own scope, so the bitmap data is released before the mask
        // is read again.
        juce::Image::BitmapData data (probe.maskHi(), juce::Image::BitmapData::writeOnly);
        *data.getPixelPointer (3, 3) = 77;
    }
    // Same pair and same t: the rebuild must be skipped, so the sentinel survives.
    probe.rebuildMasks (1, 0.5f);
    EXPECT_EQ (maskAt (probe.maskHi(), 3, 3), 77);
    // A different t rebuilds and overwrites it.
    probe.rebuildMasks (1, 0.51f);
    EXPECT_NE (maskAt (probe.maskHi(), 3, 3), 77);
}

TEST (SceneShell, OpensAndClosesManyTimesWithOtherEditorsOpen)
{
    QuibProcessor processor;
    auto keep = std::make_unique<QuibEditor> (processor);
    for (int i = 0; i < 20; ++i)
    {
        // The caller owns the returned editor; the unique_ptr deletes it at the end of each round
        // while `keep` stays open.
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<QuibEditor*> (editor.get()), nullptr);
        EXPECT_GT (editor->getWidth(), 0);
    }
    keep.reset();
}

namespace
{
// Bytes the allocator holds for the program right now. Unlike the resident size, this falls back when
// memory is freed, so what an editor leaves behind shows however the allocator keeps its pages.
long heapInUseKilobytes()
{
    // Counts bytes in use from arena allocations (uordblks) plus mmapped blocks (hblkhd), reported
    // in kilobytes.
    const auto info = mallinfo2();
    return static_cast<long> ((info.uordblks + info.hblkhd) / 1024);
}
} // namespace

TEST (SceneShell, OpensInADesktopWindowManyTimesWithoutGrowing)
{
    QuibProcessor processor;
    long afterWarmUp = 0;

    for (int round = 0; round < 25; ++round)
    {
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
        juce::DocumentWindow window ("Quib", juce::Colours::black, juce::DocumentWindow::closeButton);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        // Runs the message loop for 40 ms so the window can show and the editor's timer can start.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);

        ASSERT_TRUE (editor->isShowing());
        EXPECT_EQ (editor->getWidth(), 840);
        EXPECT_TRUE (QuibEditorProbe{*dynamic_cast<QuibEditor*> (editor.get())}.timer().isTimerRunning());

        // The window does not own the editor, so it is detached before the editor is deleted.
        window.clearContentComponent();
        editor.reset();
        if (round == 4)
            afterWarmUp = heapInUseKilobytes();
    }

    // The framework's X11 windows keep about a kilobyte and a half each, and on a loaded machine the
    // messages still queued add a few hundred; one leaked device picture alone is two megabytes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Twenty further rounds may add less than one megabyte in total.
    EXPECT_LT (heapInUseKilobytes() - afterWarmUp, 1024);
}
