#pragma once

// The byte form of what the block fuzz target plays into a processor, read by the target and written
// by the seed maker.
//
//   byte 0       set-up: bit 0 set for mono buses, bits 1-3 the sample rate (an index into sampleRates)
//   then commands, each one opcode byte (taken modulo 4) and its operands, all little-endian:
//     weight     4 bytes: a float handed to the parameter as its normalised value, whatever it is
//     process    2 bytes sample count (modulo 4097), 1 byte n, n floats: a block processed normally
//     bypass     the same operands: a block passed through while bypassed
//     prepare    1 byte: a new sample rate (index into sampleRates), as when a host restarts its device
//   A block plays its n values in turn (channel 1 starts seven values later); n = 0 is silence.
//   A command cut short by the end of the bytes is dropped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace quibfuzz
{
enum Opcode : uint8_t
{
    opWeight = 0,
    opProcess = 1,
    opBypass = 2,
    opPrepare = 3
};

// Rates hosts use, and ones they should not (0 and NaN fall back to 44100 Hz).
inline const double sampleRates[8] = {44100.0,  48000.0, 96000.0, 22050.0,
                                      192000.0, 8000.0,  0.0,     std::numeric_limits<double>::quiet_NaN()};

constexpr int maxBlockSamples = 4096;
// Bounds the work of one input, so that a run of many inputs stays short.
constexpr int maxSamplesPerInput = 4096;

struct ByteReader
{
    const uint8_t* data;
    size_t size, at = 0;

    bool has (size_t n) const { return size - at >= n; }
    uint8_t byte() { return data[at++]; }
    uint16_t u16()
    {
        const auto v = static_cast<uint16_t> (data[at] | data[at + 1] << 8);
        at += 2;
        return v;
    }
    float f32()
    {
        uint32_t bits = uint32_t (data[at]) | uint32_t (data[at + 1]) << 8 | uint32_t (data[at + 2]) << 16 |
                        uint32_t (data[at + 3]) << 24;
        at += 4;
        float value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }
};

struct ProgramWriter
{
    std::vector<uint8_t> bytes;

    explicit ProgramWriter (bool mono, int rateIndex)
    {
        bytes.push_back (static_cast<uint8_t> ((mono ? 1 : 0) | rateIndex << 1));
    }
    void f32 (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<uint8_t> (bits >> (8 * i)));
    }
    void weight (float normalised)
    {
        bytes.push_back (opWeight);
        f32 (normalised);
    }
    void block (Opcode op, int samples, const std::vector<float>& values)
    {
        bytes.push_back (op);
        bytes.push_back (static_cast<uint8_t> (samples));
        bytes.push_back (static_cast<uint8_t> (samples >> 8));
        bytes.push_back (static_cast<uint8_t> (values.size()));
        for (auto v : values)
            f32 (v);
    }
    void prepare (int rateIndex)
    {
        bytes.push_back (opPrepare);
        bytes.push_back (static_cast<uint8_t> (rateIndex));
    }
};
} // namespace quibfuzz
