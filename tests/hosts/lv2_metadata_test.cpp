// Reads the built bundle's metadata through lilv as hosts list plug-ins: every bundle on the system's
// LV2 path beside ours, the class a host files the plug-in under, and the author it shows.
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
int failures = 0;

void check (bool ok, const std::string& what)
{
    if (!ok)
    {
        std::fprintf (stderr, "LV2 metadata: %s\n", what.c_str());
        ++failures;
    }
}

std::string text (const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string (node) : "(none)";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <directory holding Quib.lv2>\n", argv[0]);
        return 2;
    }

    // Ours first, then the system's bundles, as a host finds them; a copy installed in the user's
    // folder would stand in for the one under test, so that folder is left out.
    setenv ("LV2_PATH", (std::string (argv[1]) + ":/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2").c_str(), 1);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);

    LilvNode* uri = lilv_new_uri (world, "https://brindlewick.example/lv2/quib");
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    check (plugin != nullptr, "no plug-in at the bundle's URI");
    if (plugin != nullptr)
    {
        const auto* pluginClass = lilv_plugin_get_class (plugin);
        const auto classUri = text (lilv_plugin_class_get_uri (pluginClass));
        check (classUri == LV2_CORE__CompressorPlugin, "filed under " + classUri + " (" +
                                                           text (lilv_plugin_class_get_label (pluginClass)) +
                                                           "), not as a compressor");

        LilvNode* author = lilv_plugin_get_author_name (plugin);
        check (text (author) == "Brindlewick", "author " + text (author));
        LilvNode* email = lilv_plugin_get_author_email (plugin);
        check (email == nullptr, "author e-mail " + text (email) + ", none is given");
        lilv_node_free (email);
        lilv_node_free (author);
    }

    lilv_node_free (uri);
    lilv_world_free (world);
    std::printf ("%s\n", failures == 0 ? "LV2 metadata: all checks passed" : "LV2 metadata: checks failed");
    return failures == 0 ? 0 : 1;
}
