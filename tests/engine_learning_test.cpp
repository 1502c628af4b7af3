// Program-level learning, the level glide and the weight ramp.
#include "Engine.h"
#include "engine_signals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace
{

using quib::Engine;

double dB (double meanSquare)
{
    return 10.0 * std::log10 (meanSquare + 1e-30);
}

// Feeds numSamples of constant value to both channels.
void feedConstant (Engine& e, float value, int numSamples)
{
    std::vector<float> left (static_cast<size_t> (numSamples), value), right = left;
    float* ch[2] = {left.data(), right.data()};
    e.process (ch, 2, numSamples, nullptr);
}

TEST (EngineLearning, FullScaleDcLearnsTheFirstBlockThenAveragesUpToTenSeconds)
{
    Engine e;
    e.prepare (44100.0);
    ASSERT_EQ (e.blockLength, 2205);

    // The first block still holds 265 samples of the cleared delay line.
    feedConstant (e, 1.0f, 2205);
    const double first = 1940.0 / 2205.0;
    EXPECT_DOUBLE_EQ (e.partMeanSquare, first);
    EXPECT_DOUBLE_EQ (e.partLevelDb, dB (first));
    EXPECT_NEAR (e.partLevelDb, -0.56, 0.005); // about -0.56 dB
    EXPECT_EQ (e.partSeconds, 0.05);

    // The second block averages with equal weight: alpha 0.05 / 0.1.
    feedConstant (e, 1.0f, 2205);
    EXPECT_DOUBLE_EQ (e.partMeanSquare, first + (1.0 - first) * 0.5);

    for (int block = 3; block < 200; ++block)
        feedConstant (e, 1.0f, 2205);
    EXPECT_LT (e.partSeconds, 10.0);
    feedConstant (e, 1.0f, 2205); // the 200th accepted block
    EXPECT_EQ (e.partSeconds, 10.0);

    const double before = e.partMeanSquare;
    feedConstant (e, 1.0f, 2205);
    EXPECT_EQ (e.partSeconds, 10.0);
    EXPECT_DOUBLE_EQ (e.partMeanSquare, before + (1.0 - before) * 0.005);
}

// A DC level whose first block after prepare (265 zeros, 1940 samples of it) reads levelDb.
float dcForFirstBlockAt (double levelDb)
{
    return static_cast<float> (std::sqrt (std::pow (10.0, levelDb / 10.0) * 2205.0 / 1940.0));
}

TEST (EngineLearning, QuietFirstBlocksAreIgnoredUntilMinus60)
{
    struct Case
    {
        double levelDb;
        bool learned;
    };
    const Case cases[] = {{-70.0, false}, {-60.2, false}, {-59.8, true}, {-59.0, true}, {-30.0, true}};
    for (const auto& c : cases)
    {
        Engine e;
        e.prepare (44100.0);
        feedConstant (e, dcForFirstBlockAt (c.levelDb), 2205);
        if (c.learned)
        {
            EXPECT_EQ (e.partSeconds, 0.05) << c.levelDb;
            EXPECT_NEAR (e.partLevelDb, c.levelDb, 1e-4) << c.levelDb;
            EXPECT_GT (e.shortMeanSquare, 0.0) << c.levelDb;
        }
        else
        {
            EXPECT_EQ (e.partSeconds, 0.0) << c.levelDb;
            EXPECT_EQ (e.partLevelDb, -18.0) << c.levelDb;
            EXPECT_EQ (e.shortMeanSquare, 0.0) << c.levelDb; // kept out of the short-term level too
        }
    }
}

TEST (EngineLearning, BlocksTwentyDecibelsBelowTheLearnedLevelAreIgnored)
{
    struct Case
    {
        double levelDb;
        bool averaged;
    };
    const Case cases[] = {{-41.0, false}, {-40.1, false}, {-39.0, true}, {-25.0, true}};
    for (const auto& c : cases)
    {
        Engine e;
        e.prepare (44100.0);
        e.restoreLearned (-20.0, 5.0, 0.0);
        const double learned = e.partMeanSquare;
        const float dc = dcForFirstBlockAt (c.levelDb);
        feedConstant (e, dc, 2205);
        if (c.averaged)
        {
            const double m = static_cast<double> (dc) * dc * 1940.0 / 2205.0;
            EXPECT_NEAR (e.partMeanSquare, learned + (m - learned) * (0.05 / 5.05), 1e-12) << c.levelDb;
            EXPECT_DOUBLE_EQ (e.partSeconds, 5.05) << c.levelDb;
        }
        else
        {
            EXPECT_EQ (e.partMeanSquare, learned) << c.levelDb;
            EXPECT_EQ (e.partSeconds, 5.0) << c.levelDb;
            EXPECT_EQ (e.shortMeanSquare, 0.0) << c.levelDb;
        }
    }
}

// +6 dB is the top of what a restore accepts; a louder block, up to the largest float, counts as that.
TEST (EngineLearning, BlocksAboveSixDecibelsAreLearnedAsSixDecibels)
{
    const double top = std::pow (10.0, 0.6);
    struct Case
    {
        float dc;
        double learnedMeanSquare;
    };
    const float justBelow = static_cast<float> (std::pow (10.0, 5.9 / 20.0));
    const Case cases[] = {
        {justBelow, static_cast<double> (justBelow) * justBelow}, {2.5f, top}, {1e6f, top}, {FLT_MAX, top}};
    for (const auto& c : cases)
    {
        // A first block, learned whole.
        Engine first;
        first.latencySecondsSetting = 0.0; // every block reads the level fed
        first.prepare (44100.0);
        feedConstant (first, c.dc, 2205);
        EXPECT_NEAR (first.partMeanSquare, c.learnedMeanSquare, 1e-12) << c.dc;
        EXPECT_NEAR (first.shortMeanSquare, c.learnedMeanSquare, 1e-12) << c.dc;
        EXPECT_LE (first.partLevelDb, 6.0) << c.dc;

        // A block averaged into a settled level.
        Engine settled;
        settled.latencySecondsSetting = 0.0;
        settled.prepare (44100.0);
        settled.restoreLearned (-10.0, 10.0, 0.0);
        const double learned = settled.partMeanSquare;
        feedConstant (settled, c.dc, 2205);
        EXPECT_NEAR (settled.partMeanSquare, learned + (c.learnedMeanSquare - learned) * 0.005, 1e-14)
            << c.dc;
    }
}

// 64 samples from an upstream plug-in blowing up, inside a -6 dBFS bass sine at weight 70.
TEST (EngineLearning, ABurstIsForgottenAsTheProgramGoesOn)
{
    constexpr double fs = 48000.0;
    constexpr int blockSize = 512;
    constexpr int burstAt = 3 * 48000;
    const int numSamples = 36 * 48000;
    const double peak = std::pow (10.0, -6.0 / 20.0);

    // The output's mean square over the last second, and what the run saw on the way.
    struct Run
    {
        double lastSecond = 0.0;
        double loudestLearnedDb = -400.0;
        int nonFinite = 0;
    };
    const auto run = [&] (float burst)
    {
        Engine e;
        e.setWeightTarget (70.0);
        e.prepare (fs);
        Run r;
        std::vector<float> left (blockSize), right (blockSize);
        for (int start = 0; start < numSamples; start += blockSize)
        {
            for (int j = 0; j < blockSize; ++j)
            {
                const int t = start + j;
                const bool inBurst = t >= burstAt && t < burstAt + 64;
                left[j] = inBurst
                              ? (t % 2 == 0 ? burst : -burst)
                              : static_cast<float> (peak * std::sin (quib::signals::twoPi * 55.0 * t / fs));
                right[j] = inBurst ? -left[j] : left[j];
            }
            float* ch[2] = {left.data(), right.data()};
            e.process (ch, 2, blockSize, nullptr);
            r.loudestLearnedDb = std::max (r.loudestLearnedDb, e.partLevelDb);
            for (int j = 0; j < blockSize; ++j)
            {
                r.nonFinite += std::isfinite (left[j]) && std::isfinite (right[j]) ? 0 : 1;
                if (start + j >= numSamples - 48000)
                    r.lastSecond += (static_cast<double> (left[j]) * left[j] +
                                     static_cast<double> (right[j]) * right[j]) /
                                    96000.0;
            }
        }
        return r;
    };

    const Run clean = run (0.0f);
    for (const float burst : {100.0f, 1e6f, 1e30f, FLT_MAX})
    {
        const Run r = run (burst);
        EXPECT_EQ (r.nonFinite, 0) << burst;
        EXPECT_LE (r.loudestLearnedDb, 6.0) << burst;
        EXPECT_NEAR (dB (r.lastSecond), dB (clean.lastSecond), 1.0) << burst;
    }
}

// Squares up to +6 dBFS, the channels opposed, are measured sample by sample; a burst beyond that, and
// the two seconds after it, are left out.
TEST (EngineLearning, TheLoudnessMatchLeavesOutABurstAndTheTwoSecondsAfterIt)
{
    Engine e;
    e.latencySecondsSetting = 0.0; // the match sees each sample as it is fed
    e.prepare (48000.0);
    const int hold = e.matchHold;
    const float top = static_cast<float> (std::pow (10.0, 6.0 / 20.0));
    int fed = 0;
    const auto feedSquare = [&] (double hz, int numSamples)
    {
        std::vector<float> left (static_cast<size_t> (numSamples)), right = left;
        for (int j = 0; j < numSamples; ++j, ++fed)
        {
            left[j] = std::fmod (hz * fed / 48000.0, 1.0) < 0.5 ? top : -top;
            right[j] = -left[j];
        }
        float* ch[2] = {left.data(), right.data()};
        e.process (ch, 2, numSamples, nullptr);
    };
    for (double hz : {41.0, 98.0, 1000.0, 5000.0, 12000.0})
        feedSquare (hz, 9600);
    EXPECT_EQ (e.matchCount, 48000 - hold);

    feedConstant (e, 100.0f, 64);
    feedSquare (98.0, 2 * 48000 - 100);
    EXPECT_EQ (e.matchCount, 48000 - hold);
    feedSquare (98.0, 4800);
    EXPECT_GT (e.matchCount, 48000 - hold);
}

TEST (EngineLearning, ADropOf15DbStartsANewPartAfter161Blocks)
{
    Engine e;
    e.prepare (44100.0);
    e.restoreLearned (-10.0, 10.0, 0.0);
    const float quiet = static_cast<float> (std::pow (10.0, -25.0 / 20.0));
    const double priorWeightBefore = e.priorWeight;

    for (int block = 1; block <= 160; ++block)
    {
        feedConstant (e, quiet, 2205);
        ASSERT_EQ (e.partSeconds, 10.0) << block; // averaged in, still the same part
    }
    EXPECT_LT (e.partLevelDb, -10.5);
    EXPECT_GT (e.partLevelDb, -20.0);
    EXPECT_LT (e.divergedSeconds, 8.0);
    EXPECT_GT (e.divergedSeconds, 7.9);

    const double m = static_cast<double> (quiet) * quiet;
    const double shortTerm = e.shortMeanSquare + (m - e.shortMeanSquare) * 0.05;
    feedConstant (e, quiet, 2205); // the 161st diverging block
    EXPECT_EQ (e.partSeconds, 0.1);
    EXPECT_EQ (e.divergedSeconds, 0.0);
    // The new part starts from the short-term level, then the same block averages in with alpha 0.5.
    EXPECT_NEAR (e.partMeanSquare, 0.5 * (shortTerm + m), 1e-14);
    EXPECT_NEAR (e.partLevelDb, -25.0, 0.1);
    // The loudness measurement restarted with half the prior's weight and a fresh hold.
    EXPECT_LT (e.priorWeight, priorWeightBefore);
    EXPECT_EQ (e.matchCount, 0.0);
    EXPECT_EQ (e.matchHold, e.rampLength + 13230 - 1);
}

TEST (EngineLearning, AlternatingDivergenceNeverStartsANewPart)
{
    Engine e;
    e.latencySecondsSetting = 0.0; // every block reads the level fed
    e.prepare (44100.0);
    e.restoreLearned (-20.0, 10.0, 0.0);
    e.divergedSeconds = 7.9; // two net diverging blocks short of a new part

    const double far = std::pow (10.0, -1.0);  // -10 dB: more than 6 dB above
    const double near = std::pow (10.0, -2.0); // -20 dB: within
    for (int pair = 0; pair < 20; ++pair)
    {
        for (double m : {far, near})
        {
            e.shortMeanSquare = m; // keeps the short-term level at this block's level
            feedConstant (e, static_cast<float> (std::sqrt (m)), 2205);
            ASSERT_EQ (e.partSeconds, 10.0) << pair;
            ASSERT_GE (e.divergedSeconds, 7.85 - 1e-9) << pair;
            ASSERT_LE (e.divergedSeconds, 7.95 + 1e-9) << pair;
        }
    }
}

TEST (EngineLearning, LevelUsedGlidesThenSnapsAndStopsRecomputingTheMakeup)
{
    Engine e;
    e.latencySecondsSetting = 0.0; // the silence after the block must not reach the next one
    e.prepare (44100.0);
    feedConstant (e, static_cast<float> (std::pow (10.0, -6.0 / 20.0)), 2205); // learned at -6 dB
    ASSERT_NEAR (e.partLevelDb, -6.0, 1e-4);
    const double target = e.partLevelDb;

    // Half a second later the glide has gone about 63 % of the way.
    feedConstant (e, 0.0f, 22050);
    EXPECT_NEAR (e.levelUsedDb, target - (target + 18.0) * std::exp (-22050.0 / 22050.0), 0.01);
    EXPECT_NEAR (e.makeupGainDb, Engine::expectedReductionDb (30.0, e.levelUsedDb) - 8.1, 1e-12);

    feedConstant (e, 0.0f, 6 * 44100);
    EXPECT_EQ (e.levelUsedDb, target); // snapped exactly, not just close

    // Nothing moves any more, so the makeup is left alone.
    e.makeupGainDb = 123.0;
    feedConstant (e, 0.0f, 1000);
    EXPECT_EQ (e.makeupGainDb, 123.0);
}

TEST (EngineLearning, WeightRampLandsExactlyOnItsTarget)
{
    for (double target : {73.3, 0.0, 100.0, 30.1})
    {
        Engine e;
        e.prepare (44100.0);
        e.setWeightTarget (target);
        ASSERT_EQ (e.rampLeft, 1323);
        feedConstant (e, 0.0f, 661);
        EXPECT_NEAR (e.weightNow, 30.0 + (target - 30.0) * 661.0 / 1323.0, 1e-9);
        EXPECT_NEAR (20.0 * std::log10 (e.drive), 0.27 * e.weightNow, 1e-9); // recomputed every sample
        feedConstant (e, 0.0f, 662);
        EXPECT_EQ (e.rampLeft, 0);
        EXPECT_EQ (e.weightNow, target);
        EXPECT_NEAR (20.0 * std::log10 (e.drive), 0.27 * target, 1e-12);
    }
}

TEST (EngineLearning, ANewTargetDuringARampStartsAFullRampFromWhereItIs)
{
    Engine e;
    e.prepare (48000.0);
    e.setWeightTarget (80.0);
    feedConstant (e, 0.0f, 720);
    const double midway = e.weightNow;
    e.setWeightTarget (10.0);
    EXPECT_EQ (e.rampLeft, 1440);
    EXPECT_DOUBLE_EQ (e.weightStep, (10.0 - midway) / 1440.0);
    feedConstant (e, 0.0f, 1440);
    EXPECT_EQ (e.weightNow, 10.0);
}

} // namespace

namespace
{

// A prepare at a lower rate can leave the running block longer than the new block length; the block
// must still end rather than count on forever.
TEST (EngineLearning, ABlockLongerThanTheNewLengthEndsAtTheNextSample)
{
    quib::Engine e;
    e.prepare (48000.0);
    feedConstant (e, 0.5f, 2300);
    ASSERT_EQ (e.blockCount, 2300);
    ASSERT_EQ (e.partSeconds, 0.0);

    e.prepare (44100.0);
    ASSERT_EQ (e.blockLength, 2205);
    feedConstant (e, 0.5f, 1);
    EXPECT_EQ (e.blockCount, 0);
    EXPECT_EQ (e.partSeconds, 0.05);
    feedConstant (e, 0.5f, 2205 * 3);
    EXPECT_DOUBLE_EQ (e.partSeconds, 0.2);
}

} // namespace
