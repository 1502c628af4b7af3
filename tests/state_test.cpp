/*
 * Tests how the processor saves and restores its state block: the framework's binary container
 * (magic number, little-endian text length, XML text, closing zero) holding a STATE root with the
 * noise seed, the weight parameter and the learned part values. The helpers build blocks, restore
 * them and read the seed, weight or saved text back. Restored part values wait in the processor's
 * pending fields until the next processBlock hands them to the engine. A save made before that
 * call writes the pending values back out. Bad or malformed blocks must leave the processor as it
 * was and never break later processing.
 */
#include <gtest/gtest.h>

#include "ProcessorFixture.h"

#include <cstdlib>
#include <cstring>
#include <random>

using quibtest::makeProcessor;
using quibtest::saveState;

namespace
{
// One empty MIDI buffer shared by every processBlock call, since none of these tests sends MIDI.
juce::MidiBuffer noMidi;

void restore (QuibProcessor& processor, const void* data, size_t size)
{
    processor.setStateInformation (data, static_cast<int> (size));
}

void restore (QuibProcessor& processor, const juce::MemoryBlock& block)
{
    restore (processor, block.getData(), block.getSize());
}

// Assembles four bytes, least significant first; the caller must ensure offset + 4 lies within the
// block. For example, the bytes 56 43 32 21 give 0x21324356, the magic number the fixture writes
// with writeInt.
uint32_t readLE32 (const juce::MemoryBlock& block, size_t offset)
{
    const auto* b = static_cast<const uint8_t*> (block.getData()) + offset;
    return uint32_t (b[0]) | uint32_t (b[1]) << 8 | uint32_t (b[2]) << 16 | uint32_t (b[3]) << 24;
}

// Puts text into the framework's container unchanged, so tests can hand the processor XML that a
// save would never produce.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    return quibtest::stateBlockAround (xmlText.toStdString());
}

uint64_t seedOf (QuibProcessor& processor)
{
    return processor.noiseSeedRequested.load();
}

float weightOf (QuibProcessor& processor)
{
    return processor.weightParam->load();
}

// The state a processor would save, as text: the tree plus what saving adds.
juce::String stateText (QuibProcessor& processor)
{
    // Skips the 4-byte magic and 4-byte length and decodes exactly the length the header states,
    // which excludes the closing zero.
    const auto block = saveState (processor);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                   static_cast<int> (readLE32 (block, 4)));
}
} // namespace

TEST (StateBlock, FreshProcessorBlockByteByByte)
{
    QuibProcessor processor;
    const auto block = saveState (processor);
    // Nine bytes would be a header and a closing zero with no text at all.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    const auto length = readLE32 (block, 4);
    // The stated length counts only the text, so the block is 8 header bytes, the text and one
    // zero byte.
    ASSERT_EQ (block.getSize(), 8u + length + 1u);
    EXPECT_EQ (bytes[8 + length], 0);

    const juce::String text =
        juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (length));
    EXPECT_FALSE (text.containsChar ('\n'));
    const auto seed = juce::String (seedOf (processor));
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE noiseSeed=\"" + seed +
                         "\"><PARAM id=\"weight\" value=\"30.0\"/></STATE>");
    EXPECT_FALSE (text.contains ("part"));
}

TEST (StateBlock, RoundTripReproducesWeightSeedAndLearnedValues)
{
    auto source = makeProcessor();
    quibtest::setWeight (*source, 72.5f);
    juce::AudioBuffer<float> buffer (2, 512);
    // 48000 × 12 samples in 512-sample blocks makes 1125 blocks, about twelve seconds of the bass
    // program.
    for (int64_t start = 0; start < 48000 * 12; start += 512)
    {
        quibtest::fillBass (buffer, start, 48000.0);
        source->processBlock (buffer, noMidi);
    }
    ASSERT_GT (source->engine.partSeconds, 0.0) << "twelve seconds of program must have been learned";
    const auto block = saveState (*source);

    auto target = makeProcessor();
    restore (*target, block);
    EXPECT_EQ (weightOf (*target), 72.5f);
    EXPECT_EQ (seedOf (*target), seedOf (*source));

    // A zero-sample block lets the target apply its pending restored values to the engine without
    // processing any audio, so the engine fields can be compared directly.
    juce::AudioBuffer<float> empty (2, 0);
    target->processBlock (empty, noMidi);
    EXPECT_DOUBLE_EQ (target->engine.partLevelDb, source->engine.partLevelDb);
    EXPECT_DOUBLE_EQ (target->engine.partSeconds, source->engine.partSeconds);
    // The source learned twelve seconds, so this bound shows that the learned length is held at
    // ten seconds or less.
    EXPECT_LE (target->engine.partSeconds, 10.0);
    EXPECT_DOUBLE_EQ (target->engine.partMatchDb, source->engine.partMatchDb);
    EXPECT_EQ (target->engine.channelSeeds, source->engine.channelSeeds);
}

TEST (StateBlock, SaveRightAfterRestoreWritesTheRestoredPartBack)
{
    QuibProcessor processor;
    const auto block = quibtest::stateWithPart (-27.125, 3.5, 4.25);
    restore (processor, block);

    const auto text = stateText (processor);
    EXPECT_TRUE (text.contains ("partLevelDb=\"-27.125\" partSeconds=\"3.5\" partMatchDb=\"4.25\"")) << text;
    // The restored part values live only in the pending fields and are added at save time; they
    // must not leak into the parameter tree as properties.
    EXPECT_FALSE (processor.parameterState.state.hasProperty ("partLevelDb"));
    EXPECT_FALSE (processor.parameterState.state.hasProperty ("partSeconds"));
    EXPECT_FALSE (processor.parameterState.state.hasProperty ("partMatchDb"));
}

TEST (StateBlock, SeedAboveTwoToTheSixtyThirdSurvives)
{
    // This is above 2^63 (about 9.22e18), so it only survives if the seed is read and written as
    // an unsigned 64-bit value the whole way.
    const uint64_t seed = 18000000000000000123ull;
    QuibProcessor processor;
    restore (
        processor,
        wrap ("<STATE noiseSeed=\"18000000000000000123\"><PARAM id=\"weight\" value=\"12.5\"/></STATE>"));
    EXPECT_EQ (seedOf (processor), seed);
    EXPECT_EQ (weightOf (processor), 12.5f);

    QuibProcessor second;
    restore (second, saveState (processor));
    EXPECT_EQ (seedOf (second), seed);
    EXPECT_TRUE (stateText (second).contains ("noiseSeed=\"18000000000000000123\""));
}

TEST (StateBlock, SeedTextIsReadAsLeadingDigits)
{
    struct Case
    {
        const char* text;
        uint64_t seed;
    };
    // Leading whitespace is skipped and reading stops at the first non-digit. Text with no digits,
    // or with a minus sign, gives 0, and values past 2^64 − 1 saturate at UINT64_MAX.
    const Case cases[] = {
        {"0", 0},
        {"  42abc", 42},
        {"abc", 0},
        {"-5", 0},
        {"18446744073709551615", UINT64_MAX},
        {"99999999999999999999", UINT64_MAX},
    };
    for (const auto& c : cases)
    {
        QuibProcessor processor;
        restore (processor, wrap (juce::String ("<STATE noiseSeed=\"") + c.text + "\"/>"));
        EXPECT_EQ (seedOf (processor), c.seed) << c.text;
    }
}

TEST (StateBlock, BadBlocksChangeNothing)
{
    auto processor = makeProcessor();
    quibtest::setWeight (*processor, 64.0f);
    const auto before = stateText (*processor);
    const auto seed = seedOf (*processor);

    // A valid block with a positive partSeconds, so that any bad copy accepted by mistake would
    // show up as a changed seed, a changed weight or a pending restore.
    const auto good =
        wrap ("<STATE noiseSeed=\"7\" partSeconds=\"5\"><PARAM id=\"weight\" value=\"1.0\"/></STATE>");
    auto wrongMagic = good;
    static_cast<uint8_t*> (wrongMagic.getData())[0] ^= 0xff;
    auto zeroLength = good;
    std::memset (static_cast<uint8_t*> (zeroLength.getData()) + 4, 0, 4);
    auto negativeLength = good;
    // All 0xff bytes read as −1 when the length is taken as a signed int.
    std::memset (static_cast<uint8_t*> (negativeLength.getData()) + 4, 0xff, 4);
    // The header alone, with no text and no closing zero.
    const juce::MemoryBlock eightBytes (good.getData(), 8);

    const juce::MemoryBlock bad[] = {
        eightBytes,
        wrongMagic,
        zeroLength,
        negativeLength,
        wrap ("<OTHER noiseSeed=\"7\" partSeconds=\"5\"><PARAM id=\"weight\" value=\"1.0\"/></OTHER>"),
        wrap ("<STATE noiseSeed=\"7\"><PARAM id=\"weight\" value=\"1.0\"/>"),
        wrap ("not xml at all"),
        juce::MemoryBlock(),
    };
    for (const auto& block : bad)
    {
        restore (*processor, block);
        EXPECT_EQ (stateText (*processor), before);
        EXPECT_EQ (seedOf (*processor), seed);
        // No bad block may even arm the pending restore of part values.
        EXPECT_FALSE (processor->restorePending.load());
    }
    // A null pointer with a nonzero size must be refused without being read.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (stateText (*processor), before);
}

TEST (StateBlock, LowerCaseRootIsAccepted)
{
    QuibProcessor processor;
    restore (processor, wrap ("<state noiseSeed=\"9\"><PARAM id=\"weight\" value=\"80.0\"/></state>"));
    EXPECT_EQ (weightOf (processor), 80.0f);
    EXPECT_EQ (seedOf (processor), 9u);
}

TEST (StateBlock, LengthFieldBeyondTheDataReadsWhatIsThere)
{
    QuibProcessor processor;
    auto block = wrap ("<STATE noiseSeed=\"11\"><PARAM id=\"weight\" value=\"44.0\"/></STATE>");
    // Claims about a gigabyte of text while the block holds well under a hundred bytes. The
    // restore still parses the bytes that are present.
    const uint32_t huge = 1u << 30;
    std::memcpy (static_cast<uint8_t*> (block.getData()) + 4, &huge, 4);
    restore (processor, block);
    EXPECT_EQ (weightOf (processor), 44.0f);
    EXPECT_EQ (seedOf (processor), 11u);
}

// Learned values with more digits than the framework's number reader keeps: each is restored as the
// nearest double to its text, and a state saved after a restore loads and saves again byte for byte.
TEST (StateBlock, LearnedValuesAreReadExactlyAndASavedStateSavesTheSameAgain)
{
    struct Case
    {
        const char* level;
        const char* seconds;
        const char* match;
    };
    const Case cases[] = {
        {"-18.0", "2.000000000000001", "-0.00060025863110733377"},
        {"-39.55935332024907", "7.123456789012345678", "0.0001234567890123456789"},
        {"-0.3333333333333333", "12345.678901234567", "-9.87654321098765432"},
        {"+6", " 3.25 ", "1e-7"},
    };
    for (const auto& c : cases)
    {
        const auto attributes = juce::String ("partLevelDb=\"") + c.level + "\" partSeconds=\"" + c.seconds +
                                "\" partMatchDb=\"" + c.match + "\"";
        QuibProcessor first;
        restore (first, wrap ("<STATE noiseSeed=\"5\" " + attributes +
                              "><PARAM id=\"weight\" value=\"12.3\"/></STATE>"));
        ASSERT_TRUE (first.restorePending.load()) << attributes;
        EXPECT_EQ (first.pendingPartLevelDb.load(), std::strtod (c.level, nullptr)) << attributes;
        EXPECT_EQ (first.pendingPartSeconds.load(), std::strtod (c.seconds, nullptr)) << attributes;
        EXPECT_EQ (first.pendingPartMatchDb.load(), std::strtod (c.match, nullptr)) << attributes;

        const auto saved = saveState (first);
        QuibProcessor second;
        restore (second, saved);
        // A byte-for-byte match means the save writes each double back as text that reads to the
        // same value and re-serialises identically.
        EXPECT_EQ (saveState (second), saved) << attributes << "\n" << stateText (second);
    }
}

TEST (StateBlock, PartValuesAreRestoredOnlyWithPositiveSeconds)
{
    struct Case
    {
        const char* attributes;
        bool pending;
        double level, seconds, match;
    };
    // Part values are armed only when partSeconds parses to a number above zero. A missing level
    // defaults to −18.0 and a missing match to 0.0. Seconds above the engine's limit, such as 25,
    // are kept as given while pending.
    const Case cases[] = {
        {"", false, 0, 0, 0},
        {"partSeconds=\"0\" partLevelDb=\"-20\"", false, 0, 0, 0},
        {"partSeconds=\"-3\"", false, 0, 0, 0},
        {"partSeconds=\"abc\"", false, 0, 0, 0},
        {"partSeconds=\"2.5\"", true, -18.0, 2.5, 0.0},
        {"partLevelDb=\"-30.5\" partSeconds=\"25\" partMatchDb=\"3\"", true, -30.5, 25.0, 3.0},
    };
    for (const auto& c : cases)
    {
        QuibProcessor processor;
        restore (processor, wrap (juce::String ("<STATE noiseSeed=\"5\" ") + c.attributes +
                                  "><PARAM id=\"weight\" value=\"55.0\"/></STATE>"));
        EXPECT_EQ (weightOf (processor), 55.0f) << c.attributes;
        EXPECT_EQ (processor.restorePending.load(), c.pending) << c.attributes;
        if (c.pending)
        {
            EXPECT_EQ (processor.pendingPartLevelDb.load(), c.level);
            EXPECT_EQ (processor.pendingPartSeconds.load(), c.seconds);
            EXPECT_EQ (processor.pendingPartMatchDb.load(), c.match);
        }
        EXPECT_FALSE (processor.parameterState.state.hasProperty ("partSeconds")) << c.attributes;
    }
}

TEST (StateBlock, NonNumericWeightNeverReachesTheEngine)
{
    // These cover not-a-number, infinities, an out-of-range magnitude, a negative value and
    // non-numeric text.
    const char* values[] = {"nan", "inf", "-inf", "1e300", "-7", "abc"};
    for (const auto* value : values)
    {
        auto processor = makeProcessor();
        restore (*processor, wrap (juce::String ("<STATE noiseSeed=\"1\"><PARAM id=\"weight\" value=\"") +
                                   value + "\"/></STATE>"));
        // One 4800-sample block (0.1 s at 48 kHz) is enough to carry the restored weight into the
        // engine and to show that the output stays finite.
        juce::AudioBuffer<float> buffer (2, 4800);
        quibtest::fillBass (buffer, 0, 48000.0);
        processor->processBlock (buffer, noMidi);
        EXPECT_TRUE (std::isfinite (processor->engine.weightTarget)) << value;
        EXPECT_GE (processor->engine.weightTarget, 0.0) << value;
        EXPECT_LE (processor->engine.weightTarget, 100.0) << value;
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, j))) << value;
    }
}

TEST (StateBlock, MissingSeedGetsAFreshOneThatTheNextSaveCarries)
{
    QuibProcessor processor;
    restore (processor, wrap ("<STATE><PARAM id=\"weight\" value=\"20.0\"/></STATE>"));
    const auto seed = seedOf (processor);
    const auto text = stateText (processor);
    EXPECT_TRUE (text.contains ("noiseSeed=\"" + juce::String (seed) + "\"")) << text;

    QuibProcessor other;
    restore (other, wrap ("<STATE><PARAM id=\"weight\" value=\"20.0\"/></STATE>"));
    // Two restores without a seed must draw different seeds rather than fall back to a fixed
    // value.
    EXPECT_NE (seedOf (other), seed) << "each fresh seed is drawn anew";
}

TEST (StateBlock, UnknownAttributesAndChildrenAreKept)
{
    QuibProcessor processor;
    restore (processor, wrap ("<STATE extra=\"yes\" noiseSeed=\"3\"><PARAM id=\"weight\" value=\"10.0\"/>"
                              "<NOTE text=\"hello\"/></STATE>"));
    const auto text = stateText (processor);
    // Unknown attributes keep their place before noiseSeed, and unknown children survive the round
    // trip.
    EXPECT_TRUE (text.contains ("<STATE extra=\"yes\" noiseSeed=\"3\">")) << text;
    EXPECT_TRUE (text.contains ("<NOTE text=\"hello\"/>")) << text;
}

// Thousands of mutated and random blocks: none may crash the processor, and afterwards it still saves
// a block that a fresh processor reads back.
TEST (StateBlock, MalformedBlocksNeverBreakTheProcessor)
{
    auto processor = makeProcessor();
    // A fixed seed makes every run mutate the same blocks, so any failure can be reproduced.
    std::mt19937 random (20261213);
    std::vector<juce::MemoryBlock> seeds = {
        saveState (*processor),
        quibtest::stateWithPart (-22.0, 6.0, 1.0),
        wrap ("<STATE noiseSeed=\"1\" partSeconds=\"1e308\" partLevelDb=\"nan\" partMatchDb=\"inf\"/>"),
    };

    juce::AudioBuffer<float> buffer (2, 64);
    for (int iteration = 0; iteration < 20000; ++iteration)
    {
        juce::MemoryBlock block;
        // Kind 0 makes up to 63 random bytes. Kinds 1 to 3 overwrite one to eight bytes of a copy
        // of a seed block, and kind 3 also truncates it to a random length from 0 to its full
        // size.
        const auto kind = random() % 4;
        if (kind == 0)
        {
            block.setSize (random() % 64);
            for (size_t i = 0; i < block.getSize(); ++i)
                static_cast<uint8_t*> (block.getData())[i] = static_cast<uint8_t> (random());
        }
        else
        {
            block = seeds[random() % seeds.size()];
            auto* bytes = static_cast<uint8_t*> (block.getData());
            const auto flips = 1 + random() % 8;
            for (uint32_t f = 0; f < flips; ++f)
                bytes[random() % block.getSize()] = static_cast<uint8_t> (random());
            if (kind == 3)
                block.setSize (random() % (block.getSize() + 1), false);
        }
        restore (*processor, block);

        // Processing after each restore applies any pending values, so that bad values would reach
        // the engine and show in the output.
        quibtest::fillBass (buffer, iteration * 64, 48000.0);
        processor->processBlock (buffer, noMidi);
    }

    for (int j = 0; j < buffer.getNumSamples(); ++j)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, j)));

    // After all mutations the processor must still save a readable STATE block whose seed and
    // weight a fresh processor reads back unchanged.
    const auto block = saveState (*processor);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->getTagName().equalsIgnoreCase ("STATE"));
    QuibProcessor fresh;
    restore (fresh, block);
    EXPECT_EQ (seedOf (fresh), seedOf (*processor));
    EXPECT_EQ (weightOf (fresh), weightOf (*processor));
}
