#include "ClapMessageLoop.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace juce
{
// Runs one round of JUCE's Linux event loop (defined in juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace quibclap
{
namespace
{
// Runs every handler JUCE listens with, ready or not: the X display's handler also drains events that
// Xlib has already read off the socket, which no descriptor would report. The handlers never block.
void runEveryFdHandler()
{
    for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

// Runs JUCE's message loop while no host drives it.
class OwnMessageThread final : public juce::Thread
{
public:
    OwnMessageThread() : juce::Thread ("Quib message thread")
    {
        startThread (juce::Thread::Priority::high);
        started.wait (-1);
    }

    ~OwnMessageThread() override
    {
        signalThreadShouldExit();
        stopThread (-1);
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();

        while (!threadShouldExit())
        {
            if (juce::dispatchNextMessageOnSystemQueue (true))
                continue;

            // JUCE's own loop serves a descriptor only when it is ready, so events already read into
            // Xlib's queue would wait until more arrive; on a busy machine the editor stalled for a
            // second and more.
            runEveryFdHandler();
            juce::Thread::sleep (1);
        }
    }

private:
    juce::WaitableEvent started;
};

// The process-wide tally of instances; only the host's main thread changes it.
struct Drivers
{
    std::mutex mutex;
    int hostDriven = 0;
    int selfDriven = 0;
    std::unique_ptr<OwnMessageThread> ownThread;

    void update()
    {
        const auto wantOwnThread = hostDriven == 0 && selfDriven > 0;

        if (wantOwnThread && ownThread == nullptr)
        {
            ownThread = std::make_unique<OwnMessageThread>();
        }
        else if (!wantOwnThread && ownThread != nullptr)
        {
            ownThread.reset();
            // The host's thread takes over, to dispatch for its instances or to shut JUCE down.
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }
    }
};

Drivers& drivers()
{
    static Drivers instance;
    return instance;
}
} // namespace

MessageLoopShare::MessageLoopShare (const clap_host_t& hostIn) : host (hostIn)
{
    auto& d = drivers();
    const std::lock_guard<std::mutex> lock (d.mutex);
    ++d.selfDriven;
    d.update();
}

bool MessageLoopShare::driveFromHost (const clap_host_timer_support_t& timersIn,
                                      const clap_host_posix_fd_support_t* fdsIn)
{
    if (isHostDriven() || !timersIn.register_timer (&host, timerPeriodMs, &timerId))
        return false;

    timers = &timersIn;
    fds = fdsIn;

    {
        auto& d = drivers();
        const std::lock_guard<std::mutex> lock (d.mutex);
        --d.selfDriven;
        ++d.hostDriven;
        // Stops our own thread when this is the first instance its host drives; its pending events
        // stay in JUCE's queue for the host's callbacks.
        d.update();
    }

    takeMessageThread();
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    syncFds();
    return true;
}

MessageLoopShare::~MessageLoopShare()
{
    if (isHostDriven())
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

        if (fds != nullptr)
            for (auto fd : fdsWithHost)
                fds->unregister_fd (&host, fd);

        timers->unregister_timer (&host, timerId);
    }

    auto& d = drivers();
    const std::lock_guard<std::mutex> lock (d.mutex);
    --(isHostDriven() ? d.hostDriven : d.selfDriven);
    d.update();
}

void MessageLoopShare::takeMessageThread()
{
    auto* mm = juce::MessageManager::getInstance();

    if (!mm->isThisTheMessageThread())
        mm->setCurrentThreadAsMessageThread();
}

void MessageLoopShare::onTimer (clap_id id)
{
    if (!isHostDriven() || id != timerId)
        return;

    takeMessageThread();

    if (fdsChangedElsewhere.exchange (false))
        syncFds();

    runEveryFdHandler();
}

void MessageLoopShare::onFd (int fd)
{
    if (!isHostDriven() || std::find (fdsWithHost.begin(), fdsWithHost.end(), fd) == fdsWithHost.end())
        return;

    takeMessageThread();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void MessageLoopShare::fdCallbacksChanged()
{
    // The host's descriptor calls belong to its main thread, which is JUCE's message thread here; a
    // change made on another thread waits for the next timer tick, which runs every handler anyway.
    if (juce::MessageManager::existsAndIsCurrentThread())
        syncFds();
    else
        fdsChangedElsewhere = true;
}

void MessageLoopShare::syncFds()
{
    if (fds == nullptr)
        return;

    auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort (wanted.begin(), wanted.end());

    for (auto fd : fdsWithHost)
        if (!std::binary_search (wanted.begin(), wanted.end(), fd))
            fds->unregister_fd (&host, fd);

    std::vector<int> registered;

    for (auto fd : wanted)
    {
        const auto known = std::find (fdsWithHost.begin(), fdsWithHost.end(), fd) != fdsWithHost.end();

        if (known || fds->register_fd (&host, fd, CLAP_POSIX_FD_READ))
            registered.push_back (fd);
    }

    fdsWithHost = std::move (registered);
}
} // namespace quibclap
