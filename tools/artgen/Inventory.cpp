/*
 * Builds the full list of artwork pictures as Piece records, each holding its pixel sizes at
 * scales 1 to 3, the design rectangle it covers and a drawing callback. renderPiece later maps
 * that rectangle onto one scale's pixels and runs the callback, and fileName names the result. The
 * helpers sizes and piece fill the repeated parts, looking each design rectangle up through
 * layout. Order-map pieces carry no drawing and are marked by orderPair instead, so the caller
 * must treat them separately.
 */
#include "Inventory.h"

#include "Scene.h"

namespace artgen
{
namespace
{

using Sizes = std::array<juce::Point<int>, 4>;

// Slot 0 stays (0, 0) so that size[scale] can be indexed directly with scale 1, 2 or 3.
Sizes sizes (int w1, int h1, int w2, int h2, int w3, int h3)
{
    return {juce::Point<int>(), {w1, h1}, {w2, h2}, {w3, h3}};
}

// Several pieces can share one layout rectangle by passing area, as the amp levels and grille
// frames do; without it the piece's own name is looked up.
Piece piece (const juce::String& name, Sizes s, std::function<void (juce::Graphics&)> draw,
             const juce::String& area = {})
{
    Piece p;
    p.name = name;
    p.folder = "art";
    p.size = s;
    p.area = layout (area.isEmpty() ? name : area);
    p.draw = std::move (draw);
    return p;
}

} // namespace

std::vector<Piece> inventory()
{
    std::vector<Piece> v;

    const Sizes ampSize = sizes (443, 211, 887, 422, 1330, 633);
    const Sizes faceSize = sizes (150, 166, 299, 332, 449, 498);
    // Each lambda captures w by value, so every callback draws its own level while all amps share
    // the "amp" rectangle and all faces the "face" one.
    for (int w : levels)
    {
        if (w == 30)
            continue; // the level-30 amp lives in the panel, the level-30 face in the hippo
        v.push_back (piece (
            "amp" + juce::String (w), ampSize, [w] (juce::Graphics& g) { drawAmp (g, w); }, "amp"));
        v.push_back (piece (
            "face" + juce::String (w), faceSize, [w] (juce::Graphics& g) { drawFace (g, w); }, "face"));
    }

    const std::pair<int, Sizes> grilleSizes[] = {
        {0, sizes (136, 93, 272, 187, 409, 280)},    {15, sizes (146, 104, 292, 208, 438, 313)},
        {30, sizes (144, 107, 288, 214, 432, 321)},  {47, sizes (150, 108, 299, 217, 449, 325)},
        {65, sizes (151, 107, 303, 213, 454, 320)},  {82, sizes (154, 115, 309, 231, 463, 346)},
        {100, sizes (153, 112, 306, 224, 460, 336)},
    };
    // Every grille level yields four frames, e.g. "grille15_3" drawn by drawGrille (g, 15, 3), all
    // sharing the rectangle "grille15"; the init-capture w = w is needed because a structured
    // binding cannot be captured directly in C++17.
    for (const auto& [w, s] : grilleSizes)
        for (int frame = 1; frame <= 4; ++frame)
            v.push_back (piece (
                "grille" + juce::String (w) + "_" + juce::String (frame), s,
                [w = w, frame] (juce::Graphics& g) { drawGrille (g, w, frame); },
                "grille" + juce::String (w)));

    v.push_back (piece ("badge", sizes (44, 25, 88, 50, 132, 75), drawBadge));
    v.push_back (piece ("blink", sizes (81, 46, 161, 91, 242, 137), drawBlink));
    v.push_back (piece ("button", sizes (37, 37, 75, 75, 112, 112), drawButton));
    v.push_back (piece ("buttonGone", sizes (19, 19, 38, 38, 57, 57), drawButtonGone));

    const Sizes dustSizes[] = {
        sizes (63, 81, 125, 161, 188, 242),   sizes (73, 112, 146, 225, 219, 337),
        sizes (99, 42, 198, 83, 298, 125),    sizes (52, 61, 104, 121, 156, 182),
        sizes (43, 19, 86, 39, 129, 58),      sizes (137, 72, 274, 144, 411, 215),
        sizes (125, 107, 251, 215, 376, 322),
    };
    // j both picks the size entry and is passed to drawDust; the bound matches the seven entries
    // of dustSizes.
    for (int j = 0; j < 7; ++j)
        v.push_back (
            piece ("dust" + juce::String (j), dustSizes[j], [j] (juce::Graphics& g) { drawDust (g, j); }));

    v.push_back (piece ("fallen", sizes (23, 32, 46, 65, 68, 97), drawFallen));
    v.push_back (piece ("hippo", sizes (416, 209, 833, 418, 1249, 626), drawHippo));
    v.push_back (piece ("knob", sizes (40, 40, 80, 80, 119, 119), drawKnobCap));
    v.push_back (piece ("knobBody", sizes (61, 59, 121, 118, 182, 177), drawKnobBody));
    v.push_back (piece ("lamp", sizes (22, 22, 43, 43, 65, 65), drawLamp));
    v.push_back (piece ("lampLit", sizes (20, 20, 40, 40, 60, 60), drawLampLit));
    v.push_back (piece ("lampRays", sizes (48, 49, 96, 97, 145, 146), drawLampRays));

    auto panel = piece ("panel", sizes (560, 418, 1120, 837, 1680, 1255), drawPanel, "content");
    // The panel is written without an alpha channel.
    panel.format = PngFormat::rgb;
    v.push_back (panel);

    v.push_back (piece ("spark", sizes (44, 51, 88, 103, 132, 154), drawSpark));
    v.push_back (piece ("streaks", sizes (90, 105, 179, 209, 269, 314), drawStreaks));
    v.push_back (piece ("tape", sizes (74, 36, 147, 71, 221, 107), drawTape));
    v.push_back (piece ("wobbleL", sizes (19, 53, 37, 107, 56, 160), drawTail));
    v.push_back (piece ("wobbleR", sizes (16, 29, 32, 58, 47, 87), drawFoot));

    // Six grey order maps between consecutive entries of levels, e.g. i = 0 gives
    // "order<levels[0]>_<levels[1]>". Only scale 1 has a size, the whole design canvas, so one
    // file is written per map; draw stays empty and orderPair tells the caller to use makeOrderMap
    // instead of renderPiece.
    for (int i = 0; i < 6; ++i)
    {
        Piece p;
        p.name = "order" + juce::String (levels[i]) + "_" + juce::String (levels[i + 1]);
        p.folder = "art";
        p.format = PngFormat::grey;
        p.size = {juce::Point<int>(), {designWidth, designHeight}, {}, {}};
        p.area = {0.0f, 0.0f, float (designWidth), float (designHeight)};
        p.orderPair = i;
        v.push_back (p);
    }

    // Only the logo goes under common/art; every other piece stays in art.
    auto logo = piece ("logo", sizes (44, 44, 88, 88, 132, 132), drawLogo);
    logo.folder = "common/art";
    v.push_back (logo);

    return v;
}

// Translating by the area's origin and then scaling by pixels over area size maps the area exactly
// onto the image: an area 100 wide at x = 50 rendered 200 px wide puts x = 75 at pixel 50. The
// clip keeps the drawing to the area plus one unit of margin. scale must have a non-zero size, and
// order-map pieces, whose draw is empty, are not rendered here.
juce::Image renderPiece (const Piece& piece, int scale)
{
    const auto px = piece.size[size_t (scale)];
    juce::Image image (juce::Image::ARGB, px.x, px.y, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.addTransform (
        juce::AffineTransform::translation (-piece.area.getX(), -piece.area.getY())
            .scaled (float (px.x) / piece.area.getWidth(), float (px.y) / piece.area.getHeight()));
    g.reduceClipRegion (piece.area.getSmallestIntegerContainer().expanded (1));
    piece.draw (g);
    return image;
}

juce::String fileName (const Piece& piece, int scale)
{
    return piece.name + "@" + juce::String (scale) + "x.png";
}

} // namespace artgen
