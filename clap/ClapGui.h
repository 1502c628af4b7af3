#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace quibclap
{
// The processor's editor embedded in a host's X11 window. The host speaks in physical pixels, the
// editor in JUCE's logical ones; the editor's own constrainer decides which sizes it can take.
class EmbeddedEditor final : public juce::Component, private juce::ComponentListener
{
public:
    // Null when the processor has no editor. `onOwnResize` hears of sizes the editor chose itself.
    static std::unique_ptr<EmbeddedEditor> create (juce::AudioProcessor& processor,
                                                   std::function<void (uint32_t, uint32_t)> onOwnResize);
    ~EmbeddedEditor() override;

    bool attachTo (clap_xwnd parent);
    bool isAttached() const noexcept { return attached; }

    void getPhysicalSize (uint32_t& width, uint32_t& height) const;
    bool canResize() const;
    void getResizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustPhysicalSize (uint32_t& width, uint32_t& height) const;
    bool setPhysicalSize (uint32_t width, uint32_t height);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    EmbeddedEditor (juce::AudioProcessor& processor, juce::AudioProcessorEditor* editor,
                    std::function<void (uint32_t, uint32_t)> onOwnResize);

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    juce::Rectangle<int> sizeToContainEditor() const;
    juce::Rectangle<int> constrainedLogicalSize (juce::Rectangle<int> wanted) const;
    double pixelScale() const;

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void (uint32_t, uint32_t)> onOwnResize;
    bool attached = false;
    bool resizingForHost = false;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedEditor)
};
} // namespace quibclap
