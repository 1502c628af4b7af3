// Notes and held tones through the onset rules: a held tone of any waveform is one note, however spiky
// its detector level; a plucked note is one note at its start; and where the rules never re-fired, the
// level test beside them changes no bit. The reference rule alone (onsetMarginDb at -infinity) is what
// they are held against.
#include "Engine.h"
#include "engine_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using quib::Engine;
using quib::signals::Wave;

constexpr double referenceRuleOnly = -std::numeric_limits<double>::infinity();

struct HeldTone
{
    Wave wave;
    double hz, fs, peakDb, weight;
    bool stereo; // the right channel another waveform of the same pitch, 4 dB down, at another phase
};

void PrintTo (const HeldTone& c, std::ostream* os)
{
    *os << quib::signals::waveName (c.wave) << " " << c.hz << " Hz " << c.peakDb << " dBFS weight "
        << c.weight << " at " << c.fs << " Hz" << (c.stereo ? " stereo" : " mono");
}

struct HeldResult
{
    int onsets = 0;
    int lookWindowsOpenedLate = 0; // after the first 100 ms
    double largestStepDb = 0.0;    // between neighbouring windows after 1.5 s, settling taken out
};

// Plays seconds of the tone in windows of whole periods (at least 100 ms). Each window's output level is
// taken less the makeup and loudness correction that were in force, so that their slow settling after
// the start is not counted as a pump.
HeldResult playHeld (const HeldTone& c, double seconds, double margin = Engine{}.onsetMarginDb)
{
    Engine e;
    e.onsetMarginDb = margin;
    e.setNoiseSeed (5);
    e.setWeightTarget (c.weight);
    e.prepare (c.fs);

    const int n = static_cast<int> (seconds * c.fs);
    const double peak = std::pow (10.0, c.peakDb / 20.0);
    const auto held = [] (double) { return 1.0; };
    auto left = quib::signals::synthTone (c.wave, c.fs, c.hz, peak, n, 0.1, held);
    const auto otherWave =
        static_cast<Wave> ((static_cast<int> (c.wave) + 1) % static_cast<int> (Wave::count));
    auto right =
        c.stereo ? quib::signals::synthTone (otherWave, c.fs, c.hz, peak * 0.63, n, 0.37, held) : left;

    const double period = c.fs / c.hz;
    const int window = static_cast<int> (std::lround (std::ceil (0.1 * c.fs / period) * period));
    constexpr int pieces = 8; // where the makeup and correction are read within a window
    HeldResult r;
    std::int64_t lookEnd = e.lookWindowEnd;
    double previousDb = NAN;
    for (int start = 0; start + window <= n; start += window)
    {
        double settlingDb = 0.0;
        for (int p = 0; p < pieces; ++p)
        {
            const int from = start + window * p / pieces, to = start + window * (p + 1) / pieces;
            float* ch[2] = {left.data() + from, right.data() + from};
            e.process (ch, c.stereo ? 2 : 1, to - from, nullptr);
            settlingDb += (e.makeupGainDb + e.partMatchDb) * (to - from) / window;
            if (e.lookWindowEnd != lookEnd && to > static_cast<int> (0.1 * c.fs))
                ++r.lookWindowsOpenedLate;
            lookEnd = e.lookWindowEnd;
        }
        double sum = 0.0;
        for (int j = start; j < start + window; ++j)
            sum += static_cast<double> (left[static_cast<size_t> (j)]) * left[static_cast<size_t> (j)] +
                   (c.stereo ? static_cast<double> (right[static_cast<size_t> (j)]) *
                                   right[static_cast<size_t> (j)]
                             : 0.0);
        const double levelDb = 10.0 * std::log10 (sum / window + 1e-30) - settlingDb;
        if (start >= static_cast<int> (1.5 * c.fs))
        {
            if (!std::isnan (previousDb))
                r.largestStepDb = std::max (r.largestStepDb, std::fabs (levelDb - previousDb));
            previousDb = levelDb;
        }
    }
    r.onsets = e.onsetCount;
    return r;
}

// Every waveform at 25 to 400 Hz, the rates, levels, weights and channel layouts taken in turn so that
// each waveform meets most of them and each pitch all of them.
std::vector<HeldTone> heldTones()
{
    const double pitches[] = {25.0, 30.0, 41.2, 55.0, 65.0, 110.0, 400.0};
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const double levels[] = {-40.0, -24.0, -12.0, 0.0, 6.0};
    const double weights[] = {0.0, 30.0, 60.0, 100.0};
    std::vector<HeldTone> cases;
    int i = 0;
    for (int turn = 0; turn < 2; ++turn)
        for (int w = 0; w < static_cast<int> (Wave::count); ++w)
            for (double hz : pitches)
            {
                cases.push_back ({static_cast<Wave> (w), hz, rates[i % 5], levels[(i / 5 + turn) % 5],
                                  weights[(i + turn) % 4], (i / 3) % 2 == 1});
                ++i;
            }
    return cases;
}

class EngineHeldTone : public ::testing::TestWithParam<HeldTone>
{
};

TEST_P (EngineHeldTone, IsOneNoteAndDoesNotPump)
{
    const auto r = playHeld (GetParam(), 2.6);
    EXPECT_LE (r.onsets, 1); // its start, if it rises far enough above the floor
    EXPECT_EQ (r.lookWindowsOpenedLate, 0);
    EXPECT_LE (r.largestStepDb, 0.3);
}

INSTANTIATE_TEST_SUITE_P (Tones, EngineHeldTone, ::testing::ValuesIn (heldTones()),
                          [] (const auto& info)
                          {
                              const auto& c = info.param;
                              std::string name = std::string (quib::signals::waveName (c.wave)) + "_" +
                                                 std::to_string (static_cast<int> (c.hz * 10)) + "dHz_" +
                                                 std::to_string (static_cast<int> (c.fs)) + "_" +
                                                 (c.peakDb < 0 ? "m" : "p") +
                                                 std::to_string (static_cast<int> (std::fabs (c.peakDb))) +
                                                 "dB_w" + std::to_string (static_cast<int> (c.weight)) +
                                                 (c.stereo ? "_stereo" : "_mono") + "_" +
                                                 std::to_string (info.index);
                              return name;
                          });

// The fault the table guards against, as a user met it: a held 55 Hz saw at -12 dBFS, weight 100. The
// reference rule alone re-fires every few periods and the level pumps; with the level test it is one note.
TEST (EngineHeldToneFault, TheReferenceRuleAloneReFiresOnAHeldLowSaw)
{
    const HeldTone saw{Wave::sawUp, 55.0, 48000.0, -12.0, 100.0, false};
    const auto before = playHeld (saw, 3.0, referenceRuleOnly);
    EXPECT_GT (before.onsets, 10);
    EXPECT_GT (before.lookWindowsOpenedLate, 10);
    EXPECT_GT (before.largestStepDb, 1.0);

    const auto after = playHeld (saw, 3.0);
    EXPECT_EQ (after.onsets, 1);
    EXPECT_EQ (after.lookWindowsOpenedLate, 0);
    EXPECT_LT (after.largestStepDb, 0.1);
}

// Plucked notes: one every 0.37 s, decaying 30 dB/s after a 2 ms attack.
struct Plucked
{
    Wave wave;
    double hz, fs, peakDb, weight;
};

void PrintTo (const Plucked& c, std::ostream* os)
{
    *os << quib::signals::waveName (c.wave) << " " << c.hz << " Hz " << c.peakDb << " dBFS weight "
        << c.weight << " at " << c.fs << " Hz";
}

constexpr int pluckedNotes = 8;
constexpr double pluckSeconds = 0.37;

std::vector<float> plucks (const Plucked& c)
{
    const int noteLength = static_cast<int> (std::lround (pluckSeconds * c.fs));
    const auto envelope = [] (double t)
    {
        const double inNote = std::fmod (t, pluckSeconds);
        return std::min (inNote / 0.002, 1.0) * std::pow (10.0, -30.0 * inNote / 20.0);
    };
    // Notes of whole samples, so that each starts where the test expects it.
    std::vector<float> out;
    for (int note = 0; note < pluckedNotes; ++note)
    {
        const auto one = quib::signals::synthTone (c.wave, c.fs, c.hz, std::pow (10.0, c.peakDb / 20.0),
                                                   noteLength, 0.1 * note, envelope);
        out.insert (out.end(), one.begin(), one.end());
    }
    return out;
}

std::vector<Plucked> pluckedCases()
{
    const double pitches[] = {41.2, 55.0, 73.4, 110.0};
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const double levels[] = {-24.0, -12.0, -6.0, 0.0};
    const double weights[] = {0.0, 30.0, 60.0, 100.0};
    std::vector<Plucked> cases;
    int i = 0;
    for (int w = 0; w < static_cast<int> (Wave::count); ++w)
        for (double hz : pitches)
        {
            cases.push_back (
                {static_cast<Wave> (w), hz, rates[i % 5], levels[(i / 3) % 4], weights[(i / 2) % 4]});
            ++i;
        }
    return cases;
}

class EnginePlucked : public ::testing::TestWithParam<Plucked>
{
};

TEST_P (EnginePlucked, EachNoteIsOneOnsetAtItsStart)
{
    const Plucked& c = GetParam();
    auto signal = plucks (c);
    Engine e;
    e.setWeightTarget (c.weight);
    e.prepare (c.fs);
    const int noteLength = static_cast<int> (signal.size()) / pluckedNotes;

    // Blocks shorter than the 50 ms spacing, so that each block holds at most one onset.
    std::vector<std::int64_t> onsets;
    const int block = static_cast<int> (0.01 * c.fs);
    for (int start = 0; start < static_cast<int> (signal.size()); start += block)
    {
        const int count = std::min (block, static_cast<int> (signal.size()) - start);
        float* ch[2] = {signal.data() + start, signal.data() + start};
        const auto before = e.onsetCount;
        e.process (ch, 1, count, nullptr);
        if (e.onsetCount != before)
            onsets.push_back (e.mainOnsetAt);
    }
    ASSERT_EQ (onsets.size(), static_cast<size_t> (pluckedNotes));
    for (int note = 0; note < pluckedNotes; ++note)
    {
        // Within a period and 5 ms of the note reaching the main detector: a note starting low in its
        // cycle reaches its height at its first edge or crest.
        const std::int64_t arrives = static_cast<std::int64_t> (note) * noteLength + e.latencySamples;
        EXPECT_GE (onsets[static_cast<size_t> (note)], arrives) << "note " << note;
        EXPECT_LT (onsets[static_cast<size_t> (note)],
                   arrives + static_cast<std::int64_t> (c.fs / c.hz + 0.005 * c.fs))
            << "note " << note;
    }
}

INSTANTIATE_TEST_SUITE_P (Notes, EnginePlucked, ::testing::ValuesIn (pluckedCases()),
                          [] (const auto& info)
                          {
                              const auto& c = info.param;
                              return std::string (quib::signals::waveName (c.wave)) + "_" +
                                     std::to_string (static_cast<int> (c.hz * 10)) + "dHz_" +
                                     std::to_string (static_cast<int> (c.fs)) + "_w" +
                                     std::to_string (static_cast<int> (c.weight));
                          });

// Programs in which the reference rule never re-fired on a held spike: a bass line, a kick program,
// slides between notes and plucked sines. The level test leaves every output bit and onset as it was.
TEST (EngineOnsetIdentity, ProgramsWithoutHeldSpikesAreBitIdenticalToTheReferenceRule)
{
    const auto kicks = [] (double fs)
    {
        const int noteLength = static_cast<int> (0.5 * fs);
        const double levels[] = {1.0, 0.5, 0.8, 0.3, 0.9, 0.6};
        std::vector<float> out (static_cast<size_t> (2 * fs));
        double phase = 0.0;
        for (size_t j = 0; j < out.size(); ++j)
        {
            const int note = static_cast<int> (j) / noteLength;
            const double t = (static_cast<int> (j) % noteLength) / fs;
            phase =
                t == 0.0 ? 0.0 : phase + quib::signals::twoPi * (45.0 + 105.0 * std::exp (-t / 0.03)) / fs;
            out[j] = static_cast<float> (0.8 * levels[note % 6] * std::exp (-t / 0.12) * std::sin (phase));
        }
        return out;
    };
    const auto slides = [] (double fs)
    {
        const double pitches[] = {41.2, 55.0, 82.4, 49.0, 61.7, 36.7, 73.4, 98.0};
        std::vector<float> out (static_cast<size_t> (2 * fs));
        double phase = 0.0;
        for (size_t j = 0; j < out.size(); ++j)
        {
            const double t = static_cast<double> (j) / fs;
            const int note = static_cast<int> (t / 0.4);
            const double within = std::fmod (t, 0.4) / 0.4;
            const double from = pitches[note % 8], to = pitches[(note + 1) % 8];
            const double hz = within < 0.7 ? from : from + (to - from) * (within - 0.7) / 0.3;
            phase += quib::signals::twoPi * hz / fs;
            out[j] = static_cast<float> (
                0.5 *
                (std::sin (phase) + 0.4 * std::sin (2.0 * phase + 0.3) + 0.2 * std::sin (3.0 * phase + 1.0)) /
                1.4);
        }
        return out;
    };

    const double rates[] = {8000.0, 22050.0, 48000.0, 96000.0, 192000.0};
    const double weights[] = {0.0, 100.0};
    for (double fs : rates)
        for (double weight : weights)
        {
            struct Program
            {
                const char* name;
                std::vector<float> left, right;
            };
            const Program programs[] = {
                {"bass line", quib::signals::bassLine (fs, 2.0, 0.5, 0.25),
                 quib::signals::bassLine (fs, 2.0, 0.35, 0.325)},
                {"kicks", kicks (fs), kicks (fs)},
                {"slides", slides (fs), slides (fs)},
                {"plucked sines", plucks ({Wave::sine, 55.0, fs, -6.0, weight}),
                 plucks ({Wave::sine, 41.2, fs, -9.0, weight})},
            };
            for (const auto& p : programs)
            {
                Engine withTest, reference;
                reference.onsetMarginDb = referenceRuleOnly;
                const auto a = quib::signals::runStereo (
                    (withTest.setWeightTarget (weight), withTest.prepare (fs), withTest), p.left, p.right,
                    480);
                const auto b = quib::signals::runStereo (
                    (reference.setWeightTarget (weight), reference.prepare (fs), reference), p.left, p.right,
                    480);
                const auto label = std::string (p.name) + " at " + std::to_string (fs) + " Hz, weight " +
                                   std::to_string (weight);
                EXPECT_GT (withTest.onsetCount, 0) << label;
                EXPECT_EQ (withTest.onsetCount, reference.onsetCount) << label;
                EXPECT_EQ (std::memcmp (a.left.data(), b.left.data(), a.left.size() * sizeof (float)), 0)
                    << label;
                EXPECT_EQ (std::memcmp (a.right.data(), b.right.data(), a.right.size() * sizeof (float)), 0)
                    << label;
                EXPECT_EQ (a.inOnsetWindow, b.inOnsetWindow) << label;
            }
        }
}

} // namespace
