/*
 * Provides the base editor: a fixed design canvas scaled to fit the window and centred, with child
 * areas placed from the skin's manifest rectangles or from built-in defaults in design pixels. The
 * skin comes from the process-wide art cache, and both the look-and-feel and the logo badge point
 * at this editor's skin member. resized updates the skin's scale, places the About panel and the
 * logo, then hands the content area to layoutContent. paint draws either the panel art over a
 * tiled backdrop or a plain title strip. Clicking the logo, which is shown only when logo art
 * exists, opens an About panel that is created once and reused.
 */
#include "jw_editor.h"

#include <cmath>

namespace jw
{

namespace
{
// The product's identity comes from the build; the maker's site is fixed here and never taken from input.
const char* const productName = JucePlugin_Name;
const char* const productVersion = JucePlugin_VersionString;
const char* const makerName = JucePlugin_Manufacturer;
const char* const makerHost = "brindlewick.example";
const char* const makerSiteUrl = "https://brindlewick.example/";

// Returns the store's piece only when hasArtImages accepts it, so a name listed without a usable
// picture reads as absent. With no skin or no store, nothing is found.
const ArtImage* storePiece (const Skin* skin, const char* name)
{
    if (skin == nullptr || skin->store == nullptr)
        return nullptr;
    const auto* piece = skin->store->find (name);
    return hasArtImages (piece) ? piece : nullptr;
}

// Truncating halves; getDesignArea centres by halving the outer and inner sizes separately.
// Example: 1001 and 998 give 500 - 499 = 1.
int half (int n)
{
    return n / 2;
}
} // namespace

//==============================================================================
EditorBase::LogoBadge::LogoBadge() : juce::Button (makerName)
{
}

EditorBase::LogoBadge::~LogoBadge() = default;

juce::Rectangle<float> EditorBase::LogoBadge::artBounds (bool down) const
{
    // artArea is used when it has a positive size; otherwise the whole button is used.
    auto area =
        (artArea.getWidth() > 0.0f && artArea.getHeight() > 0.0f) ? artArea : getLocalBounds().toFloat();
    if (down)
    {
        // Pressing sinks the badge by 4 % of its width on every side.
        const float e = 0.04f * area.getWidth();
        // Example: a 50-pixel-wide badge sinks by 2 pixels on each side, leaving it 46 wide. jmax
        // keeps the size from going negative.
        area = {area.getX() + e, area.getY() + e, juce::jmax (0.0f, area.getWidth() - 2.0f * e),
                juce::jmax (0.0f, area.getHeight() - 2.0f * e)};
    }
    return area;
}

void EditorBase::LogoBadge::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                         bool shouldDrawButtonAsDown)
{
    const auto* logoArt = storePiece (skin, "logo");
    // Without logo art nothing is drawn at all, not even the hover tint or the focus ring.
    if (logoArt == nullptr)
        return;

    const auto area = artBounds (shouldDrawButtonAsDown);

    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
    {
        const auto& image = logoArt->forScale (skin->pixelScale (g));
        if (image.isValid())
            g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    }

    // The hover tint is skipped while the badge is pressed, so the sunken badge alone shows the
    // press.
    if (shouldDrawButtonAsHighlighted && !shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillEllipse (area);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (colours::accent);
        // Inset by one pixel so the 1.5-pixel ring stays inside area.
        g.drawEllipse ({area.getX() + 1.0f, area.getY() + 1.0f, juce::jmax (0.0f, area.getWidth() - 2.0f),
                        juce::jmax (0.0f, area.getHeight() - 2.0f)},
                       1.5f);
    }
}

//==============================================================================
EditorBase::AboutPanel::AboutPanel() : linkButton (makerHost), closeButton ("Close")
{
    setOpaque (true);
    setLookAndFeel (&lookAndFeel);

    titleLabel.setText (productName, juce::dontSendNotification);
    titleLabel.setFont (LookAndFeel::titleFont (26.0f));
    titleLabel.setColour (juce::Label::textColourId, colours::text);

    versionLabel.setText (juce::String ("Version ") + productVersion, juce::dontSendNotification);
    versionLabel.setFont (LookAndFeel::bodyFont (13.0f));
    versionLabel.setColour (juce::Label::textColourId, colours::textDim);

    taglineLabel.setText (juce::String ("Free, from ") + makerName + ".", juce::dontSendNotification);
    taglineLabel.setFont (LookAndFeel::bodyFont (14.0f));
    taglineLabel.setColour (juce::Label::textColourId, colours::textDim);

    for (auto* label : {&titleLabel, &versionLabel, &taglineLabel})
    {
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    // Close only hides the panel; the next logo click shows it again.
    closeButton.onClick = [this] { setVisible (false); };
    linkButton.onClick = [] { juce::URL (makerSiteUrl).launchInDefaultBrowser(); };
    linkButton.setTitle (juce::String ("Open ") + makerHost);

    addAndMakeVisible (linkButton);
    addAndMakeVisible (closeButton);
}

EditorBase::AboutPanel::~AboutPanel()
{
    // Detaches the member look-and-feel before the members are destroyed, so the component no
    // longer refers to it.
    setLookAndFeel (nullptr);
}

void EditorBase::AboutPanel::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
    const auto b = getLocalBounds();
    g.setColour (colours::accentSoft);
    g.fillRect (b.withHeight (juce::jmin (b.getHeight(), 3)));
}

void EditorBase::AboutPanel::resized()
{
    // The block stacks the title (38), the version and tagline (28 each), a 12-pixel gap, the
    // link, a 4-pixel gap and Close, 166 pixels in all, centred in the panel. Its width shrinks to
    // leave 12 pixels on each side of a narrow panel; for example, a 250-wide panel gives a
    // 226-wide block at x 12.
    constexpr int blockWidth = 300, blockHeight = 166, sideMargin = 24;
    const auto b = getLocalBounds();
    const int w = juce::jmin (blockWidth, b.getWidth() - sideMargin);
    const int x0 = b.getX() + (b.getWidth() - w) / 2;
    const int y0 = b.getY() + (b.getHeight() - blockHeight) / 2;

    titleLabel.setBounds (x0, y0, w, 38);
    versionLabel.setBounds (x0, y0 + 38, w, 28);
    taglineLabel.setBounds (x0, y0 + 66, w, 28);
    linkButton.setBounds (x0, y0 + 106, w, 28);
    closeButton.setBounds (x0, y0 + 138, w, 28);
}

//==============================================================================
EditorBase::EditorBase (juce::AudioProcessor& processorToEdit, const ArtSource& source, int designWidthToUse,
                        int designHeightToUse)
    : juce::AudioProcessorEditor (processorToEdit), skin (cache->forSource (source).makeSkin()),
      designWidth (designWidthToUse), designHeight (designHeightToUse)
{
    // The look-and-feel and the logo both hold pointers to this editor's own skin, whose scale
    // resized keeps current.
    lookAndFeel.skin = &skin;
    setLookAndFeel (&lookAndFeel);

    logo.skin = &skin;
    logo.setTitle (makerName);
    logo.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logo.onClick = [this] { logoClicked(); };
    // Added hidden; resized shows it only when the store has logo art.
    addChildComponent (logo);

    setOpaque (true);
}

// An empty source builds or reuses the cache's store keyed by a null list. That store holds no
// pieces, so this editor draws the plain title strip.
EditorBase::EditorBase (juce::AudioProcessor& processorToEdit, int designWidthToUse, int designHeightToUse)
    : EditorBase (processorToEdit, ArtSource{}, designWidthToUse, designHeightToUse)
{
}

EditorBase::~EditorBase()
{
    // The look-and-feel is a member, so it is detached here before it is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
float EditorBase::openingScale (int width, int height)
{
    // Uses the user areas of the primary display and of the display under the mouse; either one
    // may be missing.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* primary = displays.getPrimaryDisplay();
    const auto* underPointer = displays.getDisplayForPoint (juce::Desktop::getMousePosition());

    DisplayAreas areas;
    if (primary != nullptr)
        areas.primary = &primary->userArea;
    if (underPointer != nullptr)
        areas.underPointer = &underPointer->userArea;
    return openingScale (width, height, areas);
}

float EditorBase::openingScale (int width, int height, DisplayAreas areas)
{
    // The result stays between 1 and 1.5. A non-positive design size gives 1, and no usable
    // display gives 1.5.
    constexpr float largest = 1.5f;
    if (width <= 0 || height <= 0)
        return 1.0f;

    auto counts = [] (const juce::Rectangle<int>* area)
    { return area != nullptr && area->getWidth() > 0 && area->getHeight() > 0; };

    int availableWidth = 0, availableHeight = 0;
    if (counts (areas.primary) && counts (areas.underPointer))
    {
        // Each axis on its own, so the editor fits whichever screen it opens on.
        availableWidth = juce::jmin (areas.primary->getWidth(), areas.underPointer->getWidth());
        availableHeight = juce::jmin (areas.primary->getHeight(), areas.underPointer->getHeight());
    }
    else if (counts (areas.primary) || counts (areas.underPointer))
    {
        const auto* area = counts (areas.primary) ? areas.primary : areas.underPointer;
        availableWidth = area->getWidth();
        availableHeight = area->getHeight();
    }
    else
    {
        return largest;
    }

    // Leave room around the window: most of the width, rather less of the height.
    const float s = juce::jmin (static_cast<float> (availableWidth) * 0.9f / static_cast<float> (width),
                                static_cast<float> (availableHeight) * 0.7f / static_cast<float> (height));
    // Example: a 1920 by 1080 area with an 800 by 500 design gives min(2.16, 1.512), which is
    // capped to 1.5. A 1280 by 720 area with a 1000 by 600 design gives 0.84, which is raised to
    // 1, so the editor never opens below design size.
    return s >= largest ? largest : juce::jmax (s, 1.0f);
}

void EditorBase::setDefaultSize()
{
    constexpr int largestSide = 6000;
    setResizable (true, true);
    // The lower limit equals the design size, matching openingScale's floor of 1.
    setResizeLimits (designWidth, designHeight, largestSide, largestSide);
    const float s = openingScale (designWidth, designHeight);
    setSize (juce::roundToInt (static_cast<float> (designWidth) * s),
             juce::roundToInt (static_cast<float> (designHeight) * s));
}

juce::Rectangle<int> EditorBase::getDesignArea() const
{
    const auto b = getLocalBounds();
    if (designWidth <= 0 || designHeight <= 0)
        return b;

    // Fits the canvas inside the window, keeping its aspect ratio, and centres it with bars on the
    // spare axis. Example: a 1000 by 500 window with an 800 by 500 design gives s = 1, an 800 by
    // 500 area at x 100.
    const float s = juce::jmin (static_cast<float> (b.getWidth()) / static_cast<float> (designWidth),
                                static_cast<float> (b.getHeight()) / static_cast<float> (designHeight));
    const int w = juce::roundToInt (static_cast<float> (designWidth) * s);
    const int h = juce::roundToInt (static_cast<float> (designHeight) * s);
    return {b.getX() + half (b.getWidth()) - half (w), b.getY() + half (b.getHeight()) - half (h), w, h};
}

float EditorBase::getUiScale() const
{
    // Without a design width the scale stays 1; without a design height it follows the window
    // width alone.
    if (designWidth <= 0)
        return 1.0f;
    if (designHeight <= 0)
        return static_cast<float> (getWidth()) / static_cast<float> (designWidth);
    return static_cast<float> (getDesignArea().getWidth()) / static_cast<float> (designWidth);
}

juce::Rectangle<int> EditorBase::place (const juce::String& name, juce::Rectangle<float> fallback) const
{
    // Manifest rectangles are in design pixels and are scaled and offset into the letterboxed
    // area. Example: {12, 30, 776, 458} at scale 1.5 with origin (100, 0) becomes (118, 45, 1164,
    // 687).
    const auto r = skin.manifest.rect (name, fallback);
    const float k = getUiScale();
    const auto origin = getDesignArea().getPosition();
    return {origin.x + juce::roundToInt (r.getX() * k), origin.y + juce::roundToInt (r.getY() * k),
            juce::roundToInt (r.getWidth() * k), juce::roundToInt (r.getHeight() * k)};
}

bool EditorBase::panelHasImages() const
{
    return hasArtImages (skin.panel);
}

juce::Rectangle<int> EditorBase::getContentArea() const
{
    // Panel art or a manifest content rectangle selects the placed path. Its default leaves 12
    // design pixels at the sides and bottom and 30 at the top.
    if (panelHasImages() || skin.manifest.hasRect ("content"))
        return place ("content", {12.0f, 30.0f, static_cast<float> (designWidth - 24),
                                  static_cast<float> (designHeight - 42)});

    // Below a title strip of 30 design pixels, with a margin of 12 all round.
    const auto da = getDesignArea();
    const float k = getUiScale();
    const int m = juce::roundToInt (12.0f * k);
    const int t = juce::roundToInt (30.0f * k);
    // The top offset is the strip plus the margin, and jmax keeps width and height at zero or more
    // in tiny windows.
    return {da.getX() + m, da.getY() + t + m, juce::jmax (0, da.getWidth() - 2 * m),
            juce::jmax (0, juce::jmax (0, da.getHeight() - t) - 2 * m)};
}

juce::Rectangle<int> EditorBase::logoBounds() const
{
    // The manifest's logo rectangle is used only together with panel art. Otherwise, including
    // panel art with no logo rectangle, the badge sits in the title strip.
    if (panelHasImages() && skin.manifest.hasRect ("logo"))
        return place ("logo", {});

    // A 24-pixel square in the title strip, 12 in from the right and 3 down.
    const auto da = getDesignArea();
    const float k = getUiScale();
    const int side = juce::roundToInt (24.0f * k);
    // designWidth - 36 leaves the 24-pixel badge 12 design pixels from the right edge.
    return {da.getX() + juce::roundToInt (static_cast<float> (designWidth - 36) * k),
            da.getY() + juce::roundToInt (3.0f * k), side, side};
}

void EditorBase::resized()
{
    // Set first so the placement and painting that follow see the current UI scale.
    skin.scale = getUiScale();

    if (about != nullptr)
        about->setBounds (getLocalBounds());

    if (storePiece (&skin, "logo") != nullptr)
    {
        logo.setBounds (logoBounds());
        logo.setVisible (true);
    }
    else
    {
        // paint reads the logo's visibility to decide where the version text ends, so it must be
        // settled here.
        logo.setVisible (false);
    }

    layoutContent (getContentArea());
}

void EditorBase::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
    const float k = getUiScale();

    // With panel art the window is painted from art alone and the method returns early, so no
    // title text or divider is drawn.
    if (panelHasImages())
    {
        const auto da = getDesignArea().toFloat();
        const float ps = skin.pixelScale (g);
        // The backdrop fills the whole window before the panel is drawn, so the bars outside the
        // design area show it.
        paintBackdrop (g);

        if (da.getWidth() > 0.0f && da.getHeight() > 0.0f)
        {
            const auto& panelImage = skin.panel->forScale (ps);
            if (panelImage.isValid())
                g.drawImage (panelImage, da, juce::RectanglePlacement::stretchToFit);
        }

        // The lettering is drawn over the panel in the same area, stretched the same way.
        if (hasArtImages (skin.lettering) && !da.isEmpty())
        {
            const auto& lettering = skin.lettering->forScale (ps);
            if (lettering.isValid())
                g.drawImage (lettering, da, juce::RectanglePlacement::stretchToFit);
        }
        return;
    }

    const auto da = getDesignArea();
    const int m = juce::roundToInt (12.0f * k);
    // The title strip is 30 design pixels high, clamped to the design area's height.
    const int titleHeight = juce::jlimit (0, juce::jmax (0, da.getHeight()), juce::roundToInt (30.0f * k));
    const juce::Rectangle<int> strip (da.getX() + m, da.getY(), juce::jmax (0, da.getWidth() - 2 * m),
                                      titleHeight);

    g.setColour (colours::text);
    g.setFont (LookAndFeel::titleFont (16.0f * k));
    g.drawText (productName, strip, juce::Justification::centredLeft, true);

    auto versionBox = strip;
    if (logo.isVisible())
    {
        // Keep the version clear of the badge.
        const int right = logo.getX() - juce::roundToInt (6.0f * k);
        // Clamping left to right keeps the box width at zero or more when the badge sits left of
        // the strip.
        const int left = juce::jmin (strip.getX(), right);
        versionBox = {left, strip.getY(), right - left, strip.getHeight()};
    }

    g.setColour (colours::textDim);
    g.setFont (LookAndFeel::bodyFont (12.0f * k));
    g.drawText (juce::String ("v") + productVersion, versionBox, juce::Justification::centredRight, true);

    g.setColour (colours::outline);
    // The divider spans only the version box, so with a visible logo it ends short of the badge.
    g.drawHorizontalLine (da.getY() + titleHeight, static_cast<float> (versionBox.getX()),
                          static_cast<float> (versionBox.getRight()));
}

void EditorBase::paintBackdrop (juce::Graphics& g)
{
    const auto* backdrop = storePiece (&skin, "backdrop");
    if (backdrop == nullptr)
        return;
    const auto& image = backdrop->forScale (skin.pixelScale (g));
    if (!image.isValid())
        return;

    g.setTiledImageFill (image, 0, 0, 1.0f);
    g.fillAll();

    // Darken the margins only when the window is noticeably larger than the canvas.
    const auto da = getDesignArea().toFloat();
    const auto b = getLocalBounds().toFloat();
    const float canvasHalfDiagonal = 0.5f * std::hypot (da.getWidth(), da.getHeight());
    const float windowHalfDiagonal = 0.5f * std::hypot (b.getWidth(), b.getHeight());
    // Example: a canvas half-diagonal of 500 in a window half-diagonal of 800 gets the vignette;
    // one of 790 does not, since 790 times 1.02 is about 806, which is at least 800.
    if (canvasHalfDiagonal * 1.02f >= windowHalfDiagonal)
        return;

    const auto centre = b.getCentre();
    // A radial gradient runs from the centre out to the window's half-diagonal. The transparent
    // stop at the canvas-to-window ratio (0.625 in the example above) keeps the canvas clear and
    // darkens only beyond it. The ratio is clamped strictly inside 0 to 1, so the stop never lands
    // on an end colour.
    juce::ColourGradient vignette (juce::Colours::transparentBlack, centre, juce::Colour (0x4d000000),
                                   centre.translated (0.0f, windowHalfDiagonal), true);
    vignette.addColour (
        juce::jlimit (0.001, 0.999, static_cast<double> (canvasHalfDiagonal / windowHalfDiagonal)),
        juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillAll();
}

void EditorBase::releaseArtMemory()
{
    // The store is shared by every editor of the same source, so all of them decode again on their
    // next draw.
    if (skin.store != nullptr)
        skin.store->releaseDecoded();
    artReleased();
    // A hidden editor is not repainted; its pictures decode when it next paints.
    if (isShowing())
        repaint();
}

void EditorBase::timerCallback()
{
    // Does nothing but stop the timer, so any timer started on the editor fires once.
    stopTimer();
}

void EditorBase::logoClicked()
{
    // The panel is created on the first click and kept; later clicks reuse it.
    if (about == nullptr)
    {
        about = std::make_unique<AboutPanel>();
        addChildComponent (*about);
    }
    about->setBounds (getLocalBounds());
    about->setVisible (true);
    // Passing true also gives the panel keyboard focus, so it takes input above the editor it
    // covers.
    about->toFront (true);
}

} // namespace jw
