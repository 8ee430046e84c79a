#include "CompressorModule.h"

#include "CompressorGain.h"
#include "SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float detectorFloor = 0.000001f;

float levelToDb (float level) noexcept
{
    return level > detectorFloor ? 20.0f * std::log10 (level) : CompressorModule::silentLevelDb;
}
} // namespace

float CompressorModule::timeCoefficient (float milliseconds) const noexcept
{
    const double samples = (double) milliseconds * 0.001 * sampleRate;
    return samples > 0.0 ? (float) std::exp (-1.0 / samples) : 0.0f;
}

void CompressorModule::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    makeupSmoothing = (float) (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
    attackCoefficient = timeCoefficient (attackMs);
    releaseCoefficient = timeCoefficient (releaseMs);
    makeup = makeupTarget;
    detector = 0.0f;
}

void CompressorModule::process (float* left, float* right, int startSample, int endSample, double)
{
    float gainDb = 0.0f;

    for (int i = startSample; i < endSample; ++i)
    {
        const float l = sanitizeSample (left[i]);
        const float r = sanitizeSample (right[i]);

        makeup += (makeupTarget - makeup) * makeupSmoothing;

        float x = std::max (std::abs (l), std::abs (r));
        x *= 1.0f + 0.08f * x;

        const float c = detector < x ? attackCoefficient : releaseCoefficient;
        detector = (1.0f - c) * x + c * detector;

        gainDb = compressorGainDb (levelToDb (detector), thresholdDb, ratio, kneeDb);
        const float gain = (gainDb == 0.0f ? 1.0f : std::pow (10.0f, gainDb / 20.0f)) * makeup;

        left[i] = l * gain;
        right[i] = r * gain;
    }

    meterLevelDb.store (levelToDb (detector), std::memory_order_relaxed);
    meterGainDb.store (gainDb, std::memory_order_relaxed);
}

bool CompressorModule::setParameter (unsigned parameterIndex, float value)
{
    if (! ownsParameter (parameterIndex))
        return false;

    if (! std::isfinite (value))
        return true;

    switch (parameterIndex)
    {
        case ParamIndex::compressorEnable:    enabled = value > 0.5f; break;
        case ParamIndex::compressorThreshold: thresholdDb = value; break;
        case ParamIndex::compressorRatio:     ratio = std::max (value, 1.0f); break;
        case ParamIndex::compressorAttack:    attackMs = value; attackCoefficient = timeCoefficient (value); break;
        case ParamIndex::compressorRelease:   releaseMs = value; releaseCoefficient = timeCoefficient (value); break;
        case ParamIndex::compressorMakeup:    makeupTarget = std::pow (10.0f, value / 20.0f); break;
        default: break;
    }

    return true;
}
