#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The echo panel's feedback filter display: the band the feedback path's low-pass and
// high-pass leave, from 20 Hz to 20 kHz, with a small box that switches the filter. A click on
// the box toggles it; a drag elsewhere moves the band sideways (the full width moves its
// centre three decades) and widens it upwards. Values arrive through the display binder.
class EchoBodeWidget : public juce::Component
{
public:
    // The parameters it writes ("EchoFeedbackLP", "EchoFeedbackHP", "EchoFilterEnable"); any
    // may be missing.
    EchoBodeWidget (juce::RangedAudioParameter* lowPass, juce::RangedAudioParameter* highPass, juce::RangedAudioParameter* filterOn);
    ~EchoBodeWidget() override;

    void setLowPassHz (float hz);
    void setHighPassHz (float hz);
    void setFilterOn (bool on);

    float getLowPassHz() const noexcept { return lowPassHz; }
    float getHighPassHz() const noexcept { return highPassHz; }
    bool isFilterOn() const noexcept { return filterOn; }
    bool isDragging() const noexcept { return dragging; }

    // The response's magnitude at a frequency for the current corners.
    float magnitudeAt (float hz) const noexcept;

    // The enable box, in local coordinates.
    juce::Rectangle<float> enableBox() const noexcept;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    static constexpr float maxHalfOctaves = 6.5f;

    // How far past its edges it paints: the response line's stroke and its mitred corners.
    static constexpr int paintOverhang = 3;

private:
    bool isInEnableBox (juce::Point<float> p) const noexcept;

    float lowPassHz = 20000.0f, highPassHz = 20.0f;
    bool filterOn = false;

    juce::RangedAudioParameter* lowPassParam;
    juce::RangedAudioParameter* highPassParam;
    juce::RangedAudioParameter* filterOnParam;

    bool dragging = false;
    juce::Point<float> dragStart;
    float dragCentreHz = 0.0f, dragHalfOctaves = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoBodeWidget)
};
