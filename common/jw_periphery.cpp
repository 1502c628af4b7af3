/*
 * Implements the kit's small widgets: a lamp and a lane meter that only display state and expose
 * it to screen readers as static text, a combo box that can step through its items on click and
 * draw one art frame per item, an art button, and a group of those buttons bound to a choice
 * parameter. Each widget draws from its borrowed Skin when that holds usable art, and otherwise
 * falls back to vector drawing or the stock JUCE paint. In ButtonGroup a click writes the
 * parameter through the attachment, and the attachment's callback sets every button's toggle state
 * from the parameter's value.
 */
#include "jw_periphery.h"

#include <atomic>
#include <cmath>

namespace jw
{

namespace
{
float artPixelScale (juce::Graphics& g, const Skin& skin)
{
    return skin.pixelScale (g);
}

/** Clamps into 0..1; NaN reads as 0 so a bad input cannot leave the range. */
float unitClamp (float v)
{
    return v > 0.0f ? juce::jmin (v, 1.0f) : 0.0f;
}

/** Distinct radio-group ids for every group of the process, from any thread. */
int nextRadioGroupId()
{
    // fetch_add returns the value before the increment, so the first group gets the starting value
    // and concurrent callers never share one.
    static std::atomic<int> counter{0x9b00};
    return counter.fetch_add (1);
}
} // namespace

std::unique_ptr<juce::AccessibilityHandler> createStaticTextHandler (juce::Component& component)
{
    return std::make_unique<juce::AccessibilityHandler> (component, juce::AccessibilityRole::staticText);
}

//==============================================================================
Lamp::Lamp (const juce::String& title)
{
    setTitle (title);
    setDescription (title + ": off");
    setInterceptsMouseClicks (false, false);
}

Lamp::~Lamp() = default;

void Lamp::setState (State newState, const juce::String& word)
{
    // The full description is built first so that an unchanged state and word can be detected by
    // comparing it with the current one.
    const juce::String description = getTitle() + ": " + (word.isEmpty() ? juce::String ("off") : word);
    if (newState == state && description == getDescription())
        return;

    state = newState;
    setDescription (description);
    // The handler may be null when no accessibility handler has been created yet, so the
    // notification is skipped.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    repaint();
}

void Lamp::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    // off, warn and good map to 0..2, and active or any other value maps to 3, which keeps the
    // index into stateColours in range.
    const int shown = (state == off || state == warn || state == good) ? static_cast<int> (state) : 3;

    if (skin != nullptr && hasArtImages (skin->lamp))
    {
        // The strip defaults to three frames, and the frame is clamped to the last one: with three
        // frames, active shows the same frame as good. If drawFrame fails, the vector disc is
        // drawn instead.
        const int frames = skin->manifest.frames ("lamp", 3);
        if (skin->lamp->drawFrame (g, b, artPixelScale (g, *skin), juce::jmin (shown, frames - 1), frames))
            return;
    }

    const juce::Colour stateColours[] = {colours::outline, colours::warn, colours::good, colours::accent};
    const juce::Colour c = stateColours[shown];

    // The disc fills the largest centred square, less a 12% margin. For 40x20 bounds: d = 20,
    // margin = 2.4, size = 15.2, and the disc's x is 10 + 2.4 = 12.4.
    const float d = juce::jmin (b.getWidth(), b.getHeight());
    const float margin = 0.12f * d;
    const float size = juce::jmax (0.0f, d - 2.0f * margin);
    const juce::Rectangle<float> disc (b.getX() + (b.getWidth() - d) * 0.5f + margin,
                                       b.getY() + (b.getHeight() - d) * 0.5f + margin, size, size);

    g.setColour (c);
    g.fillEllipse (disc);

    if (state != off)
    {
        // The halo reaches 0.14 d beyond the disc but the margin is only 0.12 d, so it spills 0.02
        // d past the square. Drawn at 25% alpha, it also tints the disc.
        const float halo = 0.14f * d;
        const float haloSize = juce::jmax (0.0f, size + 2.0f * halo);
        g.setColour (c.withAlpha (0.25f));
        g.fillEllipse (disc.getX() - halo, disc.getY() - halo, haloSize, haloSize);
    }

    g.setColour (colours::background.withAlpha (0.6f));
    // The rim is at least one pixel wide, so it stays visible on small lamps.
    g.drawEllipse (disc, juce::jmax (0.06f * d, 1.0f));
}

std::unique_ptr<juce::AccessibilityHandler> Lamp::createAccessibilityHandler()
{
    return createStaticTextHandler (*this);
}

//==============================================================================
Lane::Lane (const juce::String& title)
{
    setTitle (title);
    // Clicks stop here rather than reaching what lies behind the lane.
    setInterceptsMouseClicks (true, false);
}

Lane::~Lane() = default;

void Lane::setValue (float newValue, const juce::String& spoken)
{
    constexpr float smallestStep = 0.002f;
    const float c = unitClamp (newValue);
    // When this call carries no spoken text, the description keeps the text from the last call
    // that had some.
    if (std::abs (c - value) < smallestStep && spoken.isEmpty())
        return;

    value = c;
    if (spoken.isNotEmpty())
        setDescription (getTitle() + ": " + spoken);
    repaint();
}

void Lane::setMark (int index, float position, juce::Colour colour, const juce::String& label)
{
    if (index < 0 || index >= maxMarks)
        return;

    // Mark's fields are position, colour, label and shown, so setting shown to true makes the mark
    // drawn.
    marks[static_cast<size_t> (index)] = {unitClamp (position), colour, label, true};
    repaint();
}

void Lane::clearMarks()
{
    // A default Mark has shown false, so every mark is hidden.
    marks.fill (Mark{});
    repaint();
}

void Lane::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    drawReadoutFrame (g, b, skin, 3.0f);

    // The bar is inset by 22% of the height on every side. For 100x20 the inset is 4.4, giving a
    // bar of 91.2 x 11.2.
    const float inset = 0.22f * b.getHeight();
    const juce::Rectangle<float> bar (b.getX() + inset, b.getY() + inset, b.getWidth() - 2.0f * inset,
                                      b.getHeight() - 2.0f * inset);
    // The test is written negated so that a NaN size also returns early.
    if (!(bar.getWidth() > 0.0f && bar.getHeight() > 0.0f))
        return;

    g.setColour (fill);
    if (bipolar)
    {
        const float centre = bar.getX() + bar.getWidth() * 0.5f;
        // The fill grows out from the centre. With value 0.25 and width 100, offset is -25 and the
        // rectangle spans centre-25..centre; with 0.75 it spans centre..centre+25.
        const float offset = (value - 0.5f) * bar.getWidth();
        g.fillRect (juce::Rectangle<float> (juce::jmin (centre + offset, centre), bar.getY(),
                                            std::abs (offset), bar.getHeight()));
    }
    else
    {
        g.fillRect (juce::Rectangle<float> (bar.getX(), bar.getY(), juce::jmax (0.0f, value * bar.getWidth()),
                                            bar.getHeight()));
    }

    constexpr float markWidth = 2.0f;
    for (const Mark& mark : marks)
    {
        if (!mark.shown)
            continue;
        g.setColour (mark.colour);
        // Each mark is a 2 px line centred at its position along the bar, but it spans the full
        // height of the widget rather than the bar.
        g.fillRect (juce::Rectangle<float> (bar.getX() + bar.getWidth() * mark.position - markWidth * 0.5f,
                                            b.getY(), markWidth, b.getHeight()));
    }
}

std::unique_ptr<juce::AccessibilityHandler> Lane::createAccessibilityHandler()
{
    return createStaticTextHandler (*this);
}

//==============================================================================
Selector::Selector (const juce::String& title, Mode modeToUse)
    : juce::ComboBox (juce::String()), mode (modeToUse)
{
    setTitle (title);
    setDescription (title);
}

Selector::~Selector() = default;

void Selector::setSkin (const Skin* skinToUse, const juce::String& artNameToUse)
{
    skin = skinToUse;
    artName = artNameToUse;
    // The text colour is reapplied on every call, so removing the art brings the palette text
    // back.
    setColour (juce::ComboBox::textColourId, hasArt() ? juce::Colours::transparentBlack : colours::text);
    repaint();
}

bool Selector::hasArt() const
{
    return skin != nullptr && skin->store != nullptr && hasArtImages (skin->store->find (artName));
}

void Selector::mouseDown (const juce::MouseEvent& e)
{
    if (mode == cycle && !e.mods.isPopupMenu() && getNumItems() > 0)
    {
        // With nothing selected (-1) this lands on the first item.
        const int next = (getSelectedItemIndex() + 1) % getNumItems();
        // A synchronous notification means the change listeners run before mouseDown returns.
        // Popup-menu clicks fall through to the normal ComboBox behaviour.
        setSelectedItemIndex (next, juce::sendNotificationSync);
        return;
    }
    juce::ComboBox::mouseDown (e);
}

void Selector::paint (juce::Graphics& g)
{
    if (hasArt())
    {
        // The strip defaults to one frame per item, with at least one. With nothing selected (-1)
        // the index clamps to frame 0.
        const int frames = skin->manifest.frames (artName, juce::jmax (1, getNumItems()));
        const int frame = juce::jmin (juce::jmax (0, getSelectedItemIndex()), frames - 1);
        if (skin->store->find (artName)->drawFrame (g, getLocalBounds().toFloat(), artPixelScale (g, *skin),
                                                    frame, frames))
            return;
    }
    juce::ComboBox::paint (g);
}

//==============================================================================
ArtButton::ArtButton (const juce::String& name) : juce::TextButton (name)
{
    setTitle (name);
    setDescription (name);
}

ArtButton::~ArtButton() = default;

void ArtButton::setLetteringFrame (int frame, int frames)
{
    // Nothing is checked here; paintButton uses the lettering only when frame >= 0, frames > 0 and
    // the "words" strip has images.
    letteringFrame = frame;
    letteringFrames = frames;
    repaint();
}

void ArtButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (skin == nullptr || !hasArtImages (skin->button))
    {
        juce::TextButton::paintButton (g, highlighted, down);
        return;
    }

    const auto b = getLocalBounds().toFloat();
    const float ps = artPixelScale (g, *skin);
    const int frames = skin->manifest.frames ("button", 2);
    const bool on = getToggleState();

    // Frame 1 is pressed or on; a hover frame exists only in strips of three or more.
    int frame = (down || on) ? 1 : ((frames > 2 && highlighted) ? 2 : 0);
    // The clamp covers a one-frame strip, where the pressed frame 1 does not exist.
    frame = juce::jmin (frame, frames - 1);
    skin->button->drawFrame (g, b, ps, frame, frames);

    // Lettering from the words strip takes precedence; glyph text is the fallback.
    const ArtImage* words = skin->store != nullptr ? skin->store->find ("words") : nullptr;
    if (letteringFrame >= 0 && letteringFrames > 0 && hasArtImages (words))
    {
        words->drawFrame (g, b, ps, letteringFrame, letteringFrames);
        return;
    }

    const float w = b.getWidth();
    const float h = b.getHeight();
    // The text sits in the middle 80% of the width and 40% of the height. For 100x30 that is an
    // 80x12 area at offset (10, 9).
    const juce::Rectangle<float> textArea (b.getX() + 0.1f * w, b.getY() + 0.3f * h,
                                           juce::jmax (0.0f, w - 0.2f * w), juce::jmax (0.0f, h - 0.6f * h));
    drawValueText (g, *skin, getButtonText(), textArea, juce::Justification::centred, ps,
                   on ? colours::background : colours::text);
}

//==============================================================================
ButtonGroup::ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                          const juce::String& title)
{
    setTitle (title);
    setDescription (title);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // Without the parameter the group has no buttons and no attachment, so it shows and does
    // nothing.
    parameter = state.getParameter (parameterID);
    if (parameter == nullptr)
        return;

    const juce::StringArray choices = parameter->getAllValueStrings();
    // One id per group makes its buttons exclusive among themselves without affecting the buttons
    // of other groups.
    const int groupId = nextRadioGroupId();

    for (int j = 0; j < choices.size(); ++j)
    {
        auto* button = buttons.add (new ArtButton (choices[j]));
        button->setButtonText (choices[j]);
        button->setTitle (choices[j]);
        button->setDescription (title + ": " + choices[j]);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (groupId, juce::dontSendNotification);

        // Inner edges are joined. The first button connects only on its right, the last only on
        // its left, and a single button on neither.
        int edges = 0;
        if (j > 0)
            edges |= juce::Button::ConnectedOnLeft;
        if (j < choices.size() - 1)
            edges |= juce::Button::ConnectedOnRight;
        button->setConnectedEdges (edges);

        button->onClick = [this, button, j]
        {
            // Only the button turning on writes the choice index j. The attachment's callback then
            // sets the toggle states of all buttons.
            if (attachment != nullptr && button->getToggleState())
                attachment->setValueAsCompleteGesture (static_cast<float> (j));
        };
        addAndMakeVisible (button);
    }

    // The attachment is created after the buttons exist, because sendInitialUpdate calls
    // showParameterValue at once.
    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter, [this] (float value) { showParameterValue (value); }, state.undoManager);
    attachment->sendInitialUpdate();
}

ButtonGroup::~ButtonGroup()
{
    // The attachment goes first so no parameter change reaches half-deleted buttons.
    attachment.reset();
    // Buttons are removed from the last to the first.
    for (int i = buttons.size(); --i >= 0;)
        buttons.remove (i);
}

void ButtonGroup::showParameterValue (float value)
{
    // A non-finite value has no nearest button; every one turns off. The value is brought within one of
    // the buttons first: the rounding wraps far-off values onto small ones.
    const int index =
        std::isfinite (value) ? juce::roundToInt (juce::jlimit (-1.0f, (float)buttons.size(), value)) : -1;
    for (int j = 0; j < buttons.size(); ++j)
        buttons[j]->setToggleState (j == index, juce::dontSendNotification);
}

void ButtonGroup::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    // Calling resized lays the buttons out again immediately, without waiting for a size change.
    resized();
}

void ButtonGroup::setSkin (const Skin* skinToUse)
{
    for (auto* button : buttons)
    {
        button->skin = skinToUse;
        button->repaint();
    }
}

void ButtonGroup::setHelpText (const juce::String& text)
{
    // The group and each button carry the same help text, so hovering over any button shows it.
    juce::Component::setHelpText (text);
    for (auto* button : buttons)
        button->setHelpText (text);
}

void ButtonGroup::resized()
{
    const int n = buttons.size();
    if (n == 0)
        return;

    const auto area = getLocalBounds();
    // The buttons are stacked when vertical is set or when the group is taller than it is wide.
    const bool column = vertical || area.getWidth() < area.getHeight();
    int position = column ? area.getY() : area.getX();
    int rest = column ? area.getHeight() : area.getWidth();

    // Integer shares, so the remainder pixels go to the later buttons.
    for (int j = 0; j < n; ++j)
    {
        // For 100 px and three buttons the shares are 100/3 = 33, then 67/2 = 33, then 34/1 = 34.
        const int size = juce::jmin (rest, rest / (n - j));
        if (column)
            buttons[j]->setBounds (area.getX(), position, area.getWidth(), size);
        else
            buttons[j]->setBounds (position, area.getY(), size, area.getHeight());
        position += size;
        rest -= size;
    }
}

} // namespace jw
