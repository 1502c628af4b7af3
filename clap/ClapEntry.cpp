// The module's one export, `clap_entry`, and the factory behind it: a single plug-in, Quib.
#include "ClapPlugin.h"

#include <cstring>
#include <mutex>

namespace quibclap
{
namespace
{
// Feature list for the descriptor. The `nullptr` ends the list, because CLAP reads it as a
// null-terminated array.
const char* const features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};

// Hosts may call init and deinit more than once; the module counts its users.
std::mutex entryMutex;
// Counts `entryInit` calls not yet matched by `entryDeinit`. While it is zero, both the factory
// lookup and plug-in creation return null.
int entryUsers = 0;

// Takes the same mutex as init and deinit, so hosts may query it from any thread.
bool isEntryInitialised()
{
    const std::lock_guard<std::mutex> lock (entryMutex);
    return entryUsers > 0;
}

// Declared ahead so that `createPlugin` and the lambdas can compare the caller's pointer with this
// table's address.
extern const clap_plugin_factory_t factory;

const clap_plugin_t* createPlugin (const clap_plugin_factory_t* from, const clap_host_t* host,
                                   const char* pluginId)
{
    // Refuses a foreign factory pointer, a null host or id, any id but the descriptor's, a host
    // whose CLAP major version is 0, and any call made before `entryInit`.
    if (from != &factory || host == nullptr || pluginId == nullptr ||
        std::strcmp (pluginId, descriptor.id) != 0 || host->clap_version.major < 1 || !isEntryInitialised())
        return nullptr;

    // The instance lives on the heap. The host owns it through the returned pointer and frees it
    // with the `destroy` entry that `Plugin`'s constructor installs.
    return (new Plugin (*host))->clapPlugin();
}

// Exactly one plug-in. The count is 1 and only index 0 yields the descriptor, and only for this
// table's own address.
const clap_plugin_factory_t factory{
    [] (const clap_plugin_factory_t* from) { return from == &factory ? 1u : 0u; },
    [] (const clap_plugin_factory_t* from, uint32_t index)
    { return from == &factory && index == 0 ? &descriptor : nullptr; },
    createPlugin,
};
} // namespace

const clap_plugin_descriptor_t descriptor{
    {QUIB_CLAP_VERSION_MAJOR, QUIB_CLAP_VERSION_MINOR, QUIB_CLAP_VERSION_REVISION},
    "example.brindlewick.quib",
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "",
    JucePlugin_VersionString,
    JucePlugin_Desc,
    features,
};

namespace
{
// A null path is refused without being counted. Each accepted call adds one user, so repeated
// inits need as many deinits.
bool entryInit (const char* pluginPath)
{
    if (pluginPath == nullptr)
        return false;

    const std::lock_guard<std::mutex> lock (entryMutex);
    ++entryUsers;
    return true;
}

void entryDeinit()
{
    const std::lock_guard<std::mutex> lock (entryMutex);

    // An unmatched deinit leaves the count at zero instead of going negative.
    if (entryUsers > 0)
        --entryUsers;
}

const void* entryGetFactory (const char* factoryId)
{
    if (factoryId == nullptr || std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) != 0 || !isEntryInitialised())
        return nullptr;

    return &factory;
}
} // namespace
} // namespace quibclap

extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry_t clap_entry{
    {QUIB_CLAP_VERSION_MAJOR, QUIB_CLAP_VERSION_MINOR, QUIB_CLAP_VERSION_REVISION},
    quibclap::entryInit,
    quibclap::entryDeinit,
    quibclap::entryGetFactory,
};
