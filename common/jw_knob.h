#pragma once

// The kit's labelled parameter knob, its hover read-out and the inert developer read-out.

#include <juce_audio_processors/juce_audio_processors.h>

#include "jw_art.h"
#include "jw_look.h"

namespace jw
{

/** A small box with one line of value text, read by screen readers as static text. */
class ValueWindow : public juce::Component
{
public:
    explicit ValueWindow (const juce::String& title);
    ~ValueWindow() override;

    /** Repaints and notifies only when the text or its spoken form changed. */
    void setText (const juce::String& text, const juce::String& spoken);
    void setDimmed (bool dimmed);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Borrowed; null draws the plain box and body-font text. */
    const Skin* skin = nullptr;

private:
    juce::String text;
    float textFill = 0.62f;
    bool dimmed = false;
};

/** A labelled rotary control for one parameter: vector-drawn with a value box, or drawn from the skin's
    knob art with a value window that shows while the knob is hovered or dragged. */
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
          const juce::String& name);
    ~Knob() override;

    /** Gives the knob its art and decides between vector and art mode. */
    void setSkin (const Skin* skinToUse, const juce::String& artName = "knob");
    bool artMode() const;
    void setNameVisible (bool visible);
    void setValueWindowEnabled (bool enabled);
    void updateValueText();

    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    juce::Slider slider;

private:
    juce::Label nameLabel;
    ValueWindow valueWindow;
    const Skin* skin = nullptr;
    bool showValueWindow = false;
    bool valueWindowEnabled = true;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;

    void useVectorValueBox();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

/** A developer read-out kept as a hidden child: invisible, inaccessible, deaf to the mouse. */
class DevReadout : public juce::Component
{
public:
    DevReadout();
    ~DevReadout() override;

    void setText (const juce::String&) {}
    void paint (juce::Graphics&) override {}

private:
    juce::String text;
};

} // namespace jw
