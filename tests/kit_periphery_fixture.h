#pragma once

// Helpers for the periphery widget tests: art strips, skins over in-memory
// tables, a repaint counter and pixel reading.

#include "jw_periphery.h"
#include "kit_art_fixture.h"

#include <memory>

namespace kitperiphery
{

/** A horizontal strip of equal frames, each one solid colour. */
inline juce::Image stripImage (std::initializer_list<juce::Colour> frames, int frameWidth, int height)
{
    juce::Image strip (juce::Image::ARGB, frameWidth * static_cast<int> (frames.size()), height, true);
    int x = 0;
    for (juce::Colour c : frames)
    {
        strip.clear ({x, 0, frameWidth, height}, c);
        x += frameWidth;
    }
    return strip;
}

/** A table, its store and a skin over it, kept together. */
struct SkinRig
{
    kitart::ResourceTable table;
    std::unique_ptr<jw::ArtStore> store;
    jw::Skin skin;

    void addPicture (const std::string& resourceName, const juce::Image& picture)
    {
        table.add (resourceName, kitart::pngBytes (picture));
    }

    void addManifest (const std::string& resourceName, const std::string& json)
    {
        table.add (resourceName, kitart::textBytes (json));
    }

    const jw::Skin& build()
    {
        store = std::make_unique<jw::ArtStore> (table.source());
        skin = store->makeSkin();
        return skin;
    }
};

/** Counts repaint requests of a visible component without needing a window. */
struct RepaintCounter : juce::CachedComponentImage
{
    int* count;
    explicit RepaintCounter (int* counter) : count (counter) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++*count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++*count;
        return true;
    }
    void releaseResources() override {}
};

inline void countRepaints (juce::Component& component, int& counter)
{
    component.setVisible (true);
    component.setCachedComponentImage (new RepaintCounter (&counter));
    counter = 0; // installing the counter repaints once
}

inline juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                      int tolerance = 8)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                ++n;
    return n;
}

} // namespace kitperiphery
