#include "NoteVoice.h"

#include "DspMath.h"
#include "EightLanes.h"
#include "FloatLanes.h"
#include "RandomGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double noteToHz (double pitch) noexcept
{
    return 440.0 * std::exp2 ((pitch - 69.0) / 12.0);
}

// A running oscillator phase after its step, back inside [0, 1), which the table reads rely
// on. Inside already almost always; a negative or huge step or a NaN takes the slow way.
inline float advance (float phase) noexcept
{
    // [+0, 1) holds exactly the bit patterns below that of 1, [+0, 2) those below that of 2
    // (a sign bit makes them larger): one comparison each.
    std::uint32_t bits;
    std::memcpy (&bits, &phase, sizeof (bits));

    // Inside [0, 2) (high notes wrap every few samples, in no pattern a branch could learn):
    // a choice without a jump; phase - 1 is exact there and the same as phase - floor (phase).
    const float wrapped = bits < 0x3f800000u ? phase : phase - 1.0f;

    if (bits < 0x40000000u)
        return wrapped;

    phase -= std::floor (phase);
    return phase >= 0.0f && phase < 1.0f ? phase : 0.0f;
}

// The sum and the sum of squares of a table's values in four interleaved running sums, so that
// the additions do not wait on each other: index i in lane i % 4 while whole fours last, the
// rest in lane 0. Every pass that measures a table takes them in this one order.
struct TableSums
{
#if ORVANE_FLOAT_LANES
    v2d s01 {}, s23 {}, e01 {}, e23 {};

    void addFour (float y0, float y1, float y2, float y3) noexcept
    {
        const v2d a { y0, y1 }, b { y2, y3 };
        s01 += a;
        s23 += b;
        e01 += a * a;
        e23 += b * b;
    }

    void addOne (float y) noexcept
    {
        s01[0] += y;
        e01[0] += (double) y * y;
    }

    double sum() const noexcept { return (s01[0] + s01[1]) + (s23[0] + s23[1]); }
    double energy() const noexcept { return (e01[0] + e01[1]) + (e23[0] + e23[1]); }
#else
    double s[4] {}, e[4] {};

    void addFour (float y0, float y1, float y2, float y3) noexcept
    {
        const float y[4] { y0, y1, y2, y3 };

        for (int k = 0; k < 4; ++k)
        {
            s[k] += y[k];
            e[k] += (double) y[k] * y[k];
        }
    }

    void addOne (float y) noexcept
    {
        s[0] += y;
        e[0] += (double) y * y;
    }

    double sum() const noexcept { return (s[0] + s[1]) + (s[2] + s[3]); }
    double energy() const noexcept { return (e[0] + e[1]) + (e[2] + e[3]); }
#endif
};

void sumAndEnergy (const float* x, int length, double& sum, double& energy) noexcept
{
    TableSums sums;
    int i = 0;

    for (; i + 4 <= length; i += 4)
        sums.addFour (x[i], x[i + 1], x[i + 2], x[i + 3]);

    for (; i < length; ++i)
        sums.addOne (x[i]);

    sum = sums.sum();
    energy = sums.energy();
}

// Writes value (i) to every index of a table and takes the sum and the sum of squares of what
// it wrote in the same lanes and order as sumAndEnergy: a pass that sets and one that measures
// made into one.
template <typename Value>
void writeWithSums (float* x, int length, Value&& value, double& sum, double& energy) noexcept
{
    TableSums sums;
    int i = 0;

    for (; i + 4 <= length; i += 4)
    {
        const float y0 = value (i), y1 = value (i + 1), y2 = value (i + 2), y3 = value (i + 3);
        x[i] = y0;
        x[i + 1] = y1;
        x[i + 2] = y2;
        x[i + 3] = y3;
        sums.addFour (y0, y1, y2, y3);
    }

    for (; i < length; ++i)
    {
        const float y = value (i);
        x[i] = y;
        sums.addOne (y);
    }

    sum = sums.sum();
    energy = sums.energy();
}

#if ORVANE_FLOAT_LANES
// Whether any lane of a comparison's result is true.
inline bool anyLane (v4i mask) noexcept
{
 #if defined(__SSE2__)
    return _mm_movemask_ps ((__m128) mask) != 0;
 #else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
 #endif
}

// advance lane by lane, for lanes outside [+0, 2): rare, kept out of the loop.
__attribute__ ((noinline)) v4f advanceEachLane (v4f x) noexcept
{
    float lanes[4];

    for (int k = 0; k < 4; ++k)
        lanes[k] = advance (x[k]);

    v4f wrapped;
    std::memcpy (&wrapped, lanes, sizeof (wrapped));
    return wrapped;
}

// advance on four lanes, the same to the bit: lanes inside [+0, 2) in one go, any other
// lane by advance itself.
inline v4f advanceLanes (v4f x) noexcept
{
    v4i bits, lessBits;
    const v4f less = x - 1.0f;
    std::memcpy (&bits, &x, sizeof (bits));
    std::memcpy (&lessBits, &less, sizeof (lessBits));
    const v4i inside = bits < 0x3f800000; // signed: true for negative lanes too, which go below
    const v4i wrappedBits = (inside & bits) | (~inside & lessBits);
    v4f wrapped;
    std::memcpy (&wrapped, &wrappedBits, sizeof (wrapped));

    typedef unsigned v4u __attribute__ ((vector_size (16)));
    const v4u outside = (v4u) bits >> 30u; // the top or the next bit: outside [+0, 2)
    return anyLane ((v4i) (outside != 0u)) ? advanceEachLane (x) : wrapped;
}
#endif

// Four-point read with wrap-around of a power-of-two table.
inline float readTable (const float* table, int mask, float position) noexcept
{
    const float floored = std::floor (position);
    const int i = (int) floored;
    const float t = position - floored;
    return catmullRom (t, table[(i - 1) & mask], table[i & mask], table[(i + 1) & mask], table[(i + 2) & mask]);
}

#if ORVANE_WIDE_LANES

// One oscillator's cross-faded read of eight samples: sample s and s + 4 share a register,
// one in each half, so that every shuffle stays inside its half.
ORVANE_WIDE_TARGET inline v8f blendedRead8 (const float* previous, const float* change, float length, const v8f* mixOf,
                                            const float* phases) noexcept
{
    const v8f position = length * load8 (phases);
    const v8i k = __builtin_convertvector (position, v8i); // phases >= 0: truncation is floor
    const v8f t = position - __builtin_convertvector (k, v8f);
    int at[8];
    std::memcpy (at, &k, sizeof (at));

    v8f p[4];

    for (int lane = 0; lane < 4; ++lane)
        p[lane] = join (previous + at[lane] - 1, previous + at[lane + 4] - 1)
                  + mixOf[lane] * join (change + at[lane] - 1, change + at[lane + 4] - 1);

    const v8f low01 = __builtin_shufflevector (p[0], p[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const v8f high01 = __builtin_shufflevector (p[0], p[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const v8f low23 = __builtin_shufflevector (p[2], p[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const v8f high23 = __builtin_shufflevector (p[2], p[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const v8f y0 = __builtin_shufflevector (low01, low23, 0, 1, 8, 9, 4, 5, 12, 13);
    const v8f y1 = __builtin_shufflevector (low01, low23, 2, 3, 10, 11, 6, 7, 14, 15);
    const v8f y2 = __builtin_shufflevector (high01, high23, 0, 1, 8, 9, 4, 5, 12, 13);
    const v8f y3 = __builtin_shufflevector (high01, high23, 2, 3, 10, 11, 6, 7, 14, 15);
    return catmullRom8 (t, y0, y1, y2, y3);
}

// NoteVoice::readBlended's four-lane loop eight samples at a time. Oscillators go in pairs,
// so that the long chain of one read overlaps the other's; each sample still gets their
// shares in oscillator order. Returns where it stopped.
ORVANE_WIDE_TARGET int readBlendedWide (int i, int end, int count, const float* previous, const float* change, float length,
                                        const float* mixes, const float* const* phasesOf, const float* const* gainsLeft,
                                        const float* const* gainsRight, float* left, float* right) noexcept
{
    for (; i + 8 <= end; i += 8)
    {
        const v8f mix = load8 (mixes + i);
        const v8f mixOf[4] { __builtin_shufflevector (mix, mix, 0, 0, 0, 0, 4, 4, 4, 4),
                             __builtin_shufflevector (mix, mix, 1, 1, 1, 1, 5, 5, 5, 5),
                             __builtin_shufflevector (mix, mix, 2, 2, 2, 2, 6, 6, 6, 6),
                             __builtin_shufflevector (mix, mix, 3, 3, 3, 3, 7, 7, 7, 7) };
        v8f sumLeft = load8 (left + i), sumRight = load8 (right + i);
        int j = 0;

        for (; j + 2 <= count; j += 2)
        {
            const v8f x0 = blendedRead8 (previous, change, length, mixOf, phasesOf[j] + i);
            const v8f x1 = blendedRead8 (previous, change, length, mixOf, phasesOf[j + 1] + i);
            sumLeft = sumLeft + load8 (gainsLeft[j] + i) * x0;
            sumRight = sumRight + load8 (gainsRight[j] + i) * x0;
            sumLeft = sumLeft + load8 (gainsLeft[j + 1] + i) * x1;
            sumRight = sumRight + load8 (gainsRight[j + 1] + i) * x1;
        }

        if (j < count)
        {
            const v8f x = blendedRead8 (previous, change, length, mixOf, phasesOf[j] + i);
            sumLeft = sumLeft + load8 (gainsLeft[j] + i) * x;
            sumRight = sumRight + load8 (gainsRight[j] + i) * x;
        }

        store8 (left + i, sumLeft);
        store8 (right + i, sumRight);
    }

    return i;
}

// NoteVoice::foldGrain's scatter four bends at a time: their bins and weights side by side
// (the weight's 31 bits of fraction made a double by its mantissa, exact), then each bin added
// to one after the other, as two of the four may fall in the same bin. Returns where it stopped.
ORVANE_WIDE_TARGET int foldBendsWide (double* bins, const double* bends, int j, int last, uint64_t& z, uint64_t dz,
                                      uint64_t mask) noexcept
{
    typedef uint64_t v4u __attribute__ ((vector_size (32)));
    typedef double v4d __attribute__ ((vector_size (32)));
    constexpr uint64_t fractionField = 0x7fffffffull << 21, one = 0x3ff0000000000000ull;

    v4u at { z, z + dz, z + 2 * dz, z + 3 * dz };
    const uint64_t stride = 4 * dz;

    for (; j + 4 <= last + 1; j += 4)
    {
        v4d bend;
        std::memcpy (&bend, bends + j, sizeof (bend));
        const v4u whole = (at >> 48) & mask;
        const v4u fractionBits = ((at << 4) & fractionField) | one;
        v4d t;
        std::memcpy (&t, &fractionBits, sizeof (t));
        const v4d weighted = bend * (t - 1.0);
        at += stride;

        const v4d even = __builtin_shufflevector (bend, weighted, 0, 4, 2, 6);
        const v4d odd = __builtin_shufflevector (bend, weighted, 1, 5, 3, 7);
        const v2d pairs[4] { __builtin_shufflevector (even, even, 0, 1), __builtin_shufflevector (odd, odd, 0, 1),
                             __builtin_shufflevector (even, even, 2, 3), __builtin_shufflevector (odd, odd, 2, 3) };

        for (int k = 0; k < 4; ++k)
        {
            double* bin = bins + 2 * whole[k];
            v2d sum;
            std::memcpy (&sum, bin, sizeof (sum));
            sum += pairs[k];
            std::memcpy (bin, &sum, sizeof (sum));
        }
    }

    z = at[0];
    return j;
}
#endif
} // namespace

NoteVoice::NoteVoice()
{
    for (auto& table : tables)
        table.assign ((size_t) (tableGuardBefore + maxTableLength + tableGuardAfter), 0.0f);

    difference.assign ((size_t) (tableGuardBefore + maxTableLength + tableGuardAfter), 0.0f);
    scratch.assign ((size_t) maxTableLength, 0.0f);
    foldBins.assign ((size_t) (2 * maxTableLength), 0.0);

    pitchRamp.amount = 1.0f;
    pitchRamp.endValue = 0.0f;
    pitchRamp.glideTime = 0.1f;
    pitchRamp.ceiling = 2.0f;
    pitchRamp.additive = false;
    pitchRamp.tempoSync = true;

    vibratoFade.amount = 0.0f;
    vibratoFade.endValue = 1.0f;
    vibratoFade.geometric = true;
}

void NoteVoice::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = std::max (1, newBlockSize);

    expressionCoefficient = (float) (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
    fadeStep = (float) (1.0 / std::max (0.005 * sampleRate, 1.0));

    for (int k = 0; k < 2; ++k)
    {
        std::fill (tables[(size_t) k].begin(), tables[(size_t) k].end(), 0.0f);
        tableLength[(size_t) k] = minTableLength;
        tableEmpty[(size_t) k] = true;
    }

    phases.fill (0.0f);
    tableClock = 1.0f;
    differenceCurrent = false;

    ampEnvelope.sustainFadeTime = 8000.0f;
    ampEnvelope.prepare (sampleRate);
    pitchRamp.prepare (sampleRate);
    vibratoFade.amount = 0.0f;
    vibratoFade.endValue = 1.0f;
    vibratoFade.geometric = true;
    vibratoFade.prepare (sampleRate);

    for (auto* buffer : { &ampBuffer, &pitchEnvBuffer, &vibratoFadeBuffer, &pitchBuffer })
        buffer->allocate (sampleRate, blockSize);

    oscLeft.assign ((size_t) blockSize, 0.0f);
    oscRight.assign ((size_t) blockSize, 0.0f);
    mixBuffer.assign ((size_t) blockSize, 0.0f);
    phaseBuffer.assign ((size_t) (CarrierSource::maxUnison * blockSize), 0.0f);

    reset();
}

void NoteVoice::setTempo (double bpm) noexcept
{
    // Each recomputes with the factor only while its sync is on.
    ampEnvelope.setTempo (bpm);
    pitchRamp.setTempo (bpm);
    vibratoFade.setTempo (bpm);
}

void NoteVoice::reset() noexcept
{
    ampEnvelope.reset();
    pitchRamp.reset();
    vibratoFade.reset();
    sounding = false;
    fading = false;
    fadeGain = 1.0f;
    note = -1;
    phases.fill (0.0f);
}

void NoteVoice::startFade() noexcept
{
    fading = true;
    fadeGain = 1.0f;
}

bool NoteVoice::isReleasing() const noexcept
{
    const int state = ampEnvelope.state;
    return fading || state == AmpEnvelope::stateOff || state == AmpEnvelope::stateReleaseDuringDecay
           || state == AmpEnvelope::stateRelease;
}

float NoteVoice::startPitch() const noexcept
{
    return targetNote + tuning + fineTuning + pitchWheelRange * pitchWheel + smoothedBend;
}

void NoteVoice::start (int newNote, float velocity, float floor, const CarrierSource& carrier) noexcept
{
    if (fading)
        reset();

    const bool wasSounding = sounding;
    note = newNote;
    targetNote = (float) newNote;

    if (! wasSounding)
        glidedNote = targetNote;

    gate = velocity;
    sounding = true;
    ampEnvelope.gate (velocity, 0.0f);

    float amount = pitchEnvSensitivity * velocity + (1.0f - pitchEnvSensitivity);

    if (pitchAccumulator != nullptr)
    {
        amount += pitchAccumulator->value;
        pitchAccumulator->value = amount;
        const float h = pitchAccumulator->ceiling;

        if (amount > 1.0f)
            amount = h - (h - 1.0f) / amount;
        else if (amount < -1.0f)
            amount = -h - (h - 1.0f) / amount;
    }

    pitchRamp.start (amount, floor);
    vibratoFade.start (1.0f, 0.0f);

    if (wasSounding)
        return;

    for (auto& phase : phases)
        phase = randomFloat() * carrier.getStartPhaseSpread();

    lastPitch = startPitch();
    const int slot = carrier.getCurrentSlotIndex();
    buildPeriodTable (currentTable ^ 1, carrier.getSlot (slot ^ 1), carrier, lastPitch);
    buildPeriodTable (currentTable, carrier.getSlot (slot), carrier, lastPitch);
}

void NoteVoice::noteOff() noexcept
{
    gate = 0.0f;
    ampEnvelope.gate (0.0f, 0.0f);
}

//==============================================================================
void NoteVoice::buildPeriodTable (int k, const CarrierSource::GrainSlot& slot, const CarrierSource& carrier, float pitch) noexcept
{
    k &= 1;
    differenceCurrent = false;
    const double f0 = noteToHz (pitch);
    int length = minTableLength;

    if (f0 > 0.0)
    {
        // Two periods in whole samples, truncated (a fraction above a power of two must not
        // double the table); limited first so that a pitch far below hearing cannot overflow
        // the conversion.
        const auto wanted = (int) std::min (2.0 * sampleRate / f0, (double) maxTableLength);

        while (length < wanted && length < maxTableLength)
            length *= 2;
    }

    float* table = tableStart (k);
    std::fill_n (table, length, 0.0f); // readers never look past the length and its guards
    tableLength[(size_t) k] = length;
    tableEmpty[(size_t) k] = true;
    tableSumsKnown = false;

    // A pitch at or above Nyquist (or not a number) makes a silent table: it could not be
    // played anyway, and placing grains at such a step would take unbounded work.
    if (! slot.valid || ! (f0 > 0.0) || f0 >= 0.5 * sampleRate)
    {
        wrapGuards (table, length);
        return;
    }

    const double step = length * f0 / carrier.getLevelBaseRate();
    const auto amplitude = (float) std::min (16.0, std::sqrt (220.0 / f0));
    const float balance = carrier.getColourBalance();
    const auto second = (int) ((float) length * carrier.getColourPosition());
    bool placed = false;

    if (slot.single)
    {
        placed |= placeGrain (table, length, slot.first, 0, 2.0f - std::abs (balance), step, amplitude);
        placed |= placeGrain (table, length, slot.first, second, -balance, step, amplitude);
    }
    else
    {
        placed |= placeGrain (table, length, slot.first, 0, 1.0f, step, amplitude);
        placed |= placeGrain (table, length, slot.second, 0, 1.0f - std::abs (balance), step, amplitude);
        placed |= placeGrain (table, length, slot.second, second, -balance, step, amplitude);
    }

    tableEmpty[(size_t) k] = ! placed;

    if (placed)
        applyTone (table, length, carrier.getToneIntegration(), carrier.getToneDirectMix());

    tableSumsKnown = false;

    wrapGuards (table, length);
}

void NoteVoice::wrapGuards (float* table, int length) noexcept
{
    table[-1] = table[length - 1];

    for (int i = 0; i < tableGuardAfter; ++i)
        table[length + i] = table[i];
}

bool NoteVoice::placeGrain (float* table, int length, const CarrierSource::Grain& grain, int position,
                            float gain, double step, float amplitude) noexcept
{
    if (! grain.nonEmpty || gain == 0.0f)
        return false;

    const float scale = grain.gain * amplitude * gain;

    // Reading the grain at every table index costs (grain length + 1) x step: cheapest while
    // a grain sample spans few indices, unbounded for a short period of a long grain.
    if (step > foldAboveStep)
        foldGrain (table, length, grain, position, scale, step);
    else
    {
        sampleGrain (table, length, grain, position, scale, step);
        tableSumsKnown = false;
    }

    return true;
}

void NoteVoice::sampleGrain (float* table, int length, const CarrierSource::Grain& grain, int position,
                             float scale, double step) noexcept
{
    const float* samples = grain.getSamples();
    const double centre = grain.centreOffset;
    const int mask = length - 1;
    const double inverseStep = 1.0 / step;

    const auto first = (int64_t) std::ceil ((-1.0 - centre) * step + position);
    const auto last = (int64_t) std::floor (((double) grain.length - centre) * step + position);

    // Table index i reads the grain at x = (i - position) / step + centre, which lies in
    // [-1, length] over [first, last]. Read one sample further on, at x + 1 >= 0, from one
    // sample earlier, so that truncation is the floor; the zeros around the grain make both
    // ends read 0. Each x is worked out afresh, so no error builds up along the grain.
    const float* before = samples - 1;
    const double origin = (double) (first - position) * inverseStep + centre + 1.0;

    // The indices in runs that do not wrap around the table.
    for (int64_t i = first; i <= last;)
    {
        const int64_t runEnd = std::min (last, i | (int64_t) mask);
        float* out = table + (i & mask);
        const auto count = (int) (runEnd - i + 1);
        const auto offset = (double) (i - first);

        int k = 0;

#if ORVANE_FLOAT_LANES
        for (; k + 4 <= count; k += 4)
        {
            const double at = offset + k;
            const v2d xa = origin + v2d { at, at + 1.0 } * inverseStep;
            const v2d xb = origin + v2d { at + 2.0, at + 3.0 } * inverseStep;
            const v2i ja = __builtin_convertvector (xa, v2i), jb = __builtin_convertvector (xb, v2i);
            const v2d ta = xa - __builtin_convertvector (ja, v2d), tb = xb - __builtin_convertvector (jb, v2d);
            const v4f t { (float) ta[0], (float) ta[1], (float) tb[0], (float) tb[1] };

            // The two neighbours of each lane in one piece, then sorted into a and b.
            const v4f pairs01 = __builtin_shufflevector (load2 (before + ja[0]), load2 (before + ja[1]), 0, 1, 2, 3);
            const v4f pairs23 = __builtin_shufflevector (load2 (before + jb[0]), load2 (before + jb[1]), 0, 1, 2, 3);
            const v4f a = __builtin_shufflevector (pairs01, pairs23, 0, 2, 4, 6);
            const v4f b = __builtin_shufflevector (pairs01, pairs23, 1, 3, 5, 7);
            store4 (out + k, load4 (out + k) + scale * (a + t * (b - a)));
        }
#endif

        for (; k < count; ++k)
        {
            const double x = origin + (offset + k) * inverseStep;
            const int j = (int) x; // x > -1e-9: truncation is the floor, or 0 for a rounding below 0
            const auto t = (float) (x - (double) j);
            out[k] += scale * (before[j] + t * (before[j + 1] - before[j]));
        }

        i = runEnd + 1;
    }
}

// The grain read by linear interpolation is a straight line between its samples, bent at each
// sample by its second difference. Those bends are folded into one period, and the table is
// their running sum taken twice: the slope comes back to where it started after a period, and
// one table value read the way sampleGrain reads it fixes the level. The same signal for
// (grain length + table length) work, however many periods the grain spans.
void NoteVoice::foldGrain (float* table, int length, const CarrierSource::Grain& grain, int position,
                           float scale, double step) noexcept
{
    const float* samples = grain.getSamples(); // zeros around: samples[-2] to samples[count + 1]
    const int count = grain.length;
    const double centre = grain.centreOffset;
    const int mask = length - 1;
    const double n = (double) length, inverseN = 1.0 / n, inverseStep = 1.0 / step;

    // Positions in table indices, fixed point with 48 fractional bits: moving on by the step is
    // exact from one sample to the next, and the whole part wraps modulo 2^16, a multiple of
    // every table length. Sample -1 (the first bend) lands at `first`.
    constexpr int fractionBits = 48;
    constexpr double unit = 281474976710656.0, fractionUnit = 1.0 / 2147483648.0; // 2^48, 2^-31
    const double first = (double) position - (centre + 1.0) * step;
    uint64_t z = (uint64_t) std::llround ((first - n * std::floor (first * inverseN)) * unit);
    const auto dz = (uint64_t) std::llround ((step - n * std::floor (step * inverseN)) * unit);

    // Bin b holds the bends that fall in [b, b + 1) and their sum weighted by how far in they
    // fall: a bend c at b + t bends the table by c (1 - t) at b and by c t at b + 1.
    double* bins = foldBins.data();
    std::fill_n (bins, 2 * length, 0.0);
    const double* bends = grain.getBends() + 1; // bends[j]: where sample j bends, j from -1 to count
    int j = -1;

#if ORVANE_WIDE_LANES
    if (wide_lanes::enabled())
        j = foldBendsWide (bins, bends, j, count, z, dz, (uint64_t) mask);
#endif

#if ORVANE_FLOAT_LANES
    // Two samples at a time; the bins are still added to one after the other, as two of them
    // may fall in the same bin.
    typedef uint64_t v2u __attribute__ ((vector_size (16)));
    v2u at { z, z + dz };
    const v2u stride { 2 * dz, 2 * dz };

    for (; j + 2 <= count + 1; j += 2)
    {
        v2d bend;
        std::memcpy (&bend, bends + j, sizeof (bend));
        const v2u whole = (at >> fractionBits) & (uint64_t) mask;
        const v2i fraction = __builtin_convertvector ((at >> (fractionBits - 31)) & 0x7fffffffu, v2i);
        const v2d weighted = bend * (__builtin_convertvector (fraction, v2d) * fractionUnit);
        at += stride;

        double* bin0 = bins + 2 * whole[0];
        double* bin1 = bins + 2 * whole[1];
        v2d sum;
        std::memcpy (&sum, bin0, sizeof (sum));
        sum += __builtin_shufflevector (bend, weighted, 0, 2);
        std::memcpy (bin0, &sum, sizeof (sum));
        std::memcpy (&sum, bin1, sizeof (sum));
        sum += __builtin_shufflevector (bend, weighted, 1, 3);
        std::memcpy (bin1, &sum, sizeof (sum));
    }

    z = at[0];
#endif

    for (; j <= count; ++j)
    {
        const double bend = bends[j];
        const auto bin = (int) (z >> fractionBits) & mask;
        const double t = (double) (int) ((z >> (fractionBits - 31)) & 0x7fffffffu) * fractionUnit;
        bins[2 * bin] += bend;
        bins[2 * bin + 1] += bend * t;
        z += dz;
    }

    // The slope over [i, i + 1) less the slope over [0, 1) (a running sum of the bends, kept
    // in bins[2 i]), and their total: the slope over a whole period adds up to nothing.
    // Running sums four indices at a time, so that only one addition in four waits on the one
    // before.
    double slope = 0.0, total = 0.0;
    int i = 1;

    for (; i + 4 <= length; i += 4)
    {
        double d[4];

        for (int k = 0; k < 4; ++k)
            d[k] = bins[2 * (i + k)] - bins[2 * (i + k) + 1] + bins[2 * (i + k) - 1];

        const double a = d[0], b = a + d[1], c = b + d[2], e = c + d[3];
        bins[2 * i] = slope + a;
        bins[2 * i + 2] = slope + b;
        bins[2 * i + 4] = slope + c;
        bins[2 * i + 6] = slope + e;
        total += (4.0 * slope + ((a + b) + (c + e)));
        slope += e;
    }

    for (; i < length; ++i)
    {
        slope += bins[2 * i] - bins[2 * i + 1] + bins[2 * i - 1];
        bins[2 * i] = slope;
        total += slope;
    }

    bins[0] = 0.0;
    const double firstSlope = -total * inverseN;

    // The value at index 0: every period's reading of the grain there.
    const auto firstPeriod = (int64_t) std::ceil (((-1.0 - centre) * step + position) * inverseN);
    const auto lastPeriod = (int64_t) std::floor ((((double) count - centre) * step + position) * inverseN);
    const float* previous = samples - 1;
    double value = 0.0;

    for (int64_t q = firstPeriod; q <= lastPeriod; ++q)
    {
        const double x = ((double) q * n - position) * inverseStep + centre + 1.0;

        if (x <= 0.0 || x >= (double) count + 1.0)
            continue;

        const auto k = (int) x;
        const double t = x - (double) k;
        value += (double) previous[k] + t * ((double) previous[k + 1] - (double) previous[k]);
    }

    // Index i holds the value at 0 plus the slopes before it: i times the first slope and the
    // running sum of the differences, which needs no value before it. The sum and the sum of
    // squares of what the table then holds come in the same pass, in sumAndEnergy's lanes and
    // order, for the tone stage after the last grain.
    const double slopeScale = (double) scale / step;
    const double start = value * (double) scale;
    double before = 0.0; // the differences of the indices before i
    i = 0;

    TableSums sums;

#if ORVANE_FLOAT_LANES
    for (; i + 4 <= length; i += 4)
    {
        const double a = bins[2 * i], b = a + bins[2 * i + 2], c = b + bins[2 * i + 4];
        const auto x = (double) i;
        const v2d y01 = start + (v2d { x, x + 1.0 } * firstSlope + v2d { before, before + a }) * slopeScale;
        const v2d y23 = start + (v2d { x + 2.0, x + 3.0 } * firstSlope + v2d { before + b, before + c }) * slopeScale;
        const v4f y = __builtin_shufflevector (__builtin_convertvector (y01, v2f), __builtin_convertvector (y23, v2f), 0, 1, 2, 3);
        const v4f sum = load4 (table + i) + y;
        store4 (table + i, sum);
        before += c + bins[2 * i + 6];
        sums.addFour (sum[0], sum[1], sum[2], sum[3]);
    }
#else
    for (; i + 4 <= length; i += 4)
    {
        const double a = bins[2 * i], b = a + bins[2 * i + 2], c = b + bins[2 * i + 4];
        const auto x = (double) i;
        table[i] += (float) (start + (x * firstSlope + before) * slopeScale);
        table[i + 1] += (float) (start + ((x + 1.0) * firstSlope + (before + a)) * slopeScale);
        table[i + 2] += (float) (start + ((x + 2.0) * firstSlope + (before + b)) * slopeScale);
        table[i + 3] += (float) (start + ((x + 3.0) * firstSlope + (before + c)) * slopeScale);
        before += c + bins[2 * i + 6];
        sums.addFour (table[i], table[i + 1], table[i + 2], table[i + 3]);
    }
#endif

    for (; i < length; ++i)
    {
        table[i] += (float) (start + ((double) i * firstSlope + before) * slopeScale);
        before += bins[2 * i];
        sums.addOne (table[i]);
    }

    tableSum = sums.sum();
    tableEnergy = sums.energy();
    tableSumsKnown = true;
}

void NoteVoice::applyTone (float* table, int length, float integration, float directMix) noexcept
{
    const float count = 2.0f * integration;

    if (! (count > 0.0f))
        return;

    // The same steps as integrating, normalising and blending one after the other, fused so
    // that each pass over the table does as much as it can: a table is rebuilt 80 times a
    // second for every sounding voice.
    const auto n = (double) length;
    float* copy = scratch.data();
    double sum = tableSum, e0 = tableEnergy;

    if (! tableSumsKnown)
        sumAndEnergy (table, length, sum, e0);

    // Integrates with the given input mean; returns the sum and energy of what it wrote.
    // The running sum four indices at a time (one addition in four waits on the one before),
    // with the sums of what it writes taken in the same four lanes as sumAndEnergy.
    auto integrateWith = [table, length, directMix] (double mean, double& outSum, double& outEnergy)
    {
        const double step = twoPi / length;
        double running = 0.0;
        int i = 0;

#if ORVANE_FLOAT_LANES
        v2d s01 {}, s23 {}, e01 {}, e23 {};

        for (; i + 4 <= length; i += 4)
        {
            const v2d c01 = v2d { table[i], table[i + 1] } - mean, c23 = v2d { table[i + 2], table[i + 3] } - mean;
            const v2d q01 = c01 * step, q23 = c23 * step;
            const double a = q01[0], b = a + q01[1], d = b + q23[0], f = d + q23[1];
            const v2d r01 = running + v2d { a, b }, r23 = running + v2d { d, f };
            running = r23[1];

            const v2f y01 = __builtin_convertvector (c01 * directMix + r01, v2f);
            const v2f y23 = __builtin_convertvector (c23 * directMix + r23, v2f);
            std::memcpy (table + i, &y01, sizeof (y01));
            std::memcpy (table + i + 2, &y23, sizeof (y23));

            const v2d w01 = __builtin_convertvector (y01, v2d), w23 = __builtin_convertvector (y23, v2d);
            s01 += w01;
            s23 += w23;
            e01 += w01 * w01;
            e23 += w23 * w23;
        }

        double s[4] { s01[0], s01[1], s23[0], s23[1] }, e[4] { e01[0], e01[1], e23[0], e23[1] };
#else
        double s[4] {}, e[4] {};

        for (; i + 4 <= length; i += 4)
        {
            double c[4], y[4];

            for (int k = 0; k < 4; ++k)
                c[k] = (double) table[i + k] - mean;

            const double a = c[0] * step, b = a + c[1] * step, d = b + c[2] * step, f = d + c[3] * step;
            const double r[4] { running + a, running + b, running + d, running + f };
            running = r[3];

            for (int k = 0; k < 4; ++k)
            {
                table[i + k] = (float) (c[k] * directMix + r[k]);
                y[k] = table[i + k];
                s[k] += y[k];
                e[k] += y[k] * y[k];
            }
        }
#endif

        for (; i < length; ++i)
        {
            const double centred = table[i] - mean;
            running += centred * step;
            table[i] = (float) (centred * directMix + running);
            s[0] += table[i];
            e[0] += (double) table[i] * table[i];
        }

        outSum = (s[0] + s[1]) + (s[2] + s[3]);
        outEnergy = (e[0] + e[1]) + (e[2] + e[3]);
    };

    // The gain that brings a table of this sum and energy, once its mean is removed, to e0.
    auto gainTo = [n] (double target, double s, double e)
    {
        const double energy = e - s * s / n;
        return energy > 1e-30 ? (float) std::min (64.0, std::sqrt (target / energy)) : 1.0f;
    };

    auto scaleTo = [table, length] (double target, double energy)
    {
        if (energy > 1e-30)
        {
            const auto gain = (float) std::min (64.0, std::sqrt (target / energy));

            for (int i = 0; i < length; ++i)
                table[i] *= gain;
        }
    };

    double ySum = 0.0, yEnergy = 0.0;

    if (count < 1.0f)
    {
        std::copy_n (table, length, copy);
        integrateWith (sum / n, ySum, yEnergy);

        const float mean = (float) (ySum / n), gain = gainTo (e0, ySum, yEnergy);
        double unused = 0.0, energy = 0.0;
        writeWithSums (
            table, length, [table, copy, count, mean, gain] (int i) { return (1.0f - count) * copy[i] + count * ((table[i] - mean) * gain); },
            unused, energy);
        scaleTo (e0, energy);
        return;
    }

    integrateWith (sum / n, ySum, yEnergy);
    float mean = (float) (ySum / n), gain = gainTo (e0, ySum, yEnergy);

    if (count > 1.0f)
    {
        double centredSum = 0.0, unused = 0.0;
        writeWithSums (
            table, length, [table, copy, mean, gain] (int i) { return copy[i] = (table[i] - mean) * gain; }, centredSum, unused);

        integrateWith (centredSum / n, ySum, yEnergy);
        mean = (float) (ySum / n);
        gain = gainTo (e0, ySum, yEnergy);

        if (count < 2.0f)
        {
            double blendedSum = 0.0, energy = 0.0;
            writeWithSums (
                table, length,
                [table, copy, count, mean, gain] (int i) { return (2.0f - count) * copy[i] + (count - 1.0f) * ((table[i] - mean) * gain); },
                blendedSum, energy);
            scaleTo (e0, energy);
            return;
        }
    }

    for (int i = 0; i < length; ++i)
        table[i] = (table[i] - mean) * gain;
}

//==============================================================================
void NoteVoice::computePitch (int start, int end, const float* vibrato, float modWheel) noexcept
{
    pitchRamp.render (pitchEnvBuffer, start, end);
    vibratoFade.render (vibratoFadeBuffer, start, end);

    const float* ramp = pitchEnvBuffer.getChannel (0);
    const float* fade = vibratoFadeBuffer.getChannel (0);
    float* pitch = pitchBuffer.getChannel (0);

    const float glide = glideTime > 0.00001f ? (float) (1.0 - std::exp (-5.0 / (sampleRate * glideTime))) : 1.0f;
    const float wheelBend = pitchWheelRange * pitchWheel;
    const bool pressureVibrato = aftertouchToVibrato > 0.0f;

    if (! pressureVibrato)
        smoothedPressure = pressure;

    // Once glide, bend and pressure have settled, their updates change nothing: the same sums
    // in the same order, without the per-sample smoothing (and without the vibrato when
    // nothing asks for any).
    if (glidedNote == targetNote && smoothedBend == bendTarget && smoothedPressure == pressure)
    {
        const float held = glidedNote + tuning + fineTuning + wheelBend + smoothedBend;
        float depth = 0.0f;

        if (vibrato != nullptr)
            depth = pressureVibrato ? std::min (smoothedPressure * aftertouchToVibrato + modWheel, 1.0f) * modWheelVibratoDepth
                                    : modWheel * modWheelVibratoDepth;

        if (vibrato != nullptr && (vibratoDepth != 0.0f || depth != 0.0f))
        {
            for (int i = start; i < end; ++i)
                pitch[i] = held + ramp[i] * pitchEnvDepth + (fade[i] * vibratoDepth + depth) * vibrato[i];
        }
        else if (pitchEnvDepth != 0.0f)
        {
            for (int i = start; i < end; ++i)
                pitch[i] = held + ramp[i] * pitchEnvDepth;
        }
        else
        {
            std::fill (pitch + start, pitch + end, held);
        }

        lastPitch = pitch[end - 1];
        return;
    }

    for (int i = start; i < end; ++i)
    {
        glidedNote += (targetNote - glidedNote) * glide;
        smoothedBend += (bendTarget - smoothedBend) * expressionCoefficient;
        const float base = glidedNote + tuning + fineTuning + wheelBend + smoothedBend + ramp[i] * pitchEnvDepth;
        float value = base;

        if (vibrato != nullptr)
        {
            float depth;

            if (pressureVibrato)
            {
                smoothedPressure += (pressure - smoothedPressure) * expressionCoefficient;
                depth = std::min (smoothedPressure * aftertouchToVibrato + modWheel, 1.0f) * modWheelVibratoDepth;
            }
            else
            {
                depth = modWheel * modWheelVibratoDepth;
            }

            value += (fade[i] * vibratoDepth + depth) * vibrato[i];
        }
        else if (pressureVibrato)
        {
            smoothedPressure += (pressure - smoothedPressure) * expressionCoefficient;
        }

        pitch[i] = value;
    }

    lastPitch = pitch[end - 1];
}

template <int count>
void NoteVoice::runPhases (int start, int end, const float* const* detune, float clockStep) noexcept
{
    const float* pitch = pitchBuffer.getChannel (0);
    const auto inverseRate = (float) (1.0 / sampleRate);
    float* mixes = mixBuffer.data();
    const float clock = tableClock;
    float phase[(size_t) count];
    // Local copies: the stores below could otherwise be taken to change them.
    const float* steps[(size_t) count];
    float* phaseOut[(size_t) count];

    for (int j = 0; j < count; ++j)
    {
        phase[j] = phases[(size_t) j];
        steps[j] = detune[j];
        phaseOut[j] = phaseBuffer.data() + (size_t) (j * blockSize);
    }

    // From the clock at the start rather than summed step by step: a voice renders up to a
    // whole tick in one piece, over which a running sum would drift.
    for (int i = start; i < end; ++i)
        mixes[i] = std::min (1.0f, clock + (float) (i - start) * clockStep);

    // The pitch rarely changes from one sample to the next: the exponential is taken only
    // when it does.
    float cachedPitch = std::numeric_limits<float>::quiet_NaN();
    float increment = 0.0f;

    auto incrementAt = [&] (int i) noexcept
    {
        if (pitch[i] != cachedPitch)
        {
            cachedPitch = pitch[i];
            increment = 440.0f * std::exp2 ((cachedPitch - 69.0f) * (1.0f / 12.0f)) * inverseRate;
        }

        return increment;
    };

    int i = start;

#if ORVANE_FLOAT_LANES
    // Up to four oscillators side by side in the lanes of one vector, four samples at a time:
    // the steps come in and the phases go out as one row per oscillator, turned around in
    // registers. Each lane does what advance does to its oscillator, to the bit; a lane that
    // leaves [0, 2) takes advance itself.
    // One or two oscillators run quicker on their own.
    constexpr int groups = (count + 3) / 4;
    v4f lanePhase[(size_t) groups];

    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < 4; ++k)
            lanePhase[g][k] = 4 * g + k < count ? phase[4 * g + k] : 0.0f;

    for (; count >= 3 && i + 4 <= end; i += 4)
    {
        for (int g = 0; g < groups; ++g)
        {
            v4f rows[4];

            for (int k = 0; k < 4; ++k)
                rows[k] = 4 * g + k < count ? load4 (steps[4 * g + k] + i) : v4f {};

            transpose4 (rows[0], rows[1], rows[2], rows[3]); // rows[s]: sample i + s of each oscillator

            for (int s = 0; s < 4; ++s)
            {
                const v4f x = lanePhase[g] + incrementAt (i + s) * rows[s];
                v4i bits;
                std::memcpy (&bits, &x, sizeof (bits));

                // Most samples wrap no lane: the phases then run on without a choice in their
                // way. A lane at 1 or more (or negative, or not a number) takes the wrap.
                rows[s] = anyLane ((bits ^ (int) 0x80000000u) > (int) (0x3f7fffffu ^ 0x80000000u)) ? advanceLanes (x) : x;
                lanePhase[g] = rows[s];
            }

            transpose4 (rows[0], rows[1], rows[2], rows[3]); // back to one row per oscillator

            for (int k = 0; k < 4 && 4 * g + k < count; ++k)
                store4 (phaseOut[4 * g + k] + i, rows[k]);
        }
    }

    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < 4 && 4 * g + k < count; ++k)
            phase[4 * g + k] = lanePhase[g][k];
#endif

    // The phases wait on the sample before; the oscillators side by side fill that wait.
    for (; i < end; ++i)
    {
        if (pitch[i] != cachedPitch)
        {
            cachedPitch = pitch[i];
            increment = 440.0f * std::exp2 ((cachedPitch - 69.0f) * (1.0f / 12.0f)) * inverseRate;
        }

        for (int j = 0; j < count; ++j)
        {
            phase[j] = advance (phase[j] + increment * steps[j][i]);
            phaseOut[j][i] = phase[j];
        }
    }

    for (int j = 0; j < count; ++j)
        phases[(size_t) j] = phase[j];
}

void NoteVoice::renderOscillator (int start, int end, const CarrierSource& carrier) noexcept
{
    float* left = oscLeft.data();
    float* right = oscRight.data();
    std::fill (left + start, left + end, 0.0f);
    std::fill (right + start, right + end, 0.0f);

    if (tableEmpty[0] && tableEmpty[1])
        return;

    const int n = carrier.getUnisonCount();
    const float* detune[CarrierSource::maxUnison];

    for (int j = 0; j < n; ++j)
        detune[j] = carrier.getUnisonDetune (j);

    // First the phases of every oscillator and the cross-fade weight of every sample, in the
    // same running sums as a sample-by-sample loop; then the table reads. A fixed oscillator
    // count keeps every running phase in a register.
    const float clockStep = carrier.getClockStep();

    switch (n)
    {
        case 1:  runPhases<1> (start, end, detune, clockStep); break;
        case 2:  runPhases<2> (start, end, detune, clockStep); break;
        case 3:  runPhases<3> (start, end, detune, clockStep); break;
        case 4:  runPhases<4> (start, end, detune, clockStep); break;
        case 5:  runPhases<5> (start, end, detune, clockStep); break;
        case 6:  runPhases<6> (start, end, detune, clockStep); break;
        case 7:  runPhases<7> (start, end, detune, clockStep); break;
        default: runPhases<8> (start, end, detune, clockStep); break;
    }

    if (tableLength[0] == tableLength[1])
    {
        readBlended (start, end, n, carrier);
    }
    else
    {
        for (int j = 0; j < n; ++j)
            readEach (start, end, j, carrier.getUnisonLeftGain (j), carrier.getUnisonRightGain (j));
    }
}

void NoteVoice::readBlended (int start, int end, int count, const CarrierSource& carrier) noexcept
{
    // Both tables of one length, four samples at a time, every oscillator in turn before the
    // next four (each sample's output gets the oscillators' shares in the same order as one
    // oscillator after another). Catmull-Rom is linear in its four points, so the cross-fade
    // blends the points of both tables and interpolates once.
    const float* previous = tableStart (currentTable ^ 1);
    const int mask = tableLength[(size_t) currentTable] - 1;
    const auto length = (float) tableLength[(size_t) currentTable];
    float* change = difference.data() + tableGuardBefore;

    if (! differenceCurrent)
    {
        const float* current = tableStart (currentTable);

        for (int k = -tableGuardBefore; k < mask + 1 + tableGuardAfter; ++k)
            change[k] = current[k] - previous[k];

        differenceCurrent = true;
    }

    const float* mixes = mixBuffer.data();
    float* left = oscLeft.data();
    float* right = oscRight.data();
    const float* phasesOf[CarrierSource::maxUnison];
    const float* gainsLeft[CarrierSource::maxUnison];
    const float* gainsRight[CarrierSource::maxUnison];

    for (int j = 0; j < count; ++j)
    {
        phasesOf[j] = phaseBuffer.data() + (size_t) (j * blockSize);
        gainsLeft[j] = carrier.getUnisonLeftGain (j);
        gainsRight[j] = carrier.getUnisonRightGain (j);
    }

    int i = start;

#if ORVANE_WIDE_LANES
    if (wide_lanes::enabled())
        i = readBlendedWide (i, end, count, previous, change, length, mixes, phasesOf, gainsLeft, gainsRight, left, right);
#endif

#if ORVANE_FLOAT_LANES
    for (; i + 4 <= end; i += 4)
    {
        const v4f mix = load4 (mixes + i);
        // Each sample's weight spread over a vector once, for every oscillator.
        const v4f mixOf[4] { __builtin_shufflevector (mix, mix, 0, 0, 0, 0), __builtin_shufflevector (mix, mix, 1, 1, 1, 1),
                             __builtin_shufflevector (mix, mix, 2, 2, 2, 2), __builtin_shufflevector (mix, mix, 3, 3, 3, 3) };
        v4f sumLeft = load4 (left + i), sumRight = load4 (right + i);

        for (int j = 0; j < count; ++j)
        {
            const v4f position = length * load4 (phasesOf[j] + i);
            const v4i k = __builtin_convertvector (position, v4i); // phases >= 0: truncation is floor
            const v4f t = position - __builtin_convertvector (k, v4f);

            // The four points of each sample, k - 1 to k + 2, in one piece from each table (the
            // guards stand in for the wrap), blended, then turned into one vector per point.
            auto points = [previous, change, &k, &mixOf] (int lane)
            {
                return load4 (previous + k[lane] - 1) + mixOf[lane] * load4 (change + k[lane] - 1);
            };

            const v4f p0 = points (0), p1 = points (1), p2 = points (2), p3 = points (3);
            const v4f low01 = __builtin_shufflevector (p0, p1, 0, 4, 1, 5), high01 = __builtin_shufflevector (p0, p1, 2, 6, 3, 7);
            const v4f low23 = __builtin_shufflevector (p2, p3, 0, 4, 1, 5), high23 = __builtin_shufflevector (p2, p3, 2, 6, 3, 7);
            const v4f y0 = __builtin_shufflevector (low01, low23, 0, 1, 4, 5);
            const v4f y1 = __builtin_shufflevector (low01, low23, 2, 3, 6, 7);
            const v4f y2 = __builtin_shufflevector (high01, high23, 0, 1, 4, 5);
            const v4f y3 = __builtin_shufflevector (high01, high23, 2, 3, 6, 7);
            const v4f x = catmullRom4 (t, y0, y1, y2, y3);

            sumLeft = sumLeft + load4 (gainsLeft[j] + i) * x;
            sumRight = sumRight + load4 (gainsRight[j] + i) * x;
        }

        store4 (left + i, sumLeft);
        store4 (right + i, sumRight);
    }
#endif

    for (int j = 0; j < count; ++j)
    {
        const float* phaseOf = phasesOf[j];

        for (int r = i; r < end; ++r)
        {
            const float position = length * phaseOf[r];
            const auto k = (int) position;
            const float t = position - (float) k;
            const int k0 = (k - 1) & mask, k1 = k & mask, k2 = (k + 1) & mask, k3 = (k + 2) & mask;
            const float mix = mixes[r];
            const float y0 = previous[k0] + mix * change[k0];
            const float y1 = previous[k1] + mix * change[k1];
            const float y2 = previous[k2] + mix * change[k2];
            const float y3 = previous[k3] + mix * change[k3];
            const float x = catmullRom (t, y0, y1, y2, y3);

            left[r] += gainsLeft[j][r] * x;
            right[r] += gainsRight[j][r] * x;
        }
    }
}

void NoteVoice::readEach (int start, int end, int oscillator, const float* gainLeft, const float* gainRight) noexcept
{
    // Tables of two lengths (the pitch crossed a length between two rebuilds): each is read at
    // its own length, and the two reads are cross-faded.
    const float* previous = tableStart (currentTable ^ 1);
    const float* current = tableStart (currentTable);
    const int previousLength = tableLength[(size_t) (currentTable ^ 1)];
    const int currentLength = tableLength[(size_t) currentTable];
    const float* mixes = mixBuffer.data();
    const float* phaseOf = phaseBuffer.data() + (size_t) (oscillator * blockSize);
    float* left = oscLeft.data();
    float* right = oscRight.data();

    for (int i = start; i < end; ++i)
    {
        const float mix = mixes[i];
        const float a = readTable (previous, previousLength - 1, (float) previousLength * phaseOf[i]);
        const float b = readTable (current, currentLength - 1, (float) currentLength * phaseOf[i]);
        const float x = a * (1.0f - mix) + b * mix;

        left[i] += gainLeft[i] * x;
        right[i] += gainRight[i] * x;
    }
}

void NoteVoice::render (int start, int end, const CarrierSource& carrier, float* mixLeft, float* mixRight,
                        const float* vibrato, float modWheel) noexcept
{
    start = std::max (start, 0);
    end = std::min (end, blockSize);

    if (! sounding || end <= start || pitchBuffer.getChannel (0) == nullptr)
        return;

    computePitch (start, end, vibrato, modWheel);
    renderOscillator (start, end, carrier);

    ampEnvelope.sustainTarget = aftertouchToSustain * pressure;
    ampEnvelope.render (ampBuffer, start, end);
    const float* envelope = ampBuffer.getChannel (0);

    if (fading)
    {
        for (int i = start; i < end; ++i)
        {
            fadeGain = fadeGain - fadeStep;
            // Snap the rounding left after 1 / step subtractions.
            fadeGain = fadeGain > 0.001f * fadeStep ? fadeGain : 0.0f;
            const float gain = fadeGain * envelope[i];
            mixLeft[i] += gain * oscLeft[(size_t) i];
            mixRight[i] += gain * oscRight[(size_t) i];
        }

        if (fadeGain <= 0.0f)
            reset();

        return;
    }

    for (int i = start; i < end; ++i)
    {
        mixLeft[i] += envelope[i] * oscLeft[(size_t) i];
        mixRight[i] += envelope[i] * oscRight[(size_t) i];
    }

    const int state = ampEnvelope.state;
    const bool released = state == AmpEnvelope::stateRelease || state == AmpEnvelope::stateReleaseDuringDecay;

    if (state == AmpEnvelope::stateOff)
    {
        sounding = false;
    }
    else if (released && ampEnvelope.level < releaseFloor)
    {
        // A multiplied-down release takes minutes to reach exactly 0; -100 dB is silence.
        ampEnvelope.reset();
        sounding = false;
    }
}
