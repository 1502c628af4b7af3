// quib_snapshot: draws the scene editor offline. It builds a processor and its editor without a
// window, feeds the processor audio (a WAV file or a built-in bass line) block by block, steps the
// animation in fixed steps through the editor's tool hooks and writes PNG frames of the editor.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "engine_signals.h"

// Reaches what the editor's device pictures hold, for --report.
struct QuibEditorProbe
{
    // Lets Report read the editor's deviceArtBytes through one static function.
    static juce::int64 deviceArtBytes (const QuibEditor& e) { return e.deviceArtBytes(); }
};

namespace
{
// main prints this on stderr both for --help, which exits 0, and for a failed parse, which exits
// 2.
const char* const usage = R"(usage: quib_snapshot --out DIR [options]

  --out DIR           where the frames go (created if missing)
  --wav FILE          audio to play (default: a built-in bass line)
  --silence           play silence instead
  --level DB          peak of the built-in bass line in dBFS (default -6)
  --weight W          weight at the start (default 30)
  --weight-at T:W     set the weight to W at T seconds (repeatable)
  --hold POS          pin the drawn level position (0 to 6, fractions allowed)
  --size WxH          editor size in editor pixels (default 560x418)
  --scale S           physical pixels per editor pixel (default 1)
  --seconds S         how long to run (default 2)
  --step S            animation step in seconds (default 1/60)
  --every N           write every Nth step (default 6)
  --first N           write no frame before step N (default 0)
  --block N           audio block size in samples (default 256)
  --rate HZ           sample rate for the built-in bass line (default 48000)
  --areas             draw the editor's area hooks on the frames and list them in areas.csv
  --report            repaint only what each step invalidates, as a window would, with steps no
                      faster than --step apart, and print the slowest step (the step and that
                      repaint), the device pictures' bytes and the bytes the allocator holds;
                      steps.csv lists every step's time and the pixels it repainted

Writes frame_NNNNN.png and activity.csv (time, weight, squash, pump frame, glow, puffs, button,
blinking for every written frame) into DIR.
)";

// The defaults match the usage text. A hold below zero means that no drawn level position is
// pinned.
struct Options
{
    juce::File out;
    juce::File wav;
    bool silence = false;
    float levelDb = -6.0f;
    float weight = 30.0f;
    // Pairs of seconds and weight. run sorts them, so the order given on the command line doesn't
    // matter.
    std::vector<std::pair<double, float>> weightChanges;
    float hold = -1.0f;
    int width = 560;
    int height = 418;
    float scale = 1.0f;
    double seconds = 2.0;
    float step = 1.0f / 60.0f;
    int every = 6;
    int first = 0;
    int blockSize = 256;
    double sampleRate = 48000.0;
    bool areas = false;
    bool report = false;
};

// Walks the arguments once. next() consumes the following argument; a trailing option with no
// value gets an empty string, which reads as 0. Any unknown argument fails the whole parse.
bool parse (const juce::StringArray& args, Options& o)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto next = [&]() -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };

        if (a == "--out")
            o.out = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--wav")
            o.wav = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--silence")
            o.silence = true;
        else if (a == "--level")
            o.levelDb = next().getFloatValue();
        else if (a == "--weight")
            o.weight = next().getFloatValue();
        else if (a == "--weight-at")
        {
            const auto v = next();
            // A value without a colon is refused. "1.5:65" sets the weight to 65 at 1.5 seconds.
            if (!v.contains (":"))
                return false;
            o.weightChanges.push_back ({v.upToFirstOccurrenceOf (":", false, false).getDoubleValue(),
                                        v.fromFirstOccurrenceOf (":", false, false).getFloatValue()});
        }
        else if (a == "--hold")
            o.hold = next().getFloatValue();
        else if (a == "--size")
        {
            const auto v = next();
            // "800x600" gives 800 by 600. With no x, the width takes the whole text and the height
            // becomes 0, which the final check refuses.
            o.width = v.upToFirstOccurrenceOf ("x", false, true).getIntValue();
            o.height = v.fromFirstOccurrenceOf ("x", false, true).getIntValue();
        }
        else if (a == "--scale")
            o.scale = next().getFloatValue();
        else if (a == "--seconds")
            o.seconds = next().getDoubleValue();
        else if (a == "--step")
            o.step = next().getFloatValue();
        else if (a == "--every")
            o.every = next().getIntValue();
        else if (a == "--first")
            o.first = next().getIntValue();
        else if (a == "--block")
            o.blockSize = next().getIntValue();
        else if (a == "--rate")
            o.sampleRate = next().getDoubleValue();
        else if (a == "--areas")
            o.areas = true;
        else if (a == "--report")
            o.report = true;
        else
            return false;
    }

    // Only --out is required. Size, scale, step, every, block and rate must be positive; level,
    // weight, seconds and first are taken as given.
    return o.out != juce::File() && o.width > 0 && o.height > 0 && o.scale > 0.0f && o.step > 0.0f &&
           o.every > 0 && o.blockSize > 0 && o.sampleRate > 0.0;
}

// The audio to play, as a stereo buffer at its own sample rate.
bool loadAudio (const Options& o, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    // A WAV file plays at its own rate; --rate and --silence apply only to the built-in bass line.
    if (o.wav != juce::File())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (o.wav));
        if (reader == nullptr)
            return false;

        sampleRate = reader->sampleRate;
        // Reads at most seconds × rate + 1 samples, or fewer if the file is shorter; run plays
        // silence after the end.
        const int length =
            (int)std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (o.seconds * sampleRate) + 1);
        audio.setSize (2, length);
        audio.clear();
        reader->read (&audio, 0, length, 0, true, true);
        // A mono file is copied into channel 1 so that both sides play it.
        if (reader->numChannels == 1)
            audio.copyFrom (1, 0, audio, 0, 0, length);
        return true;
    }

    sampleRate = o.sampleRate;
    // One sample more than seconds × rate, the same length as in the file branch.
    const int length = (int)(o.seconds * sampleRate) + 1;
    audio.setSize (2, length);
    audio.clear();

    if (!o.silence)
    {
        // The line is asked for one second longer than the run, and only its first length samples
        // are copied into both channels.
        const auto line =
            quib::signals::bassLine (sampleRate, o.seconds + 1.0, juce::Decibels::decibelsToGain (o.levelDb));
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, 0, line.data(), length);
    }

    return true;
}

void setWeight (QuibProcessor& processor, float weight)
{
    // Sets the weight in its own units: convertTo0to1 maps a weight such as 30 into the normalised
    // value that setValueNotifyingHost takes. Nothing happens if there is no "weight" parameter.
    if (auto* parameter = processor.parameterState.getParameter ("weight"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (weight));
}

// Records the areas the editor asks to repaint, as a window's peer would collect them.
struct Invalidated : juce::CachedComponentImage
{
    // Every area invalidated since the last clear; Report clears it at the start of each step.
    juce::RectangleList<int> region;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // Only invalidate adds to the region; invalidateAll records nothing.
        region.add (area);
        return false;
    }
    void releaseResources() override {}
};

double heldMegabytes()
{
    // mallinfo2 is glibc's. uordblks counts heap bytes in use and hblkhd counts bytes in mmapped
    // blocks; together they are what the allocator holds for the program.
    const auto info = mallinfo2();
    return (double)(info.uordblks + info.hblkhd) / 1.0e6;
}

// What --report measures: each step with the repaint of what it invalidated, on a screen image kept
// between steps.
struct Report
{
    // The image a window would show. It is painted in full once and afterwards only in invalidated
    // areas, and each frame written under --report copies it.
    juce::Image screen;
    Invalidated* invalidated = nullptr;
    double worstMs = 0.0;
    double worstAt = 0.0;
    double largestPicturesMb = 0.0;
    double largestHeldMb = 0.0;
    juce::String steps = "seconds,ms,pixels\n";

    // Must run before the first step. It installs the recorder as the editor's cached image, which
    // the editor then owns while Report keeps a plain pointer. It then paints the whole editor
    // once, so later partial paints land on a complete picture.
    void start (QuibEditor& editor, float scale, int width, int height)
    {
        screen = juce::Image (juce::Image::ARGB, juce::roundToInt ((float)width * scale),
                              juce::roundToInt ((float)height * scale), true);
        // JUCE ignores repaint requests from an invisible component, so the recorder would see
        // nothing without this.
        editor.setVisible (true);
        invalidated = new Invalidated();
        editor.setCachedComponentImage (invalidated);
        paint (editor, scale, juce::RectangleList<int> (editor.getLocalBounds()));
        note (editor);
    }

    void paint (QuibEditor& editor, float scale, const juce::RectangleList<int>& region)
    {
        // The clip is in editor pixels under the scale, so screen pixels outside the region keep
        // what earlier paints left.
        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (region);
        editor.paintEntireComponent (g, false);
    }

    // Times the animation step together with the repaint it causes. The region is cleared first so
    // that it holds only this step's requests.
    void step (QuibEditor& editor, float scale, float seconds, double now)
    {
        invalidated->region.clear();
        const auto begin = std::chrono::steady_clock::now();
        editor.stepForTool (seconds);
        if (!invalidated->region.isEmpty())
            paint (editor, scale, invalidated->region);
        const double ms =
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - begin).count();

        // worstAt records the step's time in the run's seconds, not wall-clock time.
        if (ms > worstMs)
        {
            worstMs = ms;
            worstAt = now;
        }
        // Pixels are counted in editor units, not scaled by --scale. The list merges overlapping
        // rectangles, so no pixel is counted twice.
        juce::int64 pixels = 0;
        for (const auto& area : invalidated->region)
            pixels += (juce::int64)area.getWidth() * area.getHeight();
        steps << juce::String (now, 4) << "," << juce::String (ms, 2) << "," << pixels << "\n";
        note (editor);

        // The next step comes no sooner than a window's timer would give it: the art's decoding on the
        // pool thread has the time between steps that it has there.
        std::this_thread::sleep_until (begin + std::chrono::duration<double> (seconds));
    }

    // Keeps the peaks of the device pictures' bytes and the allocator's bytes, sampled after the
    // first full paint and after every step.
    void note (const QuibEditor& editor)
    {
        largestPicturesMb =
            std::max (largestPicturesMb, (double)QuibEditorProbe::deviceArtBytes (editor) / 1.0e6);
        largestHeldMb = std::max (largestHeldMb, heldMegabytes());
    }

    // Prints the current values beside the peaks that note collected.
    void print (const QuibEditor& editor) const
    {
        std::cout << "quib_snapshot: slowest step " << juce::String (worstMs, 1) << " ms (at "
                  << juce::String (worstAt, 3) << " s); device pictures "
                  << juce::String ((double)QuibEditorProbe::deviceArtBytes (editor) / 1.0e6, 1)
                  << " MB, at most " << juce::String (largestPicturesMb, 1) << " MB; allocator holds "
                  << juce::String (heldMegabytes(), 1) << " MB, at most " << juce::String (largestHeldMb, 1)
                  << " MB\n";
    }
};

// x, y, width and height of one rectangle, for one group of columns in areas.csv.
juce::String toCsv (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + "," + juce::String (r.getY()) + "," + juce::String (r.getWidth()) + "," +
           juce::String (r.getHeight());
}

// The audio is loaded first because its sample rate configures the processor. The weight is set
// and the processor prepared before the editor is made, and the report is started before the loop,
// so step 0 already repaints incrementally.
int run (const Options& o)
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    if (!loadAudio (o, audio, sampleRate))
    {
        std::cerr << "quib_snapshot: cannot read " << o.wav.getFullPathName() << "\n";
        return 1;
    }

    // createDirectory also succeeds when the folder already exists.
    if (!o.out.createDirectory())
    {
        std::cerr << "quib_snapshot: cannot create " << o.out.getFullPathName() << "\n";
        return 1;
    }

    QuibProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, o.blockSize);
    setWeight (processor, o.weight);
    processor.prepareToPlay (sampleRate, o.blockSize);

    // base owns the editor. It is reset before the function returns, while the processor it
    // belongs to still exists.
    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<QuibEditor*> (base.get());
    if (editor == nullptr)
    {
        std::cerr << "quib_snapshot: the processor did not make the scene editor\n";
        return 1;
    }

    editor->setSize (o.width, o.height);
    // Pins the drawn level position; without this the drawing follows the weight.
    if (o.hold >= 0.0f)
        editor->holdDrawingsForTool (o.hold);

    Report report;
    if (o.report)
        report.start (*editor, o.scale, o.width, o.height);

    // FileOutputStream appends to an existing file, so the stream is moved to the start and
    // truncated to begin each run with an empty file.
    juce::FileOutputStream activity (o.out.getChildFile ("activity.csv"));
    activity.setPosition (0);
    activity.truncate();
    activity << "frame,seconds,weight,squash,pumpFrame,glow,puffs,button,blinking\n";

    std::unique_ptr<juce::FileOutputStream> areas;
    if (o.areas)
    {
        areas = std::make_unique<juce::FileOutputStream> (o.out.getChildFile ("areas.csv"));
        areas->setPosition (0);
        areas->truncate();
        *areas << "frame,bx,by,bw,bh,gx,gy,gw,gh,wx,wy,ww,wh\n";
    }

    // Sorted by time. The loop applies each change once, at the first step whose time has reached
    // it.
    auto changes = o.weightChanges;
    std::sort (changes.begin(), changes.end());
    size_t nextChange = 0;

    juce::AudioBuffer<float> block (2, o.blockSize);
    juce::MidiBuffer midi;
    int played = 0;
    // Counts the samples owed to the processor. Any fractional remainder carries over, so the
    // total follows step × rate over the run. At 48000 Hz and a step of 1/60, about 800 samples
    // fall due per step: three blocks of 256 and one of 32.
    double samplesDue = 0.0;
    // Rounded up, so a length that isn't a whole number of steps is still covered: 2 s at 1/60
    // gives 120 steps.
    const int steps = (int)std::ceil (o.seconds / (double)o.step);
    int written = 0;

    for (int i = 0; i < steps; ++i)
    {
        const double now = (double)i * (double)o.step;
        while (nextChange < changes.size() && changes[nextChange].first <= now)
            setWeight (processor, changes[nextChange++].second);

        // The audio of this step, in blocks, then the animation step that sees its meters.
        samplesDue += (double)o.step * sampleRate;
        while (samplesDue >= 1.0)
        {
            // Blocks never exceed blockSize. Only whole samples are played; the fraction stays
            // owed for the next step.
            const int n = (int)std::min<double> (o.blockSize, std::floor (samplesDue));
            // Passing avoidReallocating as true keeps the storage allocated at blockSize, so a
            // shorter last block doesn't allocate.
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
            {
                // Once the audio runs out the blocks are silence, so a run longer than the file
                // carries on with zeros.
                const int available = juce::jlimit (0, n, audio.getNumSamples() - played);
                block.clear (ch, 0, n);
                if (available > 0)
                    block.copyFrom (ch, 0, audio, ch, played, available);
            }
            processor.processBlock (block, midi);
            played += n;
            samplesDue -= n;
        }

        // Under --report, the step also repaints what it invalidated and waits until the step's
        // time has passed.
        if (o.report)
            report.step (*editor, o.scale, o.step, now);
        else
            editor->stepForTool (o.step);

        // Frames are written from step first onward, every Nth step: with first 10 and every 6,
        // steps 10, 16, 22 and so on.
        if (i < o.first || (i - o.first) % o.every != 0)
            continue;

        // With --report the frame is what the window shows: a full paint here would make pictures the
        // next steps are measured making.
        juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float)o.width * o.scale),
                           juce::roundToInt ((float)o.height * o.scale), true);
        {
            juce::Graphics g (frame);
            if (o.report)
                g.drawImageAt (report.screen, 0, 0);
            // The scale is applied after the screen copy, because that image is already in
            // physical pixels.
            g.addTransform (juce::AffineTransform::scale (o.scale));
            if (!o.report)
                editor->paintEntireComponent (g, false);

            if (areas != nullptr)
            {
                const juce::Colour colours[] = {juce::Colours::yellow, juce::Colours::cyan,
                                                juce::Colours::magenta};
                // The three hooks are outlined in editor pixels: bounce in yellow, grille in cyan,
                // weight in magenta. They are listed in the same order as the b, g and w column
                // groups of areas.csv.
                const juce::Rectangle<int> hooks[] = {editor->getBounceArea(), editor->getGrilleArea(),
                                                      editor->getWeightArea()};
                for (int h = 0; h < 3; ++h)
                {
                    g.setColour (colours[h]);
                    g.drawRect (hooks[h], 1);
                }
                *areas << written << "," << toCsv (hooks[0]) << "," << toCsv (hooks[1]) << ","
                       << toCsv (hooks[2]) << "\n";
            }
        }

        const auto file = o.out.getChildFile (juce::String::formatted ("frame_%05d.png", written));
        // Deleted first because FileOutputStream would append to a frame left by an earlier run.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (!stream.openedOk() || !png.writeImageToStream (frame, stream))
        {
            std::cerr << "quib_snapshot: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        const auto a = editor->getActivity();
        // The time written is the end of this step, since the frame shows the state after
        // stepForTool. The weight is read back from the parameter, so it includes any --weight-at
        // changes.
        activity << written << "," << juce::String (now + (double)o.step, 4) << ","
                 << juce::String (processor.parameterState.getRawParameterValue ("weight")->load(), 1) << ","
                 << juce::String (a.squash, 3) << "," << (int)a.pumpFrame << "," << juce::String (a.glow, 3)
                 << "," << a.puffs << "," << (a.button ? 1 : 0) << "," << (a.blinking ? 1 : 0) << "\n";
        ++written;
    }

    if (o.report)
    {
        report.print (*editor);
        o.out.getChildFile ("steps.csv").replaceWithText (report.steps);
    }

    // Destroys the editor while the processor it belongs to still exists.
    base.reset();
    std::cout << "quib_snapshot: wrote " << written << " frames to " << o.out.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // argv[0], the program's name, is skipped.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    Options options;
    if (args.contains ("--help") || !parse (args, options))
    {
        std::cerr << usage;
        return args.contains ("--help") ? 0 : 2;
    }

    // Sets up the JUCE GUI state the editor needs for the whole run. It is made only once the
    // arguments have parsed.
    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
