/*
 * Adds a peak limiter. The input is multiplied by drive, and a gain follower moves towards ceiling
 * / peak, fast while falling and at the release rate while rising. Each channel then passes a tanh
 * soft clip above 0.8 of the ceiling. Peaks and overshoot build up until takeSpanMaxima() reads
 * and clears them. When the gain is at rest, the vector paths copy gain * drive * input in blocks
 * of four or eight and hand any block that might clip to the per-sample path.
 */
#include "LimiterCore.h"

#include "SampleGuard.h"
#include "engine/EightLanes.h"
#include "engine/FloatLanes.h"
#include "engine/SilentSpan.h"

#include <algorithm>
#include <cmath>

namespace
{
// 1 - 0.8 in single precision: the width of the clip zone above 0.8 of the ceiling.
constexpr float clipZone = 0.19999999f;
// Outputs at or below 0.8 of the ceiling pass unchanged.
constexpr float clipKnee = 0.8f;
} // namespace

void LimiterCore::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? (float) newSampleRate : 44100.0f;
    // Recomputes the release factor for the new rate from the stored time.
    setRelease (releaseMs);

    // A 0.35 ms attack. At 48000 Hz that is 16.8 samples, giving a factor of 1 - exp(-1/16.8) ≈
    // 0.058.
    const float attackSamples = 0.00035f * sampleRate;
    attackFactor = attackSamples > 1.0f ? 1.0f - std::exp (-1.0f / attackSamples) : 1.0f;

    peakLeft = peakRight = 0.0f;
    gain = 1.0f;
}

void LimiterCore::setDriveDb (float driveDb) noexcept
{
    // Converts dB to linear gain: 6 dB gives about 1.995. Non-finite values leave the drive as it
    // is.
    if (std::isfinite (driveDb))
        drive = std::max (std::pow (10.0f, driveDb / 20.0f), 0.0f);
}

void LimiterCore::setRelease (float milliseconds) noexcept
{
    if (! std::isfinite (milliseconds))
        return;

    // There is a floor of 1 ms. For example, 100 ms at 48000 Hz gives 4800 samples and a factor of
    // about 0.000208.
    releaseMs = std::max (1.0f, milliseconds);
    const float n = releaseMs * 0.001f * sampleRate;
    releaseFactor = n > 1.0f ? 1.0f - std::exp (-1.0f / n) : 1.0f;
}

void LimiterCore::resetGain() noexcept
{
    gain = 1.0f;
    peakLeft = peakRight = 0.0f;
}

float LimiterCore::softClip (float x) noexcept
{
    const float r = std::abs (x) / ceiling;

    if (r <= clipKnee)
        return x;

    // For example, r = 0.9 gives o = 0.5. Overshoot records 0.5, and the output is ceiling * (0.8
    // + 0.2 * tanh 0.5) ≈ 0.892 * ceiling. Since tanh stays below 1, the output never reaches the
    // ceiling.
    const float o = (r - clipKnee) / clipZone;
    overshoot = std::max (overshoot, std::min (o, 1.0f));
    const float magnitude = ceiling * (clipKnee + clipZone * std::tanh (o));
    return x < 0.0f ? -magnitude : magnitude;
}

void LimiterCore::process (float* left, float* right, int startSample, int endSample) noexcept
{
    // Silence in, with the gain where a silent sample leaves it: silence out, nothing moves.
    if (std::isfinite (drive) && gain + (1.0f - gain) * (1.0f < gain ? attackFactor : releaseFactor) == gain
        && isSilentSpan (left, startSample, endSample) && isSilentSpan (right, startSample, endSample))
        return;

    int i = startSample;

#if ORVANE_FLOAT_LANES
    // While the gain rests where an input under the ceiling leaves it, four samples whose
    // inputs all stay under the ceiling and whose outputs all stay below the clip zone come
    // out as gain * drive * input, which is what one sample at a time gives them.
    v4f peaksL = peakLeft + v4f {}, peaksR = peakRight + v4f {};

    // The eight-lane path needs both the build flag and the runtime check.
    const bool wide = ORVANE_WIDE_LANES && wide_lanes::enabled();

    while (i + 4 <= endSample)
    {
        if (wide)
        {
            // Advances i over blocks of eight that fit. If it stops early, the next four samples
            // take the four-lane test.
            i = processRestingEight (left, right, i, endSample);

            if (i + 4 > endSample)
                break;
        }

        // The same rest test. Without it, a moving gain would make the block differ from the
        // per-sample result.
        if (gain + (1.0f - gain) * (1.0f < gain ? attackFactor : releaseFactor) == gain)
        {
            const v4f l = sanitizeLanes (load4 (left + i)) * drive;
            const v4f r = sanitizeLanes (load4 (right + i)) * drive;
            const v4f magnitudeL = l < 0.0f ? -l : l, magnitudeR = r < 0.0f ? -r : r;
            const v4f m = magnitudeL < magnitudeR ? magnitudeR : magnitudeL;
            const v4f outL = gain * l, outR = gain * r;
            const v4f absL = outL < 0.0f ? -outL : outL, absR = outR < 0.0f ? -outR : outR;
            // Each lane mask is all ones only when its peak stays under the ceiling and both
            // outputs stay at or below the knee.
            const v4i fits = (m <= ceiling) & (absL / ceiling <= clipKnee) & (absR / ceiling <= clipKnee);

            // One lane that does not fit sends all four samples to the per-sample path.
            if ((fits[0] & fits[1] & fits[2] & fits[3]) != 0)
            {
                store4 (left + i, outL);
                store4 (right + i, outR);
                peaksL = peaksL < absL ? absL : peaksL;
                peaksR = peaksR < absR ? absR : peaksR;
                i += 4;
                continue;
            }
        }

        processSamples (left, right, i, i + 4);
        i += 4;
    }

    // Folds the lane maxima into the scalar peaks.
    for (int j = 0; j < 4; ++j)
    {
        peakLeft = std::max (peakLeft, peaksL[j]);
        peakRight = std::max (peakRight, peaksR[j]);
    }
#endif

    // Handles the remaining samples, fewer than four, or the whole span when lanes are off.
    processSamples (left, right, i, endSample);
}

void LimiterCore::processSamples (float* left, float* right, int startSample, int endSample) noexcept
{
    for (int i = startSample; i < endSample; ++i)
    {
        float l = sanitizeSample (left[i]) * drive;
        float r = sanitizeSample (right[i]) * drive;
        const float m = std::max (std::abs (l), std::abs (r));

        // A peak of 2 against a ceiling of 1 gives a target of 0.5. A falling target uses the
        // attack factor.
        const float target = m > ceiling ? ceiling / m : 1.0f;
        gain += (target - gain) * (target < gain ? attackFactor : releaseFactor);

        // softClip() also raises the overshoot maximum.
        l = softClip (gain * l);
        r = softClip (gain * r);

        peakLeft = std::max (peakLeft, std::abs (l));
        peakRight = std::max (peakRight, std::abs (r));

        left[i] = l;
        right[i] = r;
    }
}

#if ORVANE_FLOAT_LANES && ORVANE_WIDE_LANES
// Returns start unchanged when the gain is not at rest. Otherwise it returns the first sample it
// did not write.
ORVANE_WIDE_TARGET int LimiterCore::processRestingEight (float* left, float* right, int start, int endSample) noexcept
{
    // The operations of the four-lane resting path, on eight lanes.
    if (gain + (1.0f - gain) * (1.0f < gain ? attackFactor : releaseFactor) != gain)
        return start;

    v8f peaksL {}, peaksR {};
    int i = start;

    for (; i + 8 <= endSample; i += 8)
    {
        v8f l, r;
        std::memcpy (&l, left + i, sizeof (l));
        std::memcpy (&r, right + i, sizeof (r));
        v8i bitsL, bitsR;
        std::memcpy (&bitsL, &l, sizeof (bitsL));
        std::memcpy (&bitsR, &r, sizeof (bitsR));
        // After clamping, the bit test still uses the original bits. A NaN or infinite input has
        // all exponent bits set, so it becomes 0.
        l = l > largestSafeSample ? largestSafeSample : (l < -largestSafeSample ? -largestSafeSample : l);
        r = r > largestSafeSample ? largestSafeSample : (r < -largestSafeSample ? -largestSafeSample : r);
        l = ((bitsL & 0x7fffffff) < 0x7f800000 ? l : 0.0f) * drive;
        r = ((bitsR & 0x7fffffff) < 0x7f800000 ? r : 0.0f) * drive;
        const v8f magnitudeL = l < 0.0f ? -l : l, magnitudeR = r < 0.0f ? -r : r;
        const v8f m = magnitudeL < magnitudeR ? magnitudeR : magnitudeL;
        const v8f outL = gain * l, outR = gain * r;
        const v8f absL = outL < 0.0f ? -outL : outL, absR = outR < 0.0f ? -outR : outR;
        const v8i fits = (m <= ceiling) & (absL / ceiling <= clipKnee) & (absR / ceiling <= clipKnee);
        // Starts at all ones and ANDs in every lane mask.
        int all = -1;

        for (int j = 0; j < 8; ++j)
            all &= fits[j];

        // The block that does not fit is left unwritten for the caller to process.
        if (all == 0)
            break;

        std::memcpy (left + i, &outL, sizeof (outL));
        std::memcpy (right + i, &outR, sizeof (outR));
        peaksL = peaksL < absL ? absL : peaksL;
        peaksR = peaksR < absR ? absR : peaksR;
    }

    for (int j = 0; j < 8; ++j)
    {
        peakLeft = std::max (peakLeft, peaksL[j]);
        peakRight = std::max (peakRight, peaksR[j]);
    }

    return i;
}
#else
int LimiterCore::processRestingEight (float*, float*, int start, int) noexcept { return start; }
#endif

// Reading clears the values, so each call reports the maxima since the previous call.
void LimiterCore::takeSpanMaxima (float& peakLeftOut, float& peakRightOut, float& overshootOut) noexcept
{
    peakLeftOut = peakLeft;
    peakRightOut = peakRight;
    overshootOut = overshoot;
    peakLeft = peakRight = overshoot = 0.0f;
}

float LimiterCore::getReductionDb() const noexcept
{
    // The reduction is reported as a positive number: a gain of 0.5 gives about 6.02 dB. The floor
    // of 0.000001 limits it to 120 dB.
    return gain >= 1.0f ? 0.0f : -20.0f * std::log10 (std::max (gain, 0.000001f));
}
