#pragma once

#include "EchoCore.h"
#include "IFxModule.h"

// The rack's stereo delay: EchoCore under the module interface.
class EchoModule : public IFxModule
{
public:
    static constexpr unsigned enableIndex = 65, wetDryIndex = 66, linkedIndex = 67, pingPongIndex = 68,
                              tempoSyncIndex = 69, feedbackIndex = 70, freeLeftIndex = 71, freeRightIndex = 72,
                              syncLeftIndex = 73, syncRightIndex = 74, lowPassIndex = 75, highPassIndex = 76,
                              filterEnableIndex = 77;

    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override
    {
        return parameterIndex >= enableIndex && parameterIndex <= filterEnableIndex;
    }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Echo"; }

    const EchoCore& getCore() const noexcept { return core; }

private:
    EchoCore core;
    bool enabled = true;
};
