#include "CompressorModule.h"

#include "CompressorGain.h"
#include "SampleGuard.h"
#include "engine/LogExpLanes.h"
#include "engine/SilentSpan.h"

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
    // Silence in, with the detector at zero and the make-up gain where a sample leaves it:
    // silence out and nothing moves but the meters, which read as they would.
    if (detector == 0.0f && makeup + (makeupTarget - makeup) * makeupSmoothing == makeup
        && isSilentSpan (left, startSample, endSample) && isSilentSpan (right, startSample, endSample))
    {
        meterLevelDb.store (silentLevelDb, std::memory_order_relaxed);
        meterGainDb.store (endSample > startSample ? compressorGainDb (silentLevelDb, thresholdDb, ratio, kneeDb) : 0.0f,
                           std::memory_order_relaxed);
        return;
    }

    float gainDb = 0.0f;

#if ORVANE_FLOAT_LANES
    // In runs of up to 64 samples: first the detector and the make-up gain of every sample (a
    // running recursion), then the gain law four samples at a time. Below the knee, and with
    // the detector under its floor, the gain is worked out exactly as one sample at a time
    // would; in the knee and above, to within a few parts in 10^7.
    constexpr int run = 64;
    const float slope = 1.0f / ratio - 1.0f;
    const float halfKnee = kneeDb * 0.5f;
    const float silentGainDb = compressorGainDb (silentLevelDb, thresholdDb, ratio, kneeDb);
    float detectors[run], makeups[run], gains[run], gainsDb[run];

    for (int first = startSample; first < endSample; first += run)
    {
        const int n = std::min (run, endSample - first);

        for (int k = 0; k < n; ++k)
        {
            const float l = sanitizeSample (left[first + k]);
            const float r = sanitizeSample (right[first + k]);
            left[first + k] = l;
            right[first + k] = r;

            makeup += (makeupTarget - makeup) * makeupSmoothing;

            float x = std::max (std::abs (l), std::abs (r));
            x *= 1.0f + 0.08f * x;

            const float c = detector < x ? attackCoefficient : releaseCoefficient;
            detector = (1.0f - c) * x + c * detector;
            detectors[k] = detector;
            makeups[k] = makeup;
        }

        for (int k = n; k < (n + 3) / 4 * 4; ++k)
            detectors[k] = makeups[k] = 0.0f;

        for (int k = 0; k < n; k += 4)
        {
            const v4f d = load4 (detectors + k);
            const v4i floored = d <= detectorFloor;
            const v4f levelDb = floored ? silentLevelDb : log2Lanes (floored ? 1.0f : d) * 6.02059991327962390f;
            const v4f over = levelDb - thresholdDb;
            const v4f intoKnee = over + halfKnee;
            v4f g = over > halfKnee ? slope * over : slope * intoKnee * intoKnee / (2.0f * kneeDb);
            g = over < -halfKnee ? 0.0f : g;
            g = floored ? silentGainDb : g;
            store4 (gainsDb + k, g);
            store4 (gains + k, exp2Lanes (g * 0.166096404744368117f) * load4 (makeups + k));
        }

        for (int k = 0; k < n; ++k)
        {
            left[first + k] *= gains[k];
            right[first + k] *= gains[k];
        }

        gainDb = gainsDb[n - 1];
    }
#else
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
#endif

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
