// Writes the seed corpora of the fuzz targets: state blocks saved by real processors after real work,
// and a few block programs (FuzzProgram.h). Run once by hand when the state format changes:
//   quib_fuzz_seeds tests/fuzz/corpus/state tests/fuzz/corpus/process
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
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <state folder> <process folder>\n", argv[0]);
        return 2;
    }
    quibfuzz::initialiseJuce();
    const std::string states = argv[1], programs = argv[2];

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
    return 0;
}
