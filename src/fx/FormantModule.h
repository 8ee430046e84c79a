#pragma once

#include "IFxModule.h"
#include "VowelFilter.h"

// The "Vowel" rack module: a morphing formant filter whose LFO fades in after each note.
class FormantModule : public IFxModule
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;
    // Runs for every span, enabled or not, so the fade follows the notes even while off.
    void setPlayState (double ppqPosition, int activeVoices, bool monoRetrigger, bool transportRunning) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override;
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Vowel"; }

    const VowelFilter& getFilter() const { return filter; }

private:
    VowelFilter filter;
    int lastVoiceCount = 0;
    double ppqPosition = 0.0;
    bool transportRunning = false;
    bool enabled = false;
};
