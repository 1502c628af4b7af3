// The gain cell, the loudness match and the noise floor.
#include "Engine.h"
#include "engine_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using quib::Engine;

// u(x) solves u + A (tanh(0.6 u + 0.15) - tanh(0.15)) = x.
double cellEquation (const Engine::GainCell& cell, double u, double x)
{
    // Residual of the cell equation; it is zero when u solves it, and subtracting tanh(0.15) makes
    // u(0) = 0.
    return u + cell.A * (std::tanh (0.6 * u + 0.15) - std::tanh (0.15)) - x;
}

TEST (EngineCell, TwentyDbOfReductionGivesTheTabledCellConstants)
{
    // A 20 dB reduction is a linear gain of 0.1, so g = 1 / 0.1 - 1 = 9.
    const double gain = std::pow (10.0, -20.0 / 20.0);
    const Engine::GainCell cell (1.0 / gain - 1.0);
    EXPECT_NEAR (cell.g, 9.0, 1e-14);
    EXPECT_NEAR (cell.A, 15.340038855966455, 1e-12);
    // B equals 0.6 A in these values, and B times sech²(0.15) gives g, so the slope at zero is 1 /
    // (1 + g) = 0.1.
    EXPECT_NEAR (cell.B, 9.204023313579873, 1e-12);

    // Small signals pass at the linear gain; large ones bend, differently on each side.
    EXPECT_NEAR (cell.solve (1e-4) / 1e-4, 0.1, 1e-5);
    EXPECT_NEAR (cell.solve (-1e-4) / -1e-4, 0.1, 1e-5);
    // The +0.15 offset inside tanh makes the curve asymmetric, so u(2) and u(-2) do not cancel.
    EXPECT_GT (std::fabs (cell.solve (2.0) + cell.solve (-2.0)), 1e-3);
}

TEST (EngineCell, NewtonSolvesTheCurveAcrossTheRange)
{
    for (double reductionDb : {0.5, 6.0, 20.0, 35.0})
    {
        // g = 10^(dB/20) - 1, so the small-signal gain 1 / (1 + g) equals the requested reduction.
        const Engine::GainCell cell (std::pow (10.0, reductionDb / 20.0) - 1.0);
        for (double x : {-40.0, -3.0, -0.5, -1e-3, 0.0, 1e-3, 0.2, 0.5, 3.0, 40.0, 1e6})
        {
            const double u = cell.solve (x);
            // The tolerance grows with |x| + 1, so the 1e6 input is held to a relative error
            // rather than an absolute one.
            EXPECT_NEAR (cellEquation (cell, u, x), 0.0, 1e-12 * (std::fabs (x) + 1.0))
                << reductionDb << " dB, x " << x;
        }
    }
}

// The anti-aliased residue is the mean of u(x) - x / (1 + g) over the step; checked against
// Simpson's rule on the solved curve.
TEST (EngineCell, ResidueIsTheMeanOfTheCurveOverTheStep)
{
    const Engine::GainCell cell (std::pow (10.0, 12.0 / 20.0) - 1.0);
    // The steps include a reversed direction, a tiny span and spans wholly on each side of zero.
    const double steps[][2] = {{-0.5, 0.9}, {0.9, -0.5}, {0.01, 0.02}, {-2.0, -1.0}, {1.0, 4.0}};
    for (const auto& s : steps)
    {
        const double vp = s[0], v = s[1];
        // Composite Simpson needs an even interval count; the weights run 1, 4, 2, 4, ..., 4, 1.
        const int n = 2000;
        double sum = 0.0;
        for (int i = 0; i <= n; ++i)
        {
            const double x = vp + (v - vp) * i / n;
            const double r = cell.solve (x) - x / (1.0 + cell.g);
            sum += r * (i == 0 || i == n ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0));
        }
        // The integral is h/3 times the sum with h = (v - vp) / n, so dividing by (v - vp) leaves
        // sum / (3n); this also holds for reversed steps.
        const double mean = sum / (3.0 * n);
        // residue takes the current input first and the previous one second.
        EXPECT_NEAR (cell.residue (v, vp), mean, 1e-10) << vp << " -> " << v;
    }
}

TEST (EngineCell, MidpointAndAntiderivativeBranchesAgreeForNearbyInputs)
{
    const Engine::GainCell cell (std::pow (10.0, 20.0 / 20.0) - 1.0);
    for (double v : {-1.5, -0.3, 0.0, 0.05, 0.7, 2.5})
    {
        // These two step sizes sit just either side of 1e-6, the threshold the test name implies,
        // so each branch is exercised.
        const double midpoint = cell.residue (v + 0.999e-6, v);
        const double antiderivative = cell.residue (v + 1.001e-6, v);
        const double equal = cell.residue (v, v);
        EXPECT_NEAR (midpoint, antiderivative, 1e-8) << v;
        // With equal inputs the residue collapses to the curve's value at v minus its linear part.
        EXPECT_NEAR (equal, cell.solve (v) - v / (1.0 + cell.g), 1e-15) << v;
    }
}

TEST (EngineCell, SilenceComesOutAsTheNoiseFloorAlone)
{
    Engine e;
    // A fixed seed makes the noise sequence, and so the exact extremes below, repeatable.
    e.setNoiseSeed (42);
    e.prepare (44100.0);
    const int n = 2 * 44100;
    auto run = quib::signals::runStereo (e, std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f));

    const float amplitude = 2.7451155e-05f;
    double sumLeft = 0.0, sumRight = 0.0, cross = 0.0;
    float low = 0.0f, high = 0.0f;
    for (size_t j = 0; j < run.left.size(); ++j)
    {
        const float l = run.left[j], r = run.right[j];
        ASSERT_LE (std::fabs (l), amplitude);
        ASSERT_LE (std::fabs (r), amplitude);
        low = std::min ({low, l, r});
        high = std::max ({high, l, r});
        sumLeft += static_cast<double> (l) * l;
        sumRight += static_cast<double> (r) * r;
        cross += static_cast<double> (l) * r;
        ASSERT_EQ (run.grDb[j], 0.0f);
    }
    // The noise must actually reach within 0.1% of its bound on both sides.
    EXPECT_LT (low, -0.999f * amplitude);
    EXPECT_GT (high, 0.999f * amplitude);
    EXPECT_NEAR (10.0 * std::log10 (sumLeft / n), -96.0, 0.1);
    EXPECT_NEAR (10.0 * std::log10 (sumRight / n), -96.0, 0.1);
    EXPECT_LT (std::fabs (cross) / std::sqrt (sumLeft * sumRight), 0.02); // independent per channel
    EXPECT_EQ (e.partMatchDb, 0.0);                                       // silence leaves the match alone
    // Only the samples after the 14553-sample hold are counted, even though the input is silent.
    EXPECT_EQ (e.matchCount, static_cast<double> (n - 14553));
}

TEST (EngineCell, TheMatchWaitsOutItsHoldAfterPrepare)
{
    Engine e;
    e.setWeightTarget (0.0);
    e.prepare (44100.0);
    ASSERT_EQ (e.matchHold, 14553);
    const auto tone = quib::signals::sine (44100.0, 100.0, 0.1, 20000);
    auto run = quib::signals::runStereo (e, tone, tone, 700);
    for (int j = 0; j < 14553; ++j)
        ASSERT_EQ (run.matchDb[static_cast<size_t> (j)], 0.0f) << j;
    EXPECT_NE (run.matchDb[14553], 0.0f);
}

// With the level learning off and the reduction at 0, the cell output is the input times the drive,
// so setting the drive sets the power difference the match sees.
TEST (EngineCell, MatchConvergesOnTheMissingLoudnessWithinTenDb)
{
    struct Case
    {
        double quieterDb, makeupDb, expected;
    };
    // expected is quieterDb minus makeupDb, clamped to ±10 dB: 3 - (-1) = 4, 15 - (-1) = 16
    // becomes 10, and -12 - 0 becomes -10.
    const Case cases[] = {{3.0, -1.0, 4.0}, {15.0, -1.0, 10.0}, {0.0, 2.0, -2.0}, {-12.0, 0.0, -10.0}};
    for (const auto& c : cases)
    {
        Engine e;
        e.setWeightTarget (0.0);
        e.prepare (44100.0);
        e.learnEnabled = false;
        // The drive attenuates the cell output by quieterDb, because with no reduction the cell
        // passes its input unchanged.
        e.drive = std::pow (10.0, -c.quieterDb / 20.0);
        e.makeupGainDb = c.makeupDb;
        const auto tone = quib::signals::sine (44100.0, 100.0, 0.02, 10 * 44100);
        auto run = quib::signals::runStereo (e, tone, tone);
        ASSERT_EQ (*std::max_element (run.grDb.begin(), run.grDb.end()), 0.0f);
        EXPECT_NEAR (e.partMatchDb, c.expected, 1e-3) << c.quieterDb;
        // matchGain is the linear form of partMatchDb.
        EXPECT_NEAR (e.matchGain, std::pow (10.0, c.expected / 20.0), 1e-3) << c.quieterDb;
    }
}

TEST (EngineCell, ARestoredCorrectionIsThePriorWithFullWeight)
{
    Engine e;
    e.setWeightTarget (0.0);
    e.prepare (44100.0);
    e.learnEnabled = false;
    e.restoreLearned (-18.0, 5.0, 6.0);
    e.drive = std::pow (10.0, -3.0 / 20.0);
    e.makeupGainDb = -1.0; // the measurement alone would say 4 dB
    const auto tone = quib::signals::sine (44100.0, 100.0, 0.02, 44100);
    quib::signals::runStereo (e, tone, tone);
    // After one second the measurement weighs 1 s against the prior's 20 s: the target is near 5.9 dB.
    EXPECT_NEAR (e.partMatchDb, (4.0 * 44100.0 + 6.0 * e.priorWeight) / (44100.0 + e.priorWeight), 0.06);
    EXPECT_GT (e.partMatchDb, 5.8);
}

} // namespace
