#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artgen
{

// Where each piece sits on the 560 x 418 design canvas: the values the editor reads from art.json.
juce::Rectangle<float> layout (const juce::String& name);
juce::Point<float> layoutPoint (const juce::String& name);

constexpr int designWidth = 560;
constexpr int designHeight = 418;

juce::String artJson();
juce::String commonJson();
juce::String charsetJson();

} // namespace artgen
