// The processor on the threads the deliverables run it on: an audio thread that never pauses, a host
// thread saving and restoring state, and the message thread polling the meters and `weight` the way
// the editor does. CI runs this suite under ThreadSanitizer too, where any unordered access between
// these threads is a failure.
#include <gtest/gtest.h>

#include "ProcessorFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 512;

// The shortest and longest bass period the tracker accepts, in milliseconds.
constexpr float shortestPeriodMs = 2.5f;
constexpr float longestPeriodMs = 40.0f;

// A state that a processor saved after learning, as another session hands it back.
struct SavedState
{
    float weight;
    uint64_t seed;
    double levelDb, seconds, matchDb;
};

const SavedState savedStates[] = {
    {0.0f, 1u, -24.0, 3.0, 1.5},
    {12.5f, 9223372036854775809u, -12.25, 10.0, -2.0},
    {64.0f, 424242u, -30.5, 0.5, 0.0},
    {100.0f, 18446744073709551615u, -6.0, 7.25, 4.0},
};

juce::MemoryBlock blockOf (const SavedState& s)
{
    QuibProcessor source;
    quibtest::setWeight (source, s.weight);
    auto block = quibtest::saveState (source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    xml->setAttribute ("noiseSeed", juce::String (s.seed));
    xml->setAttribute ("partLevelDb", s.levelDb);
    xml->setAttribute ("partSeconds", s.seconds);
    xml->setAttribute ("partMatchDb", s.matchDb);
    block.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

std::vector<juce::MemoryBlock> savedBlocks()
{
    std::vector<juce::MemoryBlock> blocks;
    for (const auto& s : savedStates)
        blocks.push_back (blockOf (s));
    return blocks;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            if (!std::isfinite (buffer.getSample (c, j)))
                return false;
    return true;
}

// The audio thread: blocks of changing size, every eighth passed through, each one checked against
// the block counter, which this thread alone writes and so must match its own count exactly.
struct AudioThread
{
    QuibProcessor& processor;
    bool silent = false;
    std::atomic<bool> stop{false};
    std::atomic<int32_t> handled{0};
    std::atomic<int> countMismatches{0}, nonFiniteBlocks{0};
    std::thread thread;

    AudioThread (QuibProcessor& p, bool silence) : processor (p), silent (silence)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { finish(); }

    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        static constexpr int sizes[] = {512, 64, 1, 333, 0, 256};
        juce::AudioBuffer<float> buffer (2, maxBlockSize);
        juce::MidiBuffer midi;
        int64_t position = 0;
        for (int32_t n = 1; !stop.load(); ++n)
        {
            buffer.setSize (2, sizes[n % 6], false, false, true);
            if (silent)
                buffer.clear();
            else
                quibtest::fillBass (buffer, position, sampleRate);
            position += buffer.getNumSamples();

            if (n % 8 == 0)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            if (processor.meterBlockCount.load() != n)
                ++countMismatches;
            if (!allFinite (buffer))
                ++nonFiniteBlocks;
            handled = n;
        }
    }
};

// What the editor's timer does on the message thread: read the five meters and the raw weight,
// take the peak by exchanging it with zero.
struct EditorLikeReader : juce::Timer
{
    QuibProcessor& processor;
    int polls = 0, countWentBack = 0, onsetsWentBack = 0, outOfRange = 0;
    int32_t lastCount = 0, lastOnsets = 0;
    float largestPeak = 0.0f;
    std::string firstProblem;

    explicit EditorLikeReader (QuibProcessor& p) : processor (p) { startTimer (1); }
    ~EditorLikeReader() override { stopTimer(); }

    void problem (const std::string& what, float value)
    {
        ++outOfRange;
        if (firstProblem.empty())
            firstProblem = what + " " + std::to_string (value);
    }

    void timerCallback() override
    {
        ++polls;
        const auto count = processor.meterBlockCount.load();
        countWentBack += count < lastCount ? 1 : 0;
        lastCount = count;

        const auto onsets = processor.meterOnsetCount.load();
        onsetsWentBack += onsets < lastOnsets ? 1 : 0;
        lastOnsets = onsets;

        const auto reduction = processor.meterGainReductionDb.load();
        if (!(std::isfinite (reduction) && reduction >= 0.0f))
            problem ("gain reduction", reduction);
        const auto period = processor.meterPeriodMs.load();
        if (!(period >= shortestPeriodMs && period <= longestPeriodMs))
            problem ("period", period);
        const auto weight = processor.weightParam->load();
        if (!(weight >= 0.0f && weight <= 100.0f))
            problem ("weight", weight);
        const auto peak = processor.meterPeak.exchange (0.0f);
        if (!(std::isfinite (peak) && peak >= 0.0f))
            problem ("peak", peak);
        largestPeak = std::max (largestPeak, peak);
    }
};

// Runs the message loop until the flag is set, so that timers fire while the other threads work.
void dispatchUntil (const std::atomic<bool>& done)
{
    while (!done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

bool waitForBlockCount (const QuibProcessor& processor, int32_t atLeast)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (processor.meterBlockCount.load() < atLeast)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

TEST (Concurrency, StateSavedAndRestoredWhileAudioRunsAndTheEditorPolls)
{
    constexpr int cycles = 2000;
    const auto blocks = savedBlocks();

    auto processor = quibtest::makeProcessor (sampleRate, maxBlockSize);
    EditorLikeReader reader (*processor);
    AudioThread audio (*processor, false);
    ASSERT_TRUE (waitForBlockCount (*processor, 1));

    // The host's state thread: every saved block must be whole and carry what was just restored,
    // because nothing else writes the parameter or the seed.
    std::atomic<bool> stateDone{false};
    std::atomic<int> badSaves{0};
    std::string firstBadSave;
    int32_t blocksBefore = 0, blocksAfter = 0;
    std::thread host (
        [&]
        {
            blocksBefore = processor->meterBlockCount.load();
            for (int i = 0; i < cycles; ++i)
            {
                const auto& wanted = savedStates[i % std::size (savedStates)];
                const auto& block = blocks[static_cast<size_t> (i) % blocks.size()];
                processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

                const auto saved = quibtest::saveState (*processor);
                const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(),
                                                                         static_cast<int> (saved.getSize()));
                juce::String why;
                if (xml == nullptr || !xml->hasTagName ("STATE"))
                    why = "not a state block";
                else if (xml->getStringAttribute ("noiseSeed") != juce::String (wanted.seed))
                    why = "seed " + xml->getStringAttribute ("noiseSeed");
                else if (auto* param = xml->getChildByAttribute ("id", "weight");
                         param == nullptr || param->getDoubleAttribute ("value", -1.0) != wanted.weight)
                    why = "weight " +
                          (param != nullptr ? param->getStringAttribute ("value") : juce::String ("none"));
                else if (const auto seconds = xml->getDoubleAttribute ("partSeconds");
                         !(seconds > 0.0 && seconds <= 10.0))
                    why = "partSeconds " + juce::String (seconds);
                else if (const auto level = xml->getDoubleAttribute ("partLevelDb");
                         !(level >= -80.0 && level <= 6.0))
                    why = "partLevelDb " + juce::String (level);
                else if (const auto match = xml->getDoubleAttribute ("partMatchDb");
                         !(match >= -10.0 && match <= 10.0))
                    why = "partMatchDb " + juce::String (match);

                if (why.isNotEmpty() && badSaves++ == 0)
                    firstBadSave = "cycle " + std::to_string (i) + ": " + why.toStdString();
            }
            blocksAfter = processor->meterBlockCount.load();
            stateDone = true;
        });

    dispatchUntil (stateDone);
    host.join();
    audio.finish();
    reader.stopTimer();

    EXPECT_EQ (badSaves.load(), 0) << firstBadSave;
    EXPECT_GT (blocksAfter, blocksBefore) << "the audio thread never ran while state was saved and restored";

    EXPECT_EQ (audio.countMismatches.load(), 0) << "a block was lost or counted twice";
    EXPECT_EQ (processor->meterBlockCount.load(), audio.handled.load());
    EXPECT_EQ (audio.nonFiniteBlocks.load(), 0);

    EXPECT_GT (reader.polls, 0);
    EXPECT_EQ (reader.countWentBack, 0);
    EXPECT_EQ (reader.onsetsWentBack, 0);
    EXPECT_EQ (reader.outOfRange, 0) << reader.firstProblem;
    EXPECT_GT (reader.largestPeak, 0.0f) << "the editor never saw the program's peak";
}

TEST (Concurrency, RestoreFromAnotherThreadReachesTheRunningEngine)
{
    // On silence the engine learns nothing, so once a block has run after a restore, what it
    // publishes is exactly what the restore handed over. Consecutive states differ, so a restore the
    // audio thread missed shows as the previous state's values.
    constexpr int restores = 200;
    const auto blocks = savedBlocks();

    auto processor = quibtest::makeProcessor (sampleRate, maxBlockSize);
    AudioThread audio (*processor, true);

    int missed = 0;
    std::string firstMiss;
    for (int i = 0; i < restores; ++i)
    {
        const auto& wanted = savedStates[i % std::size (savedStates)];
        const auto& block = blocks[static_cast<size_t> (i) % blocks.size()];
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        // The block running now may have looked at the flag before it was set; the one after has not.
        // Passed-through blocks do not take a restore, so wait past the next one of those as well.
        ASSERT_TRUE (waitForBlockCount (*processor, processor->meterBlockCount.load() + 3));
        const auto level = processor->publishedPartLevelDb.load();
        const auto seconds = processor->publishedPartSeconds.load();
        const auto match = processor->publishedPartMatchDb.load();
        if ((level != wanted.levelDb || seconds != wanted.seconds || match != wanted.matchDb) &&
            missed++ == 0)
            firstMiss = "restore " + std::to_string (i) + ": " + std::to_string (level) + " dB, " +
                        std::to_string (seconds) + " s, " + std::to_string (match) + " dB";
    }
    audio.finish();

    EXPECT_EQ (missed, 0) << firstMiss;
    EXPECT_EQ (audio.countMismatches.load(), 0);
    EXPECT_EQ (processor->meterBlockCount.load(), audio.handled.load());
}
