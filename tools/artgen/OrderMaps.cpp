#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace artgen
{
namespace
{
using P = juce::Point<float>;

float segmentDistance (P p, P a, P b)
{
    const P ab = b - a;
    const float t =
        juce::jlimit (0.0f, 1.0f, ((p - a).x * ab.x + (p - a).y * ab.y) / (ab.x * ab.x + ab.y * ab.y));
    return p.getDistanceFrom (a + ab * t);
}

// Ridged noise: thin bright ridges, like cracks running through a material.
float ridged (float x, float y, int seed)
{
    return 1.0f - std::abs (2.0f * fbm (x, y, seed, 4) - 1.0f);
}

// Distance to the nearest of a few jittered cell centres, for fractured, shard-like fronts.
float cellular (float x, float y, int seed)
{
    const int ix = int (std::floor (x)), iy = int (std::floor (y));
    float best = 9.0f;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const float cx = float (ix + dx) + hash01 (ix + dx, iy + dy, seed);
            const float cy = float (iy + dy) + hash01 (ix + dx, iy + dy, seed + 1);
            best = std::min (best, std::hypot (x - cx, y - cy));
        }
    return best;
}

// Ranks the field inside one region so its pixels use every threshold 0..255 evenly.
void rankInto (const std::vector<float>& field, const std::vector<int>& region, std::vector<uint8_t>& map)
{
    std::vector<int> order = region;
    std::stable_sort (order.begin(), order.end(),
                      [&] (int a, int b) { return field[size_t (a)] < field[size_t (b)]; });
    const double n = double (order.size());
    for (size_t rank = 0; rank < order.size(); ++rank)
        map[size_t (order[rank])] = uint8_t (std::min (255.0, std::floor (double (rank) * 256.0 / n)));
}

// The pair whose higher level has lost the little knob: the editor draws the loose piece over the amp
// from the middle of this dissolve on.
constexpr int knobLossPair = 4;

// Keeps the knob's pixels at the lower level until the middle of the fade, when the loose piece is
// drawn over them, so the bare shaft never shows before the piece does. The hold eases off over a few
// pixels around the knob, and the dissolve flows round it.
void holdLooseKnob (std::vector<uint8_t>& map, int width, int height)
{
    const P centre = looseKnobCentre();
    // The knob's cap and pointer lie within this distance of the line from the cap's middle up to the
    // pointer's tip, outline included.
    const P capMiddle (centre.x, centre.y + 4.5f), tip (centre.x, centre.y - 12.0f);
    constexpr float reach = 11.0f, easing = 7.0f;
    // The editor turns a pixel once the fade's level passes its threshold; the level is 127.5 at the
    // fade's middle, so 128 holds a pixel until then.
    constexpr float middle = 128.0f;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const P p ((float (x) + 0.5f) * float (designWidth) / float (width),
                       (float (y) + 0.5f) * float (designHeight) / float (height));
            const float outside = segmentDistance (p, capMiddle, tip) - reach;
            const float hold = middle * juce::jlimit (0.0f, 1.0f, 1.0f - outside / easing);
            auto& threshold = map[size_t (y * width + x)];
            threshold = uint8_t (std::max (float (threshold), std::ceil (hold)));
        }
}

} // namespace

std::vector<uint8_t> makeOrderMap (int pair, int width, int height)
{
    // Every dissolve is pressure spreading out from where the hippo sits; each pair has its own
    // texture of front. The face (above the seat) and the amp (below it) are ranked apart, so that
    // both run through the whole fade: the face from the brow outward, the amp from the seat down.
    const float seatY = layoutPoint ("seatY").y;
    const P seatA (120.0f, seatY), seatB (400.0f, seatY);
    const P brow (430.0f, 34.0f);
    const int seed = 1000 + pair * 97;

    std::vector<float> field (size_t (width) * size_t (height));
    std::vector<int> upper, lower;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const float px = (float (x) + 0.5f) * float (designWidth) / float (width);
            const float py = (float (y) + 0.5f) * float (designHeight) / float (height);
            const P p (px, py);
            const bool face = py < seatY;
            float d = face ? p.getDistanceFrom (brow) : segmentDistance (p, seatA, seatB);
            float f = 0.0f;
            switch (pair)
            {
            case 0: // a soft swell with rounded lobes
                f = d + 70.0f * fbm (px / 60.0f, py / 60.0f, seed, 4) +
                    8.0f * fbm (px / 6.0f, py / 6.0f, seed + 5, 2);
                break;
            case 1: // ripples running out in rings
                f = d + 14.0f * std::sin (d / 7.0f) + 50.0f * fbm (px / 40.0f, py / 40.0f, seed, 4);
                break;
            case 2: // veins of strain racing ahead along cracks
                f = d - 60.0f * std::pow (ridged (px / 45.0f, py / 45.0f, seed), 3.0f) +
                    20.0f * fbm (px / 9.0f, py / 9.0f, seed + 3, 3);
                break;
            case 3: // pressure pushed downward, faster straight under the hippo
                f = (face ? d : d * 0.6f + std::abs (px - 260.0f) * 0.5f) +
                    60.0f * fbm (px / 30.0f, py / 30.0f, seed, 5);
                break;
            case 4: // fronts from the hippo's feet as well as its seat
            {
                const float feet =
                    std::min (p.getDistanceFrom ({140.0f, seatY}), p.getDistanceFrom ({428.0f, seatY}));
                f = (face ? d : std::min (d * 1.4f, feet)) + 55.0f * fbm (px / 25.0f, py / 25.0f, seed, 5);
                break;
            }
            default: // shattering into shards
                f = d * 0.8f + 90.0f * cellular (px / 26.0f, py / 26.0f, seed) +
                    25.0f * fbm (px / 8.0f, py / 8.0f, seed + 7, 3);
                break;
            }
            field[size_t (y * width + x)] = f;
            (face ? upper : lower).push_back (y * width + x);
        }
    }
    std::vector<uint8_t> map (field.size());
    rankInto (field, upper, map);
    rankInto (field, lower, map);

    if (pair == knobLossPair)
        holdLooseKnob (map, width, height);
    return map;
}

} // namespace artgen
