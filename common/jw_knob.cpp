/*
 * Builds a parameter knob that runs in one of two modes: a vector-drawn slider with a text box
 * below it, or skin art with a floating value window. setSkin picks the mode by whether the store
 * holds the art named on the slider, then sets the text box, name label, rotary angles and window
 * state to match. The knob listens to the slider's own mouse events, so hovering shows the window.
 * Slider value changes refresh the window's text while it is allowed to show. ValueWindow draws
 * one line of text in a read-out frame and tells screen readers when that text changes.
 */
#include "jw_knob.h"

#include <cmath>

namespace jw
{

namespace
{
// Pixel sizes of the vector value box under the slider and of the name strip above it; the name
// strip shrinks to the component's height when that is smaller.
constexpr int valueBoxWidth = 72, valueBoxHeight = 18;
constexpr int nameHeight = 18;
} // namespace

//==============================================================================
ValueWindow::ValueWindow (const juce::String& title)
{
    setTitle (title);
    setInterceptsMouseClicks (true, false);
}

ValueWindow::~ValueWindow() = default;

void ValueWindow::setText (const juce::String& newText, const juce::String& spoken)
{
    // The spoken description joins the title and the spoken form, falling back to the shown text
    // when no spoken form is given: title "Gain" and text "3 dB" read "Gain: 3 dB".
    const auto description = getTitle() + ": " + (spoken.isNotEmpty() ? spoken : newText);
    // Both text and description are compared, so a title change alone still rewrites the
    // description and notifies.
    if (newText == text && description == getDescription())
        return;

    text = newText;
    setDescription (description);
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    repaint();
}

void ValueWindow::setDimmed (bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;
    dimmed = shouldBeDimmed;
    repaint();
}

void ValueWindow::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    drawReadoutFrame (g, b, skin, 4.0f);

    if (text.isEmpty())
        return;

    // Text fills textFill of the height, centred vertically, and is inset 6 % of the width on each
    // side: at 20 px high the margin is 0.19 × 20 = 3.8 px, leaving 12.4 px for text.
    const float margin = (1.0f - textFill) * b.getHeight() * 0.5f;
    const juce::Rectangle<float> area (b.getX() + 0.06f * b.getWidth(), b.getY() + margin,
                                       juce::jmax (0.0f, b.getWidth() - 0.12f * b.getWidth()),
                                       juce::jmax (0.0f, b.getHeight() - 2.0f * margin));
    // With no skin, a default Skin stands in; it is built once and shared by every window.
    static const Skin noSkin;
    const float ps = skin != nullptr ? skin->pixelScale (g) : 1.0f;
    drawValueText (g, skin != nullptr ? *skin : noSkin, text, area, juce::Justification::centred, ps,
                   dimmed ? colours::textDim : colours::text);
}

std::unique_ptr<juce::AccessibilityHandler> ValueWindow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

//==============================================================================
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
            const juce::String& name)
    : valueWindow ("Value"), attachment (state, parameterID, slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // Vector mode is the starting state; setSkin may later remove the box.
    useVectorValueBox();
    slider.setTitle (name);
    slider.setDescription (name);
    addAndMakeVisible (slider);

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (LookAndFeel::bodyFont (14.0f));
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);

    // The knob's name replaces the title given at construction, so read-outs are announced with
    // the parameter's name.
    valueWindow.setTitle (name);
    valueWindow.setInterceptsMouseClicks (false, false);
    valueWindow.setVisible (false);
    addChildComponent (valueWindow);

    // Hover and drag over the slider and its text box arrive here too.
    slider.addMouseListener (this, true);
    // The text only changes while showValueWindow is set; any earlier onValueChange handler is
    // replaced.
    slider.onValueChange = [this] { updateValueText(); };
}

Knob::~Knob()
{
    // The listener is detached while the knob is still whole, before its members are destroyed.
    slider.removeMouseListener (this);
}

void Knob::useVectorValueBox()
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
}

bool Knob::artMode() const
{
    if (skin == nullptr || skin->store == nullptr)
        return false;
    // The same property key and default that the look-and-feel reads, so this check and the
    // drawing agree on which art piece is meant.
    const auto name = slider.getProperties().getWithDefault ("jwKnobArt", "knob").toString();
    return hasArtImages (skin->store->find (name));
}

void Knob::setSkin (const Skin* skinToUse, const juce::String& artName)
{
    skin = skinToUse;
    // The look-and-feel picks the knob art by this name, so it is set even when the art is missing.
    slider.getProperties().set ("jwKnobArt", artName);
    valueWindow.skin = skin;
    valueWindow.repaint();

    if (artMode())
    {
        // With panel art the name is printed on the panel, so the label hides; the value moves
        // from the text box into the window.
        nameLabel.setVisible (!hasArtImages (skin->panel));
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        showValueWindow = valueWindowEnabled;

        const auto current = slider.getRotaryParameters();
        // Current angles go to the manifest as a range whose end is raised to the start if it lies
        // below it.
        auto angles = skin->manifest.knobAngles (
            {current.startAngleRadians, juce::jmax (current.endAngleRadians, current.startAngleRadians)});
        float start = angles.getStart(), end = angles.getEnd();

        // The slider wants non-negative angles: shift whole turns. A start too far below zero for that
        // (or not a number) leaves the slider's own angles.
        constexpr int mostTurns = 64;
        for (int turn = 0; turn < mostTurns && start < 0.0f; ++turn)
        {
            // A start of −0.5 and an end of 4.0 become about 5.78 and 10.28 after one pass,
            // keeping the 4.5 sweep.
            start += 6.2831855f;
            end += 6.2831855f;
        }
        // Angles that stay negative, are not finite or have no forward sweep are dropped; the
        // final true stops the knob at its end points.
        if (std::isfinite (start) && std::isfinite (end) && start >= 0.0f && start < end)
            slider.setRotaryParameters (start, end, true);
    }
    else
    {
        nameLabel.setVisible (true);
        useVectorValueBox();
        // Leaving art mode hides the window at once, since a hover may have shown it.
        showValueWindow = false;
        valueWindow.setVisible (false);
    }

    resized();
    repaint();
}

void Knob::setNameVisible (bool visible)
{
    nameLabel.setVisible (visible);
    resized();
}

void Knob::setValueWindowEnabled (bool enabled)
{
    // The flag is kept so a later setSkin into art mode honours it; the window only ever shows in
    // art mode.
    valueWindowEnabled = enabled;
    if (enabled && artMode())
    {
        showValueWindow = true;
    }
    else
    {
        showValueWindow = false;
        valueWindow.setVisible (false);
    }
}

void Knob::updateValueText()
{
    if (!showValueWindow)
        return;
    // The slider's own value-to-text conversion gives both the shown and the spoken text.
    const auto valueText = slider.getTextFromValue (slider.getValue());
    valueWindow.setText (valueText, valueText);
}

void Knob::resized()
{
    auto bounds = getLocalBounds();
    // The name strip takes up to nameHeight from the top; the slider gets the rest.
    if (nameLabel.isVisible())
        nameLabel.setBounds (bounds.removeFromTop (juce::jmin (bounds.getHeight(), nameHeight)));
    slider.setBounds (bounds);

    // Centred across the knob, a little below its middle, where a value reads without covering the pointer.
    const auto x = static_cast<float> (bounds.getX()), y = static_cast<float> (bounds.getY());
    const auto w = static_cast<float> (bounds.getWidth()), h = static_cast<float> (bounds.getHeight());
    // The window is 62 % of the slider's width and 24 % of its height, centred across and lowered
    // by 22 % of the height: a 100 × 80 slider at the origin gives a 62 × 19 box at (19, 48).
    valueWindow.setBounds (juce::roundToInt ((w - 0.62f * w) * 0.5f + x),
                           juce::roundToInt (((h - 0.24f * h) * 0.5f + y) + 0.22f * h),
                           juce::roundToInt (0.62f * w), juce::roundToInt (0.24f * h));
}

void Knob::mouseEnter (const juce::MouseEvent&)
{
    // Text is refreshed before showing, so the window never shows text that is out of date.
    if (!showValueWindow)
        return;
    updateValueText();
    valueWindow.setVisible (true);
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    // A drag that leaves the knob keeps the read-out until the drag ends somewhere else.
    if (!isMouseOverOrDragging (true))
        valueWindow.setVisible (false);
}

//==============================================================================
DevReadout::DevReadout()
{
    // Hidden, unannounced and letting clicks through, the read-out never changes what the user
    // sees or does.
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setVisible (false);
}

DevReadout::~DevReadout() = default;

} // namespace jw
