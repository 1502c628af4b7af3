/*
 * Hosts the processor's editor inside a wrapper component placed in the host's X11 window, and
 * translates between the host's physical pixels and the editor's logical sizes. `create` builds
 * the editor and the constructor sizes the wrapper to fit it. `attachTo` then reparents the
 * wrapper under the host window. Size queries go through `pixelScale` and, for resizable editors,
 * `constrainedLogicalSize`. The `resizingForHost` flag marks size changes the wrapper makes
 * itself, so that only sizes the editor picks on its own reach `onOwnResize`.
 */
#include "ClapGui.h"

#include <cmath>

namespace quibclap
{
namespace
{
// The closest fraction to `ratio` with a denominator up to 1000, so that a design size such as
// 560 x 418 reaches the host as 280:209 rather than a rounded decimal.
void nearestFraction (double ratio, uint32_t& numerator, uint32_t& denominator)
{
    constexpr uint32_t largestDenominator = 1000;
    auto bestError = std::numeric_limits<double>::max();

    for (uint32_t d = 1; d <= largestDenominator; ++d)
    {
        // `n` is kept at least 1, so a tiny ratio still gives a usable fraction, such as 1:1000.
        const auto n = std::max (1.0, std::round (ratio * d));
        const auto error = std::abs (n / d - ratio);

        // The strict `<` keeps the smallest denominator among equally close fractions. For 1.5,
        // 3/2 is found at d = 2 and the later 6/4 is never taken.
        if (error < bestError)
        {
            bestError = error;
            numerator = static_cast<uint32_t> (n);
            denominator = d;
        }
    }
}
} // namespace

std::unique_ptr<EmbeddedEditor> EmbeddedEditor::create (juce::AudioProcessor& processor,
                                                        std::function<void (uint32_t, uint32_t)> onOwnResize)
{
    // The editor is built only when the processor reports one. Otherwise `create` returns null and
    // no wrapper exists.
    auto* editor = processor.hasEditor() ? processor.createEditorIfNeeded() : nullptr;

    if (editor == nullptr)
        return nullptr;

    // Uses `new` because the constructor is private, which `std::make_unique` could not reach.
    return std::unique_ptr<EmbeddedEditor> (new EmbeddedEditor (processor, editor, std::move (onOwnResize)));
}

EmbeddedEditor::EmbeddedEditor (juce::AudioProcessor& processorIn, juce::AudioProcessorEditor* editorIn,
                                std::function<void (uint32_t, uint32_t)> onOwnResizeIn)
    : processor (processorIn), editor (editorIn), onOwnResize (std::move (onOwnResizeIn))
{
    setOpaque (true);
    addAndMakeVisible (*editor);

    {
        // This first fit happens before the listener is added at the end, so it never reaches
        // `onOwnResize`.
        const juce::ScopedValueSetter<bool> ours (resizingForHost, true);
        const auto size = sizeToContainEditor();
        setSize (size.getWidth(), size.getHeight());
    }

    editor->addComponentListener (this);
}

EmbeddedEditor::~EmbeddedEditor()
{
    // The listener goes first, and the processor is told of the deletion before `reset` frees the
    // editor, so the processor drops its pointer while the pointer is still valid.
    editor->removeComponentListener (this);
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

bool EmbeddedEditor::attachTo (clap_xwnd parent)
{
    // A zero window handle is refused before anything is reparented.
    if (parent == 0)
        return false;

    // Hidden and taken off any earlier desktop first, so a second attach moves the wrapper instead
    // of creating a second window.
    setVisible (false);

    if (isOnDesktop())
        removeFromDesktop();

    addToDesktop (0, reinterpret_cast<void*> (static_cast<uintptr_t> (parent)));
    // Counts as attached only if JUCE managed to create a peer under the given window. The wrapper
    // stays hidden if it did not.
    attached = getPeer() != nullptr;
    setVisible (attached);
    return attached;
}

double EmbeddedEditor::pixelScale() const
{
    // The global scale times the peer's platform scale, or the primary display's scale before
    // attaching. For example, global 1.0 on a display scaled 2.0 gives 2.0. A zero, negative or
    // non-finite product falls back to 1.0.
    auto scale = static_cast<double> (juce::Desktop::getInstance().getGlobalScaleFactor());

    if (auto* peer = getPeer())
        scale *= peer->getPlatformScaleFactor();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale *= display->scale;

    return scale > 0.0 && std::isfinite (scale) ? scale : 1.0;
}

void EmbeddedEditor::getPhysicalSize (uint32_t& width, uint32_t& height) const
{
    const auto scale = pixelScale();
    // A logical 400 x 300 at scale 1.5 becomes 600 x 450. Each side is rounded and kept at least
    // 1.
    width = static_cast<uint32_t> (std::max (1, juce::roundToInt (getWidth() * scale)));
    height = static_cast<uint32_t> (std::max (1, juce::roundToInt (getHeight() * scale)));
}

bool EmbeddedEditor::canResize() const
{
    return editor->isResizable();
}

void EmbeddedEditor::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    const auto resizable = canResize();
    hints.can_resize_horizontally = resizable;
    hints.can_resize_vertically = resizable;
    hints.preserve_aspect_ratio = false;
    hints.aspect_ratio_width = 0;
    hints.aspect_ratio_height = 0;

    const auto* constrainer = editor->getConstrainer();
    // With no constrainer the ratio is 0, so the aspect-ratio hints stay off.
    const auto ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;

    if (resizable && ratio > 0.0 && std::isfinite (ratio))
    {
        hints.preserve_aspect_ratio = true;
        nearestFraction (ratio, hints.aspect_ratio_width, hints.aspect_ratio_height);
    }
}

juce::Rectangle<int> EmbeddedEditor::constrainedLogicalSize (juce::Rectangle<int> wanted) const
{
    auto bounds = wanted.withPosition (0, 0);

    if (auto* constrainer = editor->getConstrainer())
    {
        // Fit the editor's aspect ratio inside the wanted size first, then let the constrainer apply
        // its limits to a size that already has the right shape.
        const auto ratio = constrainer->getFixedAspectRatio();

        if (ratio > 0.0 && bounds.getHeight() > 0)
        {
            // For a wanted 1000 x 400 with ratio 1.34, the width exceeds 400 x 1.34 = 536, so the
            // width becomes 536. A narrower area would keep its width and shrink its height
            // instead.
            if (bounds.getWidth() > bounds.getHeight() * ratio)
                bounds.setWidth (juce::roundToInt (bounds.getHeight() * ratio));
            else
                bounds.setHeight (juce::roundToInt (bounds.getWidth() / ratio));
        }

        const auto fitted = bounds;
        // The right and bottom edges are treated as the ones moving, so any limits are applied
        // from the top-left corner.
        constrainer->checkBounds (bounds, fitted, {}, false, false, true, true);
    }

    return bounds.withSize (std::max (1, bounds.getWidth()), std::max (1, bounds.getHeight()));
}

bool EmbeddedEditor::adjustPhysicalSize (uint32_t& width, uint32_t& height) const
{
    // A fixed-size editor returns `false` and leaves the caller's width and height untouched.
    if (!canResize())
        return false;

    const auto scale = pixelScale();
    // At scale 2, a host size of 1200 x 900 becomes a logical 600 x 450 before constraining, then
    // is scaled back.
    const auto logical =
        constrainedLogicalSize ({juce::roundToInt (width / scale), juce::roundToInt (height / scale)});
    width = static_cast<uint32_t> (std::max (1, juce::roundToInt (logical.getWidth() * scale)));
    height = static_cast<uint32_t> (std::max (1, juce::roundToInt (logical.getHeight() * scale)));
    return true;
}

bool EmbeddedEditor::setPhysicalSize (uint32_t width, uint32_t height)
{
    // Sides above 32768 pixels, or of 0, are refused outright.
    constexpr uint32_t largestSide = 1u << 15;

    if (width == 0 || height == 0 || width > largestSide || height > largestSide)
        return false;

    uint32_t currentWidth = 0, currentHeight = 0;
    getPhysicalSize (currentWidth, currentHeight);

    // An unchanged size succeeds without calling `setSize`, and so without a layout pass.
    if (width == currentWidth && height == currentHeight)
        return true;

    // A size the editor cannot take is refused whole rather than half applied; hosts ask
    // adjust_size first.
    auto adjustedWidth = width, adjustedHeight = height;

    if (!adjustPhysicalSize (adjustedWidth, adjustedHeight) || adjustedWidth != width ||
        adjustedHeight != height)
        return false;

    const auto scale = pixelScale();
    const auto logical =
        constrainedLogicalSize ({juce::roundToInt (width / scale), juce::roundToInt (height / scale)});
    // Setting the flag keeps the editor's resulting resize from being reported back to the host as
    // one the editor chose.
    const juce::ScopedValueSetter<bool> ours (resizingForHost, true);
    setSize (logical.getWidth(), logical.getHeight());
    return true;
}

void EmbeddedEditor::paint (juce::Graphics& g)
{
    // Fills any area the editor leaves uncovered, as the wrapper declares itself opaque.
    g.fillAll (juce::Colours::black);
}

void EmbeddedEditor::resized()
{
    const juce::ScopedValueSetter<bool> ours (resizingForHost, true);
    // Converts the wrapper's bounds into the editor's coordinates, so an editor with a scale
    // transform still covers the whole wrapper.
    const auto area = editor->getLocalArea (this, getLocalBounds());
    editor->setBounds (0, 0, area.getWidth(), area.getHeight());
}

juce::Rectangle<int> EmbeddedEditor::sizeToContainEditor() const
{
    // The inverse of `resized`: the editor's own bounds, expressed in the wrapper's coordinates.
    return getLocalArea (editor.get(), editor->getLocalBounds());
}

void EmbeddedEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Skips moves, and skips resizes the wrapper caused itself while the flag was set.
    if (resizingForHost || !wasResized)
        return;

    // The editor chose a new size itself: follow it and ask the host for room.
    {
        const juce::ScopedValueSetter<bool> ours (resizingForHost, true);
        const auto size = sizeToContainEditor();
        setSize (size.getWidth(), size.getHeight());
    }

    // The host is told the new size in physical pixels, after the wrapper has followed the editor.
    uint32_t width = 0, height = 0;
    getPhysicalSize (width, height);

    if (onOwnResize != nullptr)
        onOwnResize (width, height);
}
} // namespace quibclap
