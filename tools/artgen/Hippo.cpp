/*
 * Paints a cartoon hippo in a waistcoat, lying along a flat base line near y ≈ 210, together with
 * separate pieces: a face at several strain levels, a blink, a tail, a foot, a loose button, the
 * empty button place, a spark and speed streaks. Every piece is drawn in one fixed coordinate
 * space, so pieces painted separately line up with the full figure. The shape builders make a new
 * Path on each call, and the functions share only constants. The position of every waistcoat
 * button, the popped gap and the spark is tied to buttonAt and buttonLineY. Within each function,
 * later paint covers earlier paint, so the order of calls sets what lies in front.
 */
#include "Scene.h"

#include <cmath>

namespace artgen
{
namespace
{
using P = juce::Point<float>;
// Used as the base for the fold angles in drawVest and the star vertex angles in drawSpark.
constexpr float pi = juce::MathConstants<float>::pi;

// The hippo lounges on its side along the top of the amp, belly to the viewer, head up at the
// right. Its waistcoat buttons run along the belly; the last one, over the fullest part, pops.
const P buttonAt{190.0f, 123.6f};

// A straight line through buttonAt with slope -0.035, so it rises slightly toward the head. At x =
// 190 it gives exactly 123.6, and at x = 298 it gives 123.6 - 108 * 0.035 = 119.82.
float buttonLineY (float x)
{
    return 123.6f - (x - 190.0f) * 0.035f;
}

// Blends the hide colour toward a fixed colour by at most 45 %. For example, flush 0.72 at weight
// 82 gives a blend amount of 0.324, and flush 0 returns the blend at amount 0.
juce::Colour skinFor (float flush)
{
    return mix (palette::hide, juce::Colour (0xffb5767c), flush * 0.45f);
}

// Paints a group of shapes as one: every outline first, then every fill over them, so only the
// outline of the union remains.
void drawMerged (juce::Graphics& g, const std::vector<juce::Path>& parts, juce::Colour mid, juce::Colour lit,
                 juce::Colour deep, float depth)
{
    // The outlines are drawn at twice lineWidth before any fill. The fills then cover the inner
    // half of every stroke, and the strokes along seams between parts, so only a band around the
    // outside of the union stays visible.
    for (const auto& p : parts)
        outline (g, p, lineWidth * 2.0f);
    for (const auto& p : parts)
        shade (g, p, mid, lit, deep, depth);
}

// ---------------------------------------------------------------------------------------------
// Body

juce::Path bodyShape()
{
    // The long flat run of points near y = 209.6–209.8 is the base the hippo lies on. drawVest,
    // drawHippo and drawButtonGone each rebuild this shape, so changing it moves the clip of the
    // waistcoat as well.
    return smoothClosed ({{114.0f, 209.6f}, {99.0f, 200.0f},  {92.0f, 182.0f},  {91.0f, 158.0f},
                          {97.0f, 132.0f},  {111.0f, 106.0f}, {134.0f, 82.0f},  {164.0f, 63.0f},
                          {204.0f, 50.0f},  {250.0f, 43.0f},  {296.0f, 43.0f},  {334.0f, 50.0f},
                          {362.0f, 64.0f},  {378.0f, 100.0f}, {388.0f, 138.0f}, {402.0f, 164.0f},
                          {412.0f, 186.0f}, {412.0f, 203.0f}, {402.0f, 209.6f}, {300.0f, 209.8f},
                          {200.0f, 209.8f}},
                         0.95f);
}

// The upper hind leg folded over the rump, its foot resting on the amp.
juce::Path thighShape()
{
    // Drawn together with the body through drawMerged, so the part where the two overlap shows no
    // outline.
    return smoothClosed ({{100.0f, 150.0f},
                          {112.0f, 116.0f},
                          {142.0f, 98.0f},
                          {174.0f, 108.0f},
                          {186.0f, 140.0f},
                          {178.0f, 176.0f},
                          {160.0f, 198.0f},
                          {128.0f, 206.0f},
                          {106.0f, 190.0f}});
}

juce::Path hindFootShape()
{
    // Its lowest points sit at y = 209.6, the same base line as the body.
    return smoothClosed ({{110.0f, 190.0f},
                          {130.0f, 186.0f},
                          {150.0f, 192.0f},
                          {156.0f, 204.0f},
                          {150.0f, 209.6f},
                          {116.0f, 209.6f},
                          {106.0f, 202.0f}});
}

juce::Path frontLegShape()
{
    // Reaches out to x ≈ 433, past the body, where footShape takes over.
    return smoothClosed ({{376.0f, 142.0f},
                          {398.0f, 140.0f},
                          {414.0f, 164.0f},
                          {426.0f, 186.0f},
                          {433.0f, 198.0f},
                          {422.0f, 201.0f},
                          {410.0f, 194.0f},
                          {392.0f, 176.0f},
                          {380.0f, 160.0f}});
}

juce::Path footShape()
{
    // The foot runs down to y ≈ 219.6, below the base line the body rests on.
    return smoothClosed ({{421.5f, 196.0f},
                          {428.0f, 193.4f},
                          {434.4f, 196.5f},
                          {435.2f, 208.0f},
                          {434.6f, 217.4f},
                          {428.0f, 219.6f},
                          {421.2f, 217.6f},
                          {420.6f, 206.0f}});
}

juce::Path tailShape()
{
    // Lies left of the body, between x = 86 and 97. It is painted first in drawHippo, so the body
    // covers its root.
    return smoothClosed ({{97.2f, 166.0f},
                          {96.0f, 176.0f},
                          {91.0f, 190.0f},
                          {89.0f, 200.0f},
                          {86.0f, 199.0f},
                          {86.0f, 189.0f},
                          {91.0f, 174.0f},
                          {94.5f, 164.5f}});
}

juce::Path tuftShape()
{
    // Overlaps the lower end of the tail. It is drawn after the tail, so it covers the tail's tip.
    return smoothClosed ({{85.0f, 197.0f},
                          {90.5f, 198.5f},
                          {93.0f, 206.0f},
                          {91.5f, 214.0f},
                          {87.0f, 211.0f},
                          {84.0f, 215.0f},
                          {81.0f, 210.0f},
                          {80.5f, 204.0f}});
}

// Paints the tail and then the tuft over it. The two thin lines are drawn last, inside the tuft,
// as strands.
void drawTailAt (juce::Graphics& g)
{
    using namespace palette;
    auto t = tailShape();
    shade (g, t, hide, hideLit, hideDeep, 2.5f);
    outline (g, t, 1.3f);
    auto tuft = tuftShape();
    shade (g, tuft, hideDeep, hide, hideDeep.darker (0.4f), 2.0f);
    outline (g, tuft, 1.3f);
    g.setColour (ink.withAlpha (0.6f));
    g.drawLine (86.0f, 204.0f, 85.0f, 210.0f, 0.7f);
    g.drawLine (89.0f, 203.0f, 89.5f, 209.0f, 0.7f);
}

// Draws count nails with centres step apart, starting at x0. For drawFootAt the centres are 423.4,
// 427.7 and 432.0, each nail 3.6 wide, with a corner radius of 0.45 of the width.
void toenails (juce::Graphics& g, float x0, float y, float step, int count, float w, float h)
{
    using namespace palette;
    for (int k = 0; k < count; ++k)
    {
        auto nail = roundedRect ({x0 + step * float (k) - w * 0.5f, y, w, h}, w * 0.45f);
        shade (g, nail, creamDim, cream, creamDim.darker (0.35f), 1.0f);
        outline (g, nail, 0.8f);
    }
}

// The front foot, with three nails across its lower end.
void drawFootAt (juce::Graphics& g)
{
    using namespace palette;
    auto f = footShape();
    shade (g, f, hide, hideLit, hideDeep, 3.0f);
    outline (g, f, 1.4f);
    toenails (g, 423.4f, 213.6f, 4.3f, 3, 3.6f, 4.4f);
}

// The waistcoat, seen front-on but lying along the body: its fronts meet along the button line,
// the pointed hem toward the tail, the open V toward the chest.
juce::Path vestShape()
{
    // The point (176, 123.6) lies on the button line at buttonAt's height, where the two fronts
    // meet. The points at y = 30 and 222 reach past the body, and drawVest clips them away.
    return smoothClosed ({{190.0f, 30.0f},
                          {180.0f, 62.0f},
                          {166.0f, 94.0f},
                          {156.0f, 113.0f},
                          {176.0f, 123.6f},
                          {157.0f, 136.0f},
                          {167.0f, 160.0f},
                          {178.0f, 190.0f},
                          {184.0f, 222.0f},
                          {300.0f, 222.0f},
                          {364.0f, 196.0f},
                          {374.0f, 176.0f},
                          {320.0f, 122.0f},
                          {358.0f, 62.0f},
                          {350.0f, 30.0f}},
                         0.55f);
}

// The open V between the lapels, toward the chest.
juce::Path vestOpening()
{
    // Shares its end points (320, 122) and (374, 176) with the waistcoat outline, so the chest
    // fills exactly the notch cut into the cloth.
    return smoothClosed (
        {{320.0f, 122.0f}, {356.0f, 66.0f}, {380.0f, 90.0f}, {390.0f, 140.0f}, {374.0f, 176.0f}}, 0.6f);
}

// The shadow disc is offset by (0.8, 1.1). The outline is capped at r * 0.32, so a small button is
// not swamped by its own line. Bits 0 and 1 of k choose the signs of the four hole offsets: k = 0
// gives (-d, -d), 1 gives (+d, -d), 2 gives (-d, +d) and 3 gives (+d, +d). With r = 4.6 this puts
// the holes 1.38 from the centre, each with a radius of 0.644.
void drawButtonAt (juce::Graphics& g, P c, float r)
{
    using namespace palette;
    g.setColour (ink.withAlpha (0.35f));
    g.fillEllipse (c.x - r + 0.8f, c.y - r + 1.1f, 2.0f * r, 2.0f * r);
    auto b = ellipse (c, r, r);
    shade (g, b, brass, brass.brighter (0.45f), brassDeep, r * 0.7f);
    outline (g, b, juce::jmin (lineWidth, r * 0.32f));
    g.setColour (brassDeep.darker (0.3f));
    const float d = r * 0.3f, hr = r * 0.14f;
    for (int k = 0; k < 4; ++k)
        g.fillEllipse (c.x + ((k & 1) ? d : -d) - hr, c.y + ((k & 2) ? d : -d) - hr, 2.0f * hr, 2.0f * hr);
}

// Paints, in order, the cloth, the tweed, the lapels and chest, the belly gaps, the pull folds,
// the front edge, the pockets and chain, the buttons and the cloth outline. Everything is clipped
// to the body, and the saved state restores the clip on return. When popped is true, the button at
// buttonAt is left out and a wider gap is drawn there instead.
void drawVest (juce::Graphics& g, bool popped)
{
    using namespace palette;
    const auto body = bodyShape();
    juce::Graphics::ScopedSaveState s (g);
    // The waistcoat shape runs past the body, so this clip keeps cloth from showing off the hippo.
    g.reduceClipRegion (body);

    const auto cloth = vestShape();
    shade (g, cloth, vest, vestLit, vestDeep, 9.0f);

    {
        // Tweed: a fine check in the cloth.
        juce::Graphics::ScopedSaveState t (g);
        // Nested clip, so the check lines fall only on the cloth and not on the chest or the
        // belly.
        g.reduceClipRegion (cloth);
        g.setColour (vestDeep.withAlpha (0.3f));
        // Dark lines every 9 units: 28 vertical lines, for x from 150 to 393, and 22 horizontal
        // lines, for y from 24 to 213.
        for (float x = 150.0f; x < 400.0f; x += 9.0f)
            g.fillRect (x, 20.0f, 1.2f, 200.0f);
        for (float y = 24.0f; y < 215.0f; y += 9.0f)
            g.fillRect (140.0f, y, 260.0f, 1.2f);
        g.setColour (vestLit.withAlpha (0.25f));
        // The light lines start 4.5 units in, halfway between the dark vertical lines.
        for (float x = 154.5f; x < 400.0f; x += 9.0f)
            g.fillRect (x, 20.0f, 0.7f, 200.0f);
    }

    // Lapels along the V and the chest between them.
    {
        const auto v = vestOpening();
        // The opening is painted in hide colours, because it shows the chest and not cloth.
        shade (g, v, hide, hideLit, hideDeep, 6.0f);
        juce::Path lapelTop, lapelBottom;
        lapelTop.startNewSubPath (320.0f, 122.0f);
        lapelTop.quadraticTo (338.0f, 90.0f, 357.0f, 64.0f);
        lapelBottom.startNewSubPath (320.0f, 122.0f);
        lapelBottom.quadraticTo (348.0f, 150.0f, 374.0f, 176.0f);
        // Each lapel curve is stroked three times. First comes a 6-wide light band shifted 3.4
        // left, then a thin dark line shifted 6.6 left, then the outline on the curve itself.
        for (const auto& l : {lapelTop, lapelBottom})
        {
            // The lapel: the cloth folded back along the opening, catching the light.
            g.setColour (mix (vest, vestLit, 0.55f));
            g.strokePath (l, juce::PathStrokeType (6.0f), juce::AffineTransform::translation (-3.4f, 0.0f));
            g.setColour (vestDeep.withAlpha (0.9f));
            g.strokePath (l, juce::PathStrokeType (1.1f), juce::AffineTransform::translation (-6.6f, 0.0f));
            outline (g, l, lineWidth);
        }
    }

    // The fronts pull apart between the buttons, showing the belly.
    const float buttonsX[] = {190.0f, 226.0f, 262.0f, 298.0f};
    // Four buttons leave three gaps between neighbours. Each gap is inset 5 units from the buttons
    // on either side. For k = 0, x0 = 195, x1 = 221 and xm = 208, so ym = 123.6 - 18 * 0.035 ≈
    // 122.97. The lens bulges 3.2 up and 2.4 down from ym.
    for (int k = 0; k < 3; ++k)
    {
        const float x0 = buttonsX[k] + 5.0f, x1 = buttonsX[k + 1] - 5.0f, xm = 0.5f * (x0 + x1);
        const float ym = buttonLineY (xm);
        juce::Path gap =
            smoothClosed ({{x0, buttonLineY (x0)}, {xm, ym - 3.2f}, {x1, buttonLineY (x1)}, {xm, ym + 2.4f}});
        g.setColour (hideLit);
        g.fillPath (gap);
        outline (g, gap, 1.0f);
    }
    // The gap is centred on buttonAt.x = 190 and spans x = 178–203, wider than the gaps between
    // the buttons.
    if (popped)
    {
        // Without its button the fronts spring open into a wider gap.
        juce::Path gap =
            smoothClosed ({{178.0f, 123.0f}, {190.0f, 116.5f}, {203.0f, 122.6f}, {190.0f, 130.5f}});
        shade (g, gap, hideLit, hideLit.brighter (0.2f), hide, 2.0f);
        outline (g, gap, 1.1f);
    }

    // Pull folds fanning out from every button: the belly strains the cloth.
    for (float bx : buttonsX)
    {
        // Four folds per button, 16 in all. Side +1 aims near π/2 (downward, since y grows down)
        // and side -1 aims near -π/2 (upward), each spread ±0.45 rad by j. The lengths are 13 or
        // 19. The +1.5 and +3 x offsets bend each fold toward the head. A fold starts 5 units out,
        // just past a button of radius 4.6.
        const P b (bx, buttonLineY (bx));
        for (int side = -1; side <= 1; side += 2)
            for (int j = 0; j < 2; ++j)
            {
                // The folds are painted even at buttonAt when popped, so they fan around the empty
                // place as well.
                const float ang = (side > 0 ? pi * 0.5f : -pi * 0.5f) + (float (j) - 0.5f) * 0.9f;
                const float len = 13.0f + 6.0f * float (j);
                juce::Path fold =
                    smoothOpen ({b + P (std::cos (ang), std::sin (ang)) * 5.0f,
                                 b + P (std::cos (ang) * len * 0.6f + 1.5f, std::sin (ang) * len * 0.6f),
                                 b + P (std::cos (ang) * len + 3.0f, std::sin (ang) * len)});
                g.setColour (vestDeep.darker (0.2f));
                g.fillPath (taperedStroke (fold, 1.5f));
                g.setColour (vestLit.withAlpha (0.55f));
                // The light copy is shifted up and left by 0.9, so each fold has a lit side.
                g.fillPath (taperedStroke (fold, 1.0f), juce::AffineTransform::translation (-0.9f, -0.9f));
            }
    }

    // The edge of the upper front, lying over the lower one.
    {
        // A polyline along the button line from x = 176 to 320, with a point every 8 units from
        // 184 on. Each point gets a 0.8-high sine wobble, so the edge does not look ruled.
        juce::Path edge;
        edge.startNewSubPath (176.0f, buttonLineY (176.0f));
        for (float x = 184.0f; x <= 320.0f; x += 8.0f)
            edge.lineTo (x, buttonLineY (x) + 0.8f * std::sin (x * 0.3f));
        g.setColour (vestLit.withAlpha (0.5f));
        // The light line is lifted 1.4 above the edge, so the edge reads as the top front lying
        // over the other.
        g.strokePath (edge, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, -1.4f));
        outline (g, edge, 1.3f);
    }

    // Welt pockets, and a watch chain from the lower one to a button.
    for (const auto& w : {std::pair<P, P>{{240.0f, 82.0f}, {272.0f, 78.0f}},
                          std::pair<P, P>{{236.0f, 168.0f}, {268.0f, 166.0f}}})
    {
        // Each welt is a 3-wide dark slot, with a thin light lip drawn 1.6 above it.
        juce::Path welt;
        welt.startNewSubPath (w.first);
        welt.lineTo (w.second);
        g.setColour (vestDeep.darker (0.35f));
        g.strokePath (welt, juce::PathStrokeType (3.0f));
        g.setColour (vestLit.withAlpha (0.7f));
        g.strokePath (welt, juce::PathStrokeType (0.9f), juce::AffineTransform::translation (0.0f, -1.6f));
    }
    {
        // Runs from the lower pocket at (244, 168) up to (226, 127), just below the button at x =
        // 226, whose line height is 123.6 - 36 * 0.035 ≈ 122.34.
        juce::Path chain =
            smoothOpen ({{244.0f, 168.0f}, {236.0f, 154.0f}, {230.0f, 138.0f}, {226.0f, 127.0f}});
        g.setColour (ink);
        g.strokePath (
            chain, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        juce::Path dashes;
        const float dash[] = {1.7f, 1.3f};
        // A dash of 1.7 and a space of 1.3, laid over the 2.2-wide ink stroke, make the chain read
        // as separate links.
        juce::PathStrokeType (1.4f).createDashedStroke (dashes, chain, dash, 2);
        g.setColour (brass.brighter (0.3f));
        g.fillPath (dashes);
    }

    // The buttons are drawn after the folds and the chain so they sit on top. The exact float
    // comparison works because both sides come from the same literal, 190.0f.
    for (float bx : buttonsX)
        if (!(popped && bx == buttonAt.x))
            drawButtonAt (g, {bx, buttonLineY (bx)}, 4.6f);

    // Outlined last, so the edge of the cloth stays crisp over the tweed and folds that run up to
    // it.
    outline (g, cloth, lineWidth);
}

// ---------------------------------------------------------------------------------------------
// Head

struct Expression
{
    // The fields are filled by position in expressionFor, so their order here must match the order
    // of the values there.
    float lid;      // upper lids lowered over open eyes, 0 .. 1
    float squeeze;  // eyes screwed shut, 0 .. 1
    float brow;     // brows pulled down toward the middle, -1 raised .. 1 furrowed
    float smile;    // mouth corner, -1 turned down .. 1 smiling
    float teeth;    // grimace baring the teeth, 0 .. 1
    float open;     // mouth pulled open in the grimace, 0 .. 1
    float flush;    // redness, 0 .. 1
    int sweat;      // sweat drops
    float earsBack; // ears pinned back, 0 .. 1
    float nostril;  // nostril flare, 0 .. 1
    float puff;     // cheeks puffed, 0 .. 1
    bool steam;     // steam from the ears
};

// Only the exact weights 0, 15, 30, 47, 65 and 82 pick a named face. Any other value, such as 20
// or 100, falls to the bellowing default. drawHead adds the vein only when weight ≥ 100, so a
// weight such as 50 gets the default face without the vein.
Expression expressionFor (int weight)
{
    switch (weight)
    {
    // Dozing, a contented smile.
    case 0:
        return {0.58f, 0.0f, -0.7f, 1.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, false};
    // Awake and pleased.
    case 15:
        return {0.3f, 0.0f, -0.4f, 0.8f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.1f, 0.0f, false};
    // Alert, bracing: the face inside the hippo piece.
    case 30:
        return {0.08f, 0.0f, 0.1f, 0.2f, 0.0f, 0.0f, 0.08f, 0, 0.1f, 0.25f, 0.0f, false};
    // Effort: squinting, mouth pressed flat, the first drop of sweat.
    case 47:
        return {0.0f, 0.42f, 0.55f, -0.2f, 0.0f, 0.0f, 0.25f, 1, 0.3f, 0.45f, 0.3f, false};
    // Straining: teeth gritted, cheeks puffing.
    case 65:
        return {0.0f, 0.68f, 0.8f, -0.5f, 0.55f, 0.1f, 0.45f, 2, 0.55f, 0.65f, 0.55f, false};
    // Eyes shut, teeth bared, red in the face.
    case 82:
        return {0.0f, 0.92f, 1.0f, -0.8f, 0.85f, 0.35f, 0.72f, 3, 0.8f, 0.85f, 0.8f, false};
    // Everything at once: a bellowing grimace, steam from the ears.
    default:
        return {0.0f, 1.0f, 1.2f, -1.0f, 1.0f, 0.75f, 1.0f, 4, 1.0f, 1.0f, 1.0f, true};
    }
}

// The centres of the two eye bumps. The right eye is smaller and lower. Both the open and the
// squeezed eyes, and drawBlink, place themselves from these points.
const P eyeL{409.1f, 47.9f}, eyeR{452.3f, 53.6f};

juce::Path craniumShape()
{
    // The back of the head. Its outline is merged with the jowl and muzzle in drawHead.
    return ellipse ({398.0f, 66.0f}, 38.0f, 40.0f);
}

juce::Path muzzleShape (float puff)
{
    // A puff of 1 lowers the two chin points by 2 and 1.2, so the muzzle swells downward with the
    // strain.
    const float j = 2.0f * puff;
    return smoothClosed ({{422.0f, 66.0f},
                          {446.0f, 52.0f},
                          {474.0f, 50.0f},
                          {494.0f, 58.0f},
                          {503.0f, 78.0f},
                          {502.5f, 108.0f},
                          {496.0f, 136.0f},
                          {478.0f, 156.0f + j},
                          {450.0f, 163.0f + j * 0.6f},
                          {424.0f, 158.0f},
                          {410.0f, 130.0f},
                          {412.0f, 92.0f}},
                         0.95f);
}

juce::Path jowlShape (float puff)
{
    // A puff of 1 gives j = 4: the centre moves left to 394.8, and the radii grow to 38 × 40.
    const float j = 4.0f * puff;
    return ellipse ({396.0f - j * 0.3f, 122.0f}, 34.0f + j, 38.0f + j * 0.5f);
}

juce::Path eyeDome (P c, float rx, float ry)
{
    // The top sits at c.y - ry. The lower edge lies between 0.55·ry and 0.8·ry below the centre,
    // so the bump is a dome and not an ellipse.
    return smoothClosed ({{c.x - rx, c.y + ry * 0.55f},
                          {c.x - rx * 0.92f, c.y - ry * 0.2f},
                          {c.x - rx * 0.55f, c.y - ry * 0.85f},
                          {c.x, c.y - ry},
                          {c.x + rx * 0.6f, c.y - ry * 0.8f},
                          {c.x + rx * 0.95f, c.y - ry * 0.15f},
                          {c.x + rx, c.y + ry * 0.55f},
                          {c.x, c.y + ry * 0.8f}});
}

juce::Path leftDome()
{
    return eyeDome ({eyeL.x, eyeL.y + 0.5f}, 21.5f, 20.0f);
}

juce::Path rightDome()
{
    return eyeDome ({eyeR.x + 0.5f, eyeR.y + 0.5f}, 16.0f, 15.0f);
}

juce::Path earShape (P base, float lean, float size)
{
    // A rounded spike 12·size wide and about 11·size tall. It is rotated by lean about the middle
    // of its base, which is 2 below base. A negative lean turns the tip toward lower x. drawHead
    // passes -0.25 at rest, down to -1.1 when earsBack is 1.
    juce::Path e = smoothClosed ({{base.x - 6.0f * size, base.y + 2.0f},
                                  {base.x - 6.0f * size, base.y - 7.0f * size},
                                  {base.x, base.y - 11.0f * size},
                                  {base.x + 6.0f * size, base.y - 6.0f * size},
                                  {base.x + 6.0f * size, base.y + 2.0f}});
    // Rotating about the base keeps the ear's root fixed on the head while the tip swings back.
    e.applyTransform (juce::AffineTransform::rotation (lean, base.x, base.y + 2.0f));
    return e;
}

// Paints the eyeball, then clips to it for the iris, the pupil, the highlight and the lowered lid,
// so none of these spill outside the ball.
void drawOpenEye (juce::Graphics& g, P c, float rx, float ry, float lid, P look, juce::Colour skin)
{
    using namespace palette;
    auto ball = ellipse (c, rx, ry);
    shade (g, ball, cream, juce::Colours::white, creamDim.darker (0.25f), rx * 0.4f);
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (ball);
        // look shifts the iris and pupil together. The pupil's box is centred on pc, and the
        // highlight fills that box's top-left corner.
        const P pc = c + look;
        g.setColour (juce::Colour (0xff4a2c18));
        g.fillPath (ellipse (pc, rx * 0.52f, ry * 0.6f));
        g.setColour (ink);
        g.fillEllipse (pc.x - rx * 0.3f, pc.y - ry * 0.36f, rx * 0.6f, ry * 0.72f);
        g.setColour (juce::Colours::white);
        g.fillEllipse (pc.x - rx * 0.3f, pc.y - ry * 0.36f, rx * 0.24f, rx * 0.24f);

        // Upper lid, lowered from the top.
        const float top = c.y - ry - 1.0f;
        // The lid edge moves from just above the ball at lid 0 to just below it at lid 1. For the
        // left eye at lid 0.58: top = c.y - 12.5 and edge = top + 25 * 0.58 = c.y + 2.
        const float edge = top + (2.0f * ry + 2.0f) * lid;
        juce::Path lidPath;
        // The lid polygon starts 4 above the ball and 2 wider on each side, so it covers the whole
        // top of the clipped ball.
        lidPath.startNewSubPath (c.x - rx - 2.0f, top - 4.0f);
        lidPath.lineTo (c.x + rx + 2.0f, top - 4.0f);
        lidPath.lineTo (c.x + rx + 2.0f, edge - ry * 0.1f);
        lidPath.quadraticTo (c.x, edge + ry * 0.3f, c.x - rx - 2.0f, edge - ry * 0.1f);
        lidPath.closeSubPath();
        shade (g, lidPath, skin, palette::hideLit, palette::hideDeep, 2.0f);
        juce::Path lash;
        lash.startNewSubPath (c.x - rx - 2.0f, edge - ry * 0.1f);
        lash.quadraticTo (c.x, edge + ry * 0.3f, c.x + rx + 2.0f, edge - ry * 0.1f);
        // A visibly lowered lid gets a heavier lash line.
        outline (g, lash, lid > 0.05f ? 2.0f : 1.3f);
    }
    outline (g, ball, 1.3f);
}

// Eyes screwed shut: heavy arcs bunched toward the nose, with creases at the corners.
void drawSqueezedEye (juce::Graphics& g, P c, float rx, float ry, float squeeze, bool right)
{
    using namespace palette;
    // A slit shows only while squeeze < 0.75. At weight 47, squeeze 0.42 leaves open 0.58, so the
    // left slit's half-height is 11.5 * 0.5 * 0.58 + 1.4 ≈ 4.7. At weight 82, squeeze 0.92 draws
    // no slit.
    const float open = 1.0f - squeeze;
    if (open > 0.25f)
    {
        // A slit of eye still shows under the heavy lid.
        auto ball = ellipse (c + P (0.0f, ry * 0.35f), rx * 0.85f, ry * 0.5f * open + 1.4f);
        g.setColour (cream);
        g.fillPath (ball);
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (ball);
        g.setColour (ink);
        g.fillEllipse (c.x + (right ? -1.0f : 2.5f) - 3.2f, c.y + ry * 0.35f - 3.2f, 6.4f, 6.4f);
    }
    // Moves the peak of the lid arc toward the other eye: to the right for the left eye and to the
    // left for the right eye.
    const float dir = right ? -1.0f : 1.0f;
    juce::Path arc;
    arc.startNewSubPath (c.x - rx * 0.95f, c.y + ry * (0.15f + 0.25f * squeeze));
    arc.quadraticTo (c.x + dir * rx * 0.25f, c.y - ry * (0.15f + 0.55f * squeeze), c.x + rx * 0.95f,
                     c.y + ry * (0.15f + 0.25f * squeeze));
    g.setColour (ink);
    g.fillPath (taperedStroke (arc, 2.8f + 1.4f * squeeze));
    juce::Path lower;
    lower.startNewSubPath (c.x - rx * 0.75f, c.y + ry * 0.62f);
    lower.quadraticTo (c.x, c.y + ry * (0.3f - 0.15f * squeeze), c.x + rx * 0.75f, c.y + ry * 0.62f);
    g.fillPath (taperedStroke (lower, 1.6f + squeeze));
    // The creases start at the outer corner and point outward through s. Their angles are -0.5, 0
    // and 0.5 rad for k = 0, 1 and 2. With two creases only -0.5 and 0 are used, which point up
    // and level, and the third one points down.
    const float ox = right ? c.x + rx * 0.98f : c.x - rx * 0.98f;
    const float s = right ? 1.0f : -1.0f;
    const int n = squeeze > 0.8f ? 3 : 2;
    for (int k = 0; k < n; ++k)
    {
        juce::Path crease;
        const float a = (float (k) - 1.0f) * 0.5f;
        crease.startNewSubPath (ox + s * 1.5f, c.y + ry * 0.25f);
        crease.lineTo (ox + s * (7.0f + 3.0f * squeeze) * std::cos (a),
                       c.y + ry * 0.25f + 7.0f * std::sin (a));
        g.fillPath (taperedStroke (crease, 1.5f));
    }
}

// A teardrop from tip down to tip.y + 1.2·size, made of two mirrored cubics, with a shaded blob
// and a highlight inside.
void drawSweatDrop (juce::Graphics& g, P tip, float size)
{
    using namespace palette;
    juce::Path d;
    d.startNewSubPath (tip);
    d.cubicTo (tip.x + size * 0.2f, tip.y + size * 0.5f, tip.x + size * 0.55f, tip.y + size * 0.9f, tip.x,
               tip.y + size * 1.2f);
    d.cubicTo (tip.x - size * 0.55f, tip.y + size * 0.9f, tip.x - size * 0.2f, tip.y + size * 0.5f, tip.x,
               tip.y);
    d.closeSubPath();
    g.setColour (juce::Colour (0xffbfe3ee));
    g.fillPath (d);
    g.setColour (juce::Colour (0xff6fa9c0));
    g.fillPath (ellipse ({tip.x + size * 0.12f, tip.y + size * 0.86f}, size * 0.28f, size * 0.24f));
    g.setColour (juce::Colours::white);
    g.fillEllipse (tip.x - size * 0.22f, tip.y + size * 0.62f, size * 0.16f, size * 0.2f);
    outline (g, d, 1.1f);
}

// The puffs step up 5.5 each and drift by lean·4. Their radii are 2.6, 3.8 and 5.0.
void drawSteam (juce::Graphics& g, P from, float lean)
{
    using namespace palette;
    // Three little clouds rising from an ear.
    for (int k = 0; k < 3; ++k)
    {
        const P c = from + P (lean * float (k) * 4.0f, -float (k) * 5.5f);
        const float r = 2.6f + 1.2f * float (k);
        auto puff = ellipse (c, r, r * 0.85f);
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillPath (puff);
        outline (g, puff, 0.9f, ink.withAlpha (0.5f));
    }
}

// Paints the head back to front. The ears and steam come first, then the merged head, the inner
// details, the mouth, the nostrils, the eye bumps, the eyes, the brows, the furrows, the vein and
// the sweat. Each visual setting except the vein and the gaze comes from expressionFor (weight).
void drawHead (juce::Graphics& g, int weight)
{
    using namespace palette;
    const auto e = expressionFor (weight);
    const auto skin = skinFor (e.flush);
    const auto skinLit = mix (hideLit, juce::Colour (0xffd9a0a0), e.flush * 0.4f);

    // Ears behind the head, pinned back as the strain grows.
    const P earBases[] = {{371.0f, 30.0f}, {388.0f, 24.0f}};
    // The ears are drawn before the head so the head covers their roots. Their inner part is the
    // same shape scaled 0.5 × 0.55 about the base.
    for (int k = 0; k < 2; ++k)
    {
        auto ear = earShape (earBases[k], -0.25f - 0.85f * e.earsBack, k == 0 ? 0.95f : 1.1f);
        shade (g, ear, skin, skinLit, hideDeep, 3.0f);
        outline (g, ear, lineWidth);
        auto inner = ear;
        inner.applyTransform (juce::AffineTransform::scale (0.5f, 0.55f, earBases[k].x, earBases[k].y));
        g.setColour (snout.darker (0.2f));
        g.fillPath (inner);
    }
    if (e.steam)
    {
        // Painted before the head, so any overlap with the head is covered.
        drawSteam (g, {360.0f, 22.0f}, -1.0f);
        drawSteam (g, {380.0f, 12.0f}, -0.6f);
    }

    // Cranium, jowl and the broad muzzle, painted as one head.
    const auto cranium = craniumShape(), jowl = jowlShape (e.puff), muzzle = muzzleShape (e.puff);
    // The same merge as drawMerged, done inline because the jowl takes a different deep colour and
    // depth from the other two parts.
    for (const auto& part : {cranium, jowl, muzzle})
        outline (g, part, lineWidth * 2.0f);
    shade (g, cranium, skin, skinLit, hideDeep, 10.0f);
    // The jowl is a soft swell, not a ball: a shallow shade so it melts into the head.
    shade (g, jowl, skin, skinLit, mix (hideDeep, skin, 0.5f), 5.0f);
    shade (g, muzzle, skin, skinLit, hideDeep, 10.0f);
    juce::Path head;
    head.addPath (cranium);
    head.addPath (jowl);
    head.addPath (muzzle);
    // With non-zero winding, the places where the three shapes overlap count as inside, so the
    // clip below covers their full union.
    head.setUsingNonZeroWinding (true);

    {
        juce::Graphics::ScopedSaveState s (g);
        // The muzzle front, the glows and the fold stay inside the head, and their shapes can be
        // loose.
        g.reduceClipRegion (head);
        // Muzzle front, pinker, with freckles where the whiskers grow.
        juce::Path front = smoothClosed ({{452.0f, 70.0f},
                                          {490.0f, 64.0f},
                                          {506.0f, 96.0f},
                                          {498.0f, 138.0f},
                                          {468.0f, 154.0f},
                                          {446.0f, 130.0f}});
        g.setColour (mix (snout, skin, 0.45f).withAlpha (0.8f));
        g.fillPath (front);
        g.setColour (hideDeep.withAlpha (0.6f));
        const P dots[] = {{468.0f, 100.0f}, {476.0f, 96.0f},  {485.0f, 100.0f}, {472.0f, 107.0f},
                          {480.0f, 109.0f}, {489.0f, 106.0f}, {494.0f, 98.0f}};
        for (const auto& d : dots)
            g.fillEllipse (d.x - 1.1f, d.y - 1.1f, 2.2f, 2.2f);
        // The flush spreads from the cheeks as the strain grows.
        if (e.flush > 0.0f)
            glow (g, {424.0f, 118.0f}, 30.0f, 20.0f, juce::Colour (0xffe2505e).withAlpha (0.6f * e.flush));
        // Lit cheek: the light catches the jowl, more so when it is puffed.
        glow (g, {392.0f, 106.0f}, 20.0f, 15.0f, skinLit.withAlpha (0.3f + 0.35f * e.puff));
        // Fold between the muzzle and the jowl.
        juce::Path fold = smoothOpen ({{420.0f, 78.0f}, {414.0f, 104.0f}, {418.0f, 128.0f}});
        g.setColour (hideDeep.withAlpha (0.9f));
        g.fillPath (taperedStroke (fold, 2.0f));
    }

    // Mouth: the long line under the muzzle, from the cheek round to the front.
    {
        // The mouth corner rises with the smile. A smile of 1 puts the corner at y = 119, and a
        // smile of -1 at y = 137.
        const float corner = 128.0f - 9.0f * e.smile;
        // Weights 65, 82 and the default have teeth > 0 and take this branch. The other weights
        // draw a plain lip line.
        if (e.teeth > 0.0f)
        {
            // A grimace: the lips pull back and apart over the teeth.
            const float o = 3.0f + 11.0f * e.open;
            const float back = 414.0f - 4.0f * e.open;
            juce::Path gap;
            gap.startNewSubPath (back, corner);
            gap.cubicTo (440.0f, 126.0f - o * 0.7f, 472.0f, 128.0f - o * 0.6f, 497.0f, 117.0f - o * 0.3f);
            gap.cubicTo (476.0f, 136.0f + o * 0.5f, 444.0f, 136.0f + o * 0.7f, back, corner + 1.0f);
            gap.closeSubPath();
            g.setColour (mouth);
            g.fillPath (gap);
            {
                juce::Graphics::ScopedSaveState s (g);
                g.reduceClipRegion (gap);
                // Two rows of teeth, clenched; with the mouth open a dark gap shows between them.
                const float mid = 128.5f;
                g.setColour (cream);
                // The upper teeth end o·0.25 above mid and the lower teeth start o·0.25 below it.
                // The mouth colour shows through the 0.5·o gap, which is about 5.6 at the default
                // face.
                g.fillRect (back, mid - 40.0f, 100.0f, 40.0f - o * 0.25f);
                g.fillRect (back, mid + o * 0.25f, 100.0f, 40.0f);
                g.setColour (ink.withAlpha (0.75f));
                for (float x = back + 9.0f; x < 500.0f; x += 8.5f)
                {
                    // The lower tooth lines are offset 3.5 from the upper ones, so the two rows
                    // are staggered.
                    g.drawLine (x, mid - 30.0f, x + 0.8f, mid - o * 0.25f, 1.0f);
                    g.drawLine (x + 3.5f, mid + o * 0.25f, x + 4.0f, mid + 30.0f, 1.0f);
                }
                g.setColour (creamDim);
                g.fillRect (back, mid - o * 0.25f - 2.0f, 100.0f, 1.6f);
            }
            outline (g, gap, 1.6f);
        }
        else
        {
            juce::Path lip;
            lip.startNewSubPath (412.0f, corner);
            lip.cubicTo (432.0f, 132.0f - 2.0f * e.smile, 468.0f, 134.0f, 499.0f, 116.0f);
            g.setColour (ink);
            g.fillPath (taperedStroke (lip, 3.0f));
            // Weights 0, 15 and 30 (smile 1, 0.8 and 0.2) get the upturned crease. Weight 47
            // (smile -0.2) gets the turned-down one.
            if (e.smile > 0.15f)
            {
                juce::Path crease;
                crease.startNewSubPath (409.0f, corner + 5.0f);
                crease.quadraticTo (405.0f, corner - 1.0f, 412.0f, corner - 8.0f * e.smile);
                g.fillPath (taperedStroke (crease, 2.0f));
            }
            else if (e.smile < -0.1f)
            {
                // Lips pressed: a short crease at the corner, turned down.
                juce::Path crease;
                crease.startNewSubPath (410.0f, corner - 3.0f);
                crease.quadraticTo (408.0f, corner + 2.0f, 412.0f, corner + 7.0f);
                g.fillPath (taperedStroke (crease, 1.8f));
            }
        }
    }

    // Nostrils on the ridge of the muzzle.
    for (int k = 0; k < 2; ++k)
    {
        const P n = k == 0 ? P (477.0f, 63.0f) : P (495.0f, 71.0f);
        // Flare widens a nostril by up to 30 % and raises its height by up to 50 %. The ridge is a
        // larger ellipse moved up and to the left, shaded behind the hole.
        const float rx = (k == 0 ? 5.2f : 3.9f) * (1.0f + 0.3f * e.nostril);
        const float ry = (k == 0 ? 3.0f : 2.6f) * (1.0f + 0.5f * e.nostril);
        auto ridge = ellipse (n + P (-0.6f, -1.4f), rx + 2.8f, ry + 2.4f);
        shade (g, ridge, skin, skinLit, hideDeep, 2.0f);
        auto hole = ellipse (n, rx, ry);
        g.setColour (juce::Colour (0xff2a1414));
        g.fillPath (hole);
        outline (g, hole, 1.1f);
    }

    // Eye bumps on top of the head.
    for (const auto& dome : {leftDome(), rightDome()})
    {
        juce::Graphics::ScopedSaveState s (g);
        outline (g, dome, lineWidth * 2.0f);
        // The bumps are drawn after everything inside the head, so they sit on top of the cranium.
        // Each gets the same double-outline merge as the head.
        shade (g, dome, skin, skinLit, hideDeep, 5.0f);
    }
    // The bumps' lower edges sink into the head: soft creases instead of outlines.
    g.setColour (hideDeep.withAlpha (0.85f));
    for (const auto& c : {std::pair<P, float>{eyeL + P (0.0f, 17.0f), 16.0f},
                          std::pair<P, float>{eyeR + P (0.0f, 13.0f), 11.0f}})
    {
        juce::Path crease;
        crease.startNewSubPath (c.first.x - c.second, c.first.y - 3.0f);
        crease.quadraticTo (c.first.x, c.first.y + 2.0f, c.first.x + c.second, c.first.y - 3.0f);
        g.fillPath (taperedStroke (crease, 1.8f));
    }

    // Weights 0, 15 and 30 have squeeze 0 and get open eyes. The rest get squeezed eyes.
    if (e.squeeze <= 0.0f)
    {
        // The dozing face looks further down. The right eye's offset is scaled by 0.75 to match
        // its smaller size.
        const P look = weight == 0 ? P (2.5f, 3.0f) : P (3.5f, 1.0f);
        drawOpenEye (g, eyeL + P (0.5f, 2.0f), 13.5f, 11.5f, e.lid, look, skin);
        drawOpenEye (g, eyeR + P (0.5f, 1.5f), 10.0f, 8.8f, e.lid, look * 0.75f, skin);
    }
    else
    {
        drawSqueezedEye (g, eyeL + P (0.5f, 3.0f), 13.5f, 11.5f, e.squeeze, false);
        drawSqueezedEye (g, eyeR + P (0.5f, 2.0f), 10.0f, 8.8f, e.squeeze, true);
    }

    // Brows: thick ridges over the bumps, pulling down toward the middle with the strain.
    for (int k = 0; k < 2; ++k)
    {
        const P c = k == 0 ? eyeL : eyeR;
        const float w = k == 0 ? 15.0f : 11.0f;
        const float towardNose = k == 0 ? 1.0f : -1.0f;
        const float y = c.y - (k == 0 ? 23.0f : 18.0f);
        juce::Path brow;
        // The end of the brow nearer the other eye drops by 7·brow and the outer end by 2.5·brow,
        // so a positive brow slants the brows down toward the middle. At the default, brow 1.2
        // lowers the inner end by 8.4 and thickens the stroke to 4.76.
        brow.startNewSubPath (c.x - towardNose * w, y + 1.0f + 2.5f * e.brow);
        brow.quadraticTo (c.x, y - 4.0f + 1.5f * e.brow, c.x + towardNose * w, y + 1.0f + 7.0f * e.brow);
        g.setColour (ink);
        g.fillPath (taperedStroke (brow, 3.2f + 1.3f * juce::jmax (0.0f, e.brow)));
    }
    if (e.brow > 0.4f)
    {
        // The furrows sit between the eyes, at x = 429–437. Weights 47 and 65 get two, and weight
        // 82 and the default get three.
        for (int k = 0; k < (e.brow > 0.9f ? 3 : 2); ++k)
        {
            juce::Path f;
            const float x = 429.0f + 4.0f * float (k);
            f.startNewSubPath (x, 22.0f);
            f.quadraticTo (x + 2.0f, 30.0f, x - 1.0f, 38.0f);
            g.setColour (ink.withAlpha (0.8f));
            g.fillPath (taperedStroke (f, 1.6f));
        }
    }
    // The vein depends on the weight itself and not on the expression, so only defaulted weights
    // of 100 or more get it.
    if (weight >= 100)
    {
        juce::Path vein = smoothOpen ({{372.0f, 52.0f}, {379.0f, 45.0f}, {376.0f, 38.0f}, {383.0f, 33.0f}});
        g.setColour (juce::Colour (0xff8a3050));
        g.strokePath (
            vein, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        outline (g, vein, 0.7f);
    }

    // jmin keeps the index within the four positions. The drop sizes alternate between 6 and 7.2.
    const P drops[] = {{370.0f, 60.0f}, {384.0f, 78.0f}, {366.0f, 92.0f}, {470.0f, 36.0f}};
    for (int k = 0; k < juce::jmin (e.sweat, 4); ++k)
        drawSweatDrop (g, drops[k], 6.0f + 1.2f * float (k % 2));
}

} // namespace

// Paints the full hippo back to front: the tail, the merged body and thigh, the belly light, the
// back shadow, the thigh crease, the hind foot, the buttoned waistcoat, the front leg and foot,
// and then the head at weight 30.
void drawHippo (juce::Graphics& g)
{
    using namespace palette;
    drawTailAt (g);

    // Body and the folded hind leg painted as one, then the belly, the waistcoat, the near front
    // leg and the head.
    const auto body = bodyShape();
    const auto thigh = thighShape();
    // Merged so the folded leg and the body share one outline around the outside.
    drawMerged (g, {body, thigh}, hide, hideLit, hideDeep, 13.0f);
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (body);
        // The belly turns toward the window and the viewer: lighter and pinker.
        glow (g, {250.0f, 150.0f}, 120.0f, 58.0f, mix (hideLit, snout, 0.35f).withAlpha (0.6f));
        // The back falls into shade along the top.
        juce::Path back = smoothOpen ({{120.0f, 96.0f}, {180.0f, 56.0f}, {260.0f, 44.0f}, {340.0f, 52.0f}});
        g.setColour (hideDeep.withAlpha (0.25f));
        // A wide, faint stroke along the back, moved 3 right and 6 down, inside the body clip. It
        // darkens a band just inside the top edge.
        g.strokePath (back, juce::PathStrokeType (8.0f), juce::AffineTransform::translation (3.0f, 6.0f));
    }
    // The thigh's upper edge, a crease where it folds over the belly.
    {
        juce::Path crease = smoothOpen (
            {{112.0f, 120.0f}, {142.0f, 100.0f}, {172.0f, 108.0f}, {186.0f, 138.0f}, {180.0f, 172.0f}});
        g.setColour (ink);
        g.fillPath (taperedStroke (crease, 2.2f));
    }
    auto hindFoot = hindFootShape();
    shade (g, hindFoot, hide, hideLit, hideDeep, 4.0f);
    outline (g, hindFoot, lineWidth);
    // Three nails centred at x = 140, 145.6 and 151.2, larger than the front foot's.
    toenails (g, 140.0f, 201.5f, 5.6f, 3, 4.4f, 6.0f);

    drawVest (g, false);

    auto leg = frontLegShape();
    shade (g, leg, hide, hideLit, hideDeep, 6.0f);
    outline (g, leg, lineWidth);
    drawFootAt (g);

    drawHead (g, 30);
}

// Draws only the head, at the caller's weight, in the same coordinates drawHippo uses, so it lands
// exactly over the head.
void drawFace (juce::Graphics& g, int weight)
{
    drawHead (g, weight);
}

// Redraws both eye bumps whole, which covers any open eye under them. skinFor (0.08) matches the
// flush of weight 30, the face drawHippo paints.
void drawBlink (juce::Graphics& g)
{
    using namespace palette;
    // Closed lids: the eye bumps whole with a lash line, so that any top part of the eye openings
    // shows lid.
    int k = 0;
    for (const auto& dome : {leftDome(), rightDome()})
    {
        outline (g, dome, lineWidth * 2.0f);
        shade (g, dome, skinFor (0.08f), hideLit, hideDeep, 5.0f);
        const P c = k == 0 ? eyeL + P (0.5f, 2.0f) : eyeR + P (0.5f, 1.5f);
        const float rx = k == 0 ? 13.5f : 10.0f, ry = k == 0 ? 11.5f : 8.8f;
        juce::Path lash;
        // The lash curve uses the eye sizes from drawHead's open eyes, with ends at 0.1·ry and
        // control at ry below the centre.
        lash.startNewSubPath (c.x - rx - 1.0f, c.y + ry * 0.1f);
        lash.quadraticTo (c.x, c.y + ry * 1.0f, c.x + rx + 1.0f, c.y + ry * 0.1f);
        g.setColour (ink);
        g.fillPath (taperedStroke (lash, 2.6f));
        for (int j = 0; j < 3; ++j)
        {
            const float t = 0.3f + 0.2f * float (j);
            const float x = c.x - rx + 2.0f * rx * t;
            // y follows the lash curve exactly. A quadratic with its ends at 0.1·ry and its
            // control at ry gives 0.1 + 0.9·2t(1 − t). At t = 0.5 that is 0.55·ry. The lashes at t
            // = 0.3, 0.5 and 0.7 lean -1, 0 and +1 in x.
            const float y = c.y + ry * (0.1f + 0.9f * 2.0f * t * (1.0f - t));
            juce::Path l;
            l.startNewSubPath (x, y);
            l.lineTo (x + (t - 0.5f) * 5.0f, y + 3.5f);
            g.fillPath (taperedStroke (l, 1.3f));
        }
        ++k;
    }
}

void drawTail (juce::Graphics& g)
{
    drawTailAt (g);
}

void drawFoot (juce::Graphics& g)
{
    drawFootAt (g);
}

void drawButton (juce::Graphics& g)
{
    // Size and place come from the layout entry "button". The radius is half the rect's width less
    // 1, which leaves room for the outline.
    const auto r = layout ("button");
    const float rad = r.getWidth() * 0.5f - 1.0f;
    const P c = r.getCentre();
    using namespace palette;
    auto b = ellipse (c, rad, rad);
    shade (g, b, brass, brass.brighter (0.45f), brassDeep, rad * 0.45f);
    auto rim = ellipse (c, rad * 0.74f, rad * 0.74f);
    g.setColour (brassDeep.withAlpha (0.7f));
    g.strokePath (rim, juce::PathStrokeType (1.4f));
    g.setColour (brass.brighter (0.6f).withAlpha (0.8f));
    g.strokePath (rim, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0.7f, 0.7f));
    const float d = rad * 0.24f, hr = rad * 0.11f;
    for (int k = 0; k < 4; ++k)
    {
        // The hole signs follow bits 0 and 1 of k, as in drawButtonAt.
        const P h (c.x + ((k & 1) ? d : -d), c.y + ((k & 2) ? d : -d));
        g.setColour (ink);
        g.fillEllipse (h.x - hr, h.y - hr, 2.0f * hr, 2.0f * hr);
        g.setColour (brass.brighter (0.5f));
        g.drawEllipse (h.x - hr, h.y - hr + 0.4f, 2.0f * hr, 2.0f * hr, 0.5f);
    }
    // A broken thread still through two holes.
    juce::Path thread =
        smoothOpen ({{c.x - d, c.y - d}, {c.x + d, c.y + d}, {c.x + d * 2.5f, c.y + d * 3.2f}});
    g.setColour (creamDim);
    g.strokePath (thread, juce::PathStrokeType (1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.fillEllipse (c.x - rad * 0.62f, c.y - rad * 0.66f, rad * 0.34f, rad * 0.22f);
    outline (g, b, lineWidth);
}

void drawButtonGone (juce::Graphics& g)
{
    using namespace palette;
    // Clips to an ellipse 0.3 inside the layout rect "buttonGone". The body and waistcoat below
    // are drawn in scene coordinates, so only the part around the missing button shows.
    const auto r = layout ("buttonGone");
    const P c = r.getCentre();
    juce::Graphics::ScopedSaveState s (g);
    g.reduceClipRegion (ellipse (c, r.getWidth() * 0.5f - 0.3f, r.getHeight() * 0.5f - 0.3f));
    // The same hippo, with the fronts sprung apart where the button was.
    const auto body = bodyShape();
    shade (g, body, hide, hideLit, hideDeep, 14.0f);
    // popped = true leaves out the button at buttonAt and draws the wider gap.
    drawVest (g, true);
    // Torn threads sticking out of the empty button place.
    g.setColour (creamDim);
    juce::Path threads;
    // Three short curled threads around (190, 123.6), the empty button place.
    threads.startNewSubPath (188.0f, 120.0f);
    threads.quadraticTo (184.0f, 118.0f, 183.0f, 114.5f);
    threads.startNewSubPath (190.0f, 121.0f);
    threads.quadraticTo (193.0f, 117.0f, 196.0f, 116.0f);
    threads.startNewSubPath (189.0f, 127.0f);
    threads.quadraticTo (186.0f, 131.0f, 182.0f, 130.0f);
    g.strokePath (threads,
                  juce::PathStrokeType (0.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawSpark (juce::Graphics& g)
{
    using namespace palette;
    // Centred 1 right and 1.5 below the button place.
    const P c = buttonAt + P (1.0f, 1.5f);
    // A white-hot star at the hole with sparks and thread ends flung down and to the right,
    // away from the flying button.
    glow (g, c, 16.0f, 16.0f, warn.withAlpha (0.7f));
    juce::Path star;
    const int points = 8;
    for (int k = 0; k < points * 2; ++k)
    {
        // 16 vertices alternate between outer and inner radii. Even k use 9 when k is a multiple
        // of 4 and 6.5 otherwise, so the long and short points alternate. Odd k sit at 2.6. The
        // whole star is turned by 0.2 rad.
        const float a = float (k) * pi / float (points) + 0.2f;
        const float rad = (k % 2 == 0) ? (k % 4 == 0 ? 9.0f : 6.5f) : 2.6f;
        const P p (c.x + rad * std::cos (a), c.y + rad * std::sin (a));
        if (k == 0)
            star.startNewSubPath (p);
        else
            star.lineTo (p);
    }
    star.closeSubPath();
    g.setColour (warn);
    g.fillPath (star);
    g.setColour (juce::Colours::white);
    // The white core is the same star scaled by half about its centre.
    g.fillPath (star, juce::AffineTransform::scale (0.5f, 0.5f, c.x, c.y));
    outline (g, star, 1.0f, accentSoft);

    // All five angles lie between 0.55 and 1.9 rad, so every streak points downward. Four point to
    // the right and the one at 1.9 rad points slightly left. Each streak starts 10 out from the
    // centre.
    const float angles[] = {0.9f, 1.25f, 1.55f, 1.9f, 0.55f};
    const float lengths[] = {30.0f, 38.0f, 26.0f, 20.0f, 22.0f};
    for (int k = 0; k < 5; ++k)
    {
        const P a = c + P (std::cos (angles[k]), std::sin (angles[k])) * 10.0f;
        const P b = c + P (std::cos (angles[k]), std::sin (angles[k])) * lengths[k];
        juce::Path streak;
        streak.startNewSubPath (a);
        streak.lineTo (b);
        g.setColour (accent);
        g.fillPath (taperedStroke (streak, 2.6f));
        g.setColour (warn.brighter (0.4f));
        g.fillPath (taperedStroke (streak, 1.2f));
        g.setColour (warn);
        g.fillEllipse (b.x - 1.3f, b.y - 1.3f, 2.6f, 2.6f);
    }
}

void drawStreaks (juce::Graphics& g)
{
    using namespace palette;
    // Speed lines along the button's flight, from the hole up toward the viewer at the left.
    const P from = layoutPoint ("buttonFrom"), to = layoutPoint ("buttonTo");
    for (int line = 0; line < 4; ++line)
    {
        // The four lines sit at -13.5, -4.5, 4.5 and 13.5 across the flight.
        const float off = (float (line) - 1.5f) * 9.0f;
        std::vector<P> pts;
        for (int i = 0; i <= 16; ++i)
        {
            // Samples 17 points from 12 % to 90 % of the way. Each is lifted by 72·k(1 − k), up to
            // 18 at mid-flight, so the path arcs upward.
            const float k = 0.12f + 0.78f * float (i) / 16.0f;
            P p = from + (to - from) * k;
            p.y -= 72.0f * k * (1.0f - k);
            // Offset across the path: the fan widens toward the viewer.
            const P d = to - from;
            const float len = std::hypot (d.x, d.y);
            const P n (-d.y / len, d.x / len);
            // The sideways offset grows from 0.42·off near the start to 1.2·off near the end.
            p += n * off * (0.3f + k);
            pts.push_back (p);
        }
        // Each line covers a different stretch of the path.
        const int first = line % 2 == 0 ? 2 : 5, last = line % 2 == 0 ? 15 : 13;
        std::vector<P> part (pts.begin() + first, pts.begin() + last);
        auto path = smoothOpen (part);
        g.setColour (cream.withAlpha (0.75f));
        g.fillPath (taperedStroke (path, 3.0f));
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.fillPath (taperedStroke (path, 1.2f));
    }
    // Little whoosh curls behind the button.
    for (int k = 0; k < 2; ++k)
    {
        juce::Path curl;
        const P c (122.0f + 18.0f * float (k), 122.0f + 14.0f * float (k));
        // Each curl is an elliptical arc from 0.4 to 3.6 rad, with the ellipse turned by -0.4 rad.
        // The second curl sits 18 right and 14 below the first.
        curl.addCentredArc (c.x, c.y, 7.0f, 5.0f, -0.4f, 0.4f, 3.6f, true);
        g.setColour (cream.withAlpha (0.55f));
        g.fillPath (taperedStroke (curl, 2.0f));
    }
}

} // namespace artgen
