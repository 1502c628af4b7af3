// Fuzz target: arbitrary sample values (NaN, infinities, the largest floats, subnormals), block sizes,
// weight changes, bypassed blocks and restarts at other rates, played into one processor (FuzzProgram.h).
// After every processed block the output is finite, the meters lie within their ranges and the peak
// meter covers the block; every block, processed or passed through, adds exactly one to the counter.
#include "FuzzProgram.h"
#include "FuzzSupport.h"

#include <algorithm>

namespace
{
using quibfuzz::check;

// Latency is 6 ms at the given rate, rounded to the nearest sample: 48000 Hz gives 288 samples,
// and a zero, negative or NaN rate gives 264.6, so 265.
int latencyFor (double sampleRate)
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0; // the engine's fallback, NaN included
    return static_cast<int> (std::lround (0.006 * rate));
}

void prepare (QuibProcessor& processor, double sampleRate)
{
    // The rate and the largest block are set before prepareToPlay, and the latency reported
    // afterwards must equal latencyFor at that same rate.
    processor.setRateAndBufferSizeDetails (sampleRate, quibfuzz::maxBlockSamples);
    processor.prepareToPlay (sampleRate, quibfuzz::maxBlockSamples);
    check (processor.getLatencySamples() == latencyFor (sampleRate), "latency",
           processor.getLatencySamples());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    quibfuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quibfuzz::ByteReader in{data, size};
    if (!in.has (1))
        return 0;

    // Bit 0 picks mono; bits 1 to 3 pick one of the eight entries of quibfuzz::sampleRates.
    const auto setup = in.byte();
    const bool mono = (setup & 1) != 0;
    const int channels = mono ? 1 : 2;

    QuibProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    check (processor.setBusesLayout (layout), "bus layout refused");
    prepare (processor, quibfuzz::sampleRates[(setup >> 1) & 7]);

    auto* weight = processor.parameterState.getParameter ("weight");
    juce::AudioBuffer<float> buffer (channels, quibfuzz::maxBlockSamples);
    juce::MidiBuffer midi;
    std::vector<float> values;
    int samplesLeft = quibfuzz::maxSamplesPerInput;
    bool rawNonFiniteBypassed = false;
    int32_t lastOnsets = 0;

    while (in.has (1) && samplesLeft > 0)
    {
        // Weight and prepare commands read only their own operands and then go on to the next
        // command; bypass and process share the block form that follows.
        const auto op = static_cast<quibfuzz::Opcode> (in.byte() % 4);
        if (op == quibfuzz::opWeight)
        {
            if (!in.has (4))
                break;
            // The four bytes become any float, NaN and infinities included, handed unchanged to
            // the parameter.
            weight->setValueNotifyingHost (in.f32());
            continue;
        }
        if (op == quibfuzz::opPrepare)
        {
            if (!in.has (1))
                break;
            prepare (processor, quibfuzz::sampleRates[in.byte() & 7]);
            continue;
        }

        if (!in.has (3))
            break;
        // The size may be zero, since the modulus is one more than the largest block, and it never
        // exceeds the remaining sample budget.
        const int samples = std::min (in.u16() % (quibfuzz::maxBlockSamples + 1), samplesLeft);
        const size_t count = in.byte();
        if (!in.has (4 * count))
            break;
        values.resize (count);
        for (auto& v : values)
            v = in.f32();
        // Subtracting at least one means even empty blocks use up the budget, so every input ends.
        samplesLeft -= std::max (samples, 1);

        bool nonFiniteInput = false;
        buffer.setSize (channels, samples, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < samples; ++j)
            {
                // Values repeat cyclically, and each channel starts 7 values later: with 3 values,
                // channel 1 sample 0 takes values[7 % 3], that is values[1]. With no values the
                // block is silent.
                const auto v = count == 0 ? 0.0f : values[static_cast<size_t> (j + 7 * c) % count];
                nonFiniteInput |= !std::isfinite (v);
                buffer.setSample (c, j, v);
            }

        // The count before the block lets the check below require a step of exactly one, whichever
        // path the block took.
        const auto blocksBefore = processor.meterBlockCount.load();
        if (op == quibfuzz::opBypass)
        {
            processor.processBlockBypassed (buffer, midi);
            // Passing through keeps the samples as they came, non-finite ones included.
            rawNonFiniteBypassed |= nonFiniteInput;
            check (processor.meterGainReductionDb.load() == 0.0f, "reduction after a bypassed block");
        }
        else
        {
            processor.processBlock (buffer, midi);
        }
        check (processor.meterBlockCount.load() == blocksBefore + 1, "block counter step",
               processor.meterBlockCount.load() - blocksBefore);

        float blockPeak = 0.0f;
        // Processed blocks must always be finite; once a bypassed block has passed non-finite
        // input through, bypassed output is no longer required to be finite.
        const bool mustBeFinite = op == quibfuzz::opProcess || !rawNonFiniteBypassed;
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < samples; ++j)
            {
                const auto v = buffer.getSample (c, j);
                if (mustBeFinite)
                    check (std::isfinite (v), "non-finite output", v);
                // The peak is the largest magnitude across all channels of the block.
                blockPeak = std::max (blockPeak, std::abs (v));
            }

        // Meters are checked only after processed blocks, and the onset count must never fall
        // between them.
        if (op == quibfuzz::opProcess)
        {
            quibfuzz::checkMeters (processor);
            check (processor.meterPeak.load() >= blockPeak, "peak meter below the block's peak", blockPeak);
            check (processor.meterOnsetCount.load() >= lastOnsets, "onset count went back");
            lastOnsets = processor.meterOnsetCount.load();
        }
    }
    return 0;
}
