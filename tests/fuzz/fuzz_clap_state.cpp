// Fuzz target: any bytes a host's stream hands to the CLAP layer's state extension, reached through
// `clap_entry`, its factory and the plug-in as a host reaches them. Every load answers. A refused load
// leaves the saved state as it was; an accepted one leaves a state that loads into the plug-in again
// and saves the same bytes.
#include "ClapAbi.h"
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" const clap_plugin_entry_t clap_entry;

namespace
{
using quibfuzz::check;

struct Reader
{
    const uint8_t* data;
    size_t size, position = 0;
    clap_istream_t stream{this, read};

    // Hands the bytes over in uneven pieces, as hosts' streams do.
    static int64_t read (const clap_istream_t* stream, void* buffer, uint64_t size)
    {
        auto& self = *static_cast<Reader*> (stream->ctx);
        const auto piece = std::min<uint64_t> ({size, self.size - self.position, 1 + self.position % 997});
        std::memcpy (buffer, self.data + self.position, piece);
        self.position += piece;
        return static_cast<int64_t> (piece);
    }
};

struct Writer
{
    std::vector<uint8_t> bytes;
    clap_ostream_t stream{this, write};

    static int64_t write (const clap_ostream_t* stream, const void* buffer, uint64_t size)
    {
        auto& self = *static_cast<Writer*> (stream->ctx);
        const auto* b = static_cast<const uint8_t*> (buffer);
        self.bytes.insert (self.bytes.end(), b, b + size);
        return static_cast<int64_t> (size);
    }
};

// A host offering no extensions of its own.
const clap_host_t host{
    {1, 2, 7},
    nullptr,
    "fuzz",
    "quib",
    "",
    "1",
    [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
    [] (const clap_host_t*) {},
    [] (const clap_host_t*) {},
    [] (const clap_host_t*) {},
};

const clap_plugin_t* plugin = nullptr;
const clap_plugin_state_t* state = nullptr;

std::vector<uint8_t> save()
{
    Writer writer;
    check (state->save (plugin, &writer.stream), "save failed");
    return writer.bytes;
}

bool load (const uint8_t* data, size_t size)
{
    Reader reader{data, size};
    return state->load (plugin, &reader.stream);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char*** argv)
{
    quibfuzz::initialiseJuce();
    check (clap_entry.init ((*argv)[0]), "entry init");
    const auto* factory =
        static_cast<const clap_plugin_factory_t*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
    check (factory != nullptr, "no factory");
    plugin = factory->create_plugin (factory, &host, factory->get_plugin_descriptor (factory, 0)->id);
    check (plugin != nullptr && plugin->init (plugin), "plug-in init");
    state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    check (state != nullptr, "no state extension");
    std::atexit (
        []
        {
            plugin->destroy (plugin);
            clap_entry.deinit();
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto before = save();
    if (!load (data, size))
    {
        check (save() == before, "a refused load changed the state");
        return 0;
    }

    const auto after = save();
    check (load (after.data(), after.size()), "the saved state does not load again");
    check (save() == after, "the state changed on loading its own save");
    return 0;
}
