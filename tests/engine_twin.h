#pragma once
// The engine and its plain twin: the same sources built again with QUIB_PLAIN_ENGINE, which evaluates
// the formulas straightforwardly (the C library's functions, every cell solve by Newton's method from
// x / (1 + g), no lanes, no caches, no skipped logarithms). A program of hard signals is played through
// both and what came out is compared. Shared by the differential test and the differential fuzz target.

#include "engine_signals.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quib::twin
{

// What one run plays: the rate, the channels' input, the blocks they are cut into and the weight
// targets set before some of them.
struct Program
{
    double sampleRate = 44100.0;
    int numChannels = 2;
    std::uint64_t seed = 1;
    double weight = 30.0; // the target before prepare
    // What a restored session hands over after prepare (Engine::restoreLearned), when `restore` is set.
    bool restore = false;
    double restoreLevelDb = -18.0, restoreSeconds = 1.0, restoreMatchDb = 0.0;
    std::vector<float> input[2];

    struct Block
    {
        int length = 512;
        double weight = -1.0; // set as the target before the block; below 0: left as it is
    };
    std::vector<Block> blocks; // their lengths add up to the input's
};

struct Result
{
    std::vector<float> output[2];
    std::vector<float> grDb, periodMs, inOnsetWindow, matchDb;
    std::int32_t onsetCount = 0;
};

Result runEngine (const Program& program);
Result runPlainEngine (const Program& program);

// Output within 1e-6 (relative above full scale), the traces within 1e-4, the same onsets. Returns
// the first difference beyond these, or an empty string.
inline std::string firstDifference (const Program& program, const Result& engine, const Result& plain)
{
    char text[200];
    for (int k = 0; k < program.numChannels; ++k)
        for (size_t j = 0; j < plain.output[k].size(); ++j)
        {
            const double got = engine.output[k][j], want = plain.output[k][j];
            if (!(std::fabs (got - want) <= 1e-6 * std::max (1.0, std::fabs (want))))
            {
                std::snprintf (text, sizeof text, "output %d at sample %zu: %.9g, plain %.9g", k, j, got,
                               want);
                return text;
            }
        }
    const struct
    {
        const char* name;
        const std::vector<float>* got;
        const std::vector<float>* want;
        double tolerance;
    } traces[] = {{"grDb", &engine.grDb, &plain.grDb, 1e-4},
                  {"periodMs", &engine.periodMs, &plain.periodMs, 1e-4},
                  {"inOnsetWindow", &engine.inOnsetWindow, &plain.inOnsetWindow, 0.0},
                  {"matchDb", &engine.matchDb, &plain.matchDb, 1e-4}};
    for (const auto& t : traces)
        for (size_t j = 0; j < t.want->size(); ++j)
            if (!(std::fabs ((*t.got)[j] - (*t.want)[j]) <= t.tolerance))
            {
                std::snprintf (text, sizeof text, "%s at sample %zu: %.9g, plain %.9g", t.name, j,
                               (*t.got)[j], (*t.want)[j]);
                return text;
            }
    if (engine.onsetCount != plain.onsetCount)
    {
        std::snprintf (text, sizeof text, "onsets: %d, plain %d", engine.onsetCount, plain.onsetCount);
        return text;
    }
    return {};
}

// Hard-edged and otherwise hard signals, as a synth bass or a broken upstream plug-in gives them.
enum class Shape
{
    square,
    saw,
    narrowPulse,
    sineWithClicks, // single samples at +-4 in a sine
    noiseBursts,    // white noise, 30 ms on and 30 ms off
    dcSteps,
    silence,
    count
};

inline const char* shapeName (Shape s)
{
    const char* names[] = {"square", "saw", "pulse", "clicks", "noise", "dc", "silence"};
    return names[static_cast<int> (s)];
}

// Appends `length` samples of the shape at `hz` with peak `peak`.
inline void appendSegment (std::vector<float>& out, Shape shape, double fs, double hz, double peak,
                           int length, signals::TestRandom& random)
{
    const double step = hz / fs;
    double phase = random.uniform();
    const int burst = std::max (1, static_cast<int> (0.03 * fs));
    const int click = std::max (1, static_cast<int> (fs / (3.0 * hz)) + 7);
    for (int j = 0; j < length; ++j)
    {
        double v = 0.0;
        switch (shape)
        {
        case Shape::square:
            v = phase < 0.5 ? peak : -peak;
            break;
        case Shape::saw:
            v = peak * (2.0 * phase - 1.0);
            break;
        case Shape::narrowPulse:
            v = phase < 0.04 ? peak : 0.0;
            break;
        case Shape::sineWithClicks:
            v = j % click == click - 1 ? ((j / click) % 2 == 0 ? 4.0 : -4.0)
                                       : peak * std::sin (signals::twoPi * phase);
            break;
        case Shape::noiseBursts:
            v = (j / burst) % 2 == 0 ? peak * (2.0 * random.uniform() - 1.0) : 0.0;
            break;
        case Shape::dcSteps:
        {
            const double levels[] = {1.0, -1.0, 0.25, 0.0};
            v = peak * levels[(j * 4 / std::max (length, 1)) % 4];
            break;
        }
        case Shape::silence:
        case Shape::count:
            break;
        }
        out.push_back (static_cast<float> (v));
        phase += step;
        phase -= std::floor (phase);
    }
}

} // namespace quib::twin
