#pragma once

// Shared pieces of the kit's look, editor and knob suites: a small real processor with one parameter,
// in-memory art tables with solid-coloured pieces, and rendering helpers.

#include "jw_common.h"
#include "kit_art_fixture.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

namespace kitlook
{

/** A processor with one parameter, "gain" (0 to 100, default 30), whose text reads "<value> kg". */
class TestProcessor : public juce::AudioProcessor
{
public:
    TestProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo())),
          state (*this, nullptr, "STATE", makeLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [] (float v, int) { return juce::String (v, 1) + " kg"; });
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"gain", 1}, "Gain", juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 30.0f,
            attributes));
        return layout;
    }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

// Colours of the fake art, chosen far from the palette so a pixel tells which piece it came from.
inline const juce::Colour panel1x{0xff2050c0};
inline const juce::Colour panel2x{0xff20c050};
inline const juce::Colour logoColour{0xffe0e020};
inline const juce::Colour backdropColour{0xff808080};
inline const juce::Colour knobColour{0xff00ff00};

/** Which fake pieces a table holds. */
struct ArtChoice
{
    bool panel = false;
    bool logo = false;
    bool backdrop = false;
    bool knob = false;
    bool commonManifest = true;
    std::string artManifest = kitart::artManifest;
};

/** Fills `table` with the chosen pieces: panel 1x and 2x in different colours, a solid logo, a
    backdrop tile and a knob. */
inline void fillTable (kitart::ResourceTable& table, const ArtChoice& choice)
{
    if (choice.commonManifest)
        table.add ("common_json", kitart::textBytes (kitart::commonManifest));
    if (!choice.artManifest.empty())
        table.add ("art_json", kitart::textBytes (choice.artManifest));
    if (choice.panel)
    {
        table.add ("panel1x_png", kitart::pngBytes (kitart::solidImage (560, 418, panel1x)));
        table.add ("panel2x_png", kitart::pngBytes (kitart::solidImage (1120, 836, panel2x)));
    }
    if (choice.logo)
        table.add ("logo1x_png", kitart::pngBytes (kitart::solidImage (44, 44, logoColour)));
    if (choice.backdrop)
        table.add ("backdrop1x_png", kitart::pngBytes (kitart::solidImage (16, 16, backdropColour)));
    if (choice.knob)
        table.add ("knob1x_png", kitart::pngBytes (kitart::solidImage (40, 40, knobColour)));
}

/** Renders a component as the framework would paint it on a display with the given scale. */
inline juce::Image render (juce::Component& c, float physicalScale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, physicalScale);
}

/** Largest difference of any channel, 0 to 255. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

/** Whether any pixel of `area` is within `tolerance` of `colour`. */
inline bool anyPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                          int tolerance = 8)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;
    return false;
}

/** Whether every pixel of `area` is exactly `colour`. */
inline bool allPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;
    return true;
}

inline void savePng (const juce::Image& image, const juce::String& fileName)
{
    juce::File file (juce::String (QUIB_BINARY_DIR) + "/" + fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace kitlook

#define EXPECT_COLOUR_NEAR(actual, expected, tolerance)                                                      \
    EXPECT_LE (kitlook::colourDistance ((actual), (expected)), (tolerance))                                  \
        << "actual " << (actual).toDisplayString (true) << " expected " << (expected).toDisplayString (true)
