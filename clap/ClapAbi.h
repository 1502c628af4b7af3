/*
 * Declares, field by field, the C structs, callback tables, IDs and flag constants of the CLAP
 * plug-in ABI that the plug-in and its test host pass across the shared-library boundary. A host
 * reads the entry table, asks it for the factory by ID string, and creates a plug-in whose
 * callback table it then drives. Each side then asks the other for extension tables by ID string.
 * Most callbacks take their own table, or the plug-in or host, as first argument so the callee can
 * reach its own state through a context or data pointer. The static assertions at the end pin the
 * offsets and sizes that padding most easily shifts on 64-bit targets.
 */
#pragma once

// Our own declarations of the CLAP 1.2 C ABI: only the parts this plug-in and its test host use,
// written field by field. Every function pointer uses the platform's C calling convention (on Linux
// x86-64 the System V one), and every struct has the C layout the standard prescribes.

#include <cstddef>
#include <cstdint>

// C linkage keeps these declarations free of C++ name mangling, so both sides of the boundary
// agree on names and layouts without sharing a compiler.
extern "C"
{

    // --- Basics ----------------------------------------------------------------------------------------

    struct clap_version
    {
        // Three 32-bit fields with no padding, so the struct is 12 bytes; that is why the next
        // pointer in any struct embedding it starts at offset 16.
        uint32_t major;
        uint32_t minor;
        uint32_t revision;
    };
    typedef clap_version clap_version_t;

// These three macros are the version this code writes into the clap_version fields it hands out.
#define QUIB_CLAP_VERSION_MAJOR 1
#define QUIB_CLAP_VERSION_MINOR 2
#define QUIB_CLAP_VERSION_REVISION 7

    typedef uint32_t clap_id;
    // All bits set marks "no ID"; used, for example, as an audio port's in_place_pair when the
    // port has no partner.
    static const clap_id CLAP_INVALID_ID = UINT32_MAX;

    enum
    {
        // Fixed capacities of the char arrays below; a writer must fit the text and its
        // terminating zero inside them, so at most 255 characters of a name.
        CLAP_NAME_SIZE = 256,
        CLAP_PATH_SIZE = 1024,
    };

    // --- Events ----------------------------------------------------------------------------------------

    struct clap_event_header
    {
        // A reader that meets an event type it does not handle can skip it by this size, and
        // should check the size before casting the header to a larger event struct.
        uint32_t size;     // size of the whole event, header included
        uint32_t time;     // sample offset within the block
        uint16_t space_id; // event space; 0 is the core space
        // Meaningful as one of the CLAP_EVENT_* values only when space_id is the core space; other
        // spaces number their types on their own.
        uint16_t type;
        uint32_t flags;
    };
    typedef clap_event_header clap_event_header_t;

    static const uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

    enum
    {
        // Flag bits for the header's flags field; they combine with bitwise OR.
        CLAP_EVENT_IS_LIVE = 1 << 0,
        CLAP_EVENT_DONT_RECORD = 1 << 1,
    };

    enum
    {
        // Wire values shared with every host: reordering or renumbering these breaks event
        // decoding on both sides.
        CLAP_EVENT_NOTE_ON = 0,
        CLAP_EVENT_NOTE_OFF = 1,
        CLAP_EVENT_NOTE_CHOKE = 2,
        CLAP_EVENT_NOTE_END = 3,
        CLAP_EVENT_NOTE_EXPRESSION = 4,
        CLAP_EVENT_PARAM_VALUE = 5,
        CLAP_EVENT_PARAM_MOD = 6,
        CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
        CLAP_EVENT_PARAM_GESTURE_END = 8,
        CLAP_EVENT_TRANSPORT = 9,
        CLAP_EVENT_MIDI = 10,
        CLAP_EVENT_MIDI_SYSEX = 11,
        CLAP_EVENT_MIDI2 = 12,
    };

    struct clap_event_param_value
    {
        // The header comes first so a pointer to the header and a pointer to the whole event are
        // the same address, which is what lets a reader cast from clap_event_header_t.
        clap_event_header_t header;
        clap_id param_id;
        // An opaque pointer the host may pass back from the parameter's info; it is carried here
        // and never dereferenced by this header.
        void* cookie;
        int32_t note_id; // -1 for all
        // These three int16_t fields, like note_id, narrow an event to one port, channel or key; a
        // value of -1 means all of them.
        int16_t port_index;
        int16_t channel;
        int16_t key;
        double value; // plain value, in the parameter's own range
    };
    typedef clap_event_param_value clap_event_param_value_t;

    struct clap_event_param_gesture
    {
        // Only the parameter ID follows the header; with no pointer inside, the struct keeps
        // 4-byte alignment and totals 20 bytes.
        clap_event_header_t header;
        clap_id param_id;
    };
    typedef clap_event_param_gesture clap_event_param_gesture_t;

    // The transport is only passed through by pointer; its fields are not read here.
    struct clap_event_transport;
    typedef clap_event_transport clap_event_transport_t;

    struct clap_input_events
    {
        // Belongs to whoever built the list; the callbacks receive the list itself and reach their
        // own data through this pointer.
        void* ctx;
        uint32_t (*size) (const clap_input_events* list);
        // Index runs from 0 to size() - 1; the events arrive ordered by their header's time.
        const clap_event_header_t* (*get) (const clap_input_events* list, uint32_t index);
    };
    typedef clap_input_events clap_input_events_t;

    struct clap_output_events
    {
        void* ctx;
        // Returns false when the host could not take the event, so the caller must not assume it
        // was queued.
        bool (*try_push) (const clap_output_events* list, const clap_event_header_t* event);
    };
    typedef clap_output_events clap_output_events_t;

    // --- Audio buffers and the process call --------------------------------------------------------------

    struct clap_audio_buffer
    {
        // Per-channel sample pointers; data32 serves 32-bit float processing and data64 serves
        // 64-bit processing.
        float** data32;
        double** data64;
        uint32_t channel_count;
        uint32_t latency;
        // Bit i set means channel i holds one constant value across the block, so 64 channels at
        // most can be flagged.
        uint64_t constant_mask;
    };
    typedef clap_audio_buffer clap_audio_buffer_t;

    enum
    {
        // Values the process callback returns to the host; like the event types, these numbers are
        // fixed by the ABI.
        CLAP_PROCESS_ERROR = 0,
        CLAP_PROCESS_CONTINUE = 1,
        CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
        CLAP_PROCESS_TAIL = 3,
        CLAP_PROCESS_SLEEP = 4,
    };
    // A signed 32-bit integer rather than the enum type, so the return value's size is the same on
    // every compiler.
    typedef int32_t clap_process_status;

    struct clap_process
    {
        int64_t steady_time;
        // The number of samples in every audio buffer of this call; event times fall below it.
        uint32_t frames_count;
        const clap_event_transport_t* transport;
        // Arrays of audio_inputs_count and audio_outputs_count buffers; only the outputs are
        // writable through this struct.
        const clap_audio_buffer_t* audio_inputs;
        clap_audio_buffer_t* audio_outputs;
        uint32_t audio_inputs_count;
        uint32_t audio_outputs_count;
        const clap_input_events_t* in_events;
        const clap_output_events_t* out_events;
    };
    typedef clap_process clap_process_t;

    // --- Host -------------------------------------------------------------------------------------------

    struct clap_host
    {
        // The host's table starts with its version, name strings and user data, followed by four
        // callbacks the plug-in may invoke.
        clap_version_t clap_version;
        void* host_data;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        // The plug-in asks here for a host table such as CLAP_EXT_PARAMS and must cope with a null
        // result when the host lacks it.
        const void* (*get_extension) (const clap_host* host, const char* extension_id);
        void (*request_restart) (const clap_host* host);
        void (*request_process) (const clap_host* host);
        void (*request_callback) (const clap_host* host);
    };
    typedef clap_host clap_host_t;

    // --- Plug-in ----------------------------------------------------------------------------------------

    struct clap_plugin_descriptor
    {
        clap_version_t clap_version;
        const char* id;
        const char* name;
        const char* vendor;
        const char* url;
        const char* manual_url;
        const char* support_url;
        const char* version;
        const char* description;
        const char* const* features; // null-terminated
    };
    typedef clap_plugin_descriptor clap_plugin_descriptor_t;

    struct clap_plugin
    {
        const clap_plugin_descriptor_t* desc;
        // The plug-in's own pointer; every callback below gets the clap_plugin back and recovers
        // its instance through this field.
        void* plugin_data;
        bool (*init) (const clap_plugin* plugin);
        void (*destroy) (const clap_plugin* plugin);
        // The host calls init, then activate with the sample rate and block-size bounds, then
        // start_processing, before any process call; stop_processing and deactivate undo these in
        // reverse, and destroy comes last.
        bool (*activate) (const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                          uint32_t max_frames_count);
        void (*deactivate) (const clap_plugin* plugin);
        bool (*start_processing) (const clap_plugin* plugin);
        void (*stop_processing) (const clap_plugin* plugin);
        void (*reset) (const clap_plugin* plugin);
        clap_process_status (*process) (const clap_plugin* plugin, const clap_process_t* process);
        const void* (*get_extension) (const clap_plugin* plugin, const char* id);
        // The host calls this on its main thread after the plug-in asked for it through the host's
        // request_callback.
        void (*on_main_thread) (const clap_plugin* plugin);
    };
    typedef clap_plugin clap_plugin_t;

    // --- Entry and factory ------------------------------------------------------------------------------

    struct clap_plugin_entry
    {
        clap_version_t clap_version;
        // The library's exported entry; init gets the plug-in file's path and must succeed before
        // get_factory is used, and deinit pairs with it.
        bool (*init) (const char* plugin_path);
        void (*deinit) (void);
        // Returns the factory table when given CLAP_PLUGIN_FACTORY_ID, and null for an ID the
        // library does not provide.
        const void* (*get_factory) (const char* factory_id);
    };
    typedef clap_plugin_entry clap_plugin_entry_t;

#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

    struct clap_plugin_factory
    {
        uint32_t (*get_plugin_count) (const clap_plugin_factory* factory);
        const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const clap_plugin_factory* factory,
                                                                  uint32_t index);
        // plugin_id matches a descriptor's id; the returned plug-in still needs its init callback
        // before use.
        const clap_plugin_t* (*create_plugin) (const clap_plugin_factory* factory, const clap_host_t* host,
                                               const char* plugin_id);
    };
    typedef clap_plugin_factory clap_plugin_factory_t;

// A feature string for the descriptor's null-terminated features list.
#define CLAP_PLUGIN_FEATURE_AUDIO_EFFECT "audio-effect"

    // --- Extension: audio ports -------------------------------------------------------------------------

#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
#define CLAP_PORT_MONO "mono"
#define CLAP_PORT_STEREO "stereo"

    enum
    {
        // Flag bits of clap_audio_port_info.flags, combined with bitwise OR.
        CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
        CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
        CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
        CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
    };

    struct clap_audio_port_info
    {
        clap_id id;
        // The id is 4 bytes, so this array runs from offset 4 to 260 and flags lands at 260, which
        // the static assertion below checks.
        char name[CLAP_NAME_SIZE];
        uint32_t flags;
        uint32_t channel_count;
        // One of CLAP_PORT_MONO or CLAP_PORT_STEREO, or another type string; channel_count must
        // agree with it.
        const char* port_type;
        clap_id in_place_pair;
    };
    typedef clap_audio_port_info clap_audio_port_info_t;

    struct clap_plugin_audio_ports
    {
        uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
        bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input,
                     clap_audio_port_info_t* info);
    };
    typedef clap_plugin_audio_ports clap_plugin_audio_ports_t;

    // --- Extension: audio ports configurations ----------------------------------------------------------

#define CLAP_EXT_AUDIO_PORTS_CONFIG "clap.audio-ports-config"

    struct clap_audio_ports_config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        uint32_t input_port_count;
        uint32_t output_port_count;
        // These main-port fields, like the port counts, let a host learn a configuration's layout
        // without selecting it.
        bool has_main_input;
        uint32_t main_input_channel_count;
        const char* main_input_port_type;
        bool has_main_output;
        uint32_t main_output_channel_count;
        const char* main_output_port_type;
    };
    typedef clap_audio_ports_config clap_audio_ports_config_t;

    struct clap_plugin_audio_ports_config
    {
        uint32_t (*count) (const clap_plugin_t* plugin);
        bool (*get) (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
        // Takes a configuration's id from clap_audio_ports_config, not its index in the list.
        bool (*select) (const clap_plugin_t* plugin, clap_id config_id);
    };
    typedef clap_plugin_audio_ports_config clap_plugin_audio_ports_config_t;

    // --- Extension: parameters --------------------------------------------------------------------------

#define CLAP_EXT_PARAMS "clap.params"

    enum
    {
        // Parameter behaviour bits for clap_param_info.flags; the plug-in ORs together those that
        // apply.
        CLAP_PARAM_IS_STEPPED = 1 << 0,
        CLAP_PARAM_IS_PERIODIC = 1 << 1,
        CLAP_PARAM_IS_HIDDEN = 1 << 2,
        CLAP_PARAM_IS_READONLY = 1 << 3,
        CLAP_PARAM_IS_BYPASS = 1 << 4,
        CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
        CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
        CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
        CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
        CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
        CLAP_PARAM_IS_MODULATABLE = 1 << 10,
        CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
        CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
        CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
        CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
        CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
        CLAP_PARAM_IS_ENUM = 1 << 16,
    };
    typedef uint32_t clap_param_info_flags;

    struct clap_param_info
    {
        clap_id id;
        clap_param_info_flags flags;
        // Passed back by the host in parameter events for this parameter, so the plug-in can find
        // the parameter without looking up the ID.
        void* cookie;
        char name[CLAP_NAME_SIZE];
        char module[CLAP_PATH_SIZE];
        // The range and default are plain values, the same scale as clap_event_param_value.value.
        double min_value;
        double max_value;
        double default_value;
    };
    typedef clap_param_info clap_param_info_t;

    struct clap_plugin_params
    {
        uint32_t (*count) (const clap_plugin_t* plugin);
        bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
        bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
        // Writes at most out_buffer_capacity bytes, terminating zero included, and returns false
        // when the value cannot be formatted.
        bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                               uint32_t out_buffer_capacity);
        bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                               double* out_value);
        // Lets the host deliver parameter events and collect the plug-in's own while no process
        // call is running.
        void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in,
                       const clap_output_events_t* out);
    };
    typedef clap_plugin_params clap_plugin_params_t;

    enum
    {
        // Bits telling the host what to re-read through the plug-in's params table after a change.
        CLAP_PARAM_RESCAN_VALUES = 1 << 0,
        CLAP_PARAM_RESCAN_TEXT = 1 << 1,
        CLAP_PARAM_RESCAN_INFO = 1 << 2,
        CLAP_PARAM_RESCAN_ALL = 1 << 3,
    };
    typedef uint32_t clap_param_rescan_flags;

    enum
    {
        // Bits telling the host which recorded data to drop for a parameter.
        CLAP_PARAM_CLEAR_ALL = 1 << 0,
        CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
        CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
    };
    typedef uint32_t clap_param_clear_flags;

    struct clap_host_params
    {
        void (*rescan) (const clap_host_t* host, clap_param_rescan_flags flags);
        void (*clear) (const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
        // Asks the host to call the plug-in's flush soon, for events produced while no processing
        // takes place.
        void (*request_flush) (const clap_host_t* host);
    };
    typedef clap_host_params clap_host_params_t;

    // --- Extension: state -------------------------------------------------------------------------------

#define CLAP_EXT_STATE "clap.state"

    struct clap_istream
    {
        // Owned by the host; the callback receives the stream itself and reaches its buffer
        // through this pointer.
        void* ctx;
        // Returns the number of bytes read, 0 at the end of the stream, -1 on error.
        int64_t (*read) (const clap_istream* stream, void* buffer, uint64_t size);
    };
    typedef clap_istream clap_istream_t;

    struct clap_ostream
    {
        // As for input streams, the host owns ctx and the callback reaches it through the stream
        // argument.
        void* ctx;
        // Returns the number of bytes written, -1 on error.
        int64_t (*write) (const clap_ostream* stream, const void* buffer, uint64_t size);
    };
    typedef clap_ostream clap_ostream_t;

    struct clap_plugin_state
    {
        // A loader must loop on read until it returns 0, since one read may deliver fewer bytes
        // than asked; save likewise has to loop while write returns fewer bytes.
        bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
        bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
    };
    typedef clap_plugin_state clap_plugin_state_t;

    struct clap_host_state
    {
        // Tells the host the saved state no longer matches the plug-in's, so its project counts as
        // modified.
        void (*mark_dirty) (const clap_host_t* host);
    };
    typedef clap_host_state clap_host_state_t;

    // --- Extension: latency -----------------------------------------------------------------------------

#define CLAP_EXT_LATENCY "clap.latency"

    struct clap_plugin_latency
    {
        // Latency in samples, which the host uses to delay other tracks and align them with this
        // one.
        uint32_t (*get) (const clap_plugin_t* plugin);
    };
    typedef clap_plugin_latency clap_plugin_latency_t;

    struct clap_host_latency
    {
        // Called by the plug-in when its latency changed; the host then reads it again through the
        // plug-in's latency table.
        void (*changed) (const clap_host_t* host);
    };
    typedef clap_host_latency clap_host_latency_t;

    // --- Extension: tail --------------------------------------------------------------------------------

#define CLAP_EXT_TAIL "clap.tail"

    struct clap_plugin_tail
    {
        uint32_t (*get) (const clap_plugin_t* plugin); // INT32_MAX means an infinite tail
    };
    typedef clap_plugin_tail clap_plugin_tail_t;

    // --- Extension: render mode -------------------------------------------------------------------------

#define CLAP_EXT_RENDER "clap.render"

    enum
    {
        // Values of clap_plugin_render_mode that the host passes to set.
        CLAP_RENDER_REALTIME = 0,
        CLAP_RENDER_OFFLINE = 1,
    };
    typedef int32_t clap_plugin_render_mode;

    struct clap_plugin_render
    {
        bool (*has_hard_realtime_requirement) (const clap_plugin_t* plugin);
        bool (*set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
    };
    typedef clap_plugin_render clap_plugin_render_t;

    // --- Extension: track information ---------------------------------------------------------------------

#define CLAP_EXT_TRACK_INFO "clap.track-info/1"
// The draft ID lets a plug-in also reach hosts that still offer the extension under its draft
// name.
#define CLAP_EXT_TRACK_INFO_COMPAT "clap.track-info.draft/1"

    struct clap_color
    {
        // Alpha comes first, so the four bytes are in alpha, red, green, blue order in memory.
        uint8_t alpha;
        uint8_t red;
        uint8_t green;
        uint8_t blue;
    };
    typedef clap_color clap_color_t;

    enum
    {
        // Bits of clap_track_info.flags; a field of the struct is valid only when its HAS bit is
        // set.
        CLAP_TRACK_INFO_HAS_TRACK_NAME = 1 << 0,
        CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1 << 1,
        CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1 << 2,
        CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = 1 << 3,
        CLAP_TRACK_INFO_IS_FOR_BUS = 1 << 4,
        CLAP_TRACK_INFO_IS_FOR_MASTER = 1 << 5,
    };

    struct clap_track_info
    {
        // 64-bit flags put the name at offset 8 and the color at 264, which the static assertions
        // below check.
        uint64_t flags;
        char name[CLAP_NAME_SIZE];
        clap_color_t color;
        int32_t audio_channel_count;
        const char* audio_port_type;
    };
    typedef clap_track_info clap_track_info_t;

    struct clap_plugin_track_info
    {
        void (*changed) (const clap_plugin_t* plugin);
    };
    typedef clap_plugin_track_info clap_plugin_track_info_t;

    struct clap_host_track_info
    {
        bool (*get) (const clap_host_t* host, clap_track_info_t* info);
    };
    typedef clap_host_track_info clap_host_track_info_t;

    // --- Extension: gui ---------------------------------------------------------------------------------

#define CLAP_EXT_GUI "clap.gui"
// The only window API string declared here; clap_window's x11 member is the one to read when api
// carries it.
#define CLAP_WINDOW_API_X11 "x11"

    // Matches the X11 Window type, which is an unsigned long.
    typedef unsigned long clap_xwnd;

    struct clap_window
    {
        const char* api;
        // Which member is valid depends on api; all share the 8 bytes after the api pointer, so
        // the struct is 16 bytes.
        union
        {
            void* cocoa;
            clap_xwnd x11;
            void* win32;
            void* ptr;
        };
    };
    typedef clap_window clap_window_t;

    struct clap_gui_resize_hints
    {
        // Three bools pack into offsets 0 to 2, and a byte of padding puts aspect_ratio_width at
        // 4.
        bool can_resize_horizontally;
        bool can_resize_vertically;
        bool preserve_aspect_ratio;
        uint32_t aspect_ratio_width;
        uint32_t aspect_ratio_height;
    };
    typedef clap_gui_resize_hints clap_gui_resize_hints_t;

    struct clap_plugin_gui
    {
        // is_floating chooses between a window the plug-in owns and one embedded in the host's
        // parent window.
        bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
        bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
        bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
        void (*destroy) (const clap_plugin_t* plugin);
        bool (*set_scale) (const clap_plugin_t* plugin, double scale);
        bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
        bool (*can_resize) (const clap_plugin_t* plugin);
        bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
        bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
        bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
        bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
        bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
        void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
        bool (*show) (const clap_plugin_t* plugin);
        bool (*hide) (const clap_plugin_t* plugin);
    };
    typedef clap_plugin_gui clap_plugin_gui_t;

    struct clap_host_gui
    {
        void (*resize_hints_changed) (const clap_host_t* host);
        // Returns false when the host refuses the size, so the plug-in must keep its old size in
        // that case.
        bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
        bool (*request_show) (const clap_host_t* host);
        bool (*request_hide) (const clap_host_t* host);
        void (*closed) (const clap_host_t* host, bool was_destroyed);
    };
    typedef clap_host_gui clap_host_gui_t;

    // --- Extension: timer support -----------------------------------------------------------------------

#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"

    struct clap_plugin_timer_support
    {
        void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
    };
    typedef clap_plugin_timer_support clap_plugin_timer_support_t;

    struct clap_host_timer_support
    {
        // On success the host writes the new timer's ID through timer_id, and later calls on_timer
        // with that same ID.
        bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
        bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
    };
    typedef clap_host_timer_support clap_host_timer_support_t;

    // --- Extension: POSIX file-descriptor support ----------------------------------------------------------

#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"

    enum
    {
        // Bits of clap_posix_fd_flags_t, combined with bitwise OR for the events to watch or
        // report.
        CLAP_POSIX_FD_READ = 1 << 0,
        CLAP_POSIX_FD_WRITE = 1 << 1,
        CLAP_POSIX_FD_ERROR = 1 << 2,
    };
    typedef uint32_t clap_posix_fd_flags_t;

    struct clap_plugin_posix_fd_support
    {
        void (*on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
    };
    typedef clap_plugin_posix_fd_support clap_plugin_posix_fd_support_t;

    struct clap_host_posix_fd_support
    {
        // After registration the host calls the plug-in's on_fd when the descriptor becomes ready
        // for the requested events.
        bool (*register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
        bool (*modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
        bool (*unregister_fd) (const clap_host_t* host, int fd);
    };
    typedef clap_host_posix_fd_support clap_host_posix_fd_support_t;

} // extern "C"

// Layout checks for the structs whose padding is easiest to get wrong (LP64).
static_assert (sizeof (clap_event_header_t) == 16, "event header layout");
// Header is 16 bytes, so param_id sits right after it at 16; its 4 bytes end at 20.
static_assert (offsetof (clap_event_param_value_t, param_id) == 16, "param value layout");
// Four bytes of padding move the pointer from 20 to the next 8-byte boundary, 24.
static_assert (offsetof (clap_event_param_value_t, cookie) == 24, "param value layout");
// The 8-byte cookie ends at 32, where note_id starts.
static_assert (offsetof (clap_event_param_value_t, note_id) == 32, "param value layout");
// note_id is 4 bytes (32 to 36), then port_index at 36 and channel at 38, putting key at 40.
static_assert (offsetof (clap_event_param_value_t, key) == 40, "param value layout");
// key ends at 42; six bytes of padding align the double to 48.
static_assert (offsetof (clap_event_param_value_t, value) == 48, "param value layout");
// The double ends the struct at 48 + 8 = 56, already a multiple of 8, so no tail padding.
static_assert (sizeof (clap_event_param_value_t) == 56, "param value layout");
// 16 bytes of header plus the 4-byte param_id, with no 8-byte member forcing alignment.
static_assert (sizeof (clap_event_param_gesture_t) == 20, "gesture layout");
// Two pointers (16 bytes), two 32-bit counts (8) and the 64-bit mask (8) make 32.
static_assert (sizeof (clap_audio_buffer_t) == 32, "audio buffer layout");
// steady_time is 8 bytes and frames_count 4; padding to 16 puts transport there and audio_inputs
// at 24.
static_assert (offsetof (clap_process_t, audio_inputs) == 24, "process layout");
// audio_outputs at 32, the two counts at 40 and 44, in_events at 48 and out_events at 56 end the
// struct at 64.
static_assert (sizeof (clap_process_t) == 64, "process layout");
// The 12-byte version gets 4 bytes of padding so host_data starts at 16.
static_assert (offsetof (clap_host_t, host_data) == 16, "host layout");
// Four string pointers at 24, 32, 40 and 48 put get_extension at 56.
static_assert (offsetof (clap_host_t, get_extension) == 56, "host layout");
// After the padded version, nine pointers from 16 on, id through description, leave features at 16
// + 8 × 8 = 80.
static_assert (offsetof (clap_plugin_descriptor_t, features) == 80, "descriptor layout");
static_assert (offsetof (clap_param_info_t, name) == 16, "param info layout");
// name at 16 plus 256 gives module at 272; adding 1024 gives 1296, already 8-aligned, for
// min_value.
static_assert (offsetof (clap_param_info_t, min_value) == 16 + CLAP_NAME_SIZE + CLAP_PATH_SIZE,
               "param info layout");
static_assert (offsetof (clap_audio_port_info_t, flags) == 4 + CLAP_NAME_SIZE, "port info layout");
// channel_count sits at 264 to 268, and the pointer rounds up from 268 to 272.
static_assert (offsetof (clap_audio_port_info_t, port_type) == 272, "port info layout");
static_assert (offsetof (clap_track_info_t, color) == 8 + CLAP_NAME_SIZE, "track info layout");
// color ends at 268 and the 4-byte channel count at 272, where the pointer starts without padding.
static_assert (offsetof (clap_track_info_t, audio_port_type) == 272, "track info layout");
static_assert (sizeof (clap_window_t) == 16, "window layout");
static_assert (offsetof (clap_gui_resize_hints_t, aspect_ratio_width) == 4, "resize hints layout");
