#pragma once

#include "ClapAbi.h"
#include "ClapGui.h"
#include "ClapMessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace quibclap
{
extern const clap_plugin_descriptor_t descriptor;

// One CLAP plug-in instance around one processor made by createPluginFilter.
//
// Threads, as CLAP assigns them: the host's main thread calls everything except start and stop of
// processing, reset and process, which come from its audio thread, and flush, which comes from the
// audio thread while active. Every entry checks its state and refuses calls made in the wrong one.
class Plugin final : private juce::AudioProcessorListener, private juce::AudioProcessorParameter::Listener
{
public:
    explicit Plugin (const clap_host_t& host);
    ~Plugin() override;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }

    // The instance behind a plug-in pointer a host hands back, or null.
    static Plugin* from (const clap_plugin_t* plugin) noexcept;

    // Core
    // [main-thread] Reads the host's extensions and makes the processor. JUCE's loop starts on a thread
    // of our own; with host timer support it asks for a main-thread callback, in which the host's loop
    // takes over. Registers no timer or descriptor: the host has not yet seen our extensions.
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t& process);
    const void* getExtension (const char* id) const;
    // [main-thread] The first call after init hands JUCE's loop to the host's timer and descriptors.
    void onMainThread();

    // Audio ports and their configurations
    uint32_t audioPortCount (bool isInput) const;
    bool audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;
    uint32_t portConfigCount() const;
    bool portConfig (uint32_t index, clap_audio_ports_config_t& config) const;
    bool selectPortConfig (clap_id configId);

    // Parameters
    uint32_t paramCount() const;
    bool paramInfo (uint32_t index, clap_param_info_t& info) const;
    bool paramValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* text, uint32_t capacity) const;
    bool textToValue (clap_id id, const char* text, double& value) const;
    void flush (const clap_input_events_t* in, const clap_output_events_t* out);

    // State
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    // Latency, tail, render mode, track information
    uint32_t latency() const;
    uint32_t tail() const;
    bool setRenderMode (clap_plugin_render_mode mode);
    void trackInfoChanged();

    // GUI
    static bool isGuiApiSupported (const char* api, bool isFloating);
    bool createGui (const char* api, bool isFloating);
    void destroyGui();
    bool guiSize (uint32_t& width, uint32_t& height);
    bool guiCanResize();
    bool guiResizeHints (clap_gui_resize_hints_t& hints);
    bool adjustGuiSize (uint32_t& width, uint32_t& height);
    bool setGuiSize (uint32_t width, uint32_t height);
    bool setGuiParent (const clap_window_t& window);
    bool showGui (bool shouldShow);

    // Event loop, [main-thread]
    void onTimer (clap_id timerId);
    void onFd (int fd);

private:
    struct Param
    {
        clap_id id;
        juce::AudioProcessorParameter* parameter;
        juce::RangedAudioParameter* ranged; // null for a parameter without a range of its own
    };

    // A change the editor made, waiting for the host to collect it.
    struct EditorEvent
    {
        uint16_t type;
        clap_id id;
        double value;
    };

    const Param* findParam (clap_id id) const noexcept;
    double toPlain (const Param& param, float normalised) const;
    float toNormalised (const Param& param, double plain) const;

    void applyHostEvent (const clap_event_header_t& event);
    void applyHostEvents (const clap_input_events_t* in);
    void sendEditorEvents (const clap_output_events_t* out);
    void runBlock (uint32_t start, uint32_t frames);
    bool applyLayout (int channels);
    void readTrackInfo();
    void queryHostExtensions();
    bool isEditorChange() const;

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    // juce::AudioProcessorParameter::Listener, for changes made in the editor
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void queueEditorEvent (int parameterIndex, uint16_t type, double value);

    const clap_host_t& host;
    clap_plugin_t plugin;

    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_posix_fd_support_t* hostFds = nullptr;
    const clap_host_track_info_t* hostTrackInfo = nullptr;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceLibrary;
    std::unique_ptr<MessageLoopShare> messageLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::vector<Param> params;
    std::unique_ptr<EmbeddedEditor> gui;

    bool initialised = false;
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    uint32_t maxFrames = 0;
    int processChannels = 0;

    // Also read by the processor's change notifications, which may come from any thread.
    std::atomic<bool> activating{false};
    std::atomic<int> latencyAtActivation{0};

    // Audio thread: the block's channel list and an empty MIDI buffer, both made before processing.
    std::vector<float*> channels;
    juce::AudioBuffer<float> blockView;
    juce::MidiBuffer noMidi;

    static constexpr int editorEventCapacity = 1024;
    juce::AbstractFifo editorEventFifo{editorEventCapacity};
    std::array<EditorEvent, editorEventCapacity> editorEvents{};

    // Set on the message thread while it applies a value that came from the host.
    bool applyingHostValue = false;

    // Work that must wait for the host's main thread.
    bool hostLoopWanted = false; // main thread only
    std::atomic<bool> restartRequested{false};
    std::atomic<bool> textRescanWanted{false};

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
} // namespace quibclap
