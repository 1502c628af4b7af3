// The audio path must never touch the heap. This binary replaces the global allocator and counts
// every allocation made while a block is being processed.
#include <gtest/gtest.h>

#include "ProcessorFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Gate read on every allocation. Only `CountAllocations` sets it, so allocations made during
// setup, by gtest or between blocks are not counted.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// Counts the allocation only while a `CountAllocations` scope is alive. A size of 0 becomes 1 so
// that `malloc` returns a unique non-null pointer, as `operator new` must. A failed `malloc`
// throws `bad_alloc`, as the throwing forms require.
void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t> (alignment);
    // `aligned_alloc` wants a size that is a multiple of the alignment, so the size is rounded up;
    // e.g. size 10 at alignment 64 gives (10 + 63) / 64 * 64 = 64.
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

struct CountAllocations
{
    CountAllocations() { counting = true; }
    ~CountAllocations() { counting = false; }
};
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
// The nothrow forms go straight to `malloc` and do not pass through the counter.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size == 0 ? 1 : size);
}
// Every delete form frees with `std::free`, which matches both `malloc` and `aligned_alloc` from
// the overloads above.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

TEST (Realtime, CounterSeesAnAllocation)
{
    allocations = 0;
    {
        CountAllocations scope;
        // Proves the replaced `operator new` is the one in use; without this, the zero count in
        // the next test could pass with nothing being counted.
        auto* p = new std::vector<int> (100);
        delete p;
    }
    EXPECT_GT (allocations.load(), 0);
}

TEST (Realtime, BlockProcessingAllocatesNothing)
{
    auto processor = quibtest::makeProcessor (48000.0, 1024);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 1024);
    // Block lengths are cycled by round: a full block, a single sample, an empty block and odd
    // lengths.
    const int sizes[] = {1024, 1, 0, 333, 512, 77};

    // Reset after the processor and buffers are built, so their allocations do not count.
    allocations = 0;
    int64_t position = 0;
    for (int round = 0; round < 200; ++round)
    {
        // Parameter changes and restores arrive from other threads between blocks.
        if (round % 20 == 5)
            quibtest::setWeight (*processor, static_cast<float> (round % 100));
        if (round % 50 == 7)
        {
            const auto state = quibtest::stateWithPart (-20.0 - round % 10, 4.0, 1.0);
            processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }

        const int n = sizes[round % std::size (sizes)];
        // The view reuses the big buffer's channel pointers, so changing the block length
        // allocates no new storage.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        quibtest::fillBass (view, position, 48000.0);
        position += n;

        // The scope ends with each iteration, so it covers only the processing call; the parameter
        // and state changes of the next round fall outside it.
        CountAllocations scope;
        // Every third round runs the bypassed path, so both entry points are checked.
        if (round % 3 == 2)
            processor->processBlockBypassed (view, midi);
        else
            processor->processBlock (view, midi);
    }
    EXPECT_EQ (allocations.load(), 0);
}
