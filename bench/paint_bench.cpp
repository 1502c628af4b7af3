// The scene editor's cost at 840 x 627 (UI scale 1.5): a full paint at a settled level and at a
// mid-fade pair, the repaint of a typical active step's dirty region, and the animation step itself.

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "engine_signals.h"

namespace
{
constexpr int width = 840;
constexpr int height = 627;
constexpr float frame = 1.0f / 60.0f;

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
    juce::Image image{juce::Image::ARGB, width, height, true};

    explicit Rig (float weight)
    {
        setWeight (processor, weight);
        processor.setPlayConfigDetails (2, 2, 48000.0, 400);
        processor.prepareToPlay (48000.0, 400);
        editor = std::make_unique<QuibEditor> (processor);
        editor->setSize (width, height);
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

    size_t position = 0;
    for (int i = 0; i < 240; ++i)
        rig.playStep (line, position);

    auto areas = recorder->areas;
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
BENCHMARK (TickActive)->Unit (benchmark::kMicrosecond);
BENCHMARK (TickWeightSweep)->Unit (benchmark::kMicrosecond);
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
