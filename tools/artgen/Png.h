#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace artgen
{

// The three pixel layouts the artwork ships in. Numbers are the PNG colour types.
enum class PngFormat
{
    grey = 0,
    rgb = 2,
    rgba = 6
};

// Encodes 8-bit, non-interlaced PNG bytes. JUCE's own writer cannot produce greyscale and chooses
// the colour type itself, so the art writes its files here: same pixels, same bytes.
juce::MemoryBlock encodePng (int width, int height, PngFormat format, const std::vector<uint8_t>& pixels);

// Pixels of an ARGB image as straight (not premultiplied) RGBA, or RGB when the image is opaque.
std::vector<uint8_t> imagePixels (const juce::Image& image, PngFormat format);

bool writePng (const juce::File& file, const juce::Image& image, PngFormat format);
bool writeGreyPng (const juce::File& file, int width, int height, const std::vector<uint8_t>& pixels);

} // namespace artgen
