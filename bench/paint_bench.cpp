// The scene editor's cost at 840 x 627 (UI scale 1.5): a full paint at a settled level and at a
// mid-fade pair, the repaint of a typical active step's dirty region, the repaints of steps played one
// after another, a resize with the repaint that follows, and the animation step itself; and the slowest
// step of a run through the levels on a display of physical scale 2, at 840 x 627 and 1920 x 1433.

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "engine_signals.h"

// Reaches what the editor's device art holds; this program has no other probe.
struct QuibEditorProbe
{
    static double deviceArtBytes (const QuibEditor& e) { return (double)e.deviceArtBytes(); }
};

namespace
{
constexpr int width = 840;
constexpr int height = 627;
constexpr float frame = 1.0f / (float)QuibEditor::sceneStepsPerSecond;

void setWeight (QuibProcessor& processor, float weight)
{
    auto* parameter = processor.parameterState.getParameter ("weight");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (weight));
}

// Records the areas the editor asks to repaint.
struct Recorder : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}
};

struct Rig
{
    QuibProcessor processor;
    std::unique_ptr<QuibEditor> editor;
    juce::Image image;

    explicit Rig (float weight, int w = width, int h = height) : image (juce::Image::ARGB, w, h, true)
    {
        setWeight (processor, weight);
        processor.setPlayConfigDetails (2, 2, 48000.0, 400);
        processor.prepareToPlay (48000.0, 400);
        editor = std::make_unique<QuibEditor> (processor);
        editor->setSize (w, h);
        editor->stepForTool (frame);
        paint ({}); // decodes the art once, outside the timing
    }

    // Plays the built-in bass line for one animation step, then steps.
    void playStep (const std::vector<float>& line, size_t& position)
    {
        juce::AudioBuffer<float> block (2, 800);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 800; ++i)
                block.setSample (ch, i, line[(position + (size_t)i) % line.size()]);
        position += 800;
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        editor->stepForTool (frame);
    }

    void paint (juce::Rectangle<int> region)
    {
        juce::Graphics g (image);
        if (!region.isEmpty())
            g.reduceClipRegion (region);
        editor->paintEntireComponent (g, false);
    }
};

void FullPaintSettled (benchmark::State& state)
{
    Rig rig (30.0f);
    for (auto _ : state)
        rig.paint ({});
    state.counters["artMB"] = QuibEditorProbe::deviceArtBytes (*rig.editor) / 1.0e6;
}

void FullPaintMidFade (benchmark::State& state)
{
    Rig rig (56.0f);
    rig.editor->holdDrawingsForTool (3.5f);
    rig.paint ({});
    for (auto _ : state)
        rig.paint ({});
}

void FullPaintSettledHeavy (benchmark::State& state)
{
    Rig rig (100.0f);
    for (auto _ : state)
        rig.paint ({});
}

// The dirty region of an active step: a region repainted while the bass line plays at weight 50,
// the median by area (typical) or the tenth percentile (a step where little besides the bounce and
// the lamp moves).
void activeStepRepaint (benchmark::State& state, double quantile)
{
    Rig rig (50.0f);
    const auto line = quib::signals::bassLine (48000.0, 4.0, 0.5);
    auto* recorder = new Recorder();
    rig.editor->setVisible (true);
    rig.editor->setCachedComponentImage (recorder);

    // Each step's areas as one region, as the figure has always been taken.
    size_t position = 0;
    std::vector<juce::Rectangle<int>> areas;
    for (int i = 0; i < 240; ++i)
    {
        recorder->areas.clear();
        rig.playStep (line, position);
        juce::Rectangle<int> region;
        for (auto& area : recorder->areas)
            region = region.isEmpty() ? area : region.getUnion (area);
        if (!region.isEmpty())
            areas.push_back (region);
    }

    rig.editor->setCachedComponentImage (nullptr);
    if (areas.empty())
    {
        state.SkipWithError ("no active repaint");
        return;
    }

    std::sort (areas.begin(), areas.end(),
               [] (auto& a, auto& b) { return a.getWidth() * a.getHeight() < b.getWidth() * b.getHeight(); });
    const auto typical = areas[(size_t)((double)(areas.size() - 1) * quantile)];

    for (auto _ : state)
        rig.paint (typical);

    state.counters["regionPixels"] = (double)(typical.getWidth() * typical.getHeight());
    state.counters["repaintsPerStep"] = (double)areas.size() / 240.0;
}

void ActiveStepRepaint (benchmark::State& state)
{
    activeStepRepaint (state, 0.5);
}

void ActiveStepRepaintQuiet (benchmark::State& state)
{
    activeStepRepaint (state, 0.1);
}

// Steps of the bass line at weight 50, each followed by the repaint of its own dirty region, as the
// message loop does: only the repaint is timed. Unlike a repeated repaint of one state, every paint
// here meets a new squash, new puff positions and a new lamp.
void ActiveStepsPlayed (benchmark::State& state)
{
    Rig rig (50.0f);
    const auto line = quib::signals::bassLine (48000.0, 4.0, 0.5);
    auto* recorder = new Recorder();
    rig.editor->setVisible (true);
    rig.editor->setCachedComponentImage (recorder);

    size_t position = 0;
    for (int i = 0; i < 120; ++i)
        rig.playStep (line, position);

    double pixels = 0.0;
    double steps = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        recorder->areas.clear();
        rig.playStep (line, position);
        juce::Rectangle<int> region;
        for (auto& area : recorder->areas)
            region = region.isEmpty() ? area : region.getUnion (area);
        pixels += (double)(region.getWidth() * region.getHeight());
        steps += 1.0;
        state.ResumeTiming();

        if (!region.isEmpty())
            rig.paint (region);
    }

    state.counters["regionPixels"] = pixels / std::max (1.0, steps);
}

// A resize throws the device art away: the repaint that follows makes the base's picture and the
// pieces on show again.
void ResizeAndRepaint (benchmark::State& state)
{
    Rig rig (50.0f);
    int n = 0;
    for (auto _ : state)
    {
        rig.editor->setSize (width - (n & 1), height);
        rig.paint ({});
        ++n;
    }
    rig.editor->setSize (width, height);
    rig.paint ({});
    state.counters["artMB"] = QuibEditorProbe::deviceArtBytes (*rig.editor) / 1.0e6;
}

// Every level shown once at a physical scale of 2 on top of UI scale 1.5: what the device art holds
// at its largest, at pixel scale 3.
void FullPaintEveryLevelAtPixelScale3 (benchmark::State& state)
{
    Rig rig (30.0f);
    juce::Image image (juce::Image::ARGB, width * 2, height * 2, true);
    auto paintAtTwo = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        rig.editor->paintEntireComponent (g, false);
    };

    for (float position : {0.0f, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.0f})
    {
        rig.editor->holdDrawingsForTool (position);
        paintAtTwo();
    }

    rig.editor->holdDrawingsForTool (2.0f);
    paintAtTwo();
    for (auto _ : state)
        paintAtTwo();
    state.counters["artMB"] = QuibEditorProbe::deviceArtBytes (*rig.editor) / 1.0e6;
}

// The slowest step of a run through every level and back with the bass line playing, as a window on a
// display of physical scale 2 shows it: each step followed by the repaint of what it invalidated, and
// steps coming no faster than the editor's timer gives them. The run enters every level pair going up,
// falls from 100 to 0 at once and jumps back to 100, so its slowest step is one that meets a level pair
// whose pictures are not made yet. Each iteration is one run on a new editor; the time reported is the
// run's slowest step.
void worstStep (benchmark::State& state, int w, int h)
{
    constexpr float physicalScale = 2.0f;
    constexpr int stepsPerStage = 24;
    const auto line = quib::signals::bassLine (48000.0, 4.0, 0.5);
    double worst = 0.0;
    double largestArt = 0.0;

    for (auto _ : state)
    {
        Rig rig (30.0f, w, h);
        juce::Image screen (juce::Image::ARGB, w * 2, h * 2, true);
        auto* recorder = new Recorder();
        rig.editor->setVisible (true);
        rig.editor->setCachedComponentImage (recorder);

        // As a window's peer paints: each invalidated area, and nothing between them.
        auto paint = [&] (const juce::RectangleList<int>& region)
        {
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale (physicalScale));
            g.reduceClipRegion (region);
            rig.editor->paintEntireComponent (g, false);
        };

        // The window opens: its first paint makes what the level on show needs.
        paint (juce::RectangleList<int> (rig.editor->getLocalBounds()));

        size_t position = 0;
        double runWorst = 0.0;

        for (float weight : {0.0f, 15.0f, 30.0f, 47.0f, 65.0f, 82.0f, 100.0f, 0.0f, 100.0f})
        {
            setWeight (rig.processor, weight);

            for (int i = 0; i < stepsPerStage; ++i)
            {
                recorder->areas.clear();
                const auto begin = std::chrono::steady_clock::now();
                rig.playStep (line, position);
                juce::RectangleList<int> region;
                for (auto& area : recorder->areas)
                    region.add (area);
                if (!region.isEmpty())
                    paint (region);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
                runWorst = std::max (runWorst, took.count());
                largestArt = std::max (largestArt, QuibEditorProbe::deviceArtBytes (*rig.editor));

                // The next step comes when the editor's timer gives it, not sooner: the art's decoding on
                // the pool thread has the time between steps that it has in a window.
                std::this_thread::sleep_until (
                    begin + std::chrono::microseconds (1000000 / QuibEditor::sceneStepsPerSecond));
            }
        }

        rig.editor->setCachedComponentImage (nullptr);
        state.SetIterationTime (runWorst);
        worst = std::max (worst, runWorst);
    }

    state.counters["slowestMs"] = worst * 1000.0;
    state.counters["artMB"] = largestArt / 1.0e6;
}

void WorstStepAt840x627OnScale2 (benchmark::State& state)
{
    worstStep (state, 840, 627);
}

void WorstStepAt1920x1433OnScale2 (benchmark::State& state)
{
    worstStep (state, 1920, 1433);
}

void TickActive (benchmark::State& state)
{
    Rig rig (50.0f);
    int n = 0;
    for (auto _ : state)
    {
        // What the audio thread publishes for one block: a peak, now and then an onset.
        rig.processor.meterGainReductionDb.store (4.0f + (float)(n % 7));
        rig.processor.meterPeriodMs.store (18.0f);
        if (n % 15 == 0)
            rig.processor.meterOnsetCount.fetch_add (1);
        rig.processor.meterPeak.store (n % 15 == 0 ? 0.7f : 0.2f);
        rig.processor.meterBlockCount.fetch_add (1);
        rig.editor->stepForTool (frame);
        ++n;
    }
}

void TickWeightSweep (benchmark::State& state)
{
    Rig rig (30.0f);
    int n = 0;
    for (auto _ : state)
    {
        // Every step changes the weight: the masks are rebuilt each time.
        setWeight (rig.processor, (float)(n % 1000) * 0.1f);
        rig.editor->stepForTool (frame);
        ++n;
    }
}

// A step that moves the scene to another level pair makes that pair's pieces at device resolution:
// here every step swaps between the pairs 30-47 and 47-65, so each one makes a level's amp, face and
// grille frames and drops another's.
void TickLevelPairChange (benchmark::State& state)
{
    Rig rig (50.0f);
    int n = 0;
    for (auto _ : state)
        rig.editor->holdDrawingsForTool ((n++ & 1) != 0 ? 2.5f : 3.5f);
}

void TickSettled (benchmark::State& state)
{
    Rig rig (30.0f);
    for (auto _ : state)
        rig.editor->stepForTool (frame);
}
} // namespace

BENCHMARK (FullPaintSettled)->Unit (benchmark::kMillisecond);
BENCHMARK (FullPaintSettledHeavy)->Unit (benchmark::kMillisecond);
BENCHMARK (FullPaintMidFade)->Unit (benchmark::kMillisecond);
BENCHMARK (ActiveStepRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (ActiveStepRepaintQuiet)->Unit (benchmark::kMillisecond);
BENCHMARK (ActiveStepsPlayed)->Unit (benchmark::kMillisecond);
BENCHMARK (ResizeAndRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (FullPaintEveryLevelAtPixelScale3)->Unit (benchmark::kMillisecond);
BENCHMARK (WorstStepAt840x627OnScale2)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);
BENCHMARK (WorstStepAt1920x1433OnScale2)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (3);
BENCHMARK (TickActive)->Unit (benchmark::kMicrosecond);
BENCHMARK (TickWeightSweep)->Unit (benchmark::kMicrosecond);
BENCHMARK (TickLevelPairChange)->Unit (benchmark::kMillisecond);
BENCHMARK (TickSettled)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
