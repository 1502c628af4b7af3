// Opens the LV2 plug-in's UI the way a host does, through the UI descriptor in the built bundle:
// a DSP instance through lilv, an X11 parent window, instance access, and the idle interface to
// drive the editor's timers. Opens and closes it many times, two at once, and checks that each
// editor shows in its parent and that memory does not grow with the openings.

#include <lilv/lilv.h>
#include <malloc.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
int failures = 0;

#define CHECK(cond)                                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
        {                                                                                                    \
            std::fprintf (stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                   \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

const char* const pluginUri = "https://brindlewick.example/lv2/quib";

struct UridMap
{
    std::map<std::string, LV2_URID> ids;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        return self.ids.emplace (uri, static_cast<LV2_URID> (self.ids.size() + 1)).first->second;
    }
};

// Bytes the allocator holds for the process (the plug-in's allocations included). Unlike the resident
// size, this falls back when memory is freed, so only what the UIs leave behind counts.
long heapInUseKilobytes()
{
    const auto info = mallinfo2();
    return static_cast<long> ((info.uordblks + info.hblkhd) / 1024);
}

struct Host
{
    LilvWorld* world = lilv_world_new();
    UridMap uridMap;
    LV2_URID_Map map{&uridMap, UridMap::map};
    float sampleRate = 48000.0f;
    int32_t minBlock = 1, maxBlock = 512;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    std::vector<const LV2_Feature*> features;

    Host()
    {
        const auto atomInt = map.map (map.handle, "http://lv2plug.in/ns/ext/atom#Int");
        const auto atomFloat = map.map (map.handle, "http://lv2plug.in/ns/ext/atom#Float");
        options = {
            {LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_PARAMETERS__sampleRate), sizeof (float),
             atomFloat, &sampleRate},
            {LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t),
             atomInt, &minBlock},
            {LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
             atomInt, &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        optionsFeature.data = options.data();
        features = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
    }

    ~Host() { lilv_world_free (world); }
};

struct Ui
{
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;

    void runIdle (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            if (idle != nullptr)
                idle->idle (handle);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }
};

void writeParameter (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*)
{
}

// Like real hosts, keep going on X protocol errors. The framework's window code sets properties
// named by atoms that only a window manager creates, which a bare X server does not have.
int xErrors = 0;
int onXError (Display*, XErrorEvent* event)
{
    if (xErrors++ < 5)
        std::fprintf (stderr, "X error %d in request %d (ignored, as hosts do)\n", event->error_code,
                      event->request_code);
    return 0;
}

// The window the UI put into the parent, or 0.
Window childOf (Display* display, Window parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    Window child = 0;
    if (XQueryTree (display, parent, &root, &up, &children, &count) != 0 && count > 0)
        child = children[0];
    if (children != nullptr)
        XFree (children);
    return child;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <path to Quib.lv2>\n", argv[0]);
        return 2;
    }

    XSetErrorHandler (onXError);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 1;
    }

    Host host;
    std::string bundle = argv[1];
    if (bundle.back() != '/')
        bundle += '/';
    LilvNode* bundleUri = lilv_new_file_uri (host.world, nullptr, bundle.c_str());
    lilv_world_load_bundle (host.world, bundleUri);
    LilvNode* uri = lilv_new_uri (host.world, pluginUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (host.world), uri);
    CHECK (plugin != nullptr);
    if (plugin == nullptr)
        return 1;

    // The UI as the bundle describes it.
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    CHECK (lilv_uis_size (uis) == 1);
    const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    LilvNode* x11 = lilv_new_uri (host.world, LV2_UI__X11UI);
    CHECK (lilv_ui_is_a (ui, x11));
    char* uiBinary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));

    void* library = dlopen (uiBinary, RTLD_NOW | RTLD_LOCAL);
    CHECK (library != nullptr);
    if (library == nullptr)
    {
        std::fprintf (stderr, "%s\n", dlerror());
        return 1;
    }
    auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    CHECK (uiEntry != nullptr);

    const LV2UI_Descriptor* uiDescriptor = nullptr;
    for (uint32_t i = 0; uiEntry != nullptr; ++i)
    {
        const auto* d = uiEntry (i);
        if (d == nullptr)
            break;
        if (uiUri == d->URI)
            uiDescriptor = d;
    }
    CHECK (uiDescriptor != nullptr);
    if (uiDescriptor == nullptr)
        return 1;

    auto open = [&] (LilvInstance* dsp, Window parent)
    {
        Ui u;
        u.descriptor = uiDescriptor;
        LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*> (parent)};
        LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (dsp)};
        LV2_Feature mapFeature{LV2_URID__map, &host.map};
        const LV2_Feature* features[] = {&parentFeature, &instanceFeature, &mapFeature, nullptr};
        u.handle = uiDescriptor->instantiate (uiDescriptor, pluginUri, bundle.c_str(), writeParameter,
                                              nullptr, &u.widget, features);
        if (uiDescriptor->extension_data != nullptr)
            u.idle = static_cast<const LV2UI_Idle_Interface*> (
                uiDescriptor->extension_data (LV2_UI__idleInterface));
        return u;
    };

    auto close = [] (Ui& u)
    {
        if (u.handle != nullptr)
            u.descriptor->cleanup (u.handle);
        u.handle = nullptr;
    };

    auto makeParent = [&]
    {
        const Window parent =
            XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 700, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
        return parent;
    };

    LilvInstance* dspA = lilv_plugin_instantiate (plugin, 48000.0, host.features.data());
    LilvInstance* dspB = lilv_plugin_instantiate (plugin, 48000.0, host.features.data());
    CHECK (dspA != nullptr && dspB != nullptr);
    if (dspA == nullptr || dspB == nullptr)
        return 1;

    const Window parentA = makeParent();
    const Window parentB = makeParent();

    // One UI: it shows as a child window of the parent, sized like the editor.
    {
        Ui u = open (dspA, parentA);
        CHECK (u.handle != nullptr);
        CHECK (u.widget != nullptr);
        u.runIdle (20);
        XSync (display, False);
        const Window child = childOf (display, parentA);
        CHECK (child != 0);
        if (child != 0)
        {
            XWindowAttributes attributes{};
            XGetWindowAttributes (display, child, &attributes);
            std::printf ("LV2 UI window: %d x %d\n", attributes.width, attributes.height);
            CHECK (attributes.width >= 560 && attributes.height >= 418);
        }
        close (u);
        XSync (display, False);
        CHECK (childOf (display, parentA) == 0);
    }

    // Many openings, with a second UI of another instance open at the same time.
    long afterWarmUp = 0;
    for (int round = 0; round < 30; ++round)
    {
        Ui a = open (dspA, parentA);
        Ui b = open (dspB, parentB);
        CHECK (a.handle != nullptr && b.handle != nullptr);
        a.runIdle (3);
        b.runIdle (3);
        close (b);
        close (a);
        if (round == 4)
            afterWarmUp = heapInUseKilobytes();
    }
    // The framework's X11 windows keep about a kilobyte and a half each; a UI that leaked its editor
    // and its pictures would leave megabytes.
    const long growth = heapInUseKilobytes() - afterWarmUp;
    std::printf ("heap growth over 25 openings: %ld kB\n", growth);
    CHECK (growth < 512);

    lilv_instance_free (dspB);
    lilv_instance_free (dspA);
    XDestroyWindow (display, parentB);
    XDestroyWindow (display, parentA);
    XCloseDisplay (display);
    dlclose (library);
    lilv_free (uiBinary);
    lilv_node_free (x11);
    lilv_uis_free (uis);
    lilv_node_free (uri);
    lilv_node_free (bundleUri);

    if (failures == 0)
        std::printf ("LV2 UI: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
