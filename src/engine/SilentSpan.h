#pragma once

#include <cstdint>
#include <cstring>

// True when every sample of x[start, end) is a zero of either sign (a NaN is not silence):
// what lets a unit whose state is at rest skip a span without changing what it outputs.
inline bool isSilentSpan (const float* x, int start, int end) noexcept
{
    std::uint32_t bits = 0;

    for (int i = start; i < end; ++i)
    {
        std::uint32_t b;
        std::memcpy (&b, x + i, sizeof (b));
        bits |= b << 1; // the sign bit drops out
    }

    return bits == 0;
}

// The largest magnitude in x[start, end).
inline float spanPeak (const float* x, int start, int end) noexcept
{
    float peak = 0.0f;

    for (int i = start; i < end; ++i)
        peak = x[i] > peak ? x[i] : (-x[i] > peak ? -x[i] : peak);

    return peak;
}
