#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class OrvaneAudioProcessor;

// One bar per band of the current analyzer, -60 dB to 0 dB, each with a peak line that falls
// 0.025 of the height per paint; "no analyzer loaded" while the analyser has no bands.
// Repaints every 33 ms and reads the analyser's published band levels while painting.
class BandDisplay : public juce::Component,
                   public juce::Timer
{
public:
    explicit BandDisplay (OrvaneAudioProcessor&);
    ~BandDisplay() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override { repaint(); }

    // The bars' horizontal layout for n bands on a display of a given width: the first bar's
    // left edge, the pitch and the bar width.
    struct BarLayout
    {
        float left, pitch, width;
    };

    static BarLayout barLayout (int displayWidth, int numBands) noexcept;

    float getPeakHold (int band) const noexcept;

    static constexpr int intervalMs = 33, maxBands = 64;
    static constexpr float peakFallPerPaint = 0.025f;

private:
    OrvaneAudioProcessor& processor;
    std::array<float, maxBands> peakHold {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandDisplay)
};
