// QuibEditor's artwork face: the scene's geometry and repaint areas, the animation step, and the
// layered painting with per-pixel cross-fades between weight levels.

#include "PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
using Rect = juce::Rectangle<float>;

// Bounding union in which an empty rectangle contributes nothing.
Rect unite (Rect a, Rect b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;

    const float left = std::min (a.getX(), b.getX());
    const float top = std::min (a.getY(), b.getY());
    const float right = std::max (a.getRight(), b.getRight());
    const float bottom = std::max (a.getBottom(), b.getBottom());
    return {left, top, right - left, bottom - top};
}

// Approaches the target with one time constant rising and another falling, then snaps when close.
void smooth (float& value, float target, float rising, float falling, float dt)
{
    const float tau = target > value ? rising : falling;
    const float e = std::exp (-dt / tau);
    value = (target - value) * (1.0f - e) + value;
    if (std::abs (target - value) < 0.001f)
        value = target;
}

constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.1415927f;

// Levels switch 2 weight units past the midpoint, so a knob resting near one does not flicker.
float upwardPoint (int level)
{
    return (float)(QuibEditor::stateWeights[level] + QuibEditor::stateWeights[level + 1]) * 0.5f + 2.0f;
}

float downwardPoint (int level)
{
    return (float)(QuibEditor::stateWeights[level - 1] + QuibEditor::stateWeights[level]) * 0.5f - 2.0f;
}

bool isBlinkLevel (int weight)
{
    return weight == 0 || weight == 15 || weight == 30;
}
} // namespace

//==============================================================================
// Geometry.

juce::AffineTransform QuibEditor::hippoTransform (float squash) const
{
    // Squash toward the seat line: it stays put and the top moves down by exactly `squash`.
    const float seat = rect ("seatY").getY();
    const float top = rect ("hippo").getY();
    const float height = seat - top;
    const float k = height > 1.0f ? squash / height : squash;
    const float s = 1.0f - k;
    return {1.0f, 0.0f, 0.0f, 0.0f, s, (1.0f - s) * seat};
}

float QuibEditor::knobTurn (float weight) const
{
    return ((weight - 30.0f) * 270.0f / 100.0f) * 0.017453292f;
}

juce::AffineTransform QuibEditor::puffTransform (int index, float phase, float& opacity) const
{
    const auto from = point ("dustFrom" + juce::String (index));
    const auto area = rect ("dust" + juce::String (index));

    const float c = juce::jlimit (0.0f, 1.0f, phase / 0.8f);
    opacity = c < 0.08f ? c / 0.08f : std::pow (1.0f - (c - 0.08f) / 0.92f, 1.3f);

    // Drift outward, away from the origin through the puff's own centre.
    const auto d = area.getCentre() - from;
    const float length = std::hypot (d.x, d.y);
    const auto direction = length > 0.01f ? d / length : juce::Point<float>();

    const float s = 0.7f + 0.45f * std::sqrt (c);
    const auto drift = direction * (6.0f * c);
    return juce::AffineTransform::scale (s, s, from.x, from.y).translated (drift.x, drift.y);
}

juce::AffineTransform QuibEditor::buttonTransform (float phase, float squash, float& opacity) const
{
    opacity = 0.0f;

    if (phase < 0.0f || phase >= 0.6f)
        return {};

    const auto centre = rect ("button").getCentre();
    const auto from = point ("buttonFrom").transformedBy (hippoTransform (squash));
    const auto to = point ("buttonTo");

    juce::Point<float> pos;
    float scale, angle;

    if (phase < 0.35f)
    {
        // The arc from the hippo to its landing point, growing and spinning.
        const float k = phase / 0.35f;
        pos = from + (to - from) * k;
        pos.y = pos.y - 72.0f * k * (1.0f - k);
        scale = 0.22f + 0.78f * k;
        angle = 9.424778f * k;
        opacity = 1.0f;
    }
    else
    {
        // Then off along the arc's chord, fading over the last half.
        const float f = (phase - 0.35f) * 4.0f;
        const auto chord = to - from;
        const auto u = chord / std::max (0.01f, std::hypot (chord.x, chord.y));
        pos = to + u * (150.0f * f);
        scale = 1.0f + 0.5f * f;
        angle = (2.0f * f + 3.0f) * pi;
        opacity = f < 0.5f ? 1.0f : 1.0f - 2.0f * (f - 0.5f);
    }

    return juce::AffineTransform::translation (-centre.x, -centre.y)
        .rotated (angle)
        .scaled (scale)
        .translated (pos.x, pos.y);
}

bool QuibEditor::fallenPose (float position, juce::AffineTransform& transform, float& shadow) const
{
    shadow = 0.0f;
    const auto f = rect ("fallen");

    if (f.isEmpty() || position < 4.5f)
        return false;

    const float d = position - 5.0f;
    const float u = juce::jlimit (0.0f, 1.0f, (d - 0.3f) * 4.0f);
    const float v = juce::jlimit (0.0f, 1.0f, (d - 0.55f) * 4.0f);

    const auto c = f.getCentre();
    const auto touch = point ("fallenTouch");
    const auto to = point ("fallenTo");

    float x, y, sy;

    if (u < 1.0f)
    {
        // Falling, accelerating, and flattening over the last 40 % of the fall.
        x = c.x + (touch.x - c.x) * u;
        y = c.y + (touch.y - c.y) * u * u;
        const float k = (u - 0.6f) / 0.39999998f;
        sy = k < 0.0f ? 1.0f : 1.0f - 0.5f * k * k * (3.0f - 2.0f * k);
    }
    else
    {
        // Sliding to rest with one hop.
        x = touch.x + (to.x - touch.x) * (1.0f - (1.0f - v) * (1.0f - v));
        y = touch.y + (to.y - touch.y) * v - 7.0f * std::sin (pi * v);
        sy = 0.5f;
        shadow = v * v;
    }

    const float angle = -1.2f * u + 0.35f * v;
    transform =
        juce::AffineTransform::translation (-c.x, -c.y).rotated (angle).scaled (1.0f, sy).translated (x, y);
    return true;
}

juce::Rectangle<float> QuibEditor::hippoArea (float squash) const
{
    Rect r;
    for (auto* key : {"hippo", "face", "blink", "buttonGone", "spark"})
        r = unite (r, rect (key));

    return r.transformedBy (hippoTransform (squash)).expanded (1.5f);
}

juce::Rectangle<float> QuibEditor::grilleArea (const Pair& p) const
{
    return unite (rect ("grille" + juce::String (p.lo)), rect ("grille" + juce::String (p.hi)))
        .expanded (1.0f);
}

juce::Rectangle<float> QuibEditor::raysArea (float flicker) const
{
    const float s = flicker > 0.0f ? 1.0f + 0.07f * flicker : 1.0f;
    const auto pivot = point ("lampPivot");
    const auto rays = rect ("lampRays").transformedBy (juce::AffineTransform::scale (s, s, pivot.x, pivot.y));
    return unite (rays, rect ("lampLit")).expanded (1.5f);
}

juce::Rectangle<float> QuibEditor::puffArea (int index, float phase) const
{
    if (phase < 0.0f)
        return {};

    float opacity = 0.0f;
    return rect ("dust" + juce::String (index))
        .transformedBy (puffTransform (index, phase, opacity))
        .expanded (1.5f);
}

juce::Rectangle<float> QuibEditor::buttonArea (float phase, float squash) const
{
    if (phase < 0.0f)
        return {};

    Rect r;
    float opacity = 0.0f;
    const auto flight = buttonTransform (phase, squash, opacity);
    if (opacity > 0.0f)
        r = unite (r, rect ("button").transformedBy (flight));

    const auto hippo = hippoTransform (squash);
    r = unite (r, rect ("buttonGone").transformedBy (hippo));
    if (phase < 0.2f)
        r = unite (r, rect ("spark").transformedBy (hippo));
    if (phase < 0.3f)
        r = unite (r, rect ("streaks"));

    return r.isEmpty() ? r : r.expanded (2.0f);
}

juce::Rectangle<float> QuibEditor::eyesArea (float squash) const
{
    return rect ("blink").transformedBy (hippoTransform (squash)).expanded (1.5f);
}

juce::Rectangle<float> QuibEditor::wobbleArea (int side) const
{
    // Wider than the layers' largest sideways offset of 2.
    return rect (side == 0 ? "wobbleL" : "wobbleR").expanded (3.5f, 1.5f);
}

juce::Rectangle<float> QuibEditor::fallenArea() const
{
    const auto f = rect ("fallen");

    if (f.isEmpty())
        return {};

    // A square of twice the longer side holds the piece centred on its middle at any angle.
    const float side = 2.0f * std::max (f.getWidth(), f.getHeight());
    const auto square = [side] (juce::Point<float> centre) { return Rect (side, side).withCentre (centre); };
    return unite (unite (f, square (point ("fallenTo"))), square (point ("fallenTouch"))).expanded (9.0f);
}

juce::Rectangle<float> QuibEditor::weightArea() const
{
    return unite (unite (fallenArea(), rect ("amp")), rect ("knob")).expanded (1.5f);
}

void QuibEditor::repaintDesign (juce::Rectangle<float> area)
{
    if (area.isEmpty())
        return;

    const auto screen = area.transformedBy (designToScreen()).getSmallestIntegerContainer().expanded (2);
    repaint (screen.getIntersection (getDesignArea()));
}

juce::Rectangle<int> QuibEditor::toScreenArea (juce::Rectangle<float> area) const
{
    return area.transformedBy (designToScreen())
        .getSmallestIntegerContainer()
        .getIntersection (getDesignArea());
}

juce::Rectangle<int> QuibEditor::getBounceArea() const
{
    return toScreenArea (unite (hippoArea (-4.5f), hippoArea (7.5f)));
}

juce::Rectangle<int> QuibEditor::getGrilleArea() const
{
    return toScreenArea (grilleArea (pair));
}

juce::Rectangle<int> QuibEditor::getWeightArea() const
{
    return toScreenArea (unite (weightArea(), hippoArea (current.squash)));
}

//==============================================================================
// Animation.

void QuibEditor::tick (float dt)
{
    // 1-3: time, freshness of the processor's blocks, and whether audio is audible.
    clock += (double)dt;

    const float peak = processorRef.meterPeak.exchange (0.0f);
    const int blocks = processorRef.meterBlockCount.load();
    bool fresh;

    if (blocks != lastBlockCount)
    {
        lastBlockCount = blocks;
        staleTicks = 0;
        fresh = true;
    }
    else
    {
        // A few steps without a block still count: blocks arrive at their own pace.
        fresh = staleTicks < 12;
        staleTicks = std::min (staleTicks + 1, 1000);
    }

    float peakDb = -100.0f;
    if (peak > 0.0f)
        peakDb = std::max (-100.0f, 20.0f * std::log10 (peak));

    if (fresh && peakDb > -60.0f)
        lastLoudTime = clock;

    const bool active = fresh && clock - lastLoudTime < 0.3;

    // 4-5: weight and loudness.
    const float raw = rawWeight();
    smooth (current.weight, raw, 0.08f, 0.08f, dt);

    const float loudTarget = active ? juce::jlimit (0.0f, 1.0f, (peakDb + 40.0f) / 34.0f) : 0.0f;
    smooth (loudness, loudTarget, 0.02f, 0.15f, dt);

    // 6: the bounce follows the bass: longer periods give a slower, better damped spring.
    const float period = processorRef.meterPeriodMs.load();
    const float f = juce::jlimit (0.0f, 1.0f, (period - 5.0f) / 15.0f);
    const float zeta = 0.35f + 0.15f * f;
    const float bouncePeriod = juce::jlimit (0.2f, 0.75f, 0.028f * period);
    const float omega = twoPi / bouncePeriod;

    // 7: target level, with hysteresis on the raw weight.
    int target = targetState;
    while (target < 6 && raw > upwardPoint (target))
        ++target;
    while (target > 0 && raw < downwardPoint (target))
        --target;

    if (target != targetState)
    {
        const int d = target - targetState;
        const float k = d > 0 ? std::min (1.4f + 0.5f * (float)(d - 1), 2.8f) : -0.8f;
        bounceVel += k * omega / 0.6f;
        targetState = target;
    }

    // 8: level position on a critically damped spring (11 rad/s), unless a tool pins it.
    if (heldState >= 0.0f)
    {
        current.statePos = heldState;
        stateVel = 0.0f;
    }
    else if (!(current.statePos == (float)target && stateVel == 0.0f))
    {
        float x = current.statePos;
        float v = stateVel;
        const float h = dt / 4.0f;

        for (int i = 0; i < 4; ++i)
        {
            v = (-121.0f * (x - (float)target) - 22.0f * v) * h + v;
            x = h * v + x;
            x = juce::jlimit (0.0f, 6.0f, x);
        }

        current.statePos = x;
        stateVel = v;

        if (std::abs (x - (float)target) < 0.002f && std::abs (v) < 0.02f)
        {
            stateVel = 0.0f;
            current.statePos = (float)target;
        }
    }

    // 9: one onset event per step, however many onsets were counted.
    const int onsets = processorRef.meterOnsetCount.load();

    if (active && onsets != lastOnsetCount)
    {
        const float n = juce::jlimit (0.15f, 1.0f, (peakDb + 30.0f) / 24.0f);
        pumpLevel = std::max (0.5f + 0.5f * n, pumpLevel);
        bounceVel += (0.6f + 0.4f * f) * 4.5f * n * omega / 0.6f;

        if (dustCount > 0)
        {
            const int puffs = n <= 0.5f ? 1 : (n <= 0.8f ? 2 : 3);
            for (int i = 0; i < puffs; ++i)
                current.puffPhase[random.nextInt (dustCount)] = 0.0f;
        }

        if (n >= 0.55f && peakDb > hitLevelAvg + 3.0f && clock - lastButtonTime > 2.5 &&
            current.buttonPhase < 0.0f)
        {
            current.buttonPhase = 0.0f;
            lastButtonTime = clock;
        }

        hitLevelAvg += 0.25f * (peakDb - hitLevelAvg);
    }

    lastOnsetCount = onsets;

    // 10-11: the bounce spring and the squash it adds to the weight's.
    if (!(bounce == 0.0f && bounceVel == 0.0f))
    {
        float b = bounce;
        float v = bounceVel;
        const float h = dt / 4.0f;

        for (int i = 0; i < 4; ++i)
        {
            v = (-omega * omega * b - 2.0f * zeta * omega * v) * h + v;
            b = h * v + b;
            b = juce::jlimit (-4.5f, 5.85f, b);
        }

        bounce = b;
        bounceVel = v;

        if (std::abs (b) < 0.02f && std::abs (v) < 0.3f)
        {
            bounce = 0.0f;
            bounceVel = 0.0f;
        }
    }

    current.squash = (current.weight - 30.0f) * 3.0f / 70.0f + bounce;

    // 12: grille pump.
    smooth (pumpLevel, 0.8f * loudness, 0.02f, 0.12f, dt);
    const int frames = std::max (1, (int)rect ("pumpFrames").getX());
    current.pumpFrame = juce::jlimit (0, frames, juce::roundToInt ((float)frames * pumpLevel));

    // 13: the lamp glows with the gain reduction and flickers 2.5 times a second while lit.
    const float gr = active ? processorRef.meterGainReductionDb.load() : 0.0f;
    smooth (grSmoothed, gr, 0.03f, 0.25f, dt);

    const float glowX = grSmoothed / 12.0f;
    if (glowX < 0.0f)
        current.glow = 0.0f;
    else if (glowX > 1.0f)
        current.glow = 1.0f;
    else
    {
        const float glow = std::pow (glowX, 0.7f);
        current.glow = glow < 0.01f ? 0.0f : glow;
    }

    if (current.glow > 0.0f)
    {
        flickerPhase = std::fmod (flickerPhase + dt * twoPi * 2.5f, twoPi);
        current.flicker = std::sin (flickerPhase);
    }
    else
    {
        current.flicker = 0.0f;
        flickerPhase = 0.0f;
    }

    // 14: the wobble layers jitter at 12 Hz while there is sound.
    if (loudness > 0.03f)
    {
        wobbleTimer += dt;

        if (wobbleTimer >= 1.0f / 12.0f)
        {
            wobbleTimer = 0.0f;

            for (int i = 0; i < 2; ++i)
            {
                current.wobbleX[i] = 2.0f * (2.0f * random.nextFloat() - 1.0f) * loudness;
                current.wobbleAlpha[i] = 1.0f - 0.75f * random.nextFloat() * loudness;
            }
        }
    }
    else
    {
        wobbleTimer = 1.0f / 12.0f;
        current.wobbleX[0] = current.wobbleX[1] = 0.0f;
        current.wobbleAlpha[0] = current.wobbleAlpha[1] = 1.0f;
    }

    // 15: blinks come only while audio plays: close over 0.2 s, shut 0.12 s, open over 0.35 s.
    if (active && blinkPhase < 0.0f)
    {
        blinkCountdown -= dt;

        if (blinkCountdown <= 0.0f)
        {
            blinkPhase = 0.0f;
            blinkCountdown = 3.5f + 5.0f * random.nextFloat();
        }
    }

    if (blinkPhase >= 0.0f)
    {
        const float p = blinkPhase + dt;
        blinkPhase = p;

        const float t1 = 0.2f;
        const float t2 = 0.2f + 0.12f;
        const float t3 = t2 + 0.35f;

        if (p < t1)
        {
            const float x = p / t1;
            current.blink = x < 0.0f ? 0.0f : x * x * (3.0f - 2.0f * x);
        }
        else if (p < t2)
        {
            current.blink = 1.0f;
        }
        else
        {
            const float x = (p - t2) / (t3 - t2);
            current.blink = x > 1.0f ? 0.0f : 1.0f - x * x * (3.0f - 2.0f * x);

            if (p >= t3)
            {
                blinkPhase = -1.0f;
                current.blink = 0.0f;
            }
        }
    }

    // 16-17: running effects play out.
    if (current.buttonPhase >= 0.0f)
    {
        current.buttonPhase += dt;
        if (current.buttonPhase >= 1.4f)
            current.buttonPhase = -1.0f;
    }

    for (auto& phase : current.puffPhase)
    {
        if (phase >= 0.0f)
        {
            phase += dt;
            if (phase >= 0.8f)
                phase = -1.0f;
        }
    }

    // 18: what changed since the last hand-over, area by area: a window repaints each of them and
    // nothing between, so a fade step repaints only where its masks changed, not the whole amp.
    const Pair p = pairAt (current.statePos);
    std::vector<Rect> dirty;
    auto add = [&dirty] (Rect area)
    {
        if (!area.isEmpty())
            dirty.push_back (area);
    };

    if (p.index != pair.index || p.t != pair.t)
    {
        rebuildMasks (p.index, p.t);

        // The fallen piece shows only from the middle of the top pair's crossing.
        juce::AffineTransform fall;
        float shadow = 0.0f;
        if (fallenPose (drawn.statePos, fall, shadow) || fallenPose (current.statePos, fall, shadow))
            add (fallenArea().expanded (1.5f));
        add (hippoArea (drawn.squash));
        add (hippoArea (current.squash));

        // The amp's fade: another pair shows other pictures throughout; along one pair only where the
        // masks changed. The grille frames lie within the amp. Short of the top of its fade a pair draws
        // the lower level whole beneath the higher one, which hides it only where the higher level's
        // pieces are opaque: a pump frame shows both levels' edges of the cloth. So reaching the top or
        // leaving it shows or hides the lower level wherever it is drawn, whatever the masks did. (Below
        // level 30 the lower level fades out through its own mask instead.)
        const auto amp = rect ("amp").expanded (1.5f);
        const bool lowerUnderneathChanged = (p.t < 1.0f) != (pair.t < 1.0f) && p.hi != 30;
        if (p.index != pair.index || lowerUnderneathChanged)
            add (amp);
        else
            for (const auto& area : maskChanges (p.index, pair.t, p.t))
                add (area.getIntersection (amp));
    }

    if (current.weight != drawn.weight)
        add (rect ("knob").expanded (1.5f));

    if (current.squash != drawn.squash)
    {
        add (hippoArea (drawn.squash));
        add (hippoArea (current.squash));
        add (buttonArea (current.buttonPhase, current.squash));
    }

    if (current.pumpFrame != drawn.pumpFrame)
        add (grilleArea (p));

    if (current.glow != drawn.glow || current.flicker != drawn.flicker)
        add (raysArea (1.0f));

    if (current.blink != drawn.blink)
        add (eyesArea (current.squash));

    for (int i = 0; i < 2; ++i)
        if (current.wobbleX[i] != drawn.wobbleX[i] || current.wobbleAlpha[i] != drawn.wobbleAlpha[i])
            add (wobbleArea (i));

    if (current.buttonPhase != drawn.buttonPhase)
    {
        add (buttonArea (current.buttonPhase, current.squash));
        add (buttonArea (drawn.buttonPhase, drawn.squash));
    }

    for (int j = 0; j < dustCount; ++j)
    {
        if (current.puffPhase[j] != drawn.puffPhase[j])
        {
            add (puffArea (j, current.puffPhase[j]));
            add (puffArea (j, drawn.puffPhase[j]));
        }
    }

    // A few more pictures of the levels on show or coming; those on show are repainted from them.
    add (makeLevels (p, levelPixelsPerStep));

    // 19-20: hand over to painting, then keep the dial on the drawn knob.
    pair = p;
    drawn = current;
    for (const auto& area : dirty)
        repaintDesign (area);
    placeDial();
}

void QuibEditor::placeDial()
{
    // Moving the dial under a drag would make it jump.
    if (dial.isMouseButtonDown (false))
        return;

    dial.setBounds (rect ("knobHit").transformedBy (designToScreen()).getSmallestIntegerContainer());
}

//==============================================================================
// Painting.

void QuibEditor::drawLayer (juce::Graphics& g, const juce::String& image, juce::AffineTransform transform,
                            const juce::String& layout, float opacity) const
{
    if (opacity <= 0.0f)
        return;

    const auto* piece = skin.art (image);
    const auto area = rect (layout.isEmpty() ? image : layout);

    if (piece == nullptr || piece->maxScale <= 0 || area.isEmpty())
        return;

    // Unmoved pieces come resampled already; squashed ones need only their vertical pass.
    if (deviceArt.physicalScale > 0.0f)
    {
        if (transform.isIdentity())
        {
            if (const auto* sprite = spriteFor (*piece, area); sprite != nullptr && sprite->image.isValid())
            {
                blit (g, *sprite, opacity);
                return;
            }

            // Without a picture (a level not made yet, or no room): a level's piece, or any piece while
            // fading, is resampled from the art as drawn, in bands, so that a mask is applied by the blits
            // rather than by the framework's clip.
            if ((deviceArt.blitMask != nullptr || isLevelPiece (*piece)) &&
                drawScaled (g, *piece, area, transform, opacity))
                return;
        }
        else if (drawSquashed (g, *piece, area, transform, opacity) ||
                 drawScaled (g, *piece, area, transform, opacity) ||
                 drawTurned (g, *piece, area, transform, opacity))
        {
            return;
        }
    }

    juce::Graphics::ScopedSaveState save (g);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);

    if (deviceArt.blitMask != nullptr)
        clipTo (g, *deviceArt.blitMask);

    // A layer drawn enlarged asks for sharper art, a shrunken one for coarser.
    const float scale = skin.pixelScale (g) * std::sqrt (std::abs (transform.getDeterminant()));
    g.addTransform (transform.followedBy (designToScreen()));

    if (opacity < 1.0f)
        g.setOpacity (opacity);

    piece->draw (g, area, scale, juce::RectanglePlacement::stretchToFit);
}

void QuibEditor::clipTo (juce::Graphics& g, const juce::Image& mask) const
{
    // Without order art there are no masks; the artwork face never gets that far.
    if (!mask.isValid())
        return;

    if (deviceArt.physicalScale > 0.0f)
    {
        const auto area =
            (g.getClipBounds().toFloat() * deviceArt.physicalScale).getSmallestIntegerContainer();
        if (const auto* device = deviceMask (&mask == &maskHi, area))
        {
            // Only the part under the clip: the framework walks every pixel of a clipping image's rows,
            // and the mask is made only there.
            const auto part = area.getIntersection (device->image.getBounds() + device->origin);
            const float inverse = 1.0f / deviceArt.physicalScale;
            g.reduceClipRegion (
                device->image.getClippedImage (part - device->origin),
                juce::AffineTransform::translation ((float)part.getX(), (float)part.getY()).scaled (inverse));
            return;
        }
    }

    // The masks stretch over the whole design canvas.
    const auto stretch = juce::AffineTransform::scale (560.0f / (float)std::max (1, maskW),
                                                       418.0f / (float)std::max (1, maskH));
    g.reduceClipRegion (mask, stretch.followedBy (designToScreen()));
}

QuibEditor::ThroughMask::ThroughMask (const QuibEditor& e, juce::Graphics& g, const juce::Image& mask) : editor (e)
{
    if (editor.deviceArt.physicalScale > 0.0f)
        editor.deviceArt.blitMask = &mask;
    else
        editor.clipTo (g, mask);
}

QuibEditor::ThroughMask::~ThroughMask()
{
    editor.deviceArt.blitMask = nullptr;
}

void QuibEditor::drawPaired (juce::Graphics& g, const Pair& p,
                             const std::function<void (int)>& drawLevel) const
{
    if (p.t < 1.0f)
    {
        juce::Graphics::ScopedSaveState save (g);

        // Levels at 30 draw nothing, so fading up to 30 must fade the lower level out itself.
        std::optional<ThroughMask> masked;
        if (p.t > 0.0f && p.hi == 30)
            masked.emplace (*this, g, maskLo);

        drawLevel (p.lo);
    }

    if (p.t > 0.0f)
    {
        juce::Graphics::ScopedSaveState save (g);

        std::optional<ThroughMask> masked;
        if (p.t < 1.0f)
            masked.emplace (*this, g, maskHi);

        drawLevel (p.hi);
    }
}

void QuibEditor::drawPairedWithin (juce::Graphics& g, juce::Rectangle<float> area, const Pair& p,
                                   const std::function<void (int)>& drawLevel) const
{
    // The masks span the whole canvas; clipping to the layer first keeps the masked drawing to the
    // layer's own pixels. Nothing of the layer lies outside its area, so the picture is the same.
    juce::Graphics::ScopedSaveState save (g);
    if (g.reduceClipRegion (area.transformedBy (designToScreen()).getSmallestIntegerContainer().expanded (1)))
        drawPaired (g, p, drawLevel);
}

void QuibEditor::paintFallenShadow (juce::Graphics& g, float shadow) const
{
    const auto f = rect ("fallen");
    const auto to = point ("fallenTo");

    const auto area = Rect (0.95f * f.getHeight(), 0.32f * f.getWidth())
                          .withCentre ({to.x + 1.5f, to.y + 0.22f * f.getWidth()})
                          .transformedBy (designToScreen());

    const juce::Colour colour (0xff1a1008);
    juce::Graphics::ScopedSaveState save (g);
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.55f * shadow), area.getCentre(),
                                             colour.withAlpha (0.0f), {area.getRight(), area.getCentreY()},
                                             true));
    g.fillEllipse (area);
}

void QuibEditor::paintBlink (juce::Graphics& g, const Pair& p, const juce::AffineTransform& hippo) const
{
    juce::Graphics::ScopedSaveState save (g);

    // Only the top of each eye opening, as far down as the lids have closed.
    juce::Path lids;
    for (auto* key : {"eyeLeft", "eyeRight"})
    {
        const auto eye = rect (key);
        lids.addRectangle (eye.getX(), eye.getY(), eye.getWidth(),
                           std::max (0.0f, eye.getHeight() * drawn.blink));
    }

    lids.applyTransform (hippo.followedBy (designToScreen()));
    g.reduceClipRegion (lids);

    // The closed eyes are drawn for the low levels only; above 30 the face art has its own eyes.
    if (p.t < 1.0f && isBlinkLevel (p.lo))
    {
        std::optional<ThroughMask> masked;
        if (p.t > 0.0f && !isBlinkLevel (p.hi))
            masked.emplace (*this, g, maskLo);

        drawLayer (g, "blink", hippo, {}, 1.0f);
    }
    else if (p.t > 0.0f && isBlinkLevel (p.hi))
    {
        std::optional<ThroughMask> masked;
        if (p.t < 1.0f)
            masked.emplace (*this, g, maskHi);

        drawLayer (g, "blink", hippo, {}, 1.0f);
    }
}

void QuibEditor::paint (juce::Graphics& g)
{
    if (!hasFace())
    {
        jw::EditorBase::paint (g);
        paintCodeFace (g);
        return;
    }

    juce::Graphics::ScopedSaveState save (g);

    // The base's picture and the pieces are kept at this context's device pixels. Blits land on
    // whole device pixels; the lowest quality only keeps float dust in the scale from resampling them.
    // New pictures (a first paint, a resize) start with what shows.
    if (useDeviceScale (g.getInternalContext().getPhysicalPixelScaleFactor()))
        makeShownPictures();

    const Pair p = pair;
    const auto hippo = hippoTransform (drawn.squash);
    const juce::AffineTransform none;
    const Sprite* amp = nullptr;
    AmpFade fade;
    bool ampDrawn = false;

    if (deviceArt.physicalScale > 0.0f)
    {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

        // The amp, faded or whole, is one picture opaque over the background in its rectangle: the
        // background is copied only around it.
        const bool fading = p.t > 0.0f && p.t < 1.0f;
        const int whole = p.t <= 0.0f ? p.lo : p.hi;

        // A faded amp kept from another pair is no use while an amp of this one is being made: the amp
        // may have its room.
        if (fading && ((p.lo != 30 && ampFor (p.lo) == nullptr) || (p.hi != 30 && ampFor (p.hi) == nullptr)))
            deviceArt.fadedAmp = {};

        // A fade of two amp pictures goes straight into the context's pixels where it can. Painted again
        // at the same fade position (an expose, a second region), it is kept as a picture if there is room.
        fade = fading ? ampFade (p) : AmpFade{};
        if (!canBlendAmpInto (g, fade) ||
            (deviceArt.blendedGeneration == maskGeneration && fadedAmp (p) != nullptr))
            fade = {};
        else
            deviceArt.fadedAmp = {};

        if (!fade.bounds.isEmpty())
            deviceArt.blendedGeneration = maskGeneration;

        amp = fading ? (fade.bounds.isEmpty() ? fadedAmp (p) : nullptr) : (whole != 30 ? ampFor (whole) : nullptr);
        // A settled level with room for it has the background and its amp in one picture.
        const Sprite* base = !fading && amp != nullptr ? baseWith (whole, *amp) : nullptr;
        bool backgroundHidden = base != nullptr;
        if (base != nullptr)
        {
            blit (g, *base, 1.0f);
            amp = nullptr;
            ampDrawn = true;
        }
        else
        {
            juce::Graphics::ScopedSaveState background (g);
            const auto ampBounds = amp != nullptr ? amp->image.getBounds() + amp->origin : fade.bounds;
            if (!ampBounds.isEmpty())
            {
                const float s = deviceArt.physicalScale;
                const auto r = ampBounds.toFloat();
                const int left = (int)std::ceil (r.getX() / s), top = (int)std::ceil (r.getY() / s);
                const int right = (int)std::floor (r.getRight() / s),
                          bottom = (int)std::floor (r.getBottom() / s);
                // Only within the canvas: the amp is drawn no further.
                const auto covered = juce::Rectangle<int> (left, top, right - left, bottom - top)
                                         .getIntersection (getDesignArea());
                const auto clip = g.getClipBounds();
                backgroundHidden = covered.contains (clip);
                if (!backgroundHidden && covered.intersects (clip))
                    g.excludeClipRegion (covered);
            }
            if (!backgroundHidden)
                blit (g, deviceArt.background, 1.0f);
        }

        // The device masks and the faded amp serve fades only; a settled level lets them go until the
        // next one, and a fade lets the settled picture go.
        if (!fading && (deviceArt.maskHi.image.isValid() || deviceArt.fadedAmp.image.isValid()))
        {
            deviceArt.maskLo = {};
            deviceArt.maskHi = {};
            deviceArt.maskGeneration = -1;
            deviceArt.fadedAmp = {};
            deviceArt.fadedGeneration = -1;
        }
        if (fading && deviceArt.base.image.isValid())
        {
            deviceArt.base = {};
            deviceArt.baseLevel = -1;
        }
    }
    else
    {
        jw::EditorBase::paint (g);
    }

    // The backdrop fills the margins; the scene stays on its canvas. Pieces that move past its edge (the
    // flying button, a puff, the amp's last row) would otherwise be left in margins no repaint reaches.
    g.reduceClipRegion (getDesignArea());

    if (amp != nullptr)
    {
        blit (g, *amp, 1.0f);
    }
    else if (!fade.bounds.isEmpty())
    {
        // The background is not under it: if the clip came to nothing there is nothing to draw, and
        // otherwise the faded picture draws the same pixels.
        if (!blendAmpInto (g, fade))
            if (const auto* faded = fadedAmp (p))
                blit (g, *faded, 1.0f);
    }
    else if (!ampDrawn)
    {
        drawPairedWithin (g, rect ("amp"), p,
                          [&] (int w)
                          {
                              if (w != 30)
                                  drawAmp (g, w);
                          });
    }

    if (drawn.pumpFrame > 0)
    {
        drawPairedWithin (g, grilleArea (p), p,
                          [&] (int w)
                          {
                              drawLayer (g,
                                         "grille" + juce::String (w) + "_" + juce::String (drawn.pumpFrame),
                                         none, "grille" + juce::String (w), 1.0f);
                          });
    }

    juce::AffineTransform fall;
    float shadow = 0.0f;
    if (fallenPose (drawn.statePos, fall, shadow))
    {
        if (shadow > 0.0f)
            paintFallenShadow (g, shadow);

        drawLayer (g, "fallen", fall, {}, 1.0f);
    }

    drawLayer (g, "hippo", hippo, {}, 1.0f);

    drawPairedWithin (g, rect ("face").transformedBy (hippo), p,
                      [&] (int w)
                      {
                          if (w != 30)
                              drawLayer (g, "face" + juce::String (w), hippo, "face", 1.0f);
                      });

    if (drawn.blink > 0.0f)
        paintBlink (g, p, hippo);

    if (drawn.buttonPhase >= 0.0f)
    {
        const float phase = drawn.buttonPhase;
        drawLayer (g, "buttonGone", hippo, {}, 1.0f);
        drawLayer (g, "spark", hippo, {}, 1.0f - phase / 0.2f);
        drawLayer (g, "streaks", none, {}, 1.0f - phase / 0.3f);
    }

    drawLayer (g, "wobbleL", juce::AffineTransform::translation (drawn.wobbleX[0], 0.0f), {},
               drawn.wobbleAlpha[0]);
    drawLayer (g, "wobbleR", juce::AffineTransform::translation (drawn.wobbleX[1], 0.0f), {},
               drawn.wobbleAlpha[1]);

    for (int j = 0; j < dustCount; ++j)
    {
        if (drawn.puffPhase[j] >= 0.0f)
        {
            float opacity = 0.0f;
            const auto puff = puffTransform (j, drawn.puffPhase[j], opacity);
            drawLayer (g, "dust" + juce::String (j), puff, {}, opacity);
        }
    }

    if (drawn.buttonPhase >= 0.0f)
    {
        float opacity = 0.0f;
        const auto flight = buttonTransform (drawn.buttonPhase, drawn.squash, opacity);
        drawLayer (g, "button", flight, {}, opacity);
    }

    drawLayer (g, "lamp", none, {}, 1.0f);

    if (drawn.glow > 0.0f)
    {
        drawLayer (g, "lampLit", none, {}, drawn.glow);

        // A positive flicker brightens and enlarges the rays; a negative one only dims them.
        const float s = drawn.flicker > 0.0f ? 1.0f + 0.07f * drawn.flicker : 1.0f;
        const auto pivot = point ("lampPivot");
        drawLayer (g, "lampRays", juce::AffineTransform::scale (s, s, pivot.x, pivot.y), {},
                   (0.8f + 0.2f * drawn.flicker) * drawn.glow);
    }

    drawLayer (g, "tape", none, {}, 1.0f);
    drawLayer (g, "badge", none, {}, 1.0f);
    drawLayer (g, "knobBody", none, {}, 1.0f);

    const auto knobPivot = point ("knobPivot");
    drawLayer (g, "knob", juce::AffineTransform::rotation (knobTurn (drawn.weight), knobPivot.x, knobPivot.y),
               {}, 1.0f);
}
