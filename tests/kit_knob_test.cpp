// The kit knob (layout, vector and art modes, the hover value window), the value window itself and the
// developer read-out.

#include "kit_look_fixture.h"

using kitlook::ArtChoice;

namespace
{

// Returns the knob's first Label child, which is its name label, or null if there is none.
juce::Label* nameLabelOf (jw::Knob& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// Returns the knob's first ValueWindow child, or null if there is none.
jw::ValueWindow* valueWindowOf (jw::Knob& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* window = dynamic_cast<jw::ValueWindow*> (child))
            return window;
    return nullptr;
}

/** A skin over an in-memory table, built without the shared cache. */
struct SkinRig
{
    // Fills the table first because the store reads it at construction. The skin points into the
    // store, and reverse member order destroys skin, store, then table.
    explicit SkinRig (const ArtChoice& choice)
    {
        kitlook::fillTable (table, choice);
        store = std::make_unique<jw::ArtStore> (table.source());
        skin = store->makeSkin();
    }

    kitart::ResourceTable table;
    std::unique_ptr<jw::ArtStore> store;
    jw::Skin skin;
};

// A choice with knob art and, on request, panel art.
ArtChoice knobArt (bool panel)
{
    ArtChoice choice;
    choice.knob = true;
    choice.panel = panel;
    return choice;
}

/** A knob in a real window, driven by mouse events fed to its peer as the windowing system would. The
    real pointer never moves: what is under the mouse follows these events alone, which keeps the test
    clear of anything else using the shared test display. */
struct HoverRig
{
    // The knob's top-left corner matches the host's, so host and knob coordinates are the same.
    explicit HoverRig (kitlook::TestProcessor& processor) : knob (processor.state, "gain", "Gain")
    {
        host.setBounds (100, 100, 300, 300);
        knob.setBounds (0, 0, 100, 118);
        host.addAndMakeVisible (knob);
        host.addToDesktop (0);
        host.setVisible (true);
    }

    ~HoverRig() { host.removeFromDesktop(); }

    // A pressed pointer is sent with the left-button modifier. A move while pressed therefore
    // reads as a drag, and a later unpressed event as the release.
    void pointer (juce::Point<float> position, bool pressed)
    {
        auto* peer = host.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto mods =
            pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    bool windowShown() { return valueWindowOf (knob)->isVisible(); }

    juce::Component host;
    jw::Knob knob;
};

// The value window spans x 19 to 81 and y 78 to 102, so overValueArea is inside it. outside is
// within the host but clear of the 100 x 118 knob.
const juce::Point<float> overKnob{50.0f, 60.0f}, overValueArea{50.0f, 88.0f}, outside{250.0f, 250.0f};

} // namespace

//==============================================================================
struct KnobLayoutCase
{
    const char* what;
    int height;
    bool nameVisible;
    juce::Rectangle<int> label, slider, window;
};

TEST (KnobLayout, LabelSliderAndValueWindow)
{
    // The label takes 18 pixels and the slider the rest. The 62-wide window is centred at (100 -
    // 62) / 2 = 19. At 10 pixels high the label takes everything, and the slider and window get no
    // height. With the name hidden, the window grows to 28 and moves up to 71.
    const KnobLayoutCase cases[] = {
        {"label visible", 118, true, {0, 0, 100, 18}, {0, 18, 100, 100}, {19, 78, 62, 24}},
        {"ten pixels high", 10, true, {0, 0, 100, 10}, {0, 10, 100, 0}, {19, 10, 62, 0}},
        {"name hidden", 118, false, {}, {0, 0, 100, 118}, {19, 71, 62, 28}},
    };

    kitlook::TestProcessor processor;
    for (const auto& c : cases)
    {
        jw::Knob knob (processor.state, "gain", "Gain");
        knob.setBounds (0, 0, 100, c.height);
        knob.setNameVisible (c.nameVisible);
        SCOPED_TRACE (c.what);
        if (c.nameVisible)
        {
            EXPECT_EQ (nameLabelOf (knob)->getBounds(), c.label);
        }
        EXPECT_EQ (nameLabelOf (knob)->isVisible(), c.nameVisible);
        EXPECT_EQ (knob.slider.getBounds(), c.slider);
        EXPECT_EQ (valueWindowOf (knob)->getBounds(), c.window);
    }
}

TEST (KnobLayout, OffsetBoundsMoveEverything)
{
    kitlook::TestProcessor processor;
    jw::Knob knob (processor.state, "gain", "Gain");
    knob.setBounds (40, 30, 100, 118);
    // Children are placed in the knob's own coordinates, so the knob's offset does not reach them.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 18, 100, 100))
        << "children use local bounds";
    EXPECT_EQ (valueWindowOf (knob)->getBounds(), juce::Rectangle<int> (19, 78, 62, 24));
}

//==============================================================================
TEST (KnobModes, FreshKnobIsVectorWithAnEditableValueBox)
{
    kitlook::TestProcessor processor;
    jw::Knob knob (processor.state, "gain", "Gain");
    EXPECT_FALSE (knob.artMode());
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    // In vector mode the slider shows its own editable 72 x 18 text box below the dial.
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 72);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 18);
    EXPECT_TRUE (knob.slider.isTextBoxEditable());
    EXPECT_EQ (knob.slider.getTitle(), "Gain");
    EXPECT_EQ (knob.slider.getDescription(), "Gain");
    ASSERT_NE (nameLabelOf (knob), nullptr);
    EXPECT_EQ (nameLabelOf (knob)->getText(), "Gain");
    EXPECT_TRUE (nameLabelOf (knob)->isVisible());
    EXPECT_FALSE (valueWindowOf (knob)->isVisible());
    EXPECT_EQ (valueWindowOf (knob)->getTitle(), "Gain");
}

TEST (KnobModes, SliderFollowsTheParameterBothWays)
{
    kitlook::TestProcessor processor;
    jw::Knob knob (processor.state, "gain", "Gain");
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 30.0);
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 100.0);

    // Normalised 0.425 becomes 42.5 on the 0 to 100 range, and setting the slider writes back the
    // raw value.
    processor.state.getParameter ("gain")->setValueNotifyingHost (0.425f);
    EXPECT_NEAR (knob.slider.getValue(), 42.5, 1e-4);
    knob.slider.setValue (80.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.state.getRawParameterValue ("gain")->load(), 80.0f, 1e-4f);
}

TEST (KnobModes, UnknownParameterStillBuilds)
{
    kitlook::TestProcessor processor;
    // A missing parameter ID still produces a knob with the usual layout.
    jw::Knob knob (processor.state, "missing", "Missing");
    knob.setBounds (0, 0, 100, 118);
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 18, 100, 100));
}

struct ArtModeCase
{
    const char* what;
    bool knobPiece, panel;
    const char* artName;
    bool artMode, labelVisible;
};

TEST (KnobModes, SetSkinChoosesArtModeAndTheLabelRule)
{
    // Art mode needs both a skin and a piece under the requested name. The name label hides only
    // in art mode over panel art. The art name is stored on the slider in any case.
    const ArtModeCase cases[] = {
        {"knob art over a panel", true, true, "knob", true, false},
        {"knob art without a panel", true, false, "knob", true, true},
        {"no knob art", false, true, "knob", false, true},
        {"another art name the store lacks", true, true, "dial", false, true},
    };

    kitlook::TestProcessor processor;
    for (const auto& c : cases)
    {
        ArtChoice choice;
        choice.knob = c.knobPiece;
        choice.panel = c.panel;
        SkinRig rig (choice);
        jw::Knob knob (processor.state, "gain", "Gain");
        knob.setBounds (0, 0, 100, 118);
        knob.setSkin (&rig.skin, c.artName);
        SCOPED_TRACE (c.what);

        EXPECT_EQ (knob.artMode(), c.artMode);
        EXPECT_EQ (knob.slider.getProperties()["jwKnobArt"].toString(), c.artName);
        EXPECT_EQ (nameLabelOf (knob)->isVisible(), c.labelVisible);
        EXPECT_EQ (knob.slider.getTextBoxPosition(),
                   c.artMode ? juce::Slider::NoTextBox : juce::Slider::TextBoxBelow);
        EXPECT_EQ (knob.slider.getBounds().getHeight(), c.labelVisible ? 100 : 118);
    }
}

TEST (KnobModes, BackToVectorRestoresTheValueBox)
{
    kitlook::TestProcessor processor;
    SkinRig rig (knobArt (true));
    jw::Knob knob (processor.state, "gain", "Gain");
    knob.setSkin (&rig.skin);
    ASSERT_TRUE (knob.artMode());
    knob.setSkin (nullptr);
    EXPECT_FALSE (knob.artMode());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 72);
    EXPECT_TRUE (nameLabelOf (knob)->isVisible());
}

struct AnglesCase
{
    const char* what;
    std::string manifest;
    float start, end;
};

TEST (KnobModes, ArtModeTakesItsSweepFromTheManifest)
{
    const float defaultStart = juce::MathConstants<float>::pi * 1.2f;
    const float defaultEnd = juce::MathConstants<float>::pi * 2.8f;
    // The manifest's -150 to 150 degrees are shifted by one turn to 210 to 510, which is 3.665 to
    // 8.901 rad. -30 to 30 becomes 330 to 390. Angles that are already positive stay as they are.
    // A start above the end, or no angles at all, keeps the defaults of 1.2 pi to 2.8 pi.
    const AnglesCase cases[] = {
        {"shared manifest", kitart::commonManifest, 3.6651917f, 8.901179f},
        {"no angles", R"({ "frames": {} })", defaultStart, defaultEnd},
        {"start above end", R"({ "knob": { "startDegrees": 90, "endDegrees": 45 } })", defaultStart,
         defaultEnd},
        {"already positive", R"({ "knob": { "startDegrees": 10, "endDegrees": 200 } })", 0.17453292f,
         3.4906585f},
        {"narrow", R"({ "knob": { "startDegrees": -30, "endDegrees": 30 } })", 5.7595866f, 6.8067842f},
        // Far too many turns to shift into range: the slider keeps its angles rather than hanging.
        {"absurd start", R"({ "knob": { "startDegrees": -1e30, "endDegrees": 0 } })", defaultStart,
         defaultEnd},
    };

    kitlook::TestProcessor processor;
    for (const auto& c : cases)
    {
        ArtChoice choice = knobArt (false);
        choice.commonManifest = false;
        choice.artManifest = c.manifest;
        SkinRig rig (choice);
        jw::Knob knob (processor.state, "gain", "Gain");
        knob.setSkin (&rig.skin);
        SCOPED_TRACE (c.what);
        const auto p = knob.slider.getRotaryParameters();
        EXPECT_NEAR (p.startAngleRadians, c.start, 1e-5f);
        EXPECT_NEAR (p.endAngleRadians, c.end, 1e-5f);
        EXPECT_TRUE (p.stopAtEnd);
    }
}

//==============================================================================
TEST (KnobValueWindow, VectorKnobNeverShowsIt)
{
    kitlook::TestProcessor processor;
    HoverRig rig (processor);
    // Even when enabled, the window stays hidden in vector mode, whether hovering or pressed.
    rig.knob.setValueWindowEnabled (true);
    rig.pointer (overKnob, false);
    EXPECT_FALSE (rig.windowShown());
    rig.pointer (overKnob, true);
    EXPECT_FALSE (rig.windowShown());
    rig.pointer (overKnob, false);
}

TEST (KnobValueWindow, ShownOnHoverWithTheParameterText)
{
    kitlook::TestProcessor processor;
    SkinRig art (knobArt (true));
    HoverRig rig (processor);
    rig.knob.setSkin (&art.skin);

    rig.pointer (outside, false);
    EXPECT_FALSE (rig.windowShown());
    rig.pointer (overKnob, false);
    EXPECT_TRUE (rig.windowShown());
    auto* window = valueWindowOf (rig.knob);
    // The window text is the parameter's own text for the default value of 30.
    EXPECT_EQ (window->getText(), "30.0 kg");
    EXPECT_EQ (window->getDescription(), "Gain: 30.0 kg");

    rig.pointer (outside, false);
    EXPECT_FALSE (rig.windowShown());

    rig.pointer (overValueArea, false);
    // The window is inside the knob, so hovering over it still counts as hovering the knob.
    EXPECT_TRUE (rig.windowShown()) << "the window itself lets the hover through";
    rig.pointer (outside, false);
}

TEST (KnobValueWindow, StaysDuringADragAndGoesAfterIt)
{
    kitlook::TestProcessor processor;
    SkinRig art (knobArt (true));
    HoverRig rig (processor);
    rig.knob.setSkin (&art.skin);

    rig.pointer (overKnob, false);
    rig.pointer (overKnob, true);
    // Moving up 40 pixels while pressed is a rotary drag, so the value rises.
    rig.pointer ({50.0f, 20.0f}, true);
    EXPECT_GT (rig.knob.slider.getValue(), 30.0) << "dragging up turns the knob up";
    rig.pointer (outside, true);
    EXPECT_TRUE (rig.windowShown()) << "dragged out of the knob";
    EXPECT_EQ (valueWindowOf (rig.knob)->getText(),
               rig.knob.slider.getTextFromValue (rig.knob.slider.getValue()))
        << "the text follows the drag";

    rig.pointer (outside, false);
    EXPECT_FALSE (rig.windowShown()) << "released outside";
}

TEST (KnobValueWindow, DisabledByTheOwner)
{
    kitlook::TestProcessor processor;
    SkinRig art (knobArt (true));
    HoverRig rig (processor);
    rig.knob.setSkin (&art.skin);

    rig.pointer (overKnob, false);
    ASSERT_TRUE (rig.windowShown());
    // Disabling hides a shown window at once, and the window stays hidden on later hovers until it
    // is enabled again.
    rig.knob.setValueWindowEnabled (false);
    EXPECT_FALSE (rig.windowShown());
    rig.pointer (outside, false);
    rig.pointer (overKnob, false);
    EXPECT_FALSE (rig.windowShown());

    rig.pointer (outside, false);
    rig.knob.setValueWindowEnabled (true);
    rig.pointer (overKnob, false);
    EXPECT_TRUE (rig.windowShown());
    rig.pointer (outside, false);
}

TEST (KnobValueWindow, ParameterChangesRefreshTheTextWhileItCanShow)
{
    kitlook::TestProcessor processor;
    SkinRig art (knobArt (true));
    jw::Knob knob (processor.state, "gain", "Gain");
    auto* window = valueWindowOf (knob);

    // A parameter change in vector mode leaves the window text empty. Once art mode is on, it
    // updates the text without showing the window.
    processor.state.getParameter ("gain")->setValueNotifyingHost (0.5f);
    EXPECT_TRUE (window->getText().isEmpty()) << "vector mode keeps no read-out";

    knob.setSkin (&art.skin);
    processor.state.getParameter ("gain")->setValueNotifyingHost (0.625f);
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->getText(), "62.5 kg");
}

//==============================================================================
namespace
{
/** Counts repaint requests without painting anything. */
struct RepaintCounter : juce::CachedComponentImage
{
    // Paints nothing, counts every invalidation request, and returns false from each.
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return false;
    }
    void releaseResources() override {}

    int count = 0;
};
} // namespace

TEST (ValueWindow, SameTextTwiceRepaintsAndNotifiesOnce)
{
    jw::ValueWindow window ("Value");
    window.setSize (60, 20);
    window.setVisible (true);
    // The window takes ownership of the counter. Resetting the count after attaching means only
    // the calls below are counted.
    auto* counter = new RepaintCounter();
    window.setCachedComponentImage (counter);
    counter->count = 0;

    window.setText ("12", {});
    EXPECT_EQ (counter->count, 1);
    EXPECT_EQ (window.getDescription(), "Value: 12");
    // The same text and spoken text twice causes no repaint. A new spoken text alone does, and so
    // does the dimmed flag changing to true.
    window.setText ("12", {});
    EXPECT_EQ (counter->count, 1);

    window.setText ("12", "twelve");
    EXPECT_EQ (counter->count, 2) << "a new spoken text changes the description";
    EXPECT_EQ (window.getDescription(), "Value: twelve");
    window.setText ("13", "twelve");
    EXPECT_EQ (counter->count, 3);
    EXPECT_EQ (window.getText(), "13");

    window.setDimmed (false);
    EXPECT_EQ (counter->count, 3);
    window.setDimmed (true);
    EXPECT_EQ (counter->count, 4);
}

TEST (ValueWindow, ReadAsStaticText)
{
    jw::ValueWindow window ("Value");
    auto handler = window.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
}

struct WindowPaintCase
{
    const char* what;
    bool skinWithPanel;
    const char* text;
    bool dimmed;
    bool boxDrawn;
    juce::Colour textColour;
};

TEST (ValueWindow, PaintsBoxAndText)
{
    const WindowPaintCase cases[] = {
        {"empty text, no skin", false, "", false, true, {}},
        {"text, no skin", false, "42", false, true, jw::colours::text},
        {"dimmed text", false, "42", true, true, jw::colours::textDim},
        {"panel art carries the box", true, "", false, false, {}},
    };

    for (const auto& c : cases)
    {
        SkinRig rig (knobArt (true));
        jw::ValueWindow window ("Value");
        window.setBounds (0, 0, 80, 30);
        if (c.skinWithPanel)
            window.skin = &rig.skin;
        window.setText (c.text, {});
        window.setDimmed (c.dimmed);

        juce::Image image (juce::Image::ARGB, 80, 30, true);
        {
            juce::Graphics g (image);
            window.paint (g);
        }
        SCOPED_TRACE (c.what);
        // The box is the background darkened by 0.4 with an outline along its top edge. Over panel
        // art the window draws nothing at all.
        const auto box = jw::colours::background.darker (0.4f);
        if (c.boxDrawn)
        {
            EXPECT_EQ (image.getPixelAt (5, 3), box);
            EXPECT_COLOUR_NEAR (image.getPixelAt (40, 0), jw::colours::outline, 2);
        }
        else
        {
            EXPECT_TRUE (kitlook::allPixels (image, image.getBounds(), juce::Colours::transparentBlack));
        }

        if (c.text[0] != 0)
        {
            EXPECT_TRUE (kitlook::anyPixelNear (image, {20, 6, 40, 18}, c.textColour, 12));
            // A 4-pixel strip near the left edge stays plain box colour, which shows the text is
            // centred.
            EXPECT_TRUE (kitlook::allPixels (image, {2, 6, 4, 18}, box)) << "text stays in the middle";
        }
        else if (c.boxDrawn)
        {
            EXPECT_TRUE (kitlook::allPixels (image, {3, 3, 74, 24}, box));
        }
    }
}

//==============================================================================
TEST (DevReadout, StaysInvisibleInertAndBlank)
{
    // The readout starts hidden, takes no accessibility or clicks, and stays hidden and unpainted
    // even after setText and setBounds.
    jw::DevReadout readout;
    EXPECT_FALSE (readout.isVisible());
    EXPECT_FALSE (readout.isAccessible());
    bool clicks = true, childClicks = true;
    readout.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    readout.setText ("debug");
    readout.setBounds (0, 0, 50, 20);
    EXPECT_FALSE (readout.isVisible());

    juce::Image image (juce::Image::ARGB, 50, 20, true);
    {
        juce::Graphics g (image);
        readout.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (kitlook::allPixels (image, image.getBounds(), juce::Colours::transparentBlack));
}
