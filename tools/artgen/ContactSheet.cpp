/*
 * Rebuilds the editor's picture of each level from the art PNGs already on disk, stacking the
 * layers in paint order and posing the moving ones with transforms worked out from a Still.
 * Pictures loads and caches each piece per scale, and drawLayer places one piece in its layout
 * rectangle. renderLevel composes a whole level. renderDissolve blends two neighbouring levels
 * pixel by pixel through a threshold map, and renderKnobCrossing crops a strip of such dissolves
 * around the loose knob. writeContactSheet writes each still as its own PNG at scale 2, then tiles
 * the scale-1 stills and the crossing strip into one sheet.
 */
#include "ContactSheet.h"

#include "Manifests.h"
#include "Png.h"
#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace artgen
{
namespace
{
using P = juce::Point<float>;

// Loads the written pictures back, so the sheet shows exactly what ships.
struct Pictures
{
    // Pieces are searched for under this directory, first in art and then in common/art.
    juce::File root;
    // Keyed by piece name and scale, such as "hippo@2". A failed load is cached too, so a missing
    // file is looked for only once.
    std::map<juce::String, juce::Image> cache;

    juce::Image get (const juce::String& piece, int scale)
    {
        const auto key = piece + "@" + juce::String (scale);
        auto it = cache.find (key);
        if (it != cache.end())
            return it->second;
        auto file = root.getChildFile ("art").getChildFile (piece + "@" + juce::String (scale) + "x.png");
        if (!file.existsAsFile())
            file =
                root.getChildFile ("common/art").getChildFile (piece + "@" + juce::String (scale) + "x.png");
        auto image = juce::ImageFileFormat::loadFrom (file);
        cache[key] = image;
        return image;
    }
};

// What the editor would hand to painting, for one still.
struct Still
{
    // Level position, the same unit as renderDissolve's pair plus fade. fallenPose reads it to
    // decide whether the loose knob is shown.
    float statePos = 2.0f;
    float weight = 30.0f;
    int pumpFrame = 0;
    float glow = 0.0f;
    float blink = 0.0f;
    // A negative phase means the effect isn't running. Both the button and each puff are skipped
    // while their phase is below zero.
    float buttonPhase = -1.0f;
    float puffPhase[7] = {-1, -1, -1, -1, -1, -1, -1};
};

float squashFor (float w)
{
    // Maps weight 30 to no squash and 100 to 3 design pixels, linearly. For example, 65 gives 35 *
    // 3 / 70 = 1.5.
    return (w - 30.0f) * 3.0f / 70.0f;
}

juce::AffineTransform hippoTransform (float q)
{
    // Scales y about the seat line so the seat stays put and the hippo's top comes down by exactly
    // q. The point at top maps to s*top + (1-s)*seat = top + k*h = top + q. A height of one pixel
    // or less uses q itself, so there is no near-zero divide.
    const float seat = layout ("seatY").getY(), top = layout ("hippo").getY();
    const float h = seat - top;
    const float k = h > 1.0f ? q / h : q;
    const float s = 1.0f - k;
    return juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, s, (1.0f - s) * seat);
}

juce::AffineTransform puffTransform (int j, float phase, float& opacity)
{
    // The dust rectangle is drawn at rest, and this moves it from its source point.
    const P from = layoutPoint ("dustFrom" + juce::String (j));
    const auto r = layout ("dust" + juce::String (j));
    // The puff lasts 0.8 of phase. c runs from 0 to 1 across it.
    const float c = juce::jlimit (0.0f, 1.0f, phase / 0.8f);
    // Opacity fades in over the first 8% and then falls on a 1.3 power to zero at c = 1. Phase 0.4
    // gives c = 0.5 and an opacity of about 0.45.
    opacity = c < 0.08f ? c / 0.08f : std::pow (1.0f - (c - 0.08f) / 0.92f, 1.3f);
    P d = r.getCentre() - from;
    const float len = std::hypot (d.x, d.y);
    // A zero-length direction gives no drift, only growth.
    const P dir = len > 0.01f ? d / len : P();
    // The puff grows from 0.7 to 1.15 about the source point and drifts up to 6 pixels toward its
    // rectangle's centre.
    const float s = 0.7f + 0.45f * std::sqrt (c);
    return juce::AffineTransform::scale (s, s, from.x, from.y).translated (dir * (6.0f * c));
}

juce::AffineTransform buttonTransform (float p, float q, float& opacity)
{
    opacity = 0.0f;
    // Outside phase 0 to 0.6 the button is invisible. The identity transform returned then is
    // never drawn because opacity stays zero.
    if (p < 0.0f || p >= 0.6f)
        return {};
    const P c = layout ("button").getCentre();
    P from = layoutPoint ("buttonFrom");
    // The start point follows the hippo's squash, so the button leaves from where the squashed
    // hippo shows it.
    from.applyTransform (hippoTransform (q));
    const P to = layoutPoint ("buttonTo");
    P pos;
    float scale, angle;
    if (p < 0.35f)
    {
        const float k = p / 0.35f;
        pos = from + (to - from) * k;
        // The flight bulges above the straight line, highest at k = 0.5, where it is 72 * 0.25 =
        // 18 pixels.
        pos.y -= 72.0f * k * (1.0f - k);
        scale = 0.22f + 0.78f * k;
        // 3π, so one and a half turns while the button grows from 0.22 to full size.
        angle = 9.424778f * k;
        opacity = 1.0f;
    }
    else
    {
        // F reaches 1 at phase 0.6, where the early return takes over.
        const float F = (p - 0.35f) * 4.0f;
        const P d = to - from;
        const P u = d / juce::jmax (0.01f, std::hypot (d.x, d.y));
        // The button keeps flying in the direction it arrived, 150 pixels per unit of F. It starts
        // its spin from where the first part ended and fades out over the second half of F.
        pos = to + u * (150.0f * F);
        scale = 1.0f + 0.5f * F;
        angle = (2.0f * F + 3.0f) * 3.1415927f;
        opacity = F < 0.5f ? 1.0f : 1.0f - 2.0f * (F - 0.5f);
    }
    // Rotation and scale happen about the button rectangle's centre before it is moved to pos.
    return juce::AffineTransform::translation (-c.x, -c.y).rotated (angle).scaled (scale).translated (pos);
}

bool fallenPose (float position, juce::AffineTransform& t, float& shadow)
{
    shadow = 0.0f;
    const auto f = layout ("fallen");
    // Before position 4.5 the loose piece isn't drawn at all. The amp draws the knob in place
    // instead.
    if (position < 4.5f)
        return false;
    // u runs over d 0.3 to 0.55 (the drop to the touch point) and v over 0.55 to 0.8 (the tumble
    // to rest). From 4.5 up to 5.3 both are zero, so the piece sits unmoved where the knob was.
    const float d = position - 5.0f;
    const float u = juce::jlimit (0.0f, 1.0f, (d - 0.3f) * 4.0f);
    const float v = juce::jlimit (0.0f, 1.0f, (d - 0.55f) * 4.0f);
    const P c = f.getCentre(), touch = layoutPoint ("fallenTouch"), to = layoutPoint ("fallenTo");
    float x, y, sy;
    if (u < 1.0f)
    {
        x = c.x + (touch.x - c.x) * u;
        // x moves linearly but y quadratically, so the drop accelerates like a fall.
        y = c.y + (touch.y - c.y) * u * u;
        const float k = (u - 0.6f) / 0.39999998f;
        // From u = 0.6 the piece flattens on a smoothstep to half its height by the time it
        // touches.
        sy = k < 0.0f ? 1.0f : 1.0f - 0.5f * k * k * (3.0f - 2.0f * k);
    }
    else
    {
        // x eases out toward the rest point, while y adds a 7-pixel hop that peaks at v = 0.5.
        x = touch.x + (to.x - touch.x) * (1.0f - (1.0f - v) * (1.0f - v));
        y = touch.y + (to.y - touch.y) * v - 7.0f * std::sin (3.1415927f * v);
        sy = 0.5f;
        shadow = v * v;
    }
    // The piece tips to -1.2 radians during the fall and rolls back to -0.85 by the time it rests.
    const float angle = -1.2f * u + 0.35f * v;
    t = juce::AffineTransform::translation (-c.x, -c.y).rotated (angle).scaled (1.0f, sy).translated (x, y);
    return true;
}

void drawLayer (juce::Graphics& g, Pictures& pics, int scale, const juce::String& name,
                juce::AffineTransform t = {}, const juce::String& area = {}, float opacity = 1.0f)
{
    // This also catches the negative opacities that fading callers produce once their fade is
    // over.
    if (opacity <= 0.0f)
        return;
    const auto image = pics.get (name, scale);
    if (!image.isValid())
        return;
    // area names the layout rectangle to stretch into, and it defaults to the piece's own name.
    // The transform applies in design coordinates, inside renderLevel's scale.
    const auto r = layout (area.isEmpty() ? name : area);
    juce::Graphics::ScopedSaveState s (g);
    g.addTransform (t);
    g.setOpacity (opacity);
    g.drawImage (image, r, juce::RectanglePlacement::stretchToFit);
}

// One level, whole: the layers in the editor's paint order.
juce::Image renderLevel (Pictures& pics, int scale, int levelIndex, const Still& st)
{
    const int w = levels[levelIndex];
    juce::Image image (juce::Image::ARGB, designWidth * scale, designHeight * scale, true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.addTransform (juce::AffineTransform::scale (float (scale)));
    drawLayer (g, pics, scale, "panel", {}, "content");
    // Weight 30 has no amp or face piece of its own, and only the other levels stack theirs over
    // the panel.
    if (w != 30)
        drawLayer (g, pics, scale, "amp" + juce::String (w), {}, "amp");
    // A pumping grille is a separate piece per frame, laid in the level's grille rectangle.
    if (st.pumpFrame > 0)
        drawLayer (g, pics, scale, "grille" + juce::String (w) + "_" + juce::String (st.pumpFrame), {},
                   "grille" + juce::String (w));
    juce::AffineTransform F;
    float shadow = 0.0f;
    if (fallenPose (st.statePos, F, shadow))
    {
        if (shadow > 0.0f)
        {
            const auto f = layout ("fallen");
            const P to = layoutPoint ("fallenTo");
            // The shadow ellipse takes its width from the piece's height and its height from its
            // width. It is centred a little right of and below the rest point and darkens as
            // shadow grows.
            const juce::Rectangle<float> e (to.x + 1.5f - 0.95f * f.getHeight() * 0.5f,
                                            to.y + 0.22f * f.getWidth() - 0.32f * f.getWidth() * 0.5f,
                                            0.95f * f.getHeight(), 0.32f * f.getWidth());
            const juce::Colour c (0xff1a1008);
            g.setGradientFill (juce::ColourGradient (c.withAlpha (0.55f * shadow), e.getCentreX(),
                                                     e.getCentreY(), c.withAlpha (0.0f), e.getRight(),
                                                     e.getCentreY(), true));
            g.fillEllipse (e);
        }
        drawLayer (g, pics, scale, "fallen", F);
    }
    const float squash = squashFor (st.weight);
    const auto H = hippoTransform (squash);
    drawLayer (g, pics, scale, "hippo", H);
    if (w != 30)
        drawLayer (g, pics, scale, "face" + juce::String (w), H, "face");
    // The blink is clipped to the top fraction of each eye, moved with the hippo. For example,
    // blink 0.6 shows the upper 60% of the blink picture.
    if (st.blink > 0.0f && w <= 30)
    {
        juce::Graphics::ScopedSaveState s (g);
        juce::Path clip;
        for (auto eye : {"eyeLeft", "eyeRight"})
        {
            const auto r = layout (eye);
            clip.addRectangle (r.getX(), r.getY(), r.getWidth(), juce::jmax (0.0f, r.getHeight() * st.blink));
        }
        clip.applyTransform (H);
        g.reduceClipRegion (clip);
        drawLayer (g, pics, scale, "blink", H);
    }
    if (st.buttonPhase >= 0.0f)
    {
        drawLayer (g, pics, scale, "buttonGone", H);
        // The spark is gone after phase 0.2 and the streaks after 0.3.
        drawLayer (g, pics, scale, "spark", H, {}, 1.0f - st.buttonPhase / 0.2f);
        drawLayer (g, pics, scale, "streaks", {}, {}, 1.0f - st.buttonPhase / 0.3f);
    }
    drawLayer (g, pics, scale, "wobbleL");
    drawLayer (g, pics, scale, "wobbleR");
    for (int j = 0; j < 7; ++j)
    {
        if (st.puffPhase[j] < 0.0f)
            continue;
        float a = 0.0f;
        const auto X = puffTransform (j, st.puffPhase[j], a);
        drawLayer (g, pics, scale, "dust" + juce::String (j), X, {}, a);
    }
    if (st.buttonPhase >= 0.0f)
    {
        float a = 0.0f;
        const auto X = buttonTransform (st.buttonPhase, squash, a);
        drawLayer (g, pics, scale, "button", X, {}, a);
    }
    drawLayer (g, pics, scale, "lamp");
    if (st.glow > 0.0f)
    {
        drawLayer (g, pics, scale, "lampLit", {}, {}, st.glow);
        drawLayer (g, pics, scale, "lampRays", {}, {}, st.glow);
    }
    drawLayer (g, pics, scale, "tape");
    drawLayer (g, pics, scale, "badge");
    drawLayer (g, pics, scale, "knobBody");
    const P pivot = layoutPoint ("knobPivot");
    // The knob turns 2.7 degrees per unit of weight above 30, converted to radians. Weight 65
    // gives 94.5 degrees.
    const float turn = ((st.weight - 30.0f) * 270.0f / 100.0f) * 0.017453292f;
    drawLayer (g, pics, scale, "knob", juce::AffineTransform::rotation (turn, pivot.x, pivot.y));
    drawLayer (g, pics, scale, "logo");
    return image;
}

// The dissolve between two neighbouring levels at fade position t, through the pair's order map. Both
// levels are drawn at the level position the editor would be at, so that the loose knob shows exactly
// when the editor draws it.
juce::Image renderDissolve (Pictures& pics, int scale, int pair, float t)
{
    Still lo, hi;
    // Both levels are drawn at the same position and interpolated weight. For levels 47 and 65 at
    // t = 0.5, that weight is 56.
    lo.statePos = hi.statePos = float (pair) + t;
    const float weight = float (levels[pair]) + (float (levels[pair + 1]) - float (levels[pair])) * t;
    lo.weight = hi.weight = weight;
    auto a = renderLevel (pics, scale, pair, lo);
    auto b = renderLevel (pics, scale, pair + 1, hi);
    const auto order =
        pics.get ("order" + juce::String (levels[pair]) + "_" + juce::String (levels[pair + 1]), 1);
    const juce::Image::BitmapData map (order, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData da (a, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    // The ramp overshoots both ends, from -10.2 at t = 0 to 265.2 at t = 1. So t = 0 leaves every
    // pixel as level a and t = 1 turns every pixel to b.
    const float level = (t * 1.08f - 0.04f) * 255.0f;
    for (int y = 0; y < da.height; ++y)
    {
        for (int x = 0; x < da.width; ++x)
        {
            // The map's red channel is each pixel's threshold. It is sampled nearest-neighbour, so
            // it can have a size other than the render.
            const float thr =
                float (map.getPixelColour (x * map.width / da.width, y * map.height / da.height).getRed());
            // A pixel crosses over within about 16 units of level above its threshold. With
            // threshold 128 at t = 0.5, level is 127.5, so v is clamped to 0 and the pixel is
            // still a.
            const int v = juce::jlimit (0, 255, juce::roundToInt ((level - thr) * 16.0f));
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
            da.setPixelColour (x, y, ca.interpolatedWith (cb, float (v) / 255.0f));
        }
    }
    return a;
}

// The loose knob through the crossing from 65 to 82, going up: the amp around the knob at each level
// position, enlarged. The knob is in the amp until the middle of the dissolve, then the loose piece
// takes its place; one of them shows in every cell.
juce::Image renderKnobCrossing (Pictures& pics)
{
    constexpr int scale = 2, zoom = 2, label = 18;
    const juce::Rectangle<float> around (56.0f, 218.0f, 72.0f, 66.0f);
    // These positions bracket 4.5, where fallenPose starts drawing the loose piece.
    const float positions[] = {4.0f, 4.2f, 4.35f, 4.45f, 4.49f, 4.5f, 4.55f, 4.7f, 5.0f, 5.3f};
    const int cellW = int (around.getWidth()) * scale * zoom, cellH = int (around.getHeight()) * scale * zoom;
    const int count = int (std::size (positions));

    juce::Image strip (juce::Image::RGB, count * (cellW + 4) + 4, cellH + label + 8, true,
                       juce::SoftwareImageType());
    juce::Graphics g (strip);
    g.fillAll (juce::Colour (0xff111010));

    for (int i = 0; i < count; ++i)
    {
        const float position = positions[i];
        // Positions of 5 and above stay on pair 5, with the remainder as the fade.
        const int pair = std::min (5, int (std::floor (position)));
        const auto scene = renderDissolve (pics, scale, pair, position - float (pair));
        const auto crop = scene.getClippedImage ((around * float (scale)).getSmallestIntegerContainer());
        const int x = 4 + i * (cellW + 4);
        g.setColour (juce::Colour (0xffd8cfc0));
        g.setFont (14.0f);
        g.drawText ("at " + juce::String (position, 2), x, 2, cellW, label - 2,
                    juce::Justification::centredLeft);
        // Low quality keeps the 2x zoom blocky, so single pixels stay visible.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (crop, {float (x), float (label + 4), float (cellW), float (cellH)});
    }
    return strip;
}

} // namespace

bool writeContactSheet (const juce::File& root, const juce::File& dir)
{
    // False here means nothing was written. Past this point, only the sheet's own write decides
    // the result.
    if (!dir.createDirectory())
        return false;
    Pictures pics{root, {}};

    std::vector<std::pair<juce::String, juce::Image>> cells;
    for (int i = 0; i < 7; ++i)
    {
        Still st;
        st.statePos = float (i);
        st.weight = float (levels[i]);
        // Each still is rendered twice: at scale 1 for the sheet cell and at scale 2 for its own
        // file.
        cells.push_back ({"weight " + juce::String (levels[i]), renderLevel (pics, 1, i, st)});
        writePng (dir.getChildFile ("level" + juce::String (levels[i]) + ".png"),
                  renderLevel (pics, 2, i, st), PngFormat::rgba);
    }

    // Everything that moves, caught at once: a hit at level 65.
    {
        Still st;
        st.statePos = 4.0f;
        st.weight = 65.0f;
        st.pumpFrame = 3;
        st.glow = 0.8f;
        st.buttonPhase = 0.16f;
        st.puffPhase[1] = 0.2f;
        st.puffPhase[2] = 0.12f;
        st.puffPhase[5] = 0.3f;
        st.puffPhase[6] = 0.1f;
        cells.push_back ({"a hit at 65: pump, glow, puffs, button", renderLevel (pics, 1, 4, st)});
        writePng (dir.getChildFile ("action.png"), renderLevel (pics, 2, 4, st), PngFormat::rgba);
        Still b;
        b.blink = 0.6f;
        b.pumpFrame = 4;
        b.puffPhase[0] = 0.25f;
        b.puffPhase[3] = 0.2f;
        b.puffPhase[4] = 0.15f;
        b.buttonPhase = 0.45f;
        cells.push_back ({"30: blink, frame 4, puffs 0 3 4", renderLevel (pics, 1, 2, b)});
        writePng (dir.getChildFile ("action30.png"), renderLevel (pics, 2, 2, b), PngFormat::rgba);
    }

    for (int pair = 0; pair < 6; ++pair)
    {
        cells.push_back (
            {"dissolve " + juce::String (levels[pair]) + " to " + juce::String (levels[pair + 1]),
             renderDissolve (pics, 1, pair, 0.5f)});
        writePng (dir.getChildFile ("dissolve" + juce::String (levels[pair]) + ".png"),
                  renderDissolve (pics, 2, pair, 0.5f), PngFormat::rgba);
    }

    const auto crossing = renderKnobCrossing (pics);
    writePng (dir.getChildFile ("crossing65_82.png"), crossing, PngFormat::rgb);

    const int columns = 4, label = 22;
    // Rounds up, so a partial last row still gets its space.
    const int rows = (int (cells.size()) + columns - 1) / columns;
    const int gridHeight = rows * (designHeight + label + 8) + 8;
    // The sheet is as wide as the wider of the grid and the crossing strip. The strip sits below
    // the grid and its caption.
    juce::Image sheet (juce::Image::RGB, std::max (columns * (designWidth + 8) + 8, crossing.getWidth()),
                       gridHeight + label + crossing.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff111010));
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const int cx = 8 + int (i % columns) * (designWidth + 8);
        const int cy = 8 + int (i / columns) * (designHeight + label + 8);
        g.setColour (juce::Colour (0xffd8cfc0));
        g.setFont (15.0f);
        g.drawText (cells[i].first, cx, cy, designWidth, label - 4, juce::Justification::centredLeft);
        g.drawImageAt (cells[i].second, cx, cy + label);
    }
    g.setColour (juce::Colour (0xffd8cfc0));
    g.drawText ("the little knob from 65 to 82, by level position", 8, gridHeight, designWidth, label - 4,
                juce::Justification::centredLeft);
    g.drawImageAt (crossing, 0, gridHeight + label);
    return writePng (dir.getChildFile ("contact-sheet.png"), sheet, PngFormat::rgb);
}

} // namespace artgen
