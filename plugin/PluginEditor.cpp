// QuibEditor: the shell (construction, face choice, the artwork face's set-up, the timers, the tool
// hooks, design geometry basics and the cross-fade masks) and the fallback face drawn in code.

#include "PluginEditor.h"

// The art table is optional in a build; without it the editor shows the face drawn in code.
#if __has_include(<JWArt.h>)
#include <JWArt.h>
// embeddedArt then hands the editor the generated resource table.
#define QUIB_EDITOR_HAS_ART 1
#else
// Without the table, embeddedArt returns an empty ArtSource.
#define QUIB_EDITOR_HAS_ART 0
#endif

#include <algorithm>
#include <cmath>

namespace
{
// The fallback face's own colours, beside the kit palette.
const juce::Colour teal{0xff1f8a8a};
const juce::Colour tealSoft{0xff17494b};
const juce::Colour tealLit{0xff8ff5ea};

// The design canvas, in design pixels.
constexpr int canvasWidth = 560;
// Passed to EditorBase as the design size; maskChanges maps mask pixels onto the same 560 by 418
// canvas.
constexpr int canvasHeight = 418;

// Shared by the code face's knob and, with a face-specific sentence appended, by the artwork dial.
// The reset it promises matches the alt double-click value set on both.
const juce::String
    knobHelp ("How hard the bass is leaned on, 0 to 100. Turning it up drives the bass into the "
              "compressor and brings the output back down by the same amount, so it gets heavier "
              "and more even without getting louder. Double-click to reset to 30.");

// The artwork face needs every one of these; the other scene pieces are optional.
const char* const facePieces[] = {
    "hippo",    "amp0",    "amp15",      "amp47",  "amp65",     "amp82",      "amp100", "face0",
    "face15",   "face47",  "face65",     "face82", "face100",   "knob",       "lamp",   "lampLit",
    "lampRays", "tape",    "badge",      "blink",  "button",    "buttonGone", "spark",  "streaks",
    "wobbleL",  "wobbleR", "grille30_1", "dust0",  "order0_15", "order82_100"};

jw::ArtSource embeddedArt()
{
#if QUIB_EDITOR_HAS_ART
    return {JWArt::namedResourceList, JWArt::namedResourceListSize, JWArt::getNamedResource};
#else
    return {};
#endif
}
} // namespace

//==============================================================================
QuibEditor::QuibEditor (QuibProcessor& p) : QuibEditor (p, embeddedArt())
{
}

// Delegated to by the one-argument constructor. The knob is bound to the "weight" parameter before
// anything else. The face is then chosen once: with full artwork, setupFace runs and the timer
// drives faceStep at sceneStepsPerSecond. Otherwise the code face's knob and lamp are shown and
// ticked at a fixed 30 Hz. setDefaultSize comes last, once every child exists.
QuibEditor::QuibEditor (QuibProcessor& p, const jw::ArtSource& source)
    : jw::EditorBase (p, source, canvasWidth, canvasHeight), processorRef (p),
      knob (p.parameterState, "weight", "Weight")
{
    knob.slider.setHelpText (knobHelp);
    // Alt-double-click returns the knob to 30, the value the help text names.
    knob.slider.setDoubleClickReturnValue (true, 30.0, juce::ModifierKeys::altModifier);

    // Added as a child but kept hidden.
    addChildComponent (devReadout);
    devReadout.setVisible (false);

    if (hasFace())
    {
        setupFace();
        // Given the hi-res clock so faceStep can measure real elapsed time rather than trusting
        // the timer rate.
        timer.callback = [this] { faceStep (juce::Time::getMillisecondCounterHiRes()); };
        timer.startTimerHz (sceneStepsPerSecond);
    }
    else
    {
        // Cleared again in the destructor before the slider outlives this look-and-feel's use.
        knob.slider.setLookAndFeel (&tealLook);
        addAndMakeVisible (knob);
        addAndMakeVisible (lamp);
        // A fixed step matching the 30 Hz timer, unlike faceStep's measured one.
        timer.callback = [this] { tickCodeFace (1.0f / 30.0f); };
        timer.startTimerHz (30);
    }

    // Last, so layoutContent sees every child that was added above.
    setDefaultSize();
}

// Stops the timer first so no callback runs on a half-destroyed editor. JUCE expects a LookAndFeel
// to be detached from components before it is deleted.
QuibEditor::~QuibEditor()
{
    timer.stopTimer();
    knob.slider.setLookAndFeel (nullptr);
    dial.setLookAndFeel (nullptr);
}

// True only when the panel and every name in facePieces have images; one missing piece sends the
// whole editor to the code face. It is asked again in layout and the tool hooks rather than
// cached.
bool QuibEditor::hasFace() const
{
    if (!jw::hasArtImages (skin.panel))
        return false;

    for (auto* name : facePieces)
        if (!jw::hasArtImages (skin.art (name)))
            return false;

    return true;
}

// The dial is the hit area over the artwork knob. This also gathers each level's art, builds one
// threshold map and tile range table per neighbouring level pair, and places the scene on the
// level nearest the current weight.
void QuibEditor::setupFace()
{
    dial.setLookAndFeel (&blankLook);
    dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    dial.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    dial.setTitle ("Weight");
    dial.setDescription ("Weight, 0 to 100: how hard the bass is leaned on.");
    dial.setHelpText (knob.slider.getHelpText() +
                      " On the face it is the big black knob on the amp: drag up or down. The hippo settles "
                      "heavier and the amp gets more crushed as it goes up.");
    dial.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // If the parameter is absent, the dial stays unbound.
    if (auto* parameter = processorRef.parameterState.getParameter ("weight"))
        dialAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, dial, nullptr);

    dial.setDoubleClickReturnValue (true, 30.0, juce::ModifierKeys::altModifier);
    addAndMakeVisible (dial);

    // Counts consecutive dust pieces upward from dustCount's current value, stopping at the first
    // missing one and never going past 8.
    while (dustCount <= 7 && skin.art ("dust" + juce::String (dustCount)) != nullptr)
        ++dustCount;

    // The frame count is stored as the x of the manifest's "pumpFrames" rectangle; an x of 3 gives
    // frames 3 and lookups of grille<w>_1 to grille<w>_3. It is at least 1.
    const int frames = std::max (1, (int)rect ("pumpFrames").getX());
    for (int i = 0; i < 7; ++i)
    {
        auto& level = levelArt[i];
        const auto weight = juce::String (stateWeights[i]);
        level.weight = stateWeights[i];
        // Level 30 has no amp or face of its own.
        level.amp = stateWeights[i] == 30 ? nullptr : skin.art ("amp" + weight);
        level.face = stateWeights[i] == 30 ? nullptr : skin.art ("face" + weight);
        // Frames missing from the skin are skipped, so a level's grille list can be shorter than
        // frames.
        for (int frame = 1; frame <= frames; ++frame)
            if (auto* grille = skin.art ("grille" + weight + "_" + juce::String (frame)))
                level.grille.push_back (grille);
    }

    // One threshold map per level pair, one byte per pixel of the first order piece found; a piece of
    // another size would not line up with the masks, so it gets no map and fades flat.
    orderMasks.clear();
    orderTiles.clear();
    for (int i = 0; i < 6; ++i)
    {
        std::vector<uint8_t> map;
        auto* piece =
            skin.art ("order" + juce::String (stateWeights[i]) + "_" + juce::String (stateWeights[i + 1]));

        if (jw::hasArtImages (piece))
        {
            const auto& image = piece->forScale (1.0f);

            // The first order piece found fixes the mask size for all pairs.
            if (maskW == 0)
            {
                maskW = image.getWidth();
                maskH = image.getHeight();
            }

            if (image.isValid() && image.getWidth() == maskW && image.getHeight() == maskH)
            {
                map.resize ((size_t)maskW * (size_t)maskH);
                const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

                for (int y = 0; y < maskH; ++y)
                    for (int x = 0; x < maskW; ++x)
                        map[(size_t)y * (size_t)maskW + (size_t)x] =
                            (uint8_t)((data.getPixelColour (x, y).getARGB() >> 16) & 0xff);
            }
        }

        // The lowest and highest threshold of each tile, so that a step of the fade finds where the masks
        // changed without going over every pixel.
        std::vector<std::pair<uint8_t, uint8_t>> tiles;
        if (!map.empty())
        {
            // Tile counts round up, so edge tiles can be partial; a width of 100 with tiles of 16
            // gives 7 across.
            const int across = (maskW + maskTile - 1) / maskTile;
            const int down = (maskH + maskTile - 1) / maskTile;
            // Starting at {255, 0}, the first pixel sets both bounds. Only a tile with no pixels
            // could keep lowest above highest.
            tiles.assign ((size_t)(across * down), {255, 0});
            for (int y = 0; y < maskH; ++y)
                for (int x = 0; x < maskW; ++x)
                {
                    auto& [lowest, highest] = tiles[(size_t)((y / maskTile) * across + x / maskTile)];
                    const uint8_t v = map[(size_t)y * (size_t)maskW + (size_t)x];
                    lowest = std::min (lowest, v);
                    highest = std::max (highest, v);
                }
        }

        // Pushed even when empty, so entry i always belongs to pair i.
        orderMasks.push_back (std::move (map));
        orderTiles.push_back (std::move (tiles));
    }

    // Left unallocated when no order piece was usable; rebuildMasks then returns at once because
    // maskW is 0.
    if (maskW > 0)
    {
        maskLo = juce::Image (juce::Image::SingleChannel, maskW, maskH, true);
        maskHi = juce::Image (juce::Image::SingleChannel, maskW, maskH, true);
    }

    // Open on the level nearest the weight, without the animation's hysteresis.
    const float w = rawWeight();
    current.weight = w;
    current.squash = squashForWeight (w);

    // Counts the thresholds the weight strictly exceeds. Weight 30 passes 7.5 and 22.5, giving
    // state 2; weight 100 gives 6; a weight exactly on a threshold stays below it.
    targetState = 0;
    for (float threshold : {7.5f, 22.5f, 38.5f, 56.0f, 73.5f, 91.0f})
        if (w > threshold)
            ++targetState;

    // An integer position makes pairAt return t 0, or pair 5 at t 1 for state 6.
    current.statePos = (float)targetState;
    // Starting drawn equal to current leaves nothing to animate on opening.
    drawn = current;
    pair = pairAt (current.statePos);
    rebuildMasks (pair.index, pair.t);

    // Snapshots the processor's counters, so later comparisons count only blocks and onsets from
    // now on.
    lastBlockCount = processorRef.meterBlockCount.load();
    lastOnsetCount = processorRef.meterOnsetCount.load();
}

// The first call uses the nominal step. Later steps are real elapsed seconds clamped to [0.001,
// 0.1]: a 250 ms stall advances 0.1 s, and two callbacks 0.2 ms apart advance 0.001 s.
void QuibEditor::faceStep (double nowMs)
{
    // A stalled message loop must not throw the springs; a burst of callbacks must still advance.
    float step = 1.0f / (float)sceneStepsPerSecond;

    if (lastTickMs > 0.0)
    {
        const double elapsed = (nowMs - lastTickMs) * 0.001;
        step = elapsed < 0.001 ? 0.001f : (elapsed > 0.1 ? 0.1f : (float)elapsed);
    }

    lastTickMs = nowMs;
    tick (step);
}

// An unset callback is ignored.
void QuibEditor::Timed::timerCallback()
{
    if (callback)
        callback();
}

//==============================================================================
void QuibEditor::stepForTool (float seconds)
{
    // The tool takes over time entirely, so the timer must not also advance the scene.
    timer.stopTimer();

    if (hasFace())
        tick (seconds);
    else
        tickCodeFace (seconds);
}

// Positions below 0 and NaN become -1, and those above 6 become 6. The zero-length tick redraws
// without advancing anything.
void QuibEditor::holdDrawingsForTool (float position)
{
    if (position < 0.0f || std::isnan (position))
        position = -1.0f;
    else if (position > 6.0f)
        position = 6.0f;

    heldState = position;

    if (hasFace())
        tick (0.0f);
}

// A puff is counted when its phase is 0 or more, and the button is active on the same test.
QuibEditor::Activity QuibEditor::getActivity() const
{
    Activity a;
    a.squash = current.squash;
    a.pumpFrame = (float)current.pumpFrame;
    a.glow = current.glow;
    a.puffs = (int)std::count_if (std::begin (current.puffPhase), std::end (current.puffPhase),
                                  [] (float phase) { return phase >= 0.0f; });
    a.button = current.buttonPhase >= 0.0f;
    a.blinking = current.blink > 0.0f;
    return a;
}

// Accepts only the ellipse inscribed in the bounds, testing each pixel's centre. In 100 by 100
// bounds, pixel (99, 50) gives u 0.99 and v 0.01, so it is inside; pixel (0, 0) gives 1.96, so it
// is outside.
bool QuibEditor::Dial::hitTest (int x, int y)
{
    const auto b = getLocalBounds().toFloat();

    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return false;

    const float hw = 0.5f * b.getWidth();
    const float hh = 0.5f * b.getHeight();
    const float u = ((float)x + 0.5f - (b.getX() + hw)) / hw;
    const float v = ((float)y + 0.5f - (b.getY() + hh)) / hh;
    return u * u + v * v <= 1.0f;
}

//==============================================================================
juce::AffineTransform QuibEditor::designToScreen() const
{
    const auto area = getDesignArea();
    return juce::AffineTransform::scale (getUiScale()).translated ((float)area.getX(), (float)area.getY());
}

// A name missing from the manifest yields the default empty rectangle.
juce::Rectangle<float> QuibEditor::rect (const juce::String& name) const
{
    return skin.manifest.rect (name, {});
}

juce::Point<float> QuibEditor::point (const juce::String& name) const
{
    return rect (name).getPosition();
}

// Position 2.3 gives pair 2 with t 0.3. Position -1 gives pair 0 with t 0, and 7 gives pair 5 with
// t 1.
QuibEditor::Pair QuibEditor::pairAt (float position) const
{
    const int i = juce::jlimit (0, 5, (int)std::floor (position));
    return {i, stateWeights[i], stateWeights[i + 1], juce::jlimit (0.0f, 1.0f, position - (float)i)};
}

// Linear, with 30 mapping to 0 and 100 to 3; weight 0 gives about -1.29.
float QuibEditor::squashForWeight (float weight)
{
    return (weight - 30.0f) * 3.0f / 70.0f;
}

float QuibEditor::rawWeight() const
{
    // A host can hand the parameter a NaN; the scene then stays at the weight it shows.
    if (auto* value = processorRef.parameterState.getRawParameterValue ("weight"))
        if (const float w = value->load(); !std::isnan (w))
            return w;

    return current.weight;
}

// Coverage by threshold byte at fade position t. At t 0.5 the level is 127.5: threshold 127 gets
// 8, 120 gets 120, and 128 and above get 0.
void QuibEditor::maskCoverage (float t, uint8_t* coverage)
{
    // The level sweeps 10.2 past the threshold range on both sides, so every pixel is fully one
    // level at t = 0 and t = 1; each turns over 255 / 16 levels once the sweep passes its threshold.
    const float level = (t * 1.08f - 0.04f) * 255.0f;
    for (int thr = 0; thr < 256; ++thr)
        coverage[thr] = (uint8_t)juce::jlimit (0, 255, juce::roundToInt ((level - (float)thr) * 16.0f));
}

std::vector<juce::Rectangle<float>> QuibEditor::maskChanges (int index, float from, float to) const
{
    // Where the higher level shows between the two fade positions, as painting draws it: a settled pair
    // draws one level whole, without the masks.
    uint8_t before[256], after[256];
    // Mirrors painting: outside the open interval the pair shows one level whole.
    auto coverageAt = [] (float t, uint8_t* coverage)
    {
        if (t <= 0.0f || t >= 1.0f)
            std::fill_n (coverage, 256, (uint8_t)(t <= 0.0f ? 0 : 255));
        else
            maskCoverage (t, coverage);
    };
    coverageAt (from, before);
    coverageAt (to, after);

    // How many thresholds up to each one changed their coverage.
    int changedUpTo[257] = {};
    // A prefix count: changedUpTo[h + 1] - changedUpTo[l] is the number of changed thresholds in
    // [l, h].
    for (int thr = 0; thr < 256; ++thr)
        changedUpTo[thr + 1] = changedUpTo[thr] + (before[thr] != after[thr] ? 1 : 0);

    if (changedUpTo[256] == 0)
        return {};

    // Without tiles for this pair, the whole design canvas is reported changed.
    const bool hasTiles = index >= 0 && index < (int)orderTiles.size() && !orderTiles[(size_t)index].empty();
    if (!hasTiles || maskW <= 0 || maskH <= 0)
        return {juce::Rectangle<float> (560.0f, 418.0f)};

    // A tile changed if a threshold within its range did. Each is grown by a mask pixel on every side:
    // a device pixel blends the two mask pixels either side of it. A row's changed tiles side by side
    // make one area.
    const auto& tiles = orderTiles[(size_t)index];
    const int across = (maskW + maskTile - 1) / maskTile;
    const int down = (maskH + maskTile - 1) / maskTile;
    const float sx = 560.0f / (float)maskW;
    const float sy = 418.0f / (float)maskH;
    std::vector<juce::Rectangle<float>> areas;

    for (int ty = 0; ty < down; ++ty)
    {
        for (int tx = 0; tx < across;)
        {
            auto changed = [&] (int x)
            {
                const auto [lowest, highest] = tiles[(size_t)(ty * across + x)];
                // The lowest <= highest test passes over a tile that still holds its {255, 0}
                // start.
                return lowest <= highest && changedUpTo[highest + 1] - changedUpTo[lowest] > 0;
            };

            if (!changed (tx))
            {
                ++tx;
                continue;
            }

            const int first = tx;
            while (tx < across && changed (tx))
                ++tx;

            // Clamped to the mask edge before the one-pixel growth, so areas may reach one mask
            // pixel past the canvas.
            const int x0 = first * maskTile - 1, x1 = std::min (maskW, tx * maskTile) + 1;
            const int y0 = ty * maskTile - 1, y1 = std::min (maskH, (ty + 1) * maskTile) + 1;
            areas.push_back ({(float)x0 * sx, (float)y0 * sy, (float)(x1 - x0) * sx, (float)(y1 - y0) * sy});
        }
    }

    return areas;
}

// Returns early for an unchanged pair and t, or when no masks exist. maskHi gets each pixel's
// coverage and maskLo its complement, so the two levels' weights always sum to 255.
void QuibEditor::rebuildMasks (int index, float t)
{
    if (index == maskIndex && t == maskT)
        return;

    if (maskW == 0)
        return;

    maskIndex = index;
    maskT = t;

    // The coverage depends only on the threshold byte, so work it out once per byte value.
    uint8_t coverage[256];
    maskCoverage (t, coverage);

    const bool hasMap = index >= 0 && index < (int)orderMasks.size() && !orderMasks[(size_t)index].empty();
    // A pair without a map fades uniformly, as though every pixel's threshold were 127.
    const uint8_t flat = coverage[127];

    juce::Image::BitmapData lo (maskLo, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData hi (maskHi, juce::Image::BitmapData::writeOnly);

    // Locals, so that the byte stores below cannot make the compiler read the members again.
    const int width = maskW;
    const int height = maskH;
    const int loStride = lo.pixelStride;
    const int hiStride = hi.pixelStride;
    const uint8_t* map = hasMap ? orderMasks[(size_t)index].data() : nullptr;

    for (int y = 0; y < height; ++y)
    {
        auto* loLine = lo.getLinePointer (y);
        auto* hiLine = hi.getLinePointer (y);
        const uint8_t* thresholds = map != nullptr ? map + (size_t)y * (size_t)width : nullptr;

        for (int x = 0; x < width; ++x)
        {
            const uint8_t v = thresholds != nullptr ? coverage[thresholds[x]] : flat;
            hiLine[x * hiStride] = v;
            loLine[x * loStride] = (uint8_t)(255 - v);
        }
    }

    // Counts rebuilds; it changes only when the mask pixels were rewritten.
    ++maskGeneration;
}

//==============================================================================
// The fallback face.

void QuibEditor::layoutContent (juce::Rectangle<int> content)
{
    // The artwork face lays out its own dial, so the code face's bands are skipped.
    if (hasFace())
    {
        placeDial();
        warmDeviceArt();
        return;
    }

    // Three bands from the top: lamp, knob, wave; each child centred in its band.
    const float s = getUiScale();
    const int side = juce::roundToInt (70.0f * s);

    // Bands shrink when the content is short. At scale 1 with 418 of height, the lamp and wave
    // rows take 70 each and the knob gets 230 of the 278 left.
    const int row1 = std::min (side, content.getHeight());
    lamp.setBounds (content.getX() + (content.getWidth() - side) / 2, content.getY() + (row1 - side) / 2,
                    side, side);

    const int row3 = std::min (side, content.getHeight() - row1);
    const int waveW = juce::roundToInt (300.0f * s);
    const int waveH = juce::roundToInt (50.0f * s);
    codeWaveArea = {content.getX() + (content.getWidth() - waveW) / 2,
                    content.getY() + content.getHeight() - row3 + (row3 - waveH) / 2, waveW, waveH};

    const int mid = content.getHeight() - row1 - row3;
    const int knobSide = std::min ({juce::roundToInt (230.0f * s), content.getWidth(), mid});
    knob.setBounds (content.getX() + (content.getWidth() - knobSide) / 2,
                    content.getY() + row1 + (mid - knobSide) / 2, knobSide, knobSide);
}

void QuibEditor::paintCodeFace (juce::Graphics& g)
{
    const auto a = codeWaveArea.toFloat();

    if (a.getWidth() <= 0.0f || a.getHeight() <= 0.0f)
        return;

    const float amplitude = 0.36f * a.getHeight();
    const float midY = a.getY() + 0.5f * a.getHeight();

    // One and a half sine periods across the width, starting upward.
    juce::Path wave;
    wave.startNewSubPath (a.getX(), midY);
    // 9.424778 is 3 pi, so 96 segments cover 1.5 periods. Subtracting the sine makes the wave rise
    // first, since screen y grows downward.
    for (int j = 1; j <= 96; ++j)
        wave.lineTo (a.getX() + ((float)j / 96.0f) * a.getWidth(),
                     midY - amplitude * std::sin (9.424778f * (float)j / 96.0f));

    // The soft stroke, 1.8 times as wide, is drawn first as a halo under the main one.
    const float stroke = std::max (4.0f, 0.16f * a.getHeight());
    g.setColour (tealSoft);
    g.strokePath (wave, juce::PathStrokeType (1.8f * stroke, juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
    g.setColour (teal);
    g.strokePath (wave,
                  juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void QuibEditor::tickCodeFace (float dt)
{
    const int blocks = processorRef.meterBlockCount.load();
    float target;

    // More than five ticks with no new audio block (about 0.2 s at 30 Hz) send the target to 0, so
    // the lamp goes dark when processing stops.
    if (blocks == lastBlockCount)
    {
        // Capped: only "more than five" matters, and a long-idle editor must not overflow the count.
        codeStale = std::min (codeStale + 1, 1000);
        target = codeStale > 5 ? 0.0f : processorRef.meterGainReductionDb.load();
    }
    else
    {
        codeStale = 0;
        lastBlockCount = blocks;
        target = processorRef.meterGainReductionDb.load();
    }

    // Rises fast (30 ms) and falls slowly (250 ms). At dt 1/30 s, a fall covers about 12.5% of the
    // gap per tick; a gap under 0.001 snaps shut.
    const float tau = target > codeGr ? 0.03f : 0.25f;
    codeGr += (target - codeGr) * (1.0f - std::exp (-dt / tau));
    if (std::abs (target - codeGr) < 0.001f)
        codeGr = target;

    // 12 dB of reduction gives full glow; 3 dB gives 0.25 to the power 0.7, about 0.38.
    lamp.setGlow (std::pow (juce::jlimit (0.0f, 1.0f, codeGr / 12.0f), 0.7f));
}

QuibEditor::Lamp::Lamp()
{
    setTitle ("Gain reduction light");
    setDescription ("Glows brighter the more Quib is squeezing. Dark means nothing is being turned down.");
    setHelpText (
        "Dark: nothing is being turned down. The brighter it glows, the harder the bass is being squeezed.");
    // Purely decorative, so clicks fall through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

void QuibEditor::Lamp::setGlow (float newGlow)
{
    newGlow = juce::jlimit (0.0f, 1.0f, newGlow);

    // Small changes are not worth a repaint, but going dark always is.
    if (newGlow == glow || (newGlow != 0.0f && std::abs (newGlow - glow) < 0.004f))
        return;

    glow = newGlow;
    repaint();
}

// Sizes follow the shorter side m, with r = 0.18 m. A halo of diameter m, drawn only when lit,
// sits under an outline disc of 2.6 r, a body of 2 r blended towards tealLit by glow, and a small
// highlight.
void QuibEditor::Lamp::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float m = std::min (b.getWidth(), b.getHeight());
    const float r = 0.18f * m;
    const juce::Point<float> c (b.getX() + 0.5f * b.getWidth(), b.getY() + 0.5f * b.getHeight());

    if (glow > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (teal.withAlpha (0.55f * glow), c, teal.withAlpha (0.0f),
                                                 {c.x + 0.5f * m, c.y}, true));
        g.fillEllipse (b.getX() + 0.5f * (b.getWidth() - m), b.getY() + 0.5f * (b.getHeight() - m), m, m);
    }

    g.setColour (jw::colours::outline);
    g.fillEllipse (juce::Rectangle<float> (2.6f * r, 2.6f * r).withCentre (c));

    const auto base = tealSoft.darker (0.6f).interpolatedWith (tealLit, glow);
    g.setGradientFill (juce::ColourGradient (base.brighter (0.25f), {c.x - 0.4f * r, c.y - 0.5f * r},
                                             base.darker (0.35f), {c.x + 0.6f * r, c.y + 0.8f * r}, true));
    g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c));

    g.setColour (juce::Colours::white.withAlpha (0.18f + 0.3f * glow));
    g.fillEllipse (
        juce::Rectangle<float> (0.55f * r, 0.4f * r).withCentre ({c.x - 0.35f * r, c.y - 0.45f * r}));
}

void QuibEditor::TealLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                             juce::Slider& slider)
{
    const auto area = juce::Rectangle<float> ((float)x, (float)y, (float)width, (float)height).reduced (6.0f);
    const float radius = std::min (area.getWidth(), area.getHeight()) / 2.0f;
    const auto centre = area.getCentre();
    // sliderPos 0 points at the start angle and 1 at the end angle.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const bool enabled = slider.isEnabled();

    const float trackWidth = std::max (3.0f, 0.14f * radius);
    const float arcRadius = radius - trackWidth / 2.0f;
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle,
                         true);
    g.setColour (enabled ? tealSoft : jw::colours::outline);
    g.strokePath (track, stroke);

    // At the minimum, no value arc is drawn.
    if (sliderPos > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (enabled ? teal : jw::colours::textDim);
        g.strokePath (value, stroke);
    }

    // The body sits 1.4 track widths inside the arc's centre line.
    const float bodyRadius = arcRadius - 1.4f * trackWidth;
    const auto body = juce::Rectangle<float> (2.0f * bodyRadius, 2.0f * bodyRadius).withCentre (centre);
    g.setColour (jw::colours::panel);
    g.fillEllipse (body);
    g.setColour (jw::colours::outline);
    g.drawEllipse (body, 1.5f);

    const float pointerWidth = std::max (3.0f, 0.12f * bodyRadius);
    juce::Path pointer;
    // Built pointing straight up from the centre, starting 4 px inside the body's edge and 0.45
    // body radii long. It is then rotated to the value's angle and moved to the centre.
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, 4.0f - bodyRadius, pointerWidth, 0.45f * bodyRadius,
                                 pointerWidth / 2.0f);
    g.setColour (jw::colours::text);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centre.x, centre.y));
}
