#pragma once

// Small resource tables built in memory, shaped like a generated one: named
// byte arrays with trailing zeros, a name list and a plain lookup function.

#include "jw_art.h"

#include <juce_graphics/juce_graphics.h>

#include <deque>
#include <string>
#include <vector>

namespace kitart
{

inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

inline std::vector<char> pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    const auto* begin = static_cast<const char*> (out.getData());
    return std::vector<char> (begin, begin + out.getDataSize());
}

inline std::vector<char> textBytes (const std::string& text)
{
    return std::vector<char> (text.begin(), text.end());
}

class ResourceTable
{
public:
    ResourceTable() = default;
    ResourceTable (const ResourceTable&) = delete;
    ResourceTable& operator= (const ResourceTable&) = delete;
    ~ResourceTable()
    {
        if (active == this)
            active = nullptr;
    }

    /** Appends a resource; its bytes are kept with two trailing zeros, as the
        generated tables keep them, and never move afterwards. */
    const char* add (const std::string& name, std::vector<char> bytes)
    {
        Entry entry;
        entry.name = name;
        entry.size = static_cast<int> (bytes.size());
        entry.bytes = std::move (bytes);
        entry.bytes.push_back (0);
        entry.bytes.push_back (0);
        entries.push_back (std::move (entry));
        namePointers.clear();
        for (const Entry& e : entries)
            namePointers.push_back (e.name.c_str());
        return entries.back().bytes.data();
    }

    const char* bytesOf (const std::string& name) const
    {
        for (const Entry& e : entries)
            if (e.name == name)
                return e.bytes.data();
        return nullptr;
    }

    /** The table as a source, with this table answering the lookups. */
    jw::ArtSource source (int count = -1)
    {
        active = this;
        return {namePointers.data(), count < 0 ? static_cast<int> (namePointers.size()) : count,
                &ResourceTable::lookup};
    }

    int lookups = 0;

private:
    struct Entry
    {
        std::string name;
        std::vector<char> bytes;
        int size = 0;
    };

    static const char* lookup (const char* name, int& size)
    {
        size = 0;
        if (active == nullptr || name == nullptr)
            return nullptr;
        ++active->lookups;
        for (const Entry& e : active->entries)
        {
            if (e.name == name)
            {
                size = e.size;
                return e.bytes.data();
            }
        }
        return nullptr;
    }

    static inline ResourceTable* active = nullptr;
    std::deque<Entry> entries;
    std::vector<const char*> namePointers;
};

/** Whether any picture of any piece in the store is decoded. */
inline bool anythingDecoded (const jw::ArtStore& store)
{
    for (const auto& [name, piece] : store.images)
        for (const auto& slot : piece->slots)
            if (slot.decoded.isValid())
                return true;
    return false;
}

inline juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

} // namespace kitart

namespace kitart
{

/** The kit's shared defaults, as the kit ships them. */
inline const char* const commonManifest = R"({
  "_comment": ["shared defaults"],
  "frames": { "toggle": 2, "button": 2, "lamp": 3, "selector": 3 },
  "glyphs": { "order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ" },
  "knob": { "startDegrees": -150, "endDegrees": 150 }
})";

/** A product manifest with the entries the kit reads, a few of the scene's,
    and its own "frames" object that lacks "button". */
inline const char* const artManifest = R"({
  "design": { "width": 560, "height": 418 },
  "frames": { "pump": 4 },
  "layout": {
    "content": [0, 0, 560, 418],
    "seatY": [212.5, 0, 0, 0],
    "knobPivot": [418, 330, 0, 0],
    "logo": [510, 368, 44, 44]
  }
})";

} // namespace kitart
