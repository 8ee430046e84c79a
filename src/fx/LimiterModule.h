#pragma once

#include "IFxModule.h"
#include "engine/ParamIndex.h"
#include "LimiterCore.h"
#include "LimiterMeter.h"

// The rack's output limiter: LimiterCore under the module interface, with its meters.
class LimiterModule : public IFxModule
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override
    {
        return parameterIndex >= ParamIndex::limiterEnable && parameterIndex <= ParamIndex::limiterRelease;
    }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Limiter"; }

    // Any thread: takes the peaks and the overshoot held since the last call (each then reads
    // 0) and the current gain reduction in dB.
    void getMeter (float& peakLeft, float& peakRight, float& overshoot, float& reductionDb) noexcept
    {
        meter.take (peakLeft, peakRight, overshoot, reductionDb);
    }

    const LimiterCore& getCore() const noexcept { return core; }

private:
    LimiterCore core;
    LimiterMeter meter;
    bool enabled = false;
};
