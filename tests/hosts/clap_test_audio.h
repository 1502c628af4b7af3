/*
 * Supplies what the CLAP host tests share: a repeatable test signal, a repeatable list of host
 * block sizes, and two drivers that push the same signal, split at the same samples and with the
 * same `weight` changes, through the loaded plug-in (runClap) and through a processor called
 * directly (runDirect), so that the two outputs can be compared sample for sample. saveState,
 * loadState and weightOf reach the plug-in only through its state and params extensions. They
 * return what was written, false or -1 when an extension is absent or refuses.
 */
#pragma once

// Audio for the CLAP host tests: a bass-like test signal, block plans, and the same run driven
// through the plug-in and through a processor made directly with createPluginFilter.
#include "clap_test_host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace clapTest
{
using Signal = std::vector<std::vector<float>>; // channels of samples

// Taken from JUCE's string hash of "weight", so every test addresses the parameter through this
// one value.
inline const clap_id weightId = static_cast<clap_id> (juce::String ("weight").hashCode());

// Plucked bass notes moving between a few pitches, over a little noise.
inline Signal makeInput (int channels, int frames, double sampleRate)
{
    static constexpr double pitches[] = {41.2, 55.0, 73.4, 49.0, 61.7};
    // Each note lasts 0.3 s; at 48000 Hz that is 14400 samples, so frame 30000 falls in note 2
    // (73.4 Hz), 1200 samples into its decay.
    const auto noteLength =
        std::max (1, static_cast<int> (sampleRate * 0.3)); // a sample at rates of a few Hz
    // A fixed seed makes every call give the same samples, so two runs fed separate calls still
    // get identical input.
    std::minstd_rand noise (7);
    std::uniform_real_distribution<float> small (-0.002f, 0.002f);
    Signal signal (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames)));

    for (int n = 0; n < frames; ++n)
    {
        const auto note = n / noteLength;
        // Time restarts at zero with each note, so every note begins at full level and decays by a
        // factor of e^3 each second.
        const auto t = (n % noteLength) / sampleRate;
        const auto tone = 0.6 * std::exp (-3.0 * t) *
                          std::sin (2.0 * juce::MathConstants<double>::pi * pitches[note % 5] * t);

        // The second channel is at 0.85 of the level, and each channel draws its own noise, so the
        // channels differ.
        for (int c = 0; c < channels; ++c)
            signal[static_cast<size_t> (c)][static_cast<size_t> (n)] =
                static_cast<float> (tone * (c == 0 ? 1.0 : 0.85)) + small (noise);
    }

    return signal;
}

// Host block sizes from 1 up to the largest, in a repeatable varied order.
inline std::vector<uint32_t> blockPlan (uint32_t seed, int frames, uint32_t largest)
{
    std::minstd_rand random (seed);
    std::vector<uint32_t> sizes;
    int total = 0;

    while (total < frames)
    {
        // A quarter of picks are tiny (1 to 16), a quarter the largest, half anywhere from 1 to
        // largest; largest must be above zero, as it is a divisor.
        const auto pick = random() % 4;
        auto size = pick == 0 ? 1u + random() % 16u : pick == 1 ? largest : 1u + random() % largest;
        // The last block is clipped so the sizes sum to exactly frames: with 10 frames left, a
        // pick of 256 becomes 10.
        size = std::min<uint32_t> (size, static_cast<uint32_t> (frames - total));
        sizes.push_back (size);
        total += static_cast<int> (size);
    }

    return sizes;
}

// A change of `weight` at an absolute sample position.
struct Change
{
    int64_t at;
    double value;
};

struct ClapRun
{
    Signal output;
    OutputEvents events;
    bool allProcessed = true;
    bool inputUntouched = true;
    // Counts changes that land inside a block rather than at its first sample, showing whether
    // sample-accurate events were exercised.
    int nonZeroOffsets = 0;
};

// Drives an activated plug-in on an audio thread of its own, as a DAW does: start, one process call
// per planned block with the changes that fall inside it, stop.
inline void runClap (const clap_plugin_t* plugin, const Signal& input, const std::vector<uint32_t>& plan,
                     const std::vector<Change>& changes, bool inPlace, ClapRun& run)
{
    const auto channels = input.size();
    const auto frames = input.empty() ? size_t (0) : input[0].size();
    run.output = Signal (channels, std::vector<float> (frames, 0.0f));
    // When not in place the plug-in reads from this copy, which is compared with the input after
    // the run to show it left its input alone.
    Signal separateInput = input;

    std::thread audio (
        [&]
        {
            if (!plugin->start_processing (plugin))
            {
                run.allProcessed = false;
                return;
            }

            int64_t start = 0;
            size_t nextChange = 0;
            std::vector<float*> outs (channels), ins (channels);

            for (const auto size : plan)
            {
                for (size_t c = 0; c < channels; ++c)
                {
                    // The plan must sum to no more than the input's frames, or these pointers run
                    // past the buffers.
                    auto* out = run.output[c].data() + start;

                    if (inPlace)
                    {
                        std::copy (input[c].begin() + start, input[c].begin() + start + size, out);
                        ins[c] = out;
                    }
                    else
                    {
                        std::fill (out, out + size, 12345.0f); // must be overwritten
                        ins[c] = separateInput[c].data() + start;
                    }

                    outs[c] = out;
                }

                InputEvents in;

                // Changes must be sorted by position; each goes into the block holding it, so a
                // change at 1000 in a block starting at 768 is sent at offset 232.
                while (nextChange < changes.size() && changes[nextChange].at < start + size)
                {
                    const auto offset = static_cast<uint32_t> (changes[nextChange].at - start);
                    in.addValue (offset, weightId, changes[nextChange].value);
                    run.nonZeroOffsets += offset != 0 ? 1 : 0;
                    ++nextChange;
                }

                clap_audio_buffer_t inBuffer{ins.data(), nullptr, static_cast<uint32_t> (channels), 0, 0};
                clap_audio_buffer_t outBuffer{outs.data(), nullptr, static_cast<uint32_t> (channels), 0, 0};
                clap_process_t block{};
                // Counts samples since the run began.
                block.steady_time = start;
                block.frames_count = size;
                block.audio_inputs = &inBuffer;
                block.audio_outputs = &outBuffer;
                block.audio_inputs_count = 1;
                block.audio_outputs_count = 1;
                block.in_events = &in.list;
                block.out_events = &run.events.list;

                if (plugin->process (plugin, &block) == CLAP_PROCESS_ERROR)
                    run.allProcessed = false;

                start += size;
            }

            plugin->stop_processing (plugin);
        });

    audio.join();
    // Read only after join, once the audio thread is done with the copy.
    run.inputUntouched = separateInput == input;
}

// The same run through a processor driven directly: split at the same samples, same changes.
inline Signal runDirect (juce::AudioProcessor& processor, const Signal& input,
                         const std::vector<uint32_t>& plan, const std::vector<Change>& changes)
{
    // Processed in place, starting from a copy of the input.
    Signal output = input;
    const auto channels = static_cast<int> (output.size());
    // The first parameter is taken to be `weight`.
    auto* weight = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[0]);
    std::vector<float*> pointers (output.size());
    juce::AudioBuffer<float> view;
    juce::MidiBuffer midi;
    int64_t start = 0;
    size_t nextChange = 0;

    const auto processPart = [&] (int64_t from, int64_t to)
    {
        if (to <= from)
            return;

        for (size_t c = 0; c < output.size(); ++c)
            pointers[c] = output[c].data() + from;

        view.setDataToReferTo (pointers.data(), channels, static_cast<int> (to - from));
        processor.processBlock (view, midi);
    };

    for (const auto size : plan)
    {
        auto done = start;

        // Each change splits the block: a change at 1000 in the block 768 to 1024 processes 768 to
        // 1000 with the old value, sets the new one, then processes 1000 to 1024, matching
        // runClap's offsets.
        while (nextChange < changes.size() && changes[nextChange].at < start + size)
        {
            processPart (done, changes[nextChange].at);
            // Two changes at one sample give an empty part, which processPart skips, and max keeps
            // the start from moving back.
            done = std::max (done, changes[nextChange].at);
            weight->setValueNotifyingHost (
                weight->convertTo0to1 (static_cast<float> (changes[nextChange].value)));
            ++nextChange;
        }

        processPart (done, start + size);
        start += size;
    }

    return output;
}

inline std::vector<uint8_t> saveState (const clap_plugin_t* plugin, size_t chunk = SIZE_MAX,
                                       bool* ok = nullptr)
{
    const auto* state =
        static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    WriteStream stream (chunk);
    const auto saved = state != nullptr && state->save (plugin, &stream.stream);

    // A refused save still returns whatever bytes were written; ok tells the two apart.
    if (ok != nullptr)
        *ok = saved;

    return stream.data;
}

inline bool loadState (const clap_plugin_t* plugin, std::vector<uint8_t> bytes, size_t chunk = SIZE_MAX)
{
    const auto* state =
        static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    ReadStream stream (std::move (bytes), chunk);
    return state != nullptr && state->load (plugin, &stream.stream);
}

inline double weightOf (const clap_plugin_t* plugin)
{
    const auto* params =
        static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    // -1 stands for an absent extension or a refused read.
    double value = -1.0;
    return params != nullptr && params->get_value (plugin, weightId, &value) ? value : -1.0;
}
} // namespace clapTest
