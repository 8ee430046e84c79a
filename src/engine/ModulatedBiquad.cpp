/*
 * Implements the table-driven state-variable filter. prepare rebuilds the tan table only when the
 * rate differs from the one it was built for. process picks a template instance for the filter
 * type; each sample interpolates its gain from the table and updates two integrator states per
 * channel. The states persist in `state` between calls, so spans must arrive in sample order.
 * reset, settleBelow, and a span that ends with a non-finite state are what clear them.
 */
#include "ModulatedBiquad.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
// This cap decides whether 20 kHz can be reached. At 44.1 kHz the cap is 21609 Hz, so 20 kHz
// passes. At 32 kHz it is 15680 Hz, so the top of the range flattens there.
constexpr double maxDesignFraction = 0.49;
}

float cutoffHzFromPosition (float position) noexcept
{
    // Position 0 gives 20 Hz and position 1 gives 20000 Hz. Position 0.5 gives 20 + 19980 *
    // 0.41421, about 8296 Hz.
    return 20.0f + 19980.0f * (std::exp2 (position) - 1.0f);
}

float cutoffPositionFromHz (float hz) noexcept
{
    // Clamping before the logarithm sends every hz at or below 20 to position 0 and every hz at or
    // above 20000 to position 1.
    const float r = std::fmin (std::fmax ((hz - 20.0f) / 19980.0f, 0.0f), 1.0f);
    return std::log2 (r + 1.0f);
}

double ModulatedBiquad::designFrequency (double position, double rate) noexcept
{
    const double hz = 20.0 + 19980.0 * (std::exp2 (position) - 1.0);
    return std::min (hz, maxDesignFraction * rate);
}

ModulatedBiquad::ModulatedBiquad()
{
    buildTable();
}

void ModulatedBiquad::prepare (double newSampleRate, int newBlockSize)
{
    // A non-positive rate falls back to 44100, so the table never divides by zero.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = newBlockSize;

    // The constructor already built the table for 44100, so preparing at that rate skips the
    // rebuild.
    if (tableSampleRate != sampleRate)
        buildTable();

    reset();
}

void ModulatedBiquad::buildTable()
{
    table.resize ((size_t) tableSize);

    for (int i = 0; i < tableSize; ++i)
    {
        // Dividing by tableSize - 1 puts entry 0 exactly at position 0 and the last entry exactly
        // at position 1.
        const double position = (double) i / (double) (tableSize - 1);
        const double w = twoPi * designFrequency (position, sampleRate) / sampleRate;
        // w is in radians per sample. At 44100 and position 0, w = 2π * 20 / 44100 ≈ 0.00285, so g
        // ≈ 0.001425.
        table[(size_t) i] = (float) std::tan (0.5 * w);
    }

    tableSampleRate = sampleRate;
}

void ModulatedBiquad::reset() noexcept
{
    for (auto& channel : state)
        channel[0] = channel[1] = 0.0f;
}

bool ModulatedBiquad::isAtRest() const noexcept
{
    return state[0][0] == 0.0f && state[0][1] == 0.0f && state[1][0] == 0.0f && state[1][1] == 0.0f;
}

void ModulatedBiquad::settleBelow (float limit) noexcept
{
    for (const auto& channel : state)
        for (const float s : channel)
            if (! (std::abs (s) < limit))
                return;

    reset();
}

void ModulatedBiquad::setResonance (float r) noexcept
{
    // r = 0.5 gives 0.7071 * sqrt(28.284544) ≈ 3.76, halfway between the ends on a logarithmic
    // scale.
    q = 0.7071f * std::pow (28.284544f, r);
}

void ModulatedBiquad::process (float* left, float* right, const float* cutoffs, int start, int end) noexcept
{
    float* channels[2] = { left, right };
    process (channels, cutoffs, start, end);
}

void ModulatedBiquad::process (float* const* channels, const float* cutoffs, int start, int end) noexcept
{
    if (channels == nullptr || cutoffs == nullptr || end <= start || table.empty())
        return;

    float* left = channels[0];
    // When both pointers name the same buffer, it is filtered once through the left state rather
    // than twice in a row.
    float* right = channels[1] == left ? nullptr : channels[1];

    switch (type)
    {
        case highPass: processSpan<highPass> (left, right, cutoffs, start, end); break;
        case bandPass: processSpan<bandPass> (left, right, cutoffs, start, end); break;
        default:       processSpan<lowPass> (left, right, cutoffs, start, end); break;
    }
}

template <int filterType>
void ModulatedBiquad::processSpan (float* left, float* right, const float* cutoffs, int start, int end) noexcept
{
    // k is 1 / q, the damping. Flooring q at 0.01 keeps k finite for a zero or negative q, at most
    // 100.
    const float k = 1.0f / std::max (q, 0.01f);
    const float* gains = table.data();

    float l1 = state[0][0], l2 = state[0][1];
    float r1 = state[1][0], r2 = state[1][1];

    // v1 is the band-pass output and v2 the low-pass output. The high-pass output is what remains
    // of the input after both are taken away with damping k.
    auto tick = [=] (float in, float& s1, float& s2, float a1, float a2, float a3) noexcept
    {
        const float v3 = in - s2;
        const float v1 = a1 * s1 + a2 * v3;
        const float v2 = s2 + a2 * s1 + a3 * v3;
        // Trapezoidal integrator update: each state becomes twice the new output minus the old
        // state.
        s1 = 2.0f * v1 - s1;
        s2 = 2.0f * v2 - s2;

        if constexpr (filterType == highPass)
            return in - k * v1 - v2;
        else if constexpr (filterType == bandPass)
            return v1;
        else
            return v2;
    };

    for (int i = start; i < end; ++i)
    {
        // fmax/fmin also turn a NaN position into 0.
        const float x = std::fmin (std::fmax (cutoffs[i], 0.0f), 1.0f) * (float) (tableSize - 1);
        // The min keeps a position of exactly 1 on the last entry, and next then repeats it, so no
        // read passes the table's end.
        const int index = std::min ((int) x, tableSize - 1);
        const int next = index < tableSize - 1 ? index + 1 : index;
        const float g = gains[index] + (x - (float) index) * (gains[next] - gains[index]);

        // For example, g = 1 and k = 1.414 give a1 = 1 / 3.414 ≈ 0.293, a2 ≈ 0.293 and a3 ≈ 0.293.
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;

        if (left != nullptr)
            left[i] = tick (left[i], l1, l2, a1, a2, a3);

        if (right != nullptr)
            right[i] = tick (right[i], r1, r2, a1, a2, a3);
    }

    // A NaN or infinite input would otherwise poison the states for good.
    if (! std::isfinite (l1 + l2)) l1 = l2 = 0.0f;
    if (! std::isfinite (r1 + r2)) r1 = r2 = 0.0f;

    // Written back only after the loop, so the next span continues from the last sample of this
    // one.
    state[0][0] = l1; state[0][1] = l2;
    state[1][0] = r1; state[1][1] = r2;
}
