/*
 * Adapts a JUCE AudioProcessor to the CLAP plug-in interface through Plugin, with each host call
 * landing in a method here. init checks the host's extension tables, starts JUCE and a
 * MessageLoopShare, creates the processor and gives each parameter a clap id hashed from its key;
 * the switch to the host's message loop waits for the first onMainThread. activate prepares the
 * processor for the rate and largest block size, and process copies the host's inputs into its
 * outputs and runs the processor in place, splitting the block at each parameter event. Parameter
 * changes made on the message thread reach the host through a fifo drained in process or flush,
 * while changes from the host are marked so they are not echoed back. State passes the processor's
 * bytes through with size and framing checks, and editor calls run under the message manager lock.
 */
#include "ClapPlugin.h"
#include "StateRestoreReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <stdlib.h>

namespace quibclap
{
namespace
{
// Port ids: one main input and one main output, each other's in-place pair.
constexpr clap_id inputPortId = 0;
constexpr clap_id outputPortId = 1;

// A state block larger than this is not ours; it is refused before it exhausts memory.
constexpr size_t largestStateBytes = 64u << 20;

// One main-bus configuration: the id the host sees and selects, its display name, and the channel
// count used for both the main input and the main output.
struct PortLayout
{
    clap_id id;
    const char* name;
    int channels;
};

// The main bus layouts offered as port configurations, when the processor accepts them.
constexpr PortLayout portLayouts[] = {{0, "Stereo", 2}, {1, "Mono", 1}};

// Maps a channel count to CLAP's port type; any count other than one or two has no type and gives
// null.
const char* portType (int channels)
{
    return channels == 1 ? CLAP_PORT_MONO : channels == 2 ? CLAP_PORT_STEREO : nullptr;
}

juce::AudioChannelSet channelSet (int channels)
{
    // Any count other than one becomes stereo, so callers pass only the counts listed in
    // portLayouts.
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// Copies UTF-8 text into a fixed buffer, cutting it at a character boundary and terminating it.
void copyText (const juce::String& text, char* destination, size_t capacity)
{
    if (capacity == 0)
        return;

    const auto* utf8 = text.toRawUTF8();
    // At most capacity - 1 bytes are copied, leaving room for the terminator.
    auto length = std::min (std::strlen (utf8), capacity - 1);

    // When the cut lands inside a multi-byte character, step back over its continuation bytes
    // (10xxxxxx) so the character is dropped whole. For "héllo" with capacity 3, length starts at
    // 2, which is the second byte of é, so it backs to 1 and the result is "h".
    while (length > 0 && length < std::strlen (utf8) &&
           (static_cast<unsigned char> (utf8[length]) & 0xc0) == 0x80)
        --length;

    std::memcpy (destination, utf8, length);
    destination[length] = '\0';
}

template <typename Table> const Table* hostExtension (const clap_host_t& host, const char* id)
{
    // A host without get_extension offers no extensions; the returned table is cast to the type
    // the caller names for that id.
    return host.get_extension != nullptr ? static_cast<const Table*> (host.get_extension (&host, id))
                                         : nullptr;
}

// The state block is the framework's binary XML container: a magic number, the text's length (above
// zero), the text and a closing zero byte. Only that framing is checked here; the text is the
// processor's to read. A stream that ends before the length field says is a transfer cut short, and is
// refused rather than half read.
bool isFramedStateBlock (const juce::MemoryBlock& block)
{
    // The header is the four-byte magic followed by the four-byte text length.
    constexpr size_t headerBytes = 8;
    constexpr uint32_t magic = 0x21324356;

    // A block too small for the header plus any text is refused, as is one larger than an int, the
    // size type that setStateInformation is later given.
    if (block.getSize() <= headerBytes ||
        block.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()))
        return false;

    const auto* data = static_cast<const char*> (block.getData());
    // The length field is read little-endian and as signed, so a value with its top bit set reads
    // negative and fails the test below.
    const auto textBytes = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (data + 4));
    // The block must exceed header plus text so the closing zero byte fits: a text length of 10
    // needs at least 19 bytes.
    return juce::ByteOrder::littleEndianInt (data) == magic && textBytes > 0 &&
           block.getSize() - headerBytes > static_cast<size_t> (textBytes);
}

// Sample rates beyond this (eight times 192 kHz) are no host's; the delay line grows with the rate.
constexpr double highestSampleRate = 1536000.0;
constexpr double lowestSampleRate = 1.0;

bool isSpace (char c)
{
    // Space, tab, newline, vertical tab, form feed and carriage return, independent of the
    // process's locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

// The "C" locale for numbers, so that a decimal point reads as one whatever the host's locale.
locale_t cNumericLocale()
{
    // Created once on first use and kept for the process's lifetime; only strtod_l below uses it.
    static const locale_t locale = newlocale (LC_NUMERIC_MASK, "C", nullptr);
    return locale;
}

// Reads a number as a host's value box holds it: optional white space, an optional sign, decimal
// digits with an optional point and exponent, optional white space, and nothing else, so that a
// mistyped entry is refused rather than read as 0. The parameter's text carries no unit. Infinities
// and NaN are refused; a number a double cannot hold reads as an infinity or a zero of its sign,
// which the parameter's range then clamps like any number outside it.
bool readNumber (const char* text, double& number)
{
    auto* p = text;
    while (isSpace (*p))
        ++p;

    // The sign is taken here and applied at the end, because the check below wants a digit or a
    // point first and so refuses a second sign.
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    // The reader below also takes "inf", "nan" and a sign of its own.
    if (!isDigit (*p) && *p != '.')
        return false;

    const auto* last = p + std::strlen (p);
    double magnitude = 0.0;
    // from_chars reads independently of the locale and stops at the first character that cannot
    // continue the number, leaving end there.
    const auto [end, error] = std::from_chars (p, last, magnitude);

    if (error == std::errc::invalid_argument)
        return false;

    // The C library reads such a number as an infinity or (next to) zero, as its size has it.
    if (error == std::errc::result_out_of_range)
        magnitude = strtod_l (p, nullptr, cNumericLocale());

    // Only white space may follow the number: " -1.5e3 " gives -1500, while "12dB" stops at 'd'
    // and is refused.
    p = end;
    while (isSpace (*p))
        ++p;

    if (*p != '\0')
        return false;

    // The sign taken earlier is applied only now, once the whole text is accepted.
    number = negative ? -magnitude : magnitude;
    return true;
}
} // namespace

// Marks, on the message thread only, that a parameter change comes from the host and must not be
// echoed back to it as if the editor had made it. Changes off the message thread are the host's.
struct HostValueScope
{
    // Only the message thread ever sets the flag, so a plain bool is shared without atomics; on
    // any other thread the scope does nothing.
    explicit HostValueScope (bool& flagIn)
        : flag (flagIn), marks (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (marks)
            flag = true;
    }

    ~HostValueScope()
    {
        // Clears the flag only if this scope was the one that set it.
        if (marks)
            flag = false;
    }

    bool& flag;
    const bool marks;
};

//==================================================================================================

Plugin* Plugin::from (const clap_plugin_t* clapPlugin) noexcept
{
    if (clapPlugin == nullptr || clapPlugin->plugin_data == nullptr)
        return nullptr;

    auto* self = static_cast<Plugin*> (clapPlugin->plugin_data);
    // plugin_data is expected to point at the Plugin owning this clap_plugin_t; requiring its own
    // plugin member to be this very struct refuses a pointer belonging to another object.
    return &self->plugin == clapPlugin ? self : nullptr;
}

Plugin::~Plugin()
{
    // Only an initialised instance holds a processor, editor and listeners to undo.
    if (initialised)
    {
        {
            // The editor goes first, under the message manager lock, while the processor it shows
            // still exists.
            const juce::MessageManagerLock mmLock;
            gui.reset();
        }

        // Processing stops and the processor releases its resources before its listeners come off
        // and it is deleted.
        deactivate();

        // Listeners are removed before the processor is destroyed, so its teardown cannot call
        // back into this Plugin.
        for (auto& param : params)
            param.parameter->removeListener (this);

        processor->removeListener (this);

        const juce::MessageManagerLock mmLock;
        processor.reset();
    }

    // The loop share goes before the JUCE initialiser, the reverse of init's order, as it listens
    // on JUCE's event loop.
    messageLoop.reset();
    juceLibrary.reset();
}

void Plugin::queryHostExtensions()
{
    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    // Each host table is kept only if it has every function this class calls through it, so later
    // uses need only test the table pointer.
    if (hostParams != nullptr && (hostParams->rescan == nullptr || hostParams->clear == nullptr ||
                                  hostParams->request_flush == nullptr))
        hostParams = nullptr;

    hostLatency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
    if (hostLatency != nullptr && hostLatency->changed == nullptr)
        hostLatency = nullptr;

    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    if (hostGui != nullptr && hostGui->request_resize == nullptr)
        hostGui = nullptr;

    hostTimers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
    if (hostTimers != nullptr &&
        (hostTimers->register_timer == nullptr || hostTimers->unregister_timer == nullptr))
        hostTimers = nullptr;

    hostFds = hostExtension<clap_host_posix_fd_support_t> (host, CLAP_EXT_POSIX_FD_SUPPORT);
    if (hostFds != nullptr && (hostFds->register_fd == nullptr || hostFds->unregister_fd == nullptr))
        hostFds = nullptr;

    hostTrackInfo = hostExtension<clap_host_track_info_t> (host, CLAP_EXT_TRACK_INFO);
    // Track info is looked up under its final id first, then under the compat id.
    if (hostTrackInfo == nullptr)
        hostTrackInfo = hostExtension<clap_host_track_info_t> (host, CLAP_EXT_TRACK_INFO_COMPAT);
    if (hostTrackInfo != nullptr && hostTrackInfo->get == nullptr)
        hostTrackInfo = nullptr;
}

bool Plugin::init()
{
    // A second init is refused.
    if (initialised)
        return false;

    queryHostExtensions();

    juceLibrary = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    // Created after the JUCE initialiser; the share starts out with our own thread driving the
    // loop.
    messageLoop = std::make_unique<MessageLoopShare> (host);

    {
        // The processor is created under the message manager lock, since at this point our own
        // thread may be running the loop.
        const juce::MessageManagerLock mmLock;
        // JUCE 7.0.5 knows no CLAP wrapper type; the processor never asks anyway.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType =
            juce::AudioProcessor::wrapperType_Undefined;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor.reset (createPluginFilter());
    }

    // A failed creation undoes JUCE's start and the loop, leaving the instance uninitialised so
    // the destructor has nothing more to undo.
    if (processor == nullptr)
    {
        messageLoop.reset();
        juceLibrary.reset();
        return false;
    }

    const auto& parameters = processor->getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        // A parameter without a string id is keyed by its index written as text.
        const auto key = withId != nullptr ? withId->paramID : juce::String (i);
        // The clap id is the hash of that key, so it stays the same from one session to the next
        // as long as the key does.
        params.push_back ({static_cast<clap_id> (key.hashCode()), parameter,
                           dynamic_cast<juce::RangedAudioParameter*> (parameter)});
        parameter->addListener (this);
    }

    processor->addListener (this);
    // Track properties are passed on once here and again on each trackInfoChanged.
    readTrackInfo();
    initialised = true;

    // The host's loop takes over in the first on_main_thread, once the host has had the chance to
    // learn that we receive timer and descriptor events.
    if (hostTimers != nullptr && host.request_callback != nullptr)
    {
        // Consumed by onMainThread, which calls driveFromHost once the host answers this request.
        hostLoopWanted = true;
        host.request_callback (&host);
    }

    return true;
}

//==================================================================================================
// Activation and processing

bool Plugin::activate (double sampleRate, uint32_t minFrames, uint32_t maxFramesIn)
{
    if (!initialised || active)
        return false;

    // Written as a negated range test so that a NaN rate fails too; the frame limit keeps
    // maxFramesIn within the int that JUCE takes.
    if (!(sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate) || maxFramesIn == 0 ||
        minFrames > maxFramesIn || maxFramesIn > static_cast<uint32_t> (std::numeric_limits<int>::max()))
        return false;

    const auto inputs = processor->getTotalNumInputChannels();
    const auto outputs = processor->getTotalNumOutputChannels();

    // Processing runs in place in the host's output buffers, so every input needs an output.
    if (outputs <= 0 || inputs > outputs)
        return false;

    // One pointer slot per output channel; process fills them each block and runBlock views them.
    channels.assign (static_cast<size_t> (outputs), nullptr);
    processChannels = outputs;

    // Latency is read before and after preparation so that a change made by prepareToPlay is
    // reported to the host.
    const auto latencyBefore = processor->getLatencySamples();

    // While activating is set, audioProcessorChanged asks for no restart over latency changes made
    // by prepareToPlay.
    activating = true;
    processor->setRateAndBufferSizeDetails (sampleRate, static_cast<int> (maxFramesIn));
    processor->prepareToPlay (sampleRate, static_cast<int> (maxFramesIn));
    activating = false;

    maxFrames = maxFramesIn;
    // The latency the host now knows; later changes are compared against it.
    latencyAtActivation = processor->getLatencySamples();
    // A new activation allows one more restart request.
    restartRequested = false;
    active = true;

    if (latencyAtActivation != latencyBefore && hostLatency != nullptr)
        hostLatency->changed (&host);

    return true;
}

void Plugin::deactivate()
{
    if (!active)
        return;

    // Processing stops before resources are released, so process refuses blocks from here on.
    processing = false;
    processor->releaseResources();
    active = false;
}

bool Plugin::startProcessing()
{
    // Processing can start only on an active instance, and only once until stopped.
    if (!active || processing)
        return false;

    processing = true;
    return true;
}

void Plugin::stopProcessing()
{
    processing = false;
}

void Plugin::reset()
{
    // A reset before activation does nothing, as the processor has not been prepared.
    if (active)
        processor->reset();
}

clap_process_status Plugin::process (const clap_process_t& block)
{
    // A block longer than the size given at activation would exceed what prepareToPlay was told to
    // expect.
    if (!processing.load (std::memory_order_relaxed) || block.frames_count > maxFrames)
        return CLAP_PROCESS_ERROR;

    const auto frames = block.frames_count;
    const auto* in = block.audio_inputs_count > 0 ? block.audio_inputs : nullptr;
    auto* out = block.audio_outputs_count > 0 ? block.audio_outputs : nullptr;

    // Every processed channel needs an output buffer; host output channels beyond processChannels
    // are left untouched.
    if (out == nullptr || out->data32 == nullptr ||
        out->channel_count < static_cast<uint32_t> (processChannels))
        return CLAP_PROCESS_ERROR;

    // Input channels beyond the processor's are ignored, and a missing or empty input counts as
    // zero channels.
    const auto inputChannels = in != nullptr && in->data32 != nullptr
                                   ? std::min (in->channel_count, static_cast<uint32_t> (processChannels))
                                   : 0u;

    // A null channel pointer anywhere fails the whole block before any audio is touched.
    for (int c = 0; c < processChannels; ++c)
        if ((channels[static_cast<size_t> (c)] = out->data32[c]) == nullptr)
            return CLAP_PROCESS_ERROR;

    // The processor works in place: the input moves into the output unless the host already shares
    // them, and a missing input is silence.
    for (uint32_t c = 0; c < static_cast<uint32_t> (processChannels); ++c)
    {
        auto* destination = channels[c];
        // With one input channel and two outputs, channel 0 takes the input and channel 1 is
        // cleared; memmove copes with buffers that overlap without being the same.
        const auto* source = c < inputChannels ? in->data32[c] : nullptr;

        if (source == nullptr)
            juce::FloatVectorOperations::clear (destination, static_cast<int> (frames));
        else if (source != destination)
            std::memmove (destination, source, frames * sizeof (float));
    }

    // Parameter changes take effect at their own sample: the block is split there.
    uint32_t done = 0;
    const auto* events = block.in_events;
    // An event list lacking either function is treated as empty.
    const auto eventCount =
        events != nullptr && events->size != nullptr && events->get != nullptr ? events->size (events) : 0u;

    for (uint32_t i = 0; i < eventCount; ++i)
    {
        const auto* event = events->get (events, i);

        if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
            event->type != CLAP_EVENT_PARAM_VALUE)
            continue;

        // Times are clamped into [done, frames], so an out-of-order or late event never runs audio
        // backwards. With 256 frames and events at 64 then 10, frames 0 to 63 run and the first
        // applies at 64; the second clamps to 64, splits nothing and applies there too.
        const auto at = std::clamp (event->time, done, frames);

        if (at > done)
        {
            runBlock (done, at - done);
            done = at;
        }

        // Applied after the audio before its time, so it affects only the frames from then on.
        applyHostEvent (*event);
    }

    // The frames after the last event, or the whole block when there were none.
    if (frames > done)
        runBlock (done, frames - done);

    // No output channel is declared constant.
    out->constant_mask = 0;
    // Editor changes queued since the last block go out with this block's events.
    sendEditorEvents (block.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void Plugin::runBlock (uint32_t start, uint32_t frames)
{
    // The view points into the host's output buffers from start on, so the processor works in
    // place on just that slice.
    blockView.setDataToReferTo (channels.data(), processChannels, static_cast<int> (start),
                                static_cast<int> (frames));

    // A suspended processor outputs silence for the slice.
    if (processor->isSuspended())
        blockView.clear();
    else
        processor->processBlock (blockView, noMidi);
}

//==================================================================================================
// Parameters

const Plugin::Param* Plugin::findParam (clap_id id) const noexcept
{
    // Linear search by clap id; the first match is returned.
    for (auto& param : params)
        if (param.id == id)
            return &param;

    return nullptr;
}

double Plugin::toPlain (const Param& param, float normalised) const
{
    // A parameter without a range has no plain scale, so its normalised value serves as the plain
    // one.
    return param.ranged != nullptr ? param.ranged->convertFrom0to1 (normalised) : normalised;
}

float Plugin::toNormalised (const Param& param, double plain) const
{
    // Without a range the plain value is the normalised one, clamped to 0..1.
    if (param.ranged == nullptr)
        return juce::jlimit (0.0f, 1.0f, static_cast<float> (plain));

    const auto& range = param.ranged->getNormalisableRange();
    // Clamped to the range first: with a range of 0 to 10, a plain 15 becomes 10 and normalises to
    // 1.
    return param.ranged->convertTo0to1 (juce::jlimit (range.start, range.end, static_cast<float> (plain)));
}

uint32_t Plugin::paramCount() const
{
    return static_cast<uint32_t> (params.size());
}

bool Plugin::paramInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= params.size())
        return false;

    const auto& param = params[index];
    info = {};
    info.id = param.id;
    info.flags = param.parameter->isAutomatable()
                     ? static_cast<clap_param_info_flags> (CLAP_PARAM_IS_AUTOMATABLE)
                     : 0u;

    // Only a discrete parameter with more than one step is marked stepped.
    if (param.parameter->isDiscrete() && param.parameter->getNumSteps() > 1)
        info.flags |= CLAP_PARAM_IS_STEPPED;

    // The name is requested one short of the buffer, and copyText still cuts it at a character
    // boundary and terminates it.
    copyText (param.parameter->getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    info.module[0] = '\0';
    // Bounds and default are the ends and the default of the normalised scale, converted to plain
    // values.
    info.min_value = toPlain (param, 0.0f);
    info.max_value = toPlain (param, 1.0f);
    info.default_value = toPlain (param, param.parameter->getDefaultValue());
    return true;
}

bool Plugin::paramValue (clap_id id, double& value) const
{
    const auto* param = findParam (id);

    if (param == nullptr)
        return false;

    value = toPlain (*param, param->parameter->getValue());
    return true;
}

bool Plugin::valueToText (clap_id id, double value, char* text, uint32_t capacity) const
{
    const auto* param = findParam (id);

    // Non-finite values are refused rather than converted.
    if (param == nullptr || text == nullptr || capacity == 0 || !std::isfinite (value))
        return false;

    // The value passes through toNormalised, so one outside the range is shown as the nearer end
    // of it.
    copyText (param->parameter->getText (toNormalised (*param, value), 0), text, capacity);
    return true;
}

bool Plugin::textToValue (clap_id id, const char* text, double& value) const
{
    const auto* param = findParam (id);

    double number = 0.0;

    if (param == nullptr || text == nullptr || !readNumber (text, number))
        return false;

    // The round trip through the normalised scale clamps the number into range and applies
    // whatever mapping convertFrom0to1 does; with a range of 0 to 10, "12" gives 10.
    value = toPlain (*param, toNormalised (*param, number));
    return true;
}

void Plugin::applyHostEvent (const clap_event_header_t& event)
{
    // The header's size must cover a whole param-value event before it is reinterpreted as one.
    if (event.size < sizeof (clap_event_param_value_t))
        return;

    const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
    const auto* param = findParam (change.param_id);

    if (param == nullptr || !std::isfinite (change.value))
        return;

    const auto normalised = toNormalised (*param, change.value);

    // An unchanged value is skipped, so the processor and its listeners see no redundant change.
    if (normalised == param->parameter->getValue())
        return;

    // On the message thread this marks the change as the host's, so parameterValueChanged does not
    // queue it back.
    const HostValueScope fromHost (applyingHostValue);
    param->parameter->setValueNotifyingHost (normalised);
}

void Plugin::applyHostEvents (const clap_input_events_t* in)
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    const auto count = in->size (in);

    // Only core param-value events are applied; everything else is passed over.
    for (uint32_t i = 0; i < count; ++i)
        if (const auto* event = in->get (in, i))
            if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE)
                applyHostEvent (*event);
}

void Plugin::flush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    // Before init there are no parameters and no processor to reach.
    if (!initialised)
        return;

    // Host changes are applied before queued editor changes go out.
    applyHostEvents (in);
    sendEditorEvents (out);
}

bool Plugin::isEditorChange() const
{
    // Only a change made on the message thread outside a host-value scope counts as the editor's;
    // changes from the audio thread and from host events are not sent back.
    return juce::MessageManager::existsAndIsCurrentThread() && !applyingHostValue;
}

void Plugin::parameterValueChanged (int parameterIndex, float newValue)
{
    // The index must fall within params, whose order follows the processor's parameter list as
    // init built it.
    if (isEditorChange() && juce::isPositiveAndBelow (parameterIndex, static_cast<int> (params.size())))
        queueEditorEvent (parameterIndex, CLAP_EVENT_PARAM_VALUE,
                          toPlain (params[static_cast<size_t> (parameterIndex)], newValue));
}

void Plugin::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (isEditorChange() && juce::isPositiveAndBelow (parameterIndex, static_cast<int> (params.size())))
        queueEditorEvent (parameterIndex,
                          gestureIsStarting ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END,
                          0.0);
}

void Plugin::queueEditorEvent (int parameterIndex, uint16_t type, double value)
{
    {
        // The scoped write commits its slot when it leaves this inner block, so the event is
        // readable by sendEditorEvents before the host is asked to flush.
        const auto write = editorEventFifo.write (1);
        // For a single item the slot is in the first block if it has room, otherwise at the start
        // of the second.
        const auto slot = write.blockSize1 > 0 ? write.startIndex1 : write.startIndex2;

        if (write.blockSize1 + write.blockSize2 == 0)
            return; // the host has not collected for a long time; drop rather than block

        editorEvents[static_cast<size_t> (slot)] = {type, params[static_cast<size_t> (parameterIndex)].id,
                                                    value};
    }

    // Outside processing the host collects through flush; while it processes, this does nothing.
    if (hostParams != nullptr)
        hostParams->request_flush (&host);
}

void Plugin::sendEditorEvents (const clap_output_events_t* out)
{
    // Without a push function nothing is read, so queued events keep waiting.
    if (out == nullptr || out->try_push == nullptr)
        return;

    for (;;)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        // One event at a time, so that an event the host will not take stays queued.
        editorEventFifo.prepareToRead (1, start1, size1, start2, size2);

        if (size1 + size2 == 0)
            return;

        const auto& pending = editorEvents[static_cast<size_t> (size1 > 0 ? start1 : start2)];
        bool pushed = false;

        if (pending.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t event{};
            // Time 0 places the event at the start of the block; no flags are set.
            event.header = {sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, pending.type, 0};
            event.param_id = pending.id;
            event.cookie = nullptr;
            // -1 for note id, port, channel and key is CLAP's wildcard, leaving the change bound
            // to no particular note or channel.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = pending.value;
            pushed = out->try_push (out, &event.header);
        }
        else
        {
            // Only value and gesture events are ever queued, so this branch is a gesture begin or
            // end, which carries just the parameter id.
            clap_event_param_gesture_t event{};
            event.header = {sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, pending.type, 0};
            event.param_id = pending.id;
            pushed = out->try_push (out, &event.header);
        }

        if (!pushed)
            return; // the host's list is full; the rest waits for the next call

        // Only a pushed event leaves the fifo.
        editorEventFifo.finishedRead (1);
    }
}

//==================================================================================================
// Audio ports

uint32_t Plugin::audioPortCount (bool isInput) const
{
    if (!initialised)
        return 0;

    // Only the processor's first bus on each side is offered, as one port when it is enabled and
    // has channels.
    const auto* bus = processor->getBus (isInput, 0);
    return bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() > 0 ? 1u : 0u;
}

bool Plugin::audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    if (index >= audioPortCount (isInput))
        return false;

    // index is 0 here, since audioPortCount is at most 1.
    const auto* bus = processor->getBus (isInput, 0);
    const auto channelCount = bus->getNumberOfChannels();

    info = {};
    info.id = isInput ? inputPortId : outputPortId;
    copyText (bus->getName(), info.name, sizeof (info.name));
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = static_cast<uint32_t> (channelCount);
    info.port_type = portType (channelCount);

    const auto* other = processor->getBus (!isInput, 0);
    // Ports pair in place only when both sides exist with the same channel count: stereo in and
    // stereo out pair, mono in and stereo out do not.
    const auto pairs = audioPortCount (!isInput) > 0 && other->getNumberOfChannels() == channelCount;
    info.in_place_pair = pairs ? (isInput ? outputPortId : inputPortId) : CLAP_INVALID_ID;
    return true;
}

bool Plugin::applyLayout (int channelCount)
{
    // The current layout is edited rather than built anew, so buses after the first keep their
    // sets.
    auto layout = processor->getBusesLayout();

    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    layout.inputBuses.getReference (0) = channelSet (channelCount);
    layout.outputBuses.getReference (0) = channelSet (channelCount);
    // setBusesLayout is tried only for a layout the processor says it supports.
    return processor->checkBusesLayoutSupported (layout) && processor->setBusesLayout (layout);
}

uint32_t Plugin::portConfigCount() const
{
    if (!initialised)
        return 0;

    uint32_t count = 0;

    // Counts the entries of portLayouts the processor accepts; a processor without an input or
    // output bus offers none.
    for (const auto& layout : portLayouts)
    {
        auto wanted = processor->getBusesLayout();

        if (!wanted.inputBuses.isEmpty() && !wanted.outputBuses.isEmpty())
        {
            wanted.inputBuses.getReference (0) = channelSet (layout.channels);
            wanted.outputBuses.getReference (0) = channelSet (layout.channels);
            count += processor->checkBusesLayoutSupported (wanted) ? 1u : 0u;
        }
    }

    return count;
}

bool Plugin::portConfig (uint32_t index, clap_audio_ports_config_t& config) const
{
    if (!initialised)
        return false;

    uint32_t seen = 0;

    for (const auto& layout : portLayouts)
    {
        auto wanted = processor->getBusesLayout();

        if (wanted.inputBuses.isEmpty() || wanted.outputBuses.isEmpty())
            return false;

        wanted.inputBuses.getReference (0) = channelSet (layout.channels);
        wanted.outputBuses.getReference (0) = channelSet (layout.channels);

        // seen counts only supported layouts, as the increment is skipped for a refused one; if
        // stereo is refused and mono accepted, index 0 gives mono, matching portConfigCount.
        if (!processor->checkBusesLayoutSupported (wanted) || seen++ != index)
            continue;

        config = {};
        config.id = layout.id;
        copyText (layout.name, config.name, sizeof (config.name));
        config.input_port_count = 1;
        config.output_port_count = 1;
        config.has_main_input = true;
        config.main_input_channel_count = static_cast<uint32_t> (layout.channels);
        config.main_input_port_type = portType (layout.channels);
        config.has_main_output = true;
        config.main_output_channel_count = static_cast<uint32_t> (layout.channels);
        config.main_output_port_type = portType (layout.channels);
        return true;
    }

    return false;
}

bool Plugin::selectPortConfig (clap_id configId)
{
    // The layout may change only while inactive, since activate sized the channel pointers from
    // it.
    if (!initialised || active)
        return false;

    for (const auto& layout : portLayouts)
        if (layout.id == configId)
            return applyLayout (layout.channels);

    return false;
}

//==================================================================================================
// State

bool Plugin::saveState (const clap_ostream_t& stream)
{
    if (!initialised || stream.write == nullptr)
        return false;

    juce::MemoryBlock block;
    // The processor's own state bytes are passed through unchanged.
    processor->getStateInformation (block);

    const auto* data = static_cast<const char*> (block.getData());
    auto remaining = static_cast<uint64_t> (block.getSize());

    // The host's stream may take fewer bytes than offered; keep writing until it has them all.
    while (remaining > 0)
    {
        const auto written = stream.write (&stream, data, remaining);

        // A zero or negative count, or one larger than offered, fails the save; bytes already
        // written stay in the host's stream.
        if (written <= 0 || static_cast<uint64_t> (written) > remaining)
            return false;

        data += written;
        remaining -= static_cast<uint64_t> (written);
    }

    return true;
}

bool Plugin::loadState (const clap_istream_t& stream)
{
    if (!initialised || stream.read == nullptr)
        return false;

    juce::MemoryBlock block;
    std::array<char, 4096> chunk;

    // The host's stream may hand over fewer bytes than asked for; read until it reports the end.
    for (;;)
    {
        const auto got = stream.read (&stream, chunk.data(), chunk.size());

        // A read of zero bytes marks the end of the stream.
        if (got == 0)
            break;

        // The size limit is checked before appending, so the block never grows past
        // largestStateBytes.
        if (got < 0 || static_cast<uint64_t> (got) > chunk.size() ||
            block.getSize() + static_cast<size_t> (got) > largestStateBytes)
            return false;

        block.append (chunk.data(), static_cast<size_t> (got));
    }

    if (!isFramedStateBlock (block))
        return false;

    bool restored = true;
    {
        // Parameter changes made while restoring count as the host's and are not queued as editor
        // events.
        const HostValueScope fromHost (applyingHostValue);
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        // A processor that cannot say whether it took the block is taken at its word.
        if (const auto* report = dynamic_cast<const StateRestoreReport*> (processor.get()))
            restored = report->lastStateRestored();
    }

    // A restore the processor reports as failed fails the load, and no rescan is requested.
    if (!restored)
        return false;

    // The host rereads every value, since the restore may have changed any of them.
    if (hostParams != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==================================================================================================
// Latency, tail, render mode, track information

uint32_t Plugin::latency() const
{
    // A negative latency reports as 0, and so does an instance not yet initialised.
    return initialised ? static_cast<uint32_t> (std::max (0, processor->getLatencySamples())) : 0u;
}

uint32_t Plugin::tail() const
{
    if (!initialised)
        return 0;

    const auto seconds = processor->getTailLengthSeconds();
    constexpr auto infinite = static_cast<uint32_t> (std::numeric_limits<int32_t>::max());

    // Zero, negative and NaN tails all read as none.
    if (!(seconds > 0.0))
        return 0;

    // Seconds become samples rounded up: 2.5 s at 48 kHz gives 120000. A result that is not finite
    // or reaches the int32 maximum reports as that maximum, the value named infinite here.
    const auto samples = std::ceil (seconds * processor->getSampleRate());
    return std::isfinite (samples) && samples < infinite ? static_cast<uint32_t> (samples) : infinite;
}

bool Plugin::setRenderMode (clap_plugin_render_mode mode)
{
    // Only the two modes CLAP defines are accepted; offline rendering marks the processor
    // non-realtime.
    if (!initialised || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
        return false;

    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

void Plugin::readTrackInfo()
{
    if (hostTrackInfo == nullptr)
        return;

    clap_track_info_t info{};

    if (!hostTrackInfo->get (&host, &info))
        return;

    juce::AudioProcessor::TrackProperties properties;

    // Only fields the host flags as present are set; the name is bounded by its buffer in case the
    // host did not terminate it.
    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_NAME) != 0)
        properties.name =
            juce::String::fromUTF8 (info.name, static_cast<int> (strnlen (info.name, sizeof (info.name))));

    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_COLOR) != 0)
        properties.colour =
            juce::Colour (info.color.red, info.color.green, info.color.blue, info.color.alpha);

    processor->updateTrackProperties (properties);
}

void Plugin::trackInfoChanged()
{
    if (initialised)
        readTrackInfo();
}

// The restart request goes out at most once per activation, as restartRequested stays set until
// the next activate resets it.
void Plugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // A latency change outside activation needs the host to deactivate and activate us again.
    if (details.latencyChanged && active && !activating &&
        processor->getLatencySamples() != latencyAtActivation && !restartRequested.exchange (true) &&
        host.request_restart != nullptr)
        host.request_restart (&host);

    // The flag gathers any number of parameter-info changes into one main-thread callback;
    // onMainThread clears it and asks the host to rescan values and text.
    if (details.parameterInfoChanged && !textRescanWanted.exchange (true) && host.request_callback != nullptr)
        host.request_callback (&host);
}

void Plugin::onMainThread()
{
    if (hostLoopWanted)
    {
        // Cleared first so the switch is tried only once; if the host refuses the timer,
        // driveFromHost leaves our own thread driving the loop.
        hostLoopWanted = false;
        messageLoop->driveFromHost (*hostTimers, hostFds);
    }

    if (textRescanWanted.exchange (false) && hostParams != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
}

//==================================================================================================
// GUI

bool Plugin::isGuiApiSupported (const char* api, bool isFloating)
{
    // Only embedding into an X11 window is supported.
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && !isFloating;
}

bool Plugin::createGui (const char* api, bool isFloating)
{
    // One editor at a time, and only after init.
    if (!initialised || gui != nullptr || !isGuiApiSupported (api, isFloating))
        return false;

    const juce::MessageManagerLock mmLock;
    // The editor's resize requests go to the host when it offers gui support, and are dropped
    // otherwise.
    gui = EmbeddedEditor::create (*processor,
                                  [this] (uint32_t width, uint32_t height)
                                  {
                                      if (hostGui != nullptr)
                                          hostGui->request_resize (&host, width, height);
                                  });
    return gui != nullptr;
}

void Plugin::destroyGui()
{
    const juce::MessageManagerLock mmLock;
    // Resetting when no editor exists does nothing.
    gui.reset();
}

bool Plugin::guiSize (uint32_t& width, uint32_t& height)
{
    if (gui == nullptr)
        return false;

    const juce::MessageManagerLock mmLock;
    gui->getPhysicalSize (width, height);
    return true;
}

bool Plugin::guiCanResize()
{
    const juce::MessageManagerLock mmLock;
    return gui != nullptr && gui->canResize();
}

bool Plugin::guiResizeHints (clap_gui_resize_hints_t& hints)
{
    if (gui == nullptr)
        return false;

    const juce::MessageManagerLock mmLock;
    gui->getResizeHints (hints);
    return true;
}

bool Plugin::adjustGuiSize (uint32_t& width, uint32_t& height)
{
    const juce::MessageManagerLock mmLock;
    return gui != nullptr && gui->adjustPhysicalSize (width, height);
}

bool Plugin::setGuiSize (uint32_t width, uint32_t height)
{
    const juce::MessageManagerLock mmLock;
    return gui != nullptr && gui->setPhysicalSize (width, height);
}

bool Plugin::setGuiParent (const clap_window_t& window)
{
    // The parent must be an X11 window, matching isGuiApiSupported.
    if (gui == nullptr || window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0)
        return false;

    const juce::MessageManagerLock mmLock;
    return gui->attachTo (window.x11);
}

bool Plugin::showGui (bool shouldShow)
{
    // Showing or hiding requires an editor already attached to a parent window.
    if (gui == nullptr || !gui->isAttached())
        return false;

    const juce::MessageManagerLock mmLock;
    gui->setVisible (shouldShow);
    return true;
}

//==================================================================================================
// Event loop

void Plugin::onTimer (clap_id timerId)
{
    // messageLoop exists only from init until destruction, and not after a failed init, so
    // callbacks outside that span are dropped.
    if (messageLoop != nullptr)
        messageLoop->onTimer (timerId);
}

void Plugin::onFd (int fd)
{
    if (messageLoop != nullptr)
        messageLoop->onFd (fd);
}
} // namespace quibclap
