#pragma once

// What the fuzz targets share: bringing JUCE up once, failing loudly, and the checks on a processor's
// meters after a block.
#include "PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quibfuzz
{
// Processors start a timer, which needs the message manager; nothing here runs its loop.
inline void initialiseJuce()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI(); // lives until the process ends
    juce::ignoreUnused (juce);
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

// libFuzzer keeps the input that makes the target abort.
[[noreturn]] inline void fail (const char* what, double value = 0.0)
{
    std::fprintf (stderr, "fuzz check failed: %s (%.17g)\n", what, value);
    std::abort();
}

inline void check (bool condition, const char* what, double value = 0.0)
{
    if (!condition)
        fail (what, value);
}

// The meters after a processed block: reduction a finite non-negative number of dB, the period within
// the tracker's 2.5 to 40 ms, the peak finite and non-negative. The weight the engine works with stays
// inside 0 to 100 whatever the parameter holds (a host can hand the parameter a NaN).
inline void checkMeters (QuibProcessor& processor)
{
    const auto reduction = processor.meterGainReductionDb.load();
    check (std::isfinite (reduction) && reduction >= 0.0f, "meterGainReductionDb", reduction);
    const auto period = processor.meterPeriodMs.load();
    check (period >= 2.5f && period <= 40.0f, "meterPeriodMs", period);
    const auto peak = processor.meterPeak.load();
    check (std::isfinite (peak) && peak >= 0.0f, "meterPeak", peak);
    check (processor.meterOnsetCount.load() >= 0, "meterOnsetCount", processor.meterOnsetCount.load());
    check (processor.engine.weightTarget >= 0.0 && processor.engine.weightTarget <= 100.0,
           "engine weight target", processor.engine.weightTarget);
    check (processor.engine.weightNow >= 0.0 && processor.engine.weightNow <= 100.0, "engine weight",
           processor.engine.weightNow);
}
} // namespace quibfuzz
