#include "ChorusCore.h"

#include "SampleGuard.h"
#include "engine/DspMath.h"
#include "engine/EightLanes.h"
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
    lineLeft.assign (lineSize + guardEntries, 0.0f);
    lineRight.assign (lineSize + guardEntries, 0.0f);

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
    // Steps under a whole cycle keep every phase in [0, 1) (all but absurdly low rates).
    const bool phasesInCycle = std::max ({ increment[0], increment[1], increment[2], increment[3] }) < 1.0f;

    // In runs: first the two delays of every sample (the oscillators and the smoothing owe
    // nothing to the audio), then the audio, with the same operations in the same order as
    // one sample at a time.
    constexpr int run = 64;
    float delaysL[run], delaysR[run];

    for (int first = startSample; first < endSample; first += run)
    {
        const int n = std::min (run, endSample - first);
        // A settled glide stays where it is: each step would add nothing.
        const bool gliding = base + (baseTarget - base) * smoothing != base || depth + (depthTarget - depth) * smoothing != depth;
        // The shortest delay of the run.
        float shortest = longestDelay;

#if ORVANE_FLOAT_LANES
 #if ORVANE_WIDE_LANES
        if (curve != nullptr && phasesInCycle && ! gliding && wide_lanes::enabled())
        {
            shortest = delaysEight (curve, delaysL, delaysR, n, longestDelay);
        }
        else
 #endif
        if (curve != nullptr && phasesInCycle)
        {
            // The four oscillators side by side. Each phase lies in [0, 1), so a position's
            // whole part is at most tableMask - 1 and its two entries are one 8-byte read.
            v4f phases = load4 (phase);
            const v4f increments = load4 (increment);
            v4f least = longestDelay + v4f {};

            for (int k = 0; k < n; ++k)
            {
                if (gliding)
                {
                    base += (baseTarget - base) * smoothing;
                    depth += (depthTarget - depth) * smoothing;
                }

                const v4f position = phases * (float) Wavetable::tableMask;
                const v4i whole = __builtin_convertvector (position, v4i);
                const v4f pairs01 = __builtin_shufflevector (load2 (curve + whole[0]), load2 (curve + whole[1]), 0, 1, 2, 3);
                const v4f pairs23 = __builtin_shufflevector (load2 (curve + whole[2]), load2 (curve + whole[3]), 0, 1, 2, 3);
                const v4f a = __builtin_shufflevector (pairs01, pairs23, 0, 2, 4, 6);
                const v4f b = __builtin_shufflevector (pairs01, pairs23, 1, 3, 5, 7);
                const v4f c = a + (b - a) * (position - __builtin_convertvector (whole, v4f));

                // Lane 0 the left delay (oscillators 0 and 2), lane 1 the right (1 and 3).
                const v4f delays = (base + depth * 0.5f * (c + __builtin_shufflevector (c, c, 2, 3, 0, 1))) * rate;
                const v4f limited = longestDelay < delays ? longestDelay : delays;
                delaysL[k] = limited[0];
                delaysR[k] = limited[1];
                least = limited < least ? limited : least;

                // Wrapped every sample, so that where a block is cut never changes the rounding.
                phases += increments;
                phases = phases >= 1.0f ? phases - 1.0f : phases;
            }

            store4 (phase, phases);
            shortest = std::min (least[0], least[1]);
        }
        else
#endif
        {
            for (int k = 0; k < n; ++k)
            {
                if (gliding)
                {
                    base += (baseTarget - base) * smoothing;
                    depth += (depthTarget - depth) * smoothing;
                }

                delaysL[k] = std::min ((base + depth * 0.5f * (control (phase[0]) + control (phase[2]))) * rate, longestDelay);
                delaysR[k] = std::min ((base + depth * 0.5f * (control (phase[1]) + control (phase[3]))) * rate, longestDelay);
                shortest = std::min (shortest, std::min (delaysL[k], delaysR[k]));

                // Wrapped every sample, so that where a block is cut never changes the rounding.
                for (int o = 0; o < numOscillators; ++o)
                {
                    phase[o] += increment[o];

                    if (phase[o] >= 1.0f)
                        phase[o] -= 1.0f;
                }
            }
        }

#if ORVANE_FLOAT_LANES
        // When every read of the run lies further back than the run is long, no read meets an
        // entry the run itself writes: the reads and the mix then go four samples at a time,
        // and only the feedback filters run sample by sample.
        if (shortest >= (float) n)
        {
            writtenPeak = std::max (writtenPeak, processRun (left + first, right + first, delaysL, delaysR, n, dryOnly));
            continue;
        }
#endif

        const float* lineL = lineLeft.data();
        const float* lineR = lineRight.data();

        for (int k = 0; k < n; ++k)
        {
            const int i = first + k;
            const float inL = sanitizeSample (left[i]);
            const float inR = sanitizeSample (right[i]);

            // The entries past the end repeat the first three, so the four reads never wrap.
            auto read = [this] (const float* line, float d)
            {
                const auto whole = (uint32_t) d;
                const float* y = line + ((writeIndex + whole) & mask);
                return catmullRom (d - (float) whole, y[0], y[1], y[2], y[3]);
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
            write (fL, fR);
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

#if ORVANE_FLOAT_LANES
float ChorusCore::processRun (float* left, float* right, const float* delaysL, const float* delaysR, int n, bool dryOnly) noexcept
{
    float feedL[64], feedR[64];

    // Four reads of a line at four sample positions, each a run of four entries, turned so
    // that each vector holds one entry of the four samples.
    auto read = [] (const float* line, v4i at, v4f fraction)
    {
        const v4f r0 = load4 (line + at[0]), r1 = load4 (line + at[1]), r2 = load4 (line + at[2]), r3 = load4 (line + at[3]);
        const v4f t0 = __builtin_shufflevector (r0, r1, 0, 4, 1, 5), t1 = __builtin_shufflevector (r0, r1, 2, 6, 3, 7);
        const v4f t2 = __builtin_shufflevector (r2, r3, 0, 4, 1, 5), t3 = __builtin_shufflevector (r2, r3, 2, 6, 3, 7);
        return catmullRom4 (fraction, __builtin_shufflevector (t0, t2, 0, 1, 4, 5), __builtin_shufflevector (t0, t2, 2, 3, 6, 7),
                            __builtin_shufflevector (t1, t3, 0, 1, 4, 5), __builtin_shufflevector (t1, t3, 2, 3, 6, 7));
    };

    // Samples k .. k + 3 from the given delays and inputs into the given outputs and feedback.
    auto four = [&] (int k, const float* dl, const float* dr, const float* il, const float* ir, float* ol, float* orr,
                     float* fl, float* fr)
    {
        const v4i position = (int) writeIndex - k - v4i { 0, 1, 2, 3 };
        const v4f dL = load4 (dl), dR = load4 (dr);
        const v4i wholeL = __builtin_convertvector (dL, v4i), wholeR = __builtin_convertvector (dR, v4i);
        const v4f wetL = read (lineLeft.data(), (position + wholeL) & (int) mask, dL - __builtin_convertvector (wholeL, v4f));
        const v4f wetR = read (lineRight.data(), (position + wholeR) & (int) mask, dR - __builtin_convertvector (wholeR, v4f));
        const v4f inL = sanitizeLanes (load4 (il)), inR = sanitizeLanes (load4 (ir));

        if (dryOnly)
        {
            store4 (ol, inL);
            store4 (orr, inR);
        }
        else
        {
            store4 (ol, (1.0f - mix) * inL + mix * wetL);
            store4 (orr, (1.0f - mix) * inR - mix * wetR);
        }

        const v4f sumL = feedback * wetL + inL, sumR = feedback * wetR + inR;
        store4 (fl, sumL < -0.95f ? -0.95f : (0.95f < sumL ? 0.95f : sumL));
        store4 (fr, sumR < -0.95f ? -0.95f : (0.95f < sumR ? 0.95f : sumR));
    };

    const int whole = n & ~3;
    int done = 0;

 #if ORVANE_WIDE_LANES
    if (wide_lanes::enabled())
    {
        done = n & ~7;
        readsEight (left, right, delaysL, delaysR, feedL, feedR, done, dryOnly);
    }
 #endif

    for (; done < whole; done += 4)
        four (done, delaysL + done, delaysR + done, left + done, right + done, left + done, right + done, feedL + done, feedR + done);

    if (whole < n)
    {
        // The last few samples, padded with copies of the last one, whose results are dropped.
        float dl[4], dr[4], il[4], ir[4], ol[4], orr[4], fl[4], fr[4];

        for (int j = 0; j < 4; ++j)
        {
            const int at = std::min (whole + j, n - 1);
            dl[j] = delaysL[at];
            dr[j] = delaysR[at];
            il[j] = left[at];
            ir[j] = right[at];
        }

        four (whole, dl, dr, il, ir, ol, orr, fl, fr);

        for (int k = whole; k < n; ++k)
        {
            left[k] = ol[k - whole];
            right[k] = orr[k - whole];
            feedL[k] = fl[k - whole];
            feedR[k] = fr[k - whole];
        }
    }

    StereoBiquad::processSeries (lowPass, highPass, feedL, feedR, n);

    // The largest magnitude written (the filters leave only finite values, whose maximum
    // does not depend on the order it is taken in).
    v4f top {};
    int k = 0;

    for (; k + 4 <= n; k += 4)
    {
        const v4f l = load4 (feedL + k), r = load4 (feedR + k);
        const v4f magnitudeL = l < 0.0f ? -l : l, magnitudeR = r < 0.0f ? -r : r;
        const v4f larger = magnitudeL < magnitudeR ? magnitudeR : magnitudeL;
        top = top < larger ? larger : top;
    }

    float peak = std::max (std::max (top[0], top[1]), std::max (top[2], top[3]));

    for (; k < n; ++k)
        peak = std::max (peak, std::max (std::abs (feedL[k]), std::abs (feedR[k])));

    // Sample k goes to the entry k places before the write position. Where the run does not
    // wrap around the line, that is one span written backwards; the guard copies follow.
    const auto span = (uint32_t) (n - 1);

    if (writeIndex >= span)
    {
        const uint32_t lowest = writeIndex - span;
        float* intoL = lineLeft.data() + lowest;
        float* intoR = lineRight.data() + lowest;
        k = 0;

        for (; k + 4 <= n; k += 4)
        {
            const v4f l = load4 (feedL + k), r = load4 (feedR + k);
            store4 (intoL + n - 4 - k, __builtin_shufflevector (l, l, 3, 2, 1, 0));
            store4 (intoR + n - 4 - k, __builtin_shufflevector (r, r, 3, 2, 1, 0));
        }

        for (; k < n; ++k)
        {
            intoL[n - 1 - k] = feedL[k];
            intoR[n - 1 - k] = feedR[k];
        }

        for (uint32_t p = lowest; p <= writeIndex && p < guardEntries; ++p)
        {
            lineLeft[p + lineSize] = lineLeft[p];
            lineRight[p + lineSize] = lineRight[p];
        }

        writeIndex = (writeIndex - (uint32_t) n) & mask;
        return peak;
    }

    for (k = 0; k < n; ++k)
    {
        write (feedL[k], feedR[k]);
        writeIndex = (writeIndex - 1) & mask;
    }

    return peak;
}

 #if ORVANE_WIDE_LANES
namespace
{

ORVANE_WIDE_TARGET inline v8f pairAt (const float* line, int low, int high) noexcept
{
    return __builtin_shufflevector (load4 (line + low), load4 (line + high), 0, 1, 2, 3, 4, 5, 6, 7);
}

// processRun's four-lane read for samples 0-3 in the low half and 4-7 in the high.
ORVANE_WIDE_TARGET inline v8f readEight (const float* line, v8i at, v8f t) noexcept
{
    const v8f r0 = pairAt (line, at[0], at[4]), r1 = pairAt (line, at[1], at[5]);
    const v8f r2 = pairAt (line, at[2], at[6]), r3 = pairAt (line, at[3], at[7]);
    const v8f t0 = __builtin_shufflevector (r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
    const v8f t1 = __builtin_shufflevector (r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
    const v8f t2 = __builtin_shufflevector (r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
    const v8f t3 = __builtin_shufflevector (r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
    const v8f y0 = __builtin_shufflevector (t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    const v8f y1 = __builtin_shufflevector (t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const v8f y2 = __builtin_shufflevector (t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const v8f y3 = __builtin_shufflevector (t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    // catmullRom4's operations, in its order.
    return y1 + t * ((y2 - y0) * 0.5f + t * ((2.0f * y2 + y0 - (5.0f * y1 + y3) * 0.5f) + t * ((3.0f * (y1 - y2) - y0 + y3) * 0.5f)));
}

// sanitizeLanes on eight samples.
ORVANE_WIDE_TARGET inline v8f sanitizeEight (v8f x) noexcept
{
    v8i bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const v8i finite = (bits & 0x7fffffff) < 0x7f800000;
    x = x > largestSafeSample ? largestSafeSample : (x < -largestSafeSample ? -largestSafeSample : x);
    return finite ? x : 0.0f;
}
} // namespace

ORVANE_WIDE_TARGET float ChorusCore::delaysEight (const float* curve, float* delaysL, float* delaysR, int n, float longestDelay) noexcept
{
    // Lanes 0-3 hold the four phases of sample k, lanes 4-7 those of sample k + 1; each lane
    // steps and wraps once per sample, as the four-lane loop does.
    const v4f increments4 = load4 (increment);
    v4f next = load4 (phase) + increments4;
    next = next >= 1.0f ? next - 1.0f : next;
    v8f phases = __builtin_shufflevector (load4 (phase), next, 0, 1, 2, 3, 4, 5, 6, 7);
    const v8f increments = __builtin_shufflevector (increments4, increments4, 0, 1, 2, 3, 4, 5, 6, 7);
    const float rate = (float) sampleRate;
    // Copies, which the stores to the delays cannot change.
    const float halfDepth = depth * 0.5f, settledBase = base;
    v8f least = longestDelay + v8f {};
    int k = 0;

    for (; k < n; k += 2)
    {
        const v8f position = phases * (float) Wavetable::tableMask;
        const v8i whole = __builtin_convertvector (position, v8i);
        const v4f p01 = __builtin_shufflevector (load2 (curve + whole[0]), load2 (curve + whole[1]), 0, 1, 2, 3);
        const v4f p23 = __builtin_shufflevector (load2 (curve + whole[2]), load2 (curve + whole[3]), 0, 1, 2, 3);
        const v4f p45 = __builtin_shufflevector (load2 (curve + whole[4]), load2 (curve + whole[5]), 0, 1, 2, 3);
        const v4f p67 = __builtin_shufflevector (load2 (curve + whole[6]), load2 (curve + whole[7]), 0, 1, 2, 3);
        const v8f low = __builtin_shufflevector (p01, p45, 0, 1, 2, 3, 4, 5, 6, 7);
        const v8f high = __builtin_shufflevector (p23, p67, 0, 1, 2, 3, 4, 5, 6, 7);
        const v8f a = __builtin_shufflevector (low, high, 0, 2, 8, 10, 4, 6, 12, 14);
        const v8f b = __builtin_shufflevector (low, high, 1, 3, 9, 11, 5, 7, 13, 15);
        const v8f c = a + (b - a) * (position - __builtin_convertvector (whole, v8f));

        const v8f delays = (settledBase + halfDepth * (c + __builtin_shufflevector (c, c, 2, 3, 0, 1, 6, 7, 4, 5))) * rate;
        const v8f limited = longestDelay < delays ? longestDelay : delays;
        delaysL[k] = limited[0];
        delaysR[k] = limited[1];

        // An odd run ends on its lower half; the upper half's phases are then the next ones.
        if (k + 1 == n)
        {
            const v8f lower = __builtin_shufflevector (limited, limited, 0, 1, 0, 1, 0, 1, 0, 1);
            least = lower < least ? lower : least;
            phases = __builtin_shufflevector (phases, phases, 4, 5, 6, 7, 4, 5, 6, 7);
            break;
        }

        delaysL[k + 1] = limited[4];
        delaysR[k + 1] = limited[5];
        least = limited < least ? limited : least;

        phases += increments;
        phases = phases >= 1.0f ? phases - 1.0f : phases;
        phases += increments;
        phases = phases >= 1.0f ? phases - 1.0f : phases;
    }

    store4 (phase, __builtin_shufflevector (phases, phases, 0, 1, 2, 3));
    return std::min (std::min (least[0], least[1]), std::min (least[4], least[5]));
}

ORVANE_WIDE_TARGET void ChorusCore::readsEight (float* left, float* right, const float* delaysL, const float* delaysR,
                                                float* feedL, float* feedR, int count, bool dryOnly) noexcept
{
    for (int k = 0; k < count; k += 8)
    {
        const v8i position = (int) writeIndex - k - v8i { 0, 1, 2, 3, 4, 5, 6, 7 };
        const v8f dL = load8 (delaysL + k), dR = load8 (delaysR + k);
        const v8i wholeL = __builtin_convertvector (dL, v8i), wholeR = __builtin_convertvector (dR, v8i);
        const v8f wetL = readEight (lineLeft.data(), (position + wholeL) & (int) mask, dL - __builtin_convertvector (wholeL, v8f));
        const v8f wetR = readEight (lineRight.data(), (position + wholeR) & (int) mask, dR - __builtin_convertvector (wholeR, v8f));
        const v8f inL = sanitizeEight (load8 (left + k)), inR = sanitizeEight (load8 (right + k));

        if (dryOnly)
        {
            store8 (left + k, inL);
            store8 (right + k, inR);
        }
        else
        {
            store8 (left + k, (1.0f - mix) * inL + mix * wetL);
            store8 (right + k, (1.0f - mix) * inR - mix * wetR);
        }

        const v8f sumL = feedback * wetL + inL, sumR = feedback * wetR + inR;
        store8 (feedL + k, sumL < -0.95f ? -0.95f : (0.95f < sumL ? 0.95f : sumL));
        store8 (feedR + k, sumR < -0.95f ? -0.95f : (0.95f < sumR ? 0.95f : sumR));
    }
}
 #else
void ChorusCore::readsEight (float*, float*, const float*, const float*, float*, float*, int, bool) noexcept {}
 #endif
#endif
