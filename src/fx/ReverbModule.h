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

    // The reverb's buffers are known to hold only zeros (after a reset, and after its tail
    // ended), so that silent input can pass it untouched.
    bool isAsleep() const noexcept { return asleep; }

    // The output level below which a tail counts as ended: twice the level at which JUCE's
    // reverb, fed silence, keeps circulating rounding residue for good (its buffers are rounded
    // to steps of about 7.5e-9, and a step survives its comb's feedback when that is above
    // one half), held between -120 and -100 dBFS.
    float getTailFloor() const noexcept { return tailFloor; }

private:
    void parametersChanged();

    juce::Reverb reverb;
    juce::Reverb::Parameters parameters;
    bool enabled = false;

    double sampleRate = 44100.0;
    bool asleep = true;
    float tailFloor = 1.0e-6f;
    // Samples of silent input in a row whose output stayed below the tail floor, and samples
    // processed since the parameters last changed (the reverb glides its gains over 10 ms).
    juce::int64 quietRun = 0, sinceParameters = 0;
};
