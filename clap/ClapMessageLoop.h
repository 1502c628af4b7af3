#pragma once

#include "ClapAbi.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <vector>

namespace quibclap
{
// One plug-in instance's share in running JUCE's message loop.
//
// JUCE needs one message thread per process. When an instance's host offers timer support, the host's
// main thread becomes that thread: the instance registers a timer, and with file-descriptor support
// also every descriptor JUCE listens on (its message queue, the X display), and dispatches JUCE's
// events from those callbacks. While no live instance is driven by its host, a thread of our own runs
// the loop instead, and main-thread calls reach JUCE under a juce::MessageManagerLock.
//
// A share starts out driven by our own thread. Only after the plug-in's init has returned may it turn
// to the host: a host learns which extensions the plug-in has by asking once init is done, so a timer
// or descriptor registered earlier would be one it cannot know to call back. Events queued meanwhile
// stay queued, and an editor opened before the switch carries on under the host's loop.
class MessageLoopShare final : private juce::LinuxEventLoopInternal::Listener
{
public:
    // [main-thread] Joins the loop driven by our own thread; registers nothing with the host.
    explicit MessageLoopShare (const clap_host_t& host);
    // [main-thread] Returns whatever was registered with the host.
    ~MessageLoopShare() override;

    // [main-thread, never inside init] Registers the timer, and the descriptors when `fds` is given,
    // and makes the host's main thread JUCE's message thread. The host tables must hold every function
    // they promise. Once per share; false, and still driven by our own thread, when the host refuses
    // the timer.
    bool driveFromHost (const clap_host_timer_support_t& timers, const clap_host_posix_fd_support_t* fds);

    bool isHostDriven() const noexcept { return timers != nullptr; }

    // [main-thread] The host's timer and descriptor callbacks.
    void onTimer (clap_id timerId);
    void onFd (int fd);

    // How often the host's timer runs JUCE's pending events, fast enough for a 60 Hz animation.
    static constexpr uint32_t timerPeriodMs = 15;

private:
    void fdCallbacksChanged() override;
    void syncFds();
    static void takeMessageThread();

    const clap_host_t& host;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_posix_fd_support_t* fds = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> fdsWithHost;
    std::atomic<bool> fdsChangedElsewhere{false};

    JUCE_DECLARE_NON_COPYABLE (MessageLoopShare)
};
} // namespace quibclap
