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
// events from those callbacks. While no live instance has such a host, a thread of our own runs the
// loop instead, and main-thread calls reach JUCE under a juce::MessageManagerLock.
class MessageLoopShare final : private juce::LinuxEventLoopInternal::Listener
{
public:
    // Both host tables may be null; they must hold every function they promise.
    MessageLoopShare (const clap_host_t& host, const clap_host_timer_support_t* timers,
                      const clap_host_posix_fd_support_t* fds);
    ~MessageLoopShare() override;

    bool isHostDriven() const noexcept { return timers != nullptr; }

    void onTimer (clap_id timerId);
    void onFd (int fd);

    // How often the host's timer runs JUCE's pending events, fast enough for a 60 Hz animation.
    static constexpr uint32_t timerPeriodMs = 15;

private:
    void fdCallbacksChanged() override;
    void syncFds();
    static void takeMessageThread();

    const clap_host_t& host;
    const clap_host_timer_support_t* timers;
    const clap_host_posix_fd_support_t* fds;
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> fdsWithHost;
    std::atomic<bool> fdsChangedElsewhere{false};

    JUCE_DECLARE_NON_COPYABLE (MessageLoopShare)
};
} // namespace quibclap
