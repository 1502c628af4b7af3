// Drives Quib.clap the way a DAW does: entry and factory, every extension, activation at the rates
// the latency depends on, processing on an audio thread with parameter changes inside blocks
// (checked against the processor driven directly), and state through partial and broken streams.
#include <gtest/gtest.h>

#include "clap_test_audio.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace clapTest;

namespace
{
const char* const pluginId = "example.brindlewick.quib";

// Builds the processor outside the CLAP wrapper and sets it up the way the plug-in is set up. The
// mono layout goes in first, then the state, then preparation, so the processor is prepared with
// the channel count it will run with. Any channel count other than 1 keeps the default layout,
// which is stereo. The unique_ptr takes ownership of the raw pointer from createPluginFilter.
std::unique_ptr<juce::AudioProcessor> makeDirectProcessor (const std::vector<uint8_t>& state, int channels,
                                                           double sampleRate, int largestBlock)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    if (channels == 1)
    {
        auto layout = processor->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        processor->setBusesLayout (layout);
    }

    processor->setStateInformation (state.data(), static_cast<int> (state.size()));
    processor->setRateAndBufferSizeDetails (sampleRate, largestBlock);
    processor->prepareToPlay (sampleRate, largestBlock);
    return processor;
}

// Weight changes at scattered samples, most of them inside host blocks.
std::vector<Change> scatteredChanges (uint32_t seed, int frames, int count)
{
    // A fixed seed makes every run produce the same changes, so a failing case can be reproduced
    // exactly.
    std::minstd_rand random (seed);
    std::vector<Change> changes;

    // Each change gets a frame in [0, frames) and a weight from 0 to 100 in steps of 0.1. For
    // example, random() % 1001 giving 425 yields 42.5. Two changes can fall on the same frame.
    for (int i = 0; i < count; ++i)
        changes.push_back ({static_cast<int64_t> (random() % static_cast<uint32_t> (frames)),
                            static_cast<double> (random() % 1001) / 10.0});

    // Sorted by frame because the event lists built from these must be in time order. std::sort is
    // not stable, so changes sharing a frame may swap places, but both runs use the same vector.
    std::sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.at < b.at; });
    return changes;
}

// Index of the first differing sample over all channels, or -1 when the signals are identical.
int64_t firstDifference (const Signal& a, const Signal& b)
{
    // A difference in channel count or length counts as a difference at sample 0.
    if (a.size() != b.size())
        return 0;

    for (size_t c = 0; c < a.size(); ++c)
    {
        if (a[c].size() != b[c].size())
            return 0;

        // memcmp compares bits, so -0 and +0 count as different and two NaNs with the same bits
        // count as equal. The returned index lies in the first channel that differs, not
        // necessarily at the earliest sample across all channels.
        for (size_t n = 0; n < a[c].size(); ++n)
            if (std::memcmp (&a[c][n], &b[c][n], sizeof (float)) != 0)
                return static_cast<int64_t> (n);
    }

    return -1;
}

// Each test gets a fresh plug-in instance that has already been initialised. A fatal failure in
// SetUp stops the test body from running. TearDown checks, for every test, that the host saw no
// call on the wrong thread.
class ClapPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (module().error.empty()) << module().error;
        ASSERT_NE (instance.plugin, nullptr);
        ASSERT_TRUE (instance.init());
    }

    void TearDown() override { EXPECT_EQ (instance.host.wrongThreadCalls, 0); }

    const clap_plugin_t* plugin() const { return instance.plugin; }

    // Looks up an extension table and records a failure when it is absent. On failure it returns a
    // zero-filled static table, one per Table type, instead of dereferencing null. The function
    // pointers in that table are null.
    template <typename Table> const Table& ext (const char* id) const
    {
        const auto* table = instance.extension<Table> (id);
        EXPECT_NE (table, nullptr) << id;
        static Table none{};
        return table != nullptr ? *table : none;
    }

    // Destroyed together with the fixture, which DestroyWhileActiveIsSafe relies on to tear down a
    // plug-in that is still processing.
    Instance instance;
};
} // namespace

//==================================================================================================
// Entry and factory

TEST (ClapEntry, ExportsOnlyTheEntry)
{
    auto& m = module();
    ASSERT_TRUE (m.error.empty()) << m.error;
    // Only the CLAP entry may be visible in the module. The factory function and library internals
    // must stay hidden. The createPluginFilter this test binary calls is therefore its own copy,
    // not the module's.
    EXPECT_NE (dlsym (m.handle, "clap_entry"), nullptr);
    EXPECT_EQ (dlsym (m.handle, "createPluginFilter"), nullptr);
    EXPECT_EQ (dlsym (m.handle, "_ZN4juce14MessageManager11getInstanceEv"), nullptr);
}

TEST (ClapEntry, FactoryDescribesOnePlugin)
{
    auto& m = module();
    ASSERT_NE (m.factory, nullptr) << m.error;
    // Major version 1 with minor version at least 2.
    EXPECT_EQ (m.entry->clap_version.major, 1u);
    EXPECT_GE (m.entry->clap_version.minor, 2u);
    // An unknown factory id and a null id both return no factory.
    EXPECT_EQ (m.entry->get_factory ("clap.some-other-factory"), nullptr);
    EXPECT_EQ (m.entry->get_factory (nullptr), nullptr);

    ASSERT_EQ (m.factory->get_plugin_count (m.factory), 1u);
    // Index 1 is one past the single plug-in.
    EXPECT_EQ (m.factory->get_plugin_descriptor (m.factory, 1), nullptr);

    const auto* d = m.factory->get_plugin_descriptor (m.factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_STREQ (d->id, pluginId);
    EXPECT_STREQ (d->name, "Quib");
    EXPECT_STREQ (d->vendor, "Brindlewick");
    EXPECT_STREQ (d->version, "0.1.2");
    EXPECT_STREQ (d->description, "A one-knob bass compressor whose release follows the note.");
    ASSERT_NE (d->features, nullptr);
    // The feature list is terminated by null and holds exactly one entry.
    ASSERT_NE (d->features[0], nullptr);
    EXPECT_STREQ (d->features[0], "audio-effect");
    EXPECT_EQ (d->features[1], nullptr);
}

TEST (ClapEntry, FactoryRefusesBadRequests)
{
    auto& m = module();
    ASSERT_NE (m.factory, nullptr) << m.error;
    Host host;
    // A wrong id, a null id and a null host must each yield no plug-in.
    EXPECT_EQ (m.factory->create_plugin (m.factory, host.clapHost(), "example.brindlewick.other"), nullptr);
    EXPECT_EQ (m.factory->create_plugin (m.factory, host.clapHost(), nullptr), nullptr);
    EXPECT_EQ (m.factory->create_plugin (m.factory, nullptr, pluginId), nullptr);

    // A copy of the host that reports version 0.9.0 must be refused.
    clap_host_t ancient = *host.clapHost();
    ancient.clap_version = {0, 9, 0};
    EXPECT_EQ (m.factory->create_plugin (m.factory, &ancient, pluginId), nullptr);
}

TEST (ClapEntry, InitAndDeinitAreCounted)
{
    auto& m = module();
    ASSERT_NE (m.factory, nullptr) << m.error;
    // A null path is refused. The successful init below is balanced by the deinit that follows it.
    EXPECT_FALSE (m.entry->init (nullptr));
    ASSERT_TRUE (m.entry->init (QUIB_CLAP_PATH));
    m.entry->deinit();

    // Still initialised once, so the factory still creates plug-ins.
    Instance instance;
    ASSERT_NE (instance.plugin, nullptr);
    EXPECT_TRUE (instance.init());
}

//==================================================================================================
// The plug-in object

TEST_F (ClapPlugin, OffersEveryExtensionAndNothingElse)
{
    // Every supported extension must be offered, including the compatibility id for track info.
    for (const auto* id :
         {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_PARAMS, CLAP_EXT_STATE,
          CLAP_EXT_LATENCY, CLAP_EXT_TAIL, CLAP_EXT_RENDER, CLAP_EXT_TRACK_INFO, CLAP_EXT_TRACK_INFO_COMPAT,
          CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT})
        EXPECT_NE (plugin()->get_extension (plugin(), id), nullptr) << id;

    // Near misses, such as an empty id or one with a trailing space, must not match, so ids are
    // compared exactly.
    for (const auto* id : {"clap.note-ports", "clap.voice-info", "clap.params.draft", "", "clap.gui "})
        EXPECT_EQ (plugin()->get_extension (plugin(), id), nullptr) << id;

    // A null id or a null plug-in pointer returns null.
    EXPECT_EQ (plugin()->get_extension (plugin(), nullptr), nullptr);
    EXPECT_EQ (plugin()->get_extension (nullptr, CLAP_EXT_PARAMS), nullptr);
}

TEST_F (ClapPlugin, RefusesCallsInTheWrongState)
{
    // SetUp has already called init, so a second init is refused. start_processing before activate
    // is refused as well.
    EXPECT_FALSE (plugin()->init (plugin()));
    EXPECT_FALSE (plugin()->start_processing (plugin()));

    clap_process_t empty{};
    EXPECT_EQ (plugin()->process (plugin(), &empty), CLAP_PROCESS_ERROR);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Activation
    {
        double rate;
        uint32_t smallest, largest;
    };

    // The rejected activations are a zero, negative, NaN or infinite rate, a largest block of 0,
    // and a smallest block larger than the largest.
    for (const auto& a : {Activation{0.0, 1, 512}, Activation{-48000.0, 1, 512}, Activation{nan, 1, 512},
                          Activation{inf, 1, 512}, Activation{48000.0, 1, 0}, Activation{48000.0, 64, 32}})
        EXPECT_FALSE (plugin()->activate (plugin(), a.rate, a.smallest, a.largest))
            << a.rate << " " << a.largest;

    // While active, a second activate is refused, as is a change of port layout. Processing before
    // start_processing errors.
    ASSERT_TRUE (plugin()->activate (plugin(), 48000.0, 1, 256));
    EXPECT_FALSE (plugin()->activate (plugin(), 48000.0, 1, 256));
    EXPECT_FALSE (ext<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG).select (plugin(), 1));
    EXPECT_EQ (plugin()->process (plugin(), &empty), CLAP_PROCESS_ERROR); // not started

    // Processing calls are made from a separate thread, as a host's audio thread would make them.
    // The fixture's TearDown then checks the wrong-thread count.
    std::thread audio (
        [this]
        {
            // The buffers hold 512 frames, more than the activated 256. The 257-frame block is
            // therefore refused for its frame count while still having memory behind it.
            std::vector<float> left (512), right (512);
            float* channels[] = {left.data(), right.data()};
            // The second channel pointer is null.
            float* missing[] = {left.data(), nullptr};
            // The fields are the 32-bit data, the 64-bit data, the channel count, the latency and
            // the constant mask. noData has null 32-bit data.
            clap_audio_buffer_t stereo{channels, nullptr, 2, 0, 0};
            clap_audio_buffer_t holed{missing, nullptr, 2, 0, 0};
            clap_audio_buffer_t mono{channels, nullptr, 1, 0, 0};
            clap_audio_buffer_t noData{nullptr, nullptr, 2, 0, 0};

            ASSERT_TRUE (plugin()->start_processing (plugin()));
            EXPECT_FALSE (plugin()->start_processing (plugin()));

            // Builds a block with outputs only: no input buffers and no events.
            const auto run = [this] (uint32_t frames, clap_audio_buffer_t* out, uint32_t outCount)
            {
                clap_process_t block{};
                block.frames_count = frames;
                block.audio_outputs = out;
                block.audio_outputs_count = outCount;
                return plugin()->process (plugin(), &block);
            };

            // One frame more than the 256 passed to activate.
            EXPECT_EQ (run (257, &stereo, 1), CLAP_PROCESS_ERROR);   // above the activated maximum
            EXPECT_EQ (run (64, nullptr, 0), CLAP_PROCESS_ERROR);    // no output
            EXPECT_EQ (run (64, &noData, 1), CLAP_PROCESS_ERROR);    // no 32-bit data
            EXPECT_EQ (run (64, &holed, 1), CLAP_PROCESS_ERROR);     // a missing channel
            EXPECT_EQ (run (64, &mono, 1), CLAP_PROCESS_ERROR);      // fewer channels than the port
            EXPECT_EQ (run (64, &stereo, 1), CLAP_PROCESS_CONTINUE); // no input reads as silence
            EXPECT_EQ (run (0, &stereo, 1), CLAP_PROCESS_CONTINUE);  // an empty block is fine
            EXPECT_EQ (plugin()->process (plugin(), nullptr), CLAP_PROCESS_ERROR);

            // After stop_processing, process must fail until processing is started again.
            plugin()->stop_processing (plugin());
            EXPECT_EQ (run (64, &stereo, 1), CLAP_PROCESS_ERROR); // stopped
        });
    audio.join();

    // A second deactivate must be harmless. start_processing after deactivation is refused.
    plugin()->deactivate (plugin());
    plugin()->deactivate (plugin());
    EXPECT_FALSE (plugin()->start_processing (plugin()));
}

TEST_F (ClapPlugin, DestroyWhileActiveIsSafe)
{
    // Unlike the other tests, this one starts processing on the test thread and never stops or
    // deactivates.
    ASSERT_TRUE (plugin()->activate (plugin(), 44100.0, 1, 128));
    ASSERT_TRUE (plugin()->start_processing (plugin()));
    // The fixture's instance is destroyed still processing; it must shut down cleanly.
}

//==================================================================================================
// Parameters

TEST_F (ClapPlugin, ExposesWeight)
{
    // Weight is the only parameter.
    const auto& params = ext<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_EQ (params.count (plugin()), 1u);

    clap_param_info_t info{};
    ASSERT_TRUE (params.get_info (plugin(), 0, &info));
    // The id is the string hash of "weight" cast to clap_id, and weightId must equal it for the
    // lookups below.
    EXPECT_EQ (info.id, static_cast<clap_id> (juce::String ("weight").hashCode()));
    EXPECT_STREQ (info.name, "Weight");
    EXPECT_STREQ (info.module, "");
    EXPECT_EQ (info.min_value, 0.0);
    EXPECT_EQ (info.max_value, 100.0);
    EXPECT_EQ (info.default_value, 30.0);
    // The parameter is automatable but not stepped, hidden, read-only or a bypass.
    EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
    EXPECT_EQ (info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY |
                             CLAP_PARAM_IS_BYPASS),
               0u);
    // Index 1 is past the only parameter. A null info pointer is refused.
    EXPECT_FALSE (params.get_info (plugin(), 1, &info));
    EXPECT_FALSE (params.get_info (plugin(), 0, nullptr));

    double value = -1.0;
    ASSERT_TRUE (params.get_value (plugin(), weightId, &value));
    EXPECT_EQ (value, 30.0);
    // Any id other than weightId is unknown. A null output pointer is refused.
    EXPECT_FALSE (params.get_value (plugin(), weightId + 1, &value));
    EXPECT_FALSE (params.get_value (plugin(), weightId, nullptr));
}

TEST_F (ClapPlugin, WeightTextUsesTheParametersOwnConversions)
{
    const auto& params = ext<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    // A separate processor supplies the parameter's own conversions. The plug-in's text must match
    // getText of the normalised value.
    std::unique_ptr<juce::AudioProcessor> reference (createPluginFilter());
    auto* weight = dynamic_cast<juce::RangedAudioParameter*> (reference->getParameters()[0]);
    ASSERT_NE (weight, nullptr);

    // The values include both ends and the default. Each text must parse back to within 1e-4 of
    // its value.
    for (const double v : {0.0, 12.3, 30.0, 42.5, 99.9, 100.0})
    {
        char text[64] = {};
        ASSERT_TRUE (params.value_to_text (plugin(), weightId, v, text, sizeof (text))) << v;
        EXPECT_EQ (juce::String (text), weight->getText (weight->convertTo0to1 (static_cast<float> (v)), 0))
            << v;

        double back = -1.0;
        ASSERT_TRUE (params.text_to_value (plugin(), weightId, text, &back)) << text;
        EXPECT_NEAR (back, v, 1e-4) << text;
    }

    // Out of range reads as the nearest end; a tiny buffer gets a cut but terminated text.
    char text[64] = {};
    // 250 is clamped to the top of the range, so its text equals that of normalised 1.
    ASSERT_TRUE (params.value_to_text (plugin(), weightId, 250.0, text, sizeof (text)));
    EXPECT_EQ (juce::String (text), weight->getText (1.0f, 0));

    // The 'x' filler would show if the terminator were missing. With 3 bytes, the text keeps its
    // first two characters and then '\0'.
    char tiny[3] = {'x', 'x', 'x'};
    ASSERT_TRUE (params.value_to_text (plugin(), weightId, 42.5, tiny, sizeof (tiny)));
    EXPECT_EQ (tiny[2], '\0');
    EXPECT_EQ (std::string (tiny),
               weight->getText (weight->convertTo0to1 (42.5f), 0).substring (0, 2).toStdString());

    // Refused: a zero size, a null buffer, a NaN value, and weightId ^ 1u, which flips the lowest
    // bit and so can never be weightId.
    EXPECT_FALSE (params.value_to_text (plugin(), weightId, 42.5, tiny, 0));
    EXPECT_FALSE (params.value_to_text (plugin(), weightId, 42.5, nullptr, 8));
    EXPECT_FALSE (
        params.value_to_text (plugin(), weightId, std::numeric_limits<double>::quiet_NaN(), text, 8));
    EXPECT_FALSE (params.value_to_text (plugin(), weightId ^ 1u, 42.5, text, sizeof (text)));
    double value = 0.0;
    EXPECT_FALSE (params.text_to_value (plugin(), weightId, nullptr, &value));
    EXPECT_FALSE (params.text_to_value (plugin(), weightId ^ 1u, "10", &value));
}

TEST_F (ClapPlugin, TextToValueTakesNumbersOnly)
{
    const auto& params = ext<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    // The run of 400 zeros builds numbers with more digits than a double can carry. "1" followed
    // by 400 zeros and "e-50" is 1e350, clamped to 100. "0." followed by 400 zeros, a "1" and
    // "e50" is 1e-351, clamped to 0.
    const std::string zeros (400, '0');
    struct Case
    {
        std::string text;
        bool accepted;
        double value;
    };
    // Accepted: surrounding whitespace, a leading plus, a missing integer or fraction part, and
    // exponents, with values outside the range clamped. Rejected: trailing text or units, inner
    // spaces, a comma as decimal point, hex, named NaN or infinity, and stray non-ASCII bytes.
    const Case cases[] = {
        {"42.5", true, 42.5},
        {"  42.5", true, 42.5},
        {"\t42.5 \n", true, 42.5},
        {"+42.5", true, 42.5},
        {"7", true, 7.0},
        {".5", true, 0.5},
        {"5.", true, 5.0},
        {"1e1", true, 10.0},
        {"2.5E+1", true, 25.0},
        {"0.0001e5", true, 10.0},
        // Outside the range: clamped to its ends, also past what a double holds.
        {"-3", true, 0.0},
        {"250", true, 100.0},
        {"1e400", true, 100.0},
        {"-1e400", true, 0.0},
        {"1e-400", true, 0.0},
        {"1" + zeros + "e-50", true, 100.0},
        {"0." + zeros + "1e50", true, 0.0},
        {"1e99999999999999999999", true, 100.0},
        // No number.
        {"", false, 0.0},
        {" ", false, 0.0},
        {"garbage", false, 0.0},
        {"abc42", false, 0.0},
        {"42abc", false, 0.0},
        {"42.5 %", false, 0.0},
        {"4 2", false, 0.0},
        {"42,5", false, 0.0},
        {"--", false, 0.0},
        {"-", false, 0.0},
        {"+", false, 0.0},
        {".", false, 0.0},
        {"+-5", false, 0.0},
        {"1e", false, 0.0},
        {"1e+", false, 0.0},
        {"0x10", false, 0.0},
        {"nan", false, 0.0},
        {"NaN", false, 0.0},
        {"inf", false, 0.0},
        {"-inf", false, 0.0},
        {"Infinity", false, 0.0},
        {"\xff\xfe", false, 0.0},
        {"42\xff", false, 0.0},
        {"\xc2\xa0"
         "42",
         false, 0.0},
    };

    for (const auto& c : cases)
    {
        double value = -1.0;
        // A rejected text must leave the output untouched, which the -1 sentinel detects.
        EXPECT_EQ (params.text_to_value (plugin(), weightId, c.text.c_str(), &value), c.accepted) << c.text;
        if (c.accepted)
            EXPECT_NEAR (value, c.value, 1e-4) << c.text;
        else
            EXPECT_EQ (value, -1.0) << c.text;
    }
}

TEST_F (ClapPlugin, FlushAppliesValuesWhileInactive)
{
    const auto& params = ext<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    // Flush works while inactive. Only the finite value for the known id is applied, so the weight
    // ends at 65.
    InputEvents in;
    in.addValue (0, weightId, 65.0);
    in.addValue (0, weightId ^ 1u, 10.0);                                // unknown id: ignored
    in.addValue (0, weightId, std::numeric_limits<double>::quiet_NaN()); // ignored
    in.addValue (0, weightId, std::numeric_limits<double>::infinity());  // ignored
    in.addValue (0, weightId, -std::numeric_limits<double>::infinity()); // ignored
    OutputEvents out;
    params.flush (plugin(), &in.list, &out.list);

    EXPECT_EQ (weightOf (plugin()), 65.0);
    EXPECT_TRUE (out.events.empty()); // a host's own changes are not echoed back

    // 1000 is clamped to 100. A null output list, and null lists on both sides, must be accepted.
    InputEvents high;
    high.addValue (0, weightId, 1000.0);
    params.flush (plugin(), &high.list, nullptr);
    EXPECT_EQ (weightOf (plugin()), 100.0);
    params.flush (plugin(), nullptr, nullptr);
}

//==================================================================================================
// Audio ports

TEST_F (ClapPlugin, OneStereoPortEachWayOrMono)
{
    const auto& ports = ext<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    const auto& configs = ext<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);

    // Checks one main port in each direction with the expected names, channel count and type,
    // 32-bit only, each paired in place with the other. A fatal assertion here returns from the
    // lambda only, not from the test.
    const auto checkPorts = [&] (uint32_t channels, const char* type)
    {
        clap_audio_port_info_t in{}, out{};
        ASSERT_EQ (ports.count (plugin(), true), 1u);
        ASSERT_EQ (ports.count (plugin(), false), 1u);
        ASSERT_TRUE (ports.get (plugin(), 0, true, &in));
        ASSERT_TRUE (ports.get (plugin(), 0, false, &out));
        EXPECT_FALSE (ports.get (plugin(), 1, true, &in));
        EXPECT_FALSE (ports.get (plugin(), 0, false, nullptr));
        EXPECT_STREQ (in.name, "Input");
        EXPECT_STREQ (out.name, "Output");
        EXPECT_EQ (in.channel_count, channels);
        EXPECT_EQ (out.channel_count, channels);
        EXPECT_STREQ (in.port_type, type);
        EXPECT_STREQ (out.port_type, type);
        EXPECT_NE (in.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_EQ (in.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS, 0u);
        EXPECT_EQ (in.in_place_pair, out.id);
        EXPECT_EQ (out.in_place_pair, in.id);
    };

    checkPorts (2, CLAP_PORT_STEREO);

    // Config 0 is stereo and config 1 is mono. Selection goes by id, and the two ids must differ.
    ASSERT_EQ (configs.count (plugin()), 2u);
    clap_audio_ports_config_t stereo{}, mono{};
    ASSERT_TRUE (configs.get (plugin(), 0, &stereo));
    ASSERT_TRUE (configs.get (plugin(), 1, &mono));
    EXPECT_FALSE (configs.get (plugin(), 2, &mono));
    EXPECT_EQ (stereo.main_input_channel_count, 2u);
    EXPECT_EQ (stereo.main_output_channel_count, 2u);
    EXPECT_EQ (mono.main_input_channel_count, 1u);
    EXPECT_EQ (mono.main_output_channel_count, 1u);
    EXPECT_STREQ (mono.main_output_port_type, CLAP_PORT_MONO);
    EXPECT_TRUE (mono.has_main_input && mono.has_main_output);
    EXPECT_NE (stereo.id, mono.id);

    // Selecting mono changes both ports. The unknown id 77 is refused and leaves mono in place.
    ASSERT_TRUE (configs.select (plugin(), mono.id));
    checkPorts (1, CLAP_PORT_MONO);
    EXPECT_FALSE (configs.select (plugin(), 77));
    checkPorts (1, CLAP_PORT_MONO);
    ASSERT_TRUE (configs.select (plugin(), stereo.id));
    checkPorts (2, CLAP_PORT_STEREO);
}

//==================================================================================================
// Latency, tail, render mode, track information

TEST_F (ClapPlugin, LatencyFollowsTheSampleRate)
{
    const auto& latency = ext<clap_plugin_latency_t> (CLAP_EXT_LATENCY);

    // The first activation's latency must match what the plug-in reported before activation, so
    // the host is not told of a change.
    ASSERT_TRUE (plugin()->activate (plugin(), 44100.0, 32, 1024));
    EXPECT_EQ (latency.get (plugin()), 265u);
    EXPECT_EQ (instance.host.latencyChanges, 0); // as constructed
    plugin()->deactivate (plugin());

    // Moving to 48000 Hz changes the latency, and the host is told exactly once.
    ASSERT_TRUE (plugin()->activate (plugin(), 48000.0, 32, 1024));
    EXPECT_EQ (latency.get (plugin()), 288u);
    EXPECT_EQ (instance.host.latencyChanges, 1);
    plugin()->deactivate (plugin());

    // The same rate with other block sizes keeps the latency. There is no new report and no
    // restart request, and the tail is zero.
    ASSERT_TRUE (plugin()->activate (plugin(), 48000.0, 1, 64));
    EXPECT_EQ (latency.get (plugin()), 288u);
    EXPECT_EQ (instance.host.latencyChanges, 1); // unchanged, so not reported again
    EXPECT_EQ (instance.host.restartRequests, 0);
    EXPECT_EQ (ext<clap_plugin_tail_t> (CLAP_EXT_TAIL).get (plugin()), 0u);
    plugin()->deactivate (plugin());
}

TEST_F (ClapPlugin, AcceptsRealtimeAndOfflineRendering)
{
    const auto& render = ext<clap_plugin_render_t> (CLAP_EXT_RENDER);
    // Not a hard realtime requirement. Offline and realtime are accepted, and any other mode value
    // is refused.
    EXPECT_FALSE (render.has_hard_realtime_requirement (plugin()));
    EXPECT_TRUE (render.set (plugin(), CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (render.set (plugin(), CLAP_RENDER_REALTIME));
    EXPECT_FALSE (render.set (plugin(), 2));
    EXPECT_FALSE (render.set (plugin(), -1));
}

TEST_F (ClapPlugin, ReadsTrackInformationWhenOffered)
{
    // init reads the track info at least once, and each changed call reads it once more.
    const auto readsAtInit = instance.host.trackInfoReads.load();
    EXPECT_GE (readsAtInit, 1);
    ext<clap_plugin_track_info_t> (CLAP_EXT_TRACK_INFO).changed (plugin());
    EXPECT_EQ (instance.host.trackInfoReads, readsAtInit + 1);

    // A host built this way offers no track info, so changed must not try to read any.
    Instance without ({true, false});
    ASSERT_TRUE (without.init());
    without.extension<clap_plugin_track_info_t> (CLAP_EXT_TRACK_INFO)->changed (without.plugin);
    EXPECT_EQ (without.host.trackInfoReads, 0);
}

//==================================================================================================
// Processing

struct ProcessingCase
{
    // The rate at which both sides are activated and run.
    double sampleRate;
    // 1 selects the mono config on the plug-in and a mono layout on the direct processor.
    int channels;
    // Whether the host passes the same buffers for input and output.
    bool inPlace;
};

// One run per ProcessingCase, each on a fresh fixture instance.
class ClapProcessing : public ClapPlugin, public ::testing::WithParamInterface<ProcessingCase>
{
};

TEST_P (ClapProcessing, OutputEqualsTheProcessorDrivenDirectly)
{
    // Four seconds of audio, e.g. 192000 frames at 48000 Hz, with 40 weight changes split over a
    // block plan whose blocks hold at most 512 frames.
    const auto [sampleRate, channels, inPlace] = GetParam();
    constexpr uint32_t largestBlock = 512;

    if (channels == 1)
        ASSERT_TRUE (
            ext<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG).select (plugin(), 1));

    // Same seed and weight on both sides: the direct processor starts from the plug-in's state.
    auto direct = makeDirectProcessor (saveState (plugin()), channels, sampleRate, largestBlock);
    // The state is saved before activation, after the layout is chosen, so the direct processor
    // starts from the same values.
    ASSERT_TRUE (plugin()->activate (plugin(), sampleRate, 1, largestBlock));

    const auto frames = static_cast<int> (sampleRate * 4);
    const auto input = makeInput (channels, frames, sampleRate);
    const auto plan = blockPlan (11, frames, largestBlock);
    const auto changes = scatteredChanges (5, frames, 40);

    ClapRun run;
    runClap (plugin(), input, plan, changes, inPlace, run);
    // The input must stay unmodified when buffers are separate. Changes made by the host produce
    // no output events. More than 30 changes landing at non-zero offsets shows that most fall
    // inside blocks.
    ASSERT_TRUE (run.allProcessed);
    EXPECT_TRUE (run.inputUntouched);
    EXPECT_GT (run.nonZeroOffsets, 30);
    EXPECT_TRUE (run.events.events.empty());

    const auto expected = runDirect (*direct, input, plan, changes);
    // The output must match the direct processor bit for bit and must differ from the input. The
    // final weight is the last change in sorted order.
    EXPECT_EQ (firstDifference (run.output, expected), -1);
    EXPECT_NE (firstDifference (run.output, input), -1);
    EXPECT_NEAR (weightOf (plugin()), changes.back().value, 1e-4);

    plugin()->deactivate (plugin());
}

INSTANTIATE_TEST_SUITE_P (
    Layouts, ClapProcessing,
    ::testing::Values (ProcessingCase{48000.0, 2, true}, ProcessingCase{48000.0, 2, false},
                       ProcessingCase{44100.0, 2, false}, ProcessingCase{44100.0, 1, true},
                       ProcessingCase{48000.0, 1, false}),
    [] (const auto& info)
    {
        // Test names read like Stereo48000InPlace or Mono44100Separate.
        return (info.param.channels == 1 ? std::string ("Mono") : std::string ("Stereo")) +
               std::to_string (static_cast<int> (info.param.sampleRate)) +
               (info.param.inPlace ? "InPlace" : "Separate");
    });

// CLAP lets a host activate at any rate from 1 Hz; at a few kHz and below the engine's filters sit near
// half the rate. Twenty seconds of bass at full weight must come out finite at every one.
class ClapLowRates : public ClapPlugin, public ::testing::WithParamInterface<double>
{
};

// Twenty seconds at the given rate, e.g. 20 frames at 1 Hz or 66000 at 3300 Hz, with the weight
// set to 100 at frame 0.
TEST_P (ClapLowRates, BassAtFullWeightComesOutFinite)
{
    const double sampleRate = GetParam();
    constexpr uint32_t largestBlock = 512;
    ASSERT_TRUE (plugin()->activate (plugin(), sampleRate, 1, largestBlock));

    const auto frames = static_cast<int> (sampleRate * 20);
    const auto input = makeInput (2, frames, sampleRate);
    ClapRun run;
    runClap (plugin(), input, blockPlan (3, frames, largestBlock), {{0, 100.0}}, false, run);
    ASSERT_TRUE (run.allProcessed);
    EXPECT_EQ (weightOf (plugin()), 100.0);

    // Counts NaN and infinite samples across all channels, and any of them fails the test.
    int nonFinite = 0;
    for (const auto& channel : run.output)
        for (const float sample : channel)
            nonFinite += std::isfinite (sample) ? 0 : 1;
    EXPECT_EQ (nonFinite, 0);

    plugin()->deactivate (plugin());
}

INSTANTIATE_TEST_SUITE_P (Rates, ClapLowRates,
                          ::testing::Values (1.0, 2.0, 10.0, 50.0, 100.0, 1000.0, 2000.0, 3000.0, 3300.0),
                          [] (const auto& info)
                          { return std::to_string (static_cast<int> (info.param)) + "Hz"; });

TEST_F (ClapPlugin, OddEventsAreSkippedAndLateOnesApplyAtTheEnd)
{
    ASSERT_TRUE (plugin()->activate (plugin(), 48000.0, 1, 128));
    // The same buffers serve as input and output, so the block is processed in place.
    std::vector<float> left (128, 0.1f), right (128, 0.1f);

    // The header fields are size, time, event space, type and flags. A note-on is not a parameter
    // event and must be skipped.
    clap_event_header_t note{sizeof (clap_event_header_t), 3, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON,
                             0};
    clap_event_param_value_t foreign{};
    // A parameter event in event space 7 rather than the core space must be skipped, or the weight
    // would become 5.
    foreign.header = {sizeof (foreign), 5, 7, CLAP_EVENT_PARAM_VALUE, 0};
    foreign.param_id = weightId;
    foreign.value = 5.0;
    clap_event_param_value_t truncated = foreign;
    // A header claiming 16 bytes, smaller than a parameter event, must be skipped instead of being
    // read past its size.
    truncated.header = {16, 6, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};

    InputEvents in;
    in.addValue (10, weightId, 55.0);
    in.addValue (4000, weightId, 77.0); // after the block's end: applies at the end
    // The null entry must be tolerated as well.
    in.extra = {&note, &foreign.header, &truncated.header, nullptr};

    std::thread audio (
        [&]
        {
            ASSERT_TRUE (plugin()->start_processing (plugin()));
            float* channels[] = {left.data(), right.data()};
            clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
            clap_process_t block{};
            block.frames_count = 128;
            block.audio_inputs = &buffer;
            block.audio_outputs = &buffer;
            block.audio_inputs_count = 1;
            block.audio_outputs_count = 1;
            block.in_events = &in.list;
            EXPECT_EQ (plugin()->process (plugin(), &block), CLAP_PROCESS_CONTINUE);
            plugin()->stop_processing (plugin());
        });
    audio.join();

    // 55 takes effect inside the block. 77, timed past the 128 frames, is applied at the end, so
    // it is the weight left afterwards.
    EXPECT_EQ (weightOf (plugin()), 77.0);
    plugin()->deactivate (plugin());
}

//==================================================================================================
// State

TEST_F (ClapPlugin, StateMovesEverythingToASecondInstance)
{
    constexpr double rate = 48000.0;
    const auto frames = static_cast<int> (rate * 3);
    const auto input = makeInput (2, frames, rate);
    // Three seconds, split into blocks of at most 256 frames.
    const auto plan = blockPlan (3, frames, 256);

    // The first instance learns from some program and ends at weight 65.
    ASSERT_TRUE (plugin()->activate (plugin(), rate, 1, 256));
    ClapRun learning;
    // 80 at frame 100, then 65 at frame 70000, so the final weight is 65.
    runClap (plugin(), input, plan, {{100, 80.0}, {70000, 65.0}}, false, learning);
    ASSERT_TRUE (learning.allProcessed);
    plugin()->deactivate (plugin());

    bool saved = false;
    const auto block = saveState (plugin(), 3, &saved); // the host takes three bytes at a time
    ASSERT_TRUE (saved);
    // Writing three bytes at a time must still finish and give more than 16 bytes.
    ASSERT_GT (block.size(), 16u);

    Instance second;
    ASSERT_TRUE (second.init());
    ASSERT_TRUE (loadState (second.plugin, block, 5)); // and hands back five at a time
    EXPECT_EQ (weightOf (second.plugin), 65.0);
    // Reading back must reproduce the exact bytes. The host must be asked to rescan values at
    // least once.
    EXPECT_EQ (saveState (second.plugin), block);
    EXPECT_GE (second.host.valueRescans, 1);

    // The loaded value came from the host; it is not reported back as if the editor had made it.
    OutputEvents echoed;
    // Flush with only an output list reveals any pending notifications, and there must be none.
    second.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (second.plugin, nullptr, &echoed.list);
    EXPECT_TRUE (echoed.events.empty());

    // The first instance takes its own block back too, so both start from exactly the same values.
    ASSERT_TRUE (loadState (plugin(), block));
    ASSERT_TRUE (plugin()->activate (plugin(), rate, 1, 256));
    ASSERT_TRUE (second.plugin->activate (second.plugin, rate, 1, 256));

    const auto after = makeInput (2, frames, rate);
    ClapRun first, other;
    // Both instances process the same input in place from identical state, so their outputs must
    // match bit for bit.
    runClap (plugin(), after, plan, {}, true, first);
    runClap (second.plugin, after, plan, {}, true, other);
    ASSERT_TRUE (first.allProcessed && other.allProcessed);
    EXPECT_EQ (firstDifference (first.output, other.output), -1);

    // A fresh instance, without the state, sounds different.
    Instance fresh;
    ASSERT_TRUE (fresh.init());
    ASSERT_TRUE (fresh.plugin->activate (fresh.plugin, rate, 1, 256));
    ClapRun unrelated;
    runClap (fresh.plugin, after, plan, {}, true, unrelated);
    EXPECT_NE (firstDifference (unrelated.output, other.output), -1);

    plugin()->deactivate (plugin());
    second.plugin->deactivate (second.plugin);
    fresh.plugin->deactivate (fresh.plugin);
}

TEST_F (ClapPlugin, StateSurvivesAnyChunking)
{
    InputEvents in;
    // A non-default weight makes a restored value distinguishable from the default of 30.
    in.addValue (0, weightId, 12.5);
    ext<clap_plugin_params_t> (CLAP_EXT_PARAMS).flush (plugin(), &in.list, nullptr);
    const auto whole = saveState (plugin());

    // The saved bytes must not depend on how many bytes the stream accepts per write.
    for (const size_t writeChunk : {size_t (1), size_t (2), size_t (7), size_t (4096)})
        EXPECT_EQ (saveState (plugin(), writeChunk), whole) << writeChunk;

    // SIZE_MAX lets the stream hand over everything in one read.
    for (const size_t readChunk : {size_t (1), size_t (3), size_t (64), SIZE_MAX})
    {
        Instance other;
        ASSERT_TRUE (other.init());
        ASSERT_TRUE (loadState (other.plugin, whole, readChunk)) << readChunk;
        EXPECT_EQ (weightOf (other.plugin), 12.5);
        EXPECT_EQ (saveState (other.plugin), whole);
    }
}

TEST_F (ClapPlugin, ShortOrBrokenStreamsChangeNothing)
{
    Instance source;
    ASSERT_TRUE (source.init());
    InputEvents in;
    in.addValue (0, weightId, 80.0);
    source.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (source.plugin, &in.list, nullptr);
    const auto block = saveState (source.plugin);
    // The weight is 80, so a partial load would show up as a weight other than the default 30.
    ASSERT_GT (block.size(), 20u);

    const auto before = saveState (plugin());
    // Loading must be all or nothing. After any failure, both the saved bytes and the weight must
    // equal the untouched instance's.
    const auto unchanged = [&] { return saveState (plugin()) == before && weightOf (plugin()) == 30.0; };

    // Cuts at 0, 1, 8 and 9 bytes, half the block, and one byte short of the end.
    for (const size_t cut :
         {size_t (0), size_t (1), size_t (8), size_t (9), block.size() / 2, block.size() - 1})
    {
        EXPECT_FALSE (loadState (plugin(), std::vector<uint8_t> (block.begin(), block.begin() + cut))) << cut;
        EXPECT_TRUE (unchanged()) << cut;
    }

    const auto* state = instance.extension<clap_plugin_state_t> (CLAP_EXT_STATE);

    // The stream delivers 4 bytes per read and fails at byte 0, at byte 10, or at the last byte.
    for (const size_t failAt : {size_t (0), size_t (10), block.size() - 1})
    {
        ReadStream failing (block, 4);
        failing.failAt = failAt;
        EXPECT_FALSE (state->load (plugin(), &failing.stream)) << failAt;
        EXPECT_TRUE (unchanged()) << failAt;
    }

    auto garbage = block;
    // The first 8 bytes stay as saved, so the load must fail on the overwritten remainder.
    for (size_t i = 8; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t> ('<' + i % 3);
    EXPECT_FALSE (loadState (plugin(), garbage));
    EXPECT_TRUE (unchanged());

    // A stream without a read function, or no stream at all, is refused.
    clap_istream_t noRead{nullptr, nullptr};
    EXPECT_FALSE (state->load (plugin(), &noRead));
    EXPECT_FALSE (state->load (plugin(), nullptr));
    EXPECT_TRUE (unchanged());

    // After all the refusals, the intact block still loads and sets 80.
    EXPECT_TRUE (loadState (plugin(), block));
    EXPECT_EQ (weightOf (plugin()), 80.0);
}

TEST_F (ClapPlugin, SavingFailsCleanlyWhenTheStreamDoes)
{
    const auto* state = instance.extension<clap_plugin_state_t> (CLAP_EXT_STATE);

    // A stream that takes 3 bytes per write and fails at byte 0, 5 or 40 must make save return
    // false.
    for (const size_t failAt : {size_t (0), size_t (5), size_t (40)})
    {
        WriteStream failing (3);
        failing.failAt = failAt;
        EXPECT_FALSE (state->save (plugin(), &failing.stream)) << failAt;
    }

    // A stream that accepts nothing must end in false.
    WriteStream stalled;
    stalled.takesNothing = true;
    EXPECT_FALSE (state->save (plugin(), &stalled.stream));

    // A stream without a write function, or no stream at all, is refused.
    clap_ostream_t noWrite{nullptr, nullptr};
    EXPECT_FALSE (state->save (plugin(), &noWrite));
    EXPECT_FALSE (state->save (plugin(), nullptr));
}
