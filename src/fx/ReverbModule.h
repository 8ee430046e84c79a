#pragma once

#include "IFxModule.h"
#include "engine/ParamIndex.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The rack's room reverb: a thin shell around juce::Reverb.
class ReverbModule : public IFxModule
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override
    {
        return parameterIndex >= ParamIndex::reverbEnable && parameterIndex <= ParamIndex::reverbWidth;
    }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Reverb"; }

    const juce::Reverb::Parameters& getParameters() const noexcept { return parameters; }

private:
    juce::Reverb reverb;
    juce::Reverb::Parameters parameters;
    bool enabled = false;
};
