#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BtnWidget;

// A toggle that shows one of two controls on the same spot: `whenOn` while the toggle is on,
// `whenOff` while it is off (either may be missing).
struct ControlLink
{
    BtnWidget* button = nullptr;
    juce::Component* whenOn = nullptr;
    juce::Component* whenOff = nullptr;
};
