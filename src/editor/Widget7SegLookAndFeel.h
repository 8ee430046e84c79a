#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a Widget7Seg's value as right-aligned digit frames: a minus sign just left of the
// highest digit, blank leading positions, a single "0" for zero, and only the lowest digits
// of a number too long for the display.
class Widget7SegLookAndFeel : public juce::LookAndFeel_V4
{
public:
    Widget7SegLookAndFeel() = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The glyph (digit frame, 10 minus, 11 blank) at each position of a display, left to right.
    static std::vector<int> glyphsFor (double value, int digits);
};
