#pragma once

#include "SkinImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// A seven-segment number display over the digit strip, changed by dragging like a knob;
// drawn by Widget7SegLookAndFeel.
class Widget7Seg : public juce::Slider
{
public:
    explicit Widget7Seg (int digits);
    ~Widget7Seg() override;

    int getStripIndex() const noexcept { return stripIndex; }
    int getDigits() const noexcept { return digits; }

private:
    const int stripIndex = SkinImage::digits;
    const std::int8_t digits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Widget7Seg)
};
