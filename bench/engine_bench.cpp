// Engine throughput: one stereo instance at 48 kHz in blocks of 512 samples over a bass program with
// note onsets. Reports nanoseconds per stereo frame and the realtime factor (audio seconds per second).
//
// On the project's machine (a shared 8-core AMD EPYC VM, best of repeated runs, thread CPU time):
//   straightforward evaluation of the formulas: 500 / 580 / 680 ns per frame at weight 0 / 30 / 100
//   (41x / 36x / 30x realtime); optimised: 147 / 151 / 165 ns (140x / 138x / 126x realtime).
// Load from other processes on the machine moves these by up to a third.
#include "Engine.h"
#include "engine_signals.h"

#include <benchmark/benchmark.h>

#include <time.h>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// CPU time of this thread, so that other load on the machine does not count.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
}

void engineStereo48k (benchmark::State& state)
{
    const double weight = static_cast<double> (state.range (0));
    const auto left = quib::signals::bassLine (sampleRate, 8.0);
    const auto right = quib::signals::bassLine (sampleRate, 8.0, 0.4, 0.3);

    quib::Engine engine;
    engine.setNoiseSeed (1);
    engine.setWeightTarget (weight);
    engine.prepare (sampleRate);

    std::vector<float> blockLeft (blockSize), blockRight (blockSize);
    float* channels[2] = {blockLeft.data(), blockRight.data()};
    size_t position = 0;
    std::int64_t frames = 0;
    const double started = threadCpuSeconds();
    for (auto _ : state)
    {
        if (position + blockSize > left.size())
            position = 0;
        std::copy_n (left.begin() + static_cast<long> (position), blockSize, blockLeft.begin());
        std::copy_n (right.begin() + static_cast<long> (position), blockSize, blockRight.begin());
        engine.process (channels, 2, blockSize, nullptr);
        benchmark::DoNotOptimize (blockLeft.data());
        benchmark::DoNotOptimize (blockRight.data());
        benchmark::ClobberMemory();
        position += blockSize;
        frames += blockSize;
    }
    const double seconds = threadCpuSeconds() - started;

    state.counters["ns_per_frame"] = seconds * 1e9 / static_cast<double> (frames);
    state.counters["realtime_x"] = static_cast<double> (frames) / sampleRate / seconds;
}

} // namespace

BENCHMARK (engineStereo48k)->Arg (0)->Arg (30)->Arg (100)->ArgName ("weight");
