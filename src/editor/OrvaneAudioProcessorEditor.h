#pragma once

#include "LayoutEditor.h"

class OrvaneAudioProcessor;

// The plug-in's editor: the default control layout over the shared skin, every control bound
// to its parameter by table index.
class OrvaneAudioProcessorEditor : public orv::LayoutEditor
{
public:
    explicit OrvaneAudioProcessorEditor (OrvaneAudioProcessor&);
    ~OrvaneAudioProcessorEditor() override;

protected:
    // The default layout's maker calls, in its order (which is the controls' front-to-back
    // order): toggles, knobs, pickers, each alternative knob with the links it completes,
    // faders, seven-segment displays, custom components.
    void buildLayout() override;

    // By table index through the processor's parameter cache; by ID as the base does.
    juce::RangedAudioParameter* findParameter (const ParamRef& ref) override;

private:
    OrvaneAudioProcessor& orvaneProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessorEditor)
};
