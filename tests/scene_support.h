#pragma once

// Shared fixtures of the scene editor's tests: a probe into the editor's state, an editor built over
// another resource table, art tables with pieces removed or replaced, meters fed the way the audio
// thread feeds them, repaint recording and rendering into images.

#include <JWArt.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "PluginEditor.h"
#include "PluginProcessor.h"

// Friend of QuibEditor: reaches the state the tests check and the steps they drive.
struct QuibEditorProbe
{
    QuibEditor& e;

    QuibEditor::SceneState& current() { return e.current; }
    QuibEditor::SceneState& drawn() { return e.drawn; }
    QuibEditor::Pair& pair() { return e.pair; }
    int& targetState() { return e.targetState; }
    float& stateVel() { return e.stateVel; }
    float& heldState() { return e.heldState; }
    float& bounce() { return e.bounce; }
    float& bounceVel() { return e.bounceVel; }
    float& pumpLevel() { return e.pumpLevel; }
    float& loudness() { return e.loudness; }
    float& grSmoothed() { return e.grSmoothed; }
    float& blinkCountdown() { return e.blinkCountdown; }
    float& blinkPhase() { return e.blinkPhase; }
    float& hitLevelAvg() { return e.hitLevelAvg; }
    double& clock() { return e.clock; }
    int& staleTicks() { return e.staleTicks; }
    int& dustCount() { return e.dustCount; }
    std::vector<std::vector<uint8_t>>& orderMasks() { return e.orderMasks; }
    int maskW() const { return e.maskW; }
    int maskH() const { return e.maskH; }
    juce::Image& maskLo() { return e.maskLo; }
    juce::Image& maskHi() { return e.maskHi; }
    int& maskIndex() { return e.maskIndex; }
    float& maskT() { return e.maskT; }
    float& codeGr() { return e.codeGr; }
    int& codeStale() { return e.codeStale; }
    juce::Rectangle<int> codeWaveArea() const { return e.codeWaveArea; }
    juce::int64 deviceArtBytes() const { return e.deviceArtBytes(); }
    bool hasAmpPicture (int weight) const { return e.ampFor (weight) != nullptr; }
    bool holdsFadedAmpPicture() const { return e.deviceArt.fadedAmp.image.isValid(); }
    bool hasWorkingPicture() const { return e.deviceArt.scratch.isValid(); }
    int ampPictureHeight (int weight) const { return e.deviceArt.amps.at (weight).image.getHeight(); }
    // The amp picture of `weight` as if only its first `rows` were made: the rest is overwritten.
    void unmakeAmpRows (int weight, int rows)
    {
        auto& amp = e.deviceArt.amps.at (weight).image;
        amp.clear ({0, rows, amp.getWidth(), amp.getHeight() - rows}, juce::Colours::magenta);
        e.deviceArt.ampRowsMade[weight] = rows;
        e.deviceArt.madeAllWanted = false;
        e.deviceArt.base = {};
        e.deviceArt.baseLevel = -1;
    }
    // From now on squashes are drawn a band at a time, as when their pictures made room for an amp.
    void squashInBands() { e.squashInBandsFromNowOn(); }
    // Lets every level's pictures go, as levels no longer wanted do.
    void dropLevelPictures()
    {
        for (const auto& level : e.levelArt)
            e.dropLevel (level);
    }
    bool holdsSquashedPictures() const
    {
        return std::any_of (e.deviceArt.strips.begin(), e.deviceArt.strips.end(),
                            [] (const auto& s) { return s.second.squashed.image.isValid(); });
    }

    juce::Slider& dial() { return e.dial; }
    jw::Knob& knob() { return e.knob; }
    juce::Component& lamp() { return e.lamp; }
    float lampGlow() const { return e.lamp.glow; }
    void setLampGlow (float g) { e.lamp.setGlow (g); }
    juce::Timer& timer() { return e.timer; }
    juce::LookAndFeel& tealLook() { return e.tealLook; }

    void faceStep (double nowMs) { e.faceStep (nowMs); }
    void tick (float dt) { e.tick (dt); }
    void rebuildMasks (int index, float t) { e.rebuildMasks (index, t); }
    QuibEditor::Pair pairAt (float position) const { return e.pairAt (position); }
    juce::Rectangle<float> rect (const juce::String& name) const { return e.rect (name); }
    juce::Point<float> point (const juce::String& name) const { return e.point (name); }
    juce::AffineTransform designToScreen() const { return e.designToScreen(); }

    juce::AffineTransform hippoTransform (float q) const { return e.hippoTransform (q); }
    float knobTurn (float w) const { return e.knobTurn (w); }
    juce::AffineTransform puffTransform (int j, float phase, float& opacity) const
    {
        return e.puffTransform (j, phase, opacity);
    }
    juce::AffineTransform buttonTransform (float phase, float q, float& opacity) const
    {
        return e.buttonTransform (phase, q, opacity);
    }
    bool fallenPose (float position, juce::AffineTransform& t, float& shadow) const
    {
        return e.fallenPose (position, t, shadow);
    }
    juce::Rectangle<float> hippoArea (float q) const { return e.hippoArea (q); }
    juce::Rectangle<float> grilleArea (const QuibEditor::Pair& p) const { return e.grilleArea (p); }
    juce::Rectangle<float> raysArea (float f) const { return e.raysArea (f); }
    juce::Rectangle<float> puffArea (int j, float phase) const { return e.puffArea (j, phase); }
    juce::Rectangle<float> buttonArea (float phase, float q) const { return e.buttonArea (phase, q); }
    juce::Rectangle<float> eyesArea (float q) const { return e.eyesArea (q); }
    juce::Rectangle<float> wobbleArea (int side) const { return e.wobbleArea (side); }
    juce::Rectangle<float> fallenArea() const { return e.fallenArea(); }
    juce::Rectangle<float> weightArea() const { return e.weightArea(); }
    void repaintDesign (juce::Rectangle<float> area) { e.repaintDesign (area); }

    // Device pictures drawn through a fade mask: by the blit itself (`mask` given), or plainly; for the
    // device scale the editor has, or another one; faded to `opacity`.
    void blit (juce::Graphics& g, const juce::Image& image, juce::Point<int> origin, const juce::Image* mask,
               float physicalScale = 0.0f, float opacity = 1.0f)
    {
        const float kept = std::exchange (e.deviceArt.physicalScale,
                                          physicalScale > 0.0f ? physicalScale : e.deviceArt.physicalScale);
        e.deviceArt.blitMask = mask;
        e.blit (g, {image, origin}, opacity);
        e.deviceArt.blitMask = nullptr;
        e.deviceArt.physicalScale = kept;
    }
    void clipTo (juce::Graphics& g, const juce::Image& mask) { e.clipTo (g, mask); }
    void masksChanged() { ++e.maskGeneration; }
    juce::Image& scratch() { return e.deviceArt.scratch; }
    bool scratchFor (juce::Rectangle<int> bounds) { return e.scratchFor (bounds); }

    // Puts the scene in a state for painting, as a step would hand it over.
    void show (const QuibEditor::SceneState& s, QuibEditor::Pair p)
    {
        e.current = s;
        e.drawn = s;
        e.pair = p;
        e.rebuildMasks (p.index, p.t);
    }
};

// The editor over another resource table.
struct TestEditor : QuibEditor
{
    TestEditor (QuibProcessor& p, const jw::ArtSource& source) : QuibEditor (p, source) {}
};

namespace scene_test
{
// Flat colours the pixel checks paint pieces in and look for.
const juce::Colour grey (0xff808080);
const juce::Colour red (0xffff0000);
const juce::Colour green (0xff00ff00);
const juce::Colour blue (0xff0000ff);

inline std::string realArtName (const juce::String& piece, int scale)
{
    return (piece + juce::String (scale) + "x_png").toStdString();
}

// A resource table made from the embedded one with whole pieces removed, replaced by pictures made
// in the test, or added. The store reads every resource while it is built, so one table is "active"
// for the lookup function while an editor is constructed over it.
class ArtVariant
{
public:
    // Drops every picture of a piece.
    ArtVariant& without (const juce::String& piece)
    {
        removed.insert (piece);
        return *this;
    }

    // Gives the piece one 1x picture.
    ArtVariant& with (const juce::String& piece, const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat png;
        png.writeImageToStream (image, out);
        std::vector<char> bytes ((const char*)out.getData(), (const char*)out.getData() + out.getDataSize());
        added[piece] = std::move (bytes);
        return *this;
    }

    ArtVariant& withSolid (const juce::String& piece, int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), colour);
        return with (piece, image);
    }

    // Copies the first 1x picture of another piece under this piece's name.
    ArtVariant& alias (const juce::String& piece, const juce::String& existing)
    {
        int size = 0;
        const char* data = JWArt::getNamedResource (realArtName (existing, 1).c_str(), size);
        added[piece] = std::vector<char> (data, data + size);
        return *this;
    }

    jw::ArtSource source()
    {
        build();
        active() = this;
        return {pointers.data(), (int)pointers.size(), &lookup};
    }

    // The tables outlive every editor: the store cache keys stores by the address of the name list.
    static ArtVariant& make()
    {
        static std::deque<ArtVariant> all;
        return all.emplace_back();
    }

private:
    std::set<juce::String> removed;
    std::map<juce::String, std::vector<char>> added;
    std::vector<std::string> names;
    std::vector<const char*> pointers;
    std::map<std::string, const std::vector<char>*> bytes;

    static ArtVariant*& active()
    {
        static ArtVariant* current = nullptr;
        return current;
    }

    void build()
    {
        if (!names.empty())
            return;

        for (int i = 0; i < JWArt::namedResourceListSize; ++i)
        {
            juce::String piece, kind;
            int scale = 0;
            jw::splitResourceName (JWArt::namedResourceList[i], piece, scale, kind);
            if (removed.count (piece) == 0 && added.count (piece) == 0)
                names.push_back (JWArt::namedResourceList[i]);
        }

        for (auto& [piece, data] : added)
        {
            names.push_back ((piece + "_1x_png").toStdString());
            bytes[names.back()] = &data;
        }

        for (auto& n : names)
            pointers.push_back (n.c_str());
    }

    static const char* lookup (const char* name, int& size)
    {
        if (auto* variant = active())
        {
            auto it = variant->bytes.find (name);
            if (it != variant->bytes.end())
            {
                size = (int)it->second->size();
                return it->second->data();
            }
        }

        return JWArt::getNamedResource (name, size);
    }
};

// Every scene piece and the panel with its real size, as pictures made in the test: each fully
// transparent unless a test colours it, the panel a flat grey. Tests then see one layer at a time.
inline ArtVariant& transparentScene (const std::map<juce::String, juce::Colour>& coloured,
                                     juce::Colour panel = juce::Colour (0xff808080))
{
    auto& v = ArtVariant::make();
    for (int i = 0; i < JWArt::namedResourceListSize; ++i)
    {
        juce::String piece, kind;
        int scale = 0;
        jw::splitResourceName (JWArt::namedResourceList[i], piece, scale, kind);
        if (kind != "png" || scale != 1 || piece.startsWith ("order") || piece == "logo")
            continue;

        int size = 0;
        const char* data = JWArt::getNamedResource (JWArt::namedResourceList[i], size);
        auto real = juce::ImageFileFormat::loadFrom (data, (size_t)size);
        auto it = coloured.find (piece);
        const auto colour =
            piece == "panel" ? panel : (it != coloured.end() ? it->second : juce::Colours::transparentBlack);
        v.withSolid (piece, real.getWidth(), real.getHeight(), colour);
    }
    return v;
}

// Feeds the meters the way the processor's audio thread publishes a block.
inline void publishBlock (QuibProcessor& p, float peak, int newOnsets = 0, float grDb = 0.0f,
                          float periodMs = 20.0f)
{
    p.meterGainReductionDb.store (grDb);
    p.meterPeriodMs.store (periodMs);
    p.meterOnsetCount.fetch_add (newOnsets);
    if (peak > p.meterPeak.load())
        p.meterPeak.store (peak);
    p.meterBlockCount.fetch_add (1);
}

inline float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

inline void setWeight (QuibProcessor& p, float weight)
{
    auto* param = p.parameterState.getParameter ("weight");
    param->setValueNotifyingHost (param->convertTo0to1 (weight));
}

inline float rawWeight (QuibProcessor& p)
{
    return p.parameterState.getRawParameterValue ("weight")->load();
}

// Records every area a component is asked to repaint.
struct RepaintRecorder : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    int wholeRepaints = 0;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++wholeRepaints;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}
};

// Installs a recorder on a visible component; the component owns it.
inline RepaintRecorder& recordRepaints (juce::Component& c)
{
    c.setVisible (true);
    auto* recorder = new RepaintRecorder();
    c.setCachedComponentImage (recorder);
    recorder->areas.clear();
    recorder->wholeRepaints = 0;
    return *recorder;
}

// The component painted on a display of the given physical scale.
inline juce::Image renderAt (juce::Component& c, float physicalScale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float)c.getWidth() * physicalScale),
                       juce::roundToInt ((float)c.getHeight() * physicalScale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (physicalScale));
    c.paintEntireComponent (g, false);
    return image;
}

inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

inline juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int)std::floor (x), (int)std::floor (y));
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace scene_test
