// The scene editor keeps its pieces at device resolution and paints them as blits. Checked on rendered
// pixels: an editor that has painted other sizes, scales, fades, squashes and level pairs before paints
// exactly what a fresh editor paints, and pieces moved by their transforms land where the transforms put
// them at a UI scale of 1.5 on a display of physical scale 2.

#include <gtest/gtest.h>

#include <optional>

#include "scene_support.h"

using namespace scene_test;

namespace
{

// How many pixels differ, and where the first one is.
struct Difference
{
    int count = 0;
    juce::Point<int> first;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    if (a.getBounds() != b.getBounds())
        return {-1, {}};

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y) && d.count++ == 0)
                d.first = {x, y};
    return d;
}

QuibEditor::SceneState settled (float weight, float statePos)
{
    QuibEditor::SceneState s;
    s.weight = weight;
    s.statePos = statePos;
    s.squash = QuibEditor::squashForWeight (weight);
    return s;
}

// One look at the scene: the editor's size, the display's scale, and either a state to show or a level
// position to hold (which the editor's own step turns into a pair, as the animation does).
struct View
{
    int width = 840;
    int height = 627;
    float physicalScale = 1.0f;
    QuibEditor::SceneState state = settled (30.0f, 2.0f);
    QuibEditor::Pair pair{1, 15, 30, 1.0f};
    float hold = -1.0f;
};

juce::Image look (QuibEditor& editor, const View& v)
{
    editor.setSize (v.width, v.height);
    QuibEditorProbe probe{editor};

    if (v.hold >= 0.0f)
    {
        // A level pair met on the way is drawn from the art until its pictures are made, a few per
        // step; half a second of steps makes them.
        for (int step = 0; step < 30; ++step)
            editor.holdDrawingsForTool (v.hold);
    }
    else
    {
        probe.show (v.state, v.pair);
    }

    return renderAt (editor, v.physicalScale);
}

View withSquash (float squash)
{
    View v;
    v.state = settled (50.0f, 2.0f);
    v.state.squash = squash;
    v.state.pumpFrame = 3;
    v.state.blink = 0.6f;
    v.state.buttonPhase = 0.1f;
    v.pair = {2, 30, 47, 0.0f};
    return v;
}

View fading (float t)
{
    View v;
    v.state = settled (56.0f, 3.0f + t);
    v.state.pumpFrame = 2;
    v.state.squash = 1.5f;
    v.pair = {3, 47, 65, t};
    return v;
}

View held (float position)
{
    View v;
    v.hold = position;
    return v;
}

View sized (int width, int height, float physicalScale)
{
    View v = fading (0.4f);
    v.width = width;
    v.height = height;
    v.physicalScale = physicalScale;
    return v;
}
} // namespace

TEST (SceneDeviceArt, AnEditorThatPaintedOtherViewsPaintsWhatAFreshOneDoes)
{
    struct Case
    {
        const char* change;
        std::vector<View> views;
    };

    const std::vector<Case> cases = {
        {"resize", {sized (840, 627, 1.0f), sized (701, 523, 1.0f)}},
        {"physical scale", {sized (840, 627, 1.0f), sized (840, 627, 2.0f)}},
        {"fade position", {fading (0.3f), fading (0.6f)}},
        {"squash down, up and past where it started",
         {withSquash (2.0f), withSquash (-3.5f), withSquash (5.5f), withSquash (0.5f)}},
        {"level pairs away and back", {held (0.0f), held (4.5f), held (5.5f), held (0.5f)}},
        {"fade after a settled level", {held (3.0f), fading (0.5f)}},
    };

    for (const auto& c : cases)
    {
        QuibProcessor warmProcessor, freshProcessor;
        QuibEditor warm (warmProcessor);
        QuibEditor fresh (freshProcessor);

        juce::Image last;
        for (const auto& v : c.views)
            last = look (warm, v);

        const auto expected = look (fresh, c.views.back());
        const auto d = compare (last, expected);
        EXPECT_EQ (d.count, 0) << c.change << ": first difference at " << d.first.toString();
    }
}

TEST (SceneDeviceArt, APaintATileAtATimeIsTheFullPaint)
{
    // A window repaints regions, whose edges cut the pieces anywhere: faded ones (the wobble layers, the
    // puffs, the lamp's rays, the spark and streaks), turned ones (the knob, the flying button, the
    // falling piece), squashed ones and pieces drawn through a fade's masks. Each pixel must come out as
    // the full paint has it. Left out are the eyelids of a blink and the fallen piece's shadow: the
    // framework fills their paths itself and thins a path's last column at the right edge of the clip's
    // bounds, and no step's repaint has its bounds end within them.
    QuibEditor::SceneState busy = settled (75.0f, 3.4f);
    busy.squash = 2.5f;
    busy.pumpFrame = 3;
    busy.glow = 0.7f;
    busy.flicker = 0.5f;
    busy.wobbleX[0] = 0.7f;
    busy.wobbleX[1] = -1.3f;
    busy.wobbleAlpha[0] = 0.6f;
    busy.wobbleAlpha[1] = 0.83f;
    busy.buttonPhase = 0.28f;
    for (int j = 0; j < 7; ++j)
        busy.puffPhase[j] = 0.05f + 0.1f * (float)j;

    struct Case
    {
        const char* name;
        View view;
    };
    std::vector<Case> cases = {{"hits mid-fade", fading (0.45f)},
                               {"hits mid-fade on a scaled display", fading (0.45f)},
                               {"popping and squashed", withSquash (2.0f)},
                               {"the piece falling", held (5.45f)},
                               {"the piece falling on a scaled display", held (5.54f)}};
    for (int i : {0, 1})
    {
        cases[(size_t)i].view.state = busy;
        cases[(size_t)i].view.pair = {3, 47, 65, 0.4f};
    }
    cases[1].view.physicalScale = 2.0f;
    cases[2].view.state.blink = 0.0f;
    cases[4].view.physicalScale = 2.0f;

    for (const auto& c : cases)
    {
        QuibProcessor processor;
        QuibEditor editor (processor);
        const auto full = look (editor, c.view);

        // Painted a tile at a time, as a window repaints regions, over a picture of something else. Not the
        // maker's logo: a button of its own, drawn scaled by the framework, which no step repaints.
        auto tiled = juce::Image (juce::Image::ARGB, full.getWidth(), full.getHeight(), true);
        const auto logo = editor.logoBounds();
        for (int y = 0; y < editor.getHeight(); y += 31)
            for (int x = 0; x < editor.getWidth(); x += 41)
            {
                juce::RectangleList<int> tile (juce::Rectangle<int> (x, y, 41, 31));
                tile.subtract (logo);
                juce::Graphics g (tiled);
                g.addTransform (juce::AffineTransform::scale (c.view.physicalScale));
                if (g.reduceClipRegion (tile))
                    editor.paintEntireComponent (g, false);
            }

        auto expected = juce::Image (juce::Image::ARGB, full.getWidth(), full.getHeight(), true);
        {
            juce::Graphics g (expected);
            g.addTransform (juce::AffineTransform::scale (c.view.physicalScale));
            g.excludeClipRegion (logo);
            g.addTransform (juce::AffineTransform::scale (1.0f / c.view.physicalScale));
            g.drawImageAt (full, 0, 0);
        }

        const auto d = compare (tiled, expected);
        EXPECT_EQ (d.count, 0) << c.name << ": " << d.count << " pixels differ, the first at "
                               << d.first.toString();
    }
}

TEST (SceneDeviceArt, MovedPiecesLandWhereTheirTransformsPutThemOnAScaledDisplay)
{
    // UI scale 1.5 with the design area at the origin, on a display of physical scale 2: one design
    // pixel is three device pixels.
    constexpr float physicalScale = 2.0f;
    constexpr float devicePerDesign = 3.0f;

    struct Case
    {
        const char* piece;
        std::function<void (QuibEditor::SceneState&)> set;
        std::function<juce::AffineTransform (QuibEditorProbe&, float&)> transform;
    };

    const std::vector<Case> cases = {
        {"hippo", [] (auto& s) { s.squash = 5.85f; },
         [] (auto& p, float& a)
         {
             a = 1.0f;
             return p.hippoTransform (5.85f);
         }},
        {"hippo", [] (auto& s) { s.squash = -4.5f; },
         [] (auto& p, float& a)
         {
             a = 1.0f;
             return p.hippoTransform (-4.5f);
         }},
        {"dust1", [] (auto& s) { s.puffPhase[1] = 0.4f; },
         [] (auto& p, float& a) { return p.puffTransform (1, 0.4f, a); }},
        {"lampRays",
         [] (auto& s)
         {
             s.glow = 1.0f;
             s.flicker = 1.0f;
         },
         [] (auto& p, float& a)
         {
             a = 1.0f;
             const auto pivot = p.point ("lampPivot");
             return juce::AffineTransform::scale (1.07f, 1.07f, pivot.x, pivot.y);
         }},
        {"wobbleL",
         [] (auto& s)
         {
             s.wobbleX[0] = 1.3f;
             s.wobbleAlpha[0] = 0.6f;
         },
         [] (auto& p, float& a)
         {
             a = 0.6f;
             return juce::AffineTransform::translation (1.3f, 0.0f);
         }},
        // A quarter turn: the turned knob's edges lie along the device pixels again.
        {"knob", [] (auto& s) { s.weight = 30.0f + 100.0f / 3.0f; },
         [] (auto& p, float& a)
         {
             a = 1.0f;
             const auto pivot = p.point ("knobPivot");
             return juce::AffineTransform::rotation (p.knobTurn (30.0f + 100.0f / 3.0f), pivot.x, pivot.y);
         }},
        {"amp47", [] (auto&) {},
         [] (auto&, float& a)
         {
             a = 1.0f;
             return juce::AffineTransform();
         }},
    };

    for (const auto& c : cases)
    {
        QuibProcessor processor;
        TestEditor editor (processor, transparentScene ({{c.piece, red}}).source());
        editor.setSize (840, 627);
        QuibEditorProbe probe{editor};

        // The amp case shows level 47 unfaded; the others level 30, which has no amp.
        const bool amp = juce::String (c.piece).startsWith ("amp");
        auto s = settled (amp ? 47.0f : 30.0f, amp ? 3.0f : 2.0f);
        c.set (s);
        probe.show (s, amp ? QuibEditor::Pair{3, 47, 65, 0.0f} : QuibEditor::Pair{1, 15, 30, 1.0f});
        const auto image = renderAt (editor, physicalScale);

        float opacity = 0.0f;
        const auto layout = amp ? probe.rect ("amp") : probe.rect (c.piece);
        const auto r = layout.transformedBy (c.transform (probe, opacity)) * devicePerDesign;
        const auto inside = grey.interpolatedWith (red, opacity);

        // Two device pixels inside and outside the middle of each edge.
        const std::vector<std::pair<juce::Point<float>, juce::Point<float>>> edges = {
            {{r.getCentreX(), r.getY() + 2.0f}, {r.getCentreX(), r.getY() - 2.0f}},
            {{r.getCentreX(), r.getBottom() - 2.0f}, {r.getCentreX(), r.getBottom() + 2.0f}},
            {{r.getX() + 2.0f, r.getCentreY()}, {r.getX() - 2.0f, r.getCentreY()}},
            {{r.getRight() - 2.0f, r.getCentreY()}, {r.getRight() + 2.0f, r.getCentreY()}},
        };

        // Edges beyond the editor (the stretched hippo's top, the amp's bottom) have nothing to show.
        const auto within = image.getBounds().toFloat();

        for (const auto& [in, out] : edges)
        {
            if (!within.contains (in) || !within.contains (out))
                continue;

            EXPECT_TRUE (near (pixel (image, in.x, in.y), inside, 4))
                << c.piece << " inside at " << in.toString() << ": "
                << pixel (image, in.x, in.y).toDisplayString (false);
            EXPECT_TRUE (near (pixel (image, out.x, out.y), grey, 2))
                << c.piece << " outside at " << out.toString() << ": "
                << pixel (image, out.x, out.y).toDisplayString (false);
        }
    }
}

TEST (SceneDeviceArt, AFadeOnAScaledEditorShowsEachLevelWhereItsMaskIsWhole)
{
    QuibProcessor processor;
    TestEditor editor (processor, transparentScene ({{"amp47", blue}, {"amp65", green}}).source());
    editor.setSize (840, 627);
    QuibEditorProbe probe{editor};

    auto s = settled (56.0f, 3.5f);
    probe.show (s, {3, 47, 65, 0.5f});
    const auto image = render (editor);
    const auto amp = probe.rect ("amp");

    // Where the higher mask is whole or empty over a design pixel and all its neighbours, the scaled
    // picture must show the one level alone.
    const juce::Image::BitmapData mask (probe.maskHi(), juce::Image::BitmapData::readOnly);
    auto uniform = [&] (int x, int y, uint8_t value)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (*mask.getPixelPointer (x + dx, y + dy) != value)
                    return false;
        return true;
    };

    int lower = 0, higher = 0;
    for (int y = (int)amp.getY() + 2; y < (int)amp.getBottom() - 2; y += 3)
    {
        for (int x = (int)amp.getX() + 2; x < (int)amp.getRight() - 2; x += 3)
        {
            const auto centre = pixel (image, ((float)x + 0.5f) * 1.5f, ((float)y + 0.5f) * 1.5f);
            if (uniform (x, y, 0))
            {
                ++lower;
                ASSERT_TRUE (near (centre, blue, 3)) << x << ", " << y;
            }
            else if (uniform (x, y, 255))
            {
                ++higher;
                ASSERT_TRUE (near (centre, green, 3)) << x << ", " << y;
            }
        }
    }

    EXPECT_GT (lower, 100);
    EXPECT_GT (higher, 100);
}

TEST (SceneDeviceArt, PicturesBlittedThroughAFadeMaskAreWhatTheFrameworksClipByTheMaskGives)
{
    // A fade draws a level's pictures through its mask by scaling their pixels itself. It must match
    // the framework's clip by the mask to the bit, including its runs of 254 and 255, as the framework
    // draws the whole picture: where a repaint's edge cuts the picture, a run the framework would start
    // there goes on from the pixels left of the edge.
    constexpr float physicalScale = 2.0f;
    QuibProcessor processor;
    QuibEditor editor (processor);
    editor.setSize (840, 627);
    QuibEditorProbe probe{editor};
    probe.show (settled (56.0f, 3.5f), {3, 47, 65, 0.5f});
    renderAt (editor, physicalScale);

    // Bands of levels along each row (runs the framework treats apart), with noise between them.
    juce::Random random (7);
    for (auto* mask : {&probe.maskHi(), &probe.maskLo()})
    {
        const juce::Image::BitmapData data (*mask, juce::Image::BitmapData::writeOnly);
        const uint8_t bands[] = {0, 1, 127, 253, 254, 255, 254, 0, 255};
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                *data.getPixelPointer (x, y) = (y / 6) % 3 == 2 ? (uint8_t)random.nextInt (256)
                                                                : bands[(x / 5 + y / 18) % 9];
    }
    probe.masksChanged();

    auto noise = [&random] (juce::Image::PixelFormat format, int w, int h)
    {
        juce::Image image (format, w, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto alpha = format == juce::Image::ARGB ? (uint8_t)random.nextInt (256) : (uint8_t)255;
                image.setPixelAt (x, y, juce::Colour ((uint8_t)random.nextInt (256), (uint8_t)random.nextInt (256),
                                                      (uint8_t)random.nextInt (256), alpha));
            }
        return image;
    };

    const auto background = noise (juce::Image::RGB, 1680, 1254).convertedToFormat (juce::Image::ARGB);
    // The clip's left edge falls within bands of 254 and of 1 (254 in the lower mask).
    const juce::Rectangle<int> clip (155, 100, 360, 300);
    const juce::Point<int> origin (241, 187);

    struct Case
    {
        const char* name;
        juce::Image::PixelFormat format;
        bool inWorkingPicture;
        bool lower;
    };
    const Case cases[] = {
        {"translucent picture", juce::Image::ARGB, false, false},
        {"opaque picture", juce::Image::RGB, false, false},
        {"piece drawn into the working picture", juce::Image::ARGB, true, false},
        {"lower level", juce::Image::ARGB, false, true},
    };

    for (const auto& c : cases)
    {
        const auto pixels = noise (c.format, 700, 560);
        auto picture = pixels;
        if (c.inWorkingPicture)
        {
            ASSERT_TRUE (probe.scratchFor (pixels.getBounds()));
            probe.scratch().clear (pixels.getBounds());
            juce::Graphics (probe.scratch()).drawImageAt (pixels, 0, 0);
            picture = probe.scratch().getClippedImage (pixels.getBounds());
        }
        const auto& mask = c.lower ? probe.maskLo() : probe.maskHi();

        auto paint = [&] (bool byBlit, juce::Rectangle<int> region)
        {
            auto image = background.createCopy();
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (physicalScale));
            g.reduceClipRegion (region);
            if (byBlit)
            {
                probe.blit (g, picture, origin, &mask);
            }
            else
            {
                probe.clipTo (g, mask);
                probe.blit (g, pixels, origin, nullptr);
            }
            return image;
        };

        // The framework's drawing of the whole picture, seen through the clip.
        auto expected = background.createCopy();
        {
            juce::Graphics g (expected);
            g.reduceClipRegion ((clip.toFloat() * physicalScale).getSmallestIntegerContainer());
            g.drawImageAt (paint (false, editor.getLocalBounds()), 0, 0);
        }
        const auto actual = paint (true, clip);
        const auto d = compare (expected, actual);
        EXPECT_EQ (d.count, 0) << c.name << ": first at " << d.first.toString();
        EXPECT_GT (compare (background, actual).count, 100000) << c.name << ": the picture was not drawn";
    }
}

TEST (SceneDeviceArt, PicturesBlittedIntoTheSoftwareRenderersImageAreWhatTheFrameworkDraws)
{
    // Plain blits write the renderer's pixels themselves. They must equal the framework's own draw of
    // the same picture to the bit: opaque and premultiplied pictures (clear, opaque, translucent and
    // out-of-range pixels, in runs and alone), clips of several rectangles, pictures partly off the
    // image, at several display scales, and in a context made as a window's repaint makes it.
    QuibProcessor processor;
    QuibEditor editor (processor);
    editor.setSize (840, 627);
    QuibEditorProbe probe{editor};
    probe.show (settled (30.0f, 2.0f), {2, 15, 30, 1.0f});
    renderAt (editor, 2.0f);

    juce::Random random (11);
    auto picture = [&random] (juce::Image::PixelFormat format, int w, int h)
    {
        juce::Image image (format, w, h, false);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                auto* p = data.getPixelPointer (x, y);
                // Runs of a kind, so that whole groups of pixels are clear or opaque now and then.
                const int kind = ((x / 7) * 5 + y) % 5;
                for (int c = 0; c < data.pixelStride; ++c)
                    p[c] = (uint8_t)random.nextInt (256);
                if (data.pixelStride == 4)
                {
                    if (kind == 0)
                        std::fill (p, p + 4, (uint8_t)0);
                    else if (kind == 1)
                        p[3] = 255;
                    else if (kind == 2)
                        for (int c = 0; c < 3; ++c) // premultiplied
                            p[c] = (uint8_t)(p[c] * p[3] / 255);
                    // Otherwise channels may exceed alpha: the framework holds the sum at 255.
                }
            }
        return image;
    };

    auto background = picture (juce::Image::RGB, 1700, 1300).convertedToFormat (juce::Image::ARGB);
    {
        // A translucent background, so that what is under a blended pixel matters in every channel.
        const juce::Image::BitmapData data (background, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                data.getPixelPointer (x, y)[3] = (uint8_t)random.nextInt (256);
    }

    juce::RectangleList<int> clips;
    clips.add ({40, 30, 500, 400});
    clips.add ({700, 20, 333, 517});
    clips.add ({90, 480, 901, 3});

    struct Case
    {
        const char* name;
        juce::Image::PixelFormat format;
        float scale;
        juce::Point<int> origin;
        bool windowContext;
    };
    const Case cases[] = {
        {"translucent at 2", juce::Image::ARGB, 2.0f, {37, 41}, false},
        {"opaque at 2", juce::Image::RGB, 2.0f, {37, 41}, false},
        {"translucent at 1.5, off the top left", juce::Image::ARGB, 1.5f, {-63, -29}, false},
        {"opaque at 1.25, off the right", juce::Image::RGB, 1.25f, {930, 300}, false},
        {"translucent at 1", juce::Image::ARGB, 1.0f, {3, 5}, false},
        {"translucent in a window's repaint", juce::Image::ARGB, 2.0f, {57, 13}, true},
        {"opaque in a window's repaint", juce::Image::RGB, 2.0f, {57, 13}, true},
    };

    for (const auto& c : cases)
    {
        const auto pixels = picture (c.format, 803, 611);

        auto paint = [&] (bool ours)
        {
            auto image = background.createCopy();
            // A window repaints into an image placed at the dirty area's corner, clipped to the dirty list.
            const juce::Point<int> corner = c.windowContext ? juce::Point<int> (-24, -16) : juce::Point<int>();
            juce::LowLevelGraphicsSoftwareRenderer context (image, corner, clips);
            juce::Graphics g (context);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.excludeClipRegion (juce::Rectangle<int> (200, 150, 40, 30).transformedBy (
                juce::AffineTransform::scale (1.0f / c.scale)));
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            if (ours)
                probe.blit (g, pixels, c.origin, nullptr, c.scale);
            else
                g.drawImageTransformed (pixels, juce::AffineTransform::translation ((float)c.origin.x, (float)c.origin.y)
                                                    .scaled (1.0f / c.scale));
            return image;
        };

        const auto expected = paint (false);
        const auto actual = paint (true);
        const auto d = compare (expected, actual);
        EXPECT_EQ (d.count, 0) << c.name << ": first at " << d.first.toString();
        EXPECT_GT (compare (background, actual).count, 10000) << c.name << ": the picture was not drawn";
    }
}

TEST (SceneDeviceArt, FadedPicturesBlittedAreWhatTheFrameworkDrawsWhereverARepaintCutsThem)
{
    // Faded pieces (the wobble layers, the puffs, the lamp's rays) are blended into the renderer's pixels
    // directly too. The framework blends the first pixel of each run through its clip one level stronger
    // than the rest, so a repaint whose edge cuts a faded picture would show it otherwise than a full
    // paint does; the blit blends every pixel as the rest of a run. So the whole picture's blit is the
    // framework's but in its first column, and through any clip it is the whole picture's blit.
    constexpr float physicalScale = 2.0f;
    QuibProcessor processor;
    QuibEditor editor (processor);
    editor.setSize (840, 627);
    QuibEditorProbe probe{editor};
    renderAt (editor, physicalScale);

    juce::Random random (5);
    auto noise = [&random] (juce::Image::PixelFormat format, int w, int h)
    {
        juce::Image image (format, w, h, false);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                auto* p = data.getPixelPointer (x, y);
                const auto alpha = (uint8_t)random.nextInt (256);
                for (int c = 0; c < data.pixelStride; ++c)
                    p[c] = (uint8_t)random.nextInt (256);
                if (data.pixelStride == 4)
                {
                    p[3] = alpha;
                    for (int c = 0; c < 3; ++c) // premultiplied
                        p[c] = (uint8_t)(p[c] * alpha / 255);
                }
            }
        return image;
    };

    const auto background = noise (juce::Image::RGB, 1680, 1254).convertedToFormat (juce::Image::ARGB);
    const juce::Point<int> origin (37, 41);

    // Rectangles whose edges cut the picture, one of them with a hole.
    juce::RectangleList<int> clips;
    clips.add ({60, 30, 200, 150});
    clips.add ({271, 55, 90, 300});
    clips.add ({40, 243, 500, 21});
    clips.subtract (juce::Rectangle<int> (120, 90, 30, 20));

    for (auto format : {juce::Image::ARGB, juce::Image::RGB})
    {
        const auto pixels = noise (format, 803, 611);

        // Alpha levels of 26, 128, 186, 254 and 255.
        for (float opacity : {0.1f, 0.5f, 0.73f, 0.996f, 0.999f})
        {
            SCOPED_TRACE (juce::String (format == juce::Image::ARGB ? "translucent" : "opaque") +
                          " at opacity " + juce::String (opacity));

            auto paint = [&] (bool ours, const juce::RectangleList<int>& region)
            {
                auto image = background.createCopy();
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (physicalScale));
                g.reduceClipRegion (region);
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                if (ours)
                {
                    probe.blit (g, pixels, origin, nullptr, physicalScale, opacity);
                }
                else
                {
                    g.setOpacity (opacity);
                    g.drawImageTransformed (
                        pixels, juce::AffineTransform::translation ((float)origin.x, (float)origin.y)
                                    .scaled (1.0f / physicalScale));
                }
                return image;
            };

            const juce::RectangleList<int> everywhere (editor.getLocalBounds());
            const auto whole = paint (true, everywhere);
            const auto framework = paint (false, everywhere);
            EXPECT_GT (compare (background, whole).count, 100000) << "the picture was not drawn";

            int firstColumn = 0, elsewhere = 0;
            for (int y = 0; y < whole.getHeight(); ++y)
                for (int x = 0; x < whole.getWidth(); ++x)
                    if (whole.getPixelAt (x, y) != framework.getPixelAt (x, y))
                        ++(x == origin.x ? firstColumn : elsewhere);
            EXPECT_EQ (elsewhere, 0);
            if (opacity < 0.99f)
                EXPECT_GT (firstColumn, 100) << "the framework's first column is no longer stronger";

            auto expected = background.createCopy();
            {
                juce::Graphics g (expected);
                g.addTransform (juce::AffineTransform::scale (physicalScale));
                g.reduceClipRegion (clips);
                g.addTransform (juce::AffineTransform::scale (1.0f / physicalScale));
                g.drawImageAt (whole, 0, 0);
            }
            const auto d = compare (expected, paint (true, clips));
            EXPECT_EQ (d.count, 0) << "through the clips: first at " << d.first.toString();
        }
    }
}

TEST (SceneDeviceArt, WhereOnlyOneAmpPictureFitsTheLevelOnShowHasIt)
{
    // At 2500 x 1866 on a display of scale 2 the budget holds one amp picture beside the rest. Settled at
    // the top level after a fade up from 82, the top level's amp must have it: otherwise the amp on show
    // is resampled from the art on every paint while a level no longer shown keeps the room.
    QuibProcessor processor;
    setWeight (processor, 100.0f);
    QuibEditor editor (processor);
    editor.setSize (2500, 1866);
    QuibEditorProbe probe{editor};
    auto steps = [&editor] (int count)
    {
        for (int i = 0; i < count; ++i)
            editor.stepForTool (1.0f / 60.0f);
    };

    editor.holdDrawingsForTool (5.3f);
    renderAt (editor, 2.0f);
    steps (60);
    ASSERT_TRUE (probe.hasAmpPicture (82)) << "the level showing more of the fade holds its picture";
    ASSERT_FALSE (probe.hasAmpPicture (100)) << "the budget was expected to hold one amp picture";

    editor.holdDrawingsForTool (6.0f);
    steps (120);
    renderAt (editor, 2.0f);

    EXPECT_TRUE (probe.hasAmpPicture (100));
    EXPECT_LE (probe.deviceArtBytes(), 96LL * 1024 * 1024);
}

TEST (SceneDeviceArt, SquashesDrawnABandAtATimeAreWhatTheirPicturesShow)
{
    // Where the squashed pictures had to make room, the hippo and the faces are squashed a band of rows
    // at a time as they are drawn. The frame must not change, at squashes up and down, mid-fade.
    for (float squash : {5.85f, -4.5f, 1.3f})
    {
        QuibProcessor processor;
        QuibEditor editor (processor);
        editor.setSize (840, 627);
        QuibEditorProbe probe{editor};
        auto s = settled (56.0f, 3.4f);
        s.squash = squash;
        probe.show (s, {3, 47, 65, 0.4f});

        const auto fromPictures = renderAt (editor, 2.0f);
        ASSERT_TRUE (probe.holdsSquashedPictures());

        probe.squashInBands();
        const auto inBands = renderAt (editor, 2.0f);
        ASSERT_FALSE (probe.holdsSquashedPictures());

        const auto d = compare (fromPictures, inBands);
        EXPECT_EQ (d.count, 0) << "squash " << squash << ": first at " << d.first.toString();
    }
}

// An editor opened on the lowest level at 1920x1433 on a display of scale 2: the pictures of the levels
// either side fill the budget.
struct OpenedLargeOnTheLowestLevel
{
    QuibProcessor processor;
    std::optional<QuibEditor> editor;

    OpenedLargeOnTheLowestLevel()
    {
        setWeight (processor, 0.0f);
        editor.emplace (processor);
        editor->setSize (1920, 1433);
        renderAt (*editor, 2.0f);
    }
};

TEST (SceneDeviceArt, ASquashedPictureWithoutRoomIsNotMadeWhenRoomComesLater)
{
    // A squashed hippo at 1920x1433 on a display of scale 2 is some 19 MB, most of the canvas's rows:
    // made in the middle of a run, when a level's pictures make room, it is one step of tens of
    // milliseconds. Where it first finds no room, squashes are drawn a band at a time from then on.
    OpenedLargeOnTheLowestLevel opened;
    auto& editor = *opened.editor;
    QuibEditorProbe probe{editor};
    ASSERT_GT (probe.deviceArtBytes(), 90LL * 1024 * 1024) << "the budget was expected to be nearly full";

    auto s = settled (0.0f, 0.0f);
    s.squash = 3.0f;
    probe.show (s, {0, 0, 15, 0.0f});
    const auto inBands = renderAt (editor, 2.0f);
    ASSERT_FALSE (probe.holdsSquashedPictures());

    probe.dropLevelPictures();
    ASSERT_LT (probe.deviceArtBytes(), 48LL * 1024 * 1024) << "room for the squashed pictures was expected";

    s.squash = 3.5f;
    probe.show (s, {0, 0, 15, 0.0f});
    const auto later = renderAt (editor, 2.0f);
    EXPECT_FALSE (probe.holdsSquashedPictures());
    EXPECT_GT (compare (inBands, later).count, 0) << "the second squash was expected to show";
}

TEST (SceneDeviceArt, AFadeBlendedIntoTheWindowIsWhatItsFadedPictureShows)
{
    // Where the window's pixels can be written directly, a fade of two amp pictures is first painted by
    // blending into them, with no picture of its own. Where they cannot (here a clip that is not made of
    // rectangles), the faded picture is made and drawn by the framework. Both must give the same frame, to the bit: fades
    // between two amps, from and to level 30 (which shows the background), in a clip of several
    // rectangles as a window's repaint has, at display scales 2 and 1.5.
    struct Case
    {
        float physicalScale;
        QuibEditor::Pair pair;
    };
    const Case cases[] = {
        {2.0f, {0, 0, 15, 0.35f}}, {2.0f, {1, 15, 30, 0.6f}}, {2.0f, {2, 30, 47, 0.45f}},
        {2.0f, {4, 65, 82, 0.5f}}, {1.5f, {5, 82, 100, 0.7f}},
    };

    for (const auto& c : cases)
    {
        QuibProcessor processor;
        QuibEditor editor (processor);
        editor.setSize (840, 627);
        QuibEditorProbe probe{editor};
        probe.show (settled (50.0f, (float)c.pair.index + c.pair.t), c.pair);

        const int w = juce::roundToInt (840.0f * c.physicalScale);
        const int h = juce::roundToInt (627.0f * c.physicalScale);
        juce::RectangleList<int> parts;
        parts.add ({6, 4, w - 12, h / 3});
        parts.add ({w / 5, h / 2, w / 2, h / 4});
        parts.add ({w / 3, h * 4 / 5, w / 7, h / 9});

        auto paint = [&] (bool asPath)
        {
            juce::Image image (juce::Image::ARGB, w, h, true);
            juce::Graphics g (image);
            if (asPath)
            {
                juce::Path path;
                for (const auto& r : parts)
                    path.addRectangle (r);
                g.reduceClipRegion (path);
            }
            else
            {
                g.reduceClipRegion (parts);
            }
            g.addTransform (juce::AffineTransform::scale (c.physicalScale));
            editor.paintEntireComponent (g, false);
            return image;
        };

        const auto name = juce::String (c.pair.lo) + "-" + juce::String (c.pair.hi) + " at " +
                          juce::String (c.physicalScale);
        // The pictures on show are made at a nearby fade position; a new one is first painted directly.
        auto nearby = c.pair;
        nearby.t -= 0.05f;
        probe.show (settled (50.0f, (float)c.pair.index + nearby.t), nearby);
        paint (false);
        probe.show (settled (50.0f, (float)c.pair.index + c.pair.t), c.pair);
        ASSERT_TRUE (probe.hasAmpPicture (c.pair.lo) || c.pair.lo == 30) << name;
        ASSERT_TRUE (probe.hasAmpPicture (c.pair.hi) || c.pair.hi == 30) << name;

        const auto direct = paint (false);
        ASSERT_FALSE (probe.holdsFadedAmpPicture()) << name << ": the fade went through its picture";
        const auto throughPicture = paint (true);
        ASSERT_TRUE (probe.holdsFadedAmpPicture()) << name << ": the faded picture was not made";

        const auto d = compare (direct, throughPicture);
        EXPECT_EQ (d.count, 0) << name << ": first at " << d.first.toString();
        EXPECT_GT (compare (direct, juce::Image (juce::Image::ARGB, w, h, true)).count, w * h / 3) << name;
    }
}

TEST (SceneDeviceArt, TheWidestPixelLoopsGiveTheFramesTheNarrowLoopsGive)
{
    // Where the processor has the wider vector loops, the resampler, the opaque copy, the mask's samples
    // and the scaling by the mask use them. Every frame they make must be the one the narrower loops
    // make: settled, mid-fade (the fade up to 30 scales the lower level by the mask's complement) and
    // squashed, at display scales that put pieces on fractional device pixels.
    struct Case
    {
        float physicalScale;
        float weight;
        QuibEditor::Pair pair;
        float squash;
    };
    const Case cases[] = {
        {2.0f, 30.0f, {2, 30, 47, 0.0f}, 0.0f},
        {3.0f, 56.0f, {3, 47, 65, 0.4f}, 4.2f},
        {1.25f, 90.0f, {5, 82, 100, 0.8f}, -3.1f},
        {1.5f, 22.0f, {1, 15, 30, 0.45f}, 2.0f},
    };

    auto frame = [] (const Case& c)
    {
        QuibProcessor processor;
        QuibEditor editor (processor);
        editor.setSize (1000, 747);
        QuibEditorProbe probe{editor};
        auto s = settled (c.weight, (float)c.pair.index + c.pair.t);
        s.squash = c.squash;
        probe.show (s, c.pair);
        return renderAt (editor, c.physicalScale);
    };

    for (const auto& c : cases)
    {
        QuibEditor::wideLoops = true;
        const auto wide = frame (c);
        QuibEditor::wideLoops = false;
        const auto narrow = frame (c);
        QuibEditor::wideLoops = true;

        const auto d = compare (wide, narrow);
        EXPECT_EQ (d.count, 0) << "at scale " << c.physicalScale << ": first at " << d.first.toString();
    }
}

TEST (SceneDeviceArt, APartMadeAmpShowsItsRowsMadeAndTheArtBelowThem)
{
    // An amp picture made a band per step is used as far as it is made; the art gives the rows below.
    // The frame must be the one its whole picture gives, with nothing of the rows not made yet showing,
    // whether one row, half or all but one are made.
    for (float physicalScale : {2.0f, 1.25f})
    {
        for (float madeShare : {0.0f, 0.5f, 1.0f, 2.0f})
        {
            QuibProcessor processor;
            QuibEditor editor (processor);
            editor.setSize (840, 627);
            QuibEditorProbe probe{editor};
            probe.show (settled (47.0f, 3.0f), {3, 47, 65, 0.0f});
            const auto whole = renderAt (editor, physicalScale);
            ASSERT_TRUE (probe.hasAmpPicture (47));

            const int height = probe.ampPictureHeight (47);
            const int rows = madeShare > 1.5f ? height : juce::jlimit (1, height - 1, juce::roundToInt (madeShare * (float)height));
            probe.unmakeAmpRows (47, rows);
            ASSERT_FALSE (probe.hasAmpPicture (47));

            const auto d = compare (renderAt (editor, physicalScale), whole);
            EXPECT_EQ (d.count, 0) << rows << " of " << height << " rows at " << physicalScale << ": first at "
                                   << d.first.toString();
        }
    }
}

TEST (SceneDeviceArt, TheWorkingPictureIsThereWhenTheOtherPicturesFillTheBudget)
{
    // Opening on the lowest level of a large window on a display of scale 2 fills the budget with the
    // pictures of the levels either side. The working picture must be made first: without it the hippo,
    // the faces and the puffs are drawn by the framework, several times slower.
    OpenedLargeOnTheLowestLevel opened;
    QuibEditorProbe probe{*opened.editor};

    EXPECT_GT (probe.deviceArtBytes(), 90LL * 1024 * 1024) << "the budget was expected to be nearly full";
    EXPECT_LE (probe.deviceArtBytes(), 96LL * 1024 * 1024);
    EXPECT_TRUE (probe.hasWorkingPicture());
}
