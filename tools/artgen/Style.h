#pragma once

#include <juce_graphics/juce_graphics.h>

// The scene's one palette, one light and one line. Colours sit around the kit palette: warm
// near-blacks for the room, the cream of its text colour for trims and the orange family of its
// accent for the warm pieces.
namespace artgen
{
namespace palette
{
const juce::Colour ink{0xff1b120d};     // every outline
const juce::Colour inkSoft{0xff3a2a20}; // inner detail lines
const juce::Colour cream{0xfff2e9dc};   // the kit's text colour
const juce::Colour creamDim{0xffcbbfa9};
const juce::Colour accent{0xffff7a3d};
const juce::Colour accentSoft{0xff8a4a2a};
const juce::Colour warn{0xffffc857};

const juce::Colour wall{0xff2c231e};
const juce::Colour wallDeep{0xff1f1915};
const juce::Colour floorWood{0xff3b2a1f};
const juce::Colour floorDeep{0xff241912};

const juce::Colour tolex{0xff2b2623};
const juce::Colour tolexLit{0xff4a423b};
const juce::Colour tolexDeep{0xff171412};
const juce::Colour chrome{0xffcfc8bd};
const juce::Colour chromeDeep{0xff6f675e};
const juce::Colour brass{0xffd9a648};
const juce::Colour brassDeep{0xff8a5a22};
const juce::Colour cloth{0xff6e3322};
const juce::Colour clothLit{0xff9a4e32};

const juce::Colour hide{0xff96818a}; // hippo skin: a warm mauve grey
const juce::Colour hideLit{0xffc2aeb2};
const juce::Colour hideDeep{0xff614c58};
const juce::Colour snout{0xffc9968f};
const juce::Colour mouth{0xff5a2424};
// The waistcoat: a deep teal tweed, the one cool note against the accent's orange.
const juce::Colour vest{0xff2f6461};
const juce::Colour vestLit{0xff4e8f86};
const juce::Colour vestDeep{0xff1b3b3b};

const juce::Colour dust{0xffc2ad92};
} // namespace palette

// Width of every outline, in design pixels.
constexpr float lineWidth = 1.6f;

// The light comes from the upper left.
const juce::Point<float> lightDir{-0.7071f, -0.7071f};

// Cel shading lit from the upper left: a bright rim where the surface faces the light, a dark
// rim where it turns away, soft steps between. `depth` is the width of the dark rim.
void shade (juce::Graphics& g, const juce::Path& p, juce::Colour mid, float depth, float lift = 0.35f,
            float drop = 0.4f);
void shade (juce::Graphics& g, const juce::Path& p, juce::Colour mid, juce::Colour lit, juce::Colour deep,
            float depth);

void outline (juce::Graphics& g, const juce::Path& p, float width = lineWidth, juce::Colour c = palette::ink);

// A soft radial glow, for light and shadow pools.
void glow (juce::Graphics& g, juce::Point<float> centre, float rx, float ry, juce::Colour c);

// A path through the points with smooth curves (Catmull-Rom turned into cubic Béziers).
juce::Path smoothClosed (const std::vector<juce::Point<float>>& pts, float tension = 1.0f);
juce::Path smoothOpen (const std::vector<juce::Point<float>>& pts, float tension = 1.0f);

juce::Path ellipse (juce::Point<float> c, float rx, float ry);
juce::Path roundedRect (juce::Rectangle<float> r, float corner);

// A hand-drawn stroke: thicker in the middle, tapering at both ends.
juce::Path taperedStroke (const juce::Path& centreLine, float width);

// Mixing helper: a at t = 0, b at t = 1.
inline juce::Colour mix (juce::Colour a, juce::Colour b, float t)
{
    return a.interpolatedWith (b, juce::jlimit (0.0f, 1.0f, t));
}

// Deterministic hash noise in 0..1, for textures and order maps.
float hash01 (int x, int y, int seed);
float valueNoise (float x, float y, int seed);
float fbm (float x, float y, int seed, int octaves);

} // namespace artgen
