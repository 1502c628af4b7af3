// The scene with its real art as a window shows it on scaled displays: the little knob on the amp
// through the level crossings, what repaints of only the invalidated regions leave on screen beside
// the design area, and what the editor's device pictures hold.

#include <gtest/gtest.h>

#include <cstring>

#include "engine_signals.h"
#include "scene_support.h"

using namespace scene_test;

namespace
{
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
           std::abs (a.getBlue() - b.getBlue());
}

struct Difference
{
    int count = 0;
    juce::Point<int> first;
    int largest = 0;
};

// Where two pictures of the same size differ by more than `tolerance` in a channel; rows that match
// byte for byte are passed over quickly.
Difference compare (const juce::Image& a, const juce::Image& b, int tolerance)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t)(da.width * da.pixelStride);
    Difference d;

    for (int y = 0; y < da.height; ++y)
    {
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), rowBytes) == 0)
            continue;

        for (int x = 0; x < da.width; ++x)
        {
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
            const int by =
                std::max ({std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                           std::abs (ca.getBlue() - cb.getBlue())});
            if (by > tolerance)
            {
                if (d.count++ == 0)
                    d.first = {x, y};
                d.largest = std::max (d.largest, by);
            }
        }
    }
    return d;
}
} // namespace

TEST (SceneScreen, TheLittleKnobShowsAtEveryLevelPositionUntilItFalls)
{
    // 840 x 627 on a display of physical scale 2: three device pixels per design pixel.
    constexpr float physicalScale = 2.0f;
    constexpr float devicePerDesign = 3.0f;

    QuibProcessor processor, bareProcessor;
    QuibEditor editor (processor);
    TestEditor bare (bareProcessor, ArtVariant::make().without ("fallen").source());
    editor.setSize (840, 627);
    bare.setSize (840, 627);

    // The knob in the amp at 65, and the bare shaft the amp at 82 shows without the loose piece.
    editor.holdDrawingsForTool (4.0f);
    const auto knob = renderAt (editor, physicalScale);
    bare.holdDrawingsForTool (5.0f);
    const auto shaft = renderAt (bare, physicalScale);

    const auto region =
        (QuibEditorProbe{editor}.rect ("fallen") * devicePerDesign).getSmallestIntegerContainer();
    ASSERT_FALSE (region.isEmpty());

    // The knob's own pixels: where the knob and the bare shaft are far apart over a whole design pixel
    // around. The knob is drawn from the panel, the amps and the loose piece, each on its own pixel
    // grid, so its edges may fall a fraction of a pixel apart.
    auto apart = [&] (int x, int y)
    {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (distance (knob.getPixelAt (x + dx, y + dy), shaft.getPixelAt (x + dx, y + dy)) <= 150)
                    return false;
        return true;
    };

    std::vector<juce::Point<int>> knobPixels;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (apart (x, y))
                knobPixels.push_back ({x, y});
    ASSERT_GT (knobPixels.size(), (size_t)(region.getWidth() * region.getHeight() / 8));

    // Positions across every level crossing, up to where the piece starts to fall (5.3), going up and
    // then down again. Each knob pixel must look like the knob, not like the bare shaft.
    std::vector<float> positions;
    for (int pair = 0; pair < 5; ++pair)
        for (float t : {0.0f, 0.1f, 0.25f, 0.4f, 0.45f, 0.49f, 0.5f, 0.51f, 0.55f, 0.6f, 0.75f, 0.9f})
            positions.push_back ((float)pair + t);
    for (float position : {5.0f, 5.1f, 5.2f, 5.29f})
        positions.push_back (position);
    for (size_t i = positions.size(); i-- > 0;)
        positions.push_back (positions[i]);

    // Only the knob's surroundings are painted for each position.
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    const auto around = (region.toFloat() / physicalScale).getSmallestIntegerContainer().expanded (2);

    for (float position : positions)
    {
        editor.holdDrawingsForTool (position);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (physicalScale));
            g.reduceClipRegion (around);
            editor.paintEntireComponent (g, false);
        }

        int likeShaft = 0;
        for (auto p : knobPixels)
        {
            const auto c = image.getPixelAt (p.x, p.y);
            if (distance (c, shaft.getPixelAt (p.x, p.y)) < distance (c, knob.getPixelAt (p.x, p.y)))
                ++likeShaft;
        }
        EXPECT_EQ (likeShaft, 0) << "at level position " << position;
    }
}

TEST (SceneScreen, RepaintingOnlyWhatIsInvalidatedLeavesWhatAFullPaintShows)
{
    struct Case
    {
        int width;
        int height;
        float physicalScale;
    };

    // Sizes with margins beside and below the design area, and the opening size on a scaled display.
    const Case cases[] = {
        {700, 418, 1.0f}, {560, 500, 1.0f}, {700, 523, 1.0f}, {1000, 747, 1.0f}, {840, 627, 2.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " at " +
                      juce::String (c.physicalScale));
        QuibProcessor processor;
        setWeight (processor, 30.0f);
        QuibEditor editor (processor);
        editor.setSize (c.width, c.height);
        auto& invalidated = recordRepaints (editor);

        juce::Image screen = renderAt (editor, c.physicalScale);
        QuibEditorProbe probe{editor};
        int buttonPops = 0;

        // Four seconds of loud hits and quiet ones with the weight jumping between far levels.
        const std::pair<int, float> jumps[] = {
            {20, 100.0f}, {70, 0.0f}, {120, 82.0f}, {170, 15.0f}, {210, 65.0f}};
        for (int step = 0; step < 240; ++step)
        {
            for (auto [at, weight] : jumps)
                if (step == at)
                    setWeight (processor, weight);

            const bool loudHit = step % 160 == 5;
            const bool quietHit = step % 20 == 12;
            publishBlock (processor, loudHit ? 1.6f : (quietHit ? 0.12f : 0.05f), loudHit || quietHit ? 1 : 0,
                          6.0f, 12.0f);

            const bool wasPopping = probe.current().buttonPhase >= 0.0f;
            invalidated.areas.clear();
            editor.stepForTool (1.0f / 60.0f);
            if (!wasPopping && probe.current().buttonPhase >= 0.0f)
                ++buttonPops;

            // What a window's peer does: repaint the invalidated regions and nothing else.
            if (!invalidated.areas.empty())
            {
                juce::RectangleList<int> regions;
                for (const auto& area : invalidated.areas)
                    regions.add (area);
                juce::Graphics g (screen);
                g.addTransform (juce::AffineTransform::scale (c.physicalScale));
                g.reduceClipRegion (regions);
                editor.paintEntireComponent (g, false);
            }

            // Every fourth step is enough to see what a repaint left behind: it stays until repainted.
            if (step % 4 != 0)
                continue;

            // The framework steps its resampling across each span the clip lets through, so a piece
            // drawn scaled (the maker's logo) can come out a level or two apart where a repaint's edge
            // cuts it. Anything left stale differs by far more.
            const auto difference = compare (screen, renderAt (editor, c.physicalScale), 3);
            if (difference.count > 0)
            {
                ADD_FAILURE() << "after step " << step << ": " << difference.count
                              << " pixels differ, the first at " << difference.first.toString()
                              << ", by up to " << difference.largest;
                break;
            }
        }

        EXPECT_EQ (buttonPops, 2);
    }
}

TEST (SceneScreen, DevicePicturesStayWithinTheirBudgetAtAnySizeAndScale)
{
    constexpr juce::int64 budget = 96LL * 1024 * 1024;

    struct Case
    {
        int width;
        int height;
        float physicalScale;
    };

    // The opening size at the usual display scales, and large windows on a display of scale 2, where
    // every picture of two levels would not fit.
    const Case cases[] = {{840, 627, 1.0f}, {840, 627, 3.0f}, {1920, 1433, 2.0f}, {3840, 2160, 2.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " at " +
                      juce::String (c.physicalScale));
        QuibProcessor processor;
        QuibEditor editor (processor);
        editor.setSize (c.width, c.height);
        QuibEditorProbe probe{editor};
        juce::int64 largest = 0;

        // A first paint makes what the opening level shows.
        juce::Image screen (juce::Image::ARGB, juce::roundToInt ((float)c.width * c.physicalScale),
                            juce::roundToInt ((float)c.height * c.physicalScale), true);
        auto paint = [&] (juce::Rectangle<int> region)
        {
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale (c.physicalScale));
            g.reduceClipRegion (region);
            editor.paintEntireComponent (g, false);
        };
        paint (editor.getLocalBounds());

        // Every level and the fades between them, up and back down, with the steps between paints
        // making what they may. A paint of a corner of the amp makes what a fade paints from.
        const auto amp =
            probe.rect ("amp").transformedBy (probe.designToScreen()).getSmallestIntegerContainer();
        for (int i = 0; i <= 24; ++i)
        {
            const float position = (float)(i <= 12 ? i : 24 - i) * 0.5f;
            for (int step = 0; step < 8; ++step)
                editor.holdDrawingsForTool (position);
            paint (amp.withSize (8, 8));
            largest = std::max (largest, probe.deviceArtBytes());
        }

        EXPECT_LE (largest, budget);
        // The budget is spent, not refused: the pictures are there to paint from.
        EXPECT_GT (largest, budget / 16);
    }
}

namespace
{
// An editor as a window shows it: its processor fed the built-in bass line block by block, each step
// of the editor followed by a repaint of only what the step invalidated.
struct Window
{
    QuibProcessor processor;
    std::unique_ptr<QuibEditor> editor;
    RepaintRecorder* invalidated = nullptr;
    juce::Image screen;
    float physicalScale = 1.0f;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 200; // 60 Hz steps of 800 samples: four whole blocks a step

    // `state` gives the processor its weight and the seed of its noise, so that windows given the same
    // state play the same audio.
    Window (int width, int height, float scale, bool recorded, const juce::MemoryBlock& state)
        : physicalScale (scale)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.setStateInformation (state.getData(), (int)state.getSize());
        processor.prepareToPlay (sampleRate, blockSize);
        editor = std::make_unique<QuibEditor> (processor);
        editor->setSize (width, height);
        if (recorded)
            invalidated = &recordRepaints (*editor);
        screen = renderAt (*editor, physicalScale);
        block.setSize (2, blockSize);
    }

    // One 60 Hz step: its audio, then the animation step that sees the meters, then the repaint.
    void step (const std::vector<float>& line, int index, float weight)
    {
        setWeight (processor, weight);
        for (int b = 0; b < 4; ++b)
        {
            const int start = (index * 4 + b) * blockSize;
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, line.data() + start, blockSize);
            processor.processBlock (block, midi);
        }

        if (invalidated == nullptr)
        {
            editor->stepForTool (1.0f / 60.0f);
            screen = renderAt (*editor, physicalScale);
            return;
        }

        invalidated->areas.clear();
        editor->stepForTool (1.0f / 60.0f);
        if (invalidated->areas.empty())
            return;

        juce::RectangleList<int> regions;
        for (const auto& area : invalidated->areas)
            regions.add (area);
        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale (physicalScale));
        g.reduceClipRegion (regions);
        editor->paintEntireComponent (g, false);
    }
};
} // namespace

TEST (SceneScreen, WithMusicEveryRepaintOfTheTopLevelsShowsWhatAFullPaintShows)
{
    struct Case
    {
        int width;
        int height;
        float physicalScale;
    };

    // The opening size on displays of scale 1 and 2, and sizes with margins beside and below the
    // design area.
    const Case cases[] = {{840, 627, 2.0f}, {840, 627, 1.0f}, {1000, 627, 1.0f}, {840, 700, 2.0f}};

    // At 60 steps a second: settled at 100, down through 82 to 65 at 20 a second and back up, a jump to
    // 65 and one back to 100.
    std::vector<float> weights (30, 100.0f);
    for (int i = 1; i <= 120; ++i)
        weights.push_back (100.0f - (float)i / 3.0f);
    for (int i = 1; i <= 120; ++i)
        weights.push_back (60.0f + (float)i / 3.0f);
    weights.insert (weights.end(), 60, 100.0f);
    weights.insert (weights.end(), 60, 65.0f);
    weights.insert (weights.end(), 60, 100.0f);

    juce::MemoryBlock state;
    {
        QuibProcessor reference;
        setWeight (reference, 100.0f);
        reference.getStateInformation (state);
    }

    const auto line = quib::signals::bassLine (Window::sampleRate, (double)weights.size() / 60.0 + 1.0, 0.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " at " +
                      juce::String (c.physicalScale));

        // The same audio and weights drive a window and a twin painted whole at every step.
        Window window (c.width, c.height, c.physicalScale, true, state);
        Window whole (c.width, c.height, c.physicalScale, false, state);
        QuibEditorProbe probe{*window.editor};
        int differing = 0;
        Difference worst;
        int worstStep = -1;

        // Times the fade left the top level or reached it with the grille pumping, and steps that showed
        // the pair below it.
        int topCrossings = 0;
        int lowerPairSteps = 0;

        for (int i = 0; i < (int)weights.size(); ++i)
        {
            const bool wasAtTop = probe.pair().index == 5 && probe.pair().t == 1.0f;
            window.step (line, i, weights[(size_t)i]);
            whole.step (line, i, weights[(size_t)i]);

            const bool atTop = probe.pair().index == 5 && probe.pair().t == 1.0f;
            if (atTop != wasAtTop && probe.current().pumpFrame > 0)
                ++topCrossings;
            if (probe.pair().index == 4)
                ++lowerPairSteps;

            // To the bit: every picture painted is the same whichever part of it a repaint covers.
            const auto difference = compare (window.screen, whole.screen, 0);
            if (difference.count > 0)
            {
                if (++differing <= 3)
                    ADD_FAILURE() << "at step " << i << " (weight " << weights[(size_t)i]
                                  << "): " << difference.count << " pixels differ, the first at "
                                  << difference.first.toString() << ", by up to " << difference.largest;
                if (difference.largest > worst.largest)
                {
                    worst = difference;
                    worstStep = i;
                }
            }
        }

        EXPECT_EQ (differing, 0) << "steps whose window differs from a full paint; the most at step "
                                 << worstStep << ": " << worst.count << " pixels, by up to " << worst.largest;

        // The sweep and the jumps each leave the top and come back to it.
        EXPECT_GE (topCrossings, 4);
        EXPECT_GT (lowerPairSteps, 20);
    }
}

TEST (SceneScreen, RowsOfAnAmpMadeWhileItFadesInAreRepainted)
{
    // Mid-fade the higher level's amp is drawn through the mask. While its picture is made a band per
    // step, the rows made come from the picture (the amp over the background) and the rest from the art
    // (the amp over the lower level); the two differ where the amp is part clear, at its edges and rim.
    // Each step's new rows must be repainted. (On these displays the picture takes more than a step.)
    for (float physicalScale : {1.25f, 2.0f})
    {
        SCOPED_TRACE (physicalScale);
        QuibProcessor processor;
        QuibEditor editor (processor);
        editor.setSize (840, 627);
        QuibEditorProbe probe{editor};
        auto& invalidated = recordRepaints (editor);
        editor.holdDrawingsForTool (3.5f);
        renderAt (editor, physicalScale);
        ASSERT_TRUE (probe.hasAmpPicture (65));

        probe.unmakeAmpRows (65, 1);
        auto screen = renderAt (editor, physicalScale);
        int steps = 0;
        while (!probe.hasAmpPicture (65) && steps++ < 20)
        {
            invalidated.areas.clear();
            editor.holdDrawingsForTool (3.5f);
            juce::RectangleList<int> regions;
            for (const auto& area : invalidated.areas)
                regions.add (area);
            if (!regions.isEmpty())
            {
                juce::Graphics g (screen);
                g.addTransform (juce::AffineTransform::scale (physicalScale));
                g.reduceClipRegion (regions);
                editor.paintEntireComponent (g, false);
            }

            const auto d = compare (screen, renderAt (editor, physicalScale), 0);
            EXPECT_EQ (d.count, 0) << "after step " << steps << ": the first at " << d.first.toString();
        }

        // Made over more than one step, so that some were part made.
        EXPECT_GT (steps, 1);
        EXPECT_TRUE (probe.hasAmpPicture (65));
    }
}
