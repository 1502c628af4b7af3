// Several instances in one process: a second one made, run and destroyed while the first
// processes, and many instances made and destroyed in turn without leaving threads, descriptors or
// memory behind.
#include <gtest/gtest.h>

#include "clap_test_audio.h"

using namespace clapTest;

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif
#else
constexpr bool underSanitizer = false;
#endif

std::unique_ptr<juce::AudioProcessor> directFrom (const std::vector<uint8_t>& state, double rate, int block)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setStateInformation (state.data(), static_cast<int> (state.size()));
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
    return processor;
}

// One whole life of an instance: init, activate, a little audio with a change, state, destroy; with
// the host's loop taking over first, or with the instance gone before the host calls back.
void liveOnce (double rate, bool hostCallsBack)
{
    Instance instance;
    ASSERT_NE (instance.plugin, nullptr);
    ASSERT_TRUE (instance.init());

    if (hostCallsBack)
    {
        instance.host.pump (std::chrono::milliseconds (1));
        ASSERT_EQ (instance.host.timerCount(), 1u);
    }

    ASSERT_TRUE (instance.plugin->activate (instance.plugin, rate, 1, 256));
    const auto input = makeInput (2, 4096, rate);
    ClapRun run;
    runClap (instance.plugin, input, blockPlan (1, 4096, 256), {{1000, 55.0}}, true, run);
    ASSERT_TRUE (run.allProcessed);
    instance.plugin->deactivate (instance.plugin);
    EXPECT_FALSE (saveState (instance.plugin).empty());
}
} // namespace

TEST (ClapInstances, SecondInstanceWhileTheFirstProcesses)
{
    ASSERT_TRUE (module().error.empty()) << module().error;
    constexpr double rate = 48000.0;
    constexpr uint32_t block = 128;
    const auto frames = static_cast<int> (rate * 8);

    Instance first;
    ASSERT_TRUE (first.init());
    auto direct = directFrom (saveState (first.plugin), rate, block);
    ASSERT_TRUE (first.plugin->activate (first.plugin, rate, 1, block));

    const auto input = makeInput (2, frames, rate);
    const auto plan = blockPlan (21, frames, block);
    const std::vector<Change> changes{{5000, 70.0}, {90001, 15.5}, {200003, 95.0}};
    ClapRun firstRun;
    std::thread firstAudio ([&] { runClap (first.plugin, input, plan, changes, false, firstRun); });

    // Meanwhile the main thread makes a second instance, runs it, saves it and lets it go, twice.
    for (int round = 0; round < 2; ++round)
    {
        Instance second;
        ASSERT_TRUE (second.init());
        ASSERT_TRUE (second.plugin->activate (second.plugin, 44100.0, 1, 256));
        auto secondDirect = directFrom (saveState (second.plugin), 44100.0, 256);
        const auto secondInput = makeInput (2, 44100, 44100.0);
        const auto secondPlan = blockPlan (9, 44100, 256);
        ClapRun secondRun;
        runClap (second.plugin, secondInput, secondPlan, {{777, 2.0}}, true, secondRun);
        ASSERT_TRUE (secondRun.allProcessed);
        EXPECT_EQ (secondRun.output, runDirect (*secondDirect, secondInput, secondPlan, {{777, 2.0}}));
        second.host.pump (std::chrono::milliseconds (20));
        second.plugin->deactivate (second.plugin);
    }

    firstAudio.join();
    ASSERT_TRUE (firstRun.allProcessed);
    EXPECT_EQ (firstRun.output, runDirect (*direct, input, plan, changes));
    EXPECT_EQ (weightOf (first.plugin), 95.0);
    first.plugin->deactivate (first.plugin);
}

TEST (ClapInstances, ManyLivesLeaveNothingBehind)
{
    ASSERT_TRUE (module().error.empty()) << module().error;

    // The first lives settle what stays for the process (JUCE's singletons, caches, fonts).
    for (int i = 0; i < 5; ++i)
        liveOnce (48000.0, i % 2 == 0);

    const auto threads = threadCount();
    const auto files = openFileCount();
    const auto memory = residentKilobytes();

    for (int i = 0; i < 200; ++i)
        liveOnce (i % 2 == 0 ? 44100.0 : 48000.0, i % 4 < 2);

    EXPECT_LE (threadCountSettledTo (threads), threads);
    EXPECT_EQ (openFileCount(), files);
    // Two hundred lives grow the process by a few kB; leaking even the processor of each life
    // (its engine and parameter tree, about 7 kB of touched memory) would grow it by well over 1 MB.
    // Under a sanitizer, whose run-time holds on to freed memory, its own leak check stands instead.
    if (!underSanitizer)
        EXPECT_LT (residentKilobytes() - memory, 512) << "kB grown over 200 lives";
}

// Destroyed right after init, before the host delivers the main-thread callback asked for inside
// init: nothing was registered with the host, nothing is left in the process, and the host's loop
// has nothing to deliver.
TEST (ClapInstances, DestroyedRightAfterInitRegistersNothingAndLeavesNothing)
{
    ASSERT_TRUE (module().error.empty()) << module().error;

    for (const bool hostLoop : {true, false})
    {
        const auto life = [hostLoop]
        {
            Instance instance ({hostLoop, true});
            ASSERT_TRUE (instance.init());
            EXPECT_EQ (instance.host.callbackRequests > 0, hostLoop);
            instance.destroy();
            instance.host.pump (std::chrono::milliseconds (1));
            EXPECT_EQ (instance.host.mainThreadCallbacks, 0);
            EXPECT_EQ (instance.host.timerCount(), 0u);
            EXPECT_EQ (instance.host.fdCount(), 0u);
        };

        for (int i = 0; i < 3; ++i)
            life();

        const auto threads = threadCount();
        const auto files = openFileCount();
        const auto memory = residentKilobytes();

        for (int i = 0; i < 100; ++i)
            life();

        EXPECT_LE (threadCountSettledTo (threads), threads) << hostLoop;
        EXPECT_EQ (openFileCount(), files) << hostLoop;
        if (!underSanitizer)
            EXPECT_LT (residentKilobytes() - memory, 512) << "kB grown over 100 lives";
    }
}

TEST (ClapInstances, InstancesOverlapInEveryOrder)
{
    ASSERT_TRUE (module().error.empty()) << module().error;
    const auto threads = threadCount();

    {
        // A loop-less host first: JUCE's loop starts on a thread of the plug-in's own.
        auto b = std::make_unique<Instance> (Host::Options{false, true});
        ASSERT_TRUE (b->init());
        // Then a host with a loop, which takes JUCE over in its first callback.
        auto a = std::make_unique<Instance>();
        ASSERT_TRUE (a->init());
        a->host.pump (std::chrono::milliseconds (20));
        EXPECT_EQ (a->host.timerCount(), 1u);
        // One that waits for its callback, and one gone before it comes.
        auto c = std::make_unique<Instance>();
        ASSERT_TRUE (c->init());
        {
            Instance d;
            ASSERT_TRUE (d.init());
        }
        EXPECT_EQ (c->host.timerCount(), 0u);

        // The loop-less one still works while another's host runs JUCE.
        ASSERT_TRUE (b->plugin->activate (b->plugin, 48000.0, 1, 64));
        ClapRun run;
        runClap (b->plugin, makeInput (2, 2048, 48000.0), blockPlan (2, 2048, 64), {{100, 40.0}}, false, run);
        EXPECT_TRUE (run.allProcessed);
        b->plugin->deactivate (b->plugin);

        a.reset(); // first in, first out: the plug-in's own thread runs JUCE again
        c->host.pump (std::chrono::milliseconds (20)); // until c's host takes it over
        EXPECT_EQ (c->host.timerCount(), 1u);
        c.reset();
        // b alone now: JUCE's loop runs on a thread of the plug-in's own.
        EXPECT_EQ (weightOf (b->plugin), 40.0);
        b.reset();
    }

    EXPECT_LE (threadCountSettledTo (threads), threads);
}
