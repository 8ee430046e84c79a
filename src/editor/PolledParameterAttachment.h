#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace orv
{
/** Binds a control to a parameter as juce::ParameterAttachment does (gestures, an initial
    update, changes made on the message thread shown at once), but learns of changes made on
    other threads by reading the value on the message thread, 30 times a second. A host
    automates on its audio thread, and juce::ParameterAttachment posts a message from there for
    every change, which allocates and takes the message queue's lock. Made, used and deleted on
    the message thread. */
class PolledParameterAttachment : private juce::AudioProcessorParameter::Listener
{
public:
    PolledParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> onParameterChanged);
    ~PolledParameterAttachment() override;

    /** Calls back with the current value now. */
    void sendInitialUpdate();

    /** Values in the parameter's own (denormalised) range. */
    void setValueAsCompleteGesture (float newValue);
    void beginGesture();
    void setValueAsPartOfGesture (float newValue);
    void endGesture();

    /** Calls back if the value moved since it was last seen (the poll). */
    void poll();

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

    static constexpr int pollHz = 30;

private:
    void changeTo (float newValue);
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> onChange;
    float lastSeen = 0.0f;
    juce::SharedResourcePointer<class ParameterPoller> poller;

    JUCE_DECLARE_NON_COPYABLE (PolledParameterAttachment)
};

/** A slider bound like juce::SliderParameterAttachment: the parameter's range, text and
    default; a drag is one gesture. */
class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::RangedAudioParameter&, juce::Slider&);
    ~SliderAttachment() override;

private:
    void setValue (float);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;
};

/** A combo box bound like juce::ComboBoxParameterAttachment: items spread evenly over the
    parameter's normalised range. */
class ComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::RangedAudioParameter&, juce::ComboBox&);
    ~ComboBoxAttachment() override;

private:
    void setValue (float);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    juce::RangedAudioParameter& parameter;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;
};

/** A toggle bound like juce::ButtonParameterAttachment: on at half the range and above. */
class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::RangedAudioParameter&, juce::Button&);
    ~ButtonAttachment() override;

private:
    void setValue (float);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;
};
} // namespace orv
