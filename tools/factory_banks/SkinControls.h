#pragma once

#include <juce_graphics/juce_graphics.h>

// The film strips of the skin's controls, frames stacked from the top.
namespace skin
{
constexpr int knobFrames = 48;

// A knob lit from the upper left: a fixed body with its scale, and a luminous pointer that
// turns over 270 degrees (frame f at f / 47 of the way).
juce::Image knobStrip (int size, bool metal);

// The pointer angle of a knob frame, radians from straight up, clockwise.
float knobAngle (int frame);

juce::Image faderCap();

// A bat-handle lever: frame 0 down, frame 1 up.
juce::Image leverStrip();

// A push button with a light: frame 0 unlit, frame 1 lit.
juce::Image powerStrip();

// A small button with a chain-link symbol: frame 0 unlit, frame 1 lit.
juce::Image linkStrip();

// Seven-segment digits over their dim ghost segments: 0-9, a minus sign, blank.
juce::Image digitStrip();

// The 11 LFO wave shapes and the three filter responses (low, band, high pass).
juce::Image lfoStrip();
juce::Image filterStrip();

// A selector's name box (stretched to any width, so it has no vertical edges) and its
// previous and next buttons (frame 0 up, 1 pressed).
juce::Image nameBox();
juce::Image arrowStrip (bool next);
} // namespace skin
