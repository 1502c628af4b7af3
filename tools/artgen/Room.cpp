#include "Scene.h"

namespace artgen
{
namespace
{
constexpr float floorY = 350.0f; // where the wall meets the floor, behind the amp
constexpr float skirtingTop = 334.0f;
} // namespace

void drawRoom (juce::Graphics& g)
{
    using namespace palette;
    const float W = float (designWidth), H = float (designHeight);

    // Wall: warm dark boards, lit by a window up and to the left.
    g.setGradientFill (juce::ColourGradient (wall.brighter (0.18f), 0.0f, 0.0f, wallDeep, W, floorY, false));
    g.fillRect (0.0f, 0.0f, W, floorY);

    constexpr float board = 40.0f;
    for (float x = 8.0f; x < W; x += board)
    {
        // A dark seam with a lit edge on its right: the boards' bevels face the light.
        g.setColour (wallDeep.darker (0.35f).withAlpha (0.85f));
        g.fillRect (x, 0.0f, 1.6f, skirtingTop);
        g.setColour (wall.brighter (0.35f).withAlpha (0.35f));
        g.fillRect (x + 1.6f, 0.0f, 1.0f, skirtingTop);
    }

    // Window light falling on the wall: a slanted pane pair, soft at the edges.
    {
        juce::Graphics::ScopedSaveState s (g);
        juce::Path pane;
        pane.startNewSubPath (-10.0f, 36.0f);
        pane.lineTo (118.0f, 8.0f);
        pane.lineTo (150.0f, 214.0f);
        pane.lineTo (4.0f, 262.0f);
        pane.closeSubPath();
        g.reduceClipRegion (pane);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x30ffd7a0), 30.0f, 40.0f,
                                                 juce::Colour (0x00ffd7a0), 150.0f, 260.0f, false));
        g.fillRect (-20.0f, 0.0f, 200.0f, 280.0f);
        // Mullions cast their shadow across the light.
        g.setColour (wallDeep.withAlpha (0.35f));
        juce::Path bars;
        bars.startNewSubPath (56.0f, 22.0f);
        bars.lineTo (78.0f, 240.0f);
        bars.startNewSubPath (-8.0f, 146.0f);
        bars.lineTo (140.0f, 110.0f);
        g.strokePath (bars, juce::PathStrokeType (5.0f));
    }

    // A warm pool of lamp-light over the whole left half of the room.
    glow (g, {120.0f, 70.0f}, 360.0f, 260.0f, juce::Colour (0x22ff9a50));
    // The far corner falls into shade.
    glow (g, {560.0f, 0.0f}, 260.0f, 200.0f, juce::Colour (0x33000000));

    // Skirting board.
    g.setColour (wallDeep.darker (0.2f));
    g.fillRect (0.0f, skirtingTop, W, floorY - skirtingTop);
    g.setColour (wall.brighter (0.45f).withAlpha (0.6f));
    g.fillRect (0.0f, skirtingTop, W, 1.2f);
    g.setColour (ink.withAlpha (0.9f));
    g.fillRect (0.0f, floorY - 1.0f, W, 1.4f);

    // Floor: boards running away from the viewer, lit toward the left.
    g.setGradientFill (
        juce::ColourGradient (floorWood.brighter (0.12f), 0.0f, floorY, floorDeep, W, H, false));
    g.fillRect (0.0f, floorY, W, H - floorY);
    const float vanishX = 200.0f, vanishY = 120.0f;
    for (int i = -12; i <= 16; ++i)
    {
        const float xb = 280.0f + float (i) * 46.0f;
        const float t = (floorY - vanishY) / (H + 40.0f - vanishY);
        const float xt = vanishX + (xb - vanishX) * t;
        g.setColour (floorDeep.darker (0.4f).withAlpha (0.7f));
        g.drawLine (xt, floorY, xb, H + 40.0f, 1.2f);
    }
    for (float y : {366.0f, 389.0f, 417.0f})
    {
        g.setColour (floorDeep.darker (0.3f).withAlpha (0.35f));
        g.fillRect (0.0f, y, W, 0.8f);
    }
    glow (g, {90.0f, 380.0f}, 240.0f, 60.0f, juce::Colour (0x1effb070));
}

void drawPanel (juce::Graphics& g)
{
    drawRoom (g);
    drawAmp (g, 30);
}

} // namespace artgen
