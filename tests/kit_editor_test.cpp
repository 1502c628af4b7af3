// The editor base: design-area geometry, opening size, painting with and without art, the logo badge
// and the about panel.

#include "kit_look_fixture.h"

#if QUIB_HAS_JWART
#include "JWArt.h"
#endif

using kitlook::ArtChoice;

namespace
{

/** The editor base as a product would derive from it; exposes the protected parts the tests inspect. */
class TestEditor : public jw::EditorBase
{
public:
    // Fixes the design canvas at 560 x 418 and reads art from the given source.
    TestEditor (juce::AudioProcessor& p, const jw::ArtSource& source) : jw::EditorBase (p, source, 560, 418)
    {
    }
    // Has no art, and takes any design size, including zero or negative, for the
    // degenerate-geometry tests.
    TestEditor (juce::AudioProcessor& p, int w, int h) : jw::EditorBase (p, w, h) {}

    // Records the rectangle the base hands over on each resize, and counts the calls, so tests can
    // compare it with getContentArea.
    void layoutContent (juce::Rectangle<int> content) override
    {
        lastContent = content;
        ++layouts;
    }

    // Stays null until the about panel is first opened; the logo-click test relies on that.
    AboutPanel* aboutPanel() const { return about.get(); }
    LogoBadge& badge() { return logo; }
    const jw::Skin& getSkin() const { return skin; }

    juce::Rectangle<int> lastContent;
    int layouts = 0;
};

/** One editor over an in-memory art table. */
struct ArtEditor
{
    // Fills the table before the editor is built, because the editor reads its art at
    // construction. setSize then runs resized, so geometry is ready when the constructor returns.
    explicit ArtEditor (const ArtChoice& choice, int width = 560, int height = 418)
    {
        kitlook::fillTable (table, choice);
        editor = std::make_unique<TestEditor> (processor, table.source());
        editor->setSize (width, height);
    }

    // Members are destroyed in reverse order, so the editor goes before the table and processor it
    // was built from.
    kitlook::TestProcessor processor;
    kitart::ResourceTable table;
    std::unique_ptr<TestEditor> editor;
};

} // namespace

//==============================================================================
struct DesignAreaCase
{
    int width, height;
    juce::Rectangle<int> area;
    float scale;
};

TEST (EditorBaseGeometry, DesignAreaAndUiScaleKeepTheCanvasAspectCentred)
{
    // For 700 x 700: width allows 700/560 = 1.25 and height allows 700/418 = 1.67, so 1.25 wins.
    // The height is 418 x 1.25 = 522.5, giving 522, and y = (700 - 522) / 2 = 89. For 1000 x 500
    // the height limit gives a 670-wide area at x = (1000 - 670) / 2 = 165, and the expected scale
    // is that width over 560.
    const DesignAreaCase cases[] = {
        {560, 418, {0, 0, 560, 418}, 1.0f},
        {1120, 418, {280, 0, 560, 418}, 1.0f},
        {700, 700, {0, 89, 700, 522}, 1.25f}, // 522.5 rounds to even
        {1000, 500, {165, 0, 670, 500}, 670.0f / 560.0f},
    };

    kitlook::TestProcessor processor;
    for (const auto& c : cases)
    {
        TestEditor editor (processor, 560, 418);
        editor.setSize (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (editor.getDesignArea(), c.area);
        EXPECT_FLOAT_EQ (editor.getUiScale(), c.scale);
        EXPECT_FLOAT_EQ (editor.getSkin().scale, c.scale) << "resized hands the scale to the skin";
    }
}

TEST (EditorBaseGeometry, DegenerateDesignSizesUseTheWholeEditor)
{
    kitlook::TestProcessor processor;
    TestEditor noHeight (processor, 400, 0);
    noHeight.setSize (800, 300);
    EXPECT_EQ (noHeight.getDesignArea(), juce::Rectangle<int> (0, 0, 800, 300));
    EXPECT_FLOAT_EQ (noHeight.getUiScale(), 2.0f);

    TestEditor noWidth (processor, 0, 418);
    noWidth.setSize (800, 300);
    EXPECT_EQ (noWidth.getDesignArea(), juce::Rectangle<int> (0, 0, 800, 300));
    EXPECT_FLOAT_EQ (noWidth.getUiScale(), 1.0f);
}

struct PlaceCase
{
    int width, height;
    const char* name;
    juce::Rectangle<float> fallback;
    juce::Rectangle<int> expected;
};

TEST (EditorBaseGeometry, PlaceMapsLayoutEntriesIntoTheDesignArea)
{
    // At 1120 x 418 the area starts at x 280, so the logo moves to 280 + 510 = 790. At 700 x 700
    // the scale is 1.25, so the logo lands at 510 x 1.25 = 637.5, giving 638, and at 89 + 368 x
    // 1.25 = 549. The fallback {10, 10, 100, 20} scales the same way to 12, 89 + 12, 125, 25.
    const PlaceCase cases[] = {
        {560, 418, "logo", {}, {510, 368, 44, 44}},
        {1120, 418, "logo", {}, {790, 368, 44, 44}},
        {700, 700, "logo", {}, {638, 549, 55, 55}},
        {1120, 836, "content", {}, {0, 0, 1120, 836}},
        {560, 418, "nothing", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {700, 700, "nothing", {10, 10, 100, 20}, {12, 89 + 12, 125, 25}},
    };

    for (const auto& c : cases)
    {
        ArtEditor e (ArtChoice{}, c.width, c.height);
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.width) + " x " +
                      juce::String (c.height));
        EXPECT_EQ (e.editor->place (c.name, c.fallback), c.expected);
    }
}

struct ContentCase
{
    const char* what;
    bool panel;
    std::string manifest;
    juce::Rectangle<int> content;
    juce::Rectangle<int> logo;
};

TEST (EditorBaseGeometry, ContentAndLogoFollowThePanelArtAndTheManifest)
{
    // The first manifest sets only the design size, and the second only layout entries. This
    // separates which of the two decides the content rectangle.
    const std::string noLayout = R"({ "design": { "width": 560, "height": 418 } })";
    const std::string onlyContent =
        R"({ "layout": { "content": [20, 20, 500, 300], "logo": [1, 1, 9, 9] } })";
    // Without panel art the title-strip layout applies: a 12-pixel margin with content from y 42,
    // or from y 30 when panel art exists but its manifest has no layout. The logo sits as a
    // 24-pixel square at the strip's right.
    const ContentCase cases[] = {
        {"panel art and layout", true, kitart::artManifest, {0, 0, 560, 418}, {510, 368, 44, 44}},
        {"no art at all", false, "", {12, 42, 536, 364}, {524, 3, 24, 24}},
        {"panel art, no layout", true, noLayout, {12, 30, 536, 376}, {524, 3, 24, 24}},
        // Without a panel the manifest's "content" still decides, but the logo keeps to the title strip.
        {"content entry, no panel", false, onlyContent, {20, 20, 500, 300}, {524, 3, 24, 24}},
    };

    for (const auto& c : cases)
    {
        ArtChoice choice;
        choice.panel = c.panel;
        choice.artManifest = c.manifest;
        ArtEditor e (choice);
        SCOPED_TRACE (c.what);
        EXPECT_EQ (e.editor->getContentArea(), c.content);
        EXPECT_EQ (e.editor->lastContent, c.content) << "resized hands the content rectangle on";
        EXPECT_EQ (e.editor->logoBounds(), c.logo);
    }
}

TEST (EditorBaseGeometry, TitleStripGeometryScalesWithTheEditor)
{
    kitlook::TestProcessor processor;
    TestEditor editor (processor, 560, 418);
    editor.setSize (1120, 836);
    // At twice the design size every title-strip figure doubles: margin 24, content top 84, and a
    // 48-pixel logo at 1048, 6.
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<int> (24, 84, 1072, 728));
    EXPECT_EQ (editor.logoBounds(), juce::Rectangle<int> (1048, 6, 48, 48));
}

TEST (EditorBaseGeometry, LogoBadgeShowsOnlyWithLogoArt)
{
    ArtChoice withLogo;
    withLogo.panel = true;
    withLogo.logo = true;
    ArtEditor shown (withLogo);
    EXPECT_TRUE (shown.editor->badge().isVisible());
    // With panel art the badge takes the manifest's logo rectangle, and it scales with the design
    // area: 510, 368, 44 becomes 1020, 736, 88 at scale 2.
    EXPECT_EQ (shown.editor->badge().getBounds(), juce::Rectangle<int> (510, 368, 44, 44));
    shown.editor->setSize (1120, 836);
    EXPECT_EQ (shown.editor->badge().getBounds(), juce::Rectangle<int> (1020, 736, 88, 88));

    ArtChoice withoutLogo;
    withoutLogo.panel = true;
    ArtEditor hidden (withoutLogo);
    EXPECT_FALSE (hidden.editor->badge().isVisible());
    // A hidden badge still carries its name and accessible title.
    EXPECT_EQ (hidden.editor->badge().getName(), "Brindlewick");
    EXPECT_EQ (hidden.editor->badge().getTitle(), "Brindlewick");
}

//==============================================================================
struct OpeningCase
{
    const char* what;
    std::optional<juce::Rectangle<int>> primary, underPointer;
    float scale;
};

TEST (EditorBaseOpening, OpeningScaleFromTheUserAreas)
{
    using R = juce::Rectangle<int>;
    // These cases match 70 % of the smaller user-area height over 418, kept between 1 and 1.5. For
    // 740 that is 518 / 418 = 1.239; for 600 it is 420 / 418 = 1.0048; for 400 it is below 1, so
    // 1. Full HD and the no-display case reach the 1.5 ceiling. With two displays the 700-high one
    // gives 490 / 418.
    const OpeningCase cases[] = {
        {"full HD", R (1920, 1080), R (1920, 1080), 1.5f},
        {"laptop", R (1366, 740), std::nullopt, 1.2392344f},
        {"netbook", R (1024, 600), R (1024, 600), 1.0047847f},
        {"800 x 600 is height-limited", R (800, 600), std::nullopt, 1.0047847f},
        {"too small opens at design size", R (640, 400), std::nullopt, 1.0f},
        {"no display", std::nullopt, std::nullopt, 1.5f},
        {"empty user areas do not count", R (0, 1080), R (1920, 0), 1.5f},
        {"only the display under the pointer", std::nullopt, R (1366, 740), 1.2392344f},
        // Narrower width and lower height combine even from different displays.
        {"two displays", R (3000, 700), R (1000, 2000), 490.0f / 418.0f},
        {"screen offset does not matter", R (5000, 3000, 1366, 740), R (5000, 3000, 1366, 740), 1.2392344f},
    };

    for (const auto& c : cases)
    {
        jw::EditorBase::DisplayAreas areas;
        // The areas hold plain pointers into the case table, and a null pointer stands for a
        // display that is not known.
        areas.primary = c.primary ? &*c.primary : nullptr;
        areas.underPointer = c.underPointer ? &*c.underPointer : nullptr;
        EXPECT_FLOAT_EQ (jw::EditorBase::openingScale (560, 418, areas), c.scale) << c.what;
    }
}

TEST (EditorBaseOpening, EmptyCanvasOpensAtScaleOne)
{
    const juce::Rectangle<int> screen (1920, 1080);
    // A zero or negative design dimension gives scale 1 whatever the displays, and so does calling
    // with no display areas at all.
    EXPECT_EQ (jw::EditorBase::openingScale (0, 418, {&screen, &screen}), 1.0f);
    EXPECT_EQ (jw::EditorBase::openingScale (560, -1, {&screen, &screen}), 1.0f);
    EXPECT_EQ (jw::EditorBase::openingScale (0, 0), 1.0f);
}

TEST (EditorBaseOpening, DefaultSizeOnTheTestDisplay)
{
    // The test run's Xvfb screen is 1920 x 1080, which opens the 560 x 418 canvas at 1.5.
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (primary == nullptr || primary->userArea != juce::Rectangle<int> (1920, 1080))
        GTEST_SKIP() << "needs the 1920 x 1080 test display";

    kitlook::TestProcessor processor;
    TestEditor editor (processor, 560, 418);
    // 560 x 1.5 = 840 and 418 x 1.5 = 627. The constrainer keeps the design size as the minimum
    // and 6000 as the maximum on both axes.
    editor.setDefaultSize();
    EXPECT_EQ (editor.getWidth(), 840);
    EXPECT_EQ (editor.getHeight(), 627);
    EXPECT_TRUE (editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 560);
    EXPECT_EQ (constrainer->getMinimumHeight(), 418);
    EXPECT_EQ (constrainer->getMaximumWidth(), 6000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 6000);
}

//==============================================================================
TEST (EditorBasePaint, PanelArtFillsTheDesignAreaAtTheScaleOfTheDisplay)
{
    ArtChoice choice;
    choice.panel = true;
    choice.logo = true;
    // A 700-wide editor centres the 560-wide canvas at x 70, so column 10 is margin and 70 + 532
    // falls inside the 44-pixel badge at 510.
    ArtEditor e (choice, 700, 418);

    const auto at1x = kitlook::render (*e.editor, 1.0f);
    EXPECT_EQ (at1x.getPixelAt (10, 200), jw::colours::background) << "outside the design area";
    EXPECT_EQ (at1x.getPixelAt (300, 200), kitlook::panel1x);
    EXPECT_EQ (at1x.getPixelAt (70 + 532, 390), kitlook::logoColour) << "the badge at the manifest's logo";

    // Rendering at physical scale 2 doubles every coordinate, and the panel switches to its 2x
    // picture.
    const auto at2x = kitlook::render (*e.editor, 2.0f);
    ASSERT_EQ (at2x.getWidth(), 1400);
    EXPECT_EQ (at2x.getPixelAt (20, 400), jw::colours::background);
    EXPECT_EQ (at2x.getPixelAt (600, 400), kitlook::panel2x) << "a 2x display takes the 2x picture";
}

TEST (EditorBasePaint, UiScaleAloneSelectsLargerArt)
{
    ArtChoice choice;
    choice.panel = true;
    // Here the display is 1x, but the editor is twice the design size, so the UI scale of 2 alone
    // picks the 2x panel.
    ArtEditor e (choice, 1120, 836);
    EXPECT_EQ (kitlook::render (*e.editor).getPixelAt (500, 400), kitlook::panel2x);
}

TEST (EditorBasePaint, TitleStripWithoutArt)
{
    kitlook::TestProcessor processor;
    TestEditor editor (processor, 560, 418);
    editor.setSize (560, 418);
    const auto image = kitlook::render (editor);

    // The product name in text colour at the left of the strip, the version dimmer at its right.
    EXPECT_TRUE (kitlook::anyPixelNear (image, {12, 0, 80, 30}, jw::colours::text, 12));
    EXPECT_FALSE (kitlook::anyPixelNear (image, {440, 0, 108, 30}, jw::colours::text, 40));
    EXPECT_TRUE (kitlook::anyPixelNear (image, {440, 0, 108, 30}, jw::colours::textDim, 12));
    // The one-pixel rule sits at y 30 across the 536-pixel content width, with background below it
    // and in the left margin.
    EXPECT_TRUE (kitlook::allPixels (image, {12, 30, 536, 1}, jw::colours::outline))
        << "rule under the strip";
    EXPECT_TRUE (kitlook::allPixels (image, {0, 31, 560, 387}, jw::colours::background));
    EXPECT_TRUE (kitlook::allPixels (image, {0, 0, 12, 418}, jw::colours::background)) << "left margin";
}

TEST (EditorBasePaint, VersionAndRuleStopShortOfAVisibleLogo)
{
    ArtChoice choice;
    choice.logo = true; // logo art but no panel: the title-strip layout with a badge in it
    ArtEditor e (choice);
    ASSERT_TRUE (e.editor->badge().isVisible());
    ASSERT_EQ (e.editor->badge().getBounds(), juce::Rectangle<int> (524, 3, 24, 24));

    const auto image = kitlook::render (*e.editor);
    // With a visible badge at x 524 the rule ends at 518, leaving a 6-pixel gap before the badge.
    // The version text also stays left of 518.
    EXPECT_TRUE (kitlook::allPixels (image, {12, 30, 506, 1}, jw::colours::outline));
    EXPECT_TRUE (kitlook::allPixels (image, {518, 30, 42, 1}, jw::colours::background));
    EXPECT_TRUE (kitlook::anyPixelNear (image, {440, 0, 78, 30}, jw::colours::textDim, 12));
    EXPECT_TRUE (kitlook::allPixels (image, {518, 0, 6, 30}, jw::colours::background))
        << "gap before the logo";
    EXPECT_EQ (image.getPixelAt (536, 15), kitlook::logoColour);
}

TEST (EditorBasePaint, TitleStripScalesWithAPhysicalScaleOfTwo)
{
    kitlook::TestProcessor processor;
    TestEditor editor (processor, 560, 418);
    editor.setSize (560, 418);
    const auto image = kitlook::render (editor, 2.0f);
    ASSERT_EQ (image.getWidth(), 1120);
    EXPECT_TRUE (kitlook::anyPixelNear (image, {24, 0, 160, 60}, jw::colours::text, 12));
    EXPECT_EQ (image.getPixelAt (200, 61), jw::colours::outline);
    EXPECT_EQ (image.getPixelAt (200, 70), jw::colours::background);
}

struct VignetteCase
{
    const char* what;
    bool backdrop;
    int width, height;
    juce::Colour corner;
};

TEST (EditorBasePaint, VignetteOnlyWithBackdropArtInALargerWindow)
{
    const auto darkened = kitlook::backdropColour.overlaidWith (juce::Colour (0x4d000000));
    // 570 is about 1.8 % wider than the 560 canvas, so that window gets no vignette. The vignette
    // also needs backdrop art; without it the corner is plain background.
    const VignetteCase cases[] = {
        {"backdrop, wide window", true, 1120, 418, darkened},
        {"backdrop, window within 2 % of the canvas", true, 570, 418, kitlook::backdropColour},
        {"no backdrop art", false, 1120, 418, jw::colours::background},
    };

    for (const auto& c : cases)
    {
        ArtChoice choice;
        choice.panel = true;
        choice.backdrop = c.backdrop;
        ArtEditor e (choice, c.width, c.height);
        const auto image = kitlook::render (*e.editor);
        SCOPED_TRACE (c.what);
        EXPECT_COLOUR_NEAR (image.getPixelAt (0, 0), c.corner, 3);
        EXPECT_EQ (image.getPixelAt (c.width / 2, c.height / 2), kitlook::panel1x)
            << "the panel covers the canvas";
    }
}

TEST (EditorBasePaint, VignetteLeavesTheMiddleOfTheMarginClear)
{
    ArtChoice choice;
    choice.panel = true;
    choice.backdrop = true;
    ArtEditor e (choice, 1120, 418);
    const auto image = kitlook::render (*e.editor);
    // Just outside the canvas edge, nearer the centre than the canvas's half diagonal: untouched tile.
    EXPECT_EQ (image.getPixelAt (270, 209), kitlook::backdropColour);
}

//==============================================================================
TEST (EditorBaseArtMemory, ReleaseDropsDecodedPicturesAndTellsTheSubclass)
{
    // Counts how many times the base calls artReleased.
    struct Counting : TestEditor
    {
        using TestEditor::TestEditor;
        void artReleased() override { ++released; }
        int released = 0;
    };

    kitlook::TestProcessor processor;
    kitart::ResourceTable table;
    ArtChoice choice;
    choice.panel = true;
    kitlook::fillTable (table, choice);
    Counting editor (processor, table.source());
    editor.setSize (560, 418);

    // Rendering decodes the panel, so there is something for the release to drop.
    kitlook::render (editor);
    ASSERT_TRUE (kitart::anythingDecoded (*editor.getSkin().store));
    editor.releaseArtMemory();
    EXPECT_FALSE (kitart::anythingDecoded (*editor.getSkin().store));
    EXPECT_EQ (editor.released, 1);
    EXPECT_EQ (kitlook::render (editor).getPixelAt (100, 100), kitlook::panel1x)
        << "decodes again when drawn";
}

TEST (EditorBaseTimer, CallbackOnlyStopsTheTimer)
{
    kitlook::TestProcessor processor;
    TestEditor editor (processor, 560, 418);
    EXPECT_FALSE (editor.isTimerRunning());
    editor.startTimer (1000);
    // Calling the callback directly is enough to see that it stops a running timer.
    editor.timerCallback();
    EXPECT_FALSE (editor.isTimerRunning());
}

//==============================================================================
TEST (LogoBadge, PressedArtShrinksByFourPercentOfTheWidth)
{
    jw::EditorBase::LogoBadge badge;
    badge.setSize (44, 44);
    // The pressed inset is 4 % of 44 = 1.76 on each side, so the width is 44 - 3.52 = 40.48.
    // Unpressed art fills the badge.
    const auto pressed = badge.artBounds (true);
    EXPECT_FLOAT_EQ (pressed.getX(), 1.76f);
    EXPECT_FLOAT_EQ (pressed.getY(), 1.76f);
    EXPECT_FLOAT_EQ (pressed.getWidth(), 40.48f);
    EXPECT_FLOAT_EQ (pressed.getHeight(), 40.48f);
    EXPECT_EQ (badge.artBounds (false), juce::Rectangle<float> (0, 0, 44, 44));

    // A wide art area shrinks both axes by 4 % of its width.
    badge.artArea = {10, 10, 100, 20};
    const auto wide = badge.artBounds (true);
    EXPECT_FLOAT_EQ (wide.getX(), 14.0f);
    EXPECT_FLOAT_EQ (wide.getHeight(), 12.0f);
}

TEST (LogoBadge, DrawsNothingWithoutLogoArtAndTheArtWhenPresent)
{
    kitart::ResourceTable table;
    ArtChoice choice;
    choice.logo = true;
    kitlook::fillTable (table, choice);
    jw::ArtStore store (table.source());
    auto skin = store.makeSkin();

    jw::EditorBase::LogoBadge badge;
    badge.setSize (44, 44);
    // Each call paints into a fresh transparent 44 x 44 image, so pixels show only what this
    // paintButton drew.
    auto paint = [&badge] (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 44, 44, true);
        juce::Graphics g (image);
        badge.paintButton (g, highlighted, down);
        return image;
    };

    // With no skin set, nothing is drawn even while highlighted.
    EXPECT_TRUE (kitlook::allPixels (paint (true, false), {0, 0, 44, 44}, juce::Colours::transparentBlack));

    badge.skin = &skin;
    const auto up = paint (false, false);
    EXPECT_EQ (up.getPixelAt (0, 22), kitlook::logoColour);

    const auto down = paint (false, true);
    // The 1.76-pixel inset clears column 0, while column 3 is inside the art.
    EXPECT_EQ (down.getPixelAt (0, 22), juce::Colours::transparentBlack) << "the pressed art sits inset";
    EXPECT_EQ (down.getPixelAt (3, 22), kitlook::logoColour);

    const auto hover = paint (true, false);
    // Hover lays a faint white disc over the art, and only when not pressed.
    EXPECT_COLOUR_NEAR (hover.getPixelAt (22, 22),
                        kitlook::logoColour.overlaidWith (juce::Colours::white.withAlpha (0.08f)), 2);
    EXPECT_EQ (paint (true, true).getPixelAt (22, 22), kitlook::logoColour) << "no hover disc while pressed";
}

//==============================================================================
struct AboutRowsCase
{
    int width, height;
    int x0, rowWidth;
    int titleY;
};

TEST (AboutPanel, RowsAreCentredInABlockOfAtMostThreeHundred)
{
    // The block is at most 300 wide inside 12-pixel margins. At 400 it starts at (400 - 300) / 2 =
    // 50; at 200 it is 200 - 24 = 176 wide. Rows and gaps add up to 166, so y = (300 - 166) / 2 =
    // 67, and at height 100 it is (100 - 166) / 2 = -33.
    const AboutRowsCase cases[] = {
        {400, 300, 50, 300, 67},
        {200, 300, 12, 176, 67},
        {20, 300, 12, 0, 67},     // narrower than the margins: the rows get no width
        {400, 100, 50, 300, -33}, // lower than the block: cut off equally above and below
    };

    for (const auto& c : cases)
    {
        jw::EditorBase::AboutPanel panel;
        panel.setSize (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const int y0 = c.titleY;
        EXPECT_EQ (panel.titleLabel.getBounds(), juce::Rectangle<int> (c.x0, y0, c.rowWidth, 38));
        EXPECT_EQ (panel.versionLabel.getBounds(), juce::Rectangle<int> (c.x0, y0 + 38, c.rowWidth, 28));
        EXPECT_EQ (panel.taglineLabel.getBounds(), juce::Rectangle<int> (c.x0, y0 + 66, c.rowWidth, 28));
        EXPECT_EQ (panel.linkButton.getBounds(), juce::Rectangle<int> (c.x0, y0 + 106, c.rowWidth, 28));
        EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (c.x0, y0 + 138, c.rowWidth, 28));
    }
}

TEST (AboutPanel, TextsAndTheFixedSiteLink)
{
    jw::EditorBase::AboutPanel panel;
    EXPECT_EQ (panel.titleLabel.getText(), "Quib");
    EXPECT_EQ (panel.versionLabel.getText(), "Version 0.1.2");
    EXPECT_EQ (panel.taglineLabel.getText(), "Free, from Brindlewick.");
    EXPECT_EQ (panel.linkButton.getButtonText(), "brindlewick.example");
    EXPECT_EQ (panel.linkButton.getTitle(), "Open brindlewick.example");
    EXPECT_EQ (panel.closeButton.getButtonText(), "Close");
    EXPECT_TRUE (panel.isOpaque());
    EXPECT_EQ (panel.titleLabel.findColour (juce::Label::textColourId), jw::colours::text);
    EXPECT_EQ (panel.versionLabel.findColour (juce::Label::textColourId), jw::colours::textDim);
}

TEST (AboutPanel, PaintsTheBackgroundUnderAnAccentBar)
{
    jw::EditorBase::AboutPanel panel;
    panel.setSize (400, 300);
    const auto image = kitlook::render (panel);
    // A 3-pixel accent bar runs across the top, with background beneath it.
    EXPECT_TRUE (kitlook::allPixels (image, {0, 0, 400, 3}, jw::colours::accentSoft));
    EXPECT_TRUE (kitlook::allPixels (image, {0, 3, 400, 60}, jw::colours::background));
    EXPECT_TRUE (kitlook::anyPixelNear (image, panel.titleLabel.getBounds(), jw::colours::text, 12));
    EXPECT_TRUE (
        kitlook::anyPixelNear (image, panel.closeButton.getBounds().reduced (4), jw::colours::panel, 0));
}

TEST (AboutPanel, LogoClickOpensCloseHidesAndTheSamePanelReturns)
{
    ArtChoice choice;
    choice.panel = true;
    choice.logo = true;
    ArtEditor e (choice);
    auto& editor = *e.editor;
    // Putting the editor on the desktop makes the panel showing, so it can take keyboard focus.
    editor.addToDesktop (0);
    editor.setVisible (true);

    EXPECT_EQ (editor.aboutPanel(), nullptr);
    ASSERT_TRUE (editor.badge().onClick != nullptr);
    editor.badge().onClick();

    auto* panel = editor.aboutPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (panel->isOpaque());
    EXPECT_EQ (panel->getParentComponent(), &editor);
    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
    EXPECT_EQ (editor.getIndexOfChildComponent (panel), editor.getNumChildComponents() - 1) << "in front";
    EXPECT_TRUE (panel->hasKeyboardFocus (true));

    // Painting the editor shows the panel and nothing of the art behind it.
    const auto image = kitlook::render (editor);
    EXPECT_EQ (image.getPixelAt (5, 200), jw::colours::background);
    // The opaque panel hides the panel art completely.
    EXPECT_FALSE (kitlook::anyPixelNear (image, image.getBounds(), kitlook::panel1x, 0));

    panel->closeButton.onClick();
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (editor.aboutPanel(), panel) << "Close hides, it does not destroy";

    editor.badge().onClick();
    EXPECT_EQ (editor.aboutPanel(), panel);
    EXPECT_TRUE (panel->isVisible());

    editor.removeFromDesktop();
}

TEST (AboutPanel, ResizingKeepsItCoveringTheEditor)
{
    ArtChoice choice;
    choice.panel = true;
    choice.logo = true;
    ArtEditor e (choice);
    e.editor->logoClicked();
    auto* panel = e.editor->aboutPanel();
    ASSERT_NE (panel, nullptr);

    e.editor->setSize (1000, 700);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    // At 1000 x 700 the block starts at (1000 - 300) / 2 = 350 and (700 - 166) / 2 = 267.
    EXPECT_EQ (panel->titleLabel.getBounds(), juce::Rectangle<int> (350, 267, 300, 38)) << "block re-centred";

    panel->setVisible (false);
    e.editor->setSize (600, 450);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 600, 450)) << "also while hidden";
}

//==============================================================================
// Renders kept in the build folder for a person to look at.

TEST (EditorBaseRenders, WithoutArt)
{
    // Writes PNGs and asserts nothing; they cover no art, a 2x display and the open about panel.
    kitlook::TestProcessor processor;
    TestEditor editor (processor, 560, 418);
    editor.setSize (700, 500);
    kitlook::savePng (kitlook::render (editor), "kit_editor_no_art.png");
    kitlook::savePng (kitlook::render (editor, 2.0f), "kit_editor_no_art@2x.png");
    editor.logoClicked();
    kitlook::savePng (kitlook::render (editor), "kit_editor_about.png");
}

#if QUIB_HAS_JWART
namespace
{
// Uses the product's embedded table, which exists only when the build provides it.
jw::ArtSource realArt()
{
    return {JWArt::namedResourceList, JWArt::namedResourceListSize, &JWArt::getNamedResource};
}
} // namespace

TEST (EditorBaseRealArt, PanelAndLogoFromTheEmbeddedArt)
{
    kitlook::TestProcessor processor;
    TestEditor editor (processor, realArt());
    editor.setSize (560, 418);

    ASSERT_NE (editor.getSkin().panel, nullptr);
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<int> (0, 0, 560, 418));
    EXPECT_TRUE (editor.badge().isVisible());
    EXPECT_EQ (editor.badge().getBounds(), juce::Rectangle<int> (510, 368, 44, 44));

    const auto panel1x = editor.getSkin().panel->forScale (1.0f);
    const auto image = kitlook::render (editor);
    // At 560 x 418 with scale 1, each editor pixel should equal the same pixel of the 1x panel
    // picture.
    for (auto p : {juce::Point<int> (100, 100), juce::Point<int> (280, 209), juce::Point<int> (20, 400)})
        EXPECT_EQ (image.getPixelAt (p.x, p.y), panel1x.getPixelAt (p.x, p.y)) << p.toString();
    kitlook::savePng (image, "kit_editor_real_art.png");

    const auto panel2x = editor.getSkin().panel->forScale (2.0f);
    const auto image2x = kitlook::render (editor, 2.0f);
    ASSERT_EQ (image2x.getWidth(), 1120);
    EXPECT_COLOUR_NEAR (image2x.getPixelAt (200, 200), panel2x.getPixelAt (200, 200), 2);
    kitlook::savePng (image2x, "kit_editor_real_art@2x.png");

    editor.setSize (900, 500);
    kitlook::savePng (kitlook::render (editor), "kit_editor_real_art_wide.png");
}
#endif
