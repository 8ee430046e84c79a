#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A name selector: a name box (whose name glides to and fro while it is too long to fit) with
// square previous and next buttons and an optional "P" button. An action runs when a press is
// released inside the zone it started in.
class SampleBrowserWidget : public juce::Component,
                            private juce::Timer
{
public:
    enum Zone { noZone = 0, nameZone = 1, prevZone = 2, nextZone = 3, pZone = 4 };

    SampleBrowserWidget (int backgroundStrip, int prevStrip, int nextStrip, int nameWidth, int nameHeight,
                         int buttonSize, int fontHeight, bool hasPButton);
    ~SampleBrowserWidget() override;

    std::function<void()> onNameClick, onPrev, onNext, onPButton;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The zone under a point of the widget.
    Zone zoneAt (juce::Point<int> position) const noexcept;

    int getPressedZone() const noexcept { return pressedZone; }
    float getMarqueeOffset() const noexcept { return marqueeOffset; }
    bool isScrolling() const noexcept { return isTimerRunning(); }

    // One step of the marquee, as its 30 ms timer takes it.
    void stepMarquee();

    static constexpr int marqueeIntervalMs = 30;

private:
    void timerCallback() override { stepMarquee(); }

    float textWidth() const;
    juce::Rectangle<int> buttonArea (int index) const noexcept;

    const int backgroundStrip, prevStrip, nextStrip;
    const int nameWidth, nameHeight, buttonSize, fontHeight;
    const bool hasPButton;

    juce::String text { "(no sample)" };
    int pressedZone = noZone;
    float marqueePhase = 0.0f, marqueeOffset = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowserWidget)
};
