// Whole-engine properties: block-size invariance, determinism from the seed, and robustness to
// non-finite and huge input.
#include "Engine.h"
#include "engine_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

using quib::Engine;
using quib::signals::StereoRun;

// The rate, weight target and noise seed that prepared() applies to a new engine.
struct RunSetup
{
    double fs;
    double weight;
    std::uint64_t seed;
};

// Sets the seed and the weight target before prepare, so that every engine built from equal setups
// can be compared bit for bit.
Engine prepared (const RunSetup& s)
{
    Engine e;
    e.setNoiseSeed (s.seed);
    e.setWeightTarget (s.weight);
    e.prepare (s.fs);
    return e;
}

// Runs with blocks of the given sizes, cycling through them.
StereoRun runInBlocks (Engine& e, std::vector<float> left, std::vector<float> right,
                       const std::vector<int>& sizes)
{
    // All four trace arrays are sized to the whole input up front. Each block's Trace points at
    // offset start, so the per-sample traces of every block land side by side as one run would
    // write them.
    StereoRun run;
    const size_t n = left.size();
    run.grDb.resize (n);
    run.periodMs.resize (n);
    run.inOnsetWindow.resize (n);
    run.matchDb.resize (n);
    size_t start = 0;
    // Cycles through sizes, clamping the last block to what remains. With n = 1000 and sizes
    // {300}, the blocks are 300, 300, 300, 100.
    for (size_t i = 0; start < n; ++i)
    {
        const size_t count = std::min (n - start, static_cast<size_t> (sizes[i % sizes.size()]));
        float* ch[2] = {left.data() + start, right.data() + start};
        Engine::Trace trace{run.grDb.data() + start, run.periodMs.data() + start,
                            run.inOnsetWindow.data() + start, run.matchDb.data() + start};
        // Processes in place on left and right, which are this function's own copies; they are
        // then moved into the result.
        e.process (ch, 2, static_cast<int> (count), &trace);
        start += count;
    }
    run.left = std::move (left);
    run.right = std::move (right);
    return run;
}

// Compares raw bytes rather than using ==, so -0.0 and 0.0 count as different, and NaNs with equal
// bits count as equal.
bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

TEST (EngineProperties, OutputDoesNotDependOnBlockSizes)
{
    // The third seed is the all-ones 64-bit value.
    const RunSetup setups[] = {
        {44100.0, 100.0, 12345}, {48000.0, 30.0, 7}, {96000.0, 65.0, 0xFFFFFFFFFFFFFFFFull}};
    for (const auto& s : setups)
    {
        const auto left = quib::signals::bassLine (s.fs, 3.0);
        const auto right = quib::signals::bassLine (s.fs, 3.0, 0.35, 0.2);

        Engine reference = prepared (s);
        // The run in 64-sample blocks is the reference; each other block pattern must reproduce
        // its outputs, traces, onset count and learned level exactly.
        const auto expected = runInBlocks (reference, left, right, {64});

        quib::signals::TestRandom random (s.seed);
        std::vector<int> randomSizes (200);
        for (auto& size : randomSizes)
            size = random.between (1, 1500);

        // Three patterns: one large block, small uneven sizes starting at 1, and 200 random sizes
        // between 1 and 1500.
        for (const auto& sizes : {std::vector<int>{1000}, std::vector<int>{1, 2, 3, 511}, randomSizes})
        {
            Engine e = prepared (s);
            const auto got = runInBlocks (e, left, right, sizes);
            EXPECT_TRUE (bitIdentical (got.left, expected.left)) << s.fs;
            EXPECT_TRUE (bitIdentical (got.right, expected.right)) << s.fs;
            EXPECT_TRUE (bitIdentical (got.grDb, expected.grDb)) << s.fs;
            EXPECT_TRUE (bitIdentical (got.periodMs, expected.periodMs)) << s.fs;
            EXPECT_TRUE (bitIdentical (got.inOnsetWindow, expected.inOnsetWindow)) << s.fs;
            EXPECT_TRUE (bitIdentical (got.matchDb, expected.matchDb)) << s.fs;
            EXPECT_EQ (e.onsetCount, reference.onsetCount);
            EXPECT_EQ (e.partLevelDb, reference.partLevelDb);
        }
        // Checks that the reference really counted onsets, so that equal onset counts above are
        // not trivially zero on both sides.
        EXPECT_GT (reference.onsetCount, 5); // the program really has notes
    }
}

// Hosts may run at any rate from 1 Hz; at a few kHz and below the filters sit near half the rate. Bass,
// full-scale noise and noise up to the largest float, at full weight, must all come out finite.
TEST (EngineProperties, EveryRateFromOneHertzGivesFiniteOutput)
{
    const double rates[] = {1.0, 2.0, 10.0, 22.0, 50.0, 100.0, 667.0, 1000.0, 2000.0, 3000.0, 3300.0};
    for (double fs : rates)
    {
        const auto bass = quib::signals::bassLine (fs, 20.0);
        // Seeds the generator with the rate, so each rate gets its own noise, repeatable between
        // runs.
        quib::signals::TestRandom random (static_cast<std::uint64_t> (fs));
        std::vector<float> noise (bass.size()), hugeNoise (bass.size());
        for (size_t j = 0; j < bass.size(); ++j)
        {
            noise[j] = static_cast<float> (2.0 * random.uniform() - 1.0);
            // Scales the noise to reach up to ±FLT_MAX.
            hugeNoise[j] = noise[j] * std::numeric_limits<float>::max();
        }
        // Holds references to bass, noise and hugeNoise, which outlive the loop below.
        struct Input
        {
            const char* name;
            const std::vector<float>& left;
            const std::vector<float>& right;
        };
        // Pairs each left input with a milder right one: bass with bass, noise with bass, huge
        // noise with ordinary noise.
        for (const Input& input :
             {Input{"bass", bass, bass}, Input{"noise", noise, bass}, Input{"huge noise", hugeNoise, noise}})
        {
            Engine e = prepared ({fs, 100.0, 3});
            const auto run = runInBlocks (e, input.left, input.right, {1, 7, 512});
            size_t nonFinite = 0;
            // A sample counts once if any of its outputs, gain reduction or match trace is not
            // finite.
            for (size_t j = 0; j < run.left.size(); ++j)
                nonFinite += std::isfinite (run.left[j]) && std::isfinite (run.right[j]) &&
                                     std::isfinite (run.grDb[j]) && std::isfinite (run.matchDb[j])
                                 ? 0
                                 : 1;
            EXPECT_EQ (nonFinite, 0u) << fs << " Hz, " << input.name;
            EXPECT_TRUE (std::isfinite (e.partLevelDb) && std::isfinite (e.partMatchDb)) << fs << " Hz";
        }
    }
}

TEST (EngineProperties, SameSeedSameOutputOtherSeedOtherNoise)
{
    const auto signal = quib::signals::bassLine (44100.0, 1.0);
    // a and b are built identically; c differs from them only by its seed.
    Engine a = prepared ({44100.0, 47.0, 99});
    Engine b = prepared ({44100.0, 47.0, 99});
    Engine c = prepared ({44100.0, 47.0, 100});
    const auto ra = runInBlocks (a, signal, signal, {256});
    const auto rb = runInBlocks (b, signal, signal, {256});
    const auto rc = runInBlocks (c, signal, signal, {256});
    EXPECT_TRUE (bitIdentical (ra.left, rb.left));
    EXPECT_TRUE (bitIdentical (ra.right, rb.right));
    EXPECT_FALSE (bitIdentical (ra.left, rc.left));
    // The seed changes only the noise: far below the signal.
    double largest = 0.0;
    for (size_t j = 0; j < ra.left.size(); ++j)
        largest = std::max (largest, static_cast<double> (std::fabs (ra.left[j] - rc.left[j])));
    // The seed alone must change the output, but by less than 6e-5 at any sample.
    EXPECT_LT (largest, 6e-5);
    // Equal channels get different noise.
    EXPECT_FALSE (bitIdentical (ra.left, ra.right));
}

// Returns the mean square in dB of each whole, non-overlapping window starting at from; a trailing
// partial window is dropped. The 1e-30 keeps silence finite, at -300 dB.
std::vector<double> windowLevelsDb (const std::vector<float>& x, size_t from, size_t window)
{
    std::vector<double> levels;
    for (size_t start = from; start + window <= x.size(); start += window)
    {
        double sum = 0.0;
        for (size_t j = start; j < start + window; ++j)
            sum += static_cast<double> (x[j]) * x[j];
        levels.push_back (10.0 * std::log10 (sum / window + 1e-30));
    }
    return levels;
}

TEST (EngineProperties, NonFiniteBurstsLeaveTheOutputFiniteAndRecovered)
{
    const double fs = 48000.0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto clean = quib::signals::bassLine (fs, 6.0);

    // At 48 kHz the bursts are 100 samples at 2 s, two single samples at 2.5 s, and 4800 samples
    // (0.1 s) at 3 s.
    auto left = clean, right = clean;
    for (size_t j = 96000; j < 96100; ++j)
    {
        left[j] = nan;
        right[j] = inf;
    }
    left[120000] = -inf;
    right[120001] = nan;
    for (size_t j = 144000; j < 144000 + 4800; ++j)
        left[j] = right[j] = (j % 2 == 0) ? nan : -inf;
    const size_t lastBurstEnd = 144000 + 4800;

    Engine undisturbed = prepared ({fs, 65.0, 5});
    Engine disturbed = prepared ({fs, 65.0, 5});
    // Both engines share their setup and the 480-sample blocks, so only the bursts differ between
    // the runs.
    const auto a = runInBlocks (undisturbed, clean, clean, {480});
    const auto b = runInBlocks (disturbed, left, right, {480});

    for (size_t j = 0; j < b.left.size(); ++j)
    {
        ASSERT_TRUE (std::isfinite (b.left[j])) << j;
        ASSERT_TRUE (std::isfinite (b.right[j])) << j;
        ASSERT_TRUE (std::isfinite (b.grDb[j])) << j;
        ASSERT_TRUE (std::isfinite (b.matchDb[j])) << j;
    }
    EXPECT_TRUE (std::isfinite (disturbed.partLevelDb));
    EXPECT_TRUE (std::isfinite (disturbed.partMatchDb));

    // Levels are compared starting one second after the last burst ends, at sample 196800, in
    // windows of 4800 samples (0.1 s).
    const size_t from = lastBurstEnd + static_cast<size_t> (fs);
    const auto levelsA = windowLevelsDb (a.left, from, 4800);
    const auto levelsB = windowLevelsDb (b.left, from, 4800);
    const auto levelsBRight = windowLevelsDb (b.right, from, 4800);
    ASSERT_GE (levelsA.size(), 10u);
    for (size_t i = 0; i < levelsA.size(); ++i)
    {
        // Both disturbed channels are measured against the undisturbed left channel, whose input
        // is the same clean signal, within 0.5 dB per window.
        EXPECT_NEAR (levelsB[i], levelsA[i], 0.5) << "window " << i;
        EXPECT_NEAR (levelsBRight[i], levelsA[i], 0.5) << "window " << i;
    }
}

TEST (EngineProperties, HugeSamplesAtFullWeightStayFiniteAndBounded)
{
    const double fs = 44100.0;
    auto program = quib::signals::bassLine (fs, 120.0);
    auto right = quib::signals::bassLine (fs, 120.0, 0.4, 0.3);
    quib::signals::TestRandom random (2024);
    // Each sample draws a number from 0 to 999. The values 0, 1 and 2 each occur about once per
    // thousand samples and put in a full-scale click, a ±1e30 spike on the left, or a 1e30 spike
    // on the right.
    for (size_t j = 0; j < program.size(); ++j)
    {
        const std::uint64_t pick = random.next() % 1000;
        if (pick == 0)
            program[j] = random.uniform() < 0.5 ? 1.0f : -1.0f;
        else if (pick == 1)
            program[j] = random.uniform() < 0.5 ? 1e30f : -1e30f;
        else if (pick == 2)
            right[j] = 1e30f;
    }

    Engine e = prepared ({fs, 100.0, 1});
    const auto run = runInBlocks (e, program, right, {512});
    for (size_t j = 0; j < run.left.size(); ++j)
    {
        ASSERT_TRUE (std::isfinite (run.left[j])) << j;
        ASSERT_TRUE (std::isfinite (run.right[j])) << j;
        // Gain reduction must stay between 0 and 35 dB for every sample, spikes included.
        ASSERT_GE (run.grDb[j], 0.0f) << j;
        ASSERT_LE (run.grDb[j], 35.0f) << j;
    }
    EXPECT_TRUE (std::isfinite (e.partLevelDb));
    EXPECT_TRUE (std::isfinite (e.partMatchDb));
    EXPECT_TRUE (std::isfinite (e.makeupGain));
}

// The largest floats a host can send must not come out as infinities, which would poison whatever
// follows in the host's chain.
TEST (EngineProperties, LargestFloatsComeOutFinite)
{
    const double fs = 48000.0;
    auto left = quib::signals::bassLine (fs, 2.0);
    auto right = left;
    // From sample 4000 on, every 997th sample is set to +FLT_MAX on the left and -FLT_MAX on the
    // right.
    for (size_t j = 4000; j < left.size(); j += 997)
    {
        left[j] = std::numeric_limits<float>::max();
        right[j] = -std::numeric_limits<float>::max();
    }

    Engine e = prepared ({fs, 100.0, 7});
    const auto run = runInBlocks (e, left, right, {256});
    for (size_t j = 0; j < run.left.size(); ++j)
    {
        ASSERT_TRUE (std::isfinite (run.left[j])) << j;
        ASSERT_TRUE (std::isfinite (run.right[j])) << j;
    }
}

} // namespace
