/*
 * Produces a per-sample control curve in up to three phases: a hold at the start value, an attack
 * that lands exactly on its target, then a one-pole or geometric approach to endValue. start arms
 * the phases. render consumes them and carries value, holdSamples and attackSamples from one block
 * to the next. A new glideTime only takes effect once updateCoefficient runs, directly or through
 * prepare, setTempo or setSync.
 */
#include "RampEnvelope.h"

#include <algorithm>
#include <cmath>

void RampEnvelope::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    updateCoefficient();
}

void RampEnvelope::setTempo (double bpm) noexcept
{
    // At 60 bpm the factor is 2, doubling every synced time.
    tempoFactor = bpm > 0.0 ? (float) (120.0 / bpm) : 1.0f;
    updateCoefficient();
}

void RampEnvelope::setSync (bool on) noexcept
{
    tempoSync = on;
    updateCoefficient();
}

void RampEnvelope::updateCoefficient() noexcept
{
    const double f = tempoSync ? tempoFactor : 1.0;
    const double time = (double) glideTime * f;
    // A zero coefficient makes the approach reach endValue in one sample. At 48000 Hz and 0.1 s it
    // is exp(-1/4800).
    coefficient = sampleRate > 0.0 && time > 0.0 ? (float) std::exp (-1.0 / (sampleRate * time)) : 0.0f;
}

void RampEnvelope::reset() noexcept
{
    value = 0.0f;
    holdSamples = 0;
    attackSamples = 0;
}

void RampEnvelope::start (float amountScale, float floor) noexcept
{
    const float base = std::max (value, floor);
    float t;

    if (additive)
    {
        t = amount * amountScale + base;

        // With ceiling 2, a sum of 3 becomes 2 - 1/3, so targets near but never reach plus or
        // minus ceiling.
        if (t > 1.0f)
            t = ceiling - (ceiling - 1.0f) / t;
        else if (t < -1.0f)
            t = -ceiling - (ceiling - 1.0f) / t;
    }
    else
    {
        t = amount;

        // The geometric rise divides by the coefficient each sample, so it needs a value above
        // zero.
        if (geometric && t < 0.001f)
            t = 0.001f;
    }

    value = t;

    const double f = tempoSync ? tempoFactor : 1.0;
    const double n = (double) attackTime * f * sampleRate;

    if (attackTime > 0.0f && sampleRate > 0.0 && n >= 1.0)
    {
        attackSamples = (int) std::min (n, 2.0e9);
        attackTarget = t;
        value = base;
        attackRatio = (float) std::exp (-1.0 / attackSamples);
        // The steps shrink by attackRatio each sample and sum to exactly t - base over
        // attackSamples steps.
        attackStep = (float) ((double) (t - base) * (1.0 - attackRatio) / (1.0 - std::exp (-1.0)));
    }
    else
    {
        attackSamples = 0;
    }

    // Both counts are capped at 2e9 to stay within int range.
    holdSamples = sampleRate > 0.0 && holdTime > 0.0f ? (int) std::min ((double) holdTime * sampleRate, 2.0e9) : 0;
}

void RampEnvelope::render (ChannelBuffer& buffer, int start, int end) noexcept
{
    float* out = buffer.getChannel (0);

    if (out == nullptr)
        return;

    start = std::max (0, start);
    end = std::min (end, buffer.getSize());

    float v = value;
    int i = start;

    // Each phase may end mid-block; its counter resumes there on the next call.
    for (; i < end && holdSamples > 0; ++i)
    {
        out[i] = v;
        --holdSamples;
    }

    for (; i < end && attackSamples >= 1; ++i)
    {
        const float step = attackStep;
        attackStep *= attackRatio;
        --attackSamples;
        v = attackSamples == 0 ? attackTarget : v + step;
        out[i] = v;
    }

    if (i < end)
    {
        // Only a value below endValue rises geometrically, clamped at endValue. Otherwise it
        // decays as a one-pole.
        if (geometric && v < endValue && coefficient > 0.0f)
        {
            // A geometric ramp at rest on 0 (cleared, never started) stays there.
            if (v == 0.0f)
            {
                std::fill (out + i, out + end, v);
                i = end;
            }

            for (; i < end; ++i)
            {
                v = std::min (endValue, v / coefficient);
                out[i] = v;
            }
        }
        else
        {
            // With pull, each step moves v a fraction (1 - coefficient) of the way to endValue.
            const float pull = (1.0f - coefficient) * endValue;

            // Towards 0 (the pitch envelope's usual end) adding the pull changes nothing but
            // the sign of a zero: without it each sample waits on one multiplication, not two
            // operations. The last steps (settled, or at zero) are left to the loop below.
            for (; pull == 0.0f && i < end; ++i)
            {
                const float next = v * coefficient;

                if (next == v || next == 0.0f)
                    break;

                v = next;
                out[i] = v;
            }

            for (; i < end; ++i)
            {
                const float next = v * coefficient + pull;

                // Settled: every further sample is the same value.
                if (next == v)
                {
                    std::fill (out + i, out + end, v);
                    break;
                }

                v = next;
                out[i] = v;
            }
        }
    }

    // Kept so a later start or render continues from the last written sample.
    value = v;
}
