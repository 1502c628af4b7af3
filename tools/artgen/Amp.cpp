#include "Scene.h"

#include <cmath>

namespace artgen
{
namespace
{

// The cabinet at rest, before the weight bends it.
constexpr float cabLeft = 60.0f, cabRight = 488.0f, cabTop = 207.6f, cabBottom = 386.0f;
constexpr float cabMidX = 0.5f * (cabLeft + cabRight);
constexpr float floorContact = 394.0f;

float strainOf (int weight)
{
    return float (weight) / 100.0f;
}

// A value per drawn level, read between them for any weight.
float perLevel (int weight, const float (&values)[7])
{
    for (int i = 0; i < 6; ++i)
        if (weight <= levels[i + 1])
            return values[i] + (values[i + 1] - values[i]) * float (weight - levels[i]) /
                                   float (levels[i + 1] - levels[i]);
    return values[6];
}

// How far the cabinet's sides bow out at half height, in design pixels. Seven pixels is all the
// amp's rectangle leaves on the left.
float bulgeOf (int weight)
{
    static const float bulge[7] = {0.0f, 0.3f, 1.0f, 2.4f, 4.0f, 5.6f, 7.0f};
    return perLevel (weight, bulge);
}

// How far the bottom sags between the feet.
float sagOf (int weight)
{
    static const float sag[7] = {0.0f, 0.0f, 0.0f, 1.0f, 2.5f, 4.0f, 6.0f};
    return perLevel (weight, sag);
}

// The weight bends every point of the cabinet: the sides bow out most at half height, the top strip
// is pressed down a little under the hippo and the bottom sags between the feet.
juce::Point<float> bend (juce::Point<float> p, int weight)
{
    const float v = juce::jlimit (0.0f, 1.0f, (p.y - cabTop) / (cabBottom - cabTop));
    const float halfW = 0.5f * (cabRight - cabLeft);
    const float bulge = bulgeOf (weight) * std::sin (juce::MathConstants<float>::pi * (0.15f + 0.85f * v));
    const float x = cabMidX + (p.x - cabMidX) * (1.0f + bulge / halfW);
    const float u = juce::jlimit (0.0f, 1.0f, (p.x - cabLeft) / (cabRight - cabLeft));
    const float press = 1.4f * strainOf (weight) * std::sin (juce::MathConstants<float>::pi * u) *
                        std::exp (-(p.y - cabTop) / 14.0f);
    const float sag = sagOf (weight) * std::sin (juce::MathConstants<float>::pi * u) * v * v * v;
    return {x, p.y + press + sag};
}

juce::Path bent (const juce::Path& source, int weight)
{
    juce::Path out;
    juce::PathFlatteningIterator it (source, {}, 0.08f);
    bool newSub = true;
    while (it.next())
    {
        if (newSub)
            out.startNewSubPath (bend ({it.x1, it.y1}, weight));
        out.lineTo (bend ({it.x2, it.y2}, weight));
        newSub = it.closesSubPath;
        if (it.closesSubPath)
            out.closeSubPath();
    }
    return out;
}

juce::Path cabinetOutline()
{
    return roundedRect ({cabLeft, cabTop, cabRight - cabLeft, cabBottom - cabTop}, 8.0f);
}

void screw (juce::Graphics& g, juce::Point<float> c, float r, float turn, bool loose = false)
{
    using namespace palette;
    auto head = ellipse (c, r, r);
    shade (g, head, chrome, chrome.brighter (0.3f), chromeDeep, r * 0.8f);
    outline (g, head, 0.9f);
    juce::Path slot;
    slot.startNewSubPath (c.x - r * 0.7f * std::cos (turn), c.y - r * 0.7f * std::sin (turn));
    slot.lineTo (c.x + r * 0.7f * std::cos (turn), c.y + r * 0.7f * std::sin (turn));
    outline (g, slot, 0.8f, inkSoft);
    if (loose)
    {
        // A loose screw throws a little shadow: it stands off the panel.
        g.setColour (ink.withAlpha (0.35f));
        g.fillEllipse (c.x - r + 1.2f, c.y - r + 1.6f, 2.0f * r, 2.0f * r);
        shade (g, head, chrome, chrome.brighter (0.3f), chromeDeep, r * 0.8f);
        outline (g, head, 0.9f);
        outline (g, slot, 0.8f, inkSoft);
    }
}

// The grille opening of a level: the cloth's outline inside its layout rectangle. Frame 0 is at
// rest; frames 1 to 4 push the cloth outward toward the rectangle's edges.
juce::Path grilleShape (int weight, int frame)
{
    const auto r = layout ("grille" + juce::String (weight));
    const float inset = 6.0f - 1.4f * float (frame);
    const auto a = r.reduced (inset);
    // Heavier levels lean and buckle the frame a little, following their rectangles.
    float lean = 0.0f, sag = 0.0f;
    switch (weight)
    {
    case 47:
        sag = 1.5f;
        break;
    case 65:
        lean = -4.0f;
        sag = 2.0f;
        break;
    case 82:
        sag = 4.0f;
        break;
    case 100:
        lean = 3.0f;
        sag = 5.0f;
        break;
    default:
        break;
    }
    const float cr = juce::jmin (14.0f, a.getHeight() * 0.2f);
    const float bow = 1.8f + 0.9f * float (frame); // sides bow outward as the cloth pumps
    std::vector<juce::Point<float>> pts;
    const float l = a.getX(), t = a.getY(), rr = a.getRight(), b = a.getBottom();
    const float cx = a.getCentreX();
    pts.push_back ({l + cr + lean, t + sag * 0.3f});
    pts.push_back ({cx + lean * 0.5f, t - bow * 0.4f + sag});
    pts.push_back ({rr - cr + lean, t + sag * 0.2f});
    pts.push_back ({rr + bow * 0.2f, t + cr});
    pts.push_back ({rr + bow * 0.5f, a.getCentreY()});
    pts.push_back ({rr, b - cr});
    pts.push_back ({rr - cr, b});
    pts.push_back ({cx, b + bow * 0.5f});
    pts.push_back ({l + cr, b});
    pts.push_back ({l - bow * 0.2f, b - cr});
    pts.push_back ({l - bow * 0.5f + lean * 0.5f, a.getCentreY()});
    pts.push_back ({l + lean * 0.8f, t + cr});
    return smoothClosed (pts, 0.9f);
}

void drawCloth (juce::Graphics& g, int weight, int frame)
{
    using namespace palette;
    const auto shape = grilleShape (weight, frame);
    const auto b = shape.getBounds();
    const float push = float (frame) / 4.0f;

    // Trim ring around the cloth (only at rest: a pumping cloth covers it).
    if (frame == 0)
    {
        auto ring = grilleShape (weight, 0);
        g.setColour (ink.withAlpha (0.6f));
        g.strokePath (ring, juce::PathStrokeType (6.0f), juce::AffineTransform::translation (1.2f, 1.6f));
        g.setColour (creamDim);
        g.strokePath (ring, juce::PathStrokeType (4.4f));
        g.setColour (cream.withAlpha (0.8f));
        g.strokePath (ring, juce::PathStrokeType (1.4f), juce::AffineTransform::translation (-0.7f, -0.7f));
    }

    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (shape);
        // The cloth domes toward the viewer as it pumps: its lit spot grows and moves toward the light.
        const auto c = b.getCentre();
        juce::ColourGradient grad (mix (cloth, clothLit, 0.35f + 0.5f * push),
                                   c.x - b.getWidth() * (0.12f + 0.08f * push),
                                   c.y - b.getHeight() * (0.14f + 0.08f * push),
                                   cloth.darker (0.55f - 0.15f * push), b.getRight(), b.getBottom(), true);
        grad.addColour (0.55, cloth);
        g.setGradientFill (grad);
        g.fillPath (shape);

        // The speaker cone shows through as a darker disc, pressing forward as it pumps.
        const float cr = b.getHeight() * (0.36f + 0.03f * push);
        g.setColour (ink.withAlpha (0.22f - 0.08f * push));
        g.drawEllipse (c.x - cr, c.y - cr, cr * 2.0f, cr * 2.0f, 3.0f + push);
        g.setColour (ink.withAlpha (0.18f));
        g.fillEllipse (c.x - cr * 0.28f, c.y - cr * 0.28f, cr * 0.56f, cr * 0.56f);

        // Woven cloth: fine horizontal ribs.
        for (float y = std::floor (b.getY()); y < b.getBottom(); y += 2.4f)
        {
            g.setColour (ink.withAlpha (0.28f));
            g.fillRect (b.getX(), y, b.getWidth(), 0.8f);
            g.setColour (clothLit.withAlpha (0.22f));
            g.fillRect (b.getX(), y + 1.2f, b.getWidth(), 0.6f);
        }

        // The lower-right edge turns away from the light.
        g.setColour (ink.withAlpha (0.35f));
        g.strokePath (shape, juce::PathStrokeType (6.0f), juce::AffineTransform::translation (1.5f, 1.5f));
        if (frame > 0)
        {
            // A pumping cloth catches a highlight along its upper-left edge.
            g.setColour (clothLit.brighter (0.4f).withAlpha (0.25f + 0.15f * push));
            g.strokePath (shape, juce::PathStrokeType (3.0f + push * 2.0f),
                          juce::AffineTransform::translation (1.8f, 1.8f));
        }
    }
    outline (g, shape, lineWidth);
}

void drawLooseKnob (juce::Graphics& g, juce::Point<float> c)
{
    using namespace palette;
    // A small cream pointer knob: a round cap with a tapered pointer standing up.
    juce::Path knob;
    knob.addEllipse (c.x - 9.5f, c.y - 5.0f, 19.0f, 19.0f);
    juce::Path pointer;
    pointer.startNewSubPath (c.x - 4.2f, c.y + 1.0f);
    pointer.lineTo (c.x - 2.0f, c.y - 14.5f);
    pointer.quadraticTo (c.x, c.y - 16.5f, c.x + 2.0f, c.y - 14.5f);
    pointer.lineTo (c.x + 4.2f, c.y + 1.0f);
    pointer.closeSubPath();
    knob.addPath (pointer);
    juce::Path whole = knob;
    shade (g, whole, creamDim, cream, creamDim.darker (0.45f), 4.0f);
    outline (g, ellipse ({c.x, c.y + 4.5f}, 9.5f, 9.5f), lineWidth);
    outline (g, pointer, lineWidth);
    g.setColour (ink);
    g.fillRect (c.x - 0.6f, c.y - 12.5f, 1.2f, 9.0f);
}

} // namespace

juce::Point<float> looseKnobCentre()
{
    const auto r = layout ("fallen");
    return {r.getCentreX(), r.getCentreY() + 0.5f};
}

void drawFallen (juce::Graphics& g)
{
    drawLooseKnob (g, looseKnobCentre());
}

void drawGrille (juce::Graphics& g, int weight, int frame)
{
    drawCloth (g, weight, frame);
}

void drawAmp (juce::Graphics& g, int weight)
{
    using namespace palette;
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (layout ("amp").getSmallestIntegerContainer());
    drawRoom (g);

    const float s = strainOf (weight);
    const bool knobGone = weight >= 82;

    // Contact shadow on the floor, and the cast shadow thrown to the right by the window light.
    glow (g, {cabMidX + 14.0f, floorContact}, 250.0f, 14.0f, juce::Colour (0xcc0d0805));
    {
        juce::Path cast;
        cast.startNewSubPath (cabLeft + 30.0f, floorContact);
        cast.lineTo (cabRight + 2.0f, floorContact - 4.0f);
        cast.lineTo (cabRight + 40.0f, floorContact + 8.0f);
        cast.lineTo (cabLeft + 50.0f, floorContact + 14.0f);
        cast.closeSubPath();
        g.setColour (juce::Colour (0x44000000));
        g.fillPath (cast);
    }

    // Feet: upright rubber feet that splay and squash under the heaviest levels.
    for (int side = 0; side < 2; ++side)
    {
        const float fx = side == 0 ? cabLeft + 28.0f : cabRight - 28.0f;
        const float splay = (side == 0 ? -1.0f : 1.0f) * 6.0f * juce::jmax (0.0f, s - 0.5f) * 2.0f;
        const float squash = 3.0f * juce::jmax (0.0f, s - 0.6f) * 2.5f;
        juce::Path foot;
        foot.startNewSubPath (fx - 12.0f, cabBottom - 2.0f);
        foot.lineTo (fx + 12.0f, cabBottom - 2.0f);
        foot.lineTo (fx + 10.0f + splay, floorContact - squash * 0.2f);
        foot.lineTo (fx - 10.0f + splay, floorContact - squash * 0.2f);
        foot.closeSubPath();
        shade (g, bent (foot, weight), juce::Colour (0xff2a2420), juce::Colour (0xff4a403a), ink, 3.0f);
        outline (g, bent (foot, weight));
    }

    // The cabinet.
    const auto cab = bent (cabinetOutline(), weight);
    shade (g, cab, tolex, tolexLit, tolexDeep, 9.0f);
    static const float glossPerLevel[7] = {1.0f, 0.7f, 0.35f, 0.15f, 0.0f, 0.0f, 0.0f};
    const float gloss = perLevel (weight, glossPerLevel);
    if (gloss > 0.0f)
    {
        // New tolex still has its sheen: a broad soft reflection of the window.
        juce::Graphics::ScopedSaveState ss (g);
        g.reduceClipRegion (cab);
        juce::Path band;
        band.startNewSubPath (40.0f, 240.0f);
        band.lineTo (150.0f, 200.0f);
        band.lineTo (190.0f, 200.0f);
        band.lineTo (80.0f, 400.0f);
        band.lineTo (30.0f, 400.0f);
        band.closeSubPath();
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.1f * gloss), 60.0f, 240.0f,
                                                 juce::Colours::white.withAlpha (0.0f), 120.0f, 380.0f,
                                                 false));
        g.fillPath (band);
    }

    // Top strip: the lid seen slightly from above, lighter where the window reaches it.
    {
        juce::Path lid;
        lid.addRoundedRectangle (cabLeft, cabTop, cabRight - cabLeft, 9.0f, 6.0f, 6.0f, true, true, false,
                                 false);
        const auto bl = bent (lid, weight);
        g.setGradientFill (juce::ColourGradient (tolexLit.brighter (0.25f), cabLeft, cabTop, tolex, cabRight,
                                                 cabTop, false));
        g.fillPath (bl);
        juce::Path edge;
        edge.startNewSubPath (cabLeft + 2.0f, cabTop + 9.0f);
        const int n = 24;
        for (int i = 1; i <= n; ++i)
        {
            const float x = cabLeft + 2.0f + (cabRight - cabLeft - 4.0f) * float (i) / float (n);
            // Heavier levels crumple the lid's front edge.
            const float wob = s > 0.4f ? (s - 0.4f) * 2.6f * std::sin (float (i) * 2.7f) : 0.0f;
            edge.lineTo (x, cabTop + 9.0f + wob);
        }
        outline (g, bent (edge, weight), 1.2f, ink.withAlpha (0.9f));
    }

    // Piping around the front baffle, with its own shadow.
    const auto baffle = roundedRect (
        {cabLeft + 9.0f, cabTop + 15.0f, cabRight - cabLeft - 18.0f, cabBottom - cabTop - 24.0f}, 6.0f);
    const auto pb = bent (baffle, weight);
    g.setColour (ink.withAlpha (0.55f));
    g.strokePath (pb, juce::PathStrokeType (3.2f), juce::AffineTransform::translation (1.0f, 1.4f));
    g.setColour (creamDim);
    g.strokePath (pb, juce::PathStrokeType (2.2f));
    g.setColour (cream.withAlpha (0.7f));
    g.strokePath (pb, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (-0.5f, -0.5f));

    // Control plate behind the lamp and the knob.
    {
        const auto plate = bent (roundedRect ({166.0f, 236.0f, 70.0f, 112.0f}, 5.0f), weight);
        shade (g, plate, juce::Colour (0xffb89a6a), juce::Colour (0xffe0c795), juce::Colour (0xff6e5536),
               5.0f);
        // Brushed grain.
        juce::Graphics::ScopedSaveState ss (g);
        g.reduceClipRegion (plate);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        for (float y = 238.0f; y < 348.0f; y += 2.3f)
            g.fillRect (160.0f, y, 80.0f, 0.5f);
    }
    outline (g, bent (roundedRect ({166.0f, 236.0f, 70.0f, 112.0f}, 5.0f), weight));
    // The jewel lamp's socket.
    g.setColour (ink);
    g.fillEllipse (199.9f - 9.0f, 256.7f - 9.0f, 18.0f, 18.0f);

    // Left: the small pointer knob and two input jacks with a lead plugged in. The knob stays where the
    // loose piece is drawn, unbent, so that the piece takes its place exactly when it comes loose and
    // the dissolves between levels do not show two knobs side by side.
    const auto knobAt = looseKnobCentre();
    if (!knobGone)
    {
        drawLooseKnob (g, knobAt);
    }
    else
    {
        // The bare shaft where the little knob was, with a scuff around it.
        g.setColour (ink.withAlpha (0.45f));
        g.fillEllipse (knobAt.x - 8.0f, knobAt.y - 2.0f, 16.0f, 14.0f);
        auto shaft = ellipse ({knobAt.x, knobAt.y + 4.0f}, 3.0f, 3.0f);
        shade (g, shaft, chrome, chrome.brighter (0.3f), chromeDeep, 2.0f);
        outline (g, shaft, 0.9f);
    }
    for (int j = 0; j < 2; ++j)
    {
        const auto c = bend ({100.0f, 296.0f + 30.0f * float (j)}, weight);
        auto nut = ellipse (c, 7.0f, 7.0f);
        shade (g, nut, chrome, chrome.brighter (0.3f), chromeDeep, 3.0f);
        outline (g, nut);
        g.setColour (ink);
        g.fillEllipse (c.x - 3.2f, c.y - 3.2f, 6.4f, 6.4f);
        // Engraved label dashes beside each jack.
        g.setColour (creamDim.withAlpha (0.55f));
        g.fillRect (c.x - 30.0f, c.y - 1.0f, 16.0f, 1.6f);
    }
    {
        // The lead: a plug in the lower jack and a cable curling away to the floor.
        const auto c = bend ({100.0f, 326.0f}, weight);
        juce::Path cable = smoothOpen ({{c.x, c.y + 8.0f},
                                        {c.x + 4.0f, c.y + 30.0f},
                                        {c.x + 30.0f, 392.0f},
                                        {c.x + 70.0f, 404.0f},
                                        {c.x + 40.0f, 430.0f}});
        g.setColour (ink);
        g.strokePath (
            cable, juce::PathStrokeType (6.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (juce::Colour (0xff3c3430));
        g.strokePath (
            cable, juce::PathStrokeType (3.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (juce::Colour (0xff6a5d55));
        g.strokePath (cable, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (-0.8f, -0.6f));
        auto plug = roundedRect ({c.x - 5.0f, c.y - 2.0f, 10.0f, 14.0f}, 2.5f);
        shade (g, plug, chrome, chrome.brighter (0.3f), chromeDeep, 3.0f);
        outline (g, plug);
    }

    // Right: ventilation louvres. Under the heaviest levels the valves behind them run hot.
    static const float heatPerLevel[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.6f, 1.0f};
    const float heat = perLevel (weight, heatPerLevel);
    if (heat > 0.0f)
        glow (g, bend ({431.0f, 320.0f}, weight), 52.0f, 40.0f, accent.withAlpha (0.22f * heat));
    for (int j = 0; j < 6; ++j)
    {
        const float y = 292.0f + 11.0f * float (j);
        auto slot = bent (roundedRect ({396.0f, y, 70.0f, 5.0f}, 2.5f), weight);
        g.setColour (ink);
        g.fillPath (slot);
        if (heat > 0.0f)
        {
            const auto b = slot.getBounds();
            juce::ColourGradient hot (warn.withAlpha (heat), b.getCentreX(), b.getCentreY(),
                                      accent.withAlpha (0.0f), b.getRight(), b.getCentreY(), true);
            hot.addColour (0.5, accent.withAlpha (0.8f * heat));
            g.setGradientFill (hot);
            g.fillPath (slot);
        }
        g.setColour (tolexLit.withAlpha (0.7f));
        g.strokePath (slot, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0.6f, 0.9f));
    }
    if (weight >= 100)
    {
        // A wisp of smoke curling up out of the louvres.
        juce::Path wisp = smoothOpen (
            {{446.0f, 292.0f}, {452.0f, 276.0f}, {444.0f, 262.0f}, {452.0f, 246.0f}, {446.0f, 232.0f}});
        g.setColour (juce::Colour (0x55d8d0c4));
        g.strokePath (
            wisp, juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (juce::Colour (0x66e8e0d4));
        g.strokePath (
            wisp, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
            juce::AffineTransform::translation (-1.5f, -1.0f));
    }

    // Corner protectors.
    for (int corner = 0; corner < 4; ++corner)
    {
        const bool left = (corner & 1) == 0, top = corner < 2;
        const float x = left ? cabLeft : cabRight, y = top ? cabTop : cabBottom;
        const float sx = left ? 1.0f : -1.0f, sy = top ? 1.0f : -1.0f;
        juce::Path cap;
        cap.startNewSubPath (x, y + sy * 16.0f);
        cap.lineTo (x, y + sy * 5.0f);
        cap.quadraticTo (x, y, x + sx * 5.0f, y);
        cap.lineTo (x + sx * 16.0f, y);
        cap.quadraticTo (x + sx * 14.0f, y + sy * 6.0f, x + sx * 7.0f, y + sy * 7.0f);
        cap.quadraticTo (x + sx * 6.0f, y + sy * 14.0f, x, y + sy * 16.0f);
        cap.closeSubPath();
        // At the heaviest level the top-right cap has been knocked askew.
        juce::AffineTransform t;
        if (weight >= 100 && corner == 1)
            t = juce::AffineTransform::rotation (0.5f, x, y).translated (-2.0f, 3.0f);
        auto bc = bent (cap, weight);
        bc.applyTransform (t);
        shade (g, bc, chrome, chrome.brighter (0.35f), chromeDeep, 4.0f);
        outline (g, bc);
        if (gloss > 0.5f && top)
        {
            // Fresh chrome throws a glint.
            const auto p = bend ({x + sx * 5.0f, y + sy * 4.5f}, weight);
            juce::Path glint;
            const float r = 4.5f * gloss, w = 0.9f;
            glint.startNewSubPath (p.x - r, p.y);
            glint.quadraticTo (p.x - w, p.y - w, p.x, p.y - r);
            glint.quadraticTo (p.x + w, p.y - w, p.x + r, p.y);
            glint.quadraticTo (p.x + w, p.y + w, p.x, p.y + r);
            glint.quadraticTo (p.x - w, p.y + w, p.x - r, p.y);
            glint.closeSubPath();
            g.setColour (juce::Colours::white);
            g.fillPath (glint);
        }
    }

    // The grille at rest (its pumping frames are separate pieces).
    drawCloth (g, weight, 0);

    // Wear: scuffs, creases and cracks that come with the weight.
    g.setColour (tolexLit.withAlpha (0.5f));
    if (weight >= 30)
        g.drawLine (390.0f, 372.0f, 402.0f, 369.0f, 1.0f);
    if (weight >= 47)
    {
        // Creases fanning down from under the hippo.
        for (int k = 0; k < 3; ++k)
        {
            juce::Path crease = smoothOpen ({{150.0f + 24.0f * float (k), 217.0f},
                                             {144.0f + 26.0f * float (k), 226.0f + 4.0f * float (k)},
                                             {152.0f + 25.0f * float (k), 232.0f + 5.0f * float (k)}});
            outline (g, bent (crease, weight), 1.1f, ink.withAlpha (0.8f));
            g.setColour (tolexLit.withAlpha (0.55f));
            g.strokePath (bent (crease, weight), juce::PathStrokeType (0.7f),
                          juce::AffineTransform::translation (-1.0f, -0.6f));
        }
    }
    if (weight >= 65)
    {
        // A split in the tolex, wood showing through.
        juce::Path split;
        split.startNewSubPath (384.0f, 219.0f);
        split.lineTo (392.0f, 232.0f);
        split.lineTo (388.0f, 240.0f);
        split.lineTo (397.0f, 256.0f);
        split.lineTo (393.0f, 262.0f);
        split.lineTo (390.0f, 256.0f);
        split.lineTo (383.0f, 241.0f);
        split.lineTo (386.0f, 232.0f);
        split.closeSubPath();
        auto sp = bent (split, weight);
        g.setColour (juce::Colour (0xffa0764a));
        g.fillPath (sp);
        outline (g, sp, 1.1f);
    }
    if (weight >= 82)
    {
        // The piping has come loose at the bottom and hangs in a loop.
        juce::Path loop = smoothOpen ({{150.0f, cabBottom - 9.0f},
                                       {170.0f, cabBottom + 2.0f},
                                       {196.0f, cabBottom + 4.0f},
                                       {214.0f, cabBottom - 9.0f}});
        auto lp = bent (loop, weight);
        g.setColour (ink);
        g.strokePath (
            lp, juce::PathStrokeType (3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (creamDim);
        g.strokePath (
            lp, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // A dent in the lower left of the baffle.
        glow (g, bend ({130.0f, 352.0f}, weight), 16.0f, 9.0f, juce::Colour (0x88000000));
        g.setColour (tolexLit.withAlpha (0.6f));
        g.drawLine (118.0f, 346.0f, 140.0f, 344.0f, 1.0f);
    }
    if (weight >= 100)
    {
        // The front buckles: a zig-zag crease across the left of the baffle, cracks from the top.
        juce::Path zig = smoothOpen (
            {{72.0f, 276.0f}, {98.0f, 268.0f}, {118.0f, 282.0f}, {140.0f, 270.0f}, {156.0f, 284.0f}}, 0.5f);
        outline (g, bent (zig, weight), 1.3f);
        g.setColour (tolexLit.withAlpha (0.6f));
        g.strokePath (bent (zig, weight), juce::PathStrokeType (0.8f),
                      juce::AffineTransform::translation (0.0f, -1.4f));
        for (int k = 0; k < 3; ++k)
        {
            juce::Path crack;
            const float x0 = 250.0f + 40.0f * float (k);
            crack.startNewSubPath (x0, 216.0f);
            crack.lineTo (x0 + 5.0f, 226.0f);
            crack.lineTo (x0 + 1.0f, 233.0f);
            crack.lineTo (x0 + 7.0f, 246.0f - 4.0f * float (k));
            outline (g, bent (crack, weight), 1.1f);
        }
    }

    // Screws at the baffle corners; the heaviest levels work some loose.
    const juce::Point<float> screws[] = {
        {76.0f, 231.0f}, {472.0f, 231.0f}, {76.0f, 364.0f}, {472.0f, 364.0f}};
    for (int k = 0; k < 4; ++k)
        screw (g, bend (screws[k], weight), 2.6f, 0.4f + float (k) * 1.1f, weight >= 82 && k == 1);
    for (const auto& p : {juce::Point<float> (172.0f, 242.0f), juce::Point<float> (230.0f, 242.0f),
                          juce::Point<float> (172.0f, 342.0f), juce::Point<float> (230.0f, 342.0f)})
        screw (g, bend (p, weight), 2.0f, 0.9f);

    outline (g, cab, lineWidth);
}

} // namespace artgen
