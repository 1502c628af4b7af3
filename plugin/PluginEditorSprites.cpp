// QuibEditor's device art: the scene's pieces resampled once to the device pixels they cover, so that a
// paint is mostly blits at whole device pixels. Pieces squashed with the hippo keep their art's rows and
// take one pass down the columns per squash; the cross-fade masks are stretched to the device once per
// fade position. Everything here is a cache of what the direct drawing would put on screen.

#include "PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
using Rect = juce::Rectangle<float>;

// Larger device scales would make the pictures too big to be worth keeping; they draw directly.
constexpr float largestDeviceScale = 8.0f;

// Spare rows kept on each side of a squashed picture, so that a bounce rarely reallocates it.
constexpr int squashSpareRows = 8;

bool isVerticalOnly (const juce::AffineTransform& t)
{
    return t.mat00 == 1.0f && t.mat01 == 0.0f && t.mat02 == 0.0f && t.mat10 == 0.0f && t.mat11 > 0.0f;
}

// The art's own placement of a picture in its design rectangle.
juce::AffineTransform placement (const juce::Image& picture, Rect area)
{
    return juce::AffineTransform::scale (area.getWidth() / (float)picture.getWidth(),
                                         area.getHeight() / (float)picture.getHeight())
        .translated (area.getX(), area.getY());
}

// Where a bilinear sample at device pixel `index` falls between two source pixels, in the framework's
// convention: pixel centres, 8 fractional bits, edges held.
struct Tap
{
    int first;
    int second;
    int weight;
};

Tap tapAt (float sourceCentre, int size)
{
    const int hiRes = (int)(sourceCentre * 256.0f) - 128;
    const int first = hiRes >> 8;

    if (first < 0)
        return {0, 0, 0};
    if (first >= size - 1)
        return {size - 1, size - 1, 0};
    return {first, first + 1, hiRes & 255};
}

// Resamples an ARGB picture through a transform that only scales and shifts along the axes, into the
// top left of `out` for the device pixels of `bounds`. Each device pixel blends two rows and two columns
// with the framework's bilinear weights and rounding; edge pixels take the piece's coverage.
void resample (const juce::Image& picture, const juce::AffineTransform& toDevice, juce::Rectangle<int> bounds,
               juce::Image& out, std::vector<int>& columnTaps, std::vector<uint16_t>& blendedRow)
{
    const float left = toDevice.mat02;
    const float right = toDevice.mat00 * (float)picture.getWidth() + left;
    const float top = toDevice.mat12;
    const float bottom = toDevice.mat11 * (float)picture.getHeight() + top;
    const int width = bounds.getWidth();
    const int sourceWidth = picture.getWidth();

    // Per column: its first source column, the blend weight and how much of the column the piece covers.
    columnTaps.resize ((size_t)width * 3);
    for (int x = 0; x < width; ++x)
    {
        const float px = (float)(bounds.getX() + x);
        const auto tap = tapAt ((px + 0.5f - left) / toDevice.mat00, sourceWidth);
        const float cover = std::min (px + 1.0f, right) - std::max (px, left);
        columnTaps[(size_t)x * 3] = tap.first;
        columnTaps[(size_t)x * 3 + 1] = tap.weight;
        columnTaps[(size_t)x * 3 + 2] = juce::jlimit (0, 256, (int)(cover * 256.0f));
    }

    blendedRow.resize (((size_t)sourceWidth + 1) * 4);
    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < bounds.getHeight(); ++y)
    {
        const float py = (float)(bounds.getY() + y);
        const auto tap = tapAt ((py + 0.5f - top) / toDevice.mat11, picture.getHeight());
        const float cover = std::min (py + 1.0f, bottom) - std::max (py, top);
        const int rowCoverage = juce::jlimit (0, 256, (int)(cover * 256.0f));

        // The two source rows blended first, kept at 16 bits; then two taps across per pixel.
        const uint8_t* r0 = src.getLinePointer (tap.first);
        const uint8_t* r1 = src.getLinePointer (tap.second);
        const auto w1 = (uint16_t)tap.weight;
        const auto w0 = (uint16_t)(256 - tap.weight);
        uint16_t* row = blendedRow.data();
        const size_t sourceBytes = (size_t)sourceWidth * 4;

        for (size_t i = 0; i < sourceBytes; ++i)
            row[i] = (uint16_t)(r0[i] * w0 + r1[i] * w1);
        for (size_t i = 0; i < 4; ++i)
            row[sourceBytes + i] = row[sourceBytes - 4 + i];

        uint8_t* o = dst.getLinePointer (y);

        for (int x = 0; x < width; ++x)
        {
            const uint16_t* p0 = row + (size_t)columnTaps[(size_t)x * 3] * 4;
            const auto wx = (uint32_t)columnTaps[(size_t)x * 3 + 1];
            const uint32_t coverage = ((uint32_t)columnTaps[(size_t)x * 3 + 2] * (uint32_t)rowCoverage) >> 8;

            for (int c = 0; c < 4; ++c)
            {
                const uint32_t v = ((uint32_t)p0[c] * (256 - wx) + (uint32_t)p0[c + 4] * wx + 32768) >> 16;
                o[c] = (uint8_t)(coverage >= 256 ? v : (v * coverage) >> 8);
            }

            o += 4;
        }
    }
}
} // namespace

//==============================================================================
float QuibEditor::devicePixelScale() const
{
    float s = juce::Component::getApproximateScaleFactorForComponent (this);
    if (auto* peer = getPeer())
        s *= (float)peer->getPlatformScaleFactor();
    return s;
}

void QuibEditor::useDeviceScale (float physicalScale)
{
    auto& d = deviceArt;

    if (!(physicalScale > 0.0f && physicalScale <= largestDeviceScale))
        physicalScale = 0.0f;

    if (d.physicalScale == physicalScale && d.bounds == getLocalBounds() && d.design == getDesignArea())
        return;

    d = DeviceArt();
    d.physicalScale = physicalScale;
    d.bounds = getLocalBounds();
    d.design = getDesignArea();

    const int w = (int)std::ceil ((float)d.bounds.getWidth() * physicalScale);
    const int h = (int)std::ceil ((float)d.bounds.getHeight() * physicalScale);

    if (physicalScale <= 0.0f || w <= 0 || h <= 0)
    {
        d.physicalScale = 0.0f;
        return;
    }

    // The base's backdrop, panel and lettering are opaque and never move: one picture.
    d.background.image = juce::Image (juce::Image::RGB, w, h, false);
    juce::Graphics g (d.background.image);
    g.addTransform (juce::AffineTransform::scale (physicalScale));
    jw::EditorBase::paint (g);
}

void QuibEditor::warmDeviceArt()
{
    // Without a window the device's scale is not known; the first paint builds what it needs.
    if (!hasFace() || getWidth() <= 0 || getHeight() <= 0 || getPeer() == nullptr)
        return;

    useDeviceScale (devicePixelScale());

    if (deviceArt.physicalScale <= 0.0f)
        return;

    for (auto* name : {"lamp", "lampLit", "lampRays", "tape", "badge", "knobBody", "knob", "streaks",
                       "wobbleL", "wobbleR", "fallen"})
        if (auto* piece = skin.art (name))
            spriteFor (*piece, rect (name));

    warmLevels (pair);
}

void QuibEditor::warmLevels (const Pair& p) const
{
    auto& d = deviceArt;

    if (d.physicalScale <= 0.0f)
        return;

    // The pieces under the hippo's squash are kept as strips.
    auto strip = [&] (const juce::String& name, const juce::String& layout)
    {
        if (auto* piece = skin.art (name))
            stripFor (*piece, rect (layout), {});
    };

    for (auto* name : {"hippo", "blink", "buttonGone", "spark"})
        strip (name, name);

    // Only the two levels of the pair on show are kept; the others go until a pair shows them again.
    auto drop = [&d] (const jw::ArtImage* piece)
    {
        d.sprites.erase (piece);
        d.strips.erase (d.strips.lower_bound ({piece, 0}), d.strips.upper_bound ({piece, 1 << 30}));
    };

    const int frames = std::max (1, (int)rect ("pumpFrames").getX());

    for (int w : stateWeights)
    {
        const bool shown = w == p.lo || w == p.hi;
        const auto level = juce::String (w);

        // Level 30 has no amp or face of its own.
        if (w != 30)
        {
            if (auto* amp = skin.art ("amp" + level))
                shown ? (void)spriteFor (*amp, rect ("amp")) : drop (amp);

            if (auto* face = skin.art ("face" + level))
                shown ? strip ("face" + level, "face") : drop (face);
        }

        for (int frame = 1; frame <= frames; ++frame)
            if (auto* grille = skin.art ("grille" + level + "_" + juce::String (frame)))
                shown ? (void)spriteFor (*grille, rect ("grille" + level)) : drop (grille);
    }
}

const QuibEditor::Sprite& QuibEditor::baseWith (int level) const
{
    auto& d = deviceArt;
    const auto* amp = level == 30 ? nullptr : skin.art ("amp" + juce::String (level));
    const auto* sprite = amp != nullptr ? spriteFor (*amp, rect ("amp")) : nullptr;

    if (sprite == nullptr || !sprite->image.isValid())
        return d.background;

    if (d.baseLevel != level)
    {
        // An unfaded amp is as still as the panel under it: one opaque picture for both.
        if (d.base.image.getBounds() != d.background.image.getBounds())
            d.base.image = juce::Image (juce::Image::RGB, d.background.image.getWidth(),
                                        d.background.image.getHeight(), false);

        juce::Graphics g (d.base.image);
        g.drawImageAt (d.background.image, 0, 0);
        g.drawImageAt (sprite->image, sprite->origin.x, sprite->origin.y);
        d.baseLevel = level;
    }

    return d.base;
}

const QuibEditor::Sprite* QuibEditor::spriteFor (const jw::ArtImage& piece, Rect area) const
{
    auto& d = deviceArt;
    const auto found = d.sprites.find (&piece);
    if (found != d.sprites.end())
        return &found->second;

    auto& sprite = d.sprites[&piece];
    const float scale = d.physicalScale * skin.scale;
    const auto& picture = piece.forScale (scale);

    if (!picture.isValid() || area.isEmpty())
        return &sprite;

    const auto toDevice = designToScreen().scaled (d.physicalScale);
    const auto bounds = area.transformedBy (toDevice).getSmallestIntegerContainer();

    if (bounds.isEmpty())
        return &sprite;

    // Resampled once onto transparent pixels: blitting the result later puts what drawing the piece
    // there directly would.
    sprite.image = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    sprite.origin = bounds.getPosition();

    if (picture.getFormat() == juce::Image::ARGB)
    {
        resample (picture, placement (picture, area).followedBy (toDevice), bounds, sprite.image,
                  d.columnTaps, d.blendedRow);
        return &sprite;
    }

    juce::Graphics g (sprite.image);
    g.addTransform (toDevice.translated ((float)-bounds.getX(), (float)-bounds.getY()));
    piece.draw (g, area, scale, juce::RectanglePlacement::stretchToFit);
    return &sprite;
}

QuibEditor::Strip* QuibEditor::stripFor (const jw::ArtImage& piece, Rect area,
                                         const juce::AffineTransform& transform) const
{
    auto& d = deviceArt;
    const float scale = d.physicalScale * skin.scale * std::sqrt (std::abs (transform.getDeterminant()));
    const auto& picture = piece.forScale (scale);

    if (!picture.isValid() || area.isEmpty() || !isVerticalOnly (transform))
        return nullptr;

    auto& strip = d.strips[{&piece, picture.getWidth()}];
    strip.toDevice = placement (picture, area)
                         .followedBy (transform)
                         .followedBy (designToScreen())
                         .scaled (d.physicalScale);

    if (strip.columns.isValid())
        return &strip;

    // Across only: the rows stay the art's, so any vertical squash is one pass down the columns.
    const float left = strip.toDevice.mat02;
    const float right = strip.toDevice.mat00 * (float)picture.getWidth() + left;
    const int x0 = (int)std::floor (left);
    const int x1 = (int)std::ceil (right);

    if (x1 <= x0)
        return nullptr;

    strip.originX = x0;
    strip.columns = juce::Image (juce::Image::ARGB, x1 - x0, picture.getHeight(), true);
    const juce::AffineTransform across (strip.toDevice.mat00, 0.0f, left, 0.0f, 1.0f, 0.0f);

    if (picture.getFormat() == juce::Image::ARGB)
    {
        resample (picture, across, {x0, 0, x1 - x0, picture.getHeight()}, strip.columns, d.columnTaps,
                  d.blendedRow);
        return &strip;
    }

    juce::Graphics g (strip.columns);
    g.drawImageTransformed (
        picture, juce::AffineTransform (strip.toDevice.mat00, 0.0f, left - (float)x0, 0.0f, 1.0f, 0.0f));
    return &strip;
}

bool QuibEditor::drawSquashed (juce::Graphics& g, const jw::ArtImage& piece, Rect area,
                               const juce::AffineTransform& transform, float opacity) const
{
    auto* found = stripFor (piece, area, transform);
    if (found == nullptr)
        return false;

    auto& strip = *found;
    const float a = strip.toDevice.mat11;
    const float b = strip.toDevice.mat12;
    auto& out = strip.squashed;

    if (!(out.image.isValid() && strip.squashedScale == a && strip.squashedOffset == b))
    {
        const int rows = strip.columns.getHeight();
        const int width = strip.columns.getWidth();
        const float top = b;
        const float bottom = a * (float)rows + b;
        const int y0 = (int)std::floor (top);
        const int y1 = (int)std::ceil (bottom);

        // Reuse the picture while the squash stays within its spare rows.
        if (!out.image.isValid() || out.image.getWidth() != width || y0 < out.origin.y ||
            y1 > out.origin.y + out.image.getHeight())
        {
            out.origin = {strip.originX, y0 - squashSpareRows};
            out.image = juce::Image (juce::Image::ARGB, width, y1 - y0 + 2 * squashSpareRows, true);
            strip.squashedTop = out.origin.y;
            strip.squashedRows = 0;
        }

        const juce::Image::BitmapData src (strip.columns, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (out.image, juce::Image::BitmapData::readWrite);
        const size_t rowBytes = (size_t)width * 4;

        // Rows the last squash covered and this one does not go back to transparent.
        for (int y = strip.squashedTop; y < strip.squashedTop + strip.squashedRows; ++y)
            if (y < y0 || y >= y1)
                std::fill_n (dst.getLinePointer (y - out.origin.y), rowBytes, (uint8_t)0);

        for (int y = y0; y < y1; ++y)
        {
            // The framework's vertical tap for this row, and how much of the row the piece covers.
            const Tap tap = tapAt (((float)y + 0.5f - b) / a, rows);
            const float cover = std::min ((float)y + 1.0f, bottom) - std::max ((float)y, top);
            const int coverage = juce::jlimit (0, 256, (int)(cover * 256.0f));

            const uint8_t* r0 = src.getLinePointer (tap.first);
            const uint8_t* r1 = src.getLinePointer (tap.second);
            uint8_t* o = dst.getLinePointer (y - out.origin.y);
            const uint16_t w1 = (uint16_t)tap.weight;
            const uint16_t w0 = (uint16_t)(256 - tap.weight);

            // A convex blend of bytes never exceeds 255 x 256, so 16 bits hold it.
            for (size_t i = 0; i < rowBytes; ++i)
                o[i] = (uint8_t)((uint16_t)(r0[i] * w0 + r1[i] * w1 + 128) >> 8);

            if (coverage < 256)
                for (size_t i = 0; i < rowBytes; ++i)
                    o[i] = (uint8_t)((uint16_t)(o[i] * coverage) >> 8);
        }

        strip.squashedScale = a;
        strip.squashedOffset = b;
        strip.squashedTop = y0;
        strip.squashedRows = y1 - y0;
    }

    blit (g, out, opacity);
    return true;
}

bool QuibEditor::drawScaled (juce::Graphics& g, const jw::ArtImage& piece, Rect area,
                             const juce::AffineTransform& transform, float opacity) const
{
    // Only scalings and shifts along the axes: each device pixel then blends two rows and two columns.
    if (transform.mat01 != 0.0f || transform.mat10 != 0.0f || !(transform.mat00 > 0.0f) ||
        !(transform.mat11 > 0.0f))
        return false;

    auto& d = deviceArt;
    const float scale = d.physicalScale * skin.scale * std::sqrt (std::abs (transform.getDeterminant()));
    const auto& picture = piece.forScale (scale);

    if (!picture.isValid() || area.isEmpty() || picture.getFormat() != juce::Image::ARGB)
        return false;

    const auto toDevice = placement (picture, area)
                              .followedBy (transform)
                              .followedBy (designToScreen())
                              .scaled (d.physicalScale);
    const float left = toDevice.mat02;
    const float right = toDevice.mat00 * (float)picture.getWidth() + left;
    const float top = toDevice.mat12;
    const float bottom = toDevice.mat11 * (float)picture.getHeight() + top;

    // Only what the clip lets through is worth making.
    const auto visible = (g.getClipBounds().toFloat() * d.physicalScale).getSmallestIntegerContainer();
    const auto bounds =
        Rect (left, top, right - left, bottom - top).getSmallestIntegerContainer().getIntersection (visible);

    if (bounds.isEmpty())
        return true;

    if (d.scratch.getWidth() < bounds.getWidth() || d.scratch.getHeight() < bounds.getHeight())
        d.scratch = juce::Image (juce::Image::ARGB, std::max (bounds.getWidth(), d.scratch.getWidth()),
                                 std::max (bounds.getHeight(), d.scratch.getHeight()), false);

    resample (picture, toDevice, bounds, d.scratch, d.columnTaps, d.blendedRow);

    Sprite made;
    made.image = d.scratch.getClippedImage (bounds.withZeroOrigin());
    made.origin = bounds.getPosition();
    blit (g, made, opacity);
    return true;
}

const QuibEditor::Sprite* QuibEditor::deviceMask (bool higher) const
{
    auto& d = deviceArt;

    if (maskW <= 0 || maskH <= 0 || !maskHi.isValid() || !maskLo.isValid())
        return nullptr;

    if (d.maskGeneration != maskGeneration || !d.maskHi.image.isValid())
    {
        // The masks stretch over the whole design canvas.
        const auto toDevice = juce::AffineTransform::scale (560.0f / (float)maskW, 418.0f / (float)maskH)
                                  .followedBy (designToScreen())
                                  .scaled (d.physicalScale);
        const auto bounds =
            Rect ((float)maskW, (float)maskH).transformedBy (toDevice).getSmallestIntegerContainer();

        if (bounds.isEmpty())
            return nullptr;

        if (d.maskHi.image.getBounds() != bounds.withZeroOrigin())
        {
            d.maskHi.image =
                juce::Image (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), false);
            d.maskLo.image =
                juce::Image (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), false);
        }

        d.maskHi.origin = d.maskLo.origin = bounds.getPosition();

        // Column taps once, as pairs of (first index, weight); the second index follows the first.
        d.maskColumns.resize ((size_t)bounds.getWidth() * 2);
        for (int x = 0; x < bounds.getWidth(); ++x)
        {
            const auto tap =
                tapAt (((float)(bounds.getX() + x) + 0.5f - toDevice.mat02) / toDevice.mat00, maskW);
            d.maskColumns[(size_t)x * 2] = tap.first;
            d.maskColumns[(size_t)x * 2 + 1] = tap.weight;
        }

        d.maskRow.resize ((size_t)maskW + 1);
        const juce::Image::BitmapData src (maskHi, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData hi (d.maskHi.image, juce::Image::BitmapData::writeOnly);
        juce::Image::BitmapData lo (d.maskLo.image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < bounds.getHeight(); ++y)
        {
            const auto tap =
                tapAt (((float)(bounds.getY() + y) + 0.5f - toDevice.mat12) / toDevice.mat11, maskH);
            const uint8_t* r0 = src.getLinePointer (tap.first);
            const uint8_t* r1 = src.getLinePointer (tap.second);
            const int w1 = tap.weight;
            const int w0 = 256 - tap.weight;

            for (int x = 0; x < maskW; ++x)
                d.maskRow[(size_t)x] =
                    (uint16_t)(r0[x * src.pixelStride] * w0 + r1[x * src.pixelStride] * w1);
            d.maskRow[(size_t)maskW] = d.maskRow[(size_t)maskW - 1];

            uint8_t* hiLine = hi.getLinePointer (y);
            uint8_t* loLine = lo.getLinePointer (y);

            // The lower mask is the higher one's complement, sampled the same way.
            for (int x = 0; x < bounds.getWidth(); ++x)
            {
                const int first = d.maskColumns[(size_t)x * 2];
                const int wx = d.maskColumns[(size_t)x * 2 + 1];
                const int sum =
                    (int)d.maskRow[(size_t)first] * (256 - wx) + (int)d.maskRow[(size_t)first + 1] * wx;
                hiLine[x * hi.pixelStride] = (uint8_t)((sum + 32768) >> 16);
                loLine[x * lo.pixelStride] = (uint8_t)((255 * 65536 - sum + 32768) >> 16);
            }
        }

        d.maskGeneration = maskGeneration;
    }

    return higher ? &d.maskHi : &d.maskLo;
}

void QuibEditor::blit (juce::Graphics& g, const Sprite& sprite, float opacity) const
{
    if (!sprite.image.isValid() || opacity <= 0.0f)
        return;

    const float inverse = 1.0f / deviceArt.physicalScale;
    const auto place =
        juce::AffineTransform::translation ((float)sprite.origin.x, (float)sprite.origin.y).scaled (inverse);

    if (opacity < 1.0f)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setOpacity (opacity);
        g.drawImageTransformed (sprite.image, place);
        return;
    }

    g.drawImageTransformed (sprite.image, place);
}

juce::int64 QuibEditor::deviceArtBytes() const
{
    auto bytes = [] (const juce::Image& image) -> juce::int64
    {
        if (!image.isValid())
            return 0;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return (juce::int64)data.lineStride * image.getHeight();
    };

    const auto& d = deviceArt;
    juce::int64 total = bytes (d.background.image) + bytes (d.base.image) + bytes (d.maskLo.image) +
                        bytes (d.maskHi.image) + bytes (d.scratch);
    for (const auto& [piece, sprite] : d.sprites)
        total += bytes (sprite.image);
    for (const auto& [key, strip] : d.strips)
        total += bytes (strip.columns) + bytes (strip.squashed.image);
    return total;
}
