#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class OrvaneAudioProcessor;

// A lamp with the words "No input" (red, glowing) or "Input" (green): whether anything but
// digital silence reached the modulator input in the last two seconds. Polls every 125 ms and
// repaints only when the state changes.
class InputLight : public juce::Component,
                   public juce::Timer
{
public:
    explicit InputLight (OrvaneAudioProcessor&);
    ~InputLight() override;

    void paint (juce::Graphics&) override;

    bool showsNoInput() const noexcept { return noInputShown; }

    void timerCallback() override;

    static constexpr int intervalMs = 125;

private:
    OrvaneAudioProcessor& processor;
    bool noInputShown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputLight)
};
