/*
 * Adds an exciter effect. Each sample goes through a high-pass at the tune frequency and a
 * two-stage low-pass, and the drive follows a stereo-linked level follower. The driven band is
 * shaped into harmonics, high-passed again and added on top of the input. prepare() sets the
 * follower speeds and designs the filters for the rate. setTune() redesigns the filters only when
 * the value changes. The other setters clamp to 0..1 and take effect from the next sample.
 */
#include "ExciterCore.h"

#include <algorithm>
#include <cmath>

namespace
{
// One-pole smoothing factor for a time constant. For example, 0.002 s at 48000 Hz gives 96 samples
// and a factor of 1 - exp(-1/96) ≈ 0.0104. A constant of one sample or less gives 1, so the
// follower jumps straight to its input.
float followerFactor (float seconds, float sampleRate)
{
    const auto samples = seconds * sampleRate;
    return samples > 1.0f ? 1.0f - std::exp (-1.0f / samples) : 1.0f;
}

float unit (float value)
{
    return std::clamp (value, 0.0f, 1.0f);
}
} // namespace

ExciterCore::ExciterCore()
{
    updateFilters();
}

void ExciterCore::prepare (double newSampleRate)
{
    // A zero or negative rate falls back to 44100 so the filter designs and factors stay finite.
    sampleRate = newSampleRate > 0.0 ? (float) newSampleRate : 44100.0f;
    attack = followerFactor (0.002f, sampleRate);
    release = followerFactor (0.15f, sampleRate);
    updateFilters();
    reset();
}

void ExciterCore::reset()
{
    for (auto* f : { &highPass1, &lowPass1, &lowPass2, &allPass, &highPass2 })
        f->reset();

    envelope = 0.0f;
}

void ExciterCore::updateFilters()
{
    // The tune stays low enough for its second and third harmonics to fit under the band's top.
    effectiveTune = std::max (std::max (std::min (tune, 0.8f * sampleRate / 6.0f), 20.0f), 1.0f);
    // Top of the band, a sixth of the rate: 7350 Hz at 44100 Hz.
    const auto top = std::max (sampleRate / 6.0f, 1.0f);

    highPass1.designHighPass (effectiveTune, 0.7071f, sampleRate);
    highPass2.designHighPass (effectiveTune, 0.7071f, sampleRate);
    allPass.designAllPass (effectiveTune, 0.7071f, sampleRate);
    // Two stages of a fourth-order Butterworth low-pass.
    lowPass1.designLowPass (top, 0.5411961f, sampleRate);
    lowPass2.designLowPass (top, 1.3065630f, sampleRate);
}

void ExciterCore::setTune (float hz)
{
    if (hz == tune)
        return;

    tune = hz;
    updateFilters();
}

void ExciterCore::setDrive (float value)   { drive = unit (value); }
void ExciterCore::setTimbre (float value)  { timbre = unit (value); }
void ExciterCore::setDensity (float value) { density = unit (value); }
void ExciterCore::setAmount (float value)  { amount = unit (value); }

void ExciterCore::process (float* left, float* right, int start, int end)
{
    // With no amount the filters are not run, so their histories keep whatever state they held.
    if (amount <= 0.0f)
        return;

    float* channels[2] = { left, right };
    // At full amount the harmonics are added at half level.
    const auto gain = amount * 0.5f;

    for (int i = start; i < end; ++i)
    {
        float band[2];

        for (int ch = 0; ch < 2; ++ch)
            band[ch] = allPass.process (ch, lowPass2.process (ch, lowPass1.process (ch, highPass1.process (ch, channels[ch][i]))));

        // One envelope serves both channels, so both are driven by the same level.
        const auto e = std::max (std::abs (band[0]), std::abs (band[1]));
        envelope += (e - envelope) * (e > envelope ? attack : release);

        // Loud material is driven less.
        const auto k = 6.0f * drive / (12.0f * density * envelope + 1.0f);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto y = std::clamp (k * band[ch], -1.0f, 1.0f);
            // The blend runs from 4y³ - 3y at timbre 1 to 2y² at timbre 0. 2y² always has a
            // positive mean, and highPass2 removes that offset before the mix.
            const auto shaped = (4.0f * y * y * y - 3.0f * y) * timbre + 2.0f * y * y * (1.0f - timbre);
            channels[ch][i] += highPass2.process (ch, shaped) * gain;
        }
    }

    // A non-finite input would otherwise hold the follower and the histories at NaN for good.
    if (! std::isfinite (envelope) || ! highPass1.isFinite() || ! lowPass1.isFinite() || ! lowPass2.isFinite()
        || ! allPass.isFinite() || ! highPass2.isFinite())
        reset();
}
