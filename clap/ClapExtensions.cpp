// The C tables a host calls: the plug-in's own functions and each extension it offers. Every entry
// finds the instance behind the pointer it is given and answers "no" when there is none.
#include "ClapPlugin.h"

#include <cstring>

namespace quibclap
{
namespace
{
// Turns the host's pointer into its `Plugin`. When there is none, it returns `refusal` without
// running `call`. The type of `refusal` fixes the result type, which is why callers pass `0u`,
// `false` or a cast `nullptr`.
template <typename Result, typename Call>
Result with (const clap_plugin_t* clapPlugin, Result refusal, Call&& call)
{
    if (auto* self = Plugin::from (clapPlugin))
        return call (*self);

    return refusal;
}

// The overload for entries that return nothing. When no instance is found the call is simply
// dropped.
template <typename Call> void with (const clap_plugin_t* clapPlugin, Call&& call)
{
    if (auto* self = Plugin::from (clapPlugin))
        call (*self);
}

const clap_plugin_audio_ports_t audioPorts{
    [] (const clap_plugin_t* p, bool isInput)
    { return with (p, 0u, [&] (Plugin& self) { return self.audioPortCount (isInput); }); },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        // The null check on `info` comes first. `&&` short-circuits, so a null output pointer is
        // never dereferenced and yields `false` even for a valid instance. The other output checks
        // below work the same way.
        return info != nullptr &&
               with (p, false, [&] (Plugin& self) { return self.audioPortInfo (index, isInput, *info); });
    },
};

const clap_plugin_audio_ports_config_t audioPortsConfig{
    [] (const clap_plugin_t* p)
    { return with (p, 0u, [] (Plugin& self) { return self.portConfigCount(); }); },
    [] (const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config)
    {
        return config != nullptr &&
               with (p, false, [&] (Plugin& self) { return self.portConfig (index, *config); });
    },
    [] (const clap_plugin_t* p, clap_id configId)
    { return with (p, false, [&] (Plugin& self) { return self.selectPortConfig (configId); }); },
};

// `value`, `info` and the text-to-value result are null-checked here. The `text` buffer, its
// capacity and the event lists pass through unchecked to `Plugin`.
const clap_plugin_params_t params{
    [] (const clap_plugin_t* p) { return with (p, 0u, [] (Plugin& self) { return self.paramCount(); }); },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
        return info != nullptr &&
               with (p, false, [&] (Plugin& self) { return self.paramInfo (index, *info); });
    },
    [] (const clap_plugin_t* p, clap_id id, double* value) {
        return value != nullptr &&
               with (p, false, [&] (Plugin& self) { return self.paramValue (id, *value); });
    },
    [] (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t capacity)
    { return with (p, false, [&] (Plugin& self) { return self.valueToText (id, value, text, capacity); }); },
    [] (const clap_plugin_t* p, clap_id id, const char* text, double* value)
    {
        return value != nullptr &&
               with (p, false, [&] (Plugin& self) { return self.textToValue (id, text, *value); });
    },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    { with (p, [&] (Plugin& self) { self.flush (in, out); }); },
};

// A null stream fails both save and load before the instance is looked up.
const clap_plugin_state_t state{
    [] (const clap_plugin_t* p, const clap_ostream_t* stream)
    { return stream != nullptr && with (p, false, [&] (Plugin& self) { return self.saveState (*stream); }); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream)
    { return stream != nullptr && with (p, false, [&] (Plugin& self) { return self.loadState (*stream); }); },
};

// With no instance behind the pointer, the latency reported is 0 samples, and so is the tail
// below.
const clap_plugin_latency_t latency{
    [] (const clap_plugin_t* p) { return with (p, 0u, [] (Plugin& self) { return self.latency(); }); },
};

const clap_plugin_tail_t tail{
    [] (const clap_plugin_t* p) { return with (p, 0u, [] (Plugin& self) { return self.tail(); }); },
};

// The first entry answers `false` for every pointer and never looks up the instance. Only the
// render-mode setter reaches `Plugin`.
const clap_plugin_render_t render{
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t* p, clap_plugin_render_mode mode)
    { return with (p, false, [&] (Plugin& self) { return self.setRenderMode (mode); }); },
};

const clap_plugin_track_info_t trackInfo{
    [] (const clap_plugin_t* p) { with (p, [] (Plugin& self) { self.trackInfoChanged(); }); },
};

const clap_plugin_gui_t gui{
    [] (const clap_plugin_t* p, const char* api, bool isFloating)
    { return Plugin::from (p) != nullptr && Plugin::isGuiApiSupported (api, isFloating); },
    [] (const clap_plugin_t* p, const char** api, bool* isFloating)
    {
        // The preferred API is always embedded X11, whatever the instance. Only null arguments or
        // a missing instance give `false`.
        if (Plugin::from (p) == nullptr || api == nullptr || isFloating == nullptr)
            return false;

        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool isFloating)
    { return with (p, false, [&] (Plugin& self) { return self.createGui (api, isFloating); }); },
    [] (const clap_plugin_t* p) { with (p, [] (Plugin& self) { self.destroyGui(); }); },
    // The editor takes its scale from the display, as JUCE does on Linux.
    [] (const clap_plugin_t*, double) { return false; },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        // Both size outputs must be non-null before the editor is asked.
        return width != nullptr && height != nullptr &&
               with (p, false, [&] (Plugin& self) { return self.guiSize (*width, *height); });
    },
    [] (const clap_plugin_t* p)
    { return with (p, false, [] (Plugin& self) { return self.guiCanResize(); }); },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
        return hints != nullptr &&
               with (p, false, [&] (Plugin& self) { return self.guiResizeHints (*hints); });
    },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        return width != nullptr && height != nullptr &&
               with (p, false, [&] (Plugin& self) { return self.adjustGuiSize (*width, *height); });
    },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height)
    { return with (p, false, [&] (Plugin& self) { return self.setGuiSize (width, height); }); },
    [] (const clap_plugin_t* p, const clap_window_t* window) {
        // A null window is refused before `setGuiParent` sees it.
        return window != nullptr &&
               with (p, false, [&] (Plugin& self) { return self.setGuiParent (*window); });
    },
    // Embedded only: there is no floating window to be transient for or to title.
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p)
    { return with (p, false, [] (Plugin& self) { return self.showGui (true); }); },
    [] (const clap_plugin_t* p)
    { return with (p, false, [] (Plugin& self) { return self.showGui (false); }); },
};

// Timer ids pass through unfiltered. It is `Plugin::onTimer` that decides which ids matter.
const clap_plugin_timer_support_t timerSupport{
    [] (const clap_plugin_t* p, clap_id timerId)
    { with (p, [&] (Plugin& self) { self.onTimer (timerId); }); },
};

// The readiness flags are dropped. Every descriptor callback goes to `onFd` the same way, whether
// the descriptor is readable, writable or in error.
const clap_plugin_posix_fd_support_t fdSupport{
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t)
    { with (p, [&] (Plugin& self) { self.onFd (fd); }); },
};

// Pairs an extension id string with the function table handed back for it.
struct Extension
{
    const char* id;
    const void* table;
};

// Searched from the top and the first match wins. Both track-info ids map to one table, so hosts
// using either name get the same callback.
const Extension extensions[] = {
    {CLAP_EXT_AUDIO_PORTS, &audioPorts},
    {CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfig},
    {CLAP_EXT_PARAMS, &params},
    {CLAP_EXT_STATE, &state},
    {CLAP_EXT_LATENCY, &latency},
    {CLAP_EXT_TAIL, &tail},
    {CLAP_EXT_RENDER, &render},
    {CLAP_EXT_TRACK_INFO, &trackInfo},
    {CLAP_EXT_TRACK_INFO_COMPAT, &trackInfo},
    {CLAP_EXT_GUI, &gui},
    {CLAP_EXT_TIMER_SUPPORT, &timerSupport},
    {CLAP_EXT_POSIX_FD_SUPPORT, &fdSupport},
};
} // namespace

// Compares ids as whole strings. A null id, or one not in the list, yields null, which tells the
// host the extension is absent.
const void* Plugin::getExtension (const char* id) const
{
    if (id == nullptr)
        return nullptr;

    for (const auto& extension : extensions)
        if (std::strcmp (extension.id, id) == 0)
            return extension.table;

    return nullptr;
}

Plugin::Plugin (const clap_host_t& hostIn) : host (hostIn)
{
    // `plugin_data` holds `this`, which ties the C struct the host keeps to this instance.
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p)
    { return with (p, false, [] (Plugin& self) { return self.init(); }); };
    // `destroy` deletes whatever `from` finds. If nothing is found, deleting null does nothing.
    plugin.destroy = [] (const clap_plugin_t* p) { delete Plugin::from (p); };
    plugin.activate =
        [] (const clap_plugin_t* p, double sampleRate, uint32_t smallestFrames, uint32_t largestFrames)
    {
        return with (p, false,
                     [&] (Plugin& self)
                     { return self.activate (sampleRate, smallestFrames, largestFrames); });
    };
    plugin.deactivate = [] (const clap_plugin_t* p) { with (p, [] (Plugin& self) { self.deactivate(); }); };
    plugin.start_processing = [] (const clap_plugin_t* p)
    { return with (p, false, [] (Plugin& self) { return self.startProcessing(); }); };
    plugin.stop_processing = [] (const clap_plugin_t* p)
    { with (p, [] (Plugin& self) { self.stopProcessing(); }); };
    plugin.reset = [] (const clap_plugin_t* p) { with (p, [] (Plugin& self) { self.reset(); }); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* block)
    {
        // A null block is an error before any lookup. The refusal is cast to `clap_process_status`
        // so both arms of the conditional share one type.
        return block == nullptr ? CLAP_PROCESS_ERROR
                                : with (p, clap_process_status (CLAP_PROCESS_ERROR),
                                        [&] (Plugin& self) { return self.process (*block); });
    };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id)
    {
        // The cast makes `with` return `const void*`, so the extension table's address converts
        // without loss.
        return with (p, static_cast<const void*> (nullptr),
                     [&] (Plugin& self) { return self.getExtension (id); });
    };
    plugin.on_main_thread = [] (const clap_plugin_t* p)
    { with (p, [] (Plugin& self) { self.onMainThread(); }); };
}
} // namespace quibclap
