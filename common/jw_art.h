#pragma once

// The kit's art system: pictures and manifests borrowed from a product's
// embedded resource table, shared by every editor of the process.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jw
{

/** One product's embedded resource table. The address of `names` identifies
    the product's art in the store cache. */
struct ArtSource
{
    const char* const* names = nullptr;
    int count = 0;
    const char* (*get) (const char* resourceName, int& sizeInBytes) = nullptr;
};

/** Splits a resource name such as "amp02x_png" into piece name ("amp0"),
    pixel scale (2) and kind ("png"). Returns false when the name carries no
    kind or no piece name; on a name without a usable "_" the outputs are left
    untouched. */
bool splitResourceName (const juce::String& resourceName, juce::String& name, int& scale, juce::String& kind);

/** One named art piece with up to three encoded pictures (pixel scales 1 to 3),
    each decoded on first use and then kept. The bytes are borrowed from the
    resource table. Decoding happens in const calls: every holder but the store
    sees the piece as const. */
class ArtImage
{
public:
    struct Slot
    {
        const void* data = nullptr;
        int size = 0;
        mutable juce::Image decoded;
    };

    /** Indexed by pixel scale; slot 0 is never filled. */
    std::array<Slot, 4> slots;
    /** Largest pixel scale that has a picture, 0 when there is none. */
    int maxScale = 0;

    void addResource (int scale, const void* data, int size);

    const juce::Image& decode (int scale) const;
    /** The picture that suits `pixelScale`, preferring larger pictures to smaller
        ones when the wanted scale is missing; an empty image when there is none. */
    const juce::Image& forScale (float pixelScale) const;
    /** Size in design pixels, from the largest picture. */
    juce::Point<int> designSize() const;

    bool draw (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
               juce::RectanglePlacement placement) const;
    /** Draws frame `frame` of a horizontal strip of `frameCount` equal frames,
        stretched to fill `area`. Out-of-range frames are clamped. */
    bool drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, int frame,
                    int frameCount) const;
    /** Draws the picture scaled to the width of `area`, rotated about its
        centre, centred on `area`. */
    bool drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
                      float angleRadians) const;

    /** Empties every decoded picture; returns the bytes they held (w x h x 4). */
    juce::int64 releaseDecoded() const;
};

/** Parsed JSON manifest layers; dotted-path look-ups ask the newest layer
    first, so a later manifest overrides an earlier one key by key. */
class ArtManifest
{
public:
    std::vector<juce::var> layers;

    void addLayer (const void* data, int size);

    juce::var lookup (const juce::String& path) const;
    juce::Rectangle<float> rect (const juce::String& name, juce::Rectangle<float> fallback) const;
    bool hasRect (const juce::String& name) const;
    int frames (const juce::String& name, int fallback) const;
    juce::String glyphOrder (const juce::String& fallback) const;
    juce::Range<float> knobAngles (juce::Range<float> fallback) const;
    juce::Point<int> designSize (juce::Point<int> fallback) const;
};

class ArtStore;

/** One editor's view of a store: the kit's named pieces, a manifest copy
    (sharing the parsed objects) and the editor's UI scale. */
struct Skin
{
    const ArtImage* knob = nullptr;
    const ArtImage* toggle = nullptr;
    const ArtImage* button = nullptr;
    const ArtImage* lamp = nullptr;
    const ArtImage* bezel = nullptr;
    const ArtImage* glyphs = nullptr;
    const ArtImage* panel = nullptr;
    const ArtImage* lettering = nullptr;
    const ArtImage* selector = nullptr;
    ArtManifest manifest;
    const ArtStore* store = nullptr;
    float scale = 1.0f;

    const ArtImage* art (const juce::String& name) const;
    /** The context's physical pixel scale times the UI scale: what the draw
        calls take to choose a picture. */
    float pixelScale (juce::Graphics& g) const;
};

/** All pieces and manifest layers of one resource table. Never copies a
    resource byte and decodes nothing while it is built. */
class ArtStore
{
public:
    explicit ArtStore (const ArtSource& source);

    ArtStore (const ArtStore&) = delete;
    ArtStore& operator= (const ArtStore&) = delete;

    /** The piece of exactly that name (case-sensitive), or null. */
    const ArtImage* find (const juce::String& name) const;
    Skin makeSkin() const;
    juce::int64 releaseDecoded() const;

    std::map<std::string, std::unique_ptr<ArtImage>> images;
    ArtManifest manifest;
};

/** Process-wide cache of stores, one per resource-name list address. Held by
    editors through juce::SharedResourcePointer, so it lives from the first
    holder to the last. */
class ArtStoreCache
{
public:
    ArtStoreCache() = default;
    ArtStoreCache (const ArtStoreCache&) = delete;
    ArtStoreCache& operator= (const ArtStoreCache&) = delete;

    /** The store for the source's name list, built on first request. */
    ArtStore& forSource (const ArtSource& source);

    juce::CriticalSection lock;
    std::map<const void*, std::unique_ptr<ArtStore>> stores;
};

} // namespace jw
