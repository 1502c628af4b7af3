// The scene with its real art as a window shows it on scaled displays: the little knob on the amp
// through the level crossings, what repaints of only the invalidated regions leave on screen beside
// the design area, and what the editor's device pictures hold.

#include <gtest/gtest.h>

#include "scene_support.h"

using namespace scene_test;

namespace
{
juce::Image renderAt (juce::Component& c, float physicalScale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float)c.getWidth() * physicalScale),
                       juce::roundToInt ((float)c.getHeight() * physicalScale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (physicalScale));
    c.paintEntireComponent (g, false);
    return image;
}

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
           std::abs (a.getBlue() - b.getBlue());
}
} // namespace

TEST (SceneScreen, TheLittleKnobShowsAtEveryLevelPositionUntilItFalls)
{
    // 840 x 627 on a display of physical scale 2: three device pixels per design pixel.
    constexpr float physicalScale = 2.0f;
    constexpr float devicePerDesign = 3.0f;

    QuibProcessor processor, bareProcessor;
    QuibEditor editor (processor);
    TestEditor bare (bareProcessor, ArtVariant::make().without ("fallen").source());
    editor.setSize (840, 627);
    bare.setSize (840, 627);

    // The knob in the amp at 65, and the bare shaft the amp at 82 shows without the loose piece.
    editor.holdDrawingsForTool (4.0f);
    const auto knob = renderAt (editor, physicalScale);
    bare.holdDrawingsForTool (5.0f);
    const auto shaft = renderAt (bare, physicalScale);

    const auto region =
        (QuibEditorProbe{editor}.rect ("fallen") * devicePerDesign).getSmallestIntegerContainer();
    ASSERT_FALSE (region.isEmpty());

    // The knob's own pixels: where the knob and the bare shaft are far apart over a whole design pixel
    // around. The knob is drawn from the panel, the amps and the loose piece, each on its own pixel
    // grid, so its edges may fall a fraction of a pixel apart.
    auto apart = [&] (int x, int y)
    {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (distance (knob.getPixelAt (x + dx, y + dy), shaft.getPixelAt (x + dx, y + dy)) <= 150)
                    return false;
        return true;
    };

    std::vector<juce::Point<int>> knobPixels;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (apart (x, y))
                knobPixels.push_back ({x, y});
    ASSERT_GT (knobPixels.size(), (size_t)(region.getWidth() * region.getHeight() / 8));

    // Positions across every level crossing, up to where the piece starts to fall (5.3), going up and
    // then down again. Each knob pixel must look like the knob, not like the bare shaft.
    std::vector<float> positions;
    for (int pair = 0; pair < 5; ++pair)
        for (float t : {0.0f, 0.1f, 0.25f, 0.4f, 0.45f, 0.49f, 0.5f, 0.51f, 0.55f, 0.6f, 0.75f, 0.9f})
            positions.push_back ((float)pair + t);
    for (float position : {5.0f, 5.1f, 5.2f, 5.29f})
        positions.push_back (position);
    for (size_t i = positions.size(); i-- > 0;)
        positions.push_back (positions[i]);

    for (float position : positions)
    {
        editor.holdDrawingsForTool (position);
        const auto image = renderAt (editor, physicalScale);
        int likeShaft = 0;
        for (auto p : knobPixels)
        {
            const auto c = image.getPixelAt (p.x, p.y);
            if (distance (c, shaft.getPixelAt (p.x, p.y)) < distance (c, knob.getPixelAt (p.x, p.y)))
                ++likeShaft;
        }
        EXPECT_EQ (likeShaft, 0) << "at level position " << position;
    }
}
