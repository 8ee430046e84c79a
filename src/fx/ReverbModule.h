#pragma once

#include "IFxModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The rack's room reverb: a thin shell around juce::Reverb.
class ReverbModule : public IFxModule
{
public:
    static constexpr unsigned enableIndex = 78, wetDryIndex = 79, roomSizeIndex = 80, dampingIndex = 81,
                              widthIndex = 82;

    void prepare (double sampleRate, int maxBlockSize) override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override
    {
        return parameterIndex >= enableIndex && parameterIndex <= widthIndex;
    }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Reverb"; }

    const juce::Reverb::Parameters& getParameters() const noexcept { return parameters; }

private:
    juce::Reverb reverb;
    juce::Reverb::Parameters parameters;
    bool enabled = false;
};
