/*
 * Holds the drawing helpers that the scene pieces share: cel shading, outlines, glows, smoothed
 * and tapered paths, and deterministic noise. The short shade overload derives the lit and deep
 * colours from the mid colour and passes them to the full form, which clips to the path and paints
 * stacked, offset copies of it. smoothClosed and smoothOpen both go through one spline builder,
 * and taperedStroke flattens its input into points before it builds a ribbon. hash01 feeds
 * valueNoise, which feeds fbm; all three depend only on their arguments, so the same coordinates
 * and seed give the same value.
 */
#include "Style.h"

#include <cmath>

namespace artgen
{

void shade (juce::Graphics& g, const juce::Path& p, juce::Colour mid, float depth, float lift, float drop)
{
    // With the default lift 0.35 and drop 0.4, the lit colour is mid brightened by 0.35 and the
    // deep colour is mid darkened by 0.4; depth passes through unchanged.
    shade (g, p, mid, mid.brighter (lift), mid.darker (drop), depth);
}

void shade (juce::Graphics& g, const juce::Path& p, juce::Colour mid, juce::Colour lit, juce::Colour deep,
            float depth)
{
    // An empty bounding box would leave nothing to paint, so returning here skips the saved state,
    // the clip and all the fills.
    if (p.getBounds().isEmpty())
        return;

    // The outer saved state keeps the clip to the path for both rims, and it restores the caller's
    // clip on return.
    juce::Graphics::ScopedSaveState outer (g);
    g.reduceClipRegion (p);

    // Dark rim: the body shifted toward the light in a few steps leaves a soft band on the far side.
    const auto toLight = [] (float k)
    { return juce::AffineTransform::translation (lightDir.x * k, lightDir.y * k); };
    // The whole shape is filled deep first; each later copy is shifted toward the light by a
    // smaller amount and is nearer to mid, so only a band on the lower-right side stays deep.
    g.setColour (deep);
    g.fillPath (p);
    constexpr int steps = 4;
    for (int i = 1; i <= steps; ++i)
    {
        // With depth 8, the shifts are 8, 6, 4 and 2 pixels, and the colours are 25, 50, 75 and
        // 100 percent of the way from deep to mid. The least-shifted copy is therefore pure mid
        // and covers the centre.
        const float k = depth * float (steps - i + 1) / float (steps);
        g.setColour (mix (deep, mid, float (i) / float (steps)));
        g.fillPath (p, toLight (k));
    }

    // Light rim on the near side, kept out of the dark band.
    juce::Graphics::ScopedSaveState inner (g);
    // Clipping to the path shifted toward the light by the full depth cuts off the lower-right
    // band, so the light rim can't paint over the dark rim.
    g.reduceClipRegion (p, toLight (depth));
    // The light band is 0.45 of depth wide. Lit is filled first, then a half-mix copy shifted away
    // from the light by half that width, then a mid copy shifted by the full width. This leaves
    // two soft steps along the upper-left edge; with depth 8, h is 3.6 and the shifts are 1.8 and
    // 3.6.
    const float h = depth * 0.45f;
    g.setColour (lit);
    g.fillPath (p);
    g.setColour (mix (lit, mid, 0.5f));
    g.fillPath (p, toLight (-h * 0.5f));
    g.setColour (mid);
    g.fillPath (p, toLight (-h));
}

void outline (juce::Graphics& g, const juce::Path& p, float width, juce::Colour c)
{
    // Curved joints and rounded caps keep corners and line ends soft.
    g.setColour (c);
    g.strokePath (p,
                  juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void glow (juce::Graphics& g, juce::Point<float> centre, float rx, float ry, juce::Colour c)
{
    // The vertical squash added below ends with this saved state, so the caller keeps its own
    // transform.
    juce::Graphics::ScopedSaveState s (g);
    // The radial gradient has radius rx: full colour at the centre, 55 percent of the colour's
    // alpha at 0.45 of the radius, and transparent at the edge. It is drawn as a circle, then
    // squashed vertically by ry/rx about the centre, so it fills an ellipse rx wide and ry tall.
    juce::ColourGradient grad (c, centre.x, centre.y, c.withAlpha (0.0f), centre.x + rx, centre.y, true);
    grad.addColour (0.45, c.withMultipliedAlpha (0.55f));
    g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, centre.x, centre.y));
    g.setGradientFill (grad);
    g.fillEllipse (centre.x - rx, centre.y - rx, rx * 2.0f, rx * 2.0f);
}

namespace
{
// Builds Catmull-Rom curves as cubics. Each segment from p1 to p2 takes its control points from
// the neighbours p0 and p3, scaled by tension/6, so tension 1 gives the usual curve and 0 gives
// straight lines. Fewer than two points give an empty path.
juce::Path smoothPath (const std::vector<juce::Point<float>>& pts, bool closed, float tension)
{
    juce::Path path;
    const int n = int (pts.size());
    if (n < 2)
        return path;
    auto at = [&] (int i)
    {
        // Closed curves wrap their indices, so the first and last points are each other's
        // neighbours; the double modulo turns -1 into n-1.
        if (closed)
            return pts[size_t ((i % n + n) % n)];
        // Open curves clamp their indices, so each end point serves as its own outer neighbour.
        return pts[size_t (juce::jlimit (0, n - 1, i))];
    };
    path.startNewSubPath (pts[0]);
    // A closed curve has one more segment, which runs from the last point back to the first.
    const int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; ++i)
    {
        const auto p0 = at (i - 1), p1 = at (i), p2 = at (i + 1), p3 = at (i + 2);
        const auto c1 = p1 + (p2 - p0) * (tension / 6.0f);
        const auto c2 = p2 - (p3 - p1) * (tension / 6.0f);
        path.cubicTo (c1, c2, p2);
    }
    if (closed)
        path.closeSubPath();
    return path;
}
} // namespace

juce::Path smoothClosed (const std::vector<juce::Point<float>>& pts, float tension)
{
    return smoothPath (pts, true, tension);
}

juce::Path smoothOpen (const std::vector<juce::Point<float>>& pts, float tension)
{
    return smoothPath (pts, false, tension);
}

juce::Path ellipse (juce::Point<float> c, float rx, float ry)
{
    juce::Path p;
    p.addEllipse (c.x - rx, c.y - ry, rx * 2.0f, ry * 2.0f);
    return p;
}

juce::Path roundedRect (juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

juce::Path taperedStroke (const juce::Path& centreLine, float width)
{
    // Sample the line and build a ribbon whose half-width follows sin(pi t).
    juce::PathFlatteningIterator it (centreLine, {}, 0.05f);
    // Collects the flattened polyline at a tolerance of 0.05 pixels: the start of the first piece,
    // then the end of each piece.
    std::vector<juce::Point<float>> pts;
    bool first = true;
    while (it.next())
    {
        if (first)
            pts.push_back ({it.x1, it.y1});
        first = false;
        pts.push_back ({it.x2, it.y2});
    }
    juce::Path out;
    const int n = int (pts.size());
    if (n < 2)
        return out;
    // The cumulative arc length at each point gives t from 0 to 1 along the line. The floor on
    // total avoids dividing by zero for a line with no length.
    std::vector<float> along (size_t (n), 0.0f);
    for (int i = 1; i < n; ++i)
        along[size_t (i)] = along[size_t (i - 1)] + pts[size_t (i)].getDistanceFrom (pts[size_t (i - 1)]);
    const float total = juce::jmax (0.001f, along.back());
    std::vector<juce::Point<float>> left, right;
    for (int i = 0; i < n; ++i)
    {
        // The normal comes from the points on either side, and is one-sided at the ends. The tiny
        // floor on len keeps repeated points from dividing by zero.
        const auto a = pts[size_t (juce::jmax (0, i - 1))], b = pts[size_t (juce::jmin (n - 1, i + 1))];
        auto d = b - a;
        const float len = juce::jmax (0.0001f, std::hypot (d.x, d.y));
        const juce::Point<float> nrm (-d.y / len, d.x / len);
        const float t = along[size_t (i)] / total;
        // The half-width runs from a quarter of width/2 at the ends to the full width/2 at the
        // middle. With width 4, it is 0.5 at t = 0 and t = 1, and 2 at t = 0.5.
        const float w = width * 0.5f * (0.25f + 0.75f * std::sin (juce::MathConstants<float>::pi * t));
        left.push_back (pts[size_t (i)] + nrm * w);
        right.push_back (pts[size_t (i)] - nrm * w);
    }
    // The outline runs out along the left edge and back along the right, so it closes into one
    // filled ribbon.
    out.startNewSubPath (left[0]);
    for (size_t i = 1; i < left.size(); ++i)
        out.lineTo (left[i]);
    for (size_t i = right.size(); i-- > 0;)
        out.lineTo (right[i]);
    out.closeSubPath();
    return out;
}

float hash01 (int x, int y, int seed)
{
    // Unsigned arithmetic wraps modulo 2^32, so any inputs, negative ones included, give a defined
    // hash.
    uint32_t h = uint32_t (x) * 374761393u + uint32_t (y) * 668265263u + uint32_t (seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits fit exactly in a float's mantissa, so the result spans 0 to 1 inclusive
    // without rounding.
    return float (h & 0xffffffu) / float (0xffffff);
}

float valueNoise (float x, float y, int seed)
{
    // Using floor rather than truncation keeps negative coordinates in the correct cell: x = -0.3
    // falls in cell -1 with tx = 0.7.
    const float fx = std::floor (x), fy = std::floor (y);
    const int ix = int (fx), iy = int (fy);
    float tx = x - fx, ty = y - fy;
    // The smoothstep 3t^2 - 2t^3 has zero slope at 0 and 1, which hides the cell edges; t = 0.5
    // stays 0.5.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float a = hash01 (ix, iy, seed), b = hash01 (ix + 1, iy, seed);
    const float c = hash01 (ix, iy + 1, seed), d = hash01 (ix + 1, iy + 1, seed);
    // Bilinear blend of the four corner hashes, first along x and then along y, so the result
    // stays between the smallest and largest corner value.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float fbm (float x, float y, int seed, int octaves)
{
    // Sums octaves at halving amplitude with a frequency step of 2.03, each octave on its own seed
    // offset. Dividing by the sum of the amplitudes keeps the result in 0..1; with 3 octaves, the
    // weights 0.5, 0.25 and 0.125 divide by 0.875.
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o)
    {
        sum += amp * valueNoise (x, y, seed + o * 131);
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

} // namespace artgen
