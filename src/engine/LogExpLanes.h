#pragma once

#include "FloatLanes.h"

#include <cmath>

// Base-2 logarithm and power of four floats at once, for per-sample gain laws in decibels
// (the compressor's): polynomials on the mantissa, within about 1e-6 (log2) and 4e-7
// (relative, exp2) of the true values, with exp2 (0) exactly 1. Only with float lanes; other
// compilers keep the library functions.
#if ORVANE_FLOAT_LANES
// log2 of positive normal floats.
inline v4f log2Lanes (v4f x) noexcept
{
    v4i bits;
    std::memcpy (&bits, &x, sizeof (bits));
    v4i exponent = ((bits >> 23) & 0xff) - 127;
    const v4i mantissaBits = (bits & 0x007fffff) | 0x3f800000;
    v4f m;
    std::memcpy (&m, &mantissaBits, sizeof (m));

    // m in [sqrt 1/2, sqrt 2), so that the series runs about 0.
    const v4i high = m > 1.41421356f;
    exponent -= high; // true lanes are -1
    m = high ? m * 0.5f : m;

    const v4f t = m - 1.0f, z = t * t;
    v4f p = t * 7.0376836292e-2f;
    p = p - 1.1514610310e-1f;
    p = p * t + 1.1676998740e-1f;
    p = p * t - 1.2420140846e-1f;
    p = p * t + 1.4249322787e-1f;
    p = p * t - 1.6668057665e-1f;
    p = p * t + 2.0000714765e-1f;
    p = p * t - 2.4999993993e-1f;
    p = p * t + 3.3333331174e-1f;
    const v4f ln = t + (p * t * z - 0.5f * z);
    return ln * 1.44269504088896341f + __builtin_convertvector (exponent, v4f);
}

// 2^x for x in [-126, 126] (held there).
inline v4f exp2Lanes (v4f x) noexcept
{
    x = x < -126.0f ? -126.0f : x;
    x = x > 126.0f ? 126.0f : x;
    v4f whole = __builtin_convertvector (__builtin_convertvector (x + 0.5f, v4i), v4f);
    whole = whole > x + 0.5f ? whole - 1.0f : whole; // floor of x + 0.5
    const v4f r = (x - whole) * 0.693147180559945309f;

    v4f p = r * 1.9875691500e-4f;
    p = p + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const v4f y = p * (r * r) + r + 1.0f;

    const v4i scaleBits = (__builtin_convertvector (whole, v4i) + 127) << 23;
    v4f scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return y * scale;
}
#endif
