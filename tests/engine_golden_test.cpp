// Golden fixtures: the engine's output and trace on short programs at several rates, weights and
// seeds, recorded from the straightforward evaluation of the formulas. Any faster evaluation must stay
// within 1e-6 of them per sample.
//
// To record them again (only when the engine's behaviour is meant to change):
//   QUIB_RECORD_GOLDEN=1 ./quib_engine_tests --gtest_filter='EngineGolden.*'
#include "Engine.h"
#include "engine_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using quib::Engine;

struct Scenario
{
    const char* name;
    double fs;
    double weight;
    std::uint64_t seed;
    double seconds;
    double peak;
    double noteSeconds;
    int blockSize;
    // Optional retarget at a block boundary, and an optional restore before the run.
    int retargetAt;
    double retargetWeight;
    bool restore;
};

const Scenario scenarios[] = {
    {"bass_44k1_w30", 44100.0, 30.0, 1, 1.0, 0.5, 0.25, 512, -1, 0.0, false},
    {"bass_48k_w100_to_w47", 48000.0, 100.0, 0xDEADBEEFull, 1.0, 0.6, 0.2, 480, 24000, 47.0, false},
    {"bass_96k_w65", 96000.0, 65.0, 77, 0.5, 0.8, 0.15, 1024, -1, 0.0, false},
    {"bass_22k05_w82_restored", 22050.0, 82.0, 0xFFFFFFFFFFFFFFFFull, 1.5, 0.3, 0.3, 256, -1, 0.0, true},
};

constexpr int recordedPoints = 512;
constexpr int valuesPerPoint = 6; // left, right, grDb, periodMs, inOnsetWindow, matchDb

std::string fixturePath (const Scenario& s)
{
    return std::string (QUIB_SOURCE_DIR) + "/tests/fixtures/engine/" + s.name + ".f32";
}

// Every value of the run at the recorded points, in point order.
std::vector<float> runScenario (const Scenario& s, int& stride)
{
    Engine e;
    e.setNoiseSeed (s.seed);
    e.setWeightTarget (s.weight);
    e.prepare (s.fs);
    if (s.restore)
        e.restoreLearned (-12.0, 4.0, 1.5);

    auto left = quib::signals::bassLine (s.fs, s.seconds, s.peak, s.noteSeconds);
    auto right = quib::signals::bassLine (s.fs, s.seconds, s.peak * 0.7, s.noteSeconds * 1.3);
    const size_t n = left.size();
    std::vector<float> gr (n), period (n), window (n), match (n);
    for (size_t start = 0; start < n; start += static_cast<size_t> (s.blockSize))
    {
        if (static_cast<int> (start) == s.retargetAt)
            e.setWeightTarget (s.retargetWeight);
        const int count = static_cast<int> (std::min (n - start, static_cast<size_t> (s.blockSize)));
        float* ch[2] = {left.data() + start, right.data() + start};
        Engine::Trace trace{gr.data() + start, period.data() + start, window.data() + start,
                            match.data() + start};
        e.process (ch, 2, count, &trace);
    }

    stride = static_cast<int> (n / recordedPoints);
    std::vector<float> values;
    for (int p = 0; p < recordedPoints; ++p)
    {
        // An odd offset within each stride, so the points do not all fall on block boundaries.
        const size_t j =
            static_cast<size_t> (p) * static_cast<size_t> (stride) + static_cast<size_t> ((p * 7) % stride);
        for (const auto* v : {&left, &right, &gr, &period, &window, &match})
            values.push_back ((*v)[j]);
    }
    return values;
}

class EngineGolden : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (EngineGolden, MatchesTheRecordedRun)
{
    const Scenario& s = GetParam();
    int stride = 0;
    const auto values = runScenario (s, stride);
    const std::string path = fixturePath (s);

    if (std::getenv ("QUIB_RECORD_GOLDEN") != nullptr)
    {
        std::ofstream out (path, std::ios::binary);
        out.write (reinterpret_cast<const char*> (values.data()),
                   static_cast<std::streamsize> (values.size() * sizeof (float)));
        ASSERT_TRUE (out.good()) << path;
        GTEST_SKIP() << "recorded " << path;
    }

    std::ifstream in (path, std::ios::binary);
    ASSERT_TRUE (in.good()) << "missing fixture " << path;
    std::vector<float> recorded (values.size());
    in.read (reinterpret_cast<char*> (recorded.data()),
             static_cast<std::streamsize> (recorded.size() * sizeof (float)));
    ASSERT_EQ (in.gcount(), static_cast<std::streamsize> (recorded.size() * sizeof (float))) << path;

    const char* names[valuesPerPoint] = {"left", "right", "grDb", "periodMs", "inOnsetWindow", "matchDb"};
    const double tolerance[valuesPerPoint] = {1e-6, 1e-6, 1e-4, 0.0, 0.0, 1e-5};
    int failures = 0;
    for (size_t i = 0; i < values.size() && failures < 10; ++i)
    {
        const size_t what = i % valuesPerPoint;
        if (std::fabs (static_cast<double> (values[i]) - recorded[i]) > tolerance[what])
        {
            ++failures;
            ADD_FAILURE() << s.name << " point " << i / valuesPerPoint << " " << names[what] << ": got "
                          << values[i] << ", recorded " << recorded[i];
        }
    }

    // The recorded run is not trivial: it compresses, tracks periods and has onsets.
    float largestGr = 0.0f, onsetWindows = 0.0f;
    for (size_t i = 0; i < recorded.size(); i += valuesPerPoint)
    {
        largestGr = std::max (largestGr, recorded[i + 2]);
        onsetWindows += recorded[i + 4];
    }
    EXPECT_GT (largestGr, 3.0f) << s.name;
    EXPECT_GT (onsetWindows, 0.0f) << s.name;
}

INSTANTIATE_TEST_SUITE_P (Programs, EngineGolden, ::testing::ValuesIn (scenarios),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
