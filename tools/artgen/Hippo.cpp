#include "Scene.h"

#include <cmath>

namespace artgen
{
namespace
{
using P = juce::Point<float>;
constexpr float pi = juce::MathConstants<float>::pi;

const P buttonAt{190.0f, 123.6f};

// ---------------------------------------------------------------------------------------------
// Body

juce::Path bodyShape()
{
    return smoothClosed ({{114.0f, 209.6f}, {100.0f, 199.0f}, {94.0f, 178.0f},  {95.0f, 152.0f},
                          {104.0f, 124.0f}, {122.0f, 98.0f},  {148.0f, 76.0f},  {182.0f, 60.0f},
                          {222.0f, 51.0f},  {266.0f, 50.0f},  {304.0f, 55.0f},  {336.0f, 64.0f},
                          {362.0f, 78.0f},  {382.0f, 108.0f}, {394.0f, 138.0f}, {406.0f, 164.0f},
                          {414.0f, 188.0f}, {412.0f, 204.0f}, {402.0f, 209.6f}, {300.0f, 209.8f},
                          {200.0f, 209.8f}},
                         0.95f);
}

juce::Path haunchShape()
{
    return smoothClosed ({{104.0f, 196.0f},
                          {102.0f, 168.0f},
                          {116.0f, 146.0f},
                          {146.0f, 136.0f},
                          {178.0f, 146.0f},
                          {194.0f, 172.0f},
                          {196.0f, 200.0f},
                          {186.0f, 209.6f},
                          {120.0f, 209.6f}});
}

juce::Path frontLegShape()
{
    return smoothClosed ({{378.0f, 146.0f},
                          {400.0f, 144.0f},
                          {414.0f, 166.0f},
                          {426.0f, 188.0f},
                          {432.0f, 198.0f},
                          {422.0f, 200.0f},
                          {410.0f, 192.0f},
                          {394.0f, 176.0f},
                          {382.0f, 162.0f}});
}

juce::Path footShape()
{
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
    return smoothClosed ({{85.0f, 197.0f},
                          {90.5f, 198.5f},
                          {93.0f, 206.0f},
                          {91.5f, 214.0f},
                          {87.0f, 211.0f},
                          {84.0f, 215.0f},
                          {81.0f, 210.0f},
                          {80.5f, 204.0f}});
}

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

void drawFootAt (juce::Graphics& g)
{
    using namespace palette;
    auto f = footShape();
    shade (g, f, hide, hideLit, hideDeep, 3.0f);
    outline (g, f, 1.4f);
    // Three cream toenails along the bottom.
    for (int k = 0; k < 3; ++k)
    {
        const float x = 423.4f + 4.3f * float (k);
        auto nail = roundedRect ({x - 1.8f, 213.6f, 3.6f, 4.4f}, 1.6f);
        shade (g, nail, creamDim, cream, creamDim.darker (0.35f), 1.0f);
        outline (g, nail, 0.8f);
    }
}

// The waistcoat: two fronts meeting at the button line, pulled tight around the belly.
juce::Path vestShape (bool spread)
{
    const float gap = spread ? 2.6f : 0.0f;
    juce::Path v = smoothClosed ({{156.0f, 60.0f},
                                  {236.0f, 40.0f},
                                  {338.0f, 52.0f},
                                  {372.0f, 96.0f},
                                  {384.0f, 150.0f},
                                  {378.0f, 182.0f},
                                  {320.0f, 190.0f},
                                  {240.0f, 196.0f},
                                  {192.0f + gap, 207.0f},
                                  {190.0f - gap, 207.0f},
                                  {160.0f, 196.0f},
                                  {150.0f, 150.0f},
                                  {146.0f, 100.0f}},
                                 0.7f);
    return v;
}

juce::Path buttonLine()
{
    return smoothOpen (
        {{196.0f, 52.0f}, {193.0f, 86.0f}, {190.0f, 123.6f}, {189.5f, 160.0f}, {191.0f, 207.0f}});
}

void drawButtonAt (juce::Graphics& g, P c, float r)
{
    using namespace palette;
    auto b = ellipse (c, r, r);
    shade (g, b, brass, brass.brighter (0.4f), brassDeep, r * 0.7f);
    outline (g, b, juce::jmin (lineWidth, r * 0.35f));
    g.setColour (brassDeep.darker (0.3f));
    const float d = r * 0.3f, hr = r * 0.14f;
    for (int k = 0; k < 4; ++k)
        g.fillEllipse (c.x + ((k & 1) ? d : -d) - hr, c.y + ((k & 2) ? d : -d) - hr, 2.0f * hr, 2.0f * hr);
}

void drawVest (juce::Graphics& g, bool withPoppedButton)
{
    using namespace palette;
    const auto body = bodyShape();
    juce::Graphics::ScopedSaveState s (g);
    g.reduceClipRegion (body);

    const auto cloth = vestShape (withPoppedButton);
    shade (g, cloth, palette::vest, vestLit, vestDeep, 10.0f);

    // Fine herringbone of the cloth.
    {
        juce::Graphics::ScopedSaveState t (g);
        g.reduceClipRegion (cloth);
        g.setColour (vestDeep.withAlpha (0.22f));
        for (float x = 120.0f; x < 400.0f; x += 5.0f)
            g.drawLine (x, 30.0f, x - 12.0f, 215.0f, 0.6f);
    }

    // The belly strains against the buttons: pull folds fan out from each one.
    const P buttons[] = {{193.0f, 86.0f}, buttonAt, {189.5f, 160.0f}};
    for (const auto& b : buttons)
    {
        for (int k = -1; k <= 1; k += 2)
        {
            for (int j = 0; j < 2; ++j)
            {
                const float len = 16.0f + 8.0f * float (j);
                const float ang = (k > 0 ? 0.0f : pi) + (float (j) - 0.5f) * 0.5f;
                juce::Path fold = smoothOpen (
                    {{b.x + float (k) * 5.0f, b.y},
                     {b.x + std::cos (ang) * len * 0.6f, b.y + std::sin (ang) * len * 0.5f - 2.0f},
                     {b.x + std::cos (ang) * len, b.y + std::sin (ang) * len * 0.8f - 3.0f}});
                g.setColour (vestDeep.withAlpha (0.85f));
                g.fillPath (taperedStroke (fold, 1.3f));
                g.setColour (vestLit.withAlpha (0.5f));
                g.fillPath (taperedStroke (fold, 0.9f), juce::AffineTransform::translation (-0.8f, -0.8f));
            }
        }
    }

    // Gaps where the fronts pull apart between the buttons show the hide beneath.
    for (float y : {105.0f, 142.0f})
    {
        juce::Path gapShape =
            smoothClosed ({{191.5f, y - 8.0f}, {194.0f, y}, {191.0f, y + 8.0f}, {188.5f, y}});
        g.setColour (hideDeep);
        g.fillPath (gapShape);
        outline (g, gapShape, 1.0f);
    }
    if (withPoppedButton)
    {
        juce::Path gapShape =
            smoothClosed ({{191.5f, 112.0f}, {196.5f, 123.6f}, {190.5f, 135.0f}, {185.0f, 123.6f}});
        shade (g, gapShape, hideDeep, hide, hideDeep.darker (0.4f), 2.0f);
        outline (g, gapShape, 1.1f);
    }

    outline (g, buttonLine(), 1.3f);

    // Pocket welt with a watch chain swinging to the button line.
    {
        juce::Path welt;
        welt.startNewSubPath (262.0f, 150.0f);
        welt.lineTo (296.0f, 146.0f);
        outline (g, welt, 2.4f, vestDeep.darker (0.3f));
        g.setColour (vestLit.withAlpha (0.7f));
        g.drawLine (262.0f, 148.6f, 296.0f, 144.6f, 0.8f);
        juce::Path chain =
            smoothOpen ({{268.0f, 150.0f}, {240.0f, 172.0f}, {212.0f, 170.0f}, {192.0f, 160.0f}});
        g.setColour (ink);
        g.strokePath (
            chain, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (brass);
        g.strokePath (
            chain, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        juce::Path dashes;
        juce::PathStrokeType (1.2f).createDashedStroke (dashes, chain,
                                                        std::array<float, 2>{1.6f, 1.6f}.data(), 2);
        g.setColour (brass.brighter (0.5f));
        g.fillPath (dashes, juce::AffineTransform::translation (-0.4f, -0.4f));
    }

    for (const auto& b : buttons)
        if (!(withPoppedButton && b == buttonAt))
            drawButtonAt (g, b, 4.3f);

    outline (g, cloth, lineWidth);
}

// ---------------------------------------------------------------------------------------------
// Head

struct Expression
{
    float lid;      // upper lid closure over the eyes, 0 open .. 1 shut
    float squeeze;  // eyes screwed shut, 0 .. 1
    float brow;     // brows pulled down toward the middle, -1 raised .. 1 furrowed
    float smile;    // mouth corner, -1 grimace .. 1 smile
    float teeth;    // how far the grimace bares the teeth, 0 .. 1
    float flush;    // redness of the cheeks, 0 .. 1
    int sweat;      // number of sweat drops
    float earsBack; // ears pinned back, 0 .. 1
    float nostril;  // nostril flare, 0 .. 1
    float puff;     // cheeks puffed, 0 .. 1
};

Expression expressionFor (int weight)
{
    switch (weight)
    {
    case 0:
        return {0.55f, 0.0f, -0.6f, 1.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f};
    case 15:
        return {0.32f, 0.0f, -0.3f, 0.7f, 0.0f, 0.0f, 0, 0.0f, 0.1f, 0.0f};
    case 30:
        return {0.12f, 0.0f, 0.0f, 0.3f, 0.0f, 0.05f, 0, 0.05f, 0.2f, 0.1f};
    case 47:
        return {0.0f, 0.45f, 0.5f, -0.2f, 0.0f, 0.25f, 1, 0.25f, 0.4f, 0.3f};
    case 65:
        return {0.0f, 0.7f, 0.8f, -0.6f, 0.5f, 0.45f, 2, 0.5f, 0.65f, 0.55f};
    case 82:
        return {0.0f, 0.9f, 1.0f, -0.9f, 0.85f, 0.7f, 3, 0.8f, 0.85f, 0.8f};
    default:
        return {0.0f, 1.0f, 1.2f, -1.0f, 1.0f, 1.0f, 4, 1.0f, 1.0f, 1.0f};
    }
}

const P eyeL{409.1f, 47.9f}, eyeR{452.3f, 53.6f};

juce::Path headShape (float puff)
{
    const float j = 3.5f * puff; // puffed jowls widen the lower head
    return smoothClosed ({{360.0f, 76.0f},
                          {362.0f, 46.0f},
                          {374.0f, 24.0f},
                          {396.0f, 16.0f},
                          {426.0f, 20.0f},
                          {452.0f, 30.0f},
                          {472.0f, 40.0f},
                          {488.0f, 48.0f},
                          {499.0f, 60.0f},
                          {503.0f, 80.0f},
                          {501.0f, 104.0f},
                          {494.0f, 126.0f},
                          {482.0f, 146.0f + j * 0.4f},
                          {460.0f, 160.0f + j * 0.5f},
                          {432.0f, 165.0f},
                          {402.0f, 161.0f + j * 0.3f},
                          {380.0f, 148.0f + j * 0.3f},
                          {364.0f - j * 0.5f, 126.0f},
                          {358.0f - j * 0.3f, 100.0f}},
                         0.95f);
}

juce::Path eyeDome (P c, float rx, float ry)
{
    return smoothClosed ({{c.x - rx, c.y + ry * 0.55f},
                          {c.x - rx * 0.92f, c.y - ry * 0.2f},
                          {c.x - rx * 0.55f, c.y - ry * 0.85f},
                          {c.x, c.y - ry},
                          {c.x + rx * 0.6f, c.y - ry * 0.8f},
                          {c.x + rx * 0.95f, c.y - ry * 0.15f},
                          {c.x + rx, c.y + ry * 0.55f},
                          {c.x, c.y + ry * 0.75f}});
}

juce::Path leftDome()
{
    return eyeDome ({eyeL.x, eyeL.y + 1.0f}, 21.5f, 21.0f);
}

juce::Path rightDome()
{
    return eyeDome ({eyeR.x, eyeR.y + 0.5f}, 16.0f, 15.5f);
}

juce::Path earShape (P base, float lean)
{
    juce::Path e = smoothClosed ({{base.x - 7.0f, base.y + 2.0f},
                                  {base.x - 5.0f, base.y - 10.0f},
                                  {base.x + 1.0f, base.y - 15.0f},
                                  {base.x + 6.0f, base.y - 8.0f},
                                  {base.x + 7.0f, base.y + 2.0f}});
    e.applyTransform (juce::AffineTransform::rotation (lean, base.x, base.y + 2.0f));
    return e;
}

void drawOpenEye (juce::Graphics& g, P c, float rx, float ry, float lid, P look)
{
    using namespace palette;
    auto ball = ellipse (c, rx, ry);
    shade (g, ball, cream, juce::Colours::white, creamDim.darker (0.2f), rx * 0.35f);
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (ball);
        const P pc = c + look;
        auto iris = ellipse (pc, rx * 0.5f, ry * 0.58f);
        g.setColour (juce::Colour (0xff3b2414));
        g.fillPath (iris);
        g.setColour (ink);
        g.fillEllipse (pc.x - rx * 0.3f, pc.y - ry * 0.34f, rx * 0.6f, ry * 0.68f);
        g.setColour (juce::Colours::white.withAlpha (0.95f));
        g.fillEllipse (pc.x - rx * 0.28f, pc.y - ry * 0.34f, rx * 0.22f, rx * 0.22f);

        // Upper lid, closing from the top.
        const float top = c.y - ry - 1.0f;
        const float edge = top + (2.0f * ry + 2.0f) * lid;
        juce::Path lidPath;
        lidPath.startNewSubPath (c.x - rx - 2.0f, top - 4.0f);
        lidPath.lineTo (c.x + rx + 2.0f, top - 4.0f);
        lidPath.lineTo (c.x + rx + 2.0f, edge - ry * 0.15f);
        lidPath.quadraticTo (c.x, edge + ry * 0.35f, c.x - rx - 2.0f, edge - ry * 0.15f);
        lidPath.closeSubPath();
        shade (g, lidPath, hide, hideLit, hideDeep, 2.0f);
        juce::Path lash;
        lash.startNewSubPath (c.x - rx - 2.0f, edge - ry * 0.15f);
        lash.quadraticTo (c.x, edge + ry * 0.35f, c.x + rx + 2.0f, edge - ry * 0.15f);
        outline (g, lash, lid > 0.05f ? 1.8f : 1.2f);
    }
    outline (g, ball, 1.3f);
}

// Eyes screwed shut: heavy arcs bunched toward the nose, with creases.
void drawSqueezedEye (juce::Graphics& g, P c, float rx, float ry, float squeeze, bool right)
{
    using namespace palette;
    const float open = 1.0f - squeeze;
    if (open > 0.25f)
    {
        // Still a slit of eye showing under a heavy lid.
        auto ball = ellipse (c + P (0.0f, ry * 0.3f), rx * 0.9f, ry * 0.45f * open + 1.5f);
        g.setColour (cream);
        g.fillPath (ball);
        g.setColour (ink);
        g.fillEllipse (c.x + (right ? -2.0f : 2.0f) - 3.0f, c.y + ry * 0.3f - 3.0f, 6.0f, 6.0f);
        outline (g, ball, 1.3f);
    }
    const float dir = right ? -1.0f : 1.0f;
    juce::Path arc;
    arc.startNewSubPath (c.x - rx * 0.9f, c.y + ry * (0.1f + 0.2f * squeeze));
    arc.quadraticTo (c.x + dir * rx * 0.2f, c.y - ry * (0.2f + 0.5f * squeeze), c.x + rx * 0.9f,
                     c.y + ry * (0.1f + 0.2f * squeeze));
    g.setColour (ink);
    g.fillPath (taperedStroke (arc, 2.6f + 1.2f * squeeze));
    g.fillPath (taperedStroke (arc, 2.6f + 1.2f * squeeze));
    juce::Path lower;
    lower.startNewSubPath (c.x - rx * 0.7f, c.y + ry * 0.55f);
    lower.quadraticTo (c.x, c.y + ry * (0.25f - 0.1f * squeeze), c.x + rx * 0.7f, c.y + ry * 0.55f);
    g.fillPath (taperedStroke (lower, 1.6f + squeeze));
    // Crow's-feet creases at the outer corner.
    const float ox = right ? c.x + rx * 0.95f : c.x - rx * 0.95f;
    const float s = right ? 1.0f : -1.0f;
    const int n = squeeze > 0.8f ? 3 : 2;
    for (int k = 0; k < n; ++k)
    {
        juce::Path crease;
        const float a = (float (k) - 1.0f) * 0.45f;
        crease.startNewSubPath (ox + s * 2.0f, c.y + ry * 0.2f);
        crease.lineTo (ox + s * (7.0f + 2.0f * squeeze) * std::cos (a),
                       c.y + ry * 0.2f + 7.0f * std::sin (a));
        g.fillPath (taperedStroke (crease, 1.4f));
    }
}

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

void drawHead (juce::Graphics& g, int weight)
{
    using namespace palette;
    const auto e = expressionFor (weight);
    const auto skin = mix (hide, juce::Colour (0xffb07a80), e.flush * 0.35f);

    // Ears behind the head.
    for (int k = 0; k < 2; ++k)
    {
        const P base = k == 0 ? P (374.0f, 24.0f) : P (398.0f, 18.0f);
        auto ear = earShape (base, -0.15f - 0.9f * e.earsBack);
        shade (g, ear, skin, hideLit, hideDeep, 3.0f);
        outline (g, ear, lineWidth);
        auto inner = earShape (base + P (0.5f, -1.0f), -0.15f - 0.9f * e.earsBack);
        inner.applyTransform (juce::AffineTransform::scale (0.55f, 0.6f, base.x, base.y));
        g.setColour (snout.darker (0.15f));
        g.fillPath (inner);
    }

    const auto head = headShape (e.puff);
    shade (g, head, skin, hideLit, hideDeep, 11.0f);

    // Muzzle: the broad front of the face, pinker and lit from the left.
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (head);
        auto muzzle = smoothClosed ({{438.0f, 84.0f},
                                     {470.0f, 56.0f},
                                     {500.0f, 62.0f},
                                     {506.0f, 100.0f},
                                     {496.0f, 132.0f},
                                     {470.0f, 150.0f},
                                     {440.0f, 140.0f},
                                     {430.0f, 112.0f}});
        g.setColour (mix (snout, skin, 0.55f).withAlpha (0.75f));
        g.fillPath (muzzle);
        // Freckles.
        g.setColour (hideDeep.withAlpha (0.55f));
        const P dots[] = {{470.0f, 96.0f},  {478.0f, 92.0f},  {486.0f, 97.0f},
                          {474.0f, 104.0f}, {482.0f, 106.0f}, {490.0f, 103.0f}};
        for (const auto& d : dots)
            g.fillEllipse (d.x - 1.0f, d.y - 1.0f, 2.0f, 2.0f);
        // Flushed cheek.
        if (e.flush > 0.0f)
            glow (g, {430.0f, 116.0f}, 26.0f, 16.0f, juce::Colour (0xffe0505a).withAlpha (0.55f * e.flush));
        // Cheek puff highlight.
        glow (g, {420.0f - 2.0f * e.puff, 104.0f}, 18.0f, 12.0f, hideLit.withAlpha (0.35f + 0.3f * e.puff));
    }

    // Mouth line along the underside of the muzzle.
    {
        const float corner = 122.0f - 10.0f * e.smile;
        juce::Path mouthLine;
        mouthLine.startNewSubPath (416.0f, corner);
        mouthLine.cubicTo (436.0f, 128.0f - 2.0f * e.smile, 468.0f, 132.0f, 498.0f, 116.0f);
        if (e.teeth > 0.0f)
        {
            // A clenched grimace: the lips pull apart over two rows of teeth.
            const float open = 6.0f + 8.0f * e.teeth;
            juce::Path gap;
            gap.startNewSubPath (420.0f, corner - 1.0f);
            gap.cubicTo (440.0f, 126.0f - open * 0.6f, 470.0f, 128.0f - open * 0.5f, 494.0f,
                         114.0f - open * 0.2f);
            gap.cubicTo (472.0f, 130.0f + open * 0.5f, 442.0f, 130.0f + open * 0.6f, 420.0f, corner + 1.0f);
            gap.closeSubPath();
            g.setColour (mouth);
            g.fillPath (gap);
            juce::Graphics::ScopedSaveState s (g);
            g.reduceClipRegion (gap);
            g.setColour (cream);
            g.fillRect (410.0f, 100.0f, 100.0f, 60.0f);
            g.setColour (ink.withAlpha (0.8f));
            g.drawLine (418.0f, 126.0f + open * 0.05f, 496.0f, 116.0f, 1.1f);
            for (float x = 428.0f; x < 494.0f; x += 8.0f)
                g.drawLine (x, 100.0f, x + 1.5f, 160.0f, 0.9f);
            outline (g, gap, 1.4f);
        }
        else
        {
            g.setColour (ink);
            g.fillPath (taperedStroke (mouthLine, 2.6f));
            // Smile crease at the corner.
            if (e.smile > 0.2f)
            {
                juce::Path crease;
                crease.startNewSubPath (414.0f, corner + 4.0f);
                crease.quadraticTo (410.0f, corner - 2.0f, 416.0f, corner - 7.0f * e.smile);
                g.fillPath (taperedStroke (crease, 1.8f));
            }
        }
    }

    // Nostrils on top of the muzzle.
    for (int k = 0; k < 2; ++k)
    {
        const P n = k == 0 ? P (478.0f, 62.0f) : P (495.0f, 70.0f);
        const float rx = (k == 0 ? 5.0f : 3.8f) * (1.0f + 0.35f * e.nostril);
        const float ry = (k == 0 ? 3.0f : 2.6f) * (1.0f + 0.5f * e.nostril);
        auto ridge = ellipse (n + P (-0.8f, -1.0f), rx + 2.4f, ry + 2.2f);
        g.setColour (hideLit.withAlpha (0.6f));
        g.fillPath (ridge);
        auto hole = ellipse (n, rx, ry);
        g.setColour (juce::Colour (0xff2a1414));
        g.fillPath (hole);
        outline (g, hole, 1.1f);
    }

    // Eye domes.
    for (int k = 0; k < 2; ++k)
    {
        auto dome = k == 0 ? leftDome() : rightDome();
        shade (g, dome, skin, hideLit, hideDeep, 5.0f);
        outline (g, dome, lineWidth);
    }

    if (e.squeeze <= 0.0f)
    {
        const P look = weight == 0 ? P (2.0f, 3.0f) : P (3.5f, 0.5f);
        drawOpenEye (g, eyeL + P (0.0f, 2.0f), 14.0f, 11.5f, e.lid, look);
        drawOpenEye (g, eyeR + P (0.0f, 1.5f), 10.0f, 8.5f, e.lid, look * 0.75f);
    }
    else
    {
        drawSqueezedEye (g, eyeL + P (0.0f, 3.0f), 14.0f, 11.5f, e.squeeze, false);
        drawSqueezedEye (g, eyeR + P (0.0f, 2.0f), 10.0f, 8.5f, e.squeeze, true);
    }

    // Brows: soft ridges over the domes that pull down toward the middle as the strain grows.
    for (int k = 0; k < 2; ++k)
    {
        const P c = k == 0 ? eyeL : eyeR;
        const float w = k == 0 ? 16.0f : 12.0f;
        const float inner = (k == 0 ? 1.0f : -1.0f);
        const float lift = -e.brow * 5.0f;
        juce::Path brow;
        const float y = c.y - (k == 0 ? 21.0f : 16.0f);
        brow.startNewSubPath (c.x - inner * w, y - 2.0f - 0.5f * lift);
        brow.quadraticTo (c.x, y - 4.0f - 0.2f * lift, c.x + inner * w,
                          y + 3.0f * e.brow + 0.8f * lift * -1.0f);
        g.setColour (ink);
        g.fillPath (taperedStroke (brow, 3.0f + 1.2f * juce::jmax (0.0f, e.brow)));
    }
    if (e.brow > 0.4f)
    {
        // Furrows between the brows.
        for (int k = 0; k < (e.brow > 0.9f ? 3 : 2); ++k)
        {
            juce::Path f;
            const float x = 428.0f + 4.0f * float (k);
            f.startNewSubPath (x, 22.0f);
            f.quadraticTo (x + 2.0f, 30.0f, x - 1.0f, 36.0f);
            g.setColour (ink.withAlpha (0.8f));
            g.fillPath (taperedStroke (f, 1.5f));
        }
    }

    if (weight >= 100)
    {
        // A vein standing out on the brow.
        juce::Path vein = smoothOpen ({{372.0f, 44.0f}, {378.0f, 38.0f}, {376.0f, 32.0f}, {382.0f, 28.0f}});
        g.setColour (juce::Colour (0xff7a3a5a));
        g.strokePath (
            vein, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        outline (g, vein, 0.7f);
    }

    // Sweat.
    const P drops[] = {{372.0f, 58.0f}, {386.0f, 76.0f}, {366.0f, 90.0f}, {468.0f, 34.0f}};
    for (int k = 0; k < juce::jmin (e.sweat, 4); ++k)
        drawSweatDrop (g, drops[k], 6.0f + 1.0f * float (k % 2));

    // Wrinkles at the neck, and the head's outline.
    g.setColour (hideDeep.withAlpha (0.8f));
    for (int k = 0; k < 2; ++k)
    {
        juce::Path w;
        w.startNewSubPath (372.0f + 6.0f * float (k), 132.0f + 10.0f * float (k));
        w.quadraticTo (388.0f + 6.0f * float (k), 146.0f + 6.0f * float (k), 404.0f + 4.0f * float (k),
                       150.0f + 6.0f * float (k));
        g.fillPath (taperedStroke (w, 1.4f));
    }
    outline (g, head, lineWidth);
}

} // namespace

void drawHippo (juce::Graphics& g)
{
    using namespace palette;
    drawTailAt (g);

    // Far legs first, then the body, the near haunch, the vest, the front leg and the head.
    const auto body = bodyShape();
    shade (g, body, hide, hideLit, hideDeep, 14.0f);
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (body);
        // Belly lighter where it turns toward the window.
        glow (g, {170.0f, 90.0f}, 90.0f, 50.0f, hideLit.withAlpha (0.35f));
    }
    outline (g, body, lineWidth);

    auto haunch = haunchShape();
    shade (g, haunch, hide, hideLit, hideDeep, 8.0f);
    {
        juce::Path top;
        top.startNewSubPath (106.0f, 176.0f);
        top.cubicTo (110.0f, 150.0f, 150.0f, 128.0f, 186.0f, 152.0f);
        outline (g, top, lineWidth);
        // Hind toes resting on the amp.
        for (int k = 0; k < 3; ++k)
        {
            auto nail = roundedRect ({118.0f + 6.0f * float (k), 203.5f, 4.4f, 5.0f}, 1.8f);
            shade (g, nail, creamDim, cream, creamDim.darker (0.35f), 1.2f);
            outline (g, nail, 0.8f);
        }
    }

    drawVest (g, false);

    auto leg = frontLegShape();
    shade (g, leg, hide, hideLit, hideDeep, 6.0f);
    outline (g, leg, lineWidth);
    drawFootAt (g);

    drawHead (g, 30);
}

void drawFace (juce::Graphics& g, int weight)
{
    drawHead (g, weight);
}

void drawBlink (juce::Graphics& g)
{
    using namespace palette;
    // Closed lids: the eye domes drawn whole with a lash line, so that any top part of the eye
    // openings shows a lid.
    for (int k = 0; k < 2; ++k)
    {
        auto dome = k == 0 ? leftDome() : rightDome();
        shade (g, dome, hide, hideLit, hideDeep, 5.0f);
        outline (g, dome, lineWidth);
        const P c = k == 0 ? eyeL + P (0.0f, 2.0f) : eyeR + P (0.0f, 1.5f);
        const float rx = k == 0 ? 14.0f : 10.0f, ry = k == 0 ? 11.5f : 8.5f;
        juce::Path lash;
        lash.startNewSubPath (c.x - rx, c.y + ry * 0.2f);
        lash.quadraticTo (c.x, c.y + ry * 1.0f, c.x + rx, c.y + ry * 0.2f);
        g.setColour (ink);
        g.fillPath (taperedStroke (lash, 2.4f));
        for (int j = 0; j < 3; ++j)
        {
            const float t = 0.3f + 0.2f * float (j);
            const float x = c.x - rx + 2.0f * rx * t;
            const float y = c.y + ry * (0.2f + 0.8f * 4.0f * t * (1.0f - t) * 0.5f);
            juce::Path l;
            l.startNewSubPath (x, y);
            l.lineTo (x + (t - 0.5f) * 4.0f, y + 3.5f);
            g.fillPath (taperedStroke (l, 1.2f));
        }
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
    const auto r = layout ("buttonGone");
    const P c = r.getCentre();
    juce::Graphics::ScopedSaveState s (g);
    g.reduceClipRegion (ellipse (c, r.getWidth() * 0.5f - 0.3f, r.getHeight() * 0.5f - 0.3f));
    // The same hippo, with the fronts sprung apart where the button was.
    const auto body = bodyShape();
    shade (g, body, hide, hideLit, hideDeep, 14.0f);
    drawVest (g, true);
    // Torn threads sticking out of the empty button place.
    g.setColour (creamDim);
    juce::Path threads;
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
    const P c = buttonAt + P (1.0f, 1.5f);
    // A white-hot star at the hole with sparks and thread ends flung down and to the right,
    // away from the flying button.
    glow (g, c, 16.0f, 16.0f, warn.withAlpha (0.7f));
    juce::Path star;
    const int points = 8;
    for (int k = 0; k < points * 2; ++k)
    {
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
    g.fillPath (star, juce::AffineTransform::scale (0.5f, 0.5f, c.x, c.y));
    outline (g, star, 1.0f, accentSoft);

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
        const float off = (float (line) - 1.5f) * 9.0f;
        std::vector<P> pts;
        for (int i = 0; i <= 16; ++i)
        {
            const float k = 0.12f + 0.78f * float (i) / 16.0f;
            P p = from + (to - from) * k;
            p.y -= 72.0f * k * (1.0f - k);
            // Offset across the path: the fan widens toward the viewer.
            const P d = to - from;
            const float len = std::hypot (d.x, d.y);
            const P n (-d.y / len, d.x / len);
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
        curl.addCentredArc (c.x, c.y, 7.0f, 5.0f, -0.4f, 0.4f, 3.6f, true);
        g.setColour (cream.withAlpha (0.55f));
        g.fillPath (taperedStroke (curl, 2.0f));
    }
}

} // namespace artgen
