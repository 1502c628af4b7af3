#pragma once

// The kit's editor base: a fixed design canvas scaled into the editor, the panel or title strip behind it,
// the logo badge and the about panel it opens.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "jw_art.h"
#include "jw_look.h"

namespace jw
{

/** Base of a product editor laid out on a design canvas of `designWidth` x `designHeight` design pixels,
    scaled uniformly and centred in whatever size the editor has. */
class EditorBase : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    /** A button that draws the store's "logo" art; it draws nothing at all without it. */
    class LogoBadge : public juce::Button
    {
    public:
        LogoBadge();
        ~LogoBadge() override;

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

        /** Where the art is drawn when pressed or not: `artArea`, or the local bounds while it is empty. */
        juce::Rectangle<float> artBounds (bool down) const;

        const Skin* skin = nullptr;
        juce::Rectangle<float> artArea;
    };

    /** An opaque panel covering the editor with the product's name, version, maker and web site. */
    class AboutPanel : public juce::Component
    {
    public:
        AboutPanel();
        ~AboutPanel() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        LookAndFeel lookAndFeel;
        juce::Label titleLabel;
        juce::Label versionLabel;
        juce::Label taglineLabel;
        juce::TextButton linkButton;
        juce::TextButton closeButton;
    };

    /** The user areas that decide the opening size: null where there is no display. */
    struct DisplayAreas
    {
        const juce::Rectangle<int>* primary = nullptr;
        const juce::Rectangle<int>* underPointer = nullptr;
    };

    EditorBase (juce::AudioProcessor& processorToEdit, const ArtSource& source, int designWidth,
                int designHeight);
    /** An editor without art. */
    EditorBase (juce::AudioProcessor& processorToEdit, int designWidth, int designHeight);
    ~EditorBase() override;

    void visibilityChanged() override {}
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Called at the end of every resize with `getContentArea()`. */
    virtual void layoutContent (juce::Rectangle<int> content) {}
    /** Called after `releaseArtMemory` dropped the decoded pictures. */
    virtual void artReleased() {}

    void timerCallback() override;

    /** The opening scale, 1.0 to 1.5, for a canvas of that size on the current displays. */
    static float openingScale (int width, int height);
    /** The same for given user areas. */
    static float openingScale (int width, int height, DisplayAreas areas);

    /** Makes the editor resizable and gives it its opening size; the subclass calls it last. */
    void setDefaultSize();

    juce::Rectangle<int> getDesignArea() const;
    float getUiScale() const;
    /** The manifest's layout rectangle `name` (design pixels) in editor pixels. */
    juce::Rectangle<int> place (const juce::String& name, juce::Rectangle<float> fallback) const;
    juce::Rectangle<int> getContentArea() const;
    juce::Rectangle<int> logoBounds() const;

    void paintBackdrop (juce::Graphics& g);
    /** Drops every decoded picture of the shared store; they decode again on next use. */
    void releaseArtMemory();
    void logoClicked();

protected:
    std::unique_ptr<AboutPanel> about;

private:
    juce::SharedResourcePointer<ArtStoreCache> cache;

protected:
    Skin skin;
    LogoBadge logo;

private:
    LookAndFeel lookAndFeel;
    int designWidth = 0;
    int designHeight = 0;

    bool panelHasImages() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBase)
};

} // namespace jw
