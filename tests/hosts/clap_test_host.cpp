/*
 * Loads the plug-in module once per test program and implements a CLAP host around one plug-in
 * instance. The host's C tables are static lambdas that find their Host through host_data, count
 * each call and compare the calling thread with the constructing one. Timer and descriptor
 * registrations go into maps that pump() walks: it fires due timers, polls registered descriptors
 * and delivers a requested on_main_thread callback, but only after Instance::init has told the
 * host through pluginInitialised. Instance creates the plug-in from the shared module's factory
 * and destroys it before its Host member goes. The event-list and stream wrappers set their ctx to
 * this, so a copy of one would still point at the original. A global test environment closes the
 * module after all tests.
 */
#include "clap_test_host.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace clapTest
{
namespace
{
// At the end of the program, as a host that closes a module: the last deinit, then unloading it.
// After the last deinit the module hands out no factory.
class Unload : public ::testing::Environment
{
public:
    // Runs once after all tests, so the deinit below balances the single init made in module(); if
    // loading failed, entry was cleared there and there is nothing to undo.
    void TearDown() override
    {
        auto& m = module();

        if (m.entry == nullptr)
            return;

        m.entry->deinit();
        // Once deinit has run, the entry must hand out no factory; a non-null result fails the
        // test, but unloading still goes on.
        EXPECT_EQ (m.entry->get_factory (CLAP_PLUGIN_FACTORY_ID), nullptr);
        EXPECT_EQ (dlclose (m.handle), 0);
        // Resetting the shared Module leaves any later module() call with a null entry and factory
        // rather than pointers into the unloaded library.
        m = {};
    }
};

// Registering at namespace scope adds the environment to every test program that links this file;
// gtest takes ownership of the new object.
[[maybe_unused]] auto* const unload = ::testing::AddGlobalTestEnvironment (new Unload);
} // namespace

Module& module()
{
    // A function-local static is built on the first call only, and C++ runs that initialisation
    // once even if it is first reached from several threads, so every Instance shares one loaded
    // module and one init.
    static Module loaded = []
    {
        Module m;
        // RTLD_NOW resolves every symbol at load time, so a missing one shows up as a load failure
        // here rather than later inside a test. RTLD_LOCAL keeps the module's symbols out of the
        // global namespace.
        m.handle = dlopen (QUIB_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);

        if (m.handle == nullptr)
        {
            // dlerror gives the text of the last dl failure. The Module is returned with a null
            // entry and factory, so callers test factory before creating anything.
            m.error = dlerror();
            return m;
        }

        m.entry = static_cast<const clap_plugin_entry_t*> (dlsym (m.handle, "clap_entry"));

        // The || skips init when there is no entry symbol. entry is then cleared, so TearDown
        // never calls deinit for an init that failed or never ran.
        if (m.entry == nullptr || !m.entry->init (QUIB_CLAP_PATH))
        {
            m.error = "no clap_entry, or its init failed";
            m.entry = nullptr;
            return m;
        }

        // factory can still be null when the entry offers no plug-in factory; Instance checks for
        // this and leaves its plugin null.
        m.factory = static_cast<const clap_plugin_factory_t*> (m.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        return m;
    }();

    return loaded;
}

//==================================================================================================

Host::Host (Options optionsIn) : options (optionsIn), mainThread (std::this_thread::get_id())
{
    // host_data = this is how every static callback gets back to this object through from(), so
    // the Host must stay at this address while the plug-in holds the table.
    host.clap_version = {1, 2, 7};
    host.host_data = this;
    host.name = "Quib test host";
    host.vendor = "Brindlewick";
    host.url = "https://brindlewick.example/";
    host.version = "1";
    host.get_extension = getExtension;
    // These three requests are not passed through checkMainThread and only increment atomic
    // counters.
    host.request_restart = [] (const clap_host_t* h) { ++from (h).restartRequests; };
    host.request_process = [] (const clap_host_t* h) { ++from (h).processRequests; };
    host.request_callback = [] (const clap_host_t* h)
    {
        auto& self = from (h);
        ++self.callbackRequests;
        // The flag is what pump() consumes, while the counter keeps the total. Three requests
        // before one pump give callbackRequests 3 but only one on_main_thread call.
        self.callbackPending = true;
    };
}

void Host::pluginInitialised()
{
    initialised = true;
    // The plug-in's extensions are read only here, after init returned true. Until then both
    // pointers are null, which is what makes allowsLoopCall refuse earlier timer and descriptor
    // calls.
    pluginTimers = static_cast<const clap_plugin_timer_support_t*> (
        plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
    pluginFds = static_cast<const clap_plugin_posix_fd_support_t*> (
        plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
}

void Host::pluginDestroyed()
{
    // Clearing these stops pump() from delivering callbacks, timers or descriptor events to a
    // destroyed plug-in. The timer and fd maps are kept, so a test can see what the plug-in left
    // registered.
    plugin = nullptr;
    initialised = false;
    pluginTimers = nullptr;
    pluginFds = nullptr;
}

void Host::checkMainThread()
{
    // mainThread is the thread that constructed the Host. A mismatch is only counted, and each
    // test decides whether the count fails it.
    if (std::this_thread::get_id() != mainThread)
        ++wrongThreadCalls;
}

// Until init has returned the host cannot know that the plug-in receives timer or descriptor events,
// and without the matching extension it never will.
bool Host::allowsLoopCall (const char* call, bool isTimerCall)
{
    checkMainThread();

    // Timer calls need the plug-in's timer table and descriptor calls need its fd table. Before
    // init both are null, so the message names init first, and only after init does it name the
    // missing extension.
    if (isTimerCall ? pluginTimers != nullptr : pluginFds != nullptr)
        return true;

    ADD_FAILURE() << call << "() called "
                  << (!initialised  ? "before the plug-in's init returned"
                      : isTimerCall ? "without the plug-in's clap_plugin_timer_support"
                                    : "without the plug-in's clap_plugin_posix_fd_support");
    // The refused call returns false to the plug-in, after the test has already been marked
    // failed.
    return false;
}

const void* Host::getExtension (const clap_host_t* h, const char* id)
{
    // Each extension table is a function-local static shared by all hosts. Its callbacks reach the
    // right Host through the clap_host_t passed in, so one table serves any number of instances.
    static const clap_host_params_t params{
        [] (const clap_host_t* h, clap_param_rescan_flags flags)
        {
            from (h).checkMainThread();
            // Only a rescan that includes value changes is counted; other rescan flags pass
            // without effect.
            if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                ++from (h).valueRescans;
        },
        [] (const clap_host_t* h, clap_id, clap_param_clear_flags) { from (h).checkMainThread(); },
        [] (const clap_host_t* h) { ++from (h).flushRequests; },
    };

    static const clap_host_latency_t latency{
        [] (const clap_host_t* h)
        {
            from (h).checkMainThread();
            ++from (h).latencyChanges;
        },
    };

    static const clap_host_gui_t gui{
        [] (const clap_host_t* h) { from (h).checkMainThread(); },
        [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            // request_resize is not thread-checked. It appends under resizeMutex, so a test
            // reading resizeRequests must take the same lock, and it always answers true without
            // resizing anything.
            auto& self = from (h);
            const std::lock_guard<std::mutex> lock (self.resizeMutex);
            self.resizeRequests.emplace_back (width, height);
            return true;
        },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t* h, bool) { from (h).checkMainThread(); },
    };

    static const clap_host_timer_support_t timerSupport{
        [] (const clap_host_t* h, uint32_t periodMs, clap_id* timerId)
        {
            auto& self = from (h);

            // A refused call or a null out-pointer returns false before an id is taken, so
            // nextTimerId advances only on success.
            if (!self.allowsLoopCall ("register_timer", true) || timerId == nullptr)
                return false;

            *timerId = self.nextTimerId++;
            // A zero period is raised to 1 ms, so a timer is never due again at the same instant
            // it fired. For example, periodMs 0 gives a 1 ms period, first due at now + 1 ms.
            const auto period = std::chrono::milliseconds (std::max<uint32_t> (periodMs, 1));
            // The first firing is one period after registration, not immediately.
            self.timers[*timerId] = {period, std::chrono::steady_clock::now() + period};
            return true;
        },
        [] (const clap_host_t* h, clap_id timerId)
        {
            auto& self = from (h);
            // Because of the &&, the map is touched only when the call is allowed. erase must
            // return 1, so an unknown or already removed id answers false.
            return self.allowsLoopCall ("unregister_timer", true) && self.timers.erase (timerId) == 1;
        },
    };

    static const clap_host_posix_fd_support_t fdSupport{
        [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        {
            auto& self = from (h);
            // emplace does not overwrite, so registering a descriptor that is already registered
            // returns false and keeps its first flags.
            return self.allowsLoopCall ("register_fd", false) && self.fds.emplace (fd, flags).second;
        },
        [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        {
            auto& self = from (h);

            if (!self.allowsLoopCall ("modify_fd", false))
                return false;

            // modify_fd only changes the flags of a registered descriptor; an unknown fd is
            // refused rather than added.
            auto found = self.fds.find (fd);
            if (found == self.fds.end())
                return false;
            found->second = flags;
            return true;
        },
        [] (const clap_host_t* h, int fd)
        {
            auto& self = from (h);
            return self.allowsLoopCall ("unregister_fd", false) && self.fds.erase (fd) == 1;
        },
    };

    static const clap_host_track_info_t trackInfo{
        [] (const clap_host_t* h, clap_track_info_t* info)
        {
            // The struct is zeroed first, so fields the flags do not mark as present are cleared.
            // Only the name and the colour are then filled and flagged.
            auto& self = from (h);
            self.checkMainThread();
            ++self.trackInfoReads;
            *info = {};
            info->flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_TRACK_COLOR;
            std::strcpy (info->name, "Bass");
            info->color = {255, 40, 90, 200};
            return true;
        },
    };

    // A null host or id gets no extension, and so does any id not matched below.
    if (h == nullptr || id == nullptr)
        return nullptr;

    const auto& self = from (h);
    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    if (is (CLAP_EXT_PARAMS))
        return &params;
    if (is (CLAP_EXT_LATENCY))
        return &latency;
    if (is (CLAP_EXT_GUI))
        return &gui;
    // Timer and fd support are offered only with options.eventLoop, so a test can run a plug-in
    // that finds neither. Track info follows options.trackInfo in the same way.
    if (is (CLAP_EXT_TIMER_SUPPORT) && self.options.eventLoop)
        return &timerSupport;
    if (is (CLAP_EXT_POSIX_FD_SUPPORT) && self.options.eventLoop)
        return &fdSupport;
    if (is (CLAP_EXT_TRACK_INFO) && self.options.trackInfo)
        return &trackInfo;

    return nullptr;
}

std::chrono::milliseconds Host::shortestTimerPeriod() const
{
    // Zero stands for "none yet", since a registered period is at least 1 ms. The first timer
    // always replaces it, later ones only when shorter: periods 30, 10 and 50 ms give 10 ms, and
    // no timers leave it at zero.
    auto shortest = std::chrono::milliseconds::zero();

    for (const auto& [id, timer] : timers)
        if (shortest == std::chrono::milliseconds::zero() || timer.period < shortest)
            shortest = timer.period;

    return shortest;
}

void Host::pump (std::chrono::milliseconds duration)
{
    checkMainThread();
    // The deadline is fixed on entry. The loop returns only once it has passed, so a pump always
    // lasts at least duration, waiting in poll between passes.
    const auto end = std::chrono::steady_clock::now() + duration;

    for (;;)
    {
        // A callback asked for inside init waits until init has returned.
        if (initialised && !holdCallbacks && callbackPending.exchange (false))
        {
            // exchange clears the flag before the callback runs, so a request made from inside
            // on_main_thread stays pending for the next pass. With holdCallbacks set the flag is
            // left untouched, and the request is delivered once callbacks are released.
            ++mainThreadCallbacks;
            plugin->on_main_thread (plugin);
        }

        auto now = std::chrono::steady_clock::now();
        auto wake = end;

        // The callbacks may register or remove timers and descriptors: work on copies.
        const auto dueTimers = timers;

        for (const auto& [id, timer] : dueTimers)
        {
            // A timer removed by an earlier callback in this pass fails the count check and is
            // skipped. A timer added in this pass is not in the copy and waits for the next pass.
            if (timer.due <= now && timers.count (id) == 1)
            {
                // The next due time counts from now, not from the old due time, so a late pump
                // does not fire a burst of catch-up calls. A 10 ms timer checked 35 ms late fires
                // once and is next due 10 ms later.
                timers[id].due = now + timer.period;

                if (pluginTimers != nullptr)
                    pluginTimers->on_timer (plugin, id);
            }
        }

        // wake becomes the earlier of the deadline and every remaining timer, read from the live
        // map after the callbacks ran.
        for (const auto& [id, timer] : timers)
            wake = std::min (wake, timer.due);

        std::vector<pollfd> polled;

        // Only read interest becomes POLLIN. A descriptor registered without read is still polled
        // with no events asked for, so poll can report only an error or a hang-up for it.
        for (const auto& [fd, flags] : fds)
            polled.push_back ({fd, static_cast<short> ((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0), 0});

        now = std::chrono::steady_clock::now();
        // An overdue timer gives a negative difference, which is clamped to 0 so poll returns at
        // once. duration_cast truncates, so a wake 3.7 ms ahead waits 3 ms.
        const auto waitMs = std::max<long long> (
            0, std::chrono::duration_cast<std::chrono::milliseconds> (wake - now).count());
        // With nothing registered, the vector is empty and poll simply sleeps for waitMs.
        poll (polled.data(), polled.size(), static_cast<int> (waitMs));

        for (const auto& p : polled)
        {
            // Each result is checked against the live map, because an earlier on_fd in this loop
            // may have unregistered the descriptor. pluginFds is null before init and after
            // destroy.
            if (p.revents == 0 || fds.count (p.fd) == 0 || pluginFds == nullptr)
                continue;

            // Only read and error are passed on, and POLLHUP counts as an error. POLLNVAL makes
            // revents nonzero but maps to no flag, so on_fd is then called with flags 0.
            clap_posix_fd_flags_t flags = 0;
            flags |= (p.revents & POLLIN) != 0 ? CLAP_POSIX_FD_READ : 0u;
            flags |= (p.revents & (POLLERR | POLLHUP)) != 0 ? CLAP_POSIX_FD_ERROR : 0u;
            pluginFds->on_fd (plugin, p.fd, flags);
        }

        // The check comes at the end, so even a zero duration runs one full pass: the callback,
        // the due timers and a poll with no wait.
        if (std::chrono::steady_clock::now() >= end)
            return;
    }
}

//==================================================================================================

Instance::Instance (Host::Options options) : host (options)
{
    // Every Instance uses the one shared module. If it failed to load, plugin stays null, and
    // tests must check it before calling init.
    auto& m = module();

    if (m.factory != nullptr)
        plugin = m.factory->create_plugin (m.factory, host.clapHost(), "example.brindlewick.quib");

    // pump() delivers only to this pointer, so the host learns its plug-in here, after
    // create_plugin has returned.
    host.plugin = plugin;
}

Instance::~Instance()
{
    // The destructor body runs before the member host is destroyed, so the plug-in can still call
    // back into a live host while it is torn down.
    destroy();
}

bool Instance::init()
{
    // plugin is used without a null check, so callers must have seen it created. Only a successful
    // init tells the host; after a failed one, extensions stay unread and loop calls are refused.
    const auto done = plugin->init (plugin);

    if (done)
        host.pluginInitialised();

    return done;
}

void Instance::destroy()
{
    // A second call, or the destructor after an explicit destroy, returns here, so the plug-in is
    // destroyed only once.
    if (plugin == nullptr)
        return;

    plugin->destroy (plugin);
    plugin = nullptr;
    // The host is told only after destroy returns, so timer and fd unregistrations made inside
    // destroy still find the extension pointers set and are accepted.
    host.pluginDestroyed();
}

//==================================================================================================

InputEvents::InputEvents()
{
    // The size and get callbacks reach values and extra through ctx, which is this object's
    // address.
    list.ctx = this;
    list.size = [] (const clap_input_events_t* l)
    {
        const auto& self = *static_cast<const InputEvents*> (l->ctx);
        // Values come first, then extra. With 3 values and 2 extra events the size is 5, index 3
        // maps to extra[0], and an index of 5 or more gives null.
        return static_cast<uint32_t> (self.values.size() + self.extra.size());
    };
    list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
    {
        const auto& self = *static_cast<const InputEvents*> (l->ctx);
        if (index < self.values.size())
            return &self.values[index].header;
        index -= static_cast<uint32_t> (self.values.size());
        return index < self.extra.size() ? self.extra[index] : nullptr;
    };
}

void InputEvents::addValue (uint32_t time, clap_id id, double value)
{
    clap_event_param_value_t event{};
    // The header size is the whole event struct, with flags 0. Note, port, channel and key are -1,
    // the CLAP wildcard, so the value applies to the parameter as a whole.
    event.header = {sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    // Events are appended as given and nothing sorts them, so callers must add them in time order.
    values.push_back (event);
}

OutputEvents::OutputEvents()
{
    list.ctx = this;
    list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* event)
    {
        auto& self = *static_cast<OutputEvents*> (l->ctx);

        // A null event, a full list or any event outside the core space is refused with false,
        // which is how a plug-in sees a host list that can take no more.
        if (event == nullptr || self.events.size() >= self.capacity ||
            event->space_id != CLAP_CORE_EVENT_SPACE_ID)
            return false;

        // The defaults, no parameter id and value 0, are what gesture events keep, since they
        // carry only an id.
        Recorded recorded{event->type, event->time, CLAP_INVALID_ID, 0.0};

        // The size check keeps a short event from being read as the larger struct.
        if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof (clap_event_param_value_t))
        {
            const auto* value = reinterpret_cast<const clap_event_param_value_t*> (event);
            recorded.id = value->param_id;
            recorded.value = value->value;
        }
        else if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                  event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                 event->size >= sizeof (clap_event_param_gesture_t))
        {
            recorded.id = reinterpret_cast<const clap_event_param_gesture_t*> (event)->param_id;
        }
        else
        {
            // Every other core event type is refused and not recorded, so events only ever holds
            // parameter values and gesture begins or ends.
            return false;
        }

        self.events.push_back (recorded);
        return true;
    };
}

ReadStream::ReadStream (std::vector<uint8_t> bytes, size_t chunkIn)
    : data (std::move (bytes)), chunk (chunkIn)
{
    // The read callback finds this object through ctx, so the stream must stay at this address
    // while a plug-in reads from it.
    stream.ctx = this;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<ReadStream*> (s->ctx);

        // A read that starts at failAt or beyond returns -1, while a read that stops short of it
        // is only cut short. With 10 bytes, chunk 4 and failAt 6, the reads return 4, then 2, then
        // -1.
        if (self.position >= self.failAt)
            return -1;

        // The four-way minimum caps a read by the request, the chunk, the bytes left and the
        // distance to failAt. At the end of data it yields 0, which is the stream's end of file.
        const auto count = std::min<uint64_t> (
            {size, self.chunk, self.data.size() - self.position, self.failAt - self.position});
        if (count > 0)
            std::memcpy (buffer, self.data.data() + self.position, count);
        self.position += count;
        return static_cast<int64_t> (count);
    };
}

WriteStream::WriteStream (size_t chunkIn) : chunk (chunkIn)
{
    stream.ctx = this;
    stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<WriteStream*> (s->ctx);

        // takesNothing is checked before failAt: every write returns 0 and stores nothing, a
        // stream that accepts no bytes without reporting an error.
        if (self.takesNothing)
            return 0;

        // Writes mirror reads: a write starting at failAt fails, and one crossing it is cut short.
        // With failAt 5 and chunk 3, writes of 8 bytes take 3, then 2, then return -1.
        if (self.data.size() >= self.failAt)
            return -1;

        const auto count = std::min<uint64_t> ({size, self.chunk, self.failAt - self.data.size()});
        const auto* bytes = static_cast<const uint8_t*> (buffer);
        self.data.insert (self.data.end(), bytes, bytes + count);
        return static_cast<int64_t> (count);
    };
}
//==================================================================================================

namespace
{
size_t entriesIn (const char* directory)
{
    // Every entry readdir returns is counted, including . and .., so the results mean something
    // only as differences between counts. A directory that cannot be opened gives 0.
    size_t count = 0;

    if (auto* dir = opendir (directory))
    {
        while (readdir (dir) != nullptr)
            ++count;

        closedir (dir);
    }

    return count;
}
} // namespace

size_t threadCount()
{
    // Each thread of the process has one entry under /proc/self/task, which exists only on Linux.
    return entriesIn ("/proc/self/task");
}

size_t threadCountSettledTo (size_t expected)
{
    // The count is polled every 10 ms and returned as soon as it is at or below expected;
    // otherwise whatever it is at the two-second deadline is returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    auto count = threadCount();
    while (count > expected && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        count = threadCount();
    }
    return count;
}
size_t openFileCount()
{
    // The listing also includes the descriptor that opendir holds while counting.
    return entriesIn ("/proc/self/fd");
}

long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    // The VmRSS line gives kB. stol skips the spaces after the label and stops at " kB", so
    // "VmRSS:   12345 kB" gives 12345. Without that line, or without the file, the result is -1.
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));

    return -1;
}
} // namespace clapTest
