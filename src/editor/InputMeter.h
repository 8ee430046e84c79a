#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class OrvaneAudioProcessor;

// The input level as a column of 14 segments: twelve for the level (4 dB each, -48 dB to 0),
// then a hot lamp (a peak of -3 dB or more) and a clip lamp (-0.1 dB or more), each held for
// about 1.5 s. It rises at once and falls 1.5 dB per tick, polling the analyser's published
// level and peak every 33 ms.
class InputMeter : public juce::Component,
                   public juce::Timer
{
public:
    explicit InputMeter (OrvaneAudioProcessor&);
    ~InputMeter() override;

    // Reads the analyser's level and peak and updates with them.
    void timerCallback() override;

    // One tick with the input's RMS level and peak (linear).
    void update (float inputLevel, float inputPeak);

    void paint (juce::Graphics&) override;

    float getLevelDb() const noexcept { return levelDb; }
    int getHotHold() const noexcept { return hotHold; }
    int getClipHold() const noexcept { return clipHold; }

    // The level segments lit at a level: 0 at -48 dB and below, 12 at 0 dB.
    static int litSegments (float levelDb) noexcept;

    static constexpr int intervalMs = 33, holdTicks = 45, segments = 14;
    static constexpr float fallPerTick = 1.5f;

private:
    OrvaneAudioProcessor& processor;
    float levelDb = -100.0f;
    int hotHold = 0, clipHold = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputMeter)
};
