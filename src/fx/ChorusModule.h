#pragma once

#include "ChorusCore.h"
#include "IFxModule.h"

// The rack's stereo chorus: ChorusCore under the module interface.
class ChorusModule : public IFxModule
{
public:
    static constexpr unsigned enableIndex = 62, wetDryIndex = 63, intensityIndex = 64;

    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override
    {
        return parameterIndex >= enableIndex && parameterIndex <= intensityIndex;
    }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Chorus"; }

    const ChorusCore& getCore() const noexcept { return core; }

private:
    ChorusCore core;
    bool enabled = true;
};
