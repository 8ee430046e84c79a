#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A knob or fader drawn from a skin strip by WidgetLookAndFeel. A fader (travel above 0) takes
// clicks only strictly inside its hit rectangle, so a click beside its narrow column reaches
// what lies beneath; a knob takes clicks on its whole bounds.
class Widget : public juce::Slider
{
public:
    Widget (int stripIndex, int travel);
    ~Widget() override;

    bool hitTest (int x, int y) override;

    void setHitArea (int left, int right, int top, int bottom) noexcept;

    int getStripIndex() const noexcept { return stripIndex; }
    int getTravel() const noexcept { return travel; }

private:
    const int stripIndex;
    const int travel;
    int hitLeft = 0, hitRight = 0, hitTop = 0, hitBottom = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Widget)
};
