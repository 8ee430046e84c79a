#pragma once

#include "ControlLink.h"

#include <array>

// A two-frame toggle (frame 0 off, frame 1 on; swapped when inverted) that takes clicks only
// strictly inside its hit rectangle, and shows or hides the controls of its links as its
// state changes.
class BtnWidget : public juce::ToggleButton
{
public:
    static constexpr int maxLinks = 6;

    BtnWidget (int stripIndex, bool invert);
    ~BtnWidget() override;

    bool hitTest (int x, int y) override;

    void setHitArea (int left, int right, int top, int bottom) noexcept;

    // Keeps the link in the first free place; nothing when all six are taken.
    void addLink (ControlLink* link) noexcept;

    // Shows each link's `whenOn` while the button is on and its `whenOff` while it is off.
    void applyLinks();

    int getStripIndex() const noexcept { return stripIndex; }
    bool isInverted() const noexcept { return invert; }

    // The frame showing the current state.
    int currentFrame() const noexcept { return (getToggleState() ? 1 : 0) ^ (invert ? 1 : 0); }

private:
    const int stripIndex;
    const bool invert;
    int hitLeft = 0, hitRight = 0, hitTop = 0, hitBottom = 0;
    std::array<ControlLink*, maxLinks> linkSlots {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BtnWidget)
};
