// The engine against its plain twin (engine_twin.h) over a table of hard signals: squares, saws, narrow
// pulses, clicks, noise bursts, DC steps and silence at -24 to +12 dBFS; held saws, pulses and squares
// at 25 to 60 Hz; steady weights and ramps between 0 and 100 landing in the first block or mid-run;
// mono and stereo with different channels; 22.05 to 192 kHz; random block sizes. Every fast path of the
// engine must give what the formulas give.
#include "engine_twin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using quib::twin::Program;
using quib::twin::Shape;

struct Weights
{
    const char* name;
    double before, firstBlock, midRun; // targets; below 0: none
};

const Weights weightSchemes[] = {
    {"w0", 0.0, -1.0, -1.0},
    {"w40", 40.0, -1.0, -1.0},
    {"w70", 70.0, -1.0, -1.0},
    {"w85", 85.0, -1.0, -1.0},
    {"w100", 100.0, -1.0, -1.0},
    {"w0to100first", 0.0, 100.0, -1.0},
    {"w100to0first", 100.0, 0.0, -1.0},
    {"w0to100mid", 0.0, -1.0, 100.0},
    {"w100to0mid", 100.0, -1.0, 0.0},
};

struct Case
{
    std::string name;
    Program program;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Cuts the input into random blocks, with the weight targets of the scheme.
void cutIntoBlocks (Program& p, const Weights& w, quib::signals::TestRandom& random)
{
    const int n = static_cast<int> (p.input[0].size());
    bool midSet = false;
    for (int at = 0; at < n;)
    {
        Program::Block block;
        block.length = std::min (random.between (1, 2048), n - at);
        if (at == 0)
            block.weight = w.firstBlock;
        if (!midSet && w.midRun >= 0.0 && at >= n / 2)
        {
            block.weight = w.midRun;
            midSet = true;
        }
        p.blocks.push_back (block);
        at += block.length;
    }
}

std::vector<Case> makeCases()
{
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const double levelsDb[] = {-24.0, -18.0, -12.0, -6.0, -3.0, 0.0, 6.0, 12.0};
    const double pitches[] = {41.0, 55.0, 98.0, 220.0, 1000.0};
    constexpr double seconds = 1.2;

    std::vector<Case> cases;
    quib::signals::TestRandom random (2024);
    for (int s = 0; s < static_cast<int> (Shape::count); ++s)
        for (const auto& w : weightSchemes)
        {
            Case c;
            Program& p = c.program;
            const auto shape = static_cast<Shape> (s);
            p.sampleRate = rates[random.between (0, 4)];
            p.numChannels = (cases.size() % 2 == 0) ? 2 : 1;
            p.seed = random.next();
            p.weight = w.before;
            const int n = static_cast<int> (seconds * p.sampleRate);
            const double levelDb = levelsDb[random.between (0, 7)];
            const double hz = pitches[random.between (0, 4)];
            quib::twin::appendSegment (p.input[0], shape, p.sampleRate, hz, std::pow (10.0, levelDb / 20.0),
                                       n, random);
            c.name = std::string (quib::twin::shapeName (shape)) + "_" + w.name + "_" +
                     std::to_string (static_cast<int> (p.sampleRate)) + "Hz_" +
                     std::to_string (static_cast<int> (hz)) + "Hz_" + (levelDb < 0 ? "minus" : "plus") +
                     std::to_string (static_cast<int> (std::fabs (levelDb))) + "dB";
            if (p.numChannels == 2)
            {
                // Another shape, level and pitch on the right.
                const auto other = static_cast<Shape> ((s + 1 + random.between (0, 5)) % 7);
                quib::twin::appendSegment (p.input[1], other, p.sampleRate, pitches[random.between (0, 4)],
                                           std::pow (10.0, levelsDb[random.between (0, 7)] / 20.0), n,
                                           random);
                c.name += std::string ("_stereo_") + quib::twin::shapeName (other);
            }
            cutIntoBlocks (p, w, random);
            cases.push_back (std::move (c));
        }

    // Programs mixing short segments of every shape at every level, as a synth bass line might; every
    // other one in a restored session, where the loudness match measures from the start.
    for (const auto& w : weightSchemes)
    {
        Case c;
        Program& p = c.program;
        p.sampleRate = rates[random.between (0, 4)];
        p.numChannels = 2;
        p.seed = random.next();
        p.weight = w.before;
        p.restore = cases.size() % 2 == 0;
        p.restoreLevelDb = -12.0;
        p.restoreSeconds = 4.0;
        p.restoreMatchDb = 1.5;
        const int n = static_cast<int> (seconds * p.sampleRate);
        for (auto& channel : p.input)
            while (static_cast<int> (channel.size()) < n)
            {
                const auto shape = static_cast<Shape> (random.between (0, 6));
                const int length = std::min (random.between (1, static_cast<int> (0.2 * p.sampleRate)),
                                             n - static_cast<int> (channel.size()));
                quib::twin::appendSegment (channel, shape, p.sampleRate, pitches[random.between (0, 4)],
                                           std::pow (10.0, levelsDb[random.between (0, 7)] / 20.0), length,
                                           random);
            }
        c.name = std::string ("mixed_") + w.name + "_" + std::to_string (static_cast<int> (p.sampleRate)) +
                 "Hz" + (p.restore ? "_restored" : "");
        cutIntoBlocks (p, w, random);
        cases.push_back (std::move (c));
    }

    // Held low saws, pulses and squares, whose detector level spikes once a period and falls far between:
    // the onset rules' level test against the slice rings decides every onset here.
    quib::signals::TestRandom heldRandom (55);
    const double heldPitches[] = {25.0, 33.0, 41.2, 55.0, 60.0};
    const Shape heldShapes[] = {Shape::saw, Shape::narrowPulse, Shape::square};
    for (const Shape shape : heldShapes)
        for (const double hz : heldPitches)
        {
            Case c;
            Program& p = c.program;
            const auto& w = weightSchemes[heldRandom.between (0, 8)];
            p.sampleRate = rates[heldRandom.between (0, 4)];
            p.numChannels = heldRandom.between (1, 2);
            p.seed = heldRandom.next();
            p.weight = w.before;
            const int n = static_cast<int> (1.5 * p.sampleRate);
            const double levelDb = levelsDb[heldRandom.between (0, 7)];
            for (int k = 0; k < p.numChannels; ++k)
                quib::twin::appendSegment (p.input[k], shape, p.sampleRate, hz,
                                           std::pow (10.0, (levelDb - 3.0 * k) / 20.0), n, heldRandom);
            c.name = std::string ("held_") + quib::twin::shapeName (shape) + "_" +
                     std::to_string (static_cast<int> (hz)) + "Hz_" + w.name + "_" +
                     std::to_string (static_cast<int> (p.sampleRate)) + "Hz_" +
                     (levelDb < 0 ? "minus" : "plus") +
                     std::to_string (static_cast<int> (std::fabs (levelDb))) + "dB" +
                     (p.numChannels == 2 ? "_stereo" : "_mono");
            cutIntoBlocks (p, w, heldRandom);
            cases.push_back (std::move (c));
        }
    return cases;
}

class EngineTwin : public ::testing::TestWithParam<Case>
{
};

TEST_P (EngineTwin, AgreesWithThePlainFormulas)
{
    const Program& p = GetParam().program;
    const auto engine = quib::twin::runEngine (p);
    const auto plain = quib::twin::runPlainEngine (p);
    EXPECT_EQ (quib::twin::firstDifference (p, engine, plain), "");
}

INSTANTIATE_TEST_SUITE_P (HardSignals, EngineTwin, ::testing::ValuesIn (makeCases()),
                          [] (const auto& info) { return info.param.name; });

// Hard-edged bass with the weight up, as a musician plays it. The cell's fast start once lost the root
// on every edge here, peaking between +21 and +60 dBFS.
TEST (EngineTwinBass, HardEdgedBassStaysNearFullScaleAndMatchesThePlainFormulas)
{
    struct Bass
    {
        const char* name;
        Shape shape;
        double hz, levelDb, weightBefore, weightFirstBlock;
        int numChannels;
    };
    const Bass cases[] = {
        {"saw 55 Hz -6 dBFS weight 85", Shape::saw, 55.0, -6.0, 85.0, -1.0, 1},
        {"square 41 Hz -3 dBFS weight 100", Shape::square, 41.0, -3.0, 100.0, -1.0, 2},
        {"square 1 kHz 0 dBFS weight 30 to 100", Shape::square, 1000.0, 0.0, 30.0, 100.0, 2},
    };
    for (const auto& c : cases)
    {
        Program p;
        p.sampleRate = 44100.0;
        p.numChannels = c.numChannels;
        p.weight = c.weightBefore;
        quib::signals::TestRandom random (7);
        const int n = 3 * 44100;
        for (int k = 0; k < c.numChannels; ++k)
            quib::twin::appendSegment (p.input[k], c.shape, p.sampleRate, c.hz,
                                       std::pow (10.0, c.levelDb / 20.0), n, random);
        for (int at = 0; at < n; at += 512)
            p.blocks.push_back ({std::min (512, n - at), at == 0 ? c.weightFirstBlock : -1.0});

        const auto engine = quib::twin::runEngine (p);
        float peak = 0.0f;
        for (int k = 0; k < c.numChannels; ++k)
            for (float v : engine.output[k])
                peak = std::max (peak, std::fabs (v));
        EXPECT_LT (peak, 2.0f) << c.name; // +6 dBFS
        EXPECT_GT (*std::max_element (engine.grDb.begin(), engine.grDb.end()), 6.0f) << c.name;
        EXPECT_EQ (quib::twin::firstDifference (p, engine, quib::twin::runPlainEngine (p)), "") << c.name;
    }
}

} // namespace
