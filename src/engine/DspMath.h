#pragma once

#include <algorithm>
#include <cmath>

// Small numeric helpers shared by the signal-processing code. All are branch-light and
// allocation-free, safe to call per sample.

inline float lerp (float t, float a, float b) noexcept { return a + (b - a) * t; }
inline double lerp (double t, double a, double b) noexcept { return a + (b - a) * t; }

// Clamps to [0, 1] without branches.
inline float clampUnit (float x) noexcept
{
    return (std::abs (x) - std::abs (x - 1.0f)) * 0.5f + 0.5f;
}

// A rational tanh-like curve: 0.7778 at 1 and 1 at 3; the input is limited to [-4, 4]
// first. (The limit uses min/max: the |x + 4| - |x - 4| form loses huge inputs to rounding
// and returns 0 for them.)
inline float softSaturate (float x) noexcept
{
    x = std::min (4.0f, std::max (-4.0f, x));
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

inline double softSaturate (double x) noexcept
{
    x = std::min (4.0, std::max (-4.0, x));
    const double x2 = x * x;
    return x * (x2 + 27.0) / (9.0 * x2 + 27.0);
}

// Four-point cubic through y1 (t = 0) and y2 (t = 1).
inline float catmullRom (float t, float y0, float y1, float y2, float y3) noexcept
{
    return y1 + t * ((y2 - y0) * 0.5f
                     + t * ((2.0f * y2 + y0 - (5.0f * y1 + y3) * 0.5f)
                            + t * ((3.0f * (y1 - y2) - y0 + y3) * 0.5f)));
}

// Decibels as a gain; -100 dB and below (and NaN) is silence.
inline float gainOfDecibels (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

inline float hzToNote (float hz) noexcept { return 12.0f * std::log2 (hz / 440.0f) + 69.0f; }

// One-pole factor that covers 99.3 % of a step within `time` seconds.
inline float smoothingCoefficient (float time, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-5.0 / ((double) time * sampleRate)));
}
