/*
 * Drives the DJ filter's two modulated biquads from one knob position. updateTargets maps the
 * position to low-pass and high-pass cutoff targets and an edge fade. process sets the Qs once per
 * call, then processPart glides each cutoff sample by sample into one shared buffer, runs the
 * low-pass and then the high-pass, and applies the fade. prepare must run first, because it sizes
 * that buffer and process returns untouched while the buffer is empty.
 */
#include "DjFilterCore.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float openQ = 0.7071f;

// The knob's sweep over three decades from 20 Hz, in the stages' cutoff coding.
float sweepPosition (float knob, float from)
{
    // For the low-pass (from 0.02), knob 0.02 gives 20 Hz and 0.48 gives 20 kHz; for the high-pass
    // (from 0.52), 0.52 gives 20 Hz and 0.98 gives 20 kHz; knob 0.25 gives about 632 Hz.
    const auto t = std::clamp ((knob - from) / 0.45999998f, 0.0f, 1.0f);
    return cutoffPositionFromHz (20.0f * std::pow (1000.0f, t));
}
} // namespace

DjFilterCore::DjFilterCore()
{
    lowPass.setType (ModulatedBiquad::lowPass);
    highPass.setType (ModulatedBiquad::highPass);
}

void DjFilterCore::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = std::max (newBlockSize, 1);

    // The stages build their coefficient tables here, never on the audio thread.
    lowPass.prepare (sampleRate, blockSize);
    highPass.prepare (sampleRate, blockSize);
    lowPass.setType (ModulatedBiquad::lowPass);
    highPass.setType (ModulatedBiquad::highPass);

    cutoffs.assign ((size_t) blockSize, 0.0f);
    // This is the one-pole step for a 12 ms glide; at 48 kHz it is about 1/576.
    smoothing = (float) (1.0 - std::exp (-1.0 / (0.012 * sampleRate)));

    updateTargets();
    // Smoothed values jump to their targets so that a freshly prepared filter does not glide in
    // from stale settings.
    lowCutoff = lowTarget;
    highCutoff = highTarget;
    resonanceSmoothed = resonance;
    gain = gainTarget;
    lowPass.setQ (openQ);
    highPass.setQ (openQ);
}

void DjFilterCore::reset() noexcept
{
    lowPass.reset();
    highPass.reset();
}

void DjFilterCore::updateTargets() noexcept
{
    lowTarget = sweepPosition (position, 0.02f);
    highTarget = sweepPosition (position, 0.52f);

    // The outer 0.02 at each end fades out linearly; for example, position 0.01 gives a gain
    // target of 0.5.
    if (position < 0.02f)
        gainTarget = std::clamp (position / 0.02f, 0.0f, 1.0f);
    else if (position > 0.98f)
        gainTarget = std::clamp ((1.0f - position) / 0.02f, 0.0f, 1.0f);
    else
        gainTarget = 1.0f;
}

void DjFilterCore::process (float* left, float* right, int start, int end) noexcept
{
    if (end <= start || cutoffs.empty())
        return;

    updateTargets();
    // Resonance is smoothed by a quarter step once per call, not per sample.
    resonanceSmoothed += (resonance - resonanceSmoothed) * 0.25f;

    // Only the active side resonates.
    const auto activeQ = openQ * std::pow (28.284544f, resonanceSmoothed);
    lowPass.setQ (position < 0.5f ? activeQ : openQ);
    highPass.setQ (position < 0.5f ? openQ : activeQ);

    // The cutoff buffer holds only blockSize entries, so longer spans are split into parts.
    for (int partStart = start; partStart < end; partStart += blockSize)
        processPart (left + partStart, right + partStart, std::min (blockSize, end - partStart));
}

void DjFilterCore::processPart (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        lowCutoff += (lowTarget - lowCutoff) * smoothing;
        // The one buffer is filled with low-pass cutoffs and used up before it is refilled with
        // high-pass cutoffs, so this order must stay.
        cutoffs[(size_t) i] = lowCutoff;
    }

    lowPass.process (left, right, cutoffs.data(), 0, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        highCutoff += (highTarget - highCutoff) * smoothing;
        cutoffs[(size_t) i] = highCutoff;
    }

    highPass.process (left, right, cutoffs.data(), 0, numSamples);

    // The fade loop is skipped once the target is 1 and the gain has reached 0.9999, which leaves
    // gain just below 1.
    if (gainTarget < 1.0f || gain < 0.9999f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            gain += (gainTarget - gain) * smoothing;
            left[i] *= gain;
            right[i] *= gain;
        }

        // This snaps the fade to exact zero so its tail stops shrinking by ever tinier amounts.
        if (gainTarget <= 0.0f && gain < 0.00001f)
            gain = 0.0f;
    }
}
