// The plug-in's process call must not touch the heap, parameter changes inside the block included.
// This binary replaces the C allocator (which also serves operator new), so allocations made by the
// loaded module are seen too, and counts those made on the audio thread while it is inside process.
// No editor is open here: an open editor's parameter attachments are the framework's, and they post
// a message from the audio thread for each change they hear of.
#include <gtest/gtest.h>

#include "clap_test_host.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
thread_local bool insideProcess = false;
std::atomic<long> allocations{0};

// A place to stop in a debugger, to see who allocated.
__attribute__ ((noinline)) void allocationSeen()
{
    asm volatile("");
}

void countOne()
{
    if (insideProcess)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        allocationSeen();
    }
}
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        countOne();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        countOne();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        countOne();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        countOne();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        countOne();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countOne();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        __libc_free (p);
    }
}

using namespace clapTest;

TEST (ClapRealtime, CounterSeesAnAllocation)
{
    static void* volatile kept[2];
    allocations = 0;
    insideProcess = true;
    kept[0] = std::malloc (16);
    kept[1] = new int (3);
    insideProcess = false;
    std::free (kept[0]);
    delete static_cast<int*> (kept[1]);
    EXPECT_EQ (allocations, 2);
}

TEST (ClapRealtime, ProcessWithParameterChangesDoesNotAllocate)
{
    ASSERT_TRUE (module().error.empty()) << module().error;
    allocations = 0;
    Instance instance;
    ASSERT_TRUE (instance.init());

    const auto* params = instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    clap_param_info_t info{};
    ASSERT_TRUE (params->get_info (instance.plugin, 0, &info));
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 512));

    std::thread audio (
        [&]
        {
            ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
            std::vector<float> inLeft (512), inRight (512), outLeft (512), outRight (512);
            float* ins[] = {inLeft.data(), inRight.data()};
            float* outs[] = {outLeft.data(), outRight.data()};
            clap_audio_buffer_t in{ins, nullptr, 2, 0, 0};
            clap_audio_buffer_t out{outs, nullptr, 2, 0, 0};
            OutputEvents sent;
            sent.events.reserve (4096);

            for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
            {
                for (size_t n = 0; n < 512; ++n)
                    inLeft[n] = inRight[n] =
                        0.4f *
                        static_cast<float> (((blockIndex * 512 + static_cast<int> (n)) % 873) / 873.0 - 0.5);

                InputEvents events;
                events.values.reserve (4);
                events.addValue (17, info.id, (blockIndex * 7) % 101);
                events.addValue (300, info.id, (blockIndex * 13) % 101);

                clap_process_t block{};
                block.frames_count = 64 + static_cast<uint32_t> (blockIndex * 37) % 449;
                block.audio_inputs = &in;
                block.audio_outputs = &out;
                block.audio_inputs_count = 1;
                block.audio_outputs_count = 1;
                block.in_events = &events.list;
                block.out_events = &sent.list;

                // The first blocks may settle lazily made things; from then on nothing may allocate.
                insideProcess = blockIndex >= 8;
                const auto status = instance.plugin->process (instance.plugin, &block);
                insideProcess = false;
                EXPECT_EQ (status, CLAP_PROCESS_CONTINUE);
            }

            instance.plugin->stop_processing (instance.plugin);
        });
    audio.join();

    EXPECT_EQ (allocations, 0);
    instance.plugin->deactivate (instance.plugin);
}
