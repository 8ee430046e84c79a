#pragma once

#include "IFxModule.h"
#include "engine/ParamIndex.h"
#include "WaveshaperCore.h"

// The rack's distortion: WaveshaperCore per sample, with an 8 Hz DC blocker on the shaped part
// only (bias and asymmetric curves add an offset; the dry part is added back unfiltered).
class WaveshaperModule : public IFxModule
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override
    {
        return parameterIndex >= ParamIndex::waveshaperEnable && parameterIndex <= ParamIndex::waveshaperMix;
    }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Waveshaper"; }

    const WaveshaperCore& getCore() const noexcept { return core; }

private:
    struct Blocker { float previousIn = 0, previousOut = 0; };

    void processChannel (float* samples, int startSample, int endSample, Blocker& blocker) noexcept;

    WaveshaperCore core;
    bool enabled = false;
    // 1 - 2 pi 8 / sampleRate: an 8 Hz DC blocker.
    float blockerCoefficient = 1.0f - 50.265482456f / 48000.0f;
    Blocker blockers[2];
};
