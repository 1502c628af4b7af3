#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artgen
{

// Composes the scene from the written pictures the way the editor stacks them, at each of the
// seven levels and at the midpoint of each dissolve, and writes the sheet and each scene into `dir`.
bool writeContactSheet (const juce::File& root, const juce::File& dir);

} // namespace artgen
