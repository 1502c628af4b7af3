/*
 * Tests two display widgets through the shared fixture: Lamp, a state light drawn as a vector disc
 * or as a frame cut from a skin's strip picture, and Lane, a horizontal bar with a fill, an
 * optional bipolar centre and marks. Each test builds a widget, sizes it, sets its state, then
 * reads pixels from render() or counts repaints through countRepaints. Pixel coordinates are
 * chosen to fall wholly inside or wholly outside the drawn shapes, so that edge smoothing cannot
 * blur the result. SkinRig supplies pictures and an optional JSON manifest, and the widget's skin
 * pointer is set from rig.build() before sizing.
 */
#include "kit_periphery_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>

namespace
{

using kitperiphery::near;
using kitperiphery::render;

//==============================================================================
TEST (Lamp, NewLampIsOffWithAPlainDisc)
{
    jw::Lamp lamp ("Power");
    EXPECT_EQ (lamp.getTitle(), "Power");
    EXPECT_EQ (lamp.getDescription(), "Power: off");
    EXPECT_EQ (lamp.getState(), jw::Lamp::off);
    bool self = true, children = true;
    // Both flags start true, so reading false afterwards shows the lamp really turned clicks off
    // for itself and for its children.
    lamp.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    lamp.setSize (40, 20);
    const juce::Image image = render (lamp);

    // d = 20, margin 2.4: the disc spans x 12.4 to 27.6 and y 2.4 to 17.6, and nothing lies beyond it.
    // Its outline (1.2 thick, centred on the edge) reaches 0.6 either side of it.
    EXPECT_EQ (image.getPixelAt (20, 10), jw::colours::outline);
    // Pixel 13 lies inside the disc, whose off fill is also the outline colour, so only edge
    // smoothing can nudge it; hence the tolerance of 4.
    EXPECT_TRUE (near (image.getPixelAt (13, 10), jw::colours::outline, 4));
    EXPECT_TRUE (near (image.getPixelAt (26, 10), jw::colours::outline, 4));
    EXPECT_TRUE (near (image.getPixelAt (20, 3), jw::colours::outline, 4));
    EXPECT_TRUE (near (image.getPixelAt (20, 16), jw::colours::outline, 4));
    // Pixel x 10 ends at 11, short of the outline's outer edge at 11.8, so it must be fully clear.
    // The next three checks do the same past the right edge (28.2), the top (1.8) and the bottom
    // (18.2).
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (29, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 19).getAlpha(), 0);
}

TEST (Lamp, LitStatesDrawAHaloOverTheDisc)
{
    jw::Lamp lamp ("Power");
    lamp.setSize (40, 20);
    lamp.setState (jw::Lamp::good, "ready");
    const juce::Image image = render (lamp);

    EXPECT_TRUE (near (image.getPixelAt (20, 10), jw::colours::good));
    // The halo grows the 15.2-wide disc by 2.8 a side to 20.8: x 9.6 to 30.4.
    for (int x : {10, 29})
    {
        const juce::Colour halo = image.getPixelAt (x, 10);
        // Pixels 10 and 29 lie wholly within the halo's 9.6 to 30.4 but outside the disc's 12.4 to
        // 27.6. They show the halo alone, which is expected at about a quarter opacity (64 of 255)
        // in the state's colour.
        EXPECT_NEAR (halo.getAlpha(), 64, 3) << "x " << x;
        EXPECT_NEAR (halo.getRed(), jw::colours::good.getRed(), 3) << "x " << x;
    }
    // Pixels 8 and 31 lie wholly outside the halo, so nothing at all is drawn there.
    EXPECT_EQ (image.getPixelAt (8, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (31, 10).getAlpha(), 0);
}

// One row of the colour table: a lamp state and the colour its disc centre should take.
struct LampColourCase
{
    jw::Lamp::State state;
    juce::Colour colour;
};

// gtest calls this overload to name a failing parameter, so the message shows the state number
// instead of raw bytes.
void PrintTo (const LampColourCase& c, std::ostream* os)
{
    *os << "state " << static_cast<int> (c.state);
}

class LampVectorColour : public ::testing::TestWithParam<LampColourCase>
{
};

TEST_P (LampVectorColour, DiscTakesTheStatesColour)
{
    jw::Lamp lamp ("Power");
    lamp.setSize (30, 30);
    lamp.setState (GetParam().state, "x");
    EXPECT_TRUE (near (render (lamp).getPixelAt (15, 15), GetParam().colour));
}

// The casts to 9 and -1 give states outside the named ones, and both are expected to draw like
// active, in the accent colour.
INSTANTIATE_TEST_SUITE_P (
    Table, LampVectorColour,
    ::testing::Values (LampColourCase{jw::Lamp::off, jw::colours::outline},
                       LampColourCase{jw::Lamp::warn, jw::colours::warn},
                       LampColourCase{jw::Lamp::good, jw::colours::good},
                       LampColourCase{jw::Lamp::active, jw::colours::accent},
                       LampColourCase{static_cast<jw::Lamp::State> (9), jw::colours::accent},
                       LampColourCase{static_cast<jw::Lamp::State> (-1), jw::colours::accent}));

TEST (Lamp, DescriptionAndRepaintsFollowRealChangesOnly)
{
    jw::Lamp lamp ("Power");
    lamp.setSize (20, 20);
    int repaints = 0;
    // From here on, the counter grows by one for each repaint the lamp asks for.
    kitperiphery::countRepaints (lamp, repaints);

    // An empty word reads "off" whatever the state.
    lamp.setState (jw::Lamp::good, "");
    EXPECT_EQ (lamp.getDescription(), "Power: off");
    EXPECT_EQ (lamp.getState(), jw::Lamp::good);
    // The state moved from off to good, so this is a real change and one repaint, even though the
    // description still reads off.
    EXPECT_EQ (repaints, 1);

    lamp.setState (jw::Lamp::good, "");
    EXPECT_EQ (repaints, 1) << "same state, same words";

    lamp.setState (jw::Lamp::good, "locked");
    EXPECT_EQ (lamp.getDescription(), "Power: locked");
    EXPECT_EQ (repaints, 2) << "same state, new words";

    lamp.setState (jw::Lamp::warn, "locked");
    EXPECT_EQ (repaints, 3) << "new state, same words";
    lamp.setState (jw::Lamp::warn, "locked");
    // Repeating both the state and the words exactly must not repaint.
    EXPECT_EQ (repaints, 3);
}

TEST (Lamp, IsReadAsStaticText)
{
    jw::Lamp lamp ("Power");
    // Active with the word on, so the handler's description below is built from the title and that
    // word.
    lamp.setState (jw::Lamp::active, "on");
    // Without a window the framework hands out no handler, so ask the widget itself.
    const auto handler = lamp.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_EQ (handler->getTitle(), "Power");
    EXPECT_EQ (handler->getDescription(), "Power: on");
    // As static text, the handler offers no press action, which matches the lamp ignoring clicks.
    EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::press));
}

//==============================================================================
const juce::Colour frameColours[] = {juce::Colours::red, juce::Colours::lime, juce::Colours::blue};

// One row of the art table: the manifest text, how many 10-pixel frames the strip holds, the state
// to show and which frame colour should appear.
struct LampArtCase
{
    const char* manifest; // null: no manifest in the table
    int stripFrames;
    jw::Lamp::State state;
    int shownFrame; // -1: the vector disc
};

void PrintTo (const LampArtCase& c, std::ostream* os)
{
    *os << (c.manifest != nullptr ? c.manifest : "no manifest") << ", " << c.stripFrames << " frames, state "
        << static_cast<int> (c.state);
}

class LampArt : public ::testing::TestWithParam<LampArtCase>
{
};

TEST_P (LampArt, ShowsTheStatesFrameOfTheStrip)
{
    const LampArtCase& c = GetParam();
    kitperiphery::SkinRig rig;
    // The frames are solid 10 by 10 blocks of red, lime and blue in that order, so the colour on
    // screen names the frame index.
    if (c.stripFrames == 2)
        rig.addPicture ("lamp1x_png", kitperiphery::stripImage ({frameColours[0], frameColours[1]}, 10, 10));
    else
        rig.addPicture ("lamp1x_png", kitperiphery::stripImage (
                                          {frameColours[0], frameColours[1], frameColours[2]}, 10, 10));
    // Without a manifest the strip is cut by the lamp's own rule, which the three-frame rows fix:
    // off shows frame 0, warn frame 1, and good and active frame 2.
    if (c.manifest != nullptr)
        rig.addManifest ("art_json", c.manifest);

    jw::Lamp lamp ("Power");
    // Locals are destroyed in reverse order, so the lamp goes before the rig whose build result
    // its skin points to.
    lamp.skin = &rig.build();
    // The 20 by 20 lamp is larger than a 10 by 10 frame, so the frame is stretched over it; the
    // corner check relies on that.
    lamp.setSize (20, 20);
    lamp.setState (c.state, "x");
    const juce::Image image = render (lamp);

    if (c.shownFrame >= 0)
    {
        EXPECT_EQ (image.getPixelAt (10, 10), frameColours[c.shownFrame]);
        EXPECT_EQ (image.getPixelAt (0, 0), frameColours[c.shownFrame]) << "stretched over the whole lamp";
    }
    else
    {
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the disc leaves the corners clear";
    }
}

// With a manifest count of 2, off shows frame 0 and every lit state shows frame 1.
INSTANTIATE_TEST_SUITE_P (
    Table, LampArt,
    ::testing::Values (LampArtCase{R"({"frames": {"lamp": 2}})", 2, jw::Lamp::off, 0},
                       LampArtCase{R"({"frames": {"lamp": 2}})", 2, jw::Lamp::warn, 1},
                       LampArtCase{R"({"frames": {"lamp": 2}})", 2, jw::Lamp::good, 1},
                       LampArtCase{R"({"frames": {"lamp": 2}})", 2, jw::Lamp::active, 1},
                       LampArtCase{nullptr, 3, jw::Lamp::off, 0}, LampArtCase{nullptr, 3, jw::Lamp::warn, 1},
                       LampArtCase{nullptr, 3, jw::Lamp::good, 2},
                       LampArtCase{nullptr, 3, jw::Lamp::active, 2},
                       // 31 frames in a 30-pixel strip cannot be cut: the disc instead.
                       LampArtCase{R"({"frames": {"lamp": 31}})", 3, jw::Lamp::good, -1}));

TEST (Lamp, ZeroCountShowsTheWholeStrip)
{
    kitperiphery::SkinRig rig;
    rig.addPicture ("lamp1x_png",
                    kitperiphery::stripImage ({frameColours[0], frameColours[1], frameColours[2]}, 10, 10));
    // A count of 0 takes the strip as one frame, so all three colours show side by side whatever
    // the state.
    rig.addManifest ("art_json", R"({"frames": {"lamp": 0}})");
    jw::Lamp lamp ("Power");
    lamp.skin = &rig.build();
    lamp.setSize (30, 10);
    lamp.setState (jw::Lamp::good, "x");
    const juce::Image image = render (lamp);
    // The 30 by 10 lamp matches the 30 by 10 strip, so each 10-pixel band lands one to one, and
    // pixels 2, 15 and 27 fall in bands 0, 1 and 2.
    EXPECT_EQ (image.getPixelAt (2, 5), frameColours[0]);
    EXPECT_EQ (image.getPixelAt (15, 5), frameColours[1]);
    EXPECT_EQ (image.getPixelAt (27, 5), frameColours[2]);
}

TEST (Lamp, StripWithoutACountIsCutInThree)
{
    // A 60-pixel strip of two 30-pixel colours read as three 20-pixel frames: frame 1 straddles both.
    kitperiphery::SkinRig rig;
    rig.addPicture ("lamp1x_png",
                    kitperiphery::stripImage ({juce::Colours::red, juce::Colours::blue}, 30, 10));
    jw::Lamp lamp ("Power");
    lamp.skin = &rig.build();
    lamp.setSize (20, 10);
    // Warn takes frame 1, which is strip x 20 to 40: red up to 30, blue after. Drawn 1:1 onto the
    // 20-pixel lamp, lamp x 0 to 10 is red and 10 to 20 is blue, so pixels 2 and 17 sit well
    // inside each.
    lamp.setState (jw::Lamp::warn, "x");
    const juce::Image image = render (lamp);
    EXPECT_EQ (image.getPixelAt (2, 5), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (17, 5), juce::Colours::blue);
}

//==============================================================================
struct ClampCase
{
    float in;
    float stored;
};

void PrintTo (const ClampCase& c, std::ostream* os)
{
    *os << c.in;
}

class LaneClamp : public ::testing::TestWithParam<ClampCase>
{
};

TEST_P (LaneClamp, StoresTheValueWithinZeroToOne)
{
    jw::Lane lane ("Level");
    // Starting from 0.5 makes each clamped result a real change, so NaN ending as 0 shows that 0
    // was stored rather than the call ignored.
    lane.setValue (0.5f, "");
    lane.setValue (GetParam().in, "");
    EXPECT_EQ (lane.getValue(), GetParam().stored);
}

// Infinity clamps to 1 and NaN is stored as 0.
INSTANTIATE_TEST_SUITE_P (Table, LaneClamp,
                          ::testing::Values (ClampCase{1.7f, 1.0f}, ClampCase{-0.3f, 0.0f},
                                             ClampCase{0.25f, 0.25f},
                                             ClampCase{std::numeric_limits<float>::infinity(), 1.0f},
                                             ClampCase{std::numeric_limits<float>::quiet_NaN(), 0.0f}));

TEST (Lane, SmallStepsNeedSpokenText)
{
    jw::Lane lane ("Level");
    lane.setSize (100, 20);
    int repaints = 0;
    kitperiphery::countRepaints (lane, repaints);
    // The description stays empty until spoken text arrives.
    EXPECT_TRUE (lane.getDescription().isEmpty());

    lane.setValue (0.5f, "");
    ASSERT_EQ (repaints, 1);

    // A move of 0.001 with no text is too small to take: the value stays 0.5 and nothing repaints.
    lane.setValue (0.501f, "");
    EXPECT_EQ (lane.getValue(), 0.5f);
    EXPECT_EQ (repaints, 1);
    EXPECT_TRUE (lane.getDescription().isEmpty());

    // The same small move is taken once it comes with text.
    lane.setValue (0.501f, "half");
    EXPECT_EQ (lane.getValue(), 0.501f);
    EXPECT_EQ (lane.getDescription(), "Level: half");
    EXPECT_EQ (repaints, 2);

    // Spoken text repaints even without any change of value.
    lane.setValue (0.501f, "half");
    EXPECT_EQ (repaints, 3);

    // A move of 0.009 without text is large enough to store and repaint.
    lane.setValue (0.51f, "");
    EXPECT_EQ (lane.getValue(), 0.51f);
    EXPECT_EQ (lane.getDescription(), "Level: half") << "kept until new spoken text comes";
    EXPECT_EQ (repaints, 4);
}

TEST (Lane, TakesClicksButNotForItsChildren)
{
    jw::Lane lane ("Level");
    bool self = false, children = true;
    lane.getInterceptsMouseClicks (self, children);
    // Unlike Lamp, the lane takes clicks itself.
    EXPECT_TRUE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (lane.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
}

// A 100 x 20 lane: inset 4.4, so the bar runs x 4.4 to 95.6 (91.2 wide), centre 50.
class LaneDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lane.setSize (100, 20);
        // A lime fill over the default frame lets fill pixels be told apart from everything else
        // by exact colour.
        lane.fill = juce::Colours::lime;
    }

    // Counts the pixels in row 10, from `from` up to but not including `to`, that match the fill
    // exactly. Smoothed edge pixels do not match, so callers keep their ranges off the fill's
    // fractional ends.
    int fillPixelsInRow (const juce::Image& image, int from, int to) const
    {
        int n = 0;
        for (int x = from; x < to; ++x)
            if (image.getPixelAt (x, 10) == lane.fill)
                ++n;
        return n;
    }

    jw::Lane lane{"Level"};
};

TEST_F (LaneDrawing, FillsFromTheLeft)
{
    lane.setValue (0.25f, "");
    const juce::Image image = render (lane);
    // 0.25 x 91.2 = 22.8: x 4.4 to 27.2.
    EXPECT_EQ (image.getPixelAt (5, 10), lane.fill);
    EXPECT_EQ (image.getPixelAt (26, 10), lane.fill);
    // Pixel 28 lies past the fill's end at 27.2.
    EXPECT_NE (image.getPixelAt (28, 10), lane.fill);
    EXPECT_NE (image.getPixelAt (10, 3), lane.fill) << "only over the bar's height";
    // Row 5 is inside the bar and row 3 is above it, so the fill covers only the bar's height, not
    // the lane's.
    EXPECT_EQ (image.getPixelAt (10, 5), lane.fill);
}

TEST_F (LaneDrawing, BipolarFillsFromTheCentre)
{
    lane.bipolar = true;
    lane.setValue (0.25f, "");
    juce::Image image = render (lane);
    // Offset -22.8: from 27.2 to the centre at 50.
    EXPECT_EQ (fillPixelsInRow (image, 0, 27), 0);
    // Pixel 27, only partly covered from 27.2, is left out of the empty range, and pixel 28 is the
    // first full fill pixel.
    EXPECT_EQ (image.getPixelAt (28, 10), lane.fill);
    EXPECT_EQ (image.getPixelAt (49, 10), lane.fill);
    EXPECT_EQ (fillPixelsInRow (image, 50, 100), 0);

    // At 0.75 the offset is +22.8, so the fill runs from 50 to 72.8; pixel 72 is only partly
    // covered, so the empty check starts at 73.
    lane.setValue (0.75f, "");
    image = render (lane);
    EXPECT_EQ (fillPixelsInRow (image, 0, 50), 0);
    EXPECT_EQ (image.getPixelAt (50, 10), lane.fill);
    EXPECT_EQ (image.getPixelAt (71, 10), lane.fill);
    EXPECT_EQ (fillPixelsInRow (image, 73, 100), 0);

    // At the centre value the offset is zero and no fill is drawn.
    lane.setValue (0.5f, "");
    EXPECT_EQ (fillPixelsInRow (render (lane), 0, 100), 0);
}

TEST_F (LaneDrawing, MarksSitOnTheBarAndSpanTheLane)
{
    const juce::Colour red = juce::Colours::red, blue = juce::Colours::blue;
    // Marks are set by slot index; slots 1 and 2 stay unset and hidden.
    lane.setMark (0, 0.0f, red, "low");
    lane.setMark (3, 1.5f, blue, "high"); // clamped to 1
    EXPECT_EQ (lane.getMark (3).position, 1.0f);
    EXPECT_EQ (lane.getMark (3).label, "high");
    EXPECT_TRUE (lane.getMark (0).shown);
    EXPECT_FALSE (lane.getMark (1).shown);

    const juce::Image image = render (lane);
    // Centred on the bar's edges (4.4 and 95.6), 2 wide, from the lane's top to its bottom.
    for (int y : {0, 10, 19})
    {
        EXPECT_EQ (image.getPixelAt (4, y), red) << "y " << y;
        EXPECT_EQ (image.getPixelAt (95, y), blue) << "y " << y;
    }
    // The mark at 0 spans 3.4 to 5.4 and the mark at 1 spans 94.6 to 96.6. Pixels 4 and 95 are
    // wholly covered at every row, while 2, 6, 93 and 97 lie wholly outside.
    EXPECT_NE (image.getPixelAt (2, 10), red);
    EXPECT_NE (image.getPixelAt (6, 10), red);
    EXPECT_NE (image.getPixelAt (93, 10), blue);
    EXPECT_NE (image.getPixelAt (97, 10), blue);
}

TEST_F (LaneDrawing, OutOfRangeMarkIndicesChangeNothing)
{
    int repaints = 0;
    kitperiphery::countRepaints (lane, repaints);
    // Indices 4 and -1 fall outside the mark slots, so nothing repaints and no slot is shown.
    lane.setMark (4, 0.5f, juce::Colours::red, "x");
    lane.setMark (-1, 0.5f, juce::Colours::red, "x");
    EXPECT_EQ (repaints, 0);
    for (int i = 0; i < jw::Lane::maxMarks; ++i)
        EXPECT_FALSE (lane.getMark (i).shown);

    lane.setMark (1, 0.5f, juce::Colours::red, "x");
    EXPECT_EQ (repaints, 1);
    // clearMarks repaints once and resets each slot to hidden, transparent and unlabelled.
    lane.clearMarks();
    EXPECT_EQ (repaints, 2);
    EXPECT_FALSE (lane.getMark (1).shown);
    EXPECT_EQ (lane.getMark (1).colour, juce::Colours::transparentBlack);
    EXPECT_TRUE (lane.getMark (1).label.isEmpty());
}

TEST (Lane, NarrowLaneDrawsItsFrameOnly)
{
    // Width 0.44 x height leaves a bar of no width.
    for (auto size : {juce::Point<int> (11, 25), juce::Point<int> (6, 25)})
    {
        // At height 25 the limit is 0.44 x 25 = 11, so width 11 leaves a bar of exactly no width
        // and width 6 less than none; neither fill nor mark may appear.
        jw::Lane lane ("Level");
        lane.setSize (size.x, size.y);
        lane.fill = juce::Colours::lime;
        lane.setValue (1.0f, "");
        lane.setMark (0, 0.5f, juce::Colours::red, "x");
        const juce::Image image = render (lane);

        const auto all = image.getBounds();
        EXPECT_EQ (kitperiphery::countNear (image, all, juce::Colours::lime, 40), 0);
        EXPECT_EQ (kitperiphery::countNear (image, all, juce::Colours::red, 40), 0);
        // Pixel size.x / 2 on row 12 is inside the frame's box for both widths.
        EXPECT_EQ (image.getPixelAt (size.x / 2, 12), jw::colours::background.darker (0.4f))
            << "the box is there";
    }
}

TEST (Lane, FrameFollowsTheArt)
{
    // The frame's inner box colour: the background darkened by 0.4.
    const juce::Colour box = jw::colours::background.darker (0.4f);
    {
        jw::Lane plain ("Level");
        plain.setSize (100, 20);
        const juce::Image image = render (plain);
        EXPECT_EQ (image.getPixelAt (50, 10), box);
        // Row 0 is the frame's outline.
        EXPECT_EQ (image.getPixelAt (50, 0), jw::colours::outline);
    }
    {
        kitperiphery::SkinRig rig;
        // A panel picture alone turns the frame off and leaves the lane clear.
        rig.addPicture ("panel1x_png", kitart::solidImage (8, 8, juce::Colours::white));
        jw::Lane overPanel ("Level");
        overPanel.skin = &rig.build();
        overPanel.setSize (100, 20);
        const juce::Image image = render (overPanel);
        EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0) << "no frame over the panel";
        EXPECT_EQ (image.getPixelAt (50, 0).getAlpha(), 0);
    }
    {
        kitperiphery::SkinRig rig;
        rig.addPicture ("panel1x_png", kitart::solidImage (8, 8, juce::Colours::white));
        // With a bezel picture as well, the bezel is stretched over the whole lane, so even the
        // far corner pixel is magenta apart from edge smoothing.
        rig.addPicture ("bezel1x_png", kitart::solidImage (8, 8, juce::Colours::magenta));
        jw::Lane withBezel ("Level");
        withBezel.skin = &rig.build();
        withBezel.setSize (100, 20);
        const juce::Image image = render (withBezel);
        EXPECT_EQ (image.getPixelAt (50, 10), juce::Colours::magenta) << "the bezel wins over the panel";
        EXPECT_TRUE (near (image.getPixelAt (99, 19), juce::Colours::magenta, 4))
            << "stretched over the lane";
    }
}

} // namespace
