/*
 * Builds each product's art from its embedded resource table. Resource names are split into piece,
 * pixel scale and kind; JSON resources become manifest layers, and PNG resources fill the scale
 * slots of ArtImage pieces without being decoded. Pictures decode lazily inside const calls and
 * stay cached until releaseDecoded empties them. Drawing picks the slot that fits the context's
 * pixel scale and falls back to other scales. ArtStoreCache builds one store per name-list address
 * under a lock, and makeSkin hands editors pointers into that store, so a store must outlive every
 * Skin made from it.
 */
#include "jw_art.h"

#include <algorithm>
#include <cmath>

namespace jw
{

//==============================================================================
bool splitResourceName (const juce::String& resourceName, juce::String& name, int& scale, juce::String& kind)
{
    // The last underscore separates the kind from the rest. A name with no underscore, or one
    // starting with "_", fails here before any output is written.
    const int underscore = resourceName.lastIndexOfChar ('_');
    if (underscore < 1)
        return false;

    kind = resourceName.substring (underscore + 1).toLowerCase();
    juce::String base = resourceName.substring (0, underscore);
    // Scale defaults to 1 when the base carries no scale suffix; for example, "knob_png" gives
    // name "knob", scale 1 and kind "png".
    scale = 1;

    // Only 1, 2 and 3 count as scale digits, so "amp4x_png" keeps "amp4x" as its name with scale
    // 1.
    auto scaleDigit = [] (juce::juce_wchar c) { return c >= '1' && c <= '3'; };
    const int length = base.length();

    // "_2x" is tried before "2x", so "grille0_12x" keeps its "_1".
    if (length >= 3 && base[length - 3] == '_' && scaleDigit (base[length - 2]) && base[length - 1] == 'x')
    {
        scale = static_cast<int> (base[length - 2] - '0');
        base = base.dropLastCharacters (3);
    }
    else if (length > 2 && scaleDigit (base[length - 2]) && base[length - 1] == 'x')
    {
        scale = static_cast<int> (base[length - 2] - '0');
        base = base.dropLastCharacters (2);
    }

    // A base that was only a suffix, such as "_2x" in "_2x_png", leaves the name empty and the
    // call returns false, though scale and kind are already written.
    name = base;
    return name.isNotEmpty();
}

//==============================================================================
namespace
{
// A function-local static gives every failing lookup one shared empty image to refer to, so
// callers can return by const reference.
const juce::Image& nothing()
{
    static const juce::Image empty;
    return empty;
}

// addResource fills only slots 1 to 3; decode still accepts 0 and finds that slot empty.
constexpr int minScale = 1;
constexpr int maxPixelScale = 3;
} // namespace

void ArtImage::addResource (int scale, const void* data, int size)
{
    if (scale < minScale || scale > maxPixelScale || data == nullptr || size <= 0)
        return;

    // A second resource at the same scale replaces the first one's bytes.
    slots[static_cast<size_t> (scale)].data = data;
    slots[static_cast<size_t> (scale)].size = size;
    // maxScale tracks the largest filled slot. It stays 0 only while no resource has been
    // accepted, and that is how find and forScale recognise an empty piece.
    maxScale = std::max (maxScale, scale);
}

const juce::Image& ArtImage::decode (int scale) const
{
    if (scale < 0 || scale > maxPixelScale)
        return nothing();

    const Slot& slot = slots[static_cast<size_t> (scale)];
    // Decodes once per slot while the result is valid. A failed decode leaves the image invalid
    // with its bytes still set, so the next call tries again.
    if (!slot.decoded.isValid() && slot.data != nullptr)
        slot.decoded = juce::ImageFileFormat::loadFrom (slot.data, static_cast<size_t> (slot.size));

    return slot.decoded;
}

const juce::Image& ArtImage::forScale (float pixelScale) const
{
    if (maxScale == 0)
        return nothing();

    // The small tolerance keeps 1.0005 (rounding in the scale chain) on the 1x picture.
    const float raised = std::ceil (pixelScale - 0.001f);
    // Written so that NaN reads as 1x rather than reaching the int conversion.
    const int wanted = !(raised > 1.0f) ? 1 : (raised >= 3.0f ? 3 : static_cast<int> (raised));

    // Wanted scale first, then larger before smaller, nearest first.
    static constexpr int order[4][3] = {{}, {1, 2, 3}, {2, 3, 1}, {3, 2, 1}};
    // Example: a pixel scale of 1.5 raises to 2, giving the order 2, 3, 1; if only a 1x picture
    // exists, that picture is returned. Row 0 of the table is never used, because wanted is always
    // 1 to 3.
    for (int scale : order[wanted])
        if (slots[static_cast<size_t> (scale)].data != nullptr)
            return decode (scale);

    return nothing();
}

juce::Point<int> ArtImage::designSize() const
{
    if (maxScale == 0)
        return {};

    // Measured from the largest picture and divided by its scale: a 2x picture of 400 by 200 gives
    // a design size of 200 by 100. Integer division drops any odd pixel.
    const juce::Image& picture = decode (maxScale);
    if (!picture.isValid())
        return {};

    return {picture.getWidth() / maxScale, picture.getHeight() / maxScale};
}

bool ArtImage::draw (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
                     juce::RectanglePlacement placement) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;

    const juce::Image& picture = forScale (pixelScale);
    if (!picture.isValid())
        return false;

    // The final false draws the picture's own colours rather than filling its alpha with the
    // current colour.
    g.drawImage (picture, area, placement, false);
    return true;
}

bool ArtImage::drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, int frame,
                          int frameCount) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || frameCount <= 0)
        return false;

    const juce::Image& picture = forScale (pixelScale);
    if (!picture.isValid())
        return false;

    // Each frame is an equal slice of the strip's width, and integer division leaves any remainder
    // pixels at the right unused. Example: a 300-pixel strip of 5 frames gives 60-pixel frames,
    // and frame 7 clamps to frame 4 at x 240.
    const int frameWidth = picture.getWidth() / frameCount;
    if (frameWidth <= 0)
        return false;

    // Negative frames clamp to the first frame.
    const int x = frame < 0 ? 0 : frameWidth * std::min (frame, frameCount - 1);
    const juce::Image view = picture.getClippedImage ({x, 0, frameWidth, picture.getHeight()});
    g.drawImage (view, area, juce::RectanglePlacement::stretchToFit, false);
    return true;
}

bool ArtImage::drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
                            float angleRadians) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;

    const juce::Image& picture = forScale (pixelScale);
    if (!picture.isValid() || picture.getWidth() <= 0)
        return false;

    const auto width = static_cast<float> (picture.getWidth());
    const auto height = static_cast<float> (picture.getHeight());
    // The scale comes from the width alone, so the height follows the picture's own aspect ratio
    // and may overshoot or fall short of area.
    const float s = area.getWidth() / width;
    // The order matters: the picture's centre moves to the origin, then it is scaled and rotated
    // about that origin, then moved to the centre of area.
    const auto transform =
        juce::AffineTransform::translation (-width * 0.5f, -height * 0.5f)
            .scaled (s)
            .rotated (angleRadians)
            .translated (area.getX() + area.getWidth() * 0.5f, area.getY() + area.getHeight() * 0.5f);

    // Restores the graphics state, including resampling quality, when the call returns, so callers
    // keep their own settings.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (picture, transform, false);
    return true;
}

juce::int64 ArtImage::releaseDecoded() const
{
    juce::int64 total = 0;
    for (const Slot& slot : slots)
    {
        // Counts four bytes per pixel for each valid picture before clearing it. The resource
        // bytes stay borrowed, so the next draw decodes again.
        if (slot.decoded.isValid())
            total += static_cast<juce::int64> (slot.decoded.getWidth()) *
                     static_cast<juce::int64> (slot.decoded.getHeight()) * 4;
        slot.decoded = juce::Image();
    }
    return total;
}

//==============================================================================
void ArtManifest::addLayer (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;

    // The length bound keeps the parse inside the resource even without its trailing zero.
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (data)),
                             static_cast<size_t> (size));
    // A parse failure yields a void var, which has no dynamic object and so adds no layer.
    juce::var value = juce::JSON::parse (text);
    // var::isObject() is also true for arrays; only a JSON object is a layer.
    if (value.getDynamicObject() != nullptr)
        layers.push_back (std::move (value));
}

juce::var ArtManifest::lookup (const juce::String& path) const
{
    juce::StringArray names;
    // Example: "layout.knob" splits into "layout" and "knob", which are then followed one property
    // at a time.
    names.addTokens (path, ".", "");

    // Searches the newest layer first. A layer that lacks any step of the path, or whose value at
    // the end is void, lets the search fall back to older layers.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
    {
        juce::var v = *layer;
        bool followed = true;
        for (const juce::String& name : names)
        {
            // An empty name (two dots in a row) can never be a property.
            auto* object = v.getDynamicObject();
            if (object == nullptr || name.isEmpty() || !object->hasProperty (name))
            {
                followed = false;
                break;
            }
            v = object->getProperty (name);
        }
        if (followed && !v.isVoid())
            return v;
    }
    return {};
}

juce::Rectangle<float> ArtManifest::rect (const juce::String& name, juce::Rectangle<float> fallback) const
{
    const juce::var v = lookup ("layout." + name);
    // Needs an array of at least four numbers, read as x, y, width and height in design pixels.
    // Extra entries are ignored, and anything shorter returns the fallback.
    if (!v.isArray() || v.size() <= 3)
        return fallback;

    return {static_cast<float> (v[0]), static_cast<float> (v[1]), static_cast<float> (v[2]),
            static_cast<float> (v[3])};
}

bool ArtManifest::hasRect (const juce::String& name) const
{
    const juce::var v = lookup ("layout." + name);
    return v.isArray() && v.size() > 3;
}

int ArtManifest::frames (const juce::String& name, int fallback) const
{
    const juce::var v = lookup ("frames." + name);
    if (v.isVoid())
        return fallback;

    // A value of zero or less becomes 1 rather than the fallback, so a strip always has at least
    // one frame.
    const int n = static_cast<int> (v);
    return n > 0 ? n : 1;
}

juce::String ArtManifest::glyphOrder (const juce::String& fallback) const
{
    const juce::var v = lookup ("glyphs.order");
    return v.isVoid() ? fallback : v.toString();
}

juce::Range<float> ArtManifest::knobAngles (juce::Range<float> fallback) const
{
    const juce::var s = lookup ("knob.startDegrees");
    const juce::var e = lookup ("knob.endDegrees");
    if (s.isVoid() || e.isVoid())
        return fallback;

    constexpr float radiansPerDegree = 0.017453292f;
    const float start = static_cast<float> (s) * radiansPerDegree;
    const float end = static_cast<float> (e) * radiansPerDegree;
    // An end before the start collapses the range to an empty one at the start. Example: -135 and
    // 135 degrees give about -2.356 to 2.356 radians.
    return {start, std::max (end, start)};
}

juce::Point<int> ArtManifest::designSize (juce::Point<int> fallback) const
{
    const juce::var w = lookup ("design.width");
    const juce::var h = lookup ("design.height");
    if (w.isVoid() || h.isVoid())
        return fallback;

    return {static_cast<int> (w), static_cast<int> (h)};
}

//==============================================================================
const ArtImage* Skin::art (const juce::String& name) const
{
    // A skin with no store finds no pieces.
    return store != nullptr ? store->find (name) : nullptr;
}

float Skin::pixelScale (juce::Graphics& g) const
{
    // Example: a 2x display with a UI scale of 1.25 gives 2.5, which forScale rounds up to the 3x
    // picture.
    return g.getInternalContext().getPhysicalPixelScaleFactor() * scale;
}

//==============================================================================
ArtStore::ArtStore (const ArtSource& source)
{
    // A source without names, count or getter yields an empty store, with no pieces and no
    // manifest layers.
    if (source.names == nullptr || source.count <= 0 || source.get == nullptr)
        return;

    juce::String name, kind;
    int scale = 1;

    // "common" first, so the product's "art" answers before the kit's defaults.
    for (const char* layerName : {"common", "art"})
    {
        for (int i = 0; i < source.count; ++i)
        {
            const char* resource = source.names[i];
            if (resource == nullptr)
                continue;
            // Only JSON resources whose piece name is exactly the layer name are taken, whatever
            // their scale suffix. Several matching resources become layers in table order.
            if (!splitResourceName (juce::String::fromUTF8 (resource), name, scale, kind) || kind != "json" ||
                name != layerName)
                continue;

            int size = 0;
            if (const char* data = source.get (resource, size))
                manifest.addLayer (data, size);
        }
    }

    for (int i = 0; i < source.count; ++i)
    {
        const char* resource = source.names[i];
        if (resource == nullptr)
            continue;
        if (!splitResourceName (juce::String::fromUTF8 (resource), name, scale, kind) || kind != "png")
            continue;

        int size = 0;
        const char* data = source.get (resource, size);
        if (data == nullptr || size <= 0)
            continue;

        // operator[] creates the entry the first time a name is seen, so every scale of one piece
        // collects in a single ArtImage.
        auto& piece = images[name.toStdString()];
        if (piece == nullptr)
            piece = std::make_unique<ArtImage>();
        piece->addResource (scale, data, size);
    }
}

const ArtImage* ArtStore::find (const juce::String& name) const
{
    const auto it = images.find (name.toStdString());
    // A piece that exists but received no accepted resource counts as missing.
    if (it == images.end() || it->second == nullptr || it->second->maxScale == 0)
        return nullptr;
    return it->second.get();
}

Skin ArtStore::makeSkin() const
{
    Skin skin;
    skin.knob = find ("knob");
    skin.toggle = find ("toggle");
    skin.button = find ("button");
    skin.lamp = find ("lamp");
    skin.bezel = find ("bezel");
    skin.glyphs = find ("glyphs");
    skin.panel = find ("panel");
    skin.lettering = find ("lettering");
    skin.selector = find ("selector");
    skin.manifest = manifest;
    // The skin keeps a pointer to this store, so the store must outlive the skin; the cache keeps
    // every store it builds.
    skin.store = this;
    return skin;
}

juce::int64 ArtStore::releaseDecoded() const
{
    juce::int64 total = 0;
    for (const auto& [name, piece] : images)
        total += piece->releaseDecoded();
    return total;
}

//==============================================================================
ArtStore& ArtStoreCache::forSource (const ArtSource& source)
{
    // The lock covers both lookup and construction, so two callers asking for the same source at
    // once get the same store.
    const juce::ScopedLock held (lock);
    // The name list's address is the key. Two tables with equal names in different arrays get
    // separate stores, and every source with null names shares one empty store.
    const void* key = source.names;

    if (const auto it = stores.find (key); it != stores.end())
        return *it->second;

    // References handed out stay valid after later insertions, because each store lives behind its
    // own unique_ptr.
    auto store = std::make_unique<ArtStore> (source);
    ArtStore& built = *store;
    stores.emplace (key, std::move (store));
    return built;
}

} // namespace jw
