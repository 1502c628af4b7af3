#pragma once

// A small CLAP host for the tests: loads Quib.clap with dlopen and offers the host side the way a DAW
// does: parameters, latency, gui, timer and file-descriptor support, track information. It runs its
// own main loop on demand and counts every call the plug-in makes back to it.
//
// It is as strict as the reference host about the event loop: it reads the plug-in's extensions only
// once init has returned, and a timer or descriptor call made before that, or by a plug-in without
// the extension that receives its events, fails the test and is refused. A requested main-thread
// callback is delivered from its main loop.
#include "ClapAbi.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clapTest
{
// The loaded module: its entry, initialised with the module's path, and its plug-in factory.
struct Module
{
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    std::string error;
};

// Loaded once for the whole test program, like a host that keeps a scanned module open.
Module& module();

struct HostOptions
{
    bool eventLoop = true; // offer timer and file-descriptor support
    bool trackInfo = true;
};

class Host
{
public:
    using Options = HostOptions;

    explicit Host (Options options = {});

    const clap_host_t* clapHost() const { return &host; }

    // The plug-in this host serves, for the loop's callbacks.
    const clap_plugin_t* plugin = nullptr;

    // The plug-in's init has returned true: the host now reads the extensions it has.
    void pluginInitialised();
    // The plug-in is gone: nothing is delivered to it any more.
    void pluginDestroyed();

    // Runs the host's main loop for the given time: a requested main-thread callback, timers and file
    // descriptors.
    void pump (std::chrono::milliseconds duration);

    template <typename Condition>
    bool pumpUntil (Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds (3000))
    {
        const auto end = std::chrono::steady_clock::now() + limit;

        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            pump (std::chrono::milliseconds (5));
        }

        return true;
    }

    size_t timerCount() const { return timers.size(); }
    size_t fdCount() const { return fds.size(); }
    // The shortest period of the registered timers; zero when there is none.
    std::chrono::milliseconds shortestTimerPeriod() const;

    // While set, a requested main-thread callback waits, as in a host busy with other things.
    bool holdCallbacks = false;
    int mainThreadCallbacks = 0; // on_main_thread calls delivered

    std::atomic<int> latencyChanges{0};
    std::atomic<int> restartRequests{0};
    std::atomic<int> processRequests{0};
    std::atomic<int> callbackRequests{0};
    std::atomic<int> flushRequests{0};
    std::atomic<int> valueRescans{0};
    std::atomic<int> trackInfoReads{0};
    std::atomic<int> wrongThreadCalls{0}; // main-thread host calls made from another thread

    std::mutex resizeMutex;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

private:
    struct Timer
    {
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };

    static Host& from (const clap_host_t* host) { return *static_cast<Host*> (host->host_data); }
    void checkMainThread();
    bool allowsLoopCall (const char* call, bool isTimerCall);
    static const void* getExtension (const clap_host_t* host, const char* id);

    Options options;
    clap_host_t host;
    std::thread::id mainThread;
    std::atomic<bool> callbackPending{false};
    bool initialised = false;
    const clap_plugin_timer_support_t* pluginTimers = nullptr;
    const clap_plugin_posix_fd_support_t* pluginFds = nullptr;
    std::map<clap_id, Timer> timers;
    clap_id nextTimerId = 1;
    std::map<int, clap_posix_fd_flags_t> fds;
};

// One plug-in instance with a host of its own; destroyed before its host.
struct Instance
{
    explicit Instance (Host::Options options = {});
    ~Instance();

    // Initialises the plug-in and, when that succeeds, tells the host.
    bool init();
    // Destroys the plug-in before the instance goes, to look at what it left with the host.
    void destroy();

    template <typename Table> const Table* extension (const char* id) const
    {
        return static_cast<const Table*> (plugin->get_extension (plugin, id));
    }

    Host host;
    const clap_plugin_t* plugin = nullptr;
};

// Input events: parameter values, sorted by time by whoever fills them.
struct InputEvents
{
    InputEvents();
    void addValue (uint32_t time, clap_id id, double value);

    std::vector<clap_event_param_value_t> values;
    std::vector<const clap_event_header_t*> extra; // any other events, listed after the values
    clap_input_events_t list;
};

// What the plug-in pushes to the host, copied as it arrives.
struct OutputEvents
{
    struct Recorded
    {
        uint16_t type;
        uint32_t time;
        clap_id id;
        double value;
    };

    OutputEvents();

    std::vector<Recorded> events;
    size_t capacity = SIZE_MAX; // pushes beyond this are refused, as by a full host list
    clap_output_events_t list;
};

// A host stream that hands over or takes at most `chunk` bytes per call, and can fail or end early.
struct ReadStream
{
    explicit ReadStream (std::vector<uint8_t> bytes, size_t chunk = SIZE_MAX);

    std::vector<uint8_t> data;
    size_t position = 0;
    size_t chunk;
    size_t failAt = SIZE_MAX; // reading at or past this offset reports an error
    clap_istream_t stream;
};

struct WriteStream
{
    explicit WriteStream (size_t chunk = SIZE_MAX);

    std::vector<uint8_t> data;
    size_t chunk;
    size_t failAt = SIZE_MAX;  // writing at or past this offset reports an error
    bool takesNothing = false; // every write reports 0 bytes taken
    clap_ostream_t stream;
};

// What the process holds, to see that instances leave nothing behind.
size_t threadCount();
// The thread count once it has come down to `expected`, or after two seconds: a thread the framework
// has stopped may still be on its way out, as its threads are detached. So a count taken before may
// include one of those too; leaking a thread per instance still ends well above it.
size_t threadCountSettledTo (size_t expected);
size_t openFileCount();
long residentKilobytes();
} // namespace clapTest
