// Fuzz target: the engine against its plain twin (engine_twin.h). The bytes describe a program of
// signal segments, levels, weight targets, block sizes and a rate of 8 kHz or more; both engines play it,
// and a difference beyond the differential test's tolerance is a finding.
//
//   byte 0      set-up: bit 0 set for mono, bit 1 set for a restored session (three more bytes follow:
//               level -80..6 dB, seconds 0..10, correction -10..10 dB, each a byte across its range)
//   byte 1      the rate: below 10 a common rate (commonRates), otherwise 8 kHz to 192 kHz logarithmically
//   byte 2      the weight before prepare, modulo 101
//   then commands, each one opcode byte (taken modulo 4) and its operands, all little-endian:
//     segment   1 byte channels (bit 0 left, bit 1 right, neither both), 1 byte shape (modulo 7),
//               1 byte pitch (20 Hz to 2 kHz), 1 byte peak (up to 240: -40 to +18 dBFS; beyond, 50 dB
//               more a step, up to the largest float), 2 bytes length
//     weight    2 bytes: the target (modulo 10001, in hundredths), set at the next block from here on
//     block     2 bytes: the block size from here on (modulo 4096, plus 1)
//     samples   1 byte n, then n 16-bit values, +-8 at full range, on both channels
//   A command cut short by the end of the bytes is dropped; the program ends at maxFrames.
#include "FuzzProgram.h"
#include "engine_twin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int maxFrames = 4096;
const double commonRates[10] = {8000.0,  11025.0, 16000.0, 22050.0, 32000.0,
                                44100.0, 48000.0, 88200.0, 96000.0, 192000.0};

// Where the blocks change: a new size or a weight target from a sample position on.
struct Event
{
    size_t at;
    int blockSize;
    double weight;
};

quib::twin::Program read (const uint8_t* data, size_t size)
{
    quibfuzz::ByteReader in{data, size};
    quib::twin::Program p;
    const auto setup = in.byte();
    const auto rate = in.byte();
    p.sampleRate = rate < 10 ? commonRates[rate] : 8000.0 * std::pow (24.0, (rate - 10) / 245.0);
    p.numChannels = (setup & 1) != 0 ? 1 : 2;
    p.weight = in.byte() % 101;
    if ((setup & 2) != 0 && in.has (3))
    {
        p.restore = true;
        p.restoreLevelDb = -80.0 + in.byte() * (86.0 / 255.0);
        p.restoreSeconds = in.byte() * (10.0 / 255.0);
        p.restoreMatchDb = -10.0 + in.byte() * (20.0 / 255.0);
    }

    quib::signals::TestRandom random (setup);
    std::vector<Event> events{{0, 512, -1.0}};
    auto& left = p.input[0];
    auto& right = p.input[1];
    const auto end = [&] { return std::max (left.size(), right.size()); };
    while (in.has (1) && end() < maxFrames)
    {
        const int op = in.byte() % 4;
        if (op == 0 && in.has (6))
        {
            const int channels = in.byte() % 4;
            const auto shape = static_cast<quib::twin::Shape> (in.byte() % 7);
            const double hz = 20.0 * std::pow (100.0, in.byte() / 255.0);
            const auto level = in.byte();
            const double peakDb = level <= 240 ? -40.0 + level * (58.0 / 240.0) : 18.0 + (level - 240) * 50.0;
            const double peak = std::min (std::pow (10.0, peakDb / 20.0), 3.4e38);
            const int length = std::min<int> (in.u16(), maxFrames);
            for (int k = 0; k < 2; ++k)
                if (channels == 0 || (channels & (1 << k)) != 0)
                    quib::twin::appendSegment (p.input[k], shape, p.sampleRate, hz, peak, length, random);
        }
        else if (op == 1 && in.has (2))
        {
            events.push_back ({end(), events.back().blockSize, (in.u16() % 10001) * 0.01});
        }
        else if (op == 2 && in.has (2))
        {
            events.push_back ({end(), in.u16() % 4096 + 1, -1.0});
        }
        else if (op == 3 && in.has (1))
        {
            const size_t n = in.byte();
            if (!in.has (2 * n))
                break;
            left.resize (end(), 0.0f);
            right.resize (end(), 0.0f);
            for (size_t i = 0; i < n; ++i)
            {
                const auto v = static_cast<float> (static_cast<int16_t> (in.u16()) * (8.0 / 32768.0));
                left.push_back (v);
                right.push_back (v);
            }
        }
        else
        {
            break;
        }
    }

    const size_t n = std::min<size_t> (end(), maxFrames);
    left.resize (n, 0.0f);
    right.resize (n, 0.0f);
    if (p.numChannels == 1)
        right.clear();

    // Blocks of the size in force, cut where a weight target comes.
    size_t at = 0, next = 0;
    int blockSize = 512;
    while (at < n)
    {
        double weight = -1.0;
        while (next < events.size() && events[next].at <= at)
        {
            blockSize = events[next].blockSize;
            if (events[next].weight >= 0.0)
                weight = events[next].weight;
            ++next;
        }
        size_t length = std::min (static_cast<size_t> (blockSize), n - at);
        if (next < events.size())
            length = std::min (length, events[next].at - at);
        p.blocks.push_back ({static_cast<int> (length), weight});
        at += length;
    }
    return p;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const auto program = read (data, size);
    const auto engine = quib::twin::runEngine (program);
    const auto plain = quib::twin::runPlainEngine (program);
    const auto difference = quib::twin::firstDifference (program, engine, plain);
    if (!difference.empty())
    {
        std::fprintf (stderr, "engine and plain twin differ at %.9g Hz: %s\n", program.sampleRate,
                      difference.c_str());
        std::abort();
    }
    return 0;
}
