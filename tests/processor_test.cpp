/*
 * Tests QuibProcessor as a host would drive it: prepareToPlay, processBlock and
 * processBlockBypassed on plain buffers, then reading its atomic meters, latency, engine fields
 * and parameter state. Parameter and state changes reach the engine only at block boundaries, so
 * several tests set a value, check that the engine still holds the old one, then run a block.
 * makeProcessor supplies the processor for most tests, given a rate where one matters, and other
 * quibtest helpers fill bass signals, set the weight and save or build state blocks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "ProcessorFixture.h"

using quibtest::makeProcessor;

namespace
{
// An empty MIDI buffer reused for every block, since these tests send no MIDI.
juce::MidiBuffer noMidi;

// Runs one cleared stereo block of the given length; a length of 0 still counts as a block.
void processSilence (QuibProcessor& processor, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    processor.processBlock (buffer, noMidi);
}
} // namespace

TEST (Processor, LatencyFollowsTheSampleRate)
{
    QuibProcessor processor;
    // Before prepareToPlay the latency already matches 44.1 kHz. Each expected count is 6 ms of
    // samples at its rate, with 264.6 rounded up to 265 at 44.1 kHz.
    EXPECT_EQ (processor.getLatencySamples(), 265);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 288);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 265);
    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 576);
}

TEST (Processor, RatesNoHostRunsAtAreTakenAsTheUsualOne)
{
    // A host passing one of these made the delay line ask for gigabytes, or abort the host.
    for (const double rate : {1e10, 4e11, 1e13, std::numeric_limits<double>::infinity()})
    {
        // Each rate gets a fresh processor, so no earlier preparation can hide the result.
        QuibProcessor processor;
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), 265) << rate;
        // The delay line holds one sample more than the latency: 266 for 265.
        EXPECT_EQ (processor.engine.delayLines[0].size(), 266u) << rate;

        // And it runs.
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        // A block at such a rate still runs and counts on the block meter.
        EXPECT_EQ (processor.meterBlockCount.load(), 1) << rate;
    }
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only stereo to stereo and mono to mono pass; any mismatch, disabled bus or surround layout
    // is refused.
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},         {Set::mono(), Set::mono(), true},
        {Set::mono(), Set::stereo(), false},          {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false},      {Set::create5point1(), Set::create5point1(), false},
        {Set::stereo(), Set::create5point1(), false}, {Set::disabled(), Set::disabled(), false},
    };

    QuibProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // A layout with no input bus at all is refused too.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noInput));
}

TEST (Processor, SilenceLeavesTheMetersAtRestAndEveryBlockCounts)
{
    auto processor = makeProcessor();
    for (int i = 0; i < 20; ++i)
        processSilence (*processor, 512);

    // After 20 blocks of silence the period meter rests at 20 ms and the reduction meter at 0 dB.
    EXPECT_FLOAT_EQ (processor->meterPeriodMs.load(), 20.0f);
    EXPECT_FLOAT_EQ (processor->meterGainReductionDb.load(), 0.0f);
    EXPECT_EQ (processor->meterBlockCount.load(), 20);

    // A zero-length block and a bypassed block each still add to the block count.
    processSilence (*processor, 0);
    EXPECT_EQ (processor->meterBlockCount.load(), 21);

    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlockBypassed (empty, noMidi);
    EXPECT_EQ (processor->meterBlockCount.load(), 22);
}

TEST (Processor, BypassedBlockClearsOnlyTheReductionMeter)
{
    auto processor = makeProcessor();
    juce::AudioBuffer<float> buffer (2, 512);
    // 94 blocks of 512 samples, the last starting at 47616, feed about a second of bass so every
    // meter has moved before the bypass.
    for (int64_t start = 0; start < 48000; start += 512)
    {
        quibtest::fillBass (buffer, start, 48000.0);
        processor->processBlock (buffer, noMidi);
    }
    const auto peak = processor->meterPeak.load();
    const auto period = processor->meterPeriodMs.load();
    const auto onsets = processor->meterOnsetCount.load();
    ASSERT_GT (peak, 0.0f);

    quibtest::fillBass (buffer, 48000, 48000.0);
    // One bypassed block of bass resets gain reduction to 0 and must leave peak, period and onset
    // count exactly as they were.
    processor->processBlockBypassed (buffer, noMidi);

    EXPECT_EQ (processor->meterGainReductionDb.load(), 0.0f);
    EXPECT_EQ (processor->meterPeak.load(), peak);
    EXPECT_EQ (processor->meterPeriodMs.load(), period);
    EXPECT_EQ (processor->meterOnsetCount.load(), onsets);
}

TEST (Processor, PeakOnlyRisesUntilTaken)
{
    auto processor = makeProcessor();
    juce::AudioBuffer<float> buffer (2, 512);
    // Each call restarts the signal at sample 0, passing i * 512 as each block's start.
    auto runBass = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            quibtest::fillBass (buffer, i * 512, 48000.0);
            processor->processBlock (buffer, noMidi);
        }
    };

    // A stored peak larger than anything the block produces stays as it is.
    processor->meterPeak.store (5.0f);
    runBass (20);
    EXPECT_EQ (processor->meterPeak.load(), 5.0f);

    // Once the editor has taken it, the next blocks report their own peak, which is below it.
    EXPECT_EQ (processor->meterPeak.exchange (0.0f), 5.0f);
    runBass (20);
    const auto peak = processor->meterPeak.load();
    EXPECT_GT (peak, 0.05f);
    EXPECT_LT (peak, 5.0f);
}

// While bypassed, the output must be exactly the input delayed by the latency, continuing the delay
// line that processed blocks filled: no gap, no repeat at any switch.
TEST (Processor, BypassKeepsTheDelayedSignalContinuous)
{
    auto processor = makeProcessor (44100.0);
    const int latency = processor->getLatencySamples();
    // Odd sizes, including 1 and sizes above 512, make the bypass switches land at many positions
    // in the delay line.
    const int sizes[] = {100, 37, 512, 1, 300, 64, 700, 5};

    std::vector<float> input, output;
    std::vector<bool> bypassed;
    int64_t position = 0;
    for (int round = 0; round < 6; ++round)
    {
        for (size_t i = 0; i < std::size (sizes); ++i)
        {
            const int n = sizes[i];
            // (i + round) % 2 alternates bypass block by block and flips the pattern each round,
            // so every size runs both bypassed and processed.
            const bool bypass = (i + static_cast<size_t> (round)) % 2 == 1;
            juce::AudioBuffer<float> buffer (2, n);
            for (int j = 0; j < n; ++j)
            {
                // A ramp from 0.01 to 0.5095 that repeats every 1000 samples. It is never zero, so
                // a gap shows, and it is distinct within each cycle, so a repeat shows; the right
                // channel gets its negative.
                const auto x = static_cast<float> ((position + j) % 1000) * 0.0005f + 0.01f;
                buffer.setSample (0, j, x);
                buffer.setSample (1, j, -x);
                input.push_back (x);
            }
            if (bypass)
                processor->processBlockBypassed (buffer, noMidi);
            else
                processor->processBlock (buffer, noMidi);
            for (int j = 0; j < n; ++j)
            {
                output.push_back (buffer.getSample (0, j));
                bypassed.push_back (bypass);
                // A bypassed block must keep the channels mirrored, so both are delayed alike.
                if (bypass)
                    ASSERT_EQ (buffer.getSample (1, j), -buffer.getSample (0, j));
            }
            position += n;
        }
    }

    int checked = 0;
    for (size_t n = 0; n < output.size(); ++n)
    {
        if (!bypassed[n])
            continue;
        // The first `latency` samples come out of an empty delay line, so 0 is expected there.
        const auto expected =
            n >= static_cast<size_t> (latency) ? input[n - static_cast<size_t> (latency)] : 0.0f;
        ASSERT_EQ (output[n], expected) << "sample " << n;
        ++checked;
    }
    // Per round the bypassed sizes sum to 107 and 1612 in turn, so 3 x 107 + 3 x 1612 = 5157
    // samples are checked.
    EXPECT_GT (checked, 5000);
}

TEST (Processor, MonoBlockRunsThroughTheEngine)
{
    QuibProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // Mono in and mono out is set before preparing, and each block below has one channel.
    ASSERT_TRUE (processor.setBusesLayout (mono));
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (1, 256);
    for (int64_t start = 0; start < 4800; start += 256)
    {
        quibtest::fillBass (buffer, start, 48000.0);
        processor.processBlock (buffer, noMidi);
        for (int j = 0; j < 256; ++j)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, j)));
    }
    // 4800 samples in steps of 256 take 19 blocks, the last starting at 4608.
    EXPECT_EQ (processor.meterBlockCount.load(), 19);
    EXPECT_GT (processor.meterPeak.load(), 0.0f);
}

TEST (Processor, WeightChangeRetargetsOnceAtTheNextBlock)
{
    auto processor = makeProcessor();
    auto& engine = processor->engine;
    // The first block settles the engine: no ramp running and the default target of 30.
    processSilence (*processor, 64);
    EXPECT_EQ (engine.rampLeft, 0);
    EXPECT_EQ (engine.weightTarget, 30.0);

    quibtest::setWeight (*processor, 70.0f);
    EXPECT_EQ (engine.weightTarget, 30.0) << "the engine must not move before the next block";
    // On taking the new weight the engine starts a ramp of rampLength, and this same 64-sample
    // block already uses 64 of it.
    processSilence (*processor, 64);
    EXPECT_EQ (engine.weightTarget, 70.0);
    EXPECT_EQ (engine.rampLeft, engine.rampLength - 64);

    processSilence (*processor, 64);
    EXPECT_EQ (engine.rampLeft, engine.rampLength - 128) << "an unchanged weight must not restart the ramp";
}

TEST (Processor, RestoreIsAppliedAtTheNextProcessedBlockOnly)
{
    auto target = makeProcessor();
    processSilence (*target, 512);
    const auto levelBefore = target->engine.partLevelDb;

    const auto state = quibtest::stateWithPart (-21.5, 7.25, -2.0);
    // setStateInformation only marks the restore as pending and leaves the engine untouched.
    target->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (target->restorePending.load());
    EXPECT_EQ (target->engine.partLevelDb, levelBefore);

    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    target->processBlockBypassed (silent, noMidi);
    EXPECT_TRUE (target->restorePending.load()) << "a bypassed block must not take the restore";
    EXPECT_EQ (target->engine.partLevelDb, levelBefore);

    juce::AudioBuffer<float> empty (2, 0);
    // Even a zero-length processed block applies the pending restore.
    target->processBlock (empty, noMidi);
    EXPECT_FALSE (target->restorePending.load());
    EXPECT_EQ (target->engine.partLevelDb, -21.5);
    EXPECT_EQ (target->engine.partSeconds, 7.25);
    EXPECT_EQ (target->engine.partMatchDb, -2.0);
}

TEST (Processor, RestoreBeforePrepareSurvivesTheEngineReset)
{
    QuibProcessor target;
    const auto block = quibtest::stateWithPart (-24.0, 4.0, 1.5);

    target.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // prepareToPlay consumes the pending restore: afterwards the flag is clear and the engine
    // holds the restored values, not reset ones.
    target.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (target.restorePending.load());
    EXPECT_EQ (target.engine.partLevelDb, -24.0);
    EXPECT_EQ (target.engine.partSeconds, 4.0);
    EXPECT_EQ (target.engine.partMatchDb, 1.5);
}

TEST (Processor, PeriodMeterReportsMilliseconds)
{
    auto processor = makeProcessor (44100.0);
    // 441 samples at 44.1 kHz is 10 ms, and a zero-length block is enough to update the meter.
    processor->engine.periodSamples = 441.0;
    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlock (empty, noMidi);
    EXPECT_FLOAT_EQ (processor->meterPeriodMs.load(), 10.0f);
}

TEST (Processor, ConstantAnswers)
{
    QuibProcessor processor;
    EXPECT_EQ (processor.getName(), "Quib");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // The weight is the processor's only parameter: a WeightParameter over 0 to 100 in steps of
    // 0.1, with a default of 30.
    auto* weight = dynamic_cast<WeightParameter*> (processor.parameterState.getParameter ("weight"));
    ASSERT_NE (weight, nullptr);
    EXPECT_EQ (weight->getName (100), "Weight");
    EXPECT_EQ (weight->get(), 30.0f);
    EXPECT_EQ (weight->getNormalisableRange().start, 0.0f);
    EXPECT_EQ (weight->getNormalisableRange().end, 100.0f);
    EXPECT_FLOAT_EQ (weight->getNormalisableRange().interval, 0.1f);
    EXPECT_EQ (processor.getParameters().size(), 1);
}

TEST (Processor, FiniteWeightsBehaveAsTheFrameworksFloatParameter)
{
    // The parameter as it was before it refused values that are not finite: every finite value must
    // convert, store and read as text exactly as there, so that saved states stay byte for byte.
    const juce::AudioParameterFloat framework (juce::ParameterID{"weight", 1}, "Weight",
                                               juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 30.0f);
    // The framework parameter is read through its base class, the same virtual interface a host
    // uses.
    const auto& expected = static_cast<const juce::AudioProcessorParameter&> (framework);
    QuibProcessor processor;
    auto& weight = *processor.parameterState.getParameter ("weight");

    EXPECT_EQ (weight.getDefaultValue(), expected.getDefaultValue());
    EXPECT_EQ (weight.getNumSteps(), expected.getNumSteps());
    EXPECT_EQ (weight.getLabel(), expected.getLabel());
    EXPECT_EQ (weight.isDiscrete(), expected.isDiscrete());

    // Plain values from -11 to 111 in steps of 0.01, covering both sides beyond the range.
    for (int i = -1100; i <= 11100; ++i)
    {
        const auto plain = static_cast<float> (i) / 100.0f;
        ASSERT_EQ (weight.convertTo0to1 (plain), framework.convertTo0to1 (plain)) << plain;
        ASSERT_EQ (weight.getValueForText (juce::String (plain)),
                   expected.getValueForText (juce::String (plain)))
            << plain;
    }

    // 10001 normalised values from 0 to 1. Each is also set on the weight, which must store the
    // same snapped value and hand the same plain value to weightParam.
    for (int i = 0; i <= 10000; ++i)
    {
        const auto normalised = static_cast<float> (i) / 10000.0f;
        ASSERT_EQ (weight.convertFrom0to1 (normalised), framework.convertFrom0to1 (normalised)) << normalised;
        ASSERT_EQ (weight.getText (normalised, 0), expected.getText (normalised, 0)) << normalised;
        weight.setValueNotifyingHost (normalised);
        ASSERT_EQ (weight.getValue(), framework.convertTo0to1 (framework.convertFrom0to1 (normalised)))
            << normalised;
        ASSERT_EQ (processor.weightParam->load(), framework.convertFrom0to1 (normalised)) << normalised;
    }
}

TEST (Processor, AWeightThatIsNotFiniteLeavesTheWeightAsItWas)
{
    using Set = std::function<void (juce::RangedAudioParameter&, float plain)>;
    struct Route
    {
        const char* what;
        Set set;
    };
    // The range is 0 to 100, so a plain value over 100 is its normalised form.
    const Route routes[] = {
        {"a plain value through the range, as the LV2 client applies patch:Set and the framework its tree",
         [] (juce::RangedAudioParameter& p, float plain)
         { p.setValueNotifyingHost (p.convertTo0to1 (plain)); }},
        {"a normalised value, notifying the host, as the editor sets it",
         [] (juce::RangedAudioParameter& p, float plain) { p.setValueNotifyingHost (plain / 100.0f); }},
        {"a normalised value through setValue, then the listeners told what it holds",
         [] (juce::RangedAudioParameter& p, float plain)
         {
             // setValue alone tells no listener, so the listeners are then told the value the
             // parameter actually holds.
             p.setValue (plain / 100.0f);
             p.sendValueChangedMessageToListeners (p.getValue());
         }},
        {"text", [] (juce::RangedAudioParameter& p, float plain)
         { p.setValueNotifyingHost (p.getValueForText (juce::String (plain))); }},
    };

    const auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float plain;
        float expected;
    };
    // NaN and both infinities must leave the 42.5 set before; the finite 64.5 must be taken.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 42.5f}, {inf, 42.5f}, {-inf, 42.5f}, {64.5f, 64.5f}};

    for (const auto& route : routes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (::testing::Message() << route.what << ", " << c.plain);
            auto processor = makeProcessor();
            // 42.5 is set and one block run, so the engine's target already holds it before the
            // route tries to change it.
            quibtest::setWeight (*processor, 42.5f);
            processSilence (*processor, 64);
            auto& weight = *processor->parameterState.getParameter ("weight");

            route.set (weight, c.plain);
            // The result is checked at the parameter, at the raw atomic, at the engine after the
            // next block and in the saved state.
            EXPECT_EQ (weight.convertFrom0to1 (weight.getValue()), c.expected);
            EXPECT_EQ (processor->weightParam->load(), c.expected);

            processSilence (*processor, 64);
            EXPECT_EQ (processor->engine.weightTarget, static_cast<double> (c.expected));

            const auto saved = quibtest::saveState (*processor);
            const auto xml =
                juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
            ASSERT_NE (xml, nullptr);
            const auto* param = xml->getChildByAttribute ("id", "weight");
            ASSERT_NE (param, nullptr);
            // The saved value is written with one decimal, as in 42.5.
            EXPECT_EQ (param->getStringAttribute ("value"), juce::String (c.expected, 1));
        }
}
