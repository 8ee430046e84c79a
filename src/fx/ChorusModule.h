/*
 * Declares the chorus rack module: it owns one ChorusCore, starts enabled, claims the chorus
 * parameters as one range of indices, and lets callers read the core through getCore.
 */
#pragma once

#include "ChorusCore.h"
#include "IFxModule.h"
#include "engine/ParamIndex.h"

// The rack's stereo chorus: ChorusCore under the module interface.
class ChorusModule : public IFxModule
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override
    {
        // This depends on the chorus parameters being numbered one after another in ParamIndex,
        // because every index between the two ends is claimed.
        return parameterIndex >= ParamIndex::chorusEnable && parameterIndex <= ParamIndex::chorusIntensity;
    }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Chorus"; }

    const ChorusCore& getCore() const noexcept { return core; }

private:
    ChorusCore core;
    bool enabled = true;
};
