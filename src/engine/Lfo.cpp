#include "Lfo.h"

#include "RandomGenerator.h"
#include "RepeatedSum.h"

#include <algorithm>
#include <cmath>

namespace
{
// The raised cosine of wave 0: one table for the whole process, built once and kept.
const Wavetable& raisedCosineTable()
{
    static const Wavetable table = []
    {
        Wavetable t;
        constexpr double twoPi = 6.283185307179586476925286766559;

        for (uint32_t i = 0; i < Wavetable::tableSize; ++i)
            t.getSamples()[i] = (float) ((1.0 - std::cos (twoPi * i / Wavetable::tableSize)) * 0.5);

        return t;
    }();

    return table;
}

inline float fractionalPart (double x) noexcept
{
    const auto f = (float) (x - std::floor (x));
    return f < 1.0f ? f : 0.0f; // a tiny negative x rounds up to exactly 1
}

// fractionalPart (phase + increment), the usual case first. Two floats add exactly in a
// double, so a float sum below 1 is the same correctly rounded value; a sum that reaches 1
// wraps in double.
inline float stepPhase (float phase, float increment) noexcept
{
    const float sum = phase + increment;

    if (sum >= 0.0f && sum < 1.0f)
        return sum;

    double x = (double) phase + increment;

    if (x >= 1.0)
        x -= 1.0;

    if (x >= 0.0 && x < 1.0)
    {
        const auto f = (float) x;
        return f < 1.0f ? f : 0.0f;
    }

    return fractionalPart ((double) phase + increment);
}

// Pulse with an exponential rise and fall of steepness s.
inline float pulse (float p, float s) noexcept
{
    const float denominator = 1.0f - std::exp (-s * 0.5f);

    if (p < 0.5f)
        return (1.0f - std::exp (-s * p)) / denominator;

    return (std::exp (-s * (p - 0.5f)) - std::exp (-s * 0.5f)) / denominator;
}
} // namespace

void Lfo::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = std::max (0, newBlockSize);
    values.assign ((size_t) blockSize, 0.0f);
    values.shrink_to_fit();
    raisedCosine = &raisedCosineTable();

    phase = 0.0f;
    increment = sampleRate > 0.0 ? (float) (rate / sampleRate) : 0.0f;

    // The walk starts afresh: a prepare leaves the same state however often it came before.
    previousTarget = target = 0.0f;

    for (int i = 0; i < 4; ++i)
        nextRandomTarget();
}

void Lfo::setRate (float hz) noexcept
{
    rate = hz;
    increment = sampleRate > 0.0 ? (float) (hz / sampleRate) : 0.0f;
}

void Lfo::setSync (bool on) noexcept
{
    tempoSync = on;

    if (! on)
        increment = sampleRate > 0.0 ? (float) (rate / sampleRate) : 0.0f;
}

void Lfo::nextRandomTarget() noexcept
{
    previousTarget = target;
    float sign = randomSign();
    const float step = randomFloat() * 0.45f + 0.05f;
    const float next = previousTarget + sign * step;

    if (next < 0.0f || next > 1.0f)
        sign = -sign;

    target = previousTarget + sign * step;
}

float Lfo::shapedPhase (float runningPhase) const noexcept
{
    const float x = runningPhase + phaseOffset;
    const float q = x - std::floor (x);

    if (symmetry == 0.5f)
        return q;

    if (q < symmetry)
        return q * 0.5f / symmetry;

    return (q - symmetry) * 0.5f / (1.0f - symmetry) + 0.5f;
}

float Lfo::waveValue (float p) const noexcept
{
    const float p4 = 4.0f * p;
    const int k = std::clamp ((int) std::floor (p4), 0, 3);
    const float f = p4 - (float) k;

    switch (wave)
    {
        case 0:  return raisedCosine != nullptr ? raisedCosine->read (p) : 0.0f;
        case 1:
            switch (k)
            {
                case 0:  return (1.0f + f) * 0.5f;
                case 1:  return (2.0f - f) * 0.5f;
                case 2:  return (1.0f - f) * 0.5f;
                default: return f * 0.5f;
            }
        case 2:  return p;
        case 3:  return 1.0f - p;
        case 4:  return p < 0.5f ? 1.0f : 0.0f;
        case 5:  return previousTarget + f * (target - previousTarget);
        case 6:  return target;
        case 7:  return pulse (p, 9.0f);
        case 8:  return pulse (p, 16.0f);
        case 9:  return (float) k / 3.0f;
        case 10: return 1.0f - (float) k / 3.0f;
        default: return 0.0f;
    }
}

void Lfo::render (int start, int end, double bpm, double blockPpq, bool transportRunning) noexcept
{
    start = std::max (0, start);
    end = std::min (end, blockSize);

    if (start >= end || sampleRate <= 0.0)
        return;

    run<true> (start, end, bpm, blockPpq, transportRunning);

    // Depth and polarity as a separate pass over the span.
    if (unipolar)
        for (int i = start; i < end; ++i)
            values[(size_t) i] *= depth;
    else
        for (int i = start; i < end; ++i)
            values[(size_t) i] = (2.0f * values[(size_t) i] - 1.0f) * depth;
}

void Lfo::advance (int start, int end, double bpm, double blockPpq, bool transportRunning) noexcept
{
    start = std::max (0, start);
    end = std::min (end, blockSize);

    if (start >= end || sampleRate <= 0.0)
        return;

    run<false> (start, end, bpm, blockPpq, transportRunning);
}

template <bool writeValues>
void Lfo::run (int start, int end, double bpm, double blockPpq, bool transportRunning) noexcept
{
    // While the host plays, a synchronised phase is worked out from the host position of
    // every sample rather than accumulated, so that where spans are cut never moves it.
    bool followHost = false;
    double cyclesPerSample = 0.0, cyclesAtBlockStart = 0.0;

    if (tempoSync)
    {
        const double tempo = bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;
        const double cyclesPerBeat = syncTable[(size_t) std::clamp (syncIndex, 0, numSyncRates - 1)];
        increment = (float) (cyclesPerBeat * tempo / (sampleRate * 60.0));

        if (transportRunning && std::isfinite (blockPpq))
        {
            followHost = true;
            cyclesPerSample = cyclesPerBeat * tempo / (60.0 * sampleRate);
            cyclesAtBlockStart = cyclesPerBeat * blockPpq;
            phase = fractionalPart (cyclesAtBlockStart + (double) start * cyclesPerSample);
        }
    }

    const bool isRandom = wave == 5 || wave == 6;

    if (followHost && ! writeValues && ! isRandom)
    {
        // Nothing to draw on the way: only where the span ends matters.
        phase = fractionalPart (cyclesAtBlockStart + (double) end * cyclesPerSample);
        return;
    }

    if (! followHost && ! writeValues && ! isRandom && increment > 0.0f)
    {
        // The same float steps as below, many at once between wraps.
        int steps = end - start;

        while (steps > 0)
        {
            phase = addRepeatedBelow (phase, increment, 1.0f, steps);

            if (steps > 0)
            {
                phase = stepPhase (phase, increment);
                --steps;
            }
        }

        return;
    }

    for (int i = start; i < end; ++i)
    {
        if (writeValues || isRandom)
        {
            const float p = shapedPhase (phase);

            // A new quarter draws its target before its first value, so the smooth random
            // wave starts the quarter where the last one ended instead of dropping back for a
            // sample.
            if (isRandom)
            {
                const int k = std::clamp ((int) std::floor (4.0f * p), 0, 3);

                if (k != randomSegment)
                {
                    randomSegment = k;
                    nextRandomTarget();
                }
            }

            if (writeValues)
                values[(size_t) i] = waveValue (p);
        }

        phase = followHost ? fractionalPart (cyclesAtBlockStart + (double) (i + 1) * cyclesPerSample)
                           : stepPhase (phase, increment);
    }
}
