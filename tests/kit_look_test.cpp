// The kit's look-and-feel (colours, fonts, buttons, toggles, knobs, menus) and its glyph text.

#include "kit_look_fixture.h"

namespace
{

/** A table whose pieces the test adds itself, and a skin made from it without the shared cache. */
struct CustomArt
{
    // Encodes the image as PNG bytes under the given table key, so a test can supply any picture,
    // such as a strip of frames, under a name the store looks up.
    void add (const std::string& name, const juce::Image& image)
    {
        table.add (name, kitart::pngBytes (image));
    }
    // Stores the JSON text under the layer name plus "_json", the same key form the fixture uses
    // for the "common" and "art" manifests.
    void manifest (const std::string& layer, const std::string& json)
    {
        table.add (layer + "_json", kitart::textBytes (json));
    }

    // Call this only after every add and manifest call, because the store reads the table once
    // here; the returned reference stays valid only while this object lives and until the next
    // build.
    jw::Skin& build()
    {
        // The store must exist before the skin is made from it, and it is kept as a member so the
        // skin's source outlives the call.
        store = std::make_unique<jw::ArtStore> (table.source());
        skin = store->makeSkin();
        return skin;
    }

    kitart::ResourceTable table;
    std::unique_ptr<jw::ArtStore> store;
    jw::Skin skin;
};

/** A colour per frame or cell that no neighbour shares. */
juce::Colour cellColour (int i)
{
    // Channels step by different amounts per index: cell 0 is (10, 220, 0), cell 1 is (15, 216, 6)
    // and cell 2 is (20, 212, 12); up to index 40, the most any test uses, no channel wraps, so
    // every index gives a distinct opaque colour.
    return juce::Colour (static_cast<juce::uint8> (10 + 5 * i), static_cast<juce::uint8> (220 - 4 * i),
                         static_cast<juce::uint8> (6 * i), static_cast<juce::uint8> (255));
}

/** A horizontal strip of `count` solid cells. */
juce::Image strip (int count, int cellWidth, int cellHeight)
{
    // The final argument clears the image to transparent black before the cells are painted, and
    // cell i spans x from i * cellWidth to (i + 1) * cellWidth.
    juce::Image image (juce::Image::ARGB, count * cellWidth, cellHeight, true);
    for (int i = 0; i < count; ++i)
        image.clear ({i * cellWidth, 0, cellWidth, cellHeight}, cellColour (i));
    return image;
}

// A canvas cleared to transparent black, so any pixel the drawing code leaves alone reads as
// transparentBlack in the checks.
juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}

// Draws into the whole image, with position as the slider's proportion from 0 to 1; the Graphics
// object is local, so drawing is finished when this returns.
void drawKnob (jw::LookAndFeel& look, juce::Image& image, juce::Slider& slider, float position)
{
    juce::Graphics g (image);
    // The two angles are the sweep's start and end in radians, matching the 210 to 510 degree
    // sweep described in the knob test.
    look.drawRotarySlider (g, 0, 0, image.getWidth(), image.getHeight(), position, 3.6651917f, 8.901179f,
                           slider);
}

} // namespace

//==============================================================================
TEST (LookAndFeelColours, FrameworkWidgetsTakeThePalette)
{
    // Each pair names a framework colour id and the palette colour a default look must report for
    // it, so widgets drawn by the framework take the kit's colours without art.
    const std::pair<int, juce::Colour> table[] = {
        {juce::ResizableWindow::backgroundColourId, jw::colours::background},
        {juce::Slider::rotarySliderFillColourId, jw::colours::accent},
        {juce::Slider::rotarySliderOutlineColourId, jw::colours::accentSoft},
        {juce::Slider::thumbColourId, jw::colours::text},
        {juce::Slider::textBoxTextColourId, jw::colours::text},
        {juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack},
        {juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack},
        {juce::Label::textColourId, jw::colours::text},
        {juce::TextButton::buttonColourId, jw::colours::panel},
        {juce::TextButton::buttonOnColourId, jw::colours::accent},
        {juce::TextButton::textColourOffId, jw::colours::text},
        {juce::TextButton::textColourOnId, jw::colours::background},
        {juce::ToggleButton::textColourId, jw::colours::text},
        {juce::ToggleButton::tickColourId, jw::colours::accent},
        {juce::ComboBox::backgroundColourId, jw::colours::panel},
        {juce::ComboBox::textColourId, jw::colours::text},
        {juce::ComboBox::outlineColourId, jw::colours::outline},
        {juce::PopupMenu::backgroundColourId, jw::colours::panel},
        {juce::PopupMenu::textColourId, jw::colours::text},
        {juce::PopupMenu::highlightedBackgroundColourId, jw::colours::accent},
        {juce::PopupMenu::highlightedTextColourId, jw::colours::background},
    };

    jw::LookAndFeel look;
    // A freshly made look has no skin, so every lookup below tests the built-in palette rather
    // than art.
    EXPECT_EQ (look.skin, nullptr);
    for (const auto& [id, colour] : table)
        EXPECT_EQ (look.findColour (id), colour) << "colour id 0x" << juce::String::toHexString (id);
    // The two ARGB constants pin exact palette values, so changing either colour fails here as
    // well as in the table.
    EXPECT_EQ (jw::colours::background.getARGB(), 0xff1f1d1bu);
    EXPECT_EQ (jw::colours::accent.getARGB(), 0xffff7a3du);
}

TEST (LookAndFeelFonts, TitleIsBoldAndBodyPlainInTheDefaultSans)
{
    // Both fonts are static helpers that take the height in points and use the platform's default
    // sans-serif, so a test needs no look instance.
    const auto title = jw::LookAndFeel::titleFont (26.0f);
    EXPECT_FLOAT_EQ (title.getHeight(), 26.0f);
    EXPECT_TRUE (title.isBold());
    EXPECT_EQ (title.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    const auto body = jw::LookAndFeel::bodyFont (13.0f);
    EXPECT_FLOAT_EQ (body.getHeight(), 13.0f);
    EXPECT_FALSE (body.isBold());
    EXPECT_FALSE (body.isItalic());
    EXPECT_EQ (body.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (LookAndFeelText, LabelsKeepTheirFontAndSliderBoxesUseTheBodyFont)
{
    jw::LookAndFeel look;
    juce::Label label;
    label.setFont (juce::Font (31.0f, juce::Font::italic));
    // The label's own italic 31-point font comes back unchanged, so the look never overrides a
    // font a caller set on a label.
    EXPECT_EQ (look.getLabelFont (label), label.getFont());

    juce::Slider slider;
    // The framework hands back an owned label here; the unique_ptr deletes it at the end of the
    // test.
    std::unique_ptr<juce::Label> box (look.createSliderTextBox (slider));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getFont(), jw::LookAndFeel::bodyFont (14.0f));
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
}

//==============================================================================
struct VectorKnobCase
{
    // Names the case for SCOPED_TRACE so a failing pixel reports which part of the knob was wrong.
    const char* what;
    float position;
    bool enabled;
    juce::Point<int> pixel;
    juce::Colour colour;
};

TEST (LookAndFeelKnob, VectorKnobDrawsTrackValueArcBodyAndPointer)
{
    // 120 x 120: centre (60, 60), arc radius 50.2, body radius 39.6; the sweep runs from 210 to 510 degrees.
    const juce::Colour nothing = juce::Colours::transparentBlack;
    // With position 0.5 the pointer sits at 360 degrees, straight up; nine o'clock (270 degrees)
    // lies inside 210 to 360, so (9, 60), 51 pixels left of centre near the 50.2 arc radius, shows
    // the value arc, while three o'clock (450) shows only the track and the bottom (540) is
    // outside the sweep. At position 0 the pointer points 210 degrees round: about 30 pixels along
    // that line from (60, 60) gives (45, 86).
    const VectorKnobCase cases[] = {
        {"value arc at nine o'clock", 0.5f, true, {9, 60}, jw::colours::accent},
        {"track beyond the value", 0.5f, true, {110, 60}, jw::colours::accentSoft},
        {"gap at the bottom", 0.5f, true, {60, 110}, nothing},
        {"body", 0.5f, true, {60, 85}, jw::colours::panel},
        {"pointer straight up at the middle", 0.5f, true, {60, 33}, jw::colours::text},
        {"no value arc at zero", 0.0f, true, {9, 60}, jw::colours::accentSoft},
        {"pointer towards the start at zero", 0.0f, true, {45, 86}, jw::colours::text},
        {"body where the pointer was", 0.0f, true, {60, 33}, jw::colours::panel},
        {"value arc all round at one", 1.0f, true, {110, 60}, jw::colours::accent},
        {"disabled value arc", 0.5f, false, {9, 60}, jw::colours::textDim},
        {"disabled track", 0.5f, false, {110, 60}, jw::colours::outline},
        {"disabled body without a veil", 0.5f, false, {60, 85}, jw::colours::panel},
    };

    for (const auto& c : cases)
    {
        // A fresh look and slider per case, so neither the enabled state nor any cached drawing
        // carries between cases.
        jw::LookAndFeel look;
        juce::Slider slider;
        slider.setEnabled (c.enabled);
        auto image = blank (120, 120);
        drawKnob (look, image, slider, c.position);
        SCOPED_TRACE (c.what);
        // A tolerance of 10 allows for anti-aliased edges near the sampled pixels.
        EXPECT_COLOUR_NEAR (image.getPixelAt (c.pixel.x, c.pixel.y), c.colour, 10);
    }
}

TEST (LookAndFeelKnob, ArtKnobIsDrawnRotatedAndVeiledWhenDisabled)
{
    // Only the common manifest and a plain knob image, so the default knob art is used for every
    // slider without an art name.
    CustomArt art;
    art.manifest ("common", kitart::commonManifest);
    art.add ("knob1x_png", kitart::solidImage (40, 40, kitlook::knobColour));
    jw::LookAndFeel look;
    // The look keeps a raw pointer to the skin, so the CustomArt must outlive every draw below.
    look.skin = &art.build();

    juce::Slider slider;
    auto enabled = blank (120, 120);
    drawKnob (look, enabled, slider, 0.5f);
    // The centre pixel is exactly the art's colour, so the art is drawn without tint at full
    // opacity when enabled.
    EXPECT_EQ (enabled.getPixelAt (60, 60), kitlook::knobColour);
    EXPECT_EQ (enabled.getPixelAt (60, 33), kitlook::knobColour) << "no vector pointer over the art";
    // The art is drawn inside a 6-pixel inset, from 6 to 114 on each axis in this 120-pixel image,
    // so column 3 stays empty.
    EXPECT_EQ (enabled.getPixelAt (3, 60), juce::Colours::transparentBlack) << "art inside the 6-pixel inset";

    // At the start of the sweep the square art is turned 210 degrees, leaving the drawn square's corners
    // bare.
    slider.setEnabled (false);
    auto disabled = blank (120, 120);
    drawKnob (look, disabled, slider, 0.0f);
    // Disabled art is covered by the background colour at 55 % alpha, so the expected centre is
    // the knob colour with that veil laid over it.
    EXPECT_COLOUR_NEAR (disabled.getPixelAt (60, 60),
                        kitlook::knobColour.overlaidWith (jw::colours::background.withAlpha (0.55f)), 2);
    // Pixel (7, 7) is a corner of the drawn square that the rotated art leaves bare, so only the
    // veil is there: 0.55 of 255 is about 140.
    EXPECT_NEAR (disabled.getPixelAt (7, 7).getAlpha(), 140, 2) << "the veil covers the whole drawn square";
}

TEST (LookAndFeelKnob, ArtNameTheStoreLacksFallsBackToVectors)
{
    CustomArt art;
    // A knob image exists under the default name, but the slider below asks for another name.
    art.add ("knob1x_png", kitart::solidImage (40, 40, kitlook::knobColour));
    jw::LookAndFeel look;
    look.skin = &art.build();

    juce::Slider slider;
    // The jwKnobArt property selects art by name; "dial" is not in this table, so the vector knob
    // is drawn rather than the default knob image.
    slider.getProperties().set ("jwKnobArt", "dial");
    auto image = blank (120, 120);
    drawKnob (look, image, slider, 0.5f);
    // The vector value arc and body at the same pixels as the vector test show the fallback fully
    // replaced the art.
    EXPECT_COLOUR_NEAR (image.getPixelAt (9, 60), jw::colours::accent, 10);
    EXPECT_COLOUR_NEAR (image.getPixelAt (60, 85), jw::colours::panel, 10);
}

struct KnobFrameCase
{
    int frames;
    float position;
    int expectedFrame;
};

TEST (LookAndFeelKnob, FramedArtPicksTheNearestFrame)
{
    // The expected frame matches position times (frames - 1) rounded: 5 frames at 0.5 gives 2.0,
    // so frame 2, while 6 frames at 0.5 gives 2.5 and 8 frames gives 3.5.
    const KnobFrameCase cases[] = {
        {5, 0.5f, 2}, {5, 0.0f, 0}, {5, 1.0f, 4}, {6, 0.5f, 2}, // 2.5 rounds to even
        {8, 0.5f, 4},                                           // 3.5 rounds to even
    };

    for (const auto& c : cases)
    {
        CustomArt art;
        // The frame count comes from the "art" layer's frames map, keyed by the same name the
        // slider asks for.
        art.manifest ("art", "{ \"frames\": { \"dial\": " + std::to_string (c.frames) + " } }");
        // Each 10 by 10 cell is one frame; the chosen frame is stretched over the inset area,
        // which the pixel checks below rely on.
        art.add ("dial1x_png", strip (c.frames, 10, 10));
        jw::LookAndFeel look;
        look.skin = &art.build();

        juce::Slider slider;
        slider.getProperties().set ("jwKnobArt", "dial");
        auto image = blank (120, 120);
        drawKnob (look, image, slider, c.position);
        SCOPED_TRACE (juce::String (c.frames) + " frames at " + juce::String (c.position));
        EXPECT_EQ (image.getPixelAt (60, 60), cellColour (c.expectedFrame));
        EXPECT_EQ (image.getPixelAt (8, 8), cellColour (c.expectedFrame)) << "frames fill the inset area";
    }
}

//==============================================================================
struct ButtonCase
{
    const char* what;
    // Null leaves the table without an "art" manifest, and no common manifest is added in this
    // test either.
    const char* framesJson; // null: no frame count in any manifest
    int stripFrames;
    bool on, highlighted, down;
    int expectedFrame;
};

TEST (LookAndFeelButton, ArtButtonFrames)
{
    // With no count given, the two-cell strip behaves as two frames: frame 1 when pressed or on,
    // frame 0 otherwise, and hover alone keeps frame 0. With three frames hover takes frame 2
    // unless the button is on, where frame 1 wins; a single frame is used in every state.
    const ButtonCase cases[] = {
        {"two frames, idle", nullptr, 2, false, false, false, 0},
        {"two frames, hover has no frame of its own", nullptr, 2, false, true, false, 0},
        {"two frames, pressed", nullptr, 2, false, true, true, 1},
        {"two frames, on", nullptr, 2, true, false, false, 1},
        {"three frames, hover", "3", 3, false, true, false, 2},
        {"three frames, hover while on", "3", 3, true, true, false, 1},
        {"one frame, pressed", "1", 1, false, false, true, 0},
    };

    for (const auto& c : cases)
    {
        CustomArt art;
        if (c.framesJson != nullptr)
            art.manifest ("art", std::string ("{ \"frames\": { \"button\": ") + c.framesJson + " } }");
        art.add ("button1x_png", strip (c.stripFrames, 10, 10));
        jw::LookAndFeel look;
        look.skin = &art.build();

        juce::TextButton button ("Go");
        button.setSize (40, 20);
        button.setToggleState (c.on, juce::dontSendNotification);
        auto image = blank (40, 20);
        {
            juce::Graphics g (image);
            // Red is passed as the colour argument but never appears, since the frame is taken
            // from the strip.
            look.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        }
        SCOPED_TRACE (c.what);
        EXPECT_EQ (image.getPixelAt (20, 10), cellColour (c.expectedFrame));
        // The background is drawn one pixel in from the button's edge, so column 0 stays
        // transparent.
        EXPECT_EQ (image.getPixelAt (0, 10), juce::Colours::transparentBlack) << "inset by one pixel";
    }
}

struct VectorButtonCase
{
    const char* what;
    bool on, highlighted, down;
    juce::Colour fill;
};

TEST (LookAndFeelButton, VectorButtonIgnoresTheColourArgument)
{
    // The expected fills show that state alone picks the colour: panel when off, accent when on,
    // panel brightened by 0.08 on hover, and the current fill darkened by 0.2 while pressed.
    const VectorButtonCase cases[] = {
        {"off", false, false, false, jw::colours::panel},
        {"on", true, false, false, jw::colours::accent},
        {"hover", false, true, false, jw::colours::panel.brighter (0.08f)},
        {"pressed", false, true, true, jw::colours::panel.darker (0.2f)},
        {"pressed while on", true, false, true, jw::colours::accent.darker (0.2f)},
    };

    for (const auto& c : cases)
    {
        jw::LookAndFeel look;
        juce::TextButton button ("Go");
        button.setSize (40, 20);
        button.setToggleState (c.on, juce::dontSendNotification);
        auto image = blank (40, 20);
        {
            juce::Graphics g (image);
            look.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        }
        SCOPED_TRACE (c.what);
        // A tolerance of 1 absorbs rounding in the brighter and darker steps.
        EXPECT_COLOUR_NEAR (image.getPixelAt (20, 10), c.fill, 1);
    }
}

//==============================================================================
TEST (LookAndFeelToggle, ArtToggleCaptionOnlyWithoutPanelArt)
{
    // The same toggle is drawn with and without panel art, and only the panel's presence changes
    // the expected result.
    for (const bool withPanel : {true, false})
    {
        CustomArt art;
        art.manifest ("common", kitart::commonManifest);
        // Two cells, so the on state picks cell 1, which the checks below expect.
        art.add ("toggle1x_png", strip (2, 10, 10));
        if (withPanel)
            art.add ("panel1x_png", kitart::solidImage (56, 42, kitlook::panel1x));
        jw::LookAndFeel look;
        look.skin = &art.build();

        juce::ToggleButton toggle ("ON");
        toggle.setSize (60, 30);
        toggle.setToggleState (true, juce::dontSendNotification);
        auto image = blank (60, 30);
        {
            juce::Graphics g (image);
            look.drawToggleButton (g, toggle, false, false);
        }
        SCOPED_TRACE (withPanel ? "with panel art" : "without panel art");
        // Inside a 2-pixel border, where the stretched frame is solid.
        const auto frame = cellColour (1);
        EXPECT_TRUE (kitlook::allPixels (image, {2, 2, 56, 7}, frame));
        EXPECT_TRUE (kitlook::allPixels (image, {2, 21, 56, 7}, frame));
        // Any non-frame pixel in the middle band counts as a caption.
        const bool captioned = !kitlook::allPixels (image, {2, 9, 56, 12}, frame);
        EXPECT_EQ (captioned, !withPanel) << "a caption in the middle 40 % of the height";
        if (captioned)
        {
            // A pixel near the text colour proves the caption is real text rather than some other
            // mark.
            EXPECT_TRUE (kitlook::anyPixelNear (image, {2, 9, 56, 12}, jw::colours::text, 12));
        }
    }
}

TEST (LookAndFeelToggle, VectorToggleShowsItsState)
{
    for (const bool on : {true, false})
    {
        jw::LookAndFeel look;
        juce::ToggleButton toggle ("ON");
        toggle.setSize (60, 30);
        toggle.setToggleState (on, juce::dontSendNotification);
        auto image = blank (60, 30);
        {
            juce::Graphics g (image);
            look.drawToggleButton (g, toggle, false, false);
        }
        SCOPED_TRACE (on ? "on" : "off");
        // Pixel (5, 15) lies on the toggle's fill, accent when on and panel when off.
        EXPECT_EQ (image.getPixelAt (5, 15), on ? jw::colours::accent : jw::colours::panel);
        // The caption's colour flips with the fill, background on accent and text on panel, so
        // some pixel in the middle must be near the matching one.
        EXPECT_TRUE (kitlook::anyPixelNear (image, {15, 5, 30, 20},
                                            on ? jw::colours::background : jw::colours::text, 12));
    }
}

//==============================================================================
namespace
{
// A bare editor the menu code can find as an ancestor; it draws nothing of its own.
struct PlainEditor : juce::AudioProcessorEditor
{
    explicit PlainEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
};

// Returns the first Label child of the box, or nullptr if the box currently has none.
juce::Label* comboLabel (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

TEST (LookAndFeelMenus, ComboListOpensInPlaceWhenItFitsTheEditor)
{
    kitlook::TestProcessor processor;
    jw::LookAndFeel look;

    // A box of 0 height is tried as well, where the label may have no height; the jmax below keeps
    // the per-item height at 1 or more.
    for (const int boxHeight : {22, 0})
    {
        juce::ComboBox box;
        for (int id = 1; id <= 10; ++id)
            box.addItem ("Item " + juce::String (id), id);
        box.setSelectedId (5, juce::dontSendNotification);
        box.setLookAndFeel (&look);
        box.setBounds (0, 0, 120, boxHeight);
        auto* label = comboLabel (box);
        ASSERT_NE (label, nullptr);

        // No editor is an ancestor yet, so the options must keep the framework's choice of the
        // selected item 5 as the item that must be visible.
        const auto plain = look.getOptionsForComboBoxPopupMenu (box, *label);
        EXPECT_EQ (plain.getItemThatMustBeVisible(), 5) << "outside an editor the framework's options stand";

        // The list's needed height: ten items at the label's height, two borders, plus 8.
        const int needed =
            10 * juce::jmax (1, label->getHeight()) + 2 * look.getPopupMenuBorderSizeWithOptions (plain) + 8;
        // The two editor heights straddle the limit by one pixel: at needed + 32 the options force
        // no item visible (0), one pixel shorter they keep item 5.
        const std::pair<int, int> heights[] = {{needed + 32, 0}, {needed + 31, 5}};
        for (const auto& [editorHeight, mustBeVisible] : heights)
        {
            // A fresh editor and holder per height, so the box is always found through holder and
            // editor as its ancestors.
            PlainEditor editor (processor);
            editor.setSize (400, editorHeight);
            juce::Component holder;
            editor.addAndMakeVisible (holder);
            holder.addAndMakeVisible (box);
            label = comboLabel (box); // joining a parent rebuilds the box's label
            ASSERT_NE (label, nullptr);
            EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (box, *label).getItemThatMustBeVisible(),
                       mustBeVisible)
                << "box " << boxHeight << " high, editor " << editorHeight << " high";
            // Detaching the box before holder and editor are destroyed leaves it free to join the
            // next iteration's holder.
            holder.removeChildComponent (&box);
        }
        // Clears the box's pointer to the look before the box is destroyed at the end of this
        // iteration.
        box.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeelMenus, MenusOpenInsideTheEditorUnlessGivenAParent)
{
    kitlook::TestProcessor processor;
    jw::LookAndFeel look;
    PlainEditor editor (processor);
    juce::Component panel, button, elsewhere, loose;
    editor.addAndMakeVisible (panel);
    panel.addAndMakeVisible (button);

    const auto options = juce::PopupMenu::Options().withTargetComponent (&button);
    // With only a target, the parent is the editor found above the target, even though the
    // target's direct parent is panel.
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), &editor);
    // A parent given in the options wins over the editor.
    EXPECT_EQ (look.getParentComponentForMenuOptions (options.withParentComponent (&elsewhere)), &elsewhere);
    // A target outside any editor, and no target at all, both give no parent.
    EXPECT_EQ (
        look.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&loose)),
        nullptr);
    EXPECT_EQ (look.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

//==============================================================================
namespace
{
/** A glyph strip of 12 x 30 cells: the kit's shared order of 41 characters, or, without the order's key,
    the 14 cells of the built-in order. */
struct GlyphRig
{
    // Without the order key the strip has the 14 cells of the built-in order, so cell indices in
    // later tests count from that order.
    explicit GlyphRig (bool withOrder = true)
    {
        if (withOrder)
            art.manifest ("common", kitart::commonManifest);
        art.add ("glyphs1x_png", strip (withOrder ? 41 : 14, 12, 30));
        // The skin returned here is kept in art.skin, which draw reads.
        art.build();
    }

    // Returns a 200 by 40 canvas holding the text at scale 1, and writes the width drawValueText
    // returns when a pointer is given.
    juce::Image draw (const juce::String& text, juce::Rectangle<float> area, juce::Justification j,
                      juce::Colour colour = jw::colours::text, float* width = nullptr)
    {
        auto image = blank (200, 40);
        juce::Graphics g (image);
        const float w = jw::drawValueText (g, art.skin, text, area, j, 1.0f, colour);
        if (width != nullptr)
            *width = w;
        return image;
    }

    CustomArt art;
};

// Spans x 50 to 150 and y 10 to 30; 12 by 30 cells scaled to the 20-pixel height are 8 pixels
// wide.
const juce::Rectangle<float> area100{50, 10, 100, 20};

// Sizes must match before the pixel loop, so images of different size never compare equal.
bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

struct GlyphCase
{
    const char* what;
    const char* text;
    int justification;
    float width;
    // Each pair samples a pixel column, so a cell's 8-pixel box is checked at its centre.
    std::vector<std::pair<int, int>> cells; // x of a box's centre, cell index (-1: gap)
};

TEST (GlyphText, CharactersTakeCellsScaledToTheAreaHeight)
{
    using J = juce::Justification;
    // "12.5" is four 8-pixel cells, 32 wide; centred in 50 to 150 it starts at 84, giving centres
    // 88, 96, 104 and 112, with 83 just left of the text. An unknown character still takes its 8
    // pixels as a gap. Thirteen characters are 104 wide, so right justification starts at 46, left
    // of the area, and x 50 falls in the first cell.
    const GlyphCase cases[] = {
        {"centred number", "12.5", J::centred, 32.0f, {{88, 1}, {96, 2}, {104, 10}, {112, 5}, {83, -1}}},
        {"lower case uses upper-case cells", "ab", J::centred, 16.0f, {{96, 15}, {104, 16}}},
        {"unknown character leaves a gap", "1#2", J::centred, 24.0f, {{92, 1}, {100, -1}, {108, 2}}},
        {"left", "7", J::centredLeft, 8.0f, {{54, 7}}},
        {"horizontally justified alone starts left", "7", J::horizontallyJustified, 8.0f, {{54, 7}}},
        {"right", "7", J::centredRight, 8.0f, {{146, 7}}},
        {"right and wider than the area starts left of it", "1234567890123", J::right, 104.0f, {{50, 1}}},
        {"vertical flags change nothing", "7", J::topLeft, 8.0f, {{54, 7}}},
    };

    for (const auto& c : cases)
    {
        GlyphRig rig;
        float width = 0;
        const auto image =
            rig.draw (c.text, area100, juce::Justification (c.justification), jw::colours::text, &width);
        SCOPED_TRACE (c.what);
        // The returned width is the scaled glyph width times the character count, never clipped to
        // the area.
        EXPECT_FLOAT_EQ (width, c.width);
        for (const auto& [x, cell] : c.cells)
        {
            const auto expected = cell < 0 ? juce::Colours::transparentBlack : cellColour (cell);
            EXPECT_EQ (image.getPixelAt (x, 20), expected) << "x " << x;
            // Rows 11 and 28 sit just inside the area's top (10) and bottom (30), so each cell
            // fills the area's full height.
            EXPECT_EQ (image.getPixelAt (x, 11), expected) << "glyphs run from the area's top";
            EXPECT_EQ (image.getPixelAt (x, 28), expected) << "to its bottom";
        }
    }
}

TEST (GlyphText, TheColourNeverTintsTheStrip)
{
    GlyphRig rig;
    // Red and blue give identical images, so the colour argument never changes glyph pixels.
    EXPECT_TRUE (imagesEqual (rig.draw ("12.5", area100, juce::Justification::centred, juce::Colours::red),
                              rig.draw ("12.5", area100, juce::Justification::centred, juce::Colours::blue)));
}

TEST (GlyphText, MultiByteCharacters)
{
    CustomArt art;
    art.manifest ("common", R"({ "glyphs": { "order": "0123456789\u00b0\u20ac" } })");
    art.add ("glyphs1x_png", strip (12, 12, 30));
    const auto& skin = art.build();

    auto image = blank (200, 40);
    {
        juce::Graphics g (image);
        // The string is three characters encoded in five UTF-8 bytes, so each character maps to
        // one cell by its position in the order.
        const float w = jw::drawValueText (g, skin, juce::String::fromUTF8 ("5\xc2\xb0\xe2\x82\xac"), area100,
                                           juce::Justification::centredLeft, 1.0f, jw::colours::text);
        EXPECT_FLOAT_EQ (w, 24.0f) << "three characters, five bytes";
    }
    // Each cell is 8 wide starting at 50, so the three sampled centres are 54, 62 and 70.
    EXPECT_EQ (image.getPixelAt (54, 20), cellColour (5));
    EXPECT_EQ (image.getPixelAt (62, 20), cellColour (10)) << "the degree sign";
    EXPECT_EQ (image.getPixelAt (70, 20), cellColour (11)) << "the euro sign";
}

TEST (GlyphText, WithoutAnOrderKeyOnlyNumbersHaveCells)
{
    GlyphRig rig (false);
    float width = 0;
    // Each of the three characters takes 8 pixels whether or not it has a cell, so the width is
    // 24.
    const auto image = rig.draw ("1A-", area100, juce::Justification::centredLeft, jw::colours::text, &width);
    EXPECT_FLOAT_EQ (width, 24.0f);
    EXPECT_EQ (image.getPixelAt (54, 20), cellColour (1));
    EXPECT_EQ (image.getPixelAt (62, 20), juce::Colours::transparentBlack) << "a letter leaves a gap";
    EXPECT_EQ (image.getPixelAt (70, 20), cellColour (11));
}

TEST (GlyphText, EmptyTextDrawsNothingAndReturnsTheAreaWidth)
{
    GlyphRig rig;
    float width = 0;
    // The empty string draws nothing yet returns the full area width of 100.
    const auto image = rig.draw ({}, area100, juce::Justification::centred, jw::colours::text, &width);
    EXPECT_FLOAT_EQ (width, 100.0f);
    EXPECT_TRUE (kitlook::allPixels (image, image.getBounds(), juce::Colours::transparentBlack));

    // A default Skin has no art at all, and empty text still returns the area width without
    // drawing.
    jw::Skin noArt;
    auto plain = blank (200, 40);
    juce::Graphics g (plain);
    EXPECT_FLOAT_EQ (
        jw::drawValueText (g, noArt, {}, area100, juce::Justification::centred, 1.0f, jw::colours::text),
        100.0f);
    EXPECT_TRUE (kitlook::allPixels (plain, plain.getBounds(), juce::Colours::transparentBlack));
}

TEST (GlyphText, FallsBackToTheBodyFontWithoutAGlyphStrip)
{
    // What the framework draws for the same text in the plain default sans-serif, as tall as the area.
    auto expected = blank (200, 40);
    {
        // The reference is drawn in a 20-point font, the area's height, in the accent colour.
        juce::Graphics g (expected);
        g.setColour (jw::colours::accent);
        g.setFont (juce::Font (20.0f));
        g.drawText ("12.5", area100, juce::Justification::centred, false);
    }
    // Guards the comparisons below: if the reference drew nothing, a blank result would match it
    // trivially.
    ASSERT_TRUE (kitlook::anyPixelNear (expected, expected.getBounds(), jw::colours::accent, 0));

    jw::Skin noArt;
    auto noStrip = blank (200, 40);
    {
        juce::Graphics g (noStrip);
        // With no strip the call returns the area width rather than the text's width.
        EXPECT_FLOAT_EQ (jw::drawValueText (g, noArt, "12.5", area100, juce::Justification::centred, 1.0f,
                                            jw::colours::accent),
                         100.0f);
    }
    EXPECT_TRUE (imagesEqual (noStrip, expected));

    // A strip narrower than its order has characters is no strip at all.
    CustomArt narrow;
    narrow.manifest ("common", kitart::commonManifest);
    // A 30-pixel-wide image is far narrower than the order's 41 cells would need, and the result
    // below must match the font reference exactly.
    narrow.add ("glyphs1x_png", kitart::solidImage (30, 30, juce::Colours::red));
    const auto& narrowSkin = narrow.build();
    auto fallback = blank (200, 40);
    {
        juce::Graphics g (fallback);
        EXPECT_FLOAT_EQ (jw::drawValueText (g, narrowSkin, "12.5", area100, juce::Justification::centred,
                                            1.0f, jw::colours::accent),
                         100.0f);
    }
    EXPECT_TRUE (imagesEqual (fallback, expected));
}
