#pragma once

#include "FloatLanes.h"

#include <cmath>

// Base-2 logarithm and power of four floats at once, for per-sample gain laws in decibels
// (the compressor's): polynomials on the mantissa, within about 1e-6 (log2) and 4e-7
// (relative, exp2) of the true values, with exp2 (0) exactly 1. Only with float lanes; other
// compilers keep the library functions.
#if ORVANE_FLOAT_LANES
// Both functions for any width of float lanes F with int lanes I of the same width, in place
// (no vector passes by value, whose ABI differs between instruction sets); always inlined, so
// that a caller built for a wider instruction set builds them for it as well.
// log2 of positive normal floats.
template <typename F, typename I>
__attribute__ ((always_inline)) inline void log2InPlace (F& x) noexcept
{
    I bits;
    std::memcpy (&bits, &x, sizeof (bits));
    I exponent = ((bits >> 23) & 0xff) - 127;
    const I mantissaBits = (bits & 0x007fffff) | 0x3f800000;
    F m;
    std::memcpy (&m, &mantissaBits, sizeof (m));

    // m in [sqrt 1/2, sqrt 2), so that the series runs about 0.
    const I high = m > 1.41421356f;
    exponent -= high; // true lanes are -1
    m = high ? m * 0.5f : m;

    const F t = m - 1.0f, z = t * t;
    F p = t * 7.0376836292e-2f;
    p = p - 1.1514610310e-1f;
    p = p * t + 1.1676998740e-1f;
    p = p * t - 1.2420140846e-1f;
    p = p * t + 1.4249322787e-1f;
    p = p * t - 1.6668057665e-1f;
    p = p * t + 2.0000714765e-1f;
    p = p * t - 2.4999993993e-1f;
    p = p * t + 3.3333331174e-1f;
    const F ln = t + (p * t * z - 0.5f * z);
    x = ln * 1.44269504088896341f + __builtin_convertvector (exponent, F);
}

// 2^x for x in [-126, 126] (held there).
template <typename F, typename I>
__attribute__ ((always_inline)) inline void exp2InPlace (F& x) noexcept
{
    x = x < -126.0f ? -126.0f : x;
    x = x > 126.0f ? 126.0f : x;
    F whole = __builtin_convertvector (__builtin_convertvector (x + 0.5f, I), F);
    whole = whole > x + 0.5f ? whole - 1.0f : whole; // floor of x + 0.5
    const F r = (x - whole) * 0.693147180559945309f;

    F p = r * 1.9875691500e-4f;
    p = p + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const F y = p * (r * r) + r + 1.0f;

    const I scaleBits = (__builtin_convertvector (whole, I) + 127) << 23;
    F scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    x = y * scale;
}

inline v4f log2Lanes (v4f x) noexcept
{
    log2InPlace<v4f, v4i> (x);
    return x;
}

inline v4f exp2Lanes (v4f x) noexcept
{
    exp2InPlace<v4f, v4i> (x);
    return x;
}
#endif
