// The plug-in's editor inside a real X11 parent window, as a DAW embeds it: creation, parenting,
// sizes and resizing within the editor's limits, showing and hiding, destruction, and changes made
// in the editor reaching the host as gestures, both when the host runs JUCE's event loop through
// its timer and descriptor support and when it offers neither.
#include <gtest/gtest.h>

#include "clap_test_audio.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

using namespace clapTest;

namespace
{
// X errors anywhere in the process, counted instead of ending it. A DAW's toolkit installs such a
// handler; without one Xlib's default handler would end the test at the first error.
std::atomic<int> xErrors{0};

int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

// A top-level window of the test's own, standing in for the DAW's plug-in frame.
struct ParentWindow
{
    ParentWindow()
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        XSetErrorHandler (countXError);
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 900, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~ParentWindow()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    std::vector<Window> children() const
    {
        XSync (display, False);
        Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;

        if (XQueryTree (display, window, &root, &parent, &list, &count) != 0)
            result.assign (list, list + count);

        if (list != nullptr)
            XFree (list);

        return result;
    }

    // The one child window the plug-in put into ours, or 0.
    Window child() const
    {
        const auto all = children();
        return all.size() == 1 ? all[0] : 0;
    }

    XWindowAttributes attributes (Window w) const
    {
        XWindowAttributes a{};
        XGetWindowAttributes (display, w, &a);
        return a;
    }

    // A short drag with the left button from a point of `target`, delivered as the X server would:
    // press, a move with the button held, release. A second apart, so no two read as a double click.
    void drag (Window target, int x, int y)
    {
        const auto send = [&] (int type, int atX, int atY, unsigned int state, long mask)
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = target;
            event.xbutton.root = DefaultRootWindow (display);
            event.xbutton.time = (time += 50);
            event.xbutton.x = event.xbutton.x_root = atX;
            event.xbutton.y = event.xbutton.y_root = atY;
            event.xbutton.state = state;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;

            if (type == MotionNotify)
            {
                event.xmotion.is_hint = NotifyNormal;
                event.xmotion.same_screen = True;
            }

            XSendEvent (display, target, True, mask, &event);
        };

        time += 1000;
        send (ButtonPress, x, y, 0, ButtonPressMask);
        send (MotionNotify, x + 6, y - 6, Button1Mask, PointerMotionMask | Button1MotionMask);
        send (MotionNotify, x + 14, y - 14, Button1Mask, PointerMotionMask | Button1MotionMask);
        send (ButtonRelease, x + 14, y - 14, Button1Mask, ButtonReleaseMask);
        XFlush (display);
    }

    Display* display = nullptr;
    Window window = 0;
    Time time = 1000;
};

bool haveDisplay()
{
    const auto* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != '\0';
}

// Runs the host's loop when it offers one; otherwise the plug-in's own thread does the work.
bool waitFor (Host& host, const std::function<bool()>& condition,
              std::chrono::milliseconds limit = std::chrono::milliseconds (5000))
{
    return host.pumpUntil (condition, limit);
}

// Drags at point after point of the editor until `done` says the editor reacted: a coarse grid
// first, then the points between, so a control of any reasonable size is found early.
bool dragUntil (ParentWindow& parent, Window child, Host& host, uint32_t width, uint32_t height,
                const std::function<bool()>& done)
{
    constexpr uint32_t step = 32;

    for (const auto& [offsetX, offsetY] : {std::pair (16u, 16u), std::pair (0u, 0u), std::pair (16u, 0u),
                                           std::pair (0u, 16u), std::pair (8u, 8u), std::pair (24u, 24u)})
        for (auto y = offsetY + 4; y < height; y += step)
            for (auto x = offsetX + 4; x < width; x += step)
            {
                parent.drag (child, static_cast<int> (x), static_cast<int> (y));
                host.pump (std::chrono::milliseconds (3));

                if (waitFor (host, done, std::chrono::milliseconds (1)))
                    return true;
            }

    return waitFor (host, done);
}

// Gestures must bracket values: begin, one or more values, end, and again.
void expectBracketedGestures (const std::vector<OutputEvents::Recorded>& events)
{
    ASSERT_GE (events.size(), 3u);
    bool open = false;
    int valuesInGesture = 0;

    for (const auto& e : events)
    {
        EXPECT_EQ (e.id, weightId);
        EXPECT_EQ (e.time, 0u);

        if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
        {
            EXPECT_FALSE (open);
            open = true;
            valuesInGesture = 0;
        }
        else if (e.type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            EXPECT_TRUE (open);
            EXPECT_GT (valuesInGesture, 0);
            open = false;
        }
        else
        {
            EXPECT_EQ (e.type, CLAP_EVENT_PARAM_VALUE);
            EXPECT_TRUE (open);
            EXPECT_GE (e.value, 0.0);
            EXPECT_LE (e.value, 100.0);
            ++valuesInGesture;
        }
    }

    EXPECT_FALSE (open);
}

class ClapGui : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no X display";

        ASSERT_TRUE (module().error.empty()) << module().error;
        instance = std::make_unique<Instance> (Host::Options{GetParam(), true});
        ASSERT_NE (instance->plugin, nullptr);
        ASSERT_TRUE (instance->init());
        gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        ASSERT_NE (parent.display, nullptr);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            EXPECT_EQ (instance->host.wrongThreadCalls, 0);

        instance.reset();
        EXPECT_EQ (xErrors, 0);
    }

    const clap_plugin_t* plugin() const { return instance->plugin; }
    Host& host() { return instance->host; }

    // Creates the editor and puts it into the parent window; returns its child window.
    Window embed()
    {
        EXPECT_TRUE (gui->create (plugin(), CLAP_WINDOW_API_X11, false));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.window;
        EXPECT_TRUE (gui->set_parent (plugin(), &window));
        EXPECT_TRUE (gui->show (plugin()));
        Window child = 0;
        EXPECT_TRUE (waitFor (
            host(), [&]
            { return (child = parent.child()) != 0 && parent.attributes (child).map_state == IsViewable; }));
        return child;
    }

    ParentWindow parent;
    std::unique_ptr<Instance> instance;
    const clap_plugin_gui_t* gui = nullptr;
};
} // namespace

TEST_P (ClapGui, AnswersApiQueries)
{
    EXPECT_TRUE (gui->is_api_supported (plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (plugin(), CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (plugin(), "win32", false));
    EXPECT_FALSE (gui->is_api_supported (plugin(), nullptr, false));

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (plugin(), &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);
    EXPECT_FALSE (gui->get_preferred_api (plugin(), nullptr, &floating));

    // Nothing to size, show or parent before the editor exists; no floating or foreign editor.
    uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui->get_size (plugin(), &width, &height));
    EXPECT_FALSE (gui->show (plugin()));
    EXPECT_FALSE (gui->set_size (plugin(), 400, 300));
    EXPECT_FALSE (gui->create (plugin(), CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->create (plugin(), "cocoa", false));
    gui->destroy (plugin());
}

TEST_P (ClapGui, EmbedsResizesAndGoesAway)
{
    const auto child = embed();
    ASSERT_NE (child, 0u);
    EXPECT_FALSE (gui->create (plugin(), CLAP_WINDOW_API_X11, false)); // one editor at a time
    EXPECT_FALSE (gui->set_transient (plugin(), nullptr));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin(), &width, &height));
    ASSERT_GT (width, 0u);
    ASSERT_GT (height, 0u);
    EXPECT_EQ (static_cast<uint32_t> (parent.attributes (child).width), width);
    EXPECT_EQ (static_cast<uint32_t> (parent.attributes (child).height), height);
    EXPECT_FALSE (gui->get_size (plugin(), nullptr, &height));

    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE (gui->get_resize_hints (plugin(), &hints));

    if (gui->can_resize (plugin()))
    {
        EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically);

        // The editor picks the nearest size it can take inside what the host offers.
        uint32_t wantedWidth = width * 3 / 2 + 7, wantedHeight = height * 3 / 2;
        ASSERT_TRUE (gui->adjust_size (plugin(), &wantedWidth, &wantedHeight));
        EXPECT_LE (wantedWidth, width * 3 / 2 + 7);
        EXPECT_LE (wantedHeight, height * 3 / 2);

        if (hints.preserve_aspect_ratio)
            EXPECT_NEAR (static_cast<double> (wantedWidth) / wantedHeight,
                         static_cast<double> (hints.aspect_ratio_width) / hints.aspect_ratio_height, 0.01);

        ASSERT_TRUE (gui->set_size (plugin(), wantedWidth, wantedHeight));
        EXPECT_TRUE (waitFor (host(),
                              [&]
                              {
                                  const auto a = parent.attributes (child);
                                  return static_cast<uint32_t> (a.width) == wantedWidth &&
                                         static_cast<uint32_t> (a.height) == wantedHeight;
                              }));

        uint32_t nowWidth = 0, nowHeight = 0;
        ASSERT_TRUE (gui->get_size (plugin(), &nowWidth, &nowHeight));
        EXPECT_EQ (nowWidth, wantedWidth);
        EXPECT_EQ (nowHeight, wantedHeight);

        // A size the editor cannot take is refused whole.
        uint32_t oddWidth = wantedWidth + 101, oddHeight = wantedHeight + 3;
        uint32_t adjustedWidth = oddWidth, adjustedHeight = oddHeight;
        ASSERT_TRUE (gui->adjust_size (plugin(), &adjustedWidth, &adjustedHeight));

        if (adjustedWidth != oddWidth || adjustedHeight != oddHeight)
        {
            EXPECT_FALSE (gui->set_size (plugin(), oddWidth, oddHeight));
            ASSERT_TRUE (gui->get_size (plugin(), &nowWidth, &nowHeight));
            EXPECT_EQ (nowWidth, wantedWidth);
            EXPECT_EQ (nowHeight, wantedHeight);
        }
    }
    else
    {
        EXPECT_FALSE (hints.can_resize_horizontally || hints.can_resize_vertically);
        uint32_t w = width + 50, h = height;
        EXPECT_FALSE (gui->adjust_size (plugin(), &w, &h));
        EXPECT_FALSE (gui->set_size (plugin(), width + 50, height));
        EXPECT_TRUE (gui->set_size (plugin(), width, height));
    }

    EXPECT_FALSE (gui->set_size (plugin(), 0, 10));
    EXPECT_TRUE (gui->hide (plugin()));
    EXPECT_TRUE (waitFor (host(), [&] { return parent.attributes (child).map_state == IsUnmapped; }));
    EXPECT_TRUE (gui->show (plugin()));
    EXPECT_TRUE (waitFor (host(), [&] { return parent.attributes (child).map_state == IsViewable; }));

    gui->destroy (plugin());
    EXPECT_TRUE (waitFor (host(), [&] { return parent.children().empty(); }));
    EXPECT_FALSE (gui->show (plugin()));

    // And again: a new editor for the same instance.
    EXPECT_NE (embed(), 0u);
    gui->destroy (plugin());
    EXPECT_TRUE (waitFor (host(), [&] { return parent.children().empty(); }));
}

TEST_P (ClapGui, RefusesBadParents)
{
    ASSERT_TRUE (gui->create (plugin(), CLAP_WINDOW_API_X11, false));
    clap_window_t wrongApi{};
    wrongApi.api = "cocoa";
    wrongApi.x11 = parent.window;
    clap_window_t noApi{};
    noApi.x11 = parent.window;
    clap_window_t noWindow{};
    noWindow.api = CLAP_WINDOW_API_X11;

    EXPECT_FALSE (gui->set_parent (plugin(), nullptr));
    EXPECT_FALSE (gui->set_parent (plugin(), &wrongApi));
    EXPECT_FALSE (gui->set_parent (plugin(), &noApi));
    EXPECT_FALSE (gui->set_parent (plugin(), &noWindow));
    EXPECT_FALSE (gui->show (plugin()));
    EXPECT_TRUE (parent.children().empty());
    gui->destroy (plugin());
    gui->destroy (plugin());
}

TEST_P (ClapGui, EditorChangesReachTheHostThroughFlush)
{
    const auto child = embed();
    ASSERT_NE (child, 0u);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin(), &width, &height));

    const auto before = weightOf (plugin());
    ASSERT_TRUE (dragUntil (parent, child, host(), width, height,
                            [&] { return host().flushRequests > 0 && weightOf (plugin()) != before; }))
        << "the editor never changed weight";

    // Let any gesture still open finish, then collect as a host does while inactive.
    host().pump (std::chrono::milliseconds (100));
    OutputEvents out;
    instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (plugin(), nullptr, &out.list);
    expectBracketedGestures (out.events);
    ASSERT_FALSE (out.events.empty());
    EXPECT_NEAR (out.events[out.events.size() - 2].value, weightOf (plugin()), 1e-4);

    // Nothing is reported twice; a full host list keeps the rest for later.
    OutputEvents again;
    instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (plugin(), nullptr, &again.list);
    EXPECT_TRUE (again.events.empty());

    gui->destroy (plugin());
}

TEST_P (ClapGui, EditorChangesArriveInProcessWhileActive)
{
    const auto child = embed();
    ASSERT_NE (child, 0u);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin(), &width, &height));
    ASSERT_TRUE (plugin()->activate (plugin(), 48000.0, 1, 64));

    std::atomic<bool> stop{false};
    std::atomic<int> gestureEnds{0};
    OutputEvents out;
    out.capacity = 2; // a small host list: what does not fit must wait for the next block

    std::thread audio (
        [&]
        {
            ASSERT_TRUE (plugin()->start_processing (plugin()));
            std::vector<float> left (64), right (64);
            float* channels[] = {left.data(), right.data()};
            clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
            std::vector<OutputEvents::Recorded> all;

            while (!stop)
            {
                clap_process_t block{};
                block.frames_count = 64;
                block.audio_inputs = &buffer;
                block.audio_outputs = &buffer;
                block.audio_inputs_count = 1;
                block.audio_outputs_count = 1;
                block.out_events = &out.list;
                out.events.clear();
                EXPECT_EQ (plugin()->process (plugin(), &block), CLAP_PROCESS_CONTINUE);
                EXPECT_LE (out.events.size(), 2u);

                for (const auto& e : out.events)
                {
                    all.push_back (e);
                    gestureEnds += e.type == CLAP_EVENT_PARAM_GESTURE_END ? 1 : 0;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            plugin()->stop_processing (plugin());
            out.events = all;
        });

    const auto reached = dragUntil (parent, child, host(), width, height, [&] { return gestureEnds > 0; });
    host().pump (std::chrono::milliseconds (100));
    stop = true;
    audio.join();

    ASSERT_TRUE (reached) << "no gesture arrived through process";
    expectBracketedGestures (out.events);
    plugin()->deactivate (plugin());
    gui->destroy (plugin());
}

INSTANTIATE_TEST_SUITE_P (EventLoop, ClapGui, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "HostDriven" : "OwnThread"; });

namespace
{
// Counts the frames an editor window shows. The X server reports every drawing into the window with
// its server time; drawings a few milliseconds apart or less belong to one frame. The parent window is
// drawn off screen meanwhile, so that windows of other tests sharing the display hide no drawing.
class FrameCounter
{
public:
    FrameCounter (Display* displayIn, Window parentIn, Window windowIn)
        : display (displayIn), parent (parentIn), window (windowIn)
    {
        int errorBase = 0, compositeEvents = 0, compositeErrors = 0;

        if (XCompositeQueryExtension (display, &compositeEvents, &compositeErrors) &&
            XDamageQueryExtension (display, &eventBase, &errorBase))
        {
            XCompositeRedirectWindow (display, parent, CompositeRedirectAutomatic);
            damage = XDamageCreate (display, window, XDamageReportRawRectangles);
        }

        XSync (display, False);
    }

    ~FrameCounter()
    {
        if (damage != 0)
        {
            XDamageDestroy (display, damage);
            XCompositeUnredirectWindow (display, parent, CompositeRedirectAutomatic);
        }

        XSync (display, False);
    }

    bool works() const { return damage != 0; }

    // Frames that began while the host's loop ran for `span`.
    int framesWhilePumping (Host& host, std::chrono::milliseconds span)
    {
        collect();
        const auto end = std::chrono::steady_clock::now() + span;
        int frames = 0;

        while (std::chrono::steady_clock::now() < end)
        {
            host.pump (std::chrono::milliseconds (2));
            frames += collect();
        }

        return frames;
    }

private:
    int collect()
    {
        int frames = 0;

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type != eventBase + XDamageNotify)
                continue;

            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&> (event);

            if (notify.drawable == window && notify.timestamp > lastDrawing + sameFrameMs)
                ++frames;

            lastDrawing = std::max (lastDrawing, notify.timestamp);
        }

        return frames;
    }

    static constexpr Time sameFrameMs = 4;

    Display* display;
    Window parent, window;
    int eventBase = 0;
    Damage damage = 0;
    Time lastDrawing = 0;
};

// Plays bass through an activated plug-in in real time on a thread of its own, so that the editor's
// scene has something to follow.
class LiveAudio
{
public:
    explicit LiveAudio (const clap_plugin_t* pluginIn) : plugin (pluginIn), audio ([this] { run(); }) {}

    ~LiveAudio()
    {
        stop = true;
        audio.join();
    }

private:
    void run()
    {
        constexpr double rate = 48000.0;
        constexpr uint32_t block = 480; // 10 ms
        const auto input = makeInput (2, 200 * block, rate);

        if (!plugin->start_processing (plugin))
            return;

        std::vector<float> left (block), right (block);
        float* channels[] = {left.data(), right.data()};
        clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
        auto due = std::chrono::steady_clock::now();

        for (size_t start = 0; !stop; start = (start + block) % input[0].size())
        {
            std::copy_n (input[0].begin() + static_cast<long> (start), block, left.begin());
            std::copy_n (input[1].begin() + static_cast<long> (start), block, right.begin());
            clap_process_t process{};
            process.frames_count = block;
            process.audio_inputs = &buffer;
            process.audio_outputs = &buffer;
            process.audio_inputs_count = 1;
            process.audio_outputs_count = 1;
            plugin->process (plugin, &process);
            std::this_thread::sleep_until (due += std::chrono::milliseconds (10));
        }

        plugin->stop_processing (plugin);
    }

    const clap_plugin_t* plugin;
    std::atomic<bool> stop{false};
    std::thread audio;
};

// How fast the editor draws is the paint benchmark's question; here the question is whether it is
// served at all. A stalled loop shows no frames for seconds on end, so the best of a few seconds must
// show frames steadily coming; load elsewhere (the other tests, a sanitizer build) may cost many.
constexpr int liveFrameRate = 10;

int bestFramesInASecond (FrameCounter& frames, Host& host)
{
    int best = 0;

    for (int second = 0; second < 5 && best < liveFrameRate; ++second)
        best = std::max (best, frames.framesWhilePumping (host, std::chrono::seconds (1)));

    return best;
}

// The host's timer must come at least once a frame for the editor's 60 Hz steps.
constexpr auto framePeriod = std::chrono::milliseconds (16);

struct LoopCase
{
    const char* name;
    bool hostLoop;    // the host offers timer and descriptor support
    bool editorFirst; // the editor opens before the host delivers the first main-thread callback
};

class ClapEditorLife : public ::testing::TestWithParam<LoopCase>
{
};
} // namespace

// The whole life of an instance with its editor: nothing is registered with the host inside init;
// the host's loop takes over in the first main-thread callback, whether the editor is already open or
// not, and the open editor animates at its 60 Hz throughout; closing and destroying return everything.
TEST_P (ClapEditorLife, AnimatesWhoeverRunsTheLoop)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no X display";

    const auto& c = GetParam();
    ParentWindow parent;
    ASSERT_NE (parent.display, nullptr);
    const auto threadsBefore = threadCount();

    Instance instance ({c.hostLoop, true});
    auto& host = instance.host;
    host.holdCallbacks = true;
    ASSERT_TRUE (instance.init());
    EXPECT_EQ (host.timerCount(), 0u);
    EXPECT_EQ (host.fdCount(), 0u);
    EXPECT_EQ (host.callbackRequests > 0, c.hostLoop);

    const auto letHostCallBack = [&]
    {
        host.holdCallbacks = false;
        host.pump (std::chrono::milliseconds (20));
        EXPECT_EQ (host.mainThreadCallbacks, c.hostLoop ? 1 : 0);
        EXPECT_EQ (host.timerCount(), c.hostLoop ? 1u : 0u);

        if (c.hostLoop)
            EXPECT_LE (host.shortestTimerPeriod(), framePeriod);
    };

    if (!c.editorFirst)
        letHostCallBack();

    const auto fdsWithoutEditor = host.fdCount();
    EXPECT_EQ (fdsWithoutEditor >= 1, c.hostLoop && !c.editorFirst); // JUCE's message queue

    const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.window;
    ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
    ASSERT_TRUE (gui->show (instance.plugin));
    Window child = 0;
    ASSERT_TRUE (waitFor (
        host,
        [&] { return (child = parent.child()) != 0 && parent.attributes (child).map_state == IsViewable; }));

    if (c.hostLoop && !c.editorFirst)
        EXPECT_GT (host.fdCount(), fdsWithoutEditor); // and now the X display too

    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 480));

    {
        FrameCounter frames (parent.display, parent.window, child);
        ASSERT_TRUE (frames.works()) << "the X server lacks the Composite or DAMAGE extension";
        LiveAudio audio (instance.plugin);
        frames.framesWhilePumping (host, std::chrono::milliseconds (300)); // the scene wakes up
        const auto perSecond = bestFramesInASecond (frames, host);
        std::printf ("%s: %d frames in a second\n", c.name, perSecond);
        EXPECT_GE (perSecond, liveFrameRate);

        if (c.editorFirst)
        {
            EXPECT_EQ (host.timerCount(), 0u);
            letHostCallBack();
            EXPECT_GE (host.fdCount(), 2u); // the message queue and the X display
            const auto afterSwitch = bestFramesInASecond (frames, host);
            std::printf ("%s: %d frames in a second after the switch\n", c.name, afterSwitch);
            EXPECT_GE (afterSwitch, liveFrameRate);
        }
    }

    instance.plugin->deactivate (instance.plugin);
    gui->destroy (instance.plugin);
    EXPECT_TRUE (waitFor (host, [&] { return parent.children().empty(); }));

    instance.destroy();
    EXPECT_EQ (host.timerCount(), 0u);
    EXPECT_EQ (host.fdCount(), 0u);
    EXPECT_EQ (host.wrongThreadCalls, 0);
    EXPECT_LE (threadCountSettledTo (threadsBefore), threadsBefore);
    EXPECT_EQ (xErrors, 0);
}

INSTANTIATE_TEST_SUITE_P (Loops, ClapEditorLife,
                          ::testing::Values (LoopCase{"HostLoopBeforeTheEditor", true, false},
                                             LoopCase{"EditorBeforeTheHostLoop", true, true},
                                             LoopCase{"NoHostLoop", false, false}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ClapGuiLoop, EditorLivesLeaveNothingBehind)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no X display";

    ParentWindow parent;
    ASSERT_NE (parent.display, nullptr);

    // Each life opens and closes JUCE's own X connection, its message thread or timer and its fonts.
    const auto live = [&parent] (bool hostDriven)
    {
        Instance instance ({hostDriven, true});
        ASSERT_TRUE (instance.init());
        const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.window;
        ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
        instance.host.pump (std::chrono::milliseconds (20));
        gui->destroy (instance.plugin);
    };

    for (int i = 0; i < 3; ++i)
        live (i % 2 == 0);

    const auto threads = threadCount();
    const auto files = openFileCount();

    for (int i = 0; i < 12; ++i)
        live (i % 2 == 0);

    EXPECT_LE (threadCountSettledTo (threads), threads);
    EXPECT_EQ (openFileCount(), files);
    EXPECT_EQ (xErrors, 0);
}
