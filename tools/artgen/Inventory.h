#pragma once

#include "Png.h"

#include <array>
#include <functional>

namespace artgen
{

struct Piece
{
    juce::String name;
    juce::String folder; // relative to the repository root
    PngFormat format = PngFormat::rgba;
    std::array<juce::Point<int>, 4> size; // pixel size at scale 1..3; (0, 0) when that scale is absent
    juce::Rectangle<float> area;          // design rectangle the picture covers
    std::function<void (juce::Graphics&)> draw;
    int orderPair = -1; // order maps: the lower level of the pair
};

// Every picture of the artwork, with its exact pixel sizes.
std::vector<Piece> inventory();

// The picture of a piece at a pixel scale: its drawing mapped from its design area onto the pixels.
juce::Image renderPiece (const Piece& piece, int scale);

juce::String fileName (const Piece& piece, int scale);

} // namespace artgen
