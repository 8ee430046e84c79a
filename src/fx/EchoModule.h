/*
 * Declares the module holding one EchoCore, which starts enabled and answers for the echo's block
 * of parameter indices.
 */
#pragma once

#include "EchoCore.h"
#include "IFxModule.h"
#include "engine/ParamIndex.h"

// The rack's stereo delay: EchoCore under the module interface.
class EchoModule : public IFxModule
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override
    {
        // Relies on the echo's indices running contiguously from echoEnable to echoFilterEnable.
        return parameterIndex >= ParamIndex::echoEnable && parameterIndex <= ParamIndex::echoFilterEnable;
    }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Echo"; }

    // Read-only access to the core's state, such as its target times and decay time.
    const EchoCore& getCore() const noexcept { return core; }

private:
    EchoCore core;
    bool enabled = true;
};
