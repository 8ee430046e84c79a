#pragma once

#include "engine/FloatLanes.h"

#include <cmath>
#include <cstring>

// Bound on an input sample's magnitude (+300 dBFS): far beyond any real signal, yet small
// enough that sums, squares and gains inside the modules stay finite.
constexpr float largestSafeSample = 1.0e15f;

// What the effect modules take from their input: a NaN or infinity becomes silence and an
// absurd magnitude is bounded, before anything reaches a filter, delay line or follower. One
// bad sample from upstream thus cannot poison a module's state for good.
inline float sanitizeSample (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    return x > largestSafeSample ? largestSafeSample : (x < -largestSafeSample ? -largestSafeSample : x);
}

#if ORVANE_FLOAT_LANES
// sanitizeSample on four samples at once.
inline v4f sanitizeLanes (v4f x) noexcept
{
    v4i bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const v4i finite = (bits & 0x7fffffff) < 0x7f800000;
    x = x > largestSafeSample ? largestSafeSample : (x < -largestSafeSample ? -largestSafeSample : x);
    return finite ? x : 0.0f;
}
#endif
