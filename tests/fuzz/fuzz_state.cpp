// Fuzz target: any bytes handed to setStateInformation, as a host hands back whatever it stored.
// A refused block changes nothing. Whatever is restored, the processor must then save a whole state
// block that reads back; a second processor that loads that block must end up with the same weight,
// seed and learned values; and after a processed block the learned values it saves must lie in the
// engine's ranges, with finite output.
#include "FuzzSupport.h"
#include "StateBlock.h"

#include <cstdint>
#include <cstring>

namespace
{
using quibfuzz::check;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

uint32_t readLE32 (const juce::MemoryBlock& block, size_t offset)
{
    const auto* b = static_cast<const uint8_t*> (block.getData()) + offset;
    return uint32_t (b[0]) | uint32_t (b[1]) << 8 | uint32_t (b[2]) << 16 | uint32_t (b[3]) << 24;
}

// A whole block: magic, length, XML text with the STATE root and a noise seed, a closing zero.
std::unique_ptr<juce::XmlElement> checkBlock (const juce::MemoryBlock& block)
{
    check (block.getSize() > 9, "saved block too short", static_cast<double> (block.getSize()));
    check (readLE32 (block, 0) == 0x21324356u, "magic number");
    const auto length = readLE32 (block, 4);
    check (block.getSize() == 8u + length + 1u, "length field", length);
    check (static_cast<const char*> (block.getData())[8 + length] == 0, "closing zero");
    auto xml = quib::readStateBlock (block.getData(), static_cast<int> (block.getSize()));
    check (xml != nullptr, "saved block does not read back");
    check (xml->hasTagName ("STATE"), "saved root is not STATE");
    check (xml->hasAttribute ("noiseSeed"), "saved block has no noise seed");
    return xml;
}

bool near (double a, double b)
{
    if (a == b || (std::isnan (a) && std::isnan (b)))
        return true;
    // Saved numbers carry about 16 significant digits, so a double may come back a few steps off.
    return std::abs (a - b) <= 1e-12 * std::max (std::abs (a), std::abs (b));
}

void checkSameRestore (QuibProcessor& a, QuibProcessor& b)
{
    check (a.noiseSeedRequested.load() == b.noiseSeedRequested.load(), "seed differs after a round trip");
    check (std::abs (a.weightParam->load() - b.weightParam->load()) <= 1e-3f,
           "weight differs after a round trip", b.weightParam->load());
    check (a.restorePending.load() == b.restorePending.load(), "restore pending differs after a round trip");
    check (near (a.publishedPartLevelDb.load(), b.publishedPartLevelDb.load()),
           "partLevelDb differs after a round trip", b.publishedPartLevelDb.load());
    check (near (a.publishedPartSeconds.load(), b.publishedPartSeconds.load()),
           "partSeconds differs after a round trip", b.publishedPartSeconds.load());
    check (near (a.publishedPartMatchDb.load(), b.publishedPartMatchDb.load()),
           "partMatchDb differs after a round trip", b.publishedPartMatchDb.load());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    quibfuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    QuibProcessor processor;
    juce::MemoryBlock fresh;
    processor.getStateInformation (fresh);
    processor.setStateInformation (data, static_cast<int> (size));
    if (!processor.lastStateRestored())
    {
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        check (after == fresh, "a refused block changed the state");
    }
    const auto weight = processor.weightParam->load();
    check (weight >= 0.0f && weight <= 100.0f, "restored weight", weight);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    checkBlock (saved);

    QuibProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    checkSameRestore (processor, reloaded);

    // The audio thread takes the restore at its next block; what the engine keeps must be sane.
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int j = 0; j < blockSize; ++j)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, j, 0.25f * std::sin (0.02f * static_cast<float> (j)));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    check (!processor.restorePending.load(), "the block did not take the restore");
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < blockSize; ++j)
            check (std::isfinite (buffer.getSample (c, j)), "non-finite output", buffer.getSample (c, j));
    quibfuzz::checkMeters (processor);

    saved.reset();
    processor.getStateInformation (saved);
    const auto xml = checkBlock (saved);
    if (xml->hasAttribute ("partSeconds"))
    {
        const auto seconds = xml->getDoubleAttribute ("partSeconds");
        check (seconds > 0.0 && seconds <= 10.0, "learned seconds out of range", seconds);
        const auto level = xml->getDoubleAttribute ("partLevelDb");
        check (level >= -80.0 && level <= 6.0, "learned level out of range", level);
        const auto match = xml->getDoubleAttribute ("partMatchDb");
        check (match >= -10.0 && match <= 10.0, "loudness correction out of range", match);
    }
    return 0;
}
