// One program through the engine; built a second time with QUIB_PLAIN_ENGINE, through its plain twin.
#include "Engine.h"
#include "engine_twin.h"

namespace quib::twin
{

#ifdef QUIB_PLAIN_ENGINE
Result runPlainEngine (const Program& program)
#else
Result runEngine (const Program& program)
#endif
{
    Engine engine;
    engine.setNoiseSeed (program.seed);
    engine.setWeightTarget (program.weight);
    engine.prepare (program.sampleRate);
    // The restored values are handed over only after prepare, as Program describes them.
    if (program.restore)
        engine.restoreLearned (program.restoreLevelDb, program.restoreSeconds, program.restoreMatchDb);

    Result result;
    const size_t n = program.input[0].size();
    // Processing happens in place, so each output starts as a copy of its input; in mono,
    // output[1] stays empty.
    for (int k = 0; k < program.numChannels; ++k)
        result.output[k] = program.input[k];
    for (auto* trace : {&result.grDb, &result.periodMs, &result.inOnsetWindow, &result.matchDb})
        trace->resize (n);

    size_t start = 0;
    for (const auto& block : program.blocks)
    {
        // The count is clipped to the samples left, e.g. n = 1000, start = 900, length 512 gives
        // 100; if the blocks fall short of n, the tail keeps its input and zeroed traces.
        const auto count = std::min (static_cast<size_t> (block.length), n - start);
        // A negative block weight leaves the current target unchanged.
        if (block.weight >= 0.0)
            engine.setWeightTarget (block.weight);
        float* channels[2] = {result.output[0].data() + start,
                              program.numChannels == 2 ? result.output[1].data() + start : nullptr};
        Engine::Trace trace{result.grDb.data() + start, result.periodMs.data() + start,
                            result.inOnsetWindow.data() + start, result.matchDb.data() + start};
        engine.process (channels, program.numChannels, static_cast<int> (count), &trace);
        start += count;
    }
    // Read once after every block, so it totals the whole run.
    result.onsetCount = engine.onsetCount;
    return result;
}

} // namespace quib::twin
