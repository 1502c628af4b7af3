#pragma once

// The kit's palette, its look-and-feel and the glyph text that kit widgets draw their read-outs with.

#include <juce_gui_basics/juce_gui_basics.h>

#include "jw_art.h"

namespace jw
{

namespace colours
{
inline const juce::Colour background{0xff1f1d1b};
inline const juce::Colour panel{0xff2a2724};
inline const juce::Colour outline{0xff4a453f};
inline const juce::Colour text{0xfff2e9dc};
inline const juce::Colour textDim{0xff9a918a};
inline const juce::Colour accent{0xffff7a3d};
inline const juce::Colour accentSoft{0xff8a4a2a};
inline const juce::Colour good{0xff7ed07e};
inline const juce::Colour warn{0xffffc857};
} // namespace colours

/** Palette colours for the framework's widgets, plus buttons, toggles and rotary knobs drawn from the
    skin's art when it is there and as vectors otherwise. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    /** Bold default sans-serif at `height`. */
    static juce::Font titleFont (float height);
    /** Plain default sans-serif at `height`. */
    static juce::Font bodyFont (float height);

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                             juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    /** Borrowed; while null every widget is drawn in its vector form. */
    const Skin* skin = nullptr;
};

/** Draws short text from the skin's glyph strip, or in the body font when there is no usable strip.
    Returns the laid-out width on the glyph path, the area's width on the font path. */
float drawValueText (juce::Graphics& g, const Skin& skin, const juce::String& text,
                     juce::Rectangle<float> area, juce::Justification justification, float pixelScale,
                     juce::Colour colour);

/** True when the piece exists and holds at least one picture. */
bool hasArtImages (const ArtImage* piece);

/** The frame of a read-out: the skin's bezel art stretched over the area, or, when there is no bezel
    and no panel art printed underneath, a plain rounded box in the palette. */
void drawReadoutFrame (juce::Graphics& g, juce::Rectangle<float> area, const Skin* skin, float cornerSize);

} // namespace jw
