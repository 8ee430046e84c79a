#pragma once

#include "IFxModule.h"
#include "engine/ParamIndex.h"

#include <atomic>

// The rack's stereo-linked feed-forward compressor: a peak detector on the louder channel,
// a fixed 6 dB soft knee and smoothed make-up gain. It publishes the detector level and the
// gain change for the curve display.
class CompressorModule : public IFxModule
{
public:
    static constexpr float kneeDb = 6.0f;
    static constexpr float silentLevelDb = -100.0f;

    void prepare (double sampleRate, int maxBlockSize) override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override
    {
        return parameterIndex >= ParamIndex::compressorEnable && parameterIndex <= ParamIndex::compressorMakeup;
    }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Compressor"; }

    // Detector level in dB after the last processed span and the gain change of its last
    // sample. Safe from any thread; the two values may come from different spans.
    void getMeter (float& levelDb, float& gainDb) const noexcept
    {
        levelDb = meterLevelDb.load (std::memory_order_relaxed);
        gainDb = meterGainDb.load (std::memory_order_relaxed);
    }

private:
    float timeCoefficient (float milliseconds) const noexcept;

    double sampleRate = 44100.0;
    float thresholdDb = -20.0f;
    float ratio = 4.0f;
    float attackMs = 10.0f, releaseMs = 150.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float detector = 0.0f;
    float makeupTarget = 1.0f, makeup = 1.0f;
    float makeupSmoothing = 0.0f;
    bool enabled = false;

    std::atomic<float> meterLevelDb { silentLevelDb };
    std::atomic<float> meterGainDb { 0.0f };
};
