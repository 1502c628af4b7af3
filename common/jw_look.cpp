/*
 * Supplies the kit's look-and-feel: a fixed palette, two fonts, and drawing for buttons, toggles
 * and rotary sliders. Each of these uses the skin's art when it is there and draws vectors when
 * the art is missing or declines to draw. Popup menus and combo lists are kept inside the plug-in
 * editor. Value text is drawn from a glyph strip, one cell per character of the manifest's order,
 * decoding UTF-8 by hand, with the body font as fallback. Free helpers test whether an art piece
 * has images and draw the frame behind read-outs.
 */
#include "jw_look.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace jw
{

namespace
{
// Insets by dx and dy on each side, clamping the size at zero so a small rectangle collapses
// instead of turning negative.
juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float dx, float dy)
{
    return {r.getX() + dx, r.getY() + dy, juce::jmax (0.0f, r.getWidth() - 2.0f * dx),
            juce::jmax (0.0f, r.getHeight() - 2.0f * dy)};
}
} // namespace

LookAndFeel::LookAndFeel()
{
    // Every stock widget the kit uses takes its colours from the shared palette; the slider text
    // box background and outline are transparent, so values sit straight on the panel.
    setColour (juce::ResizableWindow::backgroundColourId, colours::background);
    setColour (juce::Slider::rotarySliderFillColourId, colours::accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, colours::accentSoft);
    setColour (juce::Slider::thumbColourId, colours::text);
    setColour (juce::Slider::textBoxTextColourId, colours::text);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::TextButton::buttonColourId, colours::panel);
    setColour (juce::TextButton::buttonOnColourId, colours::accent);
    setColour (juce::TextButton::textColourOffId, colours::text);
    setColour (juce::TextButton::textColourOnId, colours::background);
    setColour (juce::ToggleButton::textColourId, colours::text);
    setColour (juce::ToggleButton::tickColourId, colours::accent);
    setColour (juce::ComboBox::backgroundColourId, colours::panel);
    setColour (juce::ComboBox::textColourId, colours::text);
    setColour (juce::ComboBox::outlineColourId, colours::outline);
    setColour (juce::PopupMenu::backgroundColourId, colours::panel);
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, colours::background);
}

LookAndFeel::~LookAndFeel() = default;

juce::Font LookAndFeel::titleFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

juce::Font LookAndFeel::bodyFont (float height)
{
    return juce::Font (height, juce::Font::plain);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto r = shrunk (button.getLocalBounds().toFloat(), 1.0f, 1.0f);

    if (skin != nullptr && skin->button != nullptr)
    {
        // Frame 0 is rest and frame 1 pressed or toggled on; frame 2, hover, is used only when the
        // manifest gives more than two frames. The clamp keeps a one-frame strip at frame 0.
        const int n = skin->manifest.frames ("button", 2);
        int frame = 0;
        if (shouldDrawButtonAsDown || button.getToggleState())
            frame = 1;
        else if (n > 2 && shouldDrawButtonAsHighlighted)
            frame = 2;
        frame = juce::jmin (frame, n - 1);

        // If the art does not draw, control falls through to the vector button below.
        if (skin->button->drawFrame (g, r, skin->pixelScale (g), frame, n))
            return;
    }

    // Toggled-on buttons fill with the accent colour, darkened 20 % while pressed or brightened 8
    // % while hovered.
    auto fill = button.getToggleState() ? colours::accent : colours::panel;
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.08f);

    constexpr float corner = 6.0f;
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (r, corner, 1.0f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto r = button.getLocalBounds().toFloat();

    if (skin != nullptr && skin->toggle != nullptr)
    {
        const int n = skin->manifest.frames ("toggle", 2);
        // An on state picks frame 1, clamped to the frames that exist, as for buttons.
        const int frame = juce::jmin (button.getToggleState() ? 1 : 0, n - 1);
        const float ps = skin->pixelScale (g);

        if (skin->toggle->drawFrame (g, r, ps, frame, n))
        {
            // Hover over toggle art is shown as a faint text-coloured wash, skipped while pressed.
            if (shouldDrawButtonAsHighlighted && !shouldDrawButtonAsDown)
            {
                g.setColour (colours::text.withAlpha (0.08f));
                g.fillRoundedRectangle (r, 4.0f);
            }

            // A panel carries its own printed captions.
            if (hasArtImages (skin->panel))
                return;

            // The caption sits in the middle 40 % of the toggle's height.
            const auto captionArea = shrunk (r, 2.0f, 0.3f * r.getHeight());
            drawValueText (g, *skin, button.getButtonText(), captionArea, juce::Justification::centred, ps,
                           colours::text);
            return;
        }
    }

    // The fallback reuses the button background, so a skin with button art but no toggle art still
    // draws toggles from the button art. Captions switch to the background colour on the accent
    // fill of an on state.
    drawButtonBackground (g, button, juce::Colours::transparentBlack, shouldDrawButtonAsHighlighted,
                          shouldDrawButtonAsDown);
    g.setColour (button.getToggleState() ? colours::background : colours::text);
    g.setFont (bodyFont (14.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;

    // Inside a plug-in the menu must open within the editor: a host window may not take top-level popups.
    if (auto* target = options.getTargetComponent())
        for (auto* c = target; c != nullptr; c = c->getParentComponent())
            if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
                return c;

    // The walk above returns the nearest editor ancestor; with no target, or no editor above it,
    // the stock choice stands.
    return juce::LookAndFeel_V2::getParentComponentForMenuOptions (options);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label);

    // Outside an editor the stock options are returned unchanged.
    auto* editor = box.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr)
        return options;

    // When the whole list fits inside the editor, open it in place rather than scrolled to the current item.
    const int itemHeight = juce::jmax (1, label.getHeight());
    const int border = getPopupMenuBorderSizeWithOptions (options);
    constexpr int slack = 8, titleBarAllowance = 31;
    // Ten 20 px items with a 4 px border need 200 + 8 + 8 = 216 px; in a 300 px editor that is
    // below 300 − 31 = 269, so item 0 is pinned visible and the list opens from its top.
    if (box.getNumItems() * itemHeight + 2 * border + slack < editor->getHeight() - titleBarAllowance)
        options = options.withItemThatMustBeVisible (0);

    return options;
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // Returning the label's own font lets setFont on each label win over any look-and-feel
    // default.
    return label.getFont();
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                    juce::Slider& slider)
{
    const auto area = shrunk (juce::Rectangle<int> (x, y, width, height).toFloat(), 6.0f, 6.0f);
    const auto centre = area.getCentre();
    const float radius = 0.5f * juce::jmin (area.getWidth(), area.getHeight());
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    if (skin != nullptr && skin->store != nullptr)
    {
        // The art name comes from the slider property Knob::setSkin sets, defaulting to "knob".
        const auto name = slider.getProperties().getWithDefault ("jwKnobArt", "knob").toString();
        if (const auto* piece = skin->store->find (name); hasArtImages (piece))
        {
            const float ps = skin->pixelScale (g);
            const auto frameCount = skin->manifest.lookup ("frames." + name);
            // A missing frame count reads as zero, which selects the single rotated image.
            const int n = frameCount.isVoid() ? 0 : static_cast<int> (frameCount);

            juce::Rectangle<float> drawn;
            bool ok = false;
            if (n > 1)
            {
                drawn = area;
                // The position picks a frame: with 64 frames at 0.25, 63 × 0.25 = 15.75 rounds to
                // frame 16.
                const int frame = juce::roundToInt (static_cast<float> (n - 1) * sliderPosProportional);
                ok = piece->drawFrame (g, drawn, ps, frame, n);
            }
            else
            {
                // A single image is drawn in a square of the smaller side, centred, and rotated to
                // the pointer angle.
                const float side = 2.0f * radius;
                drawn = {area.getX() + (area.getWidth() - side) / 2.0f,
                         area.getY() + (area.getHeight() - side) / 2.0f, side, side};
                ok = piece->drawRotated (g, drawn, ps, angle);
            }

            if (ok)
            {
                // A disabled knob is dimmed by a 55 % background-coloured wash over just the drawn
                // art.
                if (!slider.isEnabled())
                {
                    g.setColour (colours::background.withAlpha (0.55f));
                    g.fillRect (drawn);
                }
                return;
            }
        }
    }

    const bool enabled = slider.isEnabled();
    // Stroke is 14 % of the radius but at least 3 px: radius 40 gives a 5.6 px stroke, arc radius
    // 37.2 and body radius 37.2 − 7.84 = 29.36.
    const float stroke = juce::jmax (0.14f * radius, 3.0f);
    const float arcRadius = radius - stroke / 2.0f;
    const juce::PathStrokeType strokeType (stroke, juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle,
                         true);
    g.setColour (enabled ? colours::accentSoft : colours::outline);
    g.strokePath (track, strokeType);

    // At the minimum position no value arc is stroked, so a zero-length arc never draws a rounded
    // cap.
    if (sliderPosProportional > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (enabled ? colours::accent : colours::textDim);
        g.strokePath (value, strokeType);
    }

    const float bodyRadius = arcRadius - 1.4f * stroke;
    const auto body = juce::Rectangle<float> (2.0f * bodyRadius, 2.0f * bodyRadius).withCentre (centre);
    g.setColour (colours::panel);
    g.fillEllipse (body);
    g.setColour (colours::outline);
    g.drawEllipse (body, 1.5f);

    // The pointer's tip stands 4 px inside the body's edge.
    const float pointerWidth = juce::jmax (0.12f * bodyRadius, 3.0f);
    juce::Path pointer;
    // The pointer is built pointing up from the origin, 45 % of the body radius long, then rotated
    // by the angle and moved to the centre.
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, 4.0f - bodyRadius, pointerWidth, 0.45f * bodyRadius,
                                 pointerWidth / 2.0f);
    g.setColour (colours::text);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centre.x, centre.y));
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The stock text box is kept; only its font and centring change.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (bodyFont (14.0f));
    label->setJustificationType (juce::Justification::centred);
    return label;
}

namespace
{
// Malformed UTF-8 decodes to this replacement character, so drawing never stops on bad input.
constexpr juce::juce_wchar replacementCharacter = 0xfffd;

/** Reads one code point from UTF-8 bytes, advancing `p`. Malformed input gives U+FFFD and never reads
    past the terminating zero. */
juce::juce_wchar nextCodePoint (const unsigned char*& p)
{
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    if (lead < 0xc0)
        return replacementCharacter; // a continuation byte on its own

    // Lead bytes C0–DF announce one continuation byte, E0–EF two, F0 and up three. The masks keep
    // the payload bits, and the lowest and highest tables reject overlong forms and values past
    // U+10FFFF: bytes C3 A9 give 0x03, then (0x03 << 6) | 0x29 = 0xE9, which lies within
    // 0x80–0x7FF.
    const int announced = lead < 0xe0 ? 1 : (lead < 0xf0 ? 2 : 3);
    static constexpr juce::uint32 leadMask[] = {0, 0x1f, 0x0f, 0x07};
    static constexpr juce::uint32 lowest[] = {0, 0x80, 0x800, 0x10000};
    static constexpr juce::uint32 highest[] = {0, 0x7ff, 0xffff, 0x10ffff};

    juce::uint32 value = lead & leadMask[announced];
    int read = 0;
    // The terminating zero fails the continuation test, so a truncated sequence stops there and
    // returns U+FFFD without consuming the zero.
    while (read < announced && (*p & 0xc0) == 0x80)
    {
        value = (value << 6) | (*p++ & 0x3fu);
        ++read;
    }

    // Leads F8 and above are rejected only here, after their continuation bytes have been
    // consumed.
    if (read < announced || lead >= 0xf8 || value < lowest[announced] || value > highest[announced])
        return replacementCharacter;
    return static_cast<juce::juce_wchar> (value);
}

int countCodePoints (const char* utf8)
{
    int n = 0;
    // Counting uses the same decoder as the drawing loop, so the total width matches the number of
    // cells advanced.
    for (auto* p = reinterpret_cast<const unsigned char*> (utf8); *p != 0; ++n)
        nextCodePoint (p);
    return n;
}
} // namespace

float drawValueText (juce::Graphics& g, const Skin& skin, const juce::String& text,
                     juce::Rectangle<float> area, juce::Justification justification, float pixelScale,
                     juce::Colour colour)
{
    // Without the order's own key the strip is taken to hold the characters of a plain number.
    static const juce::String builtInOrder ("0123456789.-+ ");

    const juce::Image* strip = nullptr;
    juce::String order;
    int cellWidth = 0;

    if (skin.glyphs != nullptr && text.isNotEmpty())
    {
        const auto& image = skin.glyphs->forScale (pixelScale);
        if (image.isValid())
        {
            order = skin.manifest.glyphOrder (builtInOrder);
            if (order.isNotEmpty())
            {
                // The strip is split evenly by the order's length: a 280 px strip with a
                // 14-character order gives 20 px cells, and leftover pixels are never drawn.
                cellWidth = image.getWidth() / order.length();
                if (cellWidth >= 1 && image.getHeight() >= 1)
                    strip = &image;
            }
        }
    }

    // The font fallback reports the area's width rather than measuring the text.
    if (strip == nullptr)
    {
        g.setColour (colour);
        g.setFont (LookAndFeel::bodyFont (area.getHeight()));
        g.drawText (text, area, justification, false);
        return area.getWidth();
    }

    const int stripHeight = strip->getHeight();
    // Each cell is scaled to the area's height: a 20 px-high strip with 12 px cells in a 15 px
    // area gives 9 px per character, so "12.5" totals 36 px and, centred in 60 px, starts 12 px
    // in.
    const float charWidth =
        area.getHeight() / static_cast<float> (stripHeight) * static_cast<float> (cellWidth);
    const auto* utf8 = text.toRawUTF8();
    const float total = charWidth * static_cast<float> (countCodePoints (utf8));

    float x = area.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getX() + (area.getWidth() - total) / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getX() + area.getWidth() - total;

    // The saved state keeps the resampling quality from leaking to later drawing.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (auto* p = reinterpret_cast<const unsigned char*> (utf8); *p != 0;)
    {
        const auto c = nextCodePoint (p);
        int index = order.indexOfChar (c);
        // A character missing from the order retries as upper case, so lower-case letters use
        // upper-case cells when only those are listed.
        if (index < 0)
            index = order.indexOfChar (juce::CharacterFunctions::toUpperCase (c));

        if (index >= 0)
            g.drawImage (strip->getClippedImage ({index * cellWidth, 0, cellWidth, stripHeight}),
                         {x, area.getY(), charWidth, area.getHeight()},
                         juce::RectanglePlacement::stretchToFit);

        x += charWidth; // a character without a cell still takes its place
    }

    return total;
}

//==============================================================================
bool hasArtImages (const ArtImage* piece)
{
    // A piece counts as having images only when it exists and offers a scale of at least 1.
    return piece != nullptr && piece->maxScale >= 1;
}

void drawReadoutFrame (juce::Graphics& g, juce::Rectangle<float> area, const Skin* skin, float cornerSize)
{
    const float ps = skin != nullptr ? skin->pixelScale (g) : 1.0f;

    // The bezel image for the current pixel scale is stretched over the area; an empty area goes
    // straight to the fallbacks.
    if (skin != nullptr && skin->bezel != nullptr && !area.isEmpty())
        if (const auto& bezel = skin->bezel->forScale (ps); bezel.isValid())
        {
            g.drawImage (bezel, area, juce::RectanglePlacement::stretchToFit);
            return;
        }

    // A panel has the frame printed on it; otherwise draw a plain box.
    if (skin != nullptr && hasArtImages (skin->panel))
        return;

    g.setColour (colours::background.darker (0.4f));
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (colours::outline);
    // The half-pixel inset keeps the 1 px outline inside the area.
    g.drawRoundedRectangle ({area.getX() + 0.5f, area.getY() + 0.5f,
                             juce::jmax (0.0f, area.getWidth() - 1.0f),
                             juce::jmax (0.0f, area.getHeight() - 1.0f)},
                            cornerSize, 1.0f);
}

} // namespace jw
