/*
 * Draws the scene's props: the lamp (unlit, lit and its rays), a masking-tape label, a nameplate
 * badge, the dial ring and cap of a knob, dust clouds and a round logo. Each is placed by the
 * rectangle or point that layout or layoutPoint gives for its name, and takes its colours from
 * palette. Helpers in the anonymous namespace supply the hand-lettered strokes, the B mark and its
 * flame, which the badge and the logo share. The lit jewel and the rays centre on lampLit, while
 * the unlit lamp uses lamp. The knob's body and cap share the knobPivot point and one angle
 * convention, so the cap's pointer lines up with a tick on the body's scale.
 */
#include "Scene.h"

#include <cmath>

namespace artgen
{
namespace
{
using P = juce::Point<float>;
constexpr float pi = juce::MathConstants<float>::pi;

P lampCentre()
{
    // Both lit layers centre here, on the lampLit rectangle.
    return layout ("lampLit").getCentre();
}

// Hand-lettered capitals as marker strokes in a 1 x 1 box (y down).
std::vector<std::vector<P>> glyphStrokes (char c)
{
    // Only the letters of WEIGHT have strokes; any other character gets none and draws nothing,
    // though handLetter still advances past it.
    switch (c)
    {
    case 'W':
        return {{{0.0f, 0.0f}, {0.22f, 1.0f}, {0.5f, 0.35f}, {0.78f, 1.0f}, {1.0f, 0.0f}}};
    case 'E':
        return {{{0.85f, 0.02f}, {0.05f, 0.0f}, {0.02f, 1.0f}, {0.88f, 0.98f}},
                {{0.04f, 0.5f}, {0.7f, 0.48f}}};
    case 'I':
        return {{{0.5f, 0.0f}, {0.48f, 1.0f}}};
    case 'G':
        return {{{0.92f, 0.15f},
                 {0.55f, 0.0f},
                 {0.12f, 0.15f},
                 {0.0f, 0.55f},
                 {0.2f, 0.92f},
                 {0.6f, 1.0f},
                 {0.95f, 0.8f},
                 {0.95f, 0.55f},
                 {0.55f, 0.55f}}};
    case 'H':
        return {
            {{0.05f, 0.0f}, {0.03f, 1.0f}}, {{0.95f, 0.0f}, {0.97f, 1.0f}}, {{0.04f, 0.52f}, {0.96f, 0.48f}}};
    case 'T':
        return {{{0.0f, 0.02f}, {1.0f, 0.0f}}, {{0.5f, 0.01f}, {0.52f, 1.0f}}};
    default:
        return {};
    }
}

// Lays the letters out left to right from origin, mapping each unit-box stroke to the letter's own
// width and the given height, and strokes each one as an open polyline.
void handLetter (juce::Graphics& g, const juce::String& text, P origin, float height, float slant,
                 float stroke, juce::Colour c)
{
    float x = origin.x;
    int index = 0;
    for (auto ch : text)
    {
        // Letter widths are fractions of the height: 0.25 for I, 1.05 for W and 0.72 for the rest;
        // at height 11, W is 11.55 wide.
        const float w = (ch == 'I' ? 0.25f : (ch == 'W' ? 1.05f : 0.72f)) * height;
        // A fixed vertical shift per letter index gives an uneven baseline that is the same on
        // every render; index 1 gives 0.6 × sin 2.1 ≈ 0.52.
        const float wobble = 0.6f * std::sin (float (index) * 2.1f);
        for (const auto& stroke_ : glyphStrokes (char (ch)))
        {
            std::vector<P> pts;
            for (auto p : stroke_)
                pts.push_back (
                    {x + p.x * w - slant * (p.y - 1.0f) * height, origin.y + p.y * height + wobble});
            juce::Path path;
            // Every stroke that glyphStrokes returns has at least two points, so pts[0] exists.
            path.startNewSubPath (pts[0]);
            for (size_t i = 1; i < pts.size(); ++i)
                path.lineTo (pts[i]);
            g.setColour (c);
            g.strokePath (path, juce::PathStrokeType (stroke, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }
        // Advances by the letter's width plus a gap of 0.2 heights.
        x += w + height * 0.2f;
        ++index;
    }
}

// The maker's mark: a bold B with a small flame for a wick above it.
juce::Path letterB (juce::Rectangle<float> r)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // The stem is 30% of the width; the counters start there.
    const float stem = w * 0.3f;
    juce::Path b;
    b.startNewSubPath (x, y);
    b.lineTo (x + w * 0.55f, y);
    b.cubicTo (x + w * 0.98f, y, x + w * 0.98f, y + h * 0.47f, x + w * 0.6f, y + h * 0.48f);
    b.cubicTo (x + w * 1.06f, y + h * 0.5f, x + w * 1.06f, y + h, x + w * 0.58f, y + h);
    b.lineTo (x, y + h);
    b.closeSubPath();
    // The two counters.
    b.startNewSubPath (x + stem, y + h * 0.17f);
    b.lineTo (x + w * 0.5f, y + h * 0.17f);
    b.cubicTo (x + w * 0.66f, y + h * 0.17f, x + w * 0.66f, y + h * 0.38f, x + w * 0.5f, y + h * 0.38f);
    b.lineTo (x + stem, y + h * 0.38f);
    b.closeSubPath();
    b.startNewSubPath (x + stem, y + h * 0.57f);
    b.lineTo (x + w * 0.53f, y + h * 0.57f);
    b.cubicTo (x + w * 0.72f, y + h * 0.57f, x + w * 0.72f, y + h * 0.82f, x + w * 0.53f, y + h * 0.82f);
    b.lineTo (x + stem, y + h * 0.82f);
    b.closeSubPath();
    // Even-odd filling turns the two inner contours into holes, whatever their winding direction.
    b.setUsingNonZeroWinding (false);
    return b;
}

// A teardrop rising h above base, with its tip leaning right; y grows downward, so subtracting
// lifts the point.
juce::Path flame (P base, float h)
{
    juce::Path f;
    f.startNewSubPath (base);
    f.cubicTo (base.x - h * 0.45f, base.y - h * 0.2f, base.x - h * 0.2f, base.y - h * 0.65f,
               base.x + h * 0.05f, base.y - h);
    f.cubicTo (base.x + h * 0.1f, base.y - h * 0.6f, base.x + h * 0.45f, base.y - h * 0.35f, base.x, base.y);
    f.closeSubPath();
    return f;
}

} // namespace

void drawLamp (juce::Graphics& g)
{
    using namespace palette;
    const auto r = layout ("lamp");
    const P c = r.getCentre();
    // The bezel sits 0.6 inside the rectangle's half-width; a 20-wide rectangle gives 9.4.
    const float rad = r.getWidth() * 0.5f - 0.6f;
    // Chrome bezel with a faceted jewel, dark ruby while unlit.
    auto bezel = ellipse (c, rad, rad);
    shade (g, bezel, chrome, chrome.brighter (0.4f), chromeDeep, 3.0f);
    outline (g, bezel, 1.2f);
    // The jewel takes two thirds of the bezel radius; drawLampLit derives its own radius from the
    // same lamp rectangle.
    const float jr = rad * 0.66f;
    auto jewel = ellipse (c, jr, jr);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8a2a16), c.x - jr * 0.5f, c.y - jr * 0.5f,
                                             juce::Colour (0xff2c0c08), c.x + jr, c.y + jr, true));
    g.fillPath (jewel);
    // Six facet lines run from the centre to the rim, 60 degrees apart.
    for (int k = 0; k < 6; ++k)
    {
        const float a = float (k) * pi / 3.0f;
        g.setColour (juce::Colour (0x40ffb0a0));
        g.drawLine (c.x, c.y, c.x + jr * std::cos (a), c.y + jr * std::sin (a), 0.6f);
    }
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    // A small highlight sits up and to the left of the centre.
    g.fillEllipse (c.x - jr * 0.6f, c.y - jr * 0.62f, jr * 0.5f, jr * 0.34f);
    outline (g, jewel, 1.0f);
}

void drawLampLit (juce::Graphics& g)
{
    using namespace palette;
    const P c = lampCentre();
    // Derived from the lamp rectangle but without the bezel inset and with 0.6 added, so it is
    // larger than the unlit jewel: for width 20 the lit radius is 7.2, against 6.2 unlit.
    const float jr = layout ("lamp").getWidth() * 0.5f * 0.66f + 0.6f;
    glow (g, c, 10.0f, 10.0f, accent.withAlpha (0.9f));
    auto jewel = ellipse (c, jr, jr);
    // A radial fill, pale near a point up and left of the centre and accent at the rim, passing
    // through warn at 45%.
    juce::ColourGradient grad (juce::Colour (0xfffff3c0), c.x - jr * 0.2f, c.y - jr * 0.2f, accent, c.x + jr,
                               c.y + jr, true);
    grad.addColour (0.45, warn);
    g.setGradientFill (grad);
    g.fillPath (jewel);
    for (int k = 0; k < 6; ++k)
    {
        const float a = float (k) * pi / 3.0f;
        g.setColour (juce::Colour (0x70fff8e0));
        g.drawLine (c.x, c.y, c.x + jr * std::cos (a), c.y + jr * std::sin (a), 0.6f);
    }
    outline (g, jewel, 1.0f, accentSoft);
}

void drawLampRays (juce::Graphics& g)
{
    using namespace palette;
    const P c = lampCentre();
    glow (g, c, 23.0f, 23.0f, accent.withAlpha (0.55f));
    glow (g, c, 13.0f, 13.0f, warn.withAlpha (0.6f));
    // Twelve rays 30 degrees apart, turned 15 degrees so that none lies on an axis; the even rays
    // reach 23 and the odd ones 18, all starting at 11.5.
    for (int k = 0; k < 12; ++k)
    {
        const float a = float (k) * pi / 6.0f + pi / 12.0f;
        const float inner = 11.5f, outer = k % 2 == 0 ? 23.0f : 18.0f;
        juce::Path ray;
        ray.startNewSubPath (c + P (std::cos (a), std::sin (a)) * inner);
        ray.lineTo (c + P (std::cos (a), std::sin (a)) * outer);
        g.setColour (warn.withAlpha (0.75f));
        g.fillPath (taperedStroke (ray, k % 2 == 0 ? 2.6f : 1.8f));
    }
}

void drawTape (juce::Graphics& g)
{
    using namespace palette;
    const auto r = layout ("tape");
    // A strip of masking tape, torn at both ends and laid on slightly crooked.
    juce::Path strip;
    // The band spans from 2.6 to 25 below the rectangle's top, inset 1.5 from each side.
    const float top = r.getY() + 2.6f, bottom = r.getY() + 25.0f;
    const float l = r.getX() + 1.5f, rr = r.getRight() - 1.5f;
    strip.startNewSubPath (l + 1.0f, top + 1.6f);
    strip.lineTo (rr - 2.0f, top - 0.4f);
    // The torn ends zigzag in seven steps, down the right end and then back up the left.
    const int teeth = 7;
    for (int i = 1; i <= teeth; ++i)
    {
        const float t = float (i) / float (teeth);
        // On the right end, odd steps land at rr and even steps 2 inside it.
        strip.lineTo (rr - ((i % 2 == 0) ? 2.0f : 0.0f), top - 0.4f + (bottom - 1.0f - top) * t);
    }
    strip.lineTo (l + 2.0f, bottom + 1.6f);
    for (int i = 1; i <= teeth; ++i)
    {
        const float t = float (i) / float (teeth);
        // On the left end, odd steps sit 2.8 in and even steps 1.0 in, so the edge zigzags.
        strip.lineTo (l + ((i % 2 == 0) ? 1.0f : 2.8f), bottom + 1.6f - (bottom + 0.2f - top) * t);
    }
    strip.closeSubPath();
    // The strip is turned by -0.035 radians (about 2 degrees) around the rectangle's centre.
    const auto tilt = juce::AffineTransform::rotation (-0.035f, r.getCentreX(), r.getCentreY());
    strip.applyTransform (tilt);

    g.setColour (ink.withAlpha (0.35f));
    // A shadow: the same strip, shifted down and to the right, under the paper.
    g.fillPath (strip, juce::AffineTransform::translation (0.8f, 1.2f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff0dfb2), l, top, juce::Colour (0xffd2bd8a), rr,
                                             bottom, false));
    g.fillPath (strip);
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (strip);
        // Crepe texture of the paper.
        g.setColour (juce::Colour (0x1a5a4020));
        // These lines come before addTransform, so they stay upright while the clip keeps them
        // inside the tilted strip.
        for (float x = l; x < rr; x += 2.2f)
            g.drawLine (x, top - 4.0f, x + 1.0f, bottom + 4.0f, 0.6f);
        // Only the lettering takes the tilt; the clip already holds the strip in its tilted form.
        g.addTransform (tilt);
        handLetter (g, "WEIGHT", {l + 6.5f, top + 4.0f}, 11.0f, 0.12f, 2.0f, juce::Colour (0xff1c1714));
    }
    // Drawn after the saved state is restored, so the clip does not cut the outline.
    outline (g, strip, 0.9f, inkSoft.withAlpha (0.8f));
}

void drawBadge (juce::Graphics& g)
{
    using namespace palette;
    const auto r = layout ("badge").reduced (1.2f);
    // An enamel nameplate in a brass rim, screwed on at both ends.
    auto plate = roundedRect (r, r.getHeight() * 0.5f);
    shade (g, plate, brass, brass.brighter (0.45f), brassDeep, 3.0f);
    outline (g, plate, 1.3f);
    // The enamel is inset 4.5 across and 3.2 down, leaving a brass rim showing.
    const auto inner = r.reduced (4.5f, 3.2f);
    auto enamel = roundedRect (inner, inner.getHeight() * 0.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff302824), inner.getX(), inner.getY(),
                                             juce::Colour (0xff1a1512), inner.getRight(), inner.getBottom(),
                                             false));
    g.fillPath (enamel);
    outline (g, enamel, 0.8f);
    // The mark in cream with an orange flame.
    const float h = inner.getHeight() * 0.66f;
    // The B is two thirds of the enamel's height and 0.72 of that wide, shifted 2 left of centre
    // to leave room for the flame on its right.
    const juce::Rectangle<float> bBox (inner.getCentreX() - h * 0.36f - 2.0f, inner.getCentreY() - h * 0.42f,
                                       h * 0.72f, h);
    g.setColour (cream);
    g.fillPath (letterB (bBox));
    g.setColour (accent);
    // The flame's base sits 3 right of the B and 1 above its foot, at 0.8 of the B's height.
    g.fillPath (flame ({bBox.getRight() + 3.0f, bBox.getBottom() - 1.0f}, h * 0.8f));
    // Engraved lines either side, for the maker's name.
    g.setColour (creamDim.withAlpha (0.6f));
    g.fillRect (inner.getX() + 3.0f, inner.getCentreY() - 0.4f, 5.0f, 0.8f);
    g.fillRect (inner.getRight() - 8.0f, inner.getCentreY() - 0.4f, 5.0f, 0.8f);
    // Screw heads sit 2.6 in from each end, on the centre line.
    for (int k = 0; k < 2; ++k)
    {
        const P sc (k == 0 ? r.getX() + 2.6f : r.getRight() - 2.6f, r.getCentreY());
        auto head = ellipse (sc, 1.5f, 1.5f);
        g.setColour (chrome);
        g.fillPath (head);
        outline (g, head, 0.6f);
    }
}

void drawKnobBody (juce::Graphics& g)
{
    using namespace palette;
    const P c = layoutPoint ("knobPivot");
    // The dial ring the knob turns over: a shadow thrown down-right, a chrome ring and the scale.
    glow (g, c + P (4.0f, 5.0f), 27.0f, 27.0f, juce::Colour (0xaa000000));
    auto ring = ellipse (c, 25.5f, 25.5f);
    shade (g, ring, juce::Colour (0xff3a332e), juce::Colour (0xff6a6058), ink, 4.0f);
    outline (g, ring, lineWidth);
    // Scale: eleven ticks over the knob's sweep, 0 at lower left, 100 at lower right.
    for (int k = 0; k <= 10; ++k)
    {
        // Ticks step 27 degrees from -135 to 135; k=5 gives 0, which is straight up.
        const float deg = -135.0f + 27.0f * float (k);
        // Subtracting a quarter turn makes 0 degrees point up and positive angles run clockwise
        // with y down; 90 degrees gives an angle of 0, pointing right.
        const float a = juce::degreesToRadians (deg) - pi * 0.5f;
        // Ticks 0, 5 and 10 are major: longer, cream and thicker.
        const float inner = 21.2f, outer = k % 5 == 0 ? 25.0f : 23.8f;
        g.setColour (k % 5 == 0 ? cream : creamDim);
        g.drawLine (c.x + inner * std::cos (a), c.y + inner * std::sin (a), c.x + outer * std::cos (a),
                    c.y + outer * std::sin (a), k % 5 == 0 ? 1.6f : 1.0f);
    }
    // The end stops: a dot at zero, a red dot at the top of the range.
    const float a0 = juce::degreesToRadians (-135.0f) - pi * 0.5f,
                a1 = juce::degreesToRadians (135.0f) - pi * 0.5f;
    g.setColour (cream);
    // The zero dot sits at radius 29, and the red dot at 28.
    g.fillEllipse (c.x + 29.0f * std::cos (a0) - 1.6f, c.y + 29.0f * std::sin (a0) - 1.6f, 3.2f, 3.2f);
    g.setColour (accent);
    g.fillEllipse (c.x + 28.0f * std::cos (a1) - 1.6f, c.y + 28.0f * std::sin (a1) - 1.6f, 3.2f, 3.2f);
}

void drawKnobCap (juce::Graphics& g)
{
    using namespace palette;
    const P c = layoutPoint ("knobPivot");
    const float rad = 19.2f;
    // A black fluted knob. Its light is drawn round, so that turning it does not turn the light.
    juce::Path flutes;
    const int n = 24;
    for (int k = 0; k < n; ++k)
    {
        // Each flute places an outer point at the radius and an inner point 1.6 smaller half a
        // step on, making a 48-point star.
        const float a0 = float (k) * 2.0f * pi / float (n);
        const float a1 = a0 + pi / float (n);
        const P p0 = c + P (std::cos (a0), std::sin (a0)) * rad;
        const P p1 = c + P (std::cos (a1), std::sin (a1)) * (rad - 1.6f);
        if (k == 0)
            flutes.startNewSubPath (p0);
        else
            flutes.lineTo (p0);
        flutes.lineTo (p1);
    }
    flutes.closeSubPath();
    g.setColour (juce::Colour (0xff161311));
    g.fillPath (flutes);
    juce::ColourGradient skirt (juce::Colour (0xff4a423c), c.x, c.y, juce::Colour (0xff0e0c0b), c.x + rad,
                                c.y, true);
    skirt.addColour (0.78, juce::Colour (0xff2a2522));
    g.setGradientFill (skirt);
    g.fillPath (flutes);
    outline (g, flutes, 1.4f);
    // The top face is 0.68 of the knob's radius.
    auto top = ellipse (c, rad * 0.68f, rad * 0.68f);
    juce::ColourGradient face (juce::Colour (0xff2e2824), c.x, c.y, juce::Colour (0xff171412),
                               c.x + rad * 0.68f, c.y, true);
    face.addColour (0.7, juce::Colour (0xff3c3530));
    g.setGradientFill (face);
    g.fillPath (top);
    outline (g, top, 1.0f);
    // Pointer at the level-30 position: 54 degrees left of straight up.
    const float a = juce::degreesToRadians (-54.0f) - pi * 0.5f;
    juce::Path pointer;
    // The pointer runs from 4 out from the centre to 2.5 short of the rim.
    pointer.startNewSubPath (c + P (std::cos (a), std::sin (a)) * 4.0f);
    pointer.lineTo (c + P (std::cos (a), std::sin (a)) * (rad - 2.5f));
    // A wide dark stroke under a narrower cream one outlines the pointer.
    g.setColour (ink);
    g.strokePath (pointer,
                  juce::PathStrokeType (3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (cream);
    g.strokePath (pointer,
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawDust (juce::Graphics& g, int index)
{
    using namespace palette;
    // Rectangle and origin are found by index, as in dust2 and dustFrom2.
    const auto r = layout ("dust" + juce::String (index));
    const P from = layoutPoint ("dustFrom" + juce::String (index));
    const P centre = r.getCentre();
    P dir = centre - from;
    // A floor of 0.01 means an origin at the centre gives a zero direction rather than a division
    // by zero.
    const float len = juce::jmax (0.01f, std::hypot (dir.x, dir.y));
    dir = dir / len;
    const P across (-dir.y, dir.x);
    // Along the puff from its origin, billows grow; the whole cloud fits its rectangle.
    const float span = juce::jmax (r.getWidth(), r.getHeight());
    const float reach = juce::jmin (len * 2.0f, span) * 0.9f;
    // Five to seven billows, cycling by index: 0 gives 5, 1 gives 6, 2 gives 7 and 3 gives 5.
    const int billows = 5 + index % 3;
    std::vector<std::pair<P, float>> blobs;
    for (int k = 0; k < billows; ++k)
    {
        // t sits mid-slice; with 5 billows it is 0.1, 0.3, 0.5, 0.7 and 0.9.
        const float t = (float (k) + 0.5f) / float (billows);
        // Even billows go to one side of the axis and odd ones to the other.
        const float side = (k % 2 == 0 ? 1.0f : -1.0f) * (0.12f + 0.08f * hash01 (k, index, 7));
        // Billows sit from 18% to 90% of reach along the axis, drifting further sideways as t
        // grows.
        const P p = from + dir * (reach * (0.18f + 0.72f * t)) + across * (side * span * 0.45f * t);
        // The radius grows with t, from 0.16 to 0.32 of the rectangle's smaller side before the
        // hash01 factor.
        const float rad = juce::jmin (r.getWidth(), r.getHeight()) * (0.16f + 0.16f * t) *
                          (0.85f + 0.3f * hash01 (index, k, 3));
        blobs.push_back ({p, rad});
    }
    // Fit the whole cloud inside its rectangle, with room for the outline.
    {
        juce::Rectangle<float> box;
        // The box starts empty, so the first circle seeds it and later ones widen it.
        for (const auto& [p, rad] : blobs)
            box = box.isEmpty() ? juce::Rectangle<float> (p.x - rad, p.y - rad, 2.0f * rad, 2.0f * rad)
                                : box.getUnion ({p.x - rad, p.y - rad, 2.0f * rad, 2.0f * rad});
        const auto room = r.reduced (2.0f);
        // k only ever shrinks the cloud; a box 50 wide in a room 40 wide gives 0.8.
        const float k =
            std::min ({1.0f, room.getWidth() / box.getWidth(), room.getHeight() / box.getHeight()});
        const auto fitted = box.withSizeKeepingCentre (box.getWidth() * k, box.getHeight() * k);
        // After scaling about the box's centre, the fitted box is clamped into the room, and dx
        // and dy are the shifts this needs.
        const float dx =
            juce::jlimit (room.getX(), room.getRight() - fitted.getWidth(), fitted.getX()) - fitted.getX();
        const float dy =
            juce::jlimit (room.getY(), room.getBottom() - fitted.getHeight(), fitted.getY()) - fitted.getY();
        for (auto& [p, rad] : blobs)
        {
            // Each blob keeps its offset from the box centre, scaled by k, around the fitted
            // centre, and is then shifted.
            p = fitted.getCentre() + (p - box.getCentre()) * k + P (dx, dy);
            rad *= k;
        }
    }
    juce::Path cloud;
    for (const auto& [p, rad] : blobs)
        cloud.addEllipse (p.x - rad, p.y - rad, rad * 2.0f, rad * 2.0f);

    juce::Graphics::ScopedSaveState s (g);
    g.reduceClipRegion (r.getSmallestIntegerContainer());
    // The billows are one cloud: outlines first, fills over them, so only the cloud's edge stays.
    for (const auto& [p, rad] : blobs)
        outline (g, ellipse (p, rad, rad), 2.4f, ink.withAlpha (0.45f));
    g.setColour (dust);
    g.fillPath (cloud);
    // Billow shading: each billow darker underneath and lit on top, light from the upper left.
    for (const auto& [p, rad] : blobs)
    {
        // Each dark underside is clipped to the cloud so it cannot spill past its edge; the saved
        // state restores the clip after every billow.
        juce::Graphics::ScopedSaveState t (g);
        g.reduceClipRegion (cloud);
        g.setColour (dust.darker (0.3f));
        g.fillEllipse (p.x - rad * 0.6f, p.y - rad * 0.1f, rad * 1.8f, rad * 1.2f);
    }
    for (const auto& [p, rad] : blobs)
    {
        g.setColour (dust.brighter (0.25f));
        g.fillEllipse (p.x - rad * 0.85f, p.y - rad * 0.85f, rad * 1.25f, rad * 1.15f);
        g.setColour (dust.brighter (0.5f));
        g.fillEllipse (p.x - rad * 0.7f, p.y - rad * 0.72f, rad * 0.6f, rad * 0.5f);
    }
    // Specks thrown ahead of the cloud.
    for (int k = 0; k < 5; ++k)
    {
        const P p = from + dir * (reach * (0.5f + 0.5f * hash01 (k, index, 11))) +
                    across * ((hash01 (index, k, 13) - 0.5f) * span * 0.8f);
        const float rad = 1.0f + 1.2f * hash01 (k, index, 17);
        // Specks that would not sit wholly inside the rectangle, with 0.5 to spare, are skipped.
        if (!r.reduced (rad + 0.5f).contains (p))
            continue;
        g.setColour (dust.withAlpha (0.8f));
        g.fillEllipse (p.x - rad, p.y - rad, rad * 2.0f, rad * 2.0f);
    }
}

void drawLogo (juce::Graphics& g)
{
    using namespace palette;
    const auto r = layout ("logo");
    const P c = r.getCentre();
    const float rad = r.getWidth() * 0.5f - 0.6f;
    // A round emblem: accent ring, dark field, cream B with a flame for a wick.
    auto disc = ellipse (c, rad, rad);
    g.setColour (accent);
    g.fillPath (disc);
    auto field = ellipse (c, rad - 3.0f, rad - 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a322c), c.x - rad * 0.6f, c.y - rad * 0.6f,
                                             juce::Colour (0xff1f1d1b), c.x + rad * 0.6f, c.y + rad * 0.6f,
                                             false));
    g.fillPath (field);
    g.setColour (accentSoft);
    // A thin ring is drawn 4.8 inside the disc's edge.
    g.drawEllipse (c.x - rad + 4.8f, c.y - rad + 4.8f, 2.0f * rad - 9.6f, 2.0f * rad - 9.6f, 0.8f);
    // A fixed 15 by 20 box, left of centre, leaves room for the flame.
    const juce::Rectangle<float> bBox (c.x - 9.5f, c.y - 9.0f, 15.0f, 20.0f);
    g.setColour (cream);
    g.fillPath (letterB (bBox));
    g.setColour (accent);
    // A smaller warn flame, one unit higher, sits inside the accent one to give a two-tone flame.
    g.fillPath (flame ({bBox.getRight() + 3.2f, bBox.getY() + 6.0f}, 9.0f));
    g.setColour (warn);
    g.fillPath (flame ({bBox.getRight() + 3.2f, bBox.getY() + 5.0f}, 5.0f));
    outline (g, disc, 1.2f);
}

} // namespace artgen
