// Period tracking, the main detector with its onset rule, and the look-ahead detector.
#include "Engine.h"
#include "engine_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using quib::Engine;
using quib::signals::sine;

double coeff (double seconds, double fs)
{
    return 1.0 - std::exp (-1.0 / (seconds * fs));
}

void feed (Engine& e, const std::vector<float>& signal, size_t from, size_t to)
{
    std::vector<float> left (signal.begin() + static_cast<long> (from),
                             signal.begin() + static_cast<long> (to));
    std::vector<float> right = left;
    float* ch[2] = {left.data(), right.data()};
    e.process (ch, 2, static_cast<int> (left.size()), nullptr);
}

void feed (Engine& e, const std::vector<float>& signal)
{
    feed (e, signal, 0, signal.size());
}

// A tone whose peak is multiplied by the given factors from the given sample positions on.
std::vector<float> steppedTone (double fs, double hz, double peak, int numSamples,
                                std::vector<std::pair<int, double>> steps)
{
    std::vector<float> out (static_cast<size_t> (numSamples));
    double gain = peak;
    size_t next = 0;
    for (int j = 0; j < numSamples; ++j)
    {
        while (next < steps.size() && steps[next].first == j)
            gain *= steps[next++].second;
        out[static_cast<size_t> (j)] =
            static_cast<float> (gain * std::sin (quib::signals::twoPi * hz * j / fs));
    }
    return out;
}

TEST (EngineDetectors, FiftyHertzSettlesOn882SamplesWithPeriodTimedCoefficients)
{
    Engine e;
    e.prepare (44100.0);
    feed (e, sine (44100.0, 50.0, 0.5, 44100));
    EXPECT_EQ (e.periodCount, 3);
    EXPECT_EQ (e.periodHistory[0], 882.0);
    EXPECT_EQ (e.periodHistory[1], 882.0);
    EXPECT_EQ (e.periodHistory[2], 882.0);
    EXPECT_EQ (e.periodSamples, 882.0);
    EXPECT_NEAR (e.attackCoeff, coeff (0.02, 44100.0), 1e-15);
    EXPECT_NEAR (e.releaseCoeff, coeff (0.12, 44100.0), 1e-15);
}

TEST (EngineDetectors, PeriodsAreClampedToTheirRange)
{
    struct Case
    {
        double hz, expectedPeriod, expectedAttackSeconds, expectedReleaseSeconds;
    };
    const Case cases[] = {
        {1000.0, 0.0025 * 44100.0, 0.0025, 0.05}, // 6 x 2.5 ms is below the 50 ms release floor
        {20.0, 0.04 * 44100.0, 0.04, 0.24},
        {60.0, 735.0, 735.0 / 44100.0, 6.0 * 735.0 / 44100.0},
    };
    for (const auto& c : cases)
    {
        Engine e;
        e.setWeightTarget (0.0);
        e.prepare (44100.0);
        feed (e, sine (44100.0, c.hz, 0.5, 44100));
        EXPECT_EQ (e.periodCount, 3) << c.hz;
        EXPECT_DOUBLE_EQ (e.periodSamples, c.expectedPeriod) << c.hz;
        EXPECT_NEAR (e.attackCoeff, coeff (c.expectedAttackSeconds, 44100.0), 1e-12) << c.hz;
        EXPECT_NEAR (e.releaseCoeff, coeff (c.expectedReleaseSeconds, 44100.0), 1e-12) << c.hz;
    }
}

TEST (EngineDetectors, AGapOver80msResetsAKnownPeriodTo20ms)
{
    Engine e;
    e.prepare (44100.0);
    const auto tone = sine (44100.0, 60.0, 0.5, 22050);
    feed (e, tone);
    ASSERT_EQ (e.periodSamples, 735.0);

    // 10 Hz: upward crossings 4410 samples apart, beyond the 3528-sample limit.
    feed (e, sine (44100.0, 10.0, 0.5, 22050));
    EXPECT_GT (e.envelope, e.envelopeFloor); // the reset came from the gap, not from silence
    EXPECT_EQ (e.periodSamples, 882.0);
    EXPECT_EQ (e.periodCount, 0);
    EXPECT_NEAR (e.attackCoeff, coeff (0.02, 44100.0), 1e-15);
    EXPECT_NEAR (e.releaseCoeff, coeff (0.12, 44100.0), 1e-15);
}

TEST (EngineDetectors, SilenceResetsTheTrackerAndKeepsEveryReductionAtZero)
{
    Engine e;
    e.prepare (44100.0);
    feed (e, sine (44100.0, 60.0, 0.5, 22050));
    ASSERT_EQ (e.periodSamples, 735.0);
    feed (e, std::vector<float> (3 * 44100, 0.0f));
    EXPECT_EQ (e.periodSamples, 882.0);
    EXPECT_FALSE (e.armed);
    EXPECT_EQ (e.lastCrossing, -1);
    EXPECT_NEAR (e.mainGrDb, 0.0, 1e-6);
    EXPECT_NEAR (e.lookGrDb, 0.0, 1e-6);
    EXPECT_NEAR (e.mainTrackDb, -50.0, 1e-9);
}

// An impulse leaves the 90 Hz high-pass scaled by b0 in its first sample, so the main detector sees
// exactly the level asked for; the onset it causes restarts the reduction from 0 with one attack step.
TEST (EngineDetectors, StaticCurveIsFourToOneAboveMinus12UpTo35Db)
{
    struct Case
    {
        double levelDb, g1;
    };
    const Case cases[] = {{-40.0, 0.0}, {-12.0, 0.0}, {-2.0, 7.5}, {10.0, 16.5}, {34.67, 35.0}, {60.0, 35.0}};
    for (const auto& c : cases)
    {
        Engine e;
        e.setWeightTarget (0.0);
        e.prepare (44100.0);
        ASSERT_EQ (e.drive, 1.0);
        std::vector<float> impulse (266, 0.0f);
        impulse[0] = static_cast<float> (std::pow (10.0, c.levelDb / 20.0) / e.hp90.b0);
        feed (e, impulse);
        EXPECT_EQ (e.onsetCount, 1);
        EXPECT_NEAR (e.mainGrDb / e.attackCoeff, c.g1, 1e-5) << c.levelDb;
    }
}

TEST (EngineDetectors, OnsetSevenDbUpOpensTheWindowOnceAndASecondJumpWithinSpacingDoesNot)
{
    const double fs = 44100.0;
    const int stepAt = 13230;               // 300 ms
    const int secondStepAt = stepAt + 1323; // 30 ms later
    const double up7 = std::pow (10.0, 7.0 / 20.0);
    const auto tone = steppedTone (fs, 1000.0, 0.3, 22050, {{stepAt, up7}, {secondStepAt, up7}});

    Engine e;
    e.setWeightTarget (100.0);
    e.prepare (fs);
    auto run = quib::signals::runStereo (e, tone, tone, 333);
    EXPECT_EQ (e.onsetCount, 2); // the tone's start and the first step

    // Windows in the trace: runs of 1.0, each exactly 50 ms long.
    std::vector<std::pair<int, int>> windows;
    for (int j = 0; j < static_cast<int> (run.inOnsetWindow.size()); ++j)
    {
        const bool open = run.inOnsetWindow[static_cast<size_t> (j)] == 1.0f;
        const bool wasOpen = j > 0 && run.inOnsetWindow[static_cast<size_t> (j - 1)] == 1.0f;
        if (open && !wasOpen)
            windows.push_back ({j, 0});
        if (open)
            windows.back().second++;
    }
    ASSERT_EQ (windows.size(), 2u);
    EXPECT_EQ (windows[0].second, 2205);
    EXPECT_EQ (windows[1].second, 2205);
    // The main detector sees the delayed signal.
    const int onsetAt = windows[1].first;
    EXPECT_GE (onsetAt, stepAt + e.latencySamples);
    EXPECT_LT (onsetAt, stepAt + e.latencySamples + 44);

    // At the onset the reduction in force is captured and a new one is rebuilt from 0.
    Engine again;
    again.setWeightTarget (100.0);
    again.prepare (fs);
    feed (again, tone, 0, static_cast<size_t> (onsetAt));
    const double before = again.mainGrDb;
    ASSERT_GT (before, 3.0);
    feed (again, tone, static_cast<size_t> (onsetAt), static_cast<size_t> (onsetAt) + 1);
    EXPECT_EQ (again.mainOnsetAt, onsetAt);
    EXPECT_DOUBLE_EQ (again.capturedGrDb, before - before * again.capturedDecayCoeff);
    EXPECT_LT (again.restartGrDb, 0.05 * before);
    EXPECT_EQ (again.mainGrDb, std::max (again.capturedGrDb, again.restartGrDb));

    // The second jump, inside the spacing, raised the reference at once.
    feed (again, tone, static_cast<size_t> (onsetAt) + 1,
          static_cast<size_t> (secondStepAt + e.latencySamples + 60));
    EXPECT_EQ (again.onsetCount, 2);
    EXPECT_GT (again.mainTrackDb, 20.0 * std::log10 (0.3 * up7 * again.drive) + 5.0);
}

TEST (EngineDetectors, TwoDbStepOpensTheLookAheadWindowWithoutAnOnset)
{
    const double fs = 44100.0;
    const int stepAt = 13230;
    const auto tone = steppedTone (fs, 1000.0, 0.3, 22050, {{stepAt, std::pow (10.0, 2.0 / 20.0)}});

    Engine e;
    e.prepare (fs);
    feed (e, tone, 0, stepAt);
    const std::int64_t firstLookOnset = e.lookOnsetAt;
    EXPECT_LT (firstLookOnset, 100);
    EXPECT_LE (e.lookWindowEnd, stepAt); // a steady tone keeps the window shut
    const double reductionBefore = e.lookGrDb;

    feed (e, tone, stepAt, stepAt + 44);
    EXPECT_EQ (e.lookOnsetAt, firstLookOnset); // no look-ahead onset
    EXPECT_GT (e.lookWindowEnd, stepAt + 44);
    EXPECT_LE (e.lookWindowEnd, stepAt + 44 + e.lookWindowLength);
    EXPECT_GT (e.lookGrDb, reductionBefore + 1.0); // attacks inside the window

    feed (e, tone, stepAt + 44, tone.size());
    EXPECT_EQ (e.onsetCount, 1); // 2 dB is no main onset either
}

TEST (EngineDetectors, RingStartsSilentSoTheFirstSliceKeepsTheWindowOpen)
{
    Engine e;
    e.prepare (48000.0);
    EXPECT_EQ (e.ringMaxDb, -400.0);
    feed (e, std::vector<float> (47, 0.0f));
    EXPECT_EQ (e.lookWindowEnd, 46 + e.lookWindowLength); // -240 dB still jumps over -400 dB
    feed (e, std::vector<float> (1, 0.0f));
    EXPECT_NEAR (e.ringMaxDb, -240.0, 1e-9); // the first completed slice
    feed (e, std::vector<float> (10, 0.0f));
    EXPECT_EQ (e.lookWindowEnd, 47 + e.lookWindowLength);
}

} // namespace
