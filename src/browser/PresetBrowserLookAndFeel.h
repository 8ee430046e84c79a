#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The browser's stock widgets in its palette: smaller button texts that fit the six-button
// row down to the window's smallest size, and slim open/close chevrons in the tree.
class PresetBrowserLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;
};
