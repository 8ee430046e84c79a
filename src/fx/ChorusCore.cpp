#include "ChorusCore.h"

#include "SampleGuard.h"
#include "engine/DspMath.h"
#include "engine/FloatLanes.h"
#include "engine/RepeatedSum.h"
#include "engine/SilentSpan.h"
#include "engine/StaticDspTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float oscillatorRates[ChorusCore::numOscillators] = { 0.17f, 0.14f, 1.55f, 1.73f };
constexpr float oscillatorStarts[ChorusCore::numOscillators] = { 0.0f, 0.5f, 0.0f, 0.5f };
constexpr float filterQ = 0.5f;

// The raised cosine (1 - cos 2 pi x) / 2, computed when no shared table is available (a chorus
// run outside a processor), with the table read's mapping of a phase to 8191 / 8192 of a cycle.
float raisedCosine (float phase) noexcept
{
    return 0.5f - 0.5f * std::cos (6.28318530717958647f * phase * (8191.0f / 8192.0f));
}
} // namespace

void ChorusCore::prepare (double newSampleRate)
{
    release();
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    writeIndex = 0;
    smoothing = smoothingCoefficient (0.3f, sampleRate);

    const auto needed = (uint32_t) std::floor (lineSeconds * sampleRate) + 1;
    lineSize = 1;

    while (lineSize < needed)
        lineSize <<= 1;

    mask = lineSize - 1;
    lineLeft.assign (lineSize, 0.0f);
    lineRight.assign (lineSize, 0.0f);

    for (int i = 0; i < numOscillators; ++i)
    {
        phase[i] = oscillatorStarts[i];
        increment[i] = (float) (oscillatorRates[i] / sampleRate);
    }

    highPass.reset();
    lowPass.reset();
    highPass.designHighPass ((float) (140.0 / sampleRate), filterQ);
    lowPass.designLowPass ((float) (8000.0 / sampleRate), filterQ);
    quietRun = 0;
    atRest = true;
}

void ChorusCore::release()
{
    lineLeft = {};
    lineRight = {};
    lineSize = mask = writeIndex = 0;
    atRest = false;
}

void ChorusCore::setMix (float newMix) noexcept
{
    if (std::isfinite (newMix))
        mix = std::clamp (newMix, 0.0f, 1.0f);
}

void ChorusCore::setIntensity (float intensity) noexcept
{
    if (! std::isfinite (intensity))
        return;

    const float x = std::clamp (intensity, 0.0f, 1.0f);
    baseTarget = 0.002f + 0.0029999998f * x;
    depthTarget = 0.001f + 0.009f * x;
}

void ChorusCore::advanceAtRest (int numSamples) noexcept
{
    // The same steps as the full path takes, sample by sample: the smoothing only while it
    // still moves, the oscillators many steps at once between wraps.
    if (base + (baseTarget - base) * smoothing != base || depth + (depthTarget - depth) * smoothing != depth)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            base += (baseTarget - base) * smoothing;
            depth += (depthTarget - depth) * smoothing;
        }
    }

    for (int o = 0; o < numOscillators; ++o)
    {
        int steps = numSamples;

        while (steps > 0)
        {
            phase[o] = addRepeatedBelow (phase[o], increment[o], 1.0f, steps);

            if (steps > 0)
            {
                phase[o] += increment[o];

                if (phase[o] >= 1.0f)
                    phase[o] -= 1.0f;

                --steps;
            }
        }
    }

    writeIndex = (writeIndex - (uint32_t) numSamples) & mask;
}

void ChorusCore::process (float* left, float* right, int startSample, int endSample) noexcept
{
    if (lineSize == 0 || endSample <= startSample)
        return;

    const bool silentInput = isSilentSpan (left, startSample, endSample) && isSilentSpan (right, startSample, endSample);

    // At rest, silence in reads silence from the lines and writes silence back.
    if (atRest && silentInput)
    {
        advanceAtRest (endSample - startSample);
        return;
    }

    atRest = false;
    float writtenPeak = 0.0f;

    const Wavetable* const* slots = sharedWavetables();
    const Wavetable* shape = slots != nullptr ? slots[raisedCosineWavetable] : nullptr;
    // The phases stay in [0, 1), where the table read's floor is a truncation.
    const float* curve = shape != nullptr ? shape->getSamples() : nullptr;
    auto control = [curve] (float x)
    {
        if (curve == nullptr)
            return raisedCosine (x);

        const float position = x * (float) Wavetable::tableMask;
        const auto i = (uint32_t) position;
        const float a = curve[i & Wavetable::tableMask];
        const float b = curve[(i + 1) & Wavetable::tableMask];
        return a + (b - a) * (position - (float) i);
    };

    const float rate = (float) sampleRate;
    // The four reads span k .. k + 3 of the line.
    const float longestDelay = (float) (lineSize - 4);
    const bool dryOnly = mix <= 0.0f;

    // In runs: first the two delays of every sample (the oscillators and the smoothing owe
    // nothing to the audio), then the audio, with the same operations in the same order as
    // one sample at a time.
    constexpr int run = 64;
    float delaysL[run], delaysR[run];

    for (int first = startSample; first < endSample; first += run)
    {
        const int n = std::min (run, endSample - first);

#if ORVANE_FLOAT_LANES
        if (curve != nullptr)
        {
            // The four oscillators side by side.
            v4f phases = load4 (phase);
            const v4f increments = load4 (increment);

            for (int k = 0; k < n; ++k)
            {
                base += (baseTarget - base) * smoothing;
                depth += (depthTarget - depth) * smoothing;

                const v4f position = phases * (float) Wavetable::tableMask;
                const v4i whole = __builtin_convertvector (position, v4i);
                const v4f a { curve[whole[0] & (int) Wavetable::tableMask], curve[whole[1] & (int) Wavetable::tableMask],
                              curve[whole[2] & (int) Wavetable::tableMask], curve[whole[3] & (int) Wavetable::tableMask] };
                const v4f b { curve[(whole[0] + 1) & (int) Wavetable::tableMask], curve[(whole[1] + 1) & (int) Wavetable::tableMask],
                              curve[(whole[2] + 1) & (int) Wavetable::tableMask], curve[(whole[3] + 1) & (int) Wavetable::tableMask] };
                const v4f c = a + (b - a) * (position - __builtin_convertvector (whole, v4f));

                delaysL[k] = std::min ((base + depth * 0.5f * (c[0] + c[2])) * rate, longestDelay);
                delaysR[k] = std::min ((base + depth * 0.5f * (c[1] + c[3])) * rate, longestDelay);

                // Wrapped every sample, so that where a block is cut never changes the rounding.
                phases += increments;
                phases = phases >= 1.0f ? phases - 1.0f : phases;
            }

            store4 (phase, phases);
        }
        else
#endif
        {
            for (int k = 0; k < n; ++k)
            {
                base += (baseTarget - base) * smoothing;
                depth += (depthTarget - depth) * smoothing;

                delaysL[k] = std::min ((base + depth * 0.5f * (control (phase[0]) + control (phase[2]))) * rate, longestDelay);
                delaysR[k] = std::min ((base + depth * 0.5f * (control (phase[1]) + control (phase[3]))) * rate, longestDelay);

                // Wrapped every sample, so that where a block is cut never changes the rounding.
                for (int o = 0; o < numOscillators; ++o)
                {
                    phase[o] += increment[o];

                    if (phase[o] >= 1.0f)
                        phase[o] -= 1.0f;
                }
            }
        }

        const float* lineL = lineLeft.data();
        const float* lineR = lineRight.data();

        for (int k = 0; k < n; ++k)
        {
            const int i = first + k;
            const float inL = sanitizeSample (left[i]);
            const float inR = sanitizeSample (right[i]);

            auto read = [this] (const float* line, float d)
            {
                const auto whole = (uint32_t) d;
                const uint32_t at = writeIndex + whole;
                return catmullRom (d - (float) whole, line[at & mask], line[(at + 1) & mask], line[(at + 2) & mask],
                                   line[(at + 3) & mask]);
            };

            const float wetL = read (lineL, delaysL[k]);
            const float wetR = read (lineR, delaysR[k]);

            if (dryOnly)
            {
                left[i] = inL;
                right[i] = inR;
            }
            else
            {
                left[i] = (1.0f - mix) * inL + mix * wetL;
                right[i] = (1.0f - mix) * inR - mix * wetR;
            }

            float fL = std::clamp (feedback * wetL + inL, -0.95f, 0.95f);
            float fR = std::clamp (feedback * wetR + inR, -0.95f, 0.95f);
            lowPass.process (fL, fR);
            highPass.process (fL, fR);
            lineLeft[writeIndex] = fL;
            lineRight[writeIndex] = fR;
            writtenPeak = std::max (writtenPeak, std::max (std::abs (fL), std::abs (fR)));

            writeIndex = (writeIndex - 1) & mask;
        }
    }

    // A tail that has fallen 400 dB below full scale for a whole line ends here: the lines and
    // filters are cleared (in float arithmetic it would take seconds to reach zero by itself).
    const bool quiet = silentInput && writtenPeak < tailFloor && lowPass.historyPeak() < tailFloor
                       && highPass.historyPeak() < tailFloor && spanPeak (left, startSample, endSample) < tailFloor
                       && spanPeak (right, startSample, endSample) < tailFloor;
    quietRun = quiet ? quietRun + (uint32_t) (endSample - startSample) : 0;

    if (quietRun >= lineSize)
    {
        std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
        std::fill (lineRight.begin(), lineRight.end(), 0.0f);
        lowPass.reset();
        highPass.reset();
        quietRun = 0;
        atRest = true;
    }
}
