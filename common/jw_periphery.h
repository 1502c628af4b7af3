#pragma once

// The kit's smaller widgets: status lamp, lane meter, selector, art button and
// a choice parameter shown as a group of radio buttons.

#include <juce_audio_processors/juce_audio_processors.h>

#include "jw_art.h"
#include "jw_look.h"

#include <array>
#include <memory>

namespace jw
{

/** The accessibility handler of display-only widgets: static text with no
    actions, so screen readers read the title and the description, which those
    widgets keep current. */
std::unique_ptr<juce::AccessibilityHandler> createStaticTextHandler (juce::Component& component);

/** A status lamp: one frame of the skin's lamp strip per state, or a coloured
    disc with a soft halo. Its description reads "<title>: <word>". */
class Lamp : public juce::Component
{
public:
    enum State : int
    {
        off = 0,
        warn = 1,
        good = 2,
        active = 3
    };

    explicit Lamp (const juce::String& title);
    ~Lamp() override;

    /** An empty word reads as "off". Repaints only when the state or the
        description changes. */
    void setState (State newState, const juce::String& word);
    State getState() const noexcept { return state; }

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Borrowed; the owner assigns it (and repaints) directly. */
    const Skin* skin = nullptr;

private:
    State state = off;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lamp)
};

/** A horizontal bar meter for a value from 0 to 1, optionally growing from
    the centre, with up to four thin marks across it. */
class Lane : public juce::Component
{
public:
    struct Mark
    {
        float position = 0.0f;
        juce::Colour colour;
        /** Kept for the owner; never drawn. */
        juce::String label;
        bool shown = false;
    };

    static constexpr int maxMarks = 4;

    explicit Lane (const juce::String& title);
    ~Lane() override;

    /** Clamps to 0..1. Steps under 0.002 are ignored unless they come with
        spoken text, which also becomes the description. */
    void setValue (float newValue, const juce::String& spoken);
    float getValue() const noexcept { return value; }

    /** Indices outside 0..3 are ignored. */
    void setMark (int index, float position, juce::Colour colour, const juce::String& label);
    void clearMarks();
    const Mark& getMark (int index) const
    {
        return marks[static_cast<size_t> (juce::jlimit (0, maxMarks - 1, index))];
    }

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Borrowed; the owner assigns it directly. */
    const Skin* skin = nullptr;

private:
    float value = 0.0f;

public:
    bool bipolar = false;
    juce::Colour fill = colours::accent;

private:
    std::array<Mark, maxMarks> marks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lane)
};

/** A combo box whose face is one frame of an art strip (one frame per item);
    in cycle mode a click steps to the next item instead of opening the menu. */
class Selector : public juce::ComboBox
{
public:
    enum Mode : int
    {
        menu = 0,
        cycle = 1
    };

    Selector (const juce::String& title, Mode mode);
    ~Selector() override;

    /** With art, the box's own text is made transparent so it does not show
        over the drawn face. */
    void setSkin (const Skin* skinToUse, const juce::String& artNameToUse);
    bool hasArt() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    const Skin* skin = nullptr;
    juce::String artName{"selector"};
    Mode mode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
};

/** A text button drawn from the skin's button strip, lettered either from a
    frame of the "words" strip or with glyph text. */
class ArtButton : public juce::TextButton
{
public:
    explicit ArtButton (const juce::String& name);
    ~ArtButton() override;

    void setLetteringFrame (int frame, int frames);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Borrowed; assigned directly or through ButtonGroup::setSkin. */
    const Skin* skin = nullptr;
    /** Frame of the "words" strip used as lettering; negative for none. */
    int letteringFrame = -1;
    int letteringFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtButton)
};

/** A choice parameter as a row (or column) of radio buttons, one per choice.
    The parameter is the truth: a click sets it as one gesture, and every
    change of it comes back to set the buttons. */
class ButtonGroup : public juce::Component
{
public:
    ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                 const juce::String& title);
    ~ButtonGroup() override;

    /** Turns on the button nearest to `value` (halves to even) and the others
        off, without notifications; a value outside the buttons turns all off. */
    void showParameterValue (float value);
    void setVertical (bool shouldBeVertical);
    void setSkin (const Skin* skinToUse);
    void setHelpText (const juce::String& text);

    void resized() override;

    /** Borrowed from the state; null when the state has no such parameter. */
    juce::RangedAudioParameter* parameter = nullptr;
    juce::OwnedArray<ArtButton> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool vertical = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonGroup)
};

} // namespace jw
