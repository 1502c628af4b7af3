// Loads the built LV2 bundle through lilv the way hosts do: world, plug-in by URI, the features the
// plug-in requires, every port connected, a second of stereo audio, the latency port, and a state
// round trip through the plug-in's own state interface. Plain C++ and lilv, no framework code, so
// nothing here can hide a fault of the bundle.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HostileStateBlocks.h"
#include "StateBlockText.h"

namespace
{
// Each failed CHECK adds one here and prints the file, line and expression. Checks go on after a
// failure, and main turns a nonzero count into exit status 1.
int failures = 0;

// The do/while(0) makes CHECK a single statement, so it also works in an unbraced if or else.
#define CHECK(cond)                                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
        {                                                                                                    \
            std::fprintf (stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                   \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

const char* const pluginUri = "https://brindlewick.example/lv2/quib";

// URIDs are indexes into names. names[0] is a placeholder, so the first URI maps to 1 and 0 stays
// free as the LV2 "no URID".
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names{""};

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        // emplace leaves an existing entry alone, so a URI mapped twice gets the same id, and only
        // a new URI takes the next index and is appended to names. The first URI gets 1, a second
        // gets 2, and the first again gets 1.
        auto [it, added] = self.ids.emplace (uri, static_cast<LV2_URID> (self.names.size()));
        if (added)
            self.names.emplace_back (uri);
        return it->second;
    }

    static const char* unmap (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& self = *static_cast<UridMap*> (handle);
        // An out-of-range id gives null, while id 0 gives the empty placeholder rather than null.
        return urid < self.names.size() ? self.names[urid].c_str() : nullptr;
    }
};

// What the plug-in hands to the state store: key, type and bytes.
struct StoredState
{
    // Keyed by the URID of the state key; each entry holds the type URID and a copy of the bytes.
    std::map<uint32_t, std::pair<uint32_t, std::vector<char>>> values;

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                   uint32_t type, uint32_t)
    {
        auto& self = *static_cast<StoredState*> (handle);
        const auto* bytes = static_cast<const char*> (value);
        // The bytes are copied, so the stored value outlives the plug-in's buffer. A key saved
        // twice keeps the last value, and the flags argument is ignored.
        self.values[key] = {type, std::vector<char> (bytes, bytes + size)};
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                 uint32_t* flags)
    {
        auto& self = *static_cast<StoredState*> (handle);
        const auto it = self.values.find (key);
        // A key not in the store gives null, which the plug-in sees as an absent value.
        if (it == self.values.end())
            return nullptr;
        *size = it->second.second.size();
        *type = it->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The pointer points into the map's vector and stays valid while this StoredState lives
        // unchanged. The flags are always reported as POD and portable, whatever was stored.
        return it->second.second.data();
    }
};

struct Host
{
    // The world is created with the host and freed in its destructor. Every node, plug-in and
    // instance used here comes from it, so Host must outlive all of them.
    LilvWorld* world = lilv_world_new();
    UridMap uridMap;
    LV2_URID_Map map{&uridMap, UridMap::map};
    LV2_URID_Unmap unmap{&uridMap, UridMap::unmap};
    // The plug-in reads the rate and block lengths through pointers in options, so main changing
    // sampleRate before the second instance changes what that instance is told.
    float sampleRate = 48000.0f;
    int32_t minBlock = 1, maxBlock = 512, nominalBlock = 512;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    // Its data pointer is set in the constructor once options has been filled, because the vector
    // has no storage yet at this point.
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    // boundedBlockLength carries no data; it only announces that a block never exceeds maxBlock.
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    std::vector<const LV2_Feature*> features;

    Host()
    {
        // These URIDs are fixed before the plug-in sees the map, and a plug-in that maps the same
        // URIs later gets the same ids.
        const auto atomInt = map.map (map.handle, LV2_ATOM__Int);
        const auto atomFloat = map.map (map.handle, LV2_ATOM__Float);
        // Each option points at a member of this Host, so the Host must stay in place while an
        // instance uses them. The last, empty entry ends the list.
        options = {
            {LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_PARAMETERS__sampleRate), sizeof (float),
             atomFloat, &sampleRate},
            {LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t),
             atomInt, &minBlock},
            {LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
             atomInt, &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength),
             sizeof (int32_t), atomInt, &nominalBlock},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        // options must not grow after this, or the pointer stored in the feature would refer to
        // released storage.
        optionsFeature.data = options.data();
        // The trailing null ends the feature list, which is handed out as features.data().
        features = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};
    }

    ~Host() { lilv_world_free (world); }
};

// One instance with every port connected to host memory.
struct Instance
{
    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    std::vector<std::vector<uint8_t>> atoms;
    int latencyPort = -1, enabledPort = -1, controlInPort = -1;

    Instance (Host& host, const LilvPlugin* p, double rate) : plugin (p)
    {
        // When instantiation fails, the constructor returns with no ports connected, so callers
        // check instance first.
        instance = lilv_plugin_instantiate (plugin, rate, host.features.data());
        if (instance == nullptr)
            return;

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // controls and atoms get one slot per port index, whether used or not, so a port index
        // addresses both directly. Neither is resized after ports are connected.
        controls.assign (numPorts, 0.0f);
        atoms.resize (numPorts);
        LilvNode* audioClass = lilv_new_uri (host.world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (host.world, LV2_CORE__ControlPort);
        LilvNode* atomClass = lilv_new_uri (host.world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (host.world, LV2_CORE__InputPort);
        std::vector<float> defaults (numPorts, 0.0f);
        // Defaults are filled for every port. A port without a default comes back as NaN and is
        // replaced by 0 below.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                auto& buffers = isInput ? audioIn : audioOut;
                // Each audio buffer holds maxBlock samples, the most that run() passes in one
                // block.
                buffers.emplace_back (static_cast<size_t> (host.maxBlock), 0.0f);
                lilv_instance_connect_port (instance, i, buffers.back().data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port (instance, i, &controls[i]);
                // latency and enabled are recognised only under these exact symbols; any other
                // control port just keeps its default.
                if (symbol == "latency")
                    latencyPort = static_cast<int> (i);
                else if (symbol == "enabled")
                    enabledPort = static_cast<int> (i);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                // Each atom port gets 8192 bytes. An input sequence starts empty, its size only
                // the sequence body, while an output's size is the whole buffer minus the atom
                // header, which tells the plug-in how much room it may write.
                atoms[i].assign (8192, 0);
                // If there are several atom inputs, controlInPort ends as the last one found.
                if (isInput)
                    controlInPort = static_cast<int> (i);
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms[i].data());
                sequence->atom.type = host.map.map (host.map.handle, LV2_ATOM__Sequence);
                sequence->atom.size = isInput ? sizeof (LV2_Atom_Sequence_Body)
                                              : static_cast<uint32_t> (atoms[i].size() - sizeof (LV2_Atom));
                lilv_instance_connect_port (instance, i, atoms[i].data());
            }
        }
        lilv_node_free (audioClass);
        lilv_node_free (controlClass);
        lilv_node_free (atomClass);
        lilv_node_free (inputClass);
    }

    ~Instance()
    {
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    // Used right after setWeight has filled the input: the input sequence is left as forged, and
    // only the outputs get their capacity back.
    void resetOutputAtomsOnly (Host& host)
    {
        for (size_t i = 0; i < atoms.size(); ++i)
            if (!atoms[i].empty() && static_cast<int> (i) != controlInPort)
                reinterpret_cast<LV2_Atom_Sequence*> (atoms[i].data())->atom.size =
                    static_cast<uint32_t> (atoms[i].size() - sizeof (LV2_Atom));
        (void)host;
    }

    // Before a plain run, outputs get their full capacity back and inputs become empty sequences,
    // so an event sent once is not read again in the next block.
    void resetOutputAtoms (Host& host)
    {
        for (size_t i = 0; i < atoms.size(); ++i)
            if (!atoms[i].empty())
            {
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms[i].data());
                const auto* port = lilv_plugin_get_port_by_index (plugin, static_cast<uint32_t> (i));
                LilvNode* outputClass = lilv_new_uri (host.world, LV2_CORE__OutputPort);
                if (lilv_port_is_a (plugin, port, outputClass))
                    sequence->atom.size = static_cast<uint32_t> (atoms[i].size() - sizeof (LV2_Atom));
                else
                    sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
                lilv_node_free (outputClass);
            }
    }

    // Puts a patch:Set of the weight parameter into the control input, as hosts send automation.
    void setWeight (Host& host, float value)
    {
        // Needs controlInPort to be set; main checks this before its first call.
        auto& buffer = atoms[static_cast<size_t> (controlInPort)];
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &host.map);
        // The forge writes from the start of the input buffer, replacing whatever sequence was
        // there.
        lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame sequenceFrame, objectFrame;
        // This forges one event at frame 0: a patch:Set object whose patch:property is the weight
        // parameter's URID and whose patch:value is the float. Popping the frames writes the final
        // sizes into the object and sequence headers.
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, host.map.map (host.map.handle, LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, host.map.map (host.map.handle, LV2_PATCH__property));
        lv2_atom_forge_urid (&forge,
                             host.map.map (host.map.handle, (std::string (pluginUri) + ":weight").c_str()));
        lv2_atom_forge_key (&forge, host.map.map (host.map.handle, LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &objectFrame);
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        // The mark makes the next block leave the input as forged. run clears it, so only the
        // first block sees the event.
        pendingEvents = true;
    }

    bool pendingEvents = false;

    // Runs seconds of a 55 Hz bass tone; returns the output's peak, or NaN if anything was not finite.
    float run (Host& host, double seconds, double rate)
    {
        // Sample i of a 55 Hz sine at amplitude 0.4, with the same value sent to every input
        // channel.
        return run (host, seconds, rate,
                    [rate] (int64_t i) {
                        return 0.4f * static_cast<float> (
                                          std::sin (2.0 * M_PI * 55.0 * static_cast<double> (i) / rate));
                    });
    }

    // The same with input(sample index) on every channel; the first output channel is appended to heard.
    template <class Input>
    float run (Host& host, double seconds, double rate, Input input, std::vector<float>* heard = nullptr)
    {
        float peak = 0.0f;
        // total is truncated: 0.05 s at 48000 Hz gives 2400 samples, run as four blocks of 512 and
        // a last one of 352.
        const auto total = static_cast<int64_t> (seconds * rate);
        for (int64_t start = 0; start < total; start += host.maxBlock)
        {
            const auto n = static_cast<uint32_t> (std::min<int64_t> (host.maxBlock, total - start));
            for (size_t c = 0; c < audioIn.size(); ++c)
                for (uint32_t j = 0; j < n; ++j)
                    audioIn[c][j] = input (start + j);
            if (!pendingEvents)
                resetOutputAtoms (host);
            else
                resetOutputAtomsOnly (host);
            pendingEvents = false;
            lilv_instance_run (instance, n);
            // Only the first n samples of each block are kept, so heard ends with exactly total
            // samples.
            if (heard != nullptr)
                heard->insert (heard->end(), audioOut[0].begin(), audioOut[0].begin() + n);
            for (auto& out : audioOut)
                for (uint32_t j = 0; j < n; ++j)
                {
                    // A non-finite output stops the run at once with NaN, so the caller's isfinite
                    // check fails. Otherwise peak is the largest magnitude over all outputs and
                    // blocks.
                    if (!std::isfinite (out[j]))
                        return NAN;
                    peak = std::max (peak, std::abs (out[j]));
                }
        }
        return peak;
    }

    const LV2_State_Interface* stateInterface() const
    {
        // This is null when the instance offers no state interface.
        return static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }
};

// What a corrupt or hostile session can hand the plug-in through the host's store: every block that is
// not well-formed leaves its saved state as it was, each restore answers within a bound, and a block
// nested far too deep is refused on a small loading thread.
void checkHostileState (Host& host, const LilvPlugin* plugin)
{
    Instance instance (host, plugin, host.sampleRate);
    CHECK (instance.instance != nullptr);
    if (instance.instance == nullptr)
        return;
    // The weight is set, and one short run delivers it, so the baseline saved below holds 42.5.
    lilv_instance_activate (instance.instance);
    instance.setWeight (host, 42.5f);
    instance.run (host, 0.05, host.sampleRate);

    const auto handle = lilv_instance_get_handle (instance.instance);
    const auto* state = instance.stateInterface();
    const auto key = host.map.map (host.map.handle, (std::string (pluginUri) + ":StateString").c_str());
    const auto stringType = host.map.map (host.map.handle, LV2_ATOM__String);
    // Saves into a fresh store and returns the bytes under the state key. store.values[key]
    // inserts an empty entry if the plug-in did not save that key.
    const auto saved = [&]
    {
        StoredState store;
        state->save (handle, StoredState::store, &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                     host.features.data());
        return store.values[key].second;
    };
    const auto before = saved();
    CHECK (xmlOfStateBlock (decodeFrameworkBase64 (before.data())).find ("value=\"42.5\"") !=
           std::string::npos);

    // Wraps the text in a state block, encodes it, and hands it to restore. The stored bytes
    // include the terminating NUL so the plug-in can read them as a C string, and only the effect
    // of the restore is checked, through saved().
    const auto restore = [&] (const std::string& text)
    {
        const auto encoded = encodeFrameworkBase64 (hostileState::blockAround (text));
        StoredState store;
        store.values[key] = {stringType,
                             std::vector<char> (encoded.c_str(), encoded.c_str() + encoded.size() + 1)};
        state->restore (handle, StoredState::retrieve, &store, 0, host.features.data());
    };

    for (const auto& c : hostileState::allRefused())
    {
        // Each restore runs on its own thread so that one that never returns can be caught. The
        // program then leaves with _Exit, because the destructor of a std::async future waits for
        // its task.
        auto call = std::async (std::launch::async, [&] { restore (c.text); });
        if (call.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            std::fprintf (stderr, "restore never returned: %s\n", c.what.c_str());
            std::_Exit (1);
        }
        // The comparison is byte for byte with the baseline, so any change in the saved state
        // counts as a failure for this case.
        if (saved() != before)
        {
            std::fprintf (stderr, "state changed by: %s\n", c.what.c_str());
            ++failures;
        }
    }

    // The deeply nested block is restored on a thread with a small stack, so its parsing has to
    // fit within that stack.
    hostileState::runOnStack (hostileState::smallStackBytes,
                              [&] { restore (hostileState::nestedText (hostileState::deepLevels)); });
    CHECK (saved() == before);
    // After all the hostile blocks, the instance must still run with finite output.
    CHECK (std::isfinite (instance.run (host, 0.05, host.sampleRate)));
    lilv_instance_deactivate (instance.instance);
}

// A patch:Set whose value is not a finite number, as a faulty host or automation lane can send,
// leaves the weight as it was: the saved state still holds the weight set before it.
void checkNonFiniteWeight (Host& host, const LilvPlugin* plugin)
{
    Instance instance (host, plugin, host.sampleRate);
    CHECK (instance.instance != nullptr);
    if (instance.instance == nullptr)
        return;
    lilv_instance_activate (instance.instance);
    const auto* state = instance.stateInterface();
    const auto key = host.map.map (host.map.handle, (std::string (pluginUri) + ":StateString").c_str());
    const auto savedXml = [&]
    {
        StoredState store;
        state->save (lilv_instance_get_handle (instance.instance), StoredState::store, &store,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features.data());
        return xmlOfStateBlock (decodeFrameworkBase64 (store.values[key].second.data()));
    };

    instance.setWeight (host, 42.5f);
    CHECK (std::isfinite (instance.run (host, 0.05, host.sampleRate)));
    // Baseline: the 42.5 set by a finite patch:Set appears in the saved state.
    CHECK (savedXml().find ("<PARAM id=\"weight\" value=\"42.5\"/>") != std::string::npos);

    // Each non-finite value is sent as its own patch:Set and run, and afterwards the saved weight
    // must still read 42.5.
    for (const float value : {NAN, INFINITY, -INFINITY})
    {
        instance.setWeight (host, value);
        CHECK (std::isfinite (instance.run (host, 0.05, host.sampleRate)));
        const auto xml = savedXml();
        if (xml.find ("<PARAM id=\"weight\" value=\"42.5\"/>") == std::string::npos)
        {
            std::fprintf (stderr, "patch:Set of %g left: %s\n", static_cast<double> (value), xml.c_str());
            ++failures;
        }
    }

    // A finite value after them is taken as ever.
    instance.setWeight (host, 7.5f);
    // The run delivers the event; without it, the save would still show the previous weight.
    instance.run (host, 0.05, host.sampleRate);
    CHECK (savedXml().find ("<PARAM id=\"weight\" value=\"7.5\"/>") != std::string::npos);
    lilv_instance_deactivate (instance.instance);
}

// A held synth bass note as the host hears it: a 55 Hz saw at -12 dBFS through weight 100 keeps its
// level, window after window of whole periods, once the first 1.5 s have settled.
void checkHeldSawIsSteady (Host& host, const LilvPlugin* plugin)
{
    constexpr double rate = 48000.0, hz = 55.0;
    Instance instance (host, plugin, rate);
    CHECK (instance.instance != nullptr);
    if (instance.instance == nullptr)
        return;
    lilv_instance_activate (instance.instance);
    instance.setWeight (host, 100.0f);
    std::vector<float> heard;
    // A saw rising from minus to plus the amplitude once per period, with the phase taken from the
    // sample index times hz over rate.
    const auto saw = [] (int64_t i)
    {
        const double phase = std::fmod (static_cast<double> (i) * hz / rate, 1.0);
        return static_cast<float> (0.2511886431509580 * (2.0 * phase - 1.0));
    };
    // heard collects the first output channel for all 4 s, which is 192000 samples.
    CHECK (std::isfinite (instance.run (host, 4.0, rate, saw, &heard)));
    lilv_instance_deactivate (instance.instance);

    // 6 × 48000 / 55 = 5236.36, rounded to 5236 samples. Whole periods keep a window's mean square
    // from depending on where in the wave it starts.
    const auto window = static_cast<size_t> (std::lround (6.0 * rate / hz)); // six periods, 109 ms
    double previousDb = NAN, largestStepDb = 0.0;
    // Windows start at sample 72000 (1.5 s) and step by window until the next one would run past
    // heard, so the last partial stretch is dropped.
    for (size_t start = static_cast<size_t> (1.5 * rate); start + window <= heard.size(); start += window)
    {
        double sum = 0.0;
        for (size_t j = start; j < start + window; ++j)
            sum += static_cast<double> (heard[j]) * heard[j];
        // This is the mean square in dB; the 1e-30 keeps a silent window finite, near -300 dB,
        // instead of -inf.
        const double levelDb = 10.0 * std::log10 (sum / static_cast<double> (window) + 1e-30);
        // previousDb starts as NaN, so the first window only sets a reference. largestStepDb is
        // the biggest change between neighbouring windows.
        if (!std::isnan (previousDb))
            largestStepDb = std::max (largestStepDb, std::fabs (levelDb - previousDb));
        previousDb = levelDb;
    }
    // previousDb holds the last window's level, so this also fails when no window was measured and
    // it is still NaN.
    CHECK (previousDb > -30.0); // the note came through
    // A step of more than 0.3 dB between any two neighbouring windows fails the check.
    if (!(largestStepDb <= 0.3))
    {
        std::fprintf (stderr, "held 55 Hz saw: the level moved %.2f dB between windows\n", largestStepDb);
        ++failures;
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <path to Quib.lv2>\n", argv[0]);
        return 2;
    }

    Host host;
    std::string bundle = argv[1];
    // lilv expects a bundle URI with a trailing slash, so one is added when missing.
    if (bundle.back() != '/')
        bundle += '/';
    LilvNode* bundleUri = lilv_new_file_uri (host.world, nullptr, bundle.c_str());
    // The LV2 specification data that lilv knows of is loaded first, then only this bundle, not
    // the installed plug-in paths.
    lilv_world_load_specifications (host.world);
    lilv_world_load_bundle (host.world, bundleUri);

    LilvNode* uri = lilv_new_uri (host.world, pluginUri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (host.world), uri);
    CHECK (plugin != nullptr);
    if (plugin == nullptr)
        return 1;

    LilvNode* name = lilv_plugin_get_name (plugin);
    CHECK (std::string (lilv_node_as_string (name)) == "Quib");
    lilv_node_free (name);
    LilvNode* audioPort = lilv_new_uri (host.world, LV2_CORE__AudioPort);
    // There are four audio ports across inputs and outputs together, and the instance check below
    // expects two of each.
    CHECK (lilv_plugin_get_num_ports_of_class (plugin, audioPort, nullptr) == 4);
    lilv_node_free (audioPort);

    {
        Instance first (host, plugin, 48000.0);
        CHECK (first.instance != nullptr);
        CHECK (first.latencyPort >= 0 && first.controlInPort >= 0);
        CHECK (first.audioIn.size() == 2 && first.audioOut.size() == 2);
        // The run stops at once when the first instance is unusable, because later steps index
        // controls by latencyPort and write to controlInPort.
        if (first.instance == nullptr || first.latencyPort < 0 || first.controlInPort < 0)
            return 1;

        lilv_instance_activate (first.instance);
        first.setWeight (host, 64.5f);
        const auto peak = first.run (host, 1.0, 48000.0);
        CHECK (std::isfinite (peak) && peak > 0.01f);
        // The latency port is an output the plug-in writes during run, so it is read only after
        // the first run.
        CHECK (first.controls[static_cast<size_t> (first.latencyPort)] == 288.0f);

        // Disabled by the host: the signal still comes out, delayed by the latency.
        if (first.enabledPort >= 0)
        {
            // With enabled at 0, the output should be the input sine delayed by the latency,
            // peaking at 0.4 within 0.01; 0.25 s is far longer than the 288-sample delay.
            first.controls[static_cast<size_t> (first.enabledPort)] = 0.0f;
            const auto bypassedPeak = first.run (host, 0.25, 48000.0);
            CHECK (std::isfinite (bypassedPeak) && std::abs (bypassedPeak - 0.4f) < 0.01f);
            // The plug-in is enabled again before its state is saved.
            first.controls[static_cast<size_t> (first.enabledPort)] = 1.0f;
        }

        const auto* state = first.stateInterface();
        CHECK (state != nullptr);
        if (state == nullptr)
            return 1;
        StoredState stored;
        CHECK (state->save (lilv_instance_get_handle (first.instance), StoredState::store, &stored,
                            LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                            host.features.data()) == LV2_STATE_SUCCESS);
        const auto key = host.map.map (host.map.handle, (std::string (pluginUri) + ":StateString").c_str());
        CHECK (stored.values.count (key) == 1);
        if (stored.values.count (key) == 0)
            return 1;
        // The state is a single atom String, the plug-in's encoded block, read below as a
        // NUL-terminated string.
        CHECK (stored.values[key].first == host.map.map (host.map.handle, LV2_ATOM__String));

        // Constructing from data() reads up to the first NUL, so the stored bytes must end with
        // one.
        const std::string text (stored.values[key].second.data());
        const auto xml = xmlOfStateBlock (decodeFrameworkBase64 (text));
        CHECK (xml.find ("<STATE noiseSeed=\"") != std::string::npos);
        CHECK (xml.find ("<PARAM id=\"weight\" value=\"64.5\"/>") != std::string::npos);
        CHECK (xml.find ("partSeconds=\"") != std::string::npos);
        // +11 skips the 11 characters of noiseSeed=" to reach the seed, which runs to the next
        // quote.
        const auto seedStart = xml.find ("noiseSeed=\"") + 11;
        const auto seed = xml.substr (seedStart, xml.find ('"', seedStart) - seedStart);

        // Restore into a second instance at another rate; it must save the same parameter and seed.
        host.sampleRate = 44100.0f;
        // The second instance is told 44100 through the options array, because that option points
        // at host.sampleRate.
        Instance second (host, plugin, 44100.0);
        CHECK (second.instance != nullptr);
        if (second.instance == nullptr)
            return 1;
        lilv_instance_activate (second.instance);
        // Restores from the same store the first instance saved into, with retrieve handing back
        // its bytes and type.
        CHECK (second.stateInterface()->restore (lilv_instance_get_handle (second.instance),
                                                 StoredState::retrieve, &stored, 0,
                                                 host.features.data()) == LV2_STATE_SUCCESS);
        CHECK (std::isfinite (second.run (host, 0.1, 44100.0)));
        // The latency reported at 44.1 kHz is compared exactly, as the 48 kHz one was.
        CHECK (second.controls[static_cast<size_t> (second.latencyPort)] == 265.0f);

        StoredState again;
        second.stateInterface()->save (lilv_instance_get_handle (second.instance), StoredState::store, &again,
                                       LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features.data());
        const auto xml2 =
            xmlOfStateBlock (decodeFrameworkBase64 (std::string (again.values[key].second.data())));
        // The second save must carry exactly the seed text of the first, so the seed comes from
        // the restored state and is not drawn anew.
        CHECK (xml2.find ("noiseSeed=\"" + seed + "\"") != std::string::npos);
        CHECK (xml2.find ("<PARAM id=\"weight\" value=\"64.5\"/>") != std::string::npos);

        // A corrupt string in the host's store must leave the plug-in working with its state intact.
        StoredState corrupt;
        // A String that does not decode to a state block. Its restore status is not checked, only
        // that the plug-in keeps running and keeps its seed.
        corrupt.values[key] = {host.map.map (host.map.handle, LV2_ATOM__String),
                               std::vector<char>{'1', '2', '.', 'x', '\0'}};
        second.stateInterface()->restore (lilv_instance_get_handle (second.instance), StoredState::retrieve,
                                          &corrupt, 0, host.features.data());
        CHECK (std::isfinite (second.run (host, 0.1, 44100.0)));
        StoredState afterCorrupt;
        second.stateInterface()->save (lilv_instance_get_handle (second.instance), StoredState::store,
                                       &afterCorrupt, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                       host.features.data());
        const auto xml3 =
            xmlOfStateBlock (decodeFrameworkBase64 (std::string (afterCorrupt.values[key].second.data())));
        CHECK (xml3.find ("noiseSeed=\"" + seed + "\"") != std::string::npos);

        // Both instances are deactivated before the block ends. Their destructors then free them
        // in reverse order, second before first.
        lilv_instance_deactivate (second.instance);
        lilv_instance_deactivate (first.instance);
    }

    // The 48 kHz rate is set back for the following checks, which are told the rate through
    // host.sampleRate.
    host.sampleRate = 48000.0f;
    checkHostileState (host, plugin);
    checkNonFiniteWeight (host, plugin);
    checkHeldSawIsSteady (host, plugin);

    lilv_node_free (uri);
    lilv_node_free (bundleUri);
    // The exit status is 1 whenever any check failed or any failure was counted.
    std::printf ("%s\n", failures == 0 ? "LV2 host: all checks passed" : "LV2 host: checks failed");
    return failures == 0 ? 0 : 1;
}
