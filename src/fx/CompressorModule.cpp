#include "CompressorModule.h"

#include "CompressorGain.h"
#include "CompressorGainLanes.h"
#include "SampleGuard.h"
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
    // In runs of up to 64 samples: first the detector's input of every sample, four at a time;
    // then the detector and the make-up gain (running recursions) one sample at a time; then
    // the gain law four samples at a time. Below the knee, and with the detector under its
    // floor, the gain is worked out exactly as one sample at a time would; in the knee and
    // above, to within a few parts in 10^7.
    constexpr int run = 64;
    const CompressorGainLanes law (thresholdDb, ratio, kneeDb, detectorFloor, silentLevelDb);
    // The detector's two possible steps: toward a larger input at the attack rate, else at the
    // release rate; (1 - c) * x is worked out for both ahead of the recursion.
    const float attackKeep = 1.0f - attackCoefficient, releaseKeep = 1.0f - releaseCoefficient;
    float inputs[run], attackParts[run], releaseParts[run];
    float detectors[run], makeups[run], gains[run], gainsDb[run];

    for (int first = startSample; first < endSample; first += run)
    {
        const int n = std::min (run, endSample - first);
        float* const l = left + first;
        float* const r = right + first;
        const int four = n & ~3;

        for (int k = 0; k < four; k += 4)
        {
            const v4f a = sanitizeLanes (load4 (l + k)), b = sanitizeLanes (load4 (r + k));
            store4 (l + k, a);
            store4 (r + k, b);
            const v4f magnitudeA = a < 0.0f ? -a : a, magnitudeB = b < 0.0f ? -b : b;
            v4f x = magnitudeA < magnitudeB ? magnitudeB : magnitudeA;
            x *= 1.0f + 0.08f * x;
            store4 (inputs + k, x);
            store4 (attackParts + k, attackKeep * x);
            store4 (releaseParts + k, releaseKeep * x);
        }

        for (int k = four; k < n; ++k)
        {
            l[k] = sanitizeSample (l[k]);
            r[k] = sanitizeSample (r[k]);
            float x = std::max (std::abs (l[k]), std::abs (r[k]));
            x *= 1.0f + 0.08f * x;
            inputs[k] = x;
            attackParts[k] = attackKeep * x;
            releaseParts[k] = releaseKeep * x;
        }

        // Both steps, then the one that applies, chosen by a lane mask rather than a branch on
        // the audio (which would mispredict about every other sample on noise).
        v4f level { detector, 0.0f, 0.0f, 0.0f };

        for (int k = 0; k < n; ++k)
        {
            const v4f attacked = v4f { attackParts[k], 0.0f, 0.0f, 0.0f } + attackCoefficient * level;
            const v4f released = v4f { releaseParts[k], 0.0f, 0.0f, 0.0f } + releaseCoefficient * level;
            level = level < v4f { inputs[k], 0.0f, 0.0f, 0.0f } ? attacked : released;
            detectors[k] = level[0];
        }

        detector = level[0];

        // A settled make-up gain stays where it is: each step would add nothing.
        if (makeup + (makeupTarget - makeup) * makeupSmoothing != makeup)
        {
            for (int k = 0; k < n; ++k)
            {
                makeup += (makeupTarget - makeup) * makeupSmoothing;
                makeups[k] = makeup;
            }
        }
        else
        {
            std::fill (makeups, makeups + n, makeup);
        }

        for (int k = n; k < (n + 7) / 8 * 8; ++k)
            detectors[k] = makeups[k] = 0.0f;

        law.apply (detectors, makeups, gains, gainsDb, n);

        for (int k = 0; k < n; ++k)
        {
            l[k] *= gains[k];
            r[k] *= gains[k];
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
