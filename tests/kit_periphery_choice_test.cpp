/*
 * Tests two skinned widgets by driving them and reading painted pixels. The first is a selector
 * combo box whose left click either cycles to the next item or opens its menu, and which draws the
 * selected item's frame from a skin picture strip. The second is an art button that picks a strip
 * frame from its toggle, hover and press state, then letters itself with text or with a frame from
 * a words strip. Each fixture fills a SkinRig with in-memory pictures and manifests and calls
 * build() before handing the skin over. Clicks are synthesised by clickOn and passed straight to
 * mouseDown, so no window or message loop is needed.
 */
#include "kit_periphery_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>

namespace
{

using kitperiphery::render;

// Builds a single click at the component's centre with the given button flag, on the main mouse
// source with default pressure, orientation and tilt. The event's time and the mouse-down time are
// the same, and the click count is 1.
juce::MouseEvent clickOn (juce::Component& component, juce::ModifierKeys::Flags button)
{
    const juce::Point<float> centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys (button),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, centre, now, 1, false);
}

//==============================================================================
class SelectorClicks : public ::testing::Test
{
protected:
    // The size gives the selector bounds for clickOn to aim at. The item IDs run from 1, so the
    // indices are 0 to 2. The onChange counter shows whether a change was announced.
    void SetUp() override
    {
        selector.setSize (60, 20);
        selector.addItemList ({"One", "Two", "Three"}, 1);
        selector.onChange = [this] { ++changes; };
    }

    // Cycle mode. "Voicing" is the text that the TitleDescriptionAndName test reads back as title
    // and description.
    jw::Selector selector{"Voicing", jw::Selector::cycle};
    int changes = 0;
};

// Starting from the last index, 2, a click wraps to 0 and the next click goes to 1. The counter
// rises before mouseDown returns, and no popup opens.
TEST_F (SelectorClicks, CycleModeStepsToTheNextItemAndTellsAtOnce)
{
    // dontSendNotification keeps setup from bumping the change counter.
    selector.setSelectedItemIndex (2, juce::dontSendNotification);
    selector.mouseDown (clickOn (selector, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
    EXPECT_EQ (changes, 1) << "listeners hear before the click returns";
    EXPECT_FALSE (selector.isPopupActive());

    selector.mouseDown (clickOn (selector, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (selector.getSelectedItemIndex(), 1);
    EXPECT_EQ (changes, 2);
}

// With nothing selected the index is -1, and one cycle step lands on index 0.
TEST_F (SelectorClicks, CycleModeWithNothingSelectedTakesTheFirstItem)
{
    ASSERT_EQ (selector.getSelectedItemIndex(), -1);
    selector.mouseDown (clickOn (selector, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
}

// A right click in cycle mode leaves both the selection and the counter alone.
TEST_F (SelectorClicks, RightClickIsTheComboBoxs)
{
    selector.setSelectedItemIndex (1, juce::dontSendNotification);
    selector.mouseDown (clickOn (selector, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (selector.getSelectedItemIndex(), 1);
    EXPECT_EQ (changes, 0);
    EXPECT_FALSE (selector.isPopupActive()) << "a popup-menu click opens nothing on a combo box";
}

// In menu mode a left click only opens the popup. Nothing changes until an item is chosen.
TEST_F (SelectorClicks, MenuModeOpensTheMenu)
{
    selector.mode = jw::Selector::menu;
    selector.setSelectedItemIndex (1, juce::dontSendNotification);
    selector.mouseDown (clickOn (selector, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (selector.isPopupActive());
    EXPECT_EQ (selector.getSelectedItemIndex(), 1);
    EXPECT_EQ (changes, 0);
}

// A cycle box with no items has nothing to step to, so the click opens the popup and the index
// stays -1.
TEST (Selector, EmptyCycleBoxGoesToTheComboBox)
{
    jw::Selector selector ("Voicing", jw::Selector::cycle);
    selector.setSize (60, 20);
    selector.mouseDown (clickOn (selector, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (selector.isPopupActive());
    EXPECT_EQ (selector.getSelectedItemIndex(), -1);
}

// The constructor's string becomes the title and the description, not the component name. With no
// skin set there is no art, even though artName is "selector".
TEST (Selector, TitleDescriptionAndName)
{
    jw::Selector selector ("Voicing", jw::Selector::menu);
    EXPECT_EQ (selector.getTitle(), "Voicing");
    EXPECT_EQ (selector.getDescription(), "Voicing");
    EXPECT_TRUE (selector.getName().isEmpty());
    EXPECT_EQ (selector.artName, "selector");
    EXPECT_FALSE (selector.hasArt());
}

// One solid colour per frame, so a single pixel read tells which frame was drawn.
const juce::Colour fiveColours[] = {juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                    juce::Colours::yellow, juce::Colours::magenta};

class SelectorArt : public ::testing::Test
{
protected:
    // Five 8-pixel frames make a 40 x 8 strip stored as "dial1x_png". The 40 x 20 selector gets
    // items A to E with IDs 1 to 5.
    void SetUp() override
    {
        rig.addPicture (
            "dial1x_png",
            kitperiphery::stripImage (
                {fiveColours[0], fiveColours[1], fiveColours[2], fiveColours[3], fiveColours[4]}, 8, 8));
        selector.setSize (40, 20);
        selector.addItemList ({"A", "B", "C", "D", "E"}, 1);
    }

    kitperiphery::SkinRig rig;
    jw::Selector selector{"Voicing", jw::Selector::menu};
};

// The "dial" art covers the whole box, shown by the centre pixel and the corner pixel at (1, 1).
// The text colour becomes transparent so text cannot mix into those pixels.
TEST_F (SelectorArt, FaceIsTheSelectedItemsFrame)
{
    selector.setSkin (&rig.build(), "dial");
    ASSERT_TRUE (selector.hasArt());
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), juce::Colours::transparentBlack);

    // No frame count for "dial": five items make five frames; nothing selected shows frame 0.
    EXPECT_EQ (render (selector).getPixelAt (20, 10), fiveColours[0]);
    for (int item = 0; item < 5; ++item)
    {
        selector.setSelectedItemIndex (item, juce::dontSendNotification);
        const juce::Image image = render (selector);
        EXPECT_EQ (image.getPixelAt (20, 10), fiveColours[item]) << "item " << item;
        EXPECT_EQ (image.getPixelAt (1, 1), fiveColours[item]) << "item " << item;
    }
}

// Worked numbers: in the 40-pixel strip the colours sit at 8-pixel steps, and frame 1 covers strip
// x 20 to 39. Drawn 2x wide into the 40-pixel box, pixel 2 reads strip x 21, which is colour 2.
// Pixel 38 reads strip x 39, which is colour 4. Item 4 is past the last frame, so it shows frame
// 1.
TEST_F (SelectorArt, ManifestCountCutsTheStripAndCapsTheFrame)
{
    rig.addManifest ("art_json", R"({"frames": {"dial": 2}})");
    selector.setSkin (&rig.build(), "dial");
    // Two 20-pixel frames of the 40-pixel strip; item 4 shows the last.
    selector.setSelectedItemIndex (4, juce::dontSendNotification);
    const juce::Image image = render (selector);
    EXPECT_EQ (image.getPixelAt (2, 10), fiveColours[2]);
    EXPECT_EQ (image.getPixelAt (38, 10), fiveColours[4]);
}

// The rig has no "selector" picture, so the box falls back to drawing itself in jw::colours::text.
// With a tolerance of 0, none of the strip colours may appear.
TEST_F (SelectorArt, WithoutTheNamedArtTheBoxDrawsItself)
{
    selector.setSkin (&rig.build(), "selector");
    EXPECT_FALSE (selector.hasArt());
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), jw::colours::text);

    selector.setSelectedItemIndex (2, juce::dontSendNotification);
    const juce::Image image = render (selector);
    for (juce::Colour c : fiveColours)
        EXPECT_EQ (kitperiphery::countNear (image, image.getBounds(), c, 0), 0);

    // With a null skin there is no art, whatever name is given.
    selector.setSkin (nullptr, "dial");
    EXPECT_FALSE (selector.hasArt());
}

//==============================================================================
const juce::Colour buttonFrames[] = {juce::Colours::darkgrey, jw::colours::accent, juce::Colours::lime};

// stripFrames picks a two- or three-frame strip. on, highlighted and down are the button's state,
// and shownFrame is the index into buttonFrames expected in the painted corners.
struct ButtonFrameCase
{
    int stripFrames;
    bool on;
    bool highlighted;
    bool down;
    int shownFrame;
};

// gtest uses this to name each parameter case in failure output.
void PrintTo (const ButtonFrameCase& c, std::ostream* os)
{
    *os << c.stripFrames << " frames" << (c.on ? ", on" : "") << (c.highlighted ? ", highlighted" : "")
        << (c.down ? ", down" : "");
}

class ArtButtonFrames : public ::testing::TestWithParam<ButtonFrameCase>
{
};

// Only the three-frame strip gets a manifest count. The two-frame strip has no manifest entry, yet
// the table still expects frame 1 from it.
TEST_P (ArtButtonFrames, ShowTheStripFrameForTheButtonsState)
{
    const ButtonFrameCase& c = GetParam();
    kitperiphery::SkinRig rig;
    if (c.stripFrames == 3)
    {
        rig.addPicture ("button1x_png", kitperiphery::stripImage (
                                            {buttonFrames[0], buttonFrames[1], buttonFrames[2]}, 10, 10));
        rig.addManifest ("art_json", R"({"frames": {"button": 3}})");
    }
    else
    {
        rig.addPicture ("button1x_png",
                        kitperiphery::stripImage ({buttonFrames[0], buttonFrames[1]}, 10, 10));
    }

    // The rig is declared before the button, so the skin pointer stays valid for the button's
    // whole life.
    jw::ArtButton button ("Go");
    button.skin = &rig.build();
    button.setSize (50, 30);
    button.setToggleState (c.on, juce::dontSendNotification);

    // Calling paintButton directly with the highlight and down flags sets those states without any
    // mouse input.
    juce::Image image (juce::Image::ARGB, 50, 30, true);
    {
        juce::Graphics g (image);
        button.paintButton (g, c.highlighted, c.down);
    }
    // Opposite corners of the 50 x 30 button check that one frame fills the whole face.
    EXPECT_EQ (image.getPixelAt (2, 2), buttonFrames[c.shownFrame]);
    EXPECT_EQ (image.getPixelAt (47, 27), buttonFrames[c.shownFrame]);
}

// From the rows: with two frames, on or down shows frame 1 and hover alone stays on frame 0. With
// three frames, hover while off shows frame 2, and on takes precedence over hover.
INSTANTIATE_TEST_SUITE_P (
    Table, ArtButtonFrames,
    ::testing::Values (ButtonFrameCase{2, false, false, false, 0}, ButtonFrameCase{2, true, false, false, 1},
                       ButtonFrameCase{2, false, false, true, 1}, ButtonFrameCase{2, true, true, true, 1},
                       ButtonFrameCase{2, false, true, false, 0}, // no hover frame
                       ButtonFrameCase{3, false, true, false, 2}, ButtonFrameCase{3, true, true, false, 1},
                       ButtonFrameCase{3, false, false, false, 0}));

// The 200 x 80 button puts its text in textArea: 10 % of 200 is 20, leaving a width of 160. 30 %
// of 80 is 24, leaving a height of 32.
class ArtButtonLettering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.addPicture ("button1x_png",
                        kitperiphery::stripImage ({juce::Colours::grey, juce::Colours::white}, 10, 10));
        button.setSize (200, 80);
    }

    // Paints only the button, never highlighted, into a cleared image so the pixel counts see
    // nothing else.
    juce::Image paint (bool down = false)
    {
        juce::Image image (juce::Image::ARGB, 200, 80, true);
        juce::Graphics g (image);
        button.paintButton (g, false, down);
        return image;
    }

    // Where the text goes: inset 10 % left and right, 30 % top and bottom.
    const juce::Rectangle<int> textArea{20, 24, 160, 32};
    kitperiphery::SkinRig rig;
    jw::ArtButton button{"HI"};
};

// When off, more than 20 text-coloured pixels appear in textArea and none appear in the top 20
// rows. When on, the lettering turns background-coloured over the white frame 1.
TEST_F (ArtButtonLettering, FontTextInTextColourWhenOffAndBackgroundWhenOn)
{
    button.skin = &rig.build();

    const juce::Image off = paint();
    EXPECT_GT (kitperiphery::countNear (off, textArea, jw::colours::text, 6), 20);
    EXPECT_EQ (kitperiphery::countNear (off, textArea, jw::colours::background, 6), 0);
    EXPECT_EQ (kitperiphery::countNear (off, {0, 0, 200, 20}, jw::colours::text, 6), 0)
        << "nothing above the text area";

    button.setToggleState (true, juce::dontSendNotification);
    const juce::Image on = paint();
    EXPECT_GT (kitperiphery::countNear (on, textArea, jw::colours::background, 6), 20);
    EXPECT_EQ (on.getPixelAt (2, 2), juce::Colours::white) << "frame 1";
}

// setLetteringFrame stores the frame and the count as given. The skin has no words strip, so text
// is still drawn.
TEST_F (ArtButtonLettering, LetteringFrameWithoutWordsArtFallsBackToText)
{
    button.skin = &rig.build();
    button.setLetteringFrame (1, 3);
    EXPECT_EQ (button.letteringFrame, 1);
    EXPECT_EQ (button.letteringFrames, 3);
    EXPECT_GT (kitperiphery::countNear (paint(), textArea, jw::colours::text, 6), 20);
}

// Frame 2 of the words strip is blue, and it covers the whole button, corner included, in place of
// text.
TEST_F (ArtButtonLettering, LetteringFrameFromTheWordsStrip)
{
    rig.addPicture (
        "words1x_png",
        kitperiphery::stripImage ({juce::Colours::red, juce::Colours::lime, juce::Colours::blue}, 10, 10));
    button.skin = &rig.build();
    button.setLetteringFrame (2, 3);

    const juce::Image image = paint();
    EXPECT_EQ (image.getPixelAt (100, 40), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::blue) << "over the whole button, on the button frame";
    EXPECT_EQ (kitperiphery::countNear (image, textArea, jw::colours::text, 6), 0) << "no text";

    // A negative frame means no lettering frame: text again.
    button.setLetteringFrame (-1, 3);
    // With lettering off again, the corner shows the grey off frame of the button strip.
    const juce::Image text = paint();
    EXPECT_EQ (text.getPixelAt (2, 2), juce::Colours::grey);
    EXPECT_GT (kitperiphery::countNear (text, textArea, jw::colours::text, 6), 20);
}

// The single constructor string serves as name, button text, title and description. The lettering
// defaults are -1 and 0.
TEST (ArtButton, NamesItself)
{
    jw::ArtButton button ("Hard");
    EXPECT_EQ (button.getName(), "Hard");
    EXPECT_EQ (button.getButtonText(), "Hard");
    EXPECT_EQ (button.getTitle(), "Hard");
    EXPECT_EQ (button.getDescription(), "Hard");
    EXPECT_EQ (button.letteringFrame, -1);
    EXPECT_EQ (button.letteringFrames, 0);
}

} // namespace
