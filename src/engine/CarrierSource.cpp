#include "CarrierSource.h"

#include "DspMath.h"
#include "StaticDspTables.h"

#include <algorithm>
#include <cmath>

namespace
{
float limitUnit (float x) noexcept
{
    return std::fmin (std::fmax (x, 0.0f), 1.0f); // also maps NaN to 0
}

// In [0, 1): a value that rounds up to 1 wraps to 0.
double fractionOf (double x) noexcept
{
    const double f = x - std::floor (x);
    return f < 1.0 ? f : 0.0;
}
} // namespace

CarrierSource::CarrierSource()
{
    for (auto& level : levels)
        level.assign ((size_t) (VoiceKernels::maxKernelLength + 2 * levelGuard), 0.0f);

    staticDetune.fill (1.0f);
    unisonCurves.assign ((size_t) (maxUnison * 3 * blockSize), 0.0f);
}

void CarrierSource::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = std::max (1, newBlockSize);

    unisonCurves.assign ((size_t) (maxUnison * 3 * blockSize), 0.0f);
    for (int i = 0; i < maxUnison; ++i)
        std::fill_n (curve (i, 0), blockSize, 1.0f);

    clockStep = (float) (grainRate / std::max (sampleRate, 1.0));
    updateUnisonSpread();
    clock = 1.0f;
    rebuildPending = true;
    unisonSamples = 0;
}

void CarrierSource::setKernels (const VoiceKernels* newKernels) noexcept
{
    rebuildPending = true;
    builtLevels = 0;

    if (newKernels == nullptr || newKernels->isEmpty())
    {
        kernels = nullptr;
        kernelGain = 1.0f;
        return;
    }

    kernels = newKernels;
    kernelLength = newKernels->kernelLength;
    kernelRate = newKernels->kernelRate;
    centreSample = newKernels->centreSample;

    levelBaseRate = std::max ((double) kernelRate, 1.0);
    while (levelBaseRate < 88000.0)
        levelBaseRate *= 2.0;

    for (auto& level : levels)
        std::fill_n (level.begin(), kernelLength + 2 * levelGuard, 0.0f);

    const double root = std::sqrt (220.0 * newKernels->levelZeroEnergy / ((double) kernelRate * newKernels->numBands));
    kernelGain = root > 1e-12 ? (float) (1.0 / root) : 1.0f;
}

void CarrierSource::setBandLevels (const float* levelsIn, int numBands) noexcept
{
    numBands = levelsIn != nullptr ? std::clamp (numBands, 0, maxBands) : 0;

    if (levelsIn != bandLevels || numBands != numBandLevels)
        rebuildPending = true;

    bandLevels = levelsIn;
    numBandLevels = numBands;
}

void CarrierSource::setTone (float value) noexcept
{
    const float t = limitUnit (value);

    if (t <= 0.5f)
    {
        toneIntegration = 1.0f;
        const float d = 64.0f * std::pow (1.0f / 32.0f, 2.0f * t);
        toneDirectMix = d >= 64.0f ? 0.0f : 1.0f / std::max (d, 1.0f);
    }
    else
    {
        toneIntegration = limitUnit (1.0f - 2.0f * (t - 0.5f));
        toneDirectMix = 0.5f;
    }
}

void CarrierSource::setColour (float value) noexcept
{
    const float a = 4.0f * limitUnit (value);

    if (a <= 1.0f)
    {
        colourBalance = -1.0f;
        colourPosition = 0.04f + 0.46f * a;
    }
    else if (a <= 3.0f)
    {
        colourBalance = std::clamp (a - 2.0f, -1.0f, 1.0f);
        colourPosition = 0.5f;
    }
    else
    {
        colourBalance = 1.0f;
        colourPosition = 0.5f - 0.46f * (a - 3.0f);
    }
}

//==============================================================================
void CarrierSource::buildGrains (int slotIndex, float formantShift, float formantModulation) noexcept
{
    auto& slot = slots[(size_t) (slotIndex & 1)];
    slot.valid = false;

    for (auto* grain : { &slot.first, &slot.second })
    {
        std::fill_n (grain->buffer.begin(), grain->length + 2 * Grain::guard, 0.0f);
        grain->length = 0;
        grain->centreOffset = 0;
        grain->gain = 0.0f;
        grain->nonEmpty = false;
    }

    if (kernels == nullptr || bandLevels == nullptr || numBandLevels <= 0)
        return;

    const int n = std::min (kernels->numBands, numBandLevels);
    // Beyond +-maxBands every level lies outside the bands anyway.
    const float d = std::clamp (std::isfinite (bandShift) ? bandShift : 0.0f, (float) -maxBands, (float) maxBands);
    const int e = (int) std::floor (d);
    const float blend = d - (float) e;

    auto levelAt = [&] (int index) noexcept
    {
        if (index < 0 || index >= n)
            return 0.0f;

        const float level = bandLevels[index];
        return std::isfinite (level) ? level : 0.0f;
    };

    anyWeight = false;
    weights.fill (0.0f);

    for (int i = 0; i < n; ++i)
    {
        weights[(size_t) i] = (1.0f - blend) * levelAt (e + i) + blend * levelAt (e + i + 1);
        anyWeight = anyWeight || weights[(size_t) i] > weightThreshold;
    }

    if (! anyWeight)
        return;

    activeBands = n;
    builtLevels = 0;
    buildGrain (slot.first, formantShift + formantModulation);

    if (formantModulation != 0.0f)
    {
        buildGrain (slot.second, formantShift - formantModulation);
        slot.single = false;
    }
    else
    {
        slot.single = true;
    }

    slot.valid = true;
}

void CarrierSource::ensureLevel (int level) noexcept
{
    if ((builtLevels & (1u << level)) != 0)
        return;

    float* sum = levels[(size_t) level].data() + levelGuard;
    std::fill_n (sum, kernelLength, 0.0f);

    for (int b = 0; b < activeBands; ++b)
    {
        const float w = weights[(size_t) b];

        if (! (w > weightThreshold))
            continue;

        const float* row = kernels->getLevel (b, level);

        for (int i = 0; i < kernelLength; ++i)
            sum[i] += w * row[i];
    }

    builtLevels |= 1u << level;
}

void CarrierSource::buildGrain (Grain& grain, float semitones) noexcept
{
    const double ratio = std::exp2 ((double) semitones / 12.0);
    const double playbackRate = ratio * kernelRate;
    const double speed = playbackRate / std::min (48000.0, sampleRate);
    const double position = speed <= 1.0 ? 0.0 : std::min (5.0, std::log2 (speed));
    const int j0 = (int) position;
    const bool blendUp = position > j0 && j0 + 1 <= 5;
    const int j1 = std::min (j0 + 1, 5);
    const float upWeight = (float) ((position - j0) * (position - j0));

    ensureLevel (j0);
    if (blendUp)
        ensureLevel (j1);

    // Kernel samples per grain sample; the grain runs at the level base rate.
    const double sigma = playbackRate / levelBaseRate;
    const double centre = centreSample;
    int64_t r = (int64_t) std::floor ((-1.0 - centre) / sigma);
    int64_t length = std::max<int64_t> ((int64_t) std::ceil (((double) kernelLength - centre) / sigma) - 1 - r, 0);

    // A grain longer than the buffer keeps the window around the kernel's centre, so a late
    // centre (a linear-phase kernel) survives a strong downward shift.
    if (length > Grain::maxLength)
    {
        const int64_t centreIndex = -r - 1;
        const int64_t first = std::clamp<int64_t> (centreIndex - Grain::maxLength / 2, 0, length - Grain::maxLength);
        r += first;
        length = Grain::maxLength;
    }

    grain.gain = (float) (std::sqrt (ratio) * kernelGain * grainGain * 0.925);

    const float* level0 = levels[(size_t) j0].data() + levelGuard;
    const float* level1 = levels[(size_t) j1].data() + levelGuard;
    float* out = grain.buffer.data() + Grain::guard;

    for (int64_t k = 0; k < length; ++k)
    {
        const double b = (double) (r + k + 1) * sigma + centre;
        float v = 0.0f;

        if (b > -1.0 && b < (double) kernelLength)
        {
            const double floored = std::floor (b);
            const auto i = (int) floored;
            const auto t = (float) (b - floored);
            v = catmullRom (t, level0[i - 1], level0[i], level0[i + 1], level0[i + 2]);

            if (blendUp)
                v += upWeight * (catmullRom (t, level1[i - 1], level1[i], level1[i + 1], level1[i + 2]) - v);
        }

        out[k] = v;
    }

    grain.length = (int) length;
    grain.centreOffset = (int) (-r - 1);
    trimGrain (grain, length);
}

void CarrierSource::trimGrain (Grain& grain, int64_t writtenLength) noexcept
{
    float* out = grain.buffer.data() + Grain::guard;
    const int length = grain.length;
    double energy = 0.0;

    for (int i = 0; i < length; ++i)
        energy += (double) out[i] * out[i];

    if (! (energy > 0.0) || ! std::isfinite (energy))
    {
        std::fill_n (out, writtenLength, 0.0f);
        grain.length = 0;
        grain.nonEmpty = false;
        return;
    }

    const double threshold = 0.000001 * energy / 2.0;
    int first = 0, last = length - 1;

    for (double running = 0.0; first < length - 1; ++first)
    {
        running += (double) out[first] * out[first];
        if (running > threshold)
            break;
    }

    for (double running = 0.0; last > first; --last)
    {
        running += (double) out[last] * out[last];
        if (running > threshold)
            break;
    }

    const int kept = last - first + 1;

    if (first > 0)
        std::copy (out + first, out + first + kept, out);

    std::fill (out + kept, out + writtenLength, 0.0f);
    grain.length = kept;
    grain.centreOffset -= first;
    grain.nonEmpty = kept > 0;
}

//==============================================================================
void CarrierSource::setUnisonCount (int count) noexcept
{
    unisonCount = std::clamp (count, 1, maxUnison);
    updateUnisonSpread();
}

void CarrierSource::setUnisonDetune (float amount) noexcept
{
    unisonDetune = amount;
    updateUnisonSpread();
}

void CarrierSource::setUnisonMode (int mode) noexcept
{
    unisonMode = mode;
    updateUnisonSpread();
}

void CarrierSource::updateUnisonSpread() noexcept
{
    staticDetune.fill (1.0f);
    const auto* tables = sharedWavetables();

    if (unisonCount < 2 || tables == nullptr || tables[detuneWavetable] == nullptr)
        return;

    for (int i = 0; i < unisonCount; ++i)
    {
        const float spread = (float) i / (float) (unisonCount - 1) - 0.5f;
        staticDetune[(size_t) i] = tables[detuneWavetable]->read (0.5f + spread * unisonDetune * 0.5f);
    }
}

void CarrierSource::renderUnison (int start, int end) noexcept
{
    start = std::max (start, 0);
    end = std::min (end, blockSize);

    if (end <= start)
        return;

    const int n = unisonCount;
    const auto* tables = sharedWavetables();
    const float* offsets = unisonPhaseOffsets (n);
    auto slot = [tables] (int index) { return tables != nullptr ? tables[index] : nullptr; };

    const Wavetable* sine = slot (sineWavetable);
    const Wavetable* triangle = slot (triangleWavetable);
    const Wavetable* detuneCurve = slot (detuneWavetable);
    const Wavetable* quarterSine = slot (quarterSineWavetable);

    const bool drift = unisonMode != 0 && n > 1 && sine != nullptr && detuneCurve != nullptr;
    const bool pan = n >= 2 && triangle != nullptr && quarterSine != nullptr && unisonPan > 0.0001f;
    // The drift and pan phases follow the sample count since prepare, so that where spans
    // are cut never moves them.
    const double driftStep = 1.5 / sampleRate;
    const double panStep = 0.7 / sampleRate;
    const float norm = 1.0f / std::sqrt ((float) n);

    for (int i = 0; i < n; ++i)
    {
        const double offset = offsets != nullptr ? offsets[i] : 0.0;
        float* detune = curve (i, 0);
        float* left = curve (i, 1);
        float* right = curve (i, 2);

        for (int t = start; t < end; ++t)
        {
            const auto elapsed = (double) (unisonSamples + (t - start));

            if (drift)
            {
                const auto u = (float) fractionOf (elapsed * driftStep + offset);
                detune[t] = detuneCurve->read (0.5f + sine->read (u) * unisonDetune * 0.5f);
            }
            else
            {
                detune[t] = staticDetune[(size_t) i];
            }

            if (pan)
            {
                const float q = triangle->read ((float) fractionOf (elapsed * panStep + offset));
                left[t] = quarterSine->read (0.5f - unisonPan * q * 0.5f) * norm;
                right[t] = quarterSine->read (0.5f + unisonPan * q * 0.5f) * norm;
            }
            else
            {
                left[t] = right[t] = 0.70710677f * norm;
            }
        }
    }

    unisonSamples += end - start;
}
