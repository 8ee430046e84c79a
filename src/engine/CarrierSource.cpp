#include "CarrierSource.h"

#include "DspMath.h"
#include "EightLanes.h"
#include "FloatLanes.h"
#include "GrainTrim.h"
#include "StaticDspTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if ORVANE_WIDE_LANES
 #include <immintrin.h>
#endif

namespace
{
float limitUnit (float x) noexcept
{
    return std::fmin (std::fmax (x, 0.0f), 1.0f); // also maps NaN to 0
}

// Wavetable::read for the phases the unison curves use, which lie in [0, 1]: there the floor
// is a truncation, and the range test can go. Anything else takes the general read.
inline float readUnit (const Wavetable& table, float phase) noexcept
{
    if (! (phase >= 0.0f && phase <= 1.0f))
        return table.read (phase);

    const float* samples = table.getSamples();
    const float position = phase * (float) Wavetable::tableMask;
    const auto i = (uint32_t) position;
    const float a = samples[i & Wavetable::tableMask];
    const float b = samples[(i + 1) & Wavetable::tableMask];
    return a + (b - a) * (position - (float) i);
}

// One grain sample: the kernel level (blended towards the next one) at kernel position b,
// 0 outside (-1, kernelEnd). Two zeros lie before each level and two after.
inline float grainSample (const float* level0, const float* level1, double b, double kernelEnd, bool blendUp,
                          float upWeight) noexcept
{
    if (! (b > -1.0 && b < kernelEnd))
        return 0.0f;

    const int i = b >= 0.0 ? (int) b : -1;
    const auto t = (float) (b - (double) i);
    float v = catmullRom (t, level0[i - 1], level0[i], level0[i + 1], level0[i + 2]);

    if (blendUp)
        v += upWeight * (catmullRom (t, level1[i - 1], level1[i], level1[i + 1], level1[i + 2]) - v);

    return v;
}

// A phase below 2 brought below 1.
inline double wrapOnce (double x) noexcept { return x < 1.0 ? x : x - 1.0; }

#if ORVANE_FLOAT_LANES
// The phases of four samples from `offset` on: start + k * step, wrapped once, as floats.
inline v4f unitPhases (double start, int offset, double step) noexcept
{
    const double at = offset;
    v2d a = start + v2d { at, at + 1.0 } * step;
    v2d b = start + v2d { at + 2.0, at + 3.0 } * step;
    a = a < 1.0 ? a : a - 1.0;
    b = b < 1.0 ? b : b - 1.0;
    return v4f { (float) a[0], (float) a[1], (float) b[0], (float) b[1] };
}

// readUnit for four phases in [0, 1].
inline v4f readUnit4 (const Wavetable& table, v4f phase) noexcept
{
    const float* samples = table.getSamples();
    const v4f position = phase * (float) Wavetable::tableMask;
    const v4i i = __builtin_convertvector (position, v4i);
    const v4i atEnd = i == (int) Wavetable::tableMask;

    // Both points of a lane side by side, in one load: everywhere but at the last index (a
    // phase of 1), whose neighbour is the first.
    if ((atEnd[0] | atEnd[1] | atEnd[2] | atEnd[3]) == 0)
    {
        const v4f pairs01 = __builtin_shufflevector (load2 (samples + i[0]), load2 (samples + i[1]), 0, 1, 2, 3);
        const v4f pairs23 = __builtin_shufflevector (load2 (samples + i[2]), load2 (samples + i[3]), 0, 1, 2, 3);
        const v4f a = __builtin_shufflevector (pairs01, pairs23, 0, 2, 4, 6);
        const v4f b = __builtin_shufflevector (pairs01, pairs23, 1, 3, 5, 7);
        return a + (b - a) * (position - __builtin_convertvector (i, v4f));
    }

    const v4i j = i & (int) Wavetable::tableMask, k = (i + 1) & (int) Wavetable::tableMask;
    const v4f a { samples[j[0]], samples[j[1]], samples[j[2]], samples[j[3]] };
    const v4f b { samples[k[0]], samples[k[1]], samples[k[2]], samples[k[3]] };
    return a + (b - a) * (position - __builtin_convertvector (i, v4f));
}
#endif

#if ORVANE_WIDE_LANES

// unitPhases for eight samples.
ORVANE_WIDE_TARGET inline v8f unitPhases8 (double start, int offset, double step) noexcept
{
    const double at = offset;
    v4d a = start + v4d { at, at + 1.0, at + 2.0, at + 3.0 } * step;
    v4d b = start + v4d { at + 4.0, at + 5.0, at + 6.0, at + 7.0 } * step;
    a = a < 1.0 ? a : a - 1.0;
    b = b < 1.0 ? b : b - 1.0;
    return __builtin_shufflevector (__builtin_convertvector (a, v4f), __builtin_convertvector (b, v4f), 0, 1, 2, 3, 4, 5, 6, 7);
}

// readUnit4 for eight phases in [0, 1], the same points and sums. These curves move slowly,
// so eight neighbouring samples read within a few table points of the first one: one load of
// the points around it and two permutes stand in for sixteen separate loads. `reach` is how
// far (3 or 7 points) the others may lie; further, or near the table's ends, a gather.
template <int reach>
ORVANE_WIDE_TARGET inline v8f readUnit8 (const float* samples, v8f phase) noexcept
{
    static_assert (reach == 3 || reach == 7);
    const v8f position = phase * (float) Wavetable::tableMask;
    const v8i i = __builtin_convertvector (position, v8i);
    const v8f fraction = position - __builtin_convertvector (i, v8f);
    const int base = i[0] - reach;
    const v8i d = i - base;
    // A lane is inside when 0 <= d and d + 1 <= 2 reach + 1: both signs clear.
    const v8i outside = d | (2 * reach - d);
    __m256 a, b;

    if (base >= 0 && base + 2 * reach + 2 <= (int) Wavetable::tableSize && _mm256_movemask_ps ((__m256) outside) == 0)
    {
        const __m256i da = (__m256i) d, db = (__m256i) (d + 1);

        if constexpr (reach == 3)
        {
            const __m256 window = _mm256_loadu_ps (samples + base);
            a = _mm256_permutevar8x32_ps (window, da);
            b = _mm256_permutevar8x32_ps (window, db);
        }
        else
        {
            // Sixteen points: the permute takes the index's low three bits, the fourth picks
            // the half.
            const __m256 low = _mm256_loadu_ps (samples + base), high = _mm256_loadu_ps (samples + base + 8);
            a = _mm256_blendv_ps (_mm256_permutevar8x32_ps (low, da), _mm256_permutevar8x32_ps (high, da),
                                  (__m256) (d << 28));
            b = _mm256_blendv_ps (_mm256_permutevar8x32_ps (low, db), _mm256_permutevar8x32_ps (high, db),
                                  (__m256) ((d + 1) << 28));
        }
    }
    else
    {
        const v8i j = i & (int) Wavetable::tableMask, k = (i + 1) & (int) Wavetable::tableMask;
        a = _mm256_i32gather_ps (samples, (__m256i) j, 4);
        b = _mm256_i32gather_ps (samples, (__m256i) k, 4);
    }

    return (v8f) a + ((v8f) b - (v8f) a) * fraction;
}

// ensureLevel's sums 32 samples at a time: each sample still adds its bands in band order,
// from zero, as the four-lane loop does. Returns where it stopped.
ORVANE_WIDE_TARGET int sumRowsWide (int i, int length, const float* const* rows, const float* gains, int count, float* sum) noexcept
{
    for (; i + 32 <= length; i += 32)
    {
        v8f s0 {}, s1 {}, s2 {}, s3 {};

        for (int b = 0; b < count; ++b)
        {
            const float* row = rows[b] + i;
            const float g = gains[b];
            s0 += g * load8 (row);
            s1 += g * load8 (row + 8);
            s2 += g * load8 (row + 16);
            s3 += g * load8 (row + 24);
        }

        store8 (sum + i, s0);
        store8 (sum + i + 8, s1);
        store8 (sum + i + 16, s2);
        store8 (sum + i + 24, s3);
    }

    return i;
}

// buildGrain's unshifted loop sixteen grain samples at a time, from grain sample k, which lies
// on kernel sample j; returns where it stopped.
ORVANE_WIDE_TARGET int64_t unshiftedWide (int64_t k, int64_t past, int j, const float* level0, const float* level1,
                                          bool blendUp, float upWeight, float* out) noexcept
{
    const v8f onPoint {}, halfway = onPoint + 0.5f;

    for (; k + 16 <= past; k += 16, j += 8)
    {
        const v8f y0 = load8 (level0 + j - 1), y1 = load8 (level0 + j), y2 = load8 (level0 + j + 1), y3 = load8 (level0 + j + 2);
        v8f even = catmullRom8 (onPoint, y0, y1, y2, y3);
        v8f odd = catmullRom8 (halfway, y0, y1, y2, y3);

        if (blendUp)
        {
            const v8f z0 = load8 (level1 + j - 1), z1 = load8 (level1 + j), z2 = load8 (level1 + j + 1), z3 = load8 (level1 + j + 2);
            even = even + upWeight * (catmullRom8 (onPoint, z0, z1, z2, z3) - even);
            odd = odd + upWeight * (catmullRom8 (halfway, z0, z1, z2, z3) - odd);
        }

        store8 (out + k, __builtin_shufflevector (even, odd, 0, 8, 1, 9, 2, 10, 3, 11));
        store8 (out + k + 8, __builtin_shufflevector (even, odd, 4, 12, 5, 13, 6, 14, 7, 15));
    }

    return k;
}

// The Catmull-Rom reads of eight grain samples at kernel points idx + t: the four points of
// sample s and of s + 4 share a register, one in each half, so that every shuffle stays inside
// its half.
ORVANE_WIDE_TARGET inline v8f interpolate8 (const float* level, const int* idx, v8f t) noexcept
{
    v8f p[4];

    for (int lane = 0; lane < 4; ++lane)
        p[lane] = join (level + idx[lane] - 1, level + idx[lane + 4] - 1);

    const v8f low01 = __builtin_shufflevector (p[0], p[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const v8f high01 = __builtin_shufflevector (p[0], p[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const v8f low23 = __builtin_shufflevector (p[2], p[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const v8f high23 = __builtin_shufflevector (p[2], p[3], 2, 10, 3, 11, 6, 14, 7, 15);
    return catmullRom8 (t, __builtin_shufflevector (low01, low23, 0, 1, 8, 9, 4, 5, 12, 13),
                        __builtin_shufflevector (low01, low23, 2, 3, 10, 11, 6, 7, 14, 15),
                        __builtin_shufflevector (high01, high23, 0, 1, 8, 9, 4, 5, 12, 13),
                        __builtin_shufflevector (high01, high23, 2, 3, 10, 11, 6, 7, 14, 15));
}

// buildGrain's general loop eight samples at a time; returns where it stopped.
ORVANE_WIDE_TARGET int64_t shiftedWide (int64_t k, int64_t past, int64_t r, double sigma, double centre, const float* level0,
                                        const float* level1, bool blendUp, float upWeight, float* out) noexcept
{
    for (; k + 8 <= past; k += 8)
    {
        // 0 <= B <= L - 1 here: truncation is the floor.
        const auto at = (double) (r + k + 1);
        const v4d ba = v4d { at, at + 1.0, at + 2.0, at + 3.0 } * sigma + centre;
        const v4d bb = v4d { at + 4.0, at + 5.0, at + 6.0, at + 7.0 } * sigma + centre;
        const v4i ia = __builtin_convertvector (ba, v4i), ib = __builtin_convertvector (bb, v4i);
        const v4f ta = __builtin_convertvector (ba - __builtin_convertvector (ia, v4d), v4f);
        const v4f tb = __builtin_convertvector (bb - __builtin_convertvector (ib, v4d), v4f);
        const v8f t = __builtin_shufflevector (ta, tb, 0, 1, 2, 3, 4, 5, 6, 7);
        int idx[8];
        std::memcpy (idx, &ia, sizeof (ia));
        std::memcpy (idx + 4, &ib, sizeof (ib));

        v8f v = interpolate8 (level0, idx, t);

        if (blendUp)
            v += upWeight * (interpolate8 (level1, idx, t) - v);

        store8 (out + k, v);
    }

    return k;
}

// buildGrain's bends (from sample -1) four at a time; returns the first sample not done.
ORVANE_WIDE_TARGET int bendsWide (const float* samples, int length, double* bends) noexcept
{
    int j = -1;

    for (; j + 4 <= length + 1; j += 4)
    {
        v4f before, at, after;
        std::memcpy (&before, samples + j - 1, sizeof (before));
        std::memcpy (&at, samples + j, sizeof (at));
        std::memcpy (&after, samples + j + 1, sizeof (after));
        const v4d bend = __builtin_convertvector (before, v4d) - 2.0 * __builtin_convertvector (at, v4d)
                         + __builtin_convertvector (after, v4d);
        std::memcpy (bends + j + 1, &bend, sizeof (bend));
    }

    return j;
}

// The drift loop of renderUnison eight samples at a time, in passes as panWide's; returns where
// it stopped.
ORVANE_WIDE_TARGET int driftWide (int t, int start, int end, double u0, double step, const Wavetable& sine,
                                  const Wavetable& detuneCurve, float amount, float* detune) noexcept
{
    const int first = t;
    const float* sineSamples = sine.getSamples();
    const float* curveSamples = detuneCurve.getSamples();

    for (; t + 8 <= end; t += 8)
        store8 (detune + t, readUnit8<3> (sineSamples, unitPhases8 (u0, t - start, step)));

    for (int u = first; u < t; u += 8)
        store8 (detune + u, readUnit8<7> (curveSamples, 0.5f + load8 (detune + u) * amount * 0.5f));

    return t;
}

// The pan loop of renderUnison eight samples at a time; returns where it stopped. The phases
// wait in `right` and the triangle's values in `left` for the next pass: short chains of
// dependent steps overlap better than one long one.
ORVANE_WIDE_TARGET int panWide (int t, int start, int end, double v0, double step, const Wavetable& triangle,
                                const Wavetable& quarterSine, float amount, float norm, float* left, float* right) noexcept
{
    const int first = t;
    const float* triangleSamples = triangle.getSamples();
    const float* quarterSamples = quarterSine.getSamples();

    for (; t + 8 <= end; t += 8)
        store8 (right + t, unitPhases8 (v0, t - start, step));

    for (int u = first; u < t; u += 8)
        store8 (left + u, readUnit8<3> (triangleSamples, load8 (right + u)));

    for (int u = first; u < t; u += 8)
    {
        const v8f q = load8 (left + u);
        store8 (left + u, readUnit8<3> (quarterSamples, 0.5f - amount * q * 0.5f) * norm);
        store8 (right + u, readUnit8<3> (quarterSamples, 0.5f + amount * q * 0.5f) * norm);
    }

    return t;
}
#endif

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
    ++generation;
    unisonSamples = 0;
}

void CarrierSource::setKernels (const VoiceKernels* newKernels) noexcept
{
    rebuildPending = true;
    builtLevels = 0;
    ++generation;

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
bool CarrierSource::GrainInputs::matches (const GrainInputs& other) const noexcept
{
    // Bit for bit: a value equal but for its sign of zero makes a new build, which is safe.
    auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };

    return valid && other.valid && generation == other.generation && bands == other.bands && single == other.single
           && same (first, other.first) && same (second, other.second) && same (gain, other.gain)
           && std::memcmp (weights.data(), other.weights.data(), (size_t) bands * sizeof (float)) == 0;
}

void CarrierSource::clearSlot (GrainSlot& slot) noexcept
{
    slot.valid = false;

    for (auto* grain : { &slot.first, &slot.second })
    {
        std::fill_n (grain->buffer.begin(), grain->length + 2 * Grain::guard, 0.0f);
        grain->length = 0;
        grain->centreOffset = 0;
        grain->gain = 0.0f;
        grain->nonEmpty = false;
    }
}

void CarrierSource::copySlot (const GrainSlot& from, GrainSlot& to) noexcept
{
    // `to` is clear: zeros beyond every grain's samples.
    for (auto [source, target] : { std::pair { &from.first, &to.first }, std::pair { &from.second, &to.second } })
    {
        std::copy_n (source->buffer.begin(), source->length + 2 * Grain::guard, target->buffer.begin());
        std::copy_n (source->bends.begin(), source->length + 2, target->bends.begin());
        target->length = source->length;
        target->centreOffset = source->centreOffset;
        target->gain = source->gain;
        target->nonEmpty = source->nonEmpty;
    }

    to.single = from.single;
    to.valid = from.valid;
}

void CarrierSource::buildGrains (int slotIndex, float formantShift, float formantModulation) noexcept
{
    const auto which = (size_t) (slotIndex & 1);
    auto& slot = slots[which];
    auto& inputs = slotInputs[which];

    if (kernels == nullptr || bandLevels == nullptr || numBandLevels <= 0)
    {
        clearSlot (slot);
        inputs.valid = false;
        return;
    }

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
    {
        clearSlot (slot);
        inputs.valid = false;
        return;
    }

    GrainInputs wanted;
    std::copy_n (weights.begin(), n, wanted.weights.begin());
    wanted.bands = n;
    wanted.first = formantShift + formantModulation;
    wanted.second = formantShift - formantModulation;
    wanted.single = formantModulation == 0.0f;
    wanted.gain = grainGain;
    wanted.generation = generation;
    wanted.valid = true;

    // Levels that stand still (a frozen spectrum) or both slots made at once: the grains are
    // already made, here or in the other slot.
    if (wanted.matches (inputs))
        return;

    clearSlot (slot);
    inputs = wanted;

    if (wanted.matches (slotInputs[which ^ 1]))
    {
        copySlot (slots[which ^ 1], slot);
        return;
    }

    activeBands = n;
    builtLevels = 0;
    buildGrain (slot.first, wanted.first);

    if (! wanted.single)
        buildGrain (slot.second, wanted.second);

    slot.single = wanted.single;
    slot.valid = true;
}

void CarrierSource::ensureLevel (int level) noexcept
{
    if ((builtLevels & (1u << level)) != 0)
        return;

    float* sum = levels[(size_t) level].data() + levelGuard;

    // The bands that count, then every sample summed over them in band order: the same sums
    // as adding one band after the other into the level, with each sample loaded and stored
    // once instead of once per band.
    const float* rows[VoiceKernels::maxBands];
    float gains[VoiceKernels::maxBands];
    int count = 0;

    for (int b = 0; b < activeBands; ++b)
    {
        const float w = weights[(size_t) b];

        if (w > weightThreshold)
        {
            rows[count] = kernels->getLevel (b, level);
            gains[count++] = w;
        }
    }

    int i = 0;

#if ORVANE_WIDE_LANES
    if (wide_lanes::enabled())
        i = sumRowsWide (i, kernelLength, rows, gains, count, sum);
#endif

#if ORVANE_FLOAT_LANES
    // Eight samples at a time: each band's gain and row are fetched once for both halves.
    for (; i + 8 <= kernelLength; i += 8)
    {
        v4f low {}, high {};

        for (int b = 0; b < count; ++b)
        {
            const float* row = rows[b] + i;
            const float g = gains[b];
            low += g * load4 (row);
            high += g * load4 (row + 4);
        }

        store4 (sum + i, low);
        store4 (sum + i + 4, high);
    }

    for (; i + 4 <= kernelLength; i += 4)
    {
        v4f s {};

        for (int b = 0; b < count; ++b)
            s += gains[b] * load4 (rows[b] + i);

        store4 (sum + i, s);
    }
#endif

    for (; i < kernelLength; ++i)
    {
        float s = 0.0f;

        for (int b = 0; b < count; ++b)
            s += gains[b] * rows[b][i];

        sum[i] = s;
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

    // Grain sample k reads the kernel at B = (r + k + 1) sigma + centre, when -1 < B < L. Two
    // zeros lie before each level and two after, so B in (-1, 0) reads zeros at i - 1 and i
    // with i = -1.
    const auto kernelEnd = (double) kernelLength;
    int64_t k = 0;

#if ORVANE_FLOAT_LANES
    // Four samples at a time; the first and last few, where B leaves the kernel, go the plain
    // way below.
    const auto firstInside = std::max<int64_t> (0, (int64_t) std::ceil (-centre / sigma) - r - 1);
    const auto pastInside = std::min<int64_t> (length, (int64_t) std::floor ((kernelEnd - 1.0 - centre) / sigma) - r);

    for (; k < firstInside; ++k)
        out[k] = grainSample (level0, level1, (double) (r + k + 1) * sigma + centre, kernelEnd, blendUp, upWeight);

    // Unshifted, a grain sample falls on every kernel sample and halfway between (t is 0 or
    // 1/2): two grain samples share their four points, which lie side by side for four pairs at
    // once, and no index needs working out. The same sums as the general way below.
    if (sigma == 0.5)
    {
        if (k < pastInside && ((r + k + 1) & 1) != 0)
        {
            out[k] = grainSample (level0, level1, (double) (r + k + 1) * sigma + centre, kernelEnd, blendUp, upWeight);
            ++k;
        }

#if ORVANE_WIDE_LANES
        if (wide_lanes::enabled() && k + 16 <= pastInside)
            k = unshiftedWide (k, pastInside, (int) ((r + k + 1) / 2 + centreSample), level0, level1, blendUp, upWeight, out);
#endif

        const v4f onPoint {}, halfway { 0.5f, 0.5f, 0.5f, 0.5f };

        for (; k + 8 <= pastInside; k += 8)
        {
            // Sample k lies on kernel sample j, k + 1 halfway to j + 1, and so on.
            const auto j = (int) ((r + k + 1) / 2 + centreSample);
            v4f even, odd;

            auto interpolate = [j, &even, &odd, onPoint, halfway] (const float* level)
            {
                const v4f y0 = load4 (level + j - 1), y1 = load4 (level + j), y2 = load4 (level + j + 1), y3 = load4 (level + j + 2);
                even = catmullRom4 (onPoint, y0, y1, y2, y3);
                odd = catmullRom4 (halfway, y0, y1, y2, y3);
            };

            interpolate (level0);

            if (blendUp)
            {
                const v4f even0 = even, odd0 = odd;
                interpolate (level1);
                even = even0 + upWeight * (even - even0);
                odd = odd0 + upWeight * (odd - odd0);
            }

            store4 (out + k, __builtin_shufflevector (even, odd, 0, 4, 1, 5));
            store4 (out + k + 4, __builtin_shufflevector (even, odd, 2, 6, 3, 7));
        }
    }

#if ORVANE_WIDE_LANES
    if (wide_lanes::enabled())
        k = shiftedWide (k, pastInside, r, sigma, centre, level0, level1, blendUp, upWeight, out);
#endif

    for (; k + 4 <= pastInside; k += 4)
    {
        // 0 <= B <= L - 1 here: truncation is the floor.
        const double at = (double) (r + k + 1);
        const v2d ba = v2d { at, at + 1.0 } * sigma + centre;
        const v2d bb = v2d { at + 2.0, at + 3.0 } * sigma + centre;
        const v2i ia = __builtin_convertvector (ba, v2i), ib = __builtin_convertvector (bb, v2i);
        const v2d ta = ba - __builtin_convertvector (ia, v2d), tb = bb - __builtin_convertvector (ib, v2d);
        const v4f t { (float) ta[0], (float) ta[1], (float) tb[0], (float) tb[1] };
        const int idx[4] = { ia[0], ia[1], ib[0], ib[1] };

        // The four points of each sample in one piece (the guard zeros stand in at the ends),
        // turned into one vector per point.
        auto interpolate = [&idx, &t] (const float* level)
        {
            const v4f p0 = load4 (level + idx[0] - 1), p1 = load4 (level + idx[1] - 1);
            const v4f p2 = load4 (level + idx[2] - 1), p3 = load4 (level + idx[3] - 1);
            const v4f low01 = __builtin_shufflevector (p0, p1, 0, 4, 1, 5), high01 = __builtin_shufflevector (p0, p1, 2, 6, 3, 7);
            const v4f low23 = __builtin_shufflevector (p2, p3, 0, 4, 1, 5), high23 = __builtin_shufflevector (p2, p3, 2, 6, 3, 7);
            return catmullRom4 (t, __builtin_shufflevector (low01, low23, 0, 1, 4, 5), __builtin_shufflevector (low01, low23, 2, 3, 6, 7),
                                __builtin_shufflevector (high01, high23, 0, 1, 4, 5), __builtin_shufflevector (high01, high23, 2, 3, 6, 7));
        };

        v4f v = interpolate (level0);

        if (blendUp)
            v += upWeight * (interpolate (level1) - v);

        store4 (out + k, v);
    }
#endif

    for (; k < length; ++k)
        out[k] = grainSample (level0, level1, (double) (r + k + 1) * sigma + centre, kernelEnd, blendUp, upWeight);

    grain.length = (int) length;
    grain.centreOffset = (int) (-r - 1);
    trimGrain (grain, length);

    // Once here rather than in every voice that folds the grain into its period.
    const float* samples = grain.getSamples();

    int j = -1;

#if ORVANE_WIDE_LANES
    if (wide_lanes::enabled())
        j = bendsWide (samples, grain.length, grain.bends.data());
#endif

    for (; j <= grain.length; ++j)
        grain.bends[(size_t) (j + 1)] = (double) samples[j - 1] - 2.0 * (double) samples[j] + (double) samples[j + 1];
}

void CarrierSource::trimGrain (Grain& grain, int64_t writtenLength) noexcept
{
    float* out = grain.buffer.data() + Grain::guard;
    const auto bounds = grain_trim::find (out, grain.length);

    if (! bounds.keepsAny)
    {
        std::fill_n (out, writtenLength, 0.0f);
        grain.length = 0;
        grain.nonEmpty = false;
        return;
    }

    const int kept = bounds.last - bounds.first + 1;

    if (bounds.first > 0)
        std::copy (out + bounds.first, out + bounds.first + kept, out);

    std::fill (out + kept, out + writtenLength, 0.0f);
    grain.length = kept;
    grain.centreOffset -= bounds.first;
    grain.nonEmpty = true;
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
#if ORVANE_WIDE_LANES
    const bool wide = wide_lanes::enabled();
#endif

    // Phases of the span's first sample; within the span they only move on by the samples
    // since (a span is at most a block, far less than a cycle of these slow curves, so one
    // wrap suffices).
    const double driftAtStart = (double) unisonSamples * driftStep;
    const double panAtStart = (double) unisonSamples * panStep;

    for (int i = 0; i < n; ++i)
    {
        const double offset = offsets != nullptr ? offsets[i] : 0.0;
        float* detune = curve (i, 0);
        float* left = curve (i, 1);
        float* right = curve (i, 2);

        if (drift)
        {
            const double u0 = fractionOf (driftAtStart + offset);
            int t = start;

#if ORVANE_WIDE_LANES
            if (wide && unisonDetune >= 0.0f && unisonDetune <= 1.0f)
                t = driftWide (t, start, end, u0, driftStep, *sine, *detuneCurve, unisonDetune, detune);
#endif
#if ORVANE_FLOAT_LANES
            if (unisonDetune >= 0.0f && unisonDetune <= 1.0f) // every read inside [0, 1]
                for (; t + 4 <= end; t += 4)
                {
                    const v4f u = unitPhases (u0, t - start, driftStep);
                    store4 (detune + t, readUnit4 (*detuneCurve, 0.5f + readUnit4 (*sine, u) * unisonDetune * 0.5f));
                }
#endif

            for (; t < end; ++t)
            {
                const double u = wrapOnce (u0 + (double) (t - start) * driftStep);
                detune[t] = readUnit (*detuneCurve, 0.5f + readUnit (*sine, (float) u) * unisonDetune * 0.5f);
            }
        }
        else
        {
            std::fill (detune + start, detune + end, staticDetune[(size_t) i]);
        }

        if (pan)
        {
            const double v0 = fractionOf (panAtStart + offset);
            int t = start;

#if ORVANE_WIDE_LANES
            if (wide && unisonPan <= 1.0f)
                t = panWide (t, start, end, v0, panStep, *triangle, *quarterSine, unisonPan, norm, left, right);
#endif
#if ORVANE_FLOAT_LANES
            if (unisonPan <= 1.0f) // every read inside [0, 1]
                for (; t + 4 <= end; t += 4)
                {
                    const v4f q = readUnit4 (*triangle, unitPhases (v0, t - start, panStep));
                    store4 (left + t, readUnit4 (*quarterSine, 0.5f - unisonPan * q * 0.5f) * norm);
                    store4 (right + t, readUnit4 (*quarterSine, 0.5f + unisonPan * q * 0.5f) * norm);
                }
#endif

            for (; t < end; ++t)
            {
                const auto v = (float) wrapOnce (v0 + (double) (t - start) * panStep);
                const float q = readUnit (*triangle, v);
                left[t] = readUnit (*quarterSine, 0.5f - unisonPan * q * 0.5f) * norm;
                right[t] = readUnit (*quarterSine, 0.5f + unisonPan * q * 0.5f) * norm;
            }
        }
        else
        {
            std::fill (left + start, left + end, 0.70710677f * norm);
            std::fill (right + start, right + end, 0.70710677f * norm);
        }
    }

    unisonSamples += end - start;
}
