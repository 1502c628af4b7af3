#pragma once

#include "Manifests.h"
#include "Style.h"

#include <cstdint>
#include <vector>

// Every drawing works in design pixels on the whole 560 x 418 canvas, so that pieces drawn
// separately line up when the editor stacks them at their layout rectangles.
namespace artgen
{

// The seven drawn weight levels.
constexpr int levels[] = {0, 15, 30, 47, 65, 82, 100};

// Room.cpp
void drawRoom (juce::Graphics& g);
void drawPanel (juce::Graphics& g); // the room with the level-30 amp

// Amp.cpp
void drawAmp (juce::Graphics& g, int weight); // room behind, then the amp, clipped to its rectangle
void drawGrille (juce::Graphics& g, int weight, int frame); // frame 0 is the grille at rest
void drawFallen (juce::Graphics& g);                        // the loose knob, at its place on the amp
juce::Point<float> looseKnobCentre();                       // where the knob sits on the amp at every level

// Hippo.cpp
void drawHippo (juce::Graphics& g);            // body with the level-30 face
void drawFace (juce::Graphics& g, int weight); // the whole head at a level
void drawBlink (juce::Graphics& g);            // closed lids over both eyes
void drawTail (juce::Graphics& g);
void drawFoot (juce::Graphics& g);
void drawButton (juce::Graphics& g);
void drawButtonGone (juce::Graphics& g);
void drawSpark (juce::Graphics& g);
void drawStreaks (juce::Graphics& g);

// Props.cpp
void drawLamp (juce::Graphics& g);
void drawLampLit (juce::Graphics& g);
void drawLampRays (juce::Graphics& g);
void drawTape (juce::Graphics& g);
void drawBadge (juce::Graphics& g);
void drawKnobBody (juce::Graphics& g);
void drawKnobCap (juce::Graphics& g);
void drawDust (juce::Graphics& g, int index);
void drawLogo (juce::Graphics& g); // the maker's emblem, in its own 44 x 44 square at the logo's place

// OrderMaps.cpp: threshold maps for the dissolve between level `pair` and `pair + 1`.
std::vector<uint8_t> makeOrderMap (int pair, int width, int height);

} // namespace artgen
