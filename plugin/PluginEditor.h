#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "PluginProcessor.h"
#include "jw_common.h"

struct DecodedArt;

// The product's editor. With every scene piece present it shows the animated scene (the hippo on
// the amp) with an invisible dial over the drawn knob; otherwise a plain face drawn in code: the
// kit knob in teal, a gain-reduction lamp and a bass wave. The face is chosen once, at construction.
class QuibEditor : public jw::EditorBase
{
public:
    explicit QuibEditor (QuibProcessor& p);
    ~QuibEditor() override;

    void paint (juce::Graphics& g) override;
    void layoutContent (juce::Rectangle<int> content) override;

    // The seven drawn weight levels.
    static constexpr int stateWeights[7] = {0, 15, 30, 47, 65, 82, 100};

    // How often the drawn scene steps.
    static constexpr int sceneStepsPerSecond = 60;

    // Two neighbouring drawn levels and the cross-fade position between them.
    struct Pair
    {
        int index = 1;
        int lo = 15;
        int hi = 30;
        float t = 1.0f;
    };

    // What is animating right now, for a tool that renders the scene offline.
    struct Activity
    {
        float squash = 0.0f;
        float pumpFrame = 0.0f;
        float glow = 0.0f;
        int puffs = 0;
        bool button = false;
        bool blinking = false;
    };

    // The animated values of the scene: `current` is what the step just computed, `drawn` what
    // painting shows.
    struct SceneState
    {
        float weight = 30.0f;
        float statePos = 2.0f;
        float squash = 0.0f;
        int pumpFrame = 0;
        float glow = 0.0f;
        float flicker = 0.0f;
        float blink = 0.0f;
        float wobbleX[2] = {0.0f, 0.0f};
        float wobbleAlpha[2] = {1.0f, 1.0f};
        float buttonPhase = -1.0f;
        float puffPhase[8] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    };

    bool hasFace() const;

    // Hooks for an offline drawing tool; nothing in the product calls them. Call them on the
    // message thread.
    void stepForTool (float seconds);
    void holdDrawingsForTool (float position);
    Activity getActivity() const;
    juce::Rectangle<int> getBounceArea() const;
    juce::Rectangle<int> getGrilleArea() const;
    juce::Rectangle<int> getWeightArea() const;

    static float squashForWeight (float weight);

protected:
    // Builds the editor over another resource table; the product always uses the embedded one.
    QuibEditor (QuibProcessor& p, const jw::ArtSource& source);

private:
    friend struct QuibEditorProbe;

    // The invisible rotary control over the drawn knob; it takes clicks only inside its ellipse.
    class Dial : public juce::Slider
    {
    public:
        ~Dial() override = default;
        bool hitTest (int x, int y) override;
    };

    // Draws nothing, so the dial stays invisible while it still takes drags and double-clicks.
    class Blank : public juce::LookAndFeel_V4
    {
    public:
        ~Blank() override = default;
        void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float,
                               juce::Slider&) override
        {
        }
    };

    class Timed : public juce::Timer
    {
    public:
        ~Timed() override = default;
        void timerCallback() override;
        std::function<void()> callback;
    };

    // The fallback face's gain-reduction lamp.
    class Lamp : public juce::Component
    {
    public:
        Lamp();
        ~Lamp() override = default;
        void setGlow (float newGlow);
        void paint (juce::Graphics& g) override;

        float glow = 0.0f;
    };

    // The kit's vector knob with teal in place of the accent colours.
    class TealLook : public jw::LookAndFeel
    {
    public:
        ~TealLook() override = default;
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    };

    // Shell (PluginEditor.cpp).
    void setupFace();
    void faceStep (double nowMs);
    juce::AffineTransform designToScreen() const;
    juce::Rectangle<float> rect (const juce::String& name) const;
    juce::Point<float> point (const juce::String& name) const;
    Pair pairAt (float position) const;
    void rebuildMasks (int index, float t);
    // Each mask pixel's coverage of the higher level, per threshold byte, at fade position t.
    static void maskCoverage (float t, uint8_t* coverage);
    // The design areas where the fade of pair `index` differs between two of its positions.
    std::vector<juce::Rectangle<float>> maskChanges (int index, float from, float to) const;
    float rawWeight() const;

    // Fallback face (PluginEditor.cpp).
    void paintCodeFace (juce::Graphics& g);
    void tickCodeFace (float dt);

    // Scene geometry (PluginEditorScene.cpp).
    juce::AffineTransform hippoTransform (float squash) const;
    float knobTurn (float weight) const;
    juce::AffineTransform puffTransform (int index, float phase, float& opacity) const;
    juce::AffineTransform buttonTransform (float phase, float squash, float& opacity) const;
    bool fallenPose (float position, juce::AffineTransform& transform, float& shadow) const;
    juce::Rectangle<float> hippoArea (float squash) const;
    juce::Rectangle<float> grilleArea (const Pair& p) const;
    juce::Rectangle<float> raysArea (float flicker) const;
    juce::Rectangle<float> puffArea (int index, float phase) const;
    juce::Rectangle<float> buttonArea (float phase, float squash) const;
    juce::Rectangle<float> eyesArea (float squash) const;
    juce::Rectangle<float> wobbleArea (int side) const;
    juce::Rectangle<float> fallenArea() const;
    juce::Rectangle<float> weightArea() const;
    void repaintDesign (juce::Rectangle<float> area);
    juce::Rectangle<int> toScreenArea (juce::Rectangle<float> area) const;

    // Animation (PluginEditorScene.cpp).
    void tick (float dt);
    void placeDial();

    // Painting (PluginEditorScene.cpp).
    void drawLayer (juce::Graphics& g, const juce::String& image, juce::AffineTransform transform,
                    const juce::String& layout, float opacity) const;
    void clipTo (juce::Graphics& g, const juce::Image& mask) const;
    // For its lifetime, what is drawn goes through `mask`: blits of device pictures apply it themselves,
    // anything else through the framework's clip.
    struct ThroughMask
    {
        ThroughMask (const QuibEditor& editor, juce::Graphics& g, const juce::Image& mask);
        ~ThroughMask();
        const QuibEditor& editor;
    };
    void drawPaired (juce::Graphics& g, const Pair& p, const std::function<void (int)>& drawLevel) const;
    void drawPairedWithin (juce::Graphics& g, juce::Rectangle<float> area, const Pair& p,
                           const std::function<void (int)>& drawLevel) const;
    void paintFallenShadow (juce::Graphics& g, float shadow) const;
    void paintBlink (juce::Graphics& g, const Pair& p, const juce::AffineTransform& hippo) const;

    // Device art (PluginEditorSprites.cpp): the pieces resampled once to the device pixels they cover,
    // so that a paint is mostly blits at whole device pixels.

    // A picture at device resolution and where its top left lands, in device pixels from the editor's
    // top left.
    struct Sprite
    {
        juce::Image image;
        juce::Point<int> origin;
    };

    // A piece resampled across only, still at its art's rows: a vertical squash of it then takes one
    // pass down the columns instead of a full resample.
    struct Strip
    {
        juce::Image columns;
        int originX = 0;
        juce::AffineTransform toDevice; // art pixels to device pixels, as last asked for
        Sprite squashed;
        float squashedScale = 0.0f;
        float squashedOffset = 0.0f;
        int squashedTop = 0;
        int squashedRows = 0;
    };

public:
    // Working space of the resampler, kept between paints.
    struct ResampleWork
    {
        std::vector<int> columnTaps;
        std::vector<uint16_t> columnWeights;
        std::vector<uint16_t> blendedRow;
    };

    // Whether the pixel loops may use their widest (AVX2) form where the processor has it; tests turn it
    // off to compare.
    static inline bool wideLoops = true;

private:
    struct DeviceArt
    {
        // What every picture below was made for; any change empties them. The scale is 0 when the
        // pictures are not kept (a scale out of range, or a background beyond the budget).
        float askedScale = -1.0f;
        float physicalScale = 0.0f;
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> design;

        Sprite background;
        // Per level weight, the amp over the background in its rectangle: opaque, so a level drawn
        // whole is a plain copy.
        std::map<int, Sprite> amps;
        // The background with the amp of the level shown unfaded, while the budget has room: a settled
        // scene repaints with one copy.
        Sprite base;
        int baseLevel = -1;
        // Rows made so far of amp pictures made a band per step; a level absent here is whole.
        std::map<int, int> ampRowsMade;
        std::map<const jw::ArtImage*, Sprite> sprites;
        std::map<std::pair<const jw::ArtImage*, int>, Strip> strips;
        // Set once the squashed pictures made room for an amp on show, or one found no room: from then on
        // squashes are drawn a band at a time.
        bool squashInBands = false;
        Sprite maskLo;
        Sprite maskHi;
        int maskGeneration = -1;
        // Device rectangles of each mask made for the current generation.
        std::vector<juce::Rectangle<int>> maskLoMade;
        std::vector<juce::Rectangle<int>> maskHiMade;
        // The amp through a fade: the two levels' amp pictures blended by the higher mask.
        Sprite fadedAmp;
        int fadedGeneration = -1;
        // The mask generation last blended straight into a context's pixels.
        int blendedGeneration = -1;
        std::vector<int> maskColumns;
        std::vector<uint16_t> maskAcross;
        std::vector<uint8_t> maskSamples;
        std::vector<uint8_t> maskLevels;
        std::vector<uint16_t> fadeWeights;

        // While a pair fades, the mask the blits of its higher or lower level go through. They apply it
        // themselves: the framework's clip by a dissolving mask costs per edge, and such a mask has one
        // at nearly every pixel.
        const juce::Image* blitMask = nullptr;

        // Working space of the pieces that move every frame, kept between paints.
        juce::Image scratch;
        ResampleWork resampling;
        std::vector<uint8_t> overRow;
        std::vector<uint32_t> fadedRow;

        // Level pictures are made only by makeLevels, a few per animation step; painting draws a level
        // piece without one from the art.
        bool makingLevels = false;
        // The levels makeLevels last wanted, and whether it made all their pictures.
        std::vector<int> wanted;
        bool madeAllWanted = false;
        // Steps counted by makeLevels, and the step at which each wanted level was first wanted.
        int steps = 0;
        std::map<int, int> wantedSince;
    };

    // A level's pieces that change with the weight, looked up once.
    struct LevelArt
    {
        int weight = 0;
        const jw::ArtImage* amp = nullptr;
        const jw::ArtImage* face = nullptr;
        std::vector<const jw::ArtImage*> grille;
    };

    // Device pixels of level pictures made per animation step: a third of an amp at 840 x 627 on a display
    // of scale 2, under 2 ms.
    static constexpr juce::int64 levelPixelsPerStep = 1 << 18;

    float devicePixelScale() const;
    bool useDeviceScale (float physicalScale);
    void warmDeviceArt();
    void makeShownPictures();
    std::vector<int> levelsWanted (const Pair& p) const;
    juce::Rectangle<float> makeLevels (const Pair& p, juce::int64 pixelAllowance) const;
    juce::int64 makeLevelPicture (const LevelArt& level, const jw::ArtImage* piece,
                                  juce::int64 pixelAllowance) const;
    void dropLevel (const LevelArt& level) const;
    bool hasLevelPicture (const LevelArt& level, const jw::ArtImage* piece) const;
    bool artDecoded (const jw::ArtImage& piece, float pixelScale, bool wait) const;
    void collectDecoded() const;
    bool isLevelPiece (const jw::ArtImage& piece) const;
    bool fits (juce::int64 bytes) const;
    const Sprite* ampFor (int weight) const;
    const Sprite* spriteFor (const jw::ArtImage& piece, juce::Rectangle<float> area) const;
    Strip* stripFor (const jw::ArtImage& piece, juce::Rectangle<float> area,
                     const juce::AffineTransform& transform) const;
    // The piece's strip with its picture squashed as `transform` asks, or nullptr.
    const Strip* squashedFor (const jw::ArtImage& piece, juce::Rectangle<float> area,
                              const juce::AffineTransform& transform) const;
    // Lets the squashed pictures go and draws squashes a band at a time from now on, at this size;
    // whether there was a picture to let go.
    bool squashInBandsFromNowOn() const;
    bool drawSquashed (juce::Graphics& g, const jw::ArtImage& piece, juce::Rectangle<float> area,
                       const juce::AffineTransform& transform, float opacity) const;
    // Draws the piece resampled from its art in bands of device rows, those above `fromDeviceRow` left
    // out; false where it cannot (a turn, no room for a band).
    bool drawScaled (juce::Graphics& g, const jw::ArtImage& piece, juce::Rectangle<float> area,
                     const juce::AffineTransform& transform, float opacity,
                     int fromDeviceRow = std::numeric_limits<int>::min()) const;
    // A level's amp, from its picture where there is one, else as much as is made of it and the rest
    // from the art.
    void drawAmp (juce::Graphics& g, int weight) const;
    juce::AffineTransform maskToDevice() const;
    juce::Rectangle<int> maskBounds() const;
    void sampleMaskRows (juce::Rectangle<int> area,
                         const std::function<void (int, const uint8_t*)>& useRow) const;
    bool scratchFor (juce::Rectangle<int> bounds) const;
    bool drawTurned (juce::Graphics& g, const jw::ArtImage& piece, juce::Rectangle<float> area,
                     const juce::AffineTransform& transform, float opacity) const;
    const Sprite* deviceMask (bool higher, juce::Rectangle<int> area) const;
    // The two pictures a fade of the amp blends, and the device pixels it covers: empty where one is
    // missing.
    struct AmpFade
    {
        const Sprite* lo = nullptr;
        const Sprite* hi = nullptr;
        juce::Rectangle<int> bounds;
    };
    AmpFade ampFade (const Pair& p) const;
    // The fade's rows of `area`, each written where `rowOut (y)` says, then handed to `rowDone (y)`.
    void blendAmpRows (const AmpFade& fade, juce::Rectangle<int> area, const std::function<uint8_t* (int)>& rowOut,
                       const std::function<void (int)>& rowDone) const;
    const Sprite* fadedAmp (const Pair& p) const;
    // Whether the fade can go straight into the context's pixels, and doing so.
    bool canBlendAmpInto (juce::Graphics& g, const AmpFade& fade) const;
    bool blendAmpInto (juce::Graphics& g, const AmpFade& fade) const;
    const Sprite* baseWith (int weight, const Sprite& amp) const;
    void blit (juce::Graphics& g, const Sprite& sprite, float opacity) const;
    bool blitThroughMask (juce::Graphics& g, const Sprite& sprite) const;
    juce::int64 deviceArtBytes() const;

    QuibProcessor& processorRef;
    TealLook tealLook;
    jw::Knob knob;
    Lamp lamp;
    jw::DevReadout devReadout;
    juce::Rectangle<int> codeWaveArea;
    Blank blankLook;
    Dial dial;
    std::unique_ptr<juce::SliderParameterAttachment> dialAttachment;
    SceneState current;
    SceneState drawn;
    Pair pair;
    int targetState = 2;
    float stateVel = 0.0f;
    float heldState = -1.0f;
    float bounce = 0.0f;
    float bounceVel = 0.0f;
    float pumpLevel = 0.0f;
    float loudness = 0.0f;
    float grSmoothed = 0.0f;
    float flickerPhase = 0.0f;
    float wobbleTimer = 0.0f;
    float blinkCountdown = 4.0f;
    float blinkPhase = -1.0f;
    float hitLevelAvg = -6.0f;
    double clock = 0.0;
    double lastButtonTime = -100.0;
    double lastLoudTime = -100.0;
    int lastBlockCount = 0;
    int lastOnsetCount = 0;
    int staleTicks = 1000;
    int dustCount = 0;
    juce::Random random{3339};
    std::vector<std::vector<uint8_t>> orderMasks;
    // Per order map, the lowest and highest threshold of each square tile of maskTile mask pixels.
    static constexpr int maskTile = 16;
    std::vector<std::vector<std::pair<uint8_t, uint8_t>>> orderTiles;
    int maskW = 0;
    int maskH = 0;
    juce::Image maskLo;
    juce::Image maskHi;
    int maskIndex = -1;
    float maskT = -1.0f;
    double lastTickMs = 0.0;
    float codeGr = 0.0f;
    int codeStale = 0;
    // Counts mask rebuilds, so that the device copies of the masks know when they are stale.
    int maskGeneration = 0;
    LevelArt levelArt[7];
    mutable DeviceArt deviceArt;

    // Art of the levels coming next, decoded away from the message thread so that no step waits for
    // it; the pool is made when first needed.
    struct Decoding
    {
        const jw::ArtImage* piece = nullptr;
        int scale = 0;
        std::shared_ptr<DecodedArt> result;
    };
    mutable std::vector<Decoding> decoding;
    mutable std::unique_ptr<juce::ThreadPool> decoder;
    Timed timer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuibEditor)
};
