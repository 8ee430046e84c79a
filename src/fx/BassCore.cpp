/*
 * Implements the Bass enhancer's per-sample chain. Each sample of both channels goes through a
 * first-order low-pass (the boosted band) and a fourth-order Butterworth low-pass (the split
 * band). A follower tracks the louder split channel. The low band, a normalised saturation of the
 * split band and a smoothed sub-octave square scaled by that level are added to the input, ducked
 * by punch and scaled by amount. prepare sets the follower rates and filter designs for the sample
 * rate, while setDrive and setFrequency redesign only what depends on them.
 */
#include "BassCore.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// One-pole coefficient for a time constant: at 48000 Hz, 0.005 s is 240 samples, giving 1 - exp
// (-1/240) ≈ 0.00416; a span of one sample or less jumps straight to the target (1).
float followerFactor (float seconds, float sampleRate)
{
    const auto samples = seconds * sampleRate;
    return samples > 1.0f ? 1.0f - std::exp (-1.0f / samples) : 1.0f;
}

float unit (float value)
{
    return std::clamp (value, 0.0f, 1.0f);
}

// Slope of the soft saturator's curve x (x^2 + 27) / (9 x^2 + 27).
float saturatorSlope (float x)
{
    // Quotient rule on x^3 + 27x over 9x^2 + 27; at x = 0 it gives 27 * 27 / 27^2 = 1.
    const auto x2 = x * x;
    const auto den = 9.0f * x2 + 27.0f;
    return ((3.0f * x2 + 27.0f) * den - (x2 * x + 27.0f * x) * 18.0f * x) / (den * den);
}
} // namespace

BassCore::BassCore()
{
    updateDrive();
    updateFilters();
}

void BassCore::prepare (double newSampleRate)
{
    // A non-positive rate falls back to 44100 Hz.
    sampleRate = newSampleRate > 0.0 ? (float) newSampleRate : 44100.0f;
    attack = followerFactor (0.005f, sampleRate);
    release = followerFactor (0.12f, sampleRate);
    updateDrive();
    updateFilters();
    reset();
}

void BassCore::reset()
{
    for (auto* f : { &bandLowPass, &lowPass1, &lowPass2, &subSmooth, &satHighPass, &subHighPass })
        f->reset();

    for (int ch = 0; ch < 2; ++ch)
    {
        subArmed[ch] = 1;
        subValue[ch] = 1.0f;
    }

    envelope = 0.0f;
}

void BassCore::updateDrive()
{
    driveGain = 1.0f + 7.0f * drive;
    // process biases the split band by +0.15 before the gain, so silence sits here; subtracting
    // the curve's value there makes silence add nothing. Default drive 0.4 gives driveGain 3.8 and
    // an operating point of 0.57.
    const auto operatingPoint = 0.15f * driveGain;
    satOffset = softSaturate (operatingPoint);
    // Unity gain at the operating point, whatever the drive.
    satNorm = 1.0f / (driveGain * saturatorSlope (operatingPoint));
}

void BassCore::updateFilters()
{
    // Keeps every corner at 1 Hz or above, even for a zero or negative setting.
    const auto fb = std::max (frequency, 1.0f);

    bandLowPass.designFirstOrderLowPass (fb, sampleRate);
    // Two stages of a fourth-order Butterworth split.
    lowPass1.designLowPass (fb, 0.5411961f, sampleRate);
    lowPass2.designLowPass (fb, 1.3065630f, sampleRate);
    subSmooth.designLowPass (fb, 0.7071f, sampleRate);
    satHighPass.designHighPass (fb, 0.7071f, sampleRate);
    // A fixed 20 Hz high-pass strips the offset of a square that holds one sign.
    subHighPass.designHighPass (20.0f, 0.7071f, sampleRate);
}

void BassCore::setFrequency (float hz)
{
    // An unchanged value skips the redesign of all six filters.
    if (hz == frequency)
        return;

    frequency = hz;
    updateFilters();
}

void BassCore::setSub (float value)   { sub = unit (value); }
void BassCore::setPunch (float value) { punch = unit (value); }
void BassCore::setAmount (float value) { amount = unit (value); }

void BassCore::setDrive (float value)
{
    drive = unit (value);
    updateDrive();
}

void BassCore::process (float* left, float* right, int start, int end)
{
    // With amount at zero the buffers are left as they are and no history or follower advances.
    if (amount <= 0.0f)
        return;

    float* channels[2] = { left, right };
    const auto satAmount = 1.4f * drive;
    const auto subAmount = 1.6f * sub;

    for (int i = start; i < end; ++i)
    {
        float low[2], split[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto x = channels[ch][i];
            low[ch] = bandLowPass.process (ch, x);
            split[ch] = lowPass2.process (ch, lowPass1.process (ch, x));
        }

        const auto e = std::max (std::abs (split[0]), std::abs (split[1]));
        // Fast attack, slow release.
        envelope += (e - envelope) * (e > envelope ? attack : release);

        // With punch 0.3 and envelope 0.12: 0.3 * 0.12 / 0.24 + 0.7 = 0.85; at envelope 0 the gain
        // is 1 whatever the punch.
        const auto punchGain = punch * 0.12f / (envelope + 0.12f) + (1.0f - punch);
        // The trigger's hysteresis scales with the level, floored so near-silence does not flip
        // the square.
        const auto threshold = std::max (0.0001f, 0.12f * envelope);

        for (int ch = 0; ch < 2; ++ch)
        {
            if (satAmount > 0.0f)
            {
                const auto u = std::clamp ((split[ch] + 0.15f) * driveGain, -4.0f, 4.0f);
                low[ch] += satHighPass.process (ch, (softSaturate (u) - satOffset) * satNorm) * satAmount;
            }

            // The square flips once per cycle of the split band: an octave below it.
            if (subArmed[ch] == 1 && split[ch] < -threshold)
                subArmed[ch] = -1;

            // Armed at 1 after a rise; -1 waits for a rise above threshold.
            if (subArmed[ch] <= -1 && split[ch] > threshold)
            {
                subArmed[ch] = 1;
                subValue[ch] = -subValue[ch];
            }

            // The square is smoothed at the split frequency and scaled by the follower, so it
            // fades with the band.
            low[ch] += subHighPass.process (ch, subSmooth.process (ch, subValue[ch]) * envelope) * subAmount;

            channels[ch][i] += low[ch] * punchGain * amount;
        }
    }

    // A non-finite input would otherwise hold the follower and the histories at NaN for good.
    if (! std::isfinite (envelope) || ! bandLowPass.isFinite() || ! lowPass1.isFinite() || ! lowPass2.isFinite()
        || ! subSmooth.isFinite() || ! satHighPass.isFinite() || ! subHighPass.isFinite())
        reset();
}
