#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace artgen
{

std::vector<uint8_t> makeOrderMap (int pair, int width, int height)
{
    // Pressure spreading from where the hippo sits: distance from the seat line, roughened by
    // noise so the front has fine organic edges, then ranked so every value 0..255 is used evenly.
    const float seatY = layoutPoint ("seatY").y;
    const float seatL = 110.0f, seatR = 410.0f;
    std::vector<float> field (size_t (width) * size_t (height));
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const float px = (float (x) + 0.5f) * float (designWidth) / float (width);
            const float py = (float (y) + 0.5f) * float (designHeight) / float (height);
            const float cx = juce::jlimit (seatL, seatR, px);
            const float d = std::hypot (px - cx, (py - seatY) * 1.2f);
            const float n = fbm (px / 38.0f, py / 38.0f, 100 + pair * 17, 5);
            const float fine = fbm (px / 7.0f, py / 7.0f, 300 + pair * 29, 3);
            field[size_t (y * width + x)] = d + 90.0f * n + 18.0f * fine;
        }
    }
    std::vector<int> order (field.size());
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(),
                      [&] (int a, int b) { return field[size_t (a)] < field[size_t (b)]; });
    std::vector<uint8_t> map (field.size());
    const double n = double (order.size());
    for (size_t rank = 0; rank < order.size(); ++rank)
        map[size_t (order[rank])] = uint8_t (std::min (255.0, std::floor (double (rank) * 256.0 / n)));
    return map;
}

} // namespace artgen
