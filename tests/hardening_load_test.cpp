// Load: many processors in one process, as a session with many tracks has them, processing on several
// audio threads while their editors are opened and closed on the message thread; and a long run of
// editor open/close cycles that must leave no memory behind. The editors are whatever
// `createEditorIfNeeded` returns (what the wrappers call), put on the desktop and painted as hosts
// show them.
#include <gtest/gtest.h>

// For the framework's X display, whose event queue the open/close test readies.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ProcessorFixture.h"
#include "XCloseRequest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUIB_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUIB_SANITIZED_HEAP 1
#endif

#if defined(__SANITIZE_THREAD__)
#define QUIB_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUIB_THREAD_SANITIZER 1
#endif
#endif

#if QUIB_SANITIZED_HEAP
// From the sanitizer run-time's allocator interface (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Bytes the program holds on the heap now, from the sanitizer's allocator when there is one.
size_t heapInUse()
{
#if QUIB_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

void dispatchFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The framework's X11 loop handles the events that its own calls have already read from the server
// (creating and destroying a window waits for the server; painting looks for finished paints) only
// when its connection next has something new to read. A real session always brings more (the pointer,
// focus, the host's windows); a loop that only opens and closes windows brings nothing else, and those
// events would stay in Xlib's queue and count as growth. So, as a window manager would, another
// connection asks a small window of ours to close, again every few milliseconds, until the framework
// has handled every request sent, which it does only after all the events queued before them.
struct XEventDrain : juce::Component
{
    int requestsSent = 0, requestsHandled = 0;

    XEventDrain()
    {
        setSize (8, 8);
        addToDesktop (0);
        setVisible (true);
    }

    void userTriedToCloseWindow() override { ++requestsHandled; }

    bool drain()
    {
        const auto window =
            static_cast<unsigned long> (reinterpret_cast<uintptr_t> (getPeer()->getNativeHandle()));
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        auto nextRequest = juce::Time::getMillisecondCounter();
        do
        {
            if (juce::Time::getMillisecondCounter() >= nextRequest)
            {
                if (!sendCloseRequest (window))
                    return false;
                ++requestsSent;
                nextRequest = juce::Time::getMillisecondCounter() + 5;
            }
            dispatchFor (1);
        } while (requestsHandled < requestsSent && juce::Time::getMillisecondCounter() < deadline);
        return requestsHandled == requestsSent;
    }
};

// Xlib keeps the entries of a display's event queue for reuse and frees them only with the
// connection, so the most events ever queued at once stay counted as heap. When the message thread
// stalls (a slow machine, a sanitizer), more events queue at once than before, and that would read as
// growth. So before measuring, the framework's queue is given more spare entries than any run queues.
void reserveXEventQueue (int entries)
{
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    XEvent event{};
    event.type = ClientMessage;
    for (int i = 0; i < entries; ++i)
        XPutBackEvent (display, &event);
    // Put-back events are read first, so exactly these come back.
    for (int i = 0; i < entries; ++i)
        XNextEvent (display, &event);
}

// Opens an editor the way the wrappers do: made through the processor, put in a window of its own and
// shown (or, with `onDesktop` false, left without a window: its timer still reads the processor).
std::unique_ptr<juce::AudioProcessorEditor> openEditor (QuibProcessor& processor, bool onDesktop = true)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr || !onDesktop)
        return editor;
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

void paintWhole (juce::Component& component)
{
    const auto picture = component.createComponentSnapshot (component.getLocalBounds());
    juce::ignoreUnused (picture);
}

// Processes a set of processors round robin on one thread until stopped, counting every block per
// processor and checking it against the processor's own block counter, which only this thread writes.
struct AudioWorker
{
    std::vector<QuibProcessor*> processors;
    std::vector<int32_t> handled;
    std::atomic<bool> stop{false};
    std::atomic<int> countMismatches{0}, nonFiniteBlocks{0};
    std::thread thread;

    void start()
    {
        handled.assign (processors.size(), 0);
        thread = std::thread ([this] { run(); });
    }

    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    // Each round hands every processor one block, paced like an audio device: a round waits for its
    // time unless the thread is behind.
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto blockTime = std::chrono::duration<double> (blockSize / sampleRate);
        const auto started = std::chrono::steady_clock::now();
        for (int64_t round = 0; !stop.load(); ++round)
        {
            const auto due =
                started + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime * round);
            std::this_thread::sleep_until (due);
            for (size_t i = 0; i < processors.size(); ++i)
            {
                quibtest::fillBass (buffer, round * blockSize, sampleRate);
                processors[i]->processBlock (buffer, midi);
                ++handled[i];
                if (processors[i]->meterBlockCount.load() != handled[i])
                    ++countMismatches;
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    if (!std::isfinite (buffer.getMagnitude (c, 0, blockSize)))
                        ++nonFiniteBlocks;
            }
        }
    }
};
} // namespace

TEST (Load, ThirtyTwoInstancesProcessWhileTheirEditorsComeAndGo)
{
#if QUIB_THREAD_SANITIZER
    // There every memory access is checked, and painting, all of it on the message thread, slows so far
    // that on two cores the run never ends. The editors stay off the desktop: their timers still read
    // the processors as on screen, which is where the threads meet, and one round covers it.
    constexpr int rounds = 1;
    constexpr bool onDesktop = false;
#else
    constexpr int rounds = 3;
    constexpr bool onDesktop = true;
#endif
    constexpr int instances = 32, audioThreads = 4;
    // Editors stay open while the next ones open, as a user clicks through the tracks of a session.
    constexpr int openAtOnce = 4, stepMilliseconds = 20;

    std::vector<std::unique_ptr<QuibProcessor>> processors;
    for (int i = 0; i < instances; ++i)
    {
        processors.push_back (quibtest::makeProcessor (sampleRate, blockSize));
        quibtest::setWeight (*processors.back(), static_cast<float> (i * 3));
    }

    std::vector<AudioWorker> workers (audioThreads);
    for (int i = 0; i < instances; ++i)
        workers[static_cast<size_t> (i % audioThreads)].processors.push_back (
            processors[static_cast<size_t> (i)].get());
    const auto started = std::chrono::steady_clock::now();
    for (auto& worker : workers)
        worker.start();

    // Each round opens every instance's editor in turn and closes the oldest once more than a few are
    // open; at the end of a round all are closed, so the editors' shared art is released and built
    // again while the audio threads keep going.
    int editorsOpened = 0;
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::unique_ptr<juce::AudioProcessorEditor>> open;
        for (auto& processor : processors)
        {
            open.push_back (openEditor (*processor, onDesktop));
            ASSERT_NE (open.back(), nullptr);
            ++editorsOpened;
            if (open.size() > openAtOnce)
                open.erase (open.begin());
            dispatchFor (stepMilliseconds);
        }
        while (!open.empty())
        {
            open.erase (open.begin());
            dispatchFor (stepMilliseconds);
        }
    }

    for (auto& worker : workers)
        worker.finish();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    int64_t totalBlocks = 0;
    for (auto& worker : workers)
    {
        EXPECT_EQ (worker.countMismatches.load(), 0) << "a block was lost or counted twice";
        EXPECT_EQ (worker.nonFiniteBlocks.load(), 0);
        for (size_t i = 0; i < worker.processors.size(); ++i)
        {
            EXPECT_EQ (worker.processors[i]->meterBlockCount.load(), worker.handled[i]);
            EXPECT_GT (worker.handled[i], 0);
            EXPECT_EQ (worker.processors[i]->getActiveEditor(), nullptr);
            totalBlocks += worker.handled[i];
        }
    }

    const auto audioSeconds = static_cast<double> (totalBlocks) * blockSize / sampleRate;
    std::printf ("load: %d instances on %d audio threads, %d editors opened and closed, %lld blocks "
                 "(%.1f s of stereo audio, %.0f%% of real time per instance) in %.2f s\n",
                 instances, audioThreads, editorsOpened, static_cast<long long> (totalBlocks), audioSeconds,
                 100.0 * audioSeconds / instances / seconds, seconds);
    RecordProperty ("blocks", static_cast<int> (totalBlocks));
    RecordProperty ("editors", editorsOpened);
}

namespace
{
// Opens and closes `cycles` windows, every twentieth painted in full, the X events drained after each.
void openAndClose (const std::function<std::unique_ptr<juce::Component>()>& open, int cycles,
                   XEventDrain& xEvents)
{
    for (int i = 0; i < cycles; ++i)
    {
        auto window = open();
        ASSERT_NE (window, nullptr);
        if (i % 20 == 0)
            paintWhole (*window);
        dispatchFor (1);
        window.reset();
        ASSERT_TRUE (xEvents.drain());
    }
}

// The framework's own cost of a desktop window, to set an editor's against: a plain window of the
// same size. (JUCE 7.0.5 creates an X colormap for every top-level window and never frees it.)
struct PlainWindow : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

std::unique_ptr<juce::Component> openPlainWindow (juce::Rectangle<int> size)
{
    auto window = std::make_unique<PlainWindow>();
    window->setSize (size.getWidth(), size.getHeight());
    window->addToDesktop (0);
    window->setVisible (true);
    return window;
}

struct GrowthRun
{
    long long bytes = 0;
    double seconds = 0.0;
};

// Heap growth from before `body` runs to after it, with the X events drained at both ends.
template <typename Body> GrowthRun measure (XEventDrain& xEvents, Body&& body)
{
    EXPECT_TRUE (xEvents.drain());
    dispatchFor (50);
    const auto before = heapInUse();
    const auto started = std::chrono::steady_clock::now();
    body();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE (xEvents.drain());
    dispatchFor (50);
    return {static_cast<long long> (heapInUse()) - static_cast<long long> (before), seconds};
}
} // namespace

TEST (Load, AThousandEditorOpenCloseCyclesLeaveNoMemoryBehind)
{
    constexpr int cycles = 1000;
    // Beyond what as many plain windows cost: a leak of a few dozen bytes per opening exceeds this.
    constexpr long long allowedGrowth = 32 * 1024;

    auto processor = quibtest::makeProcessor (sampleRate, blockSize);
    AudioWorker audio;
    audio.processors.push_back (processor.get());
    audio.start();
    XEventDrain xEvents;

    juce::Rectangle<int> editorSize;
    const auto openProcessorEditor = [&processor]() -> std::unique_ptr<juce::Component>
    { return openEditor (*processor); };
    const auto openPlain = [&editorSize]() -> std::unique_ptr<juce::Component>
    { return openPlainWindow (editorSize); };

    // Warm-up: the first windows and editors fill the framework's lasting caches (fonts, glyphs).
    {
        auto editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        editorSize = editor->getLocalBounds();
    }
    openAndClose (openPlain, 20, xEvents);
    openAndClose (openProcessorEditor, 20, xEvents);
    reserveXEventQueue (4096);

    const auto plain = measure (xEvents, [&] { openAndClose (openPlain, cycles, xEvents); });

    // Another instance's editor stays open meanwhile, as in a session with two plug-in windows: the
    // editors share the art it holds, which is decoded as pieces are first drawn and freed with the
    // last editor. So the heap is compared from before that editor opens to after it closes.
    auto neighbour = quibtest::makeProcessor (sampleRate, blockSize);
    const auto editors = measure (xEvents,
                                  [&]
                                  {
                                      std::unique_ptr<juce::AudioProcessorEditor> neighbourEditor (
                                          neighbour->createEditorIfNeeded());
                                      openAndClose (openProcessorEditor, cycles, xEvents);
                                  });

    audio.finish();
    EXPECT_EQ (audio.countMismatches.load(), 0);
    EXPECT_EQ (audio.nonFiniteBlocks.load(), 0);

    std::printf ("load: %d editor open/close cycles in %.2f s: heap %+lld bytes; %d plain windows in %.2f s: "
                 "%+lld bytes\n",
                 cycles, editors.seconds, editors.bytes, cycles, plain.seconds, plain.bytes);
    EXPECT_LE (editors.bytes - plain.bytes, allowedGrowth);
    RecordProperty ("editorHeapGrowth", static_cast<int> (editors.bytes));
    RecordProperty ("plainWindowHeapGrowth", static_cast<int> (plain.bytes));
}
