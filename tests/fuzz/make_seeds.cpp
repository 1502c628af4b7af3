// Writes the seed corpora of the fuzz targets: state blocks saved by real processors after real work,
// a few block programs (FuzzProgram.h) and a few programs for the engine against its plain twin (the
// format in fuzz_engine_twin.cpp). Run once by hand when the state format changes:
//   quib_fuzz_seeds tests/fuzz/corpus/state tests/fuzz/corpus/process tests/fuzz/corpus/engine_twin
#include "FuzzProgram.h"
#include "FuzzSupport.h"
#include "ProcessorFixture.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace
{
void write (const std::string& path, const void* data, size_t size)
{
    std::ofstream (path, std::ios::binary)
        .write (static_cast<const char*> (data), static_cast<std::streamsize> (size));
    std::printf ("%s: %zu bytes\n", path.c_str(), size);
}

void writeState (const std::string& folder, const std::string& name, QuibProcessor& processor)
{
    const auto block = quibtest::saveState (processor);
    write (folder + "/" + name + ".bin", block.getData(), block.getSize());
}

// Plays `seconds` of the bass test program at `gain` through a processor with the given buses.
std::unique_ptr<QuibProcessor> learned (bool mono, double rate, float weight, double seconds, float gain)
{
    auto processor = std::make_unique<QuibProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (rate, 512);
    processor->prepareToPlay (rate, 512);
    quibtest::setWeight (*processor, weight);

    juce::AudioBuffer<float> buffer (mono ? 1 : 2, 512);
    juce::MidiBuffer midi;
    for (int64_t at = 0; at < static_cast<int64_t> (seconds * rate); at += 512)
    {
        quibtest::fillBass (buffer, at, rate);
        buffer.applyGain (gain);
        processor->processBlock (buffer, midi);
    }
    return processor;
}

std::vector<float> cycle (int length, float amplitude)
{
    std::vector<float> values;
    for (int i = 0; i < length; ++i)
        values.push_back (amplitude * std::sin (2.0f * juce::MathConstants<float>::pi *
                                                static_cast<float> (i) / static_cast<float> (length)));
    return values;
}

void writeProgram (const std::string& folder, const std::string& name, const quibfuzz::ProgramWriter& program)
{
    write (folder + "/" + name + ".bin", program.bytes.data(), program.bytes.size());
}

// A program for the engine against its plain twin, in the byte form fuzz_engine_twin.cpp reads.
struct TwinProgram
{
    enum Shape : uint8_t
    {
        square,
        saw,
        narrowPulse,
        sineWithClicks,
        noiseBursts,
        dcSteps,
        silence
    };
    std::vector<uint8_t> bytes;

    TwinProgram (bool mono, uint8_t rate, uint8_t weight)
        : bytes{static_cast<uint8_t> (mono ? 1 : 0), rate, weight}
    {
    }
    void restore (uint8_t level, uint8_t seconds, uint8_t match)
    {
        bytes[0] |= 2;
        bytes.insert (bytes.begin() + 3, {level, seconds, match});
    }
    void u16 (int v)
    {
        bytes.push_back (static_cast<uint8_t> (v));
        bytes.push_back (static_cast<uint8_t> (v >> 8));
    }
    // Pitch byte b gives 20 * 100^(b / 255) Hz, peak byte b up to 240 gives -40 + 58 b / 240 dBFS.
    void segment (uint8_t channels, Shape shape, uint8_t pitch, uint8_t peak, int length)
    {
        bytes.insert (bytes.end(), {0, channels, shape, pitch, peak});
        u16 (length);
    }
    void weight (double target)
    {
        bytes.push_back (1);
        u16 (static_cast<int> (target * 100.0));
    }
    void blockSize (int size)
    {
        bytes.push_back (2);
        u16 (size - 1);
    }
    void samples (const std::vector<float>& values) // within +-8
    {
        bytes.push_back (3);
        bytes.push_back (static_cast<uint8_t> (values.size()));
        for (float v : values)
            u16 (static_cast<int16_t> (std::lround (v * 4096.0f)));
    }
    void save (const std::string& folder, const std::string& name) const
    {
        write (folder + "/" + name + ".bin", bytes.data(), bytes.size());
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <state folder> <process folder> <engine twin folder>\n", argv[0]);
        return 2;
    }
    quibfuzz::initialiseJuce();
    const std::string states = argv[1], programs = argv[2], twinPrograms = argv[3];

    QuibProcessor fresh;
    writeState (states, "fresh", fresh);
    writeState (states, "learned-stereo-48k-w55", *learned (false, 48000.0, 55.0f, 3.0, 1.0f));
    writeState (states, "learned-mono-96k-w100", *learned (true, 96000.0, 100.0f, 12.0, 1.0f));
    writeState (states, "learned-quiet-44k-w12.3", *learned (false, 44100.0, 12.3f, 2.0, 0.05f));

    // A session loaded from a block with a seed above 2^63 and weight 0, then saved again.
    auto reloaded = learned (false, 48000.0, 0.0f, 1.0, 1.0f);
    auto block = quibtest::saveState (*reloaded);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    xml->setAttribute ("noiseSeed", "18000000000000000000");
    block.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    QuibProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    writeState (states, "restored-high-seed-w0", restored);

    // A 110 Hz bass at 22050 Hz through weight changes.
    quibfuzz::ProgramWriter bass (false, 3);
    bass.weight (0.55f);
    for (int i = 0; i < 12; ++i)
    {
        bass.block (quibfuzz::opProcess, 512, cycle (200, 0.7f));
        if (i == 6)
            bass.weight (1.0f);
    }
    writeProgram (programs, "bass-22k-weights", bass);

    // Mono at 44100 Hz, bypassed blocks between processed ones, odd sizes.
    quibfuzz::ProgramWriter bypass (true, 0);
    for (int i = 0; i < 10; ++i)
        bypass.block (i % 3 == 2 ? quibfuzz::opBypass : quibfuzz::opProcess, 1 + 97 * i, cycle (150, 0.4f));
    writeProgram (programs, "mono-44k-bypass", bypass);

    // Extreme values at 8000 Hz, a restart at 96000 Hz, an empty block, silence.
    quibfuzz::ProgramWriter extreme (false, 5);
    const float inf = std::numeric_limits<float>::infinity();
    extreme.block (quibfuzz::opProcess, 400, {0.5f, std::nanf (""), 3.4e38f, -inf, 1e-40f, -0.5f});
    extreme.block (quibfuzz::opBypass, 64, {inf, 1.0f});
    extreme.prepare (2);
    extreme.weight (std::nanf (""));
    extreme.block (quibfuzz::opProcess, 0, {});
    extreme.block (quibfuzz::opProcess, 4096, {});
    extreme.weight (-3.0f);
    extreme.block (quibfuzz::opProcess, 1000, cycle (255, 1.0f));
    writeProgram (programs, "extremes-8k-96k", extreme);

    // Hard-edged bass with the weight up: a 55 Hz saw at -6 dBFS, weight 85, at 44100 Hz.
    TwinProgram saw (false, 5, 85);
    saw.segment (0, TwinProgram::saw, 56, 141, 4096);
    saw.save (twinPrograms, "saw-55-w85-44k");

    // A 41 Hz square at -3 dBFS, weight 100, mono at 96 kHz in blocks of 300.
    TwinProgram square (true, 8, 100);
    square.blockSize (300);
    square.segment (0, TwinProgram::square, 49, 153, 4096);
    square.save (twinPrograms, "square-41-w100-mono-96k");

    // A 1 kHz square at 0 dBFS at 48 kHz, the weight going from 30 to 100 in the first block.
    TwinProgram ramp (false, 6, 30);
    ramp.weight (100.0);
    ramp.blockSize (4096);
    ramp.segment (0, TwinProgram::square, 163, 166, 4096);
    ramp.save (twinPrograms, "square-1k-w30-to-100-48k");

    // A restored session at 22050 Hz: different segments per channel, clicks, a DC step, silence,
    // weights and block sizes changing on the way.
    TwinProgram mixed (false, 3, 40);
    mixed.restore (160, 100, 150);
    mixed.blockSize (77);
    mixed.segment (1, TwinProgram::narrowPulse, 70, 188, 900);
    mixed.segment (2, TwinProgram::noiseBursts, 0, 113, 900);
    mixed.weight (0.0);
    mixed.segment (0, TwinProgram::sineWithClicks, 30, 132, 700);
    mixed.blockSize (1000);
    mixed.samples ({0.0f, 4.0f, -4.0f, 7.9f, 7.9f, -7.9f, 0.0f, 1e-4f, -1e-4f, 0.5f});
    mixed.weight (100.0);
    mixed.segment (0, TwinProgram::dcSteps, 0, 169, 800);
    mixed.segment (0, TwinProgram::silence, 0, 0, 300);
    mixed.segment (0, TwinProgram::saw, 90, 216, 600);
    mixed.save (twinPrograms, "mixed-restored-22k");

    // Clicks and noise at the lowest rate, and at an uncommon one, about 37 kHz.
    TwinProgram low (false, 0, 70);
    low.segment (0, TwinProgram::sineWithClicks, 60, 179, 2000);
    low.segment (0, TwinProgram::noiseBursts, 0, 198, 2000);
    low.save (twinPrograms, "clicks-noise-8k");
    TwinProgram odd (true, 128, 55);
    odd.blockSize (1);
    odd.segment (0, TwinProgram::saw, 20, 188, 300);
    odd.blockSize (4096);
    odd.segment (0, TwinProgram::narrowPulse, 20, 202, 3000);
    odd.save (twinPrograms, "saw-pulse-37k-mono");

    // Levels far beyond full scale, up to the largest float, as an upstream plug-in blowing up gives them.
    TwinProgram loud (false, 6, 100);
    loud.segment (1, TwinProgram::saw, 56, 244, 1500);
    loud.segment (2, TwinProgram::sineWithClicks, 40, 250, 1500);
    loud.segment (0, TwinProgram::noiseBursts, 0, 255, 1000);
    loud.segment (0, TwinProgram::square, 49, 150, 1500);
    loud.save (twinPrograms, "extreme-levels-48k");
    return 0;
}
