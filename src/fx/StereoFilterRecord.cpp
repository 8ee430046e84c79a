/*
 * Computes StereoFilterRecord's five coefficients from a frequency in Hz, a Q and the sample rate,
 * each already divided by a0, and clears or checks the two channel histories. A design replaces
 * all five coefficients and leaves the histories alone, so a filter can be redesigned between
 * samples without a reset.
 */
#include "StereoFilterRecord.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Angle { float sinW, cosW; };

// A frequency above 0.49 of the sample rate is pulled down to it: 30 kHz at 44.1 kHz is designed
// at 21609 Hz.
Angle angleFor (float freqHz, float sampleRate)
{
    const auto f = std::min (freqHz, 0.49f * sampleRate);
    const auto w = 2.0f * float (M_PI) * f / sampleRate;
    return { std::sin (w), std::cos (w) };
}
} // namespace

void StereoFilterRecord::designLowPass (float freqHz, float q, float sampleRate)
{
    const auto [s, c] = angleFor (freqHz, sampleRate);
    const auto alpha = s / (2.0f * q);
    const auto a0 = 1.0f + alpha;
    b0 = (1.0f - c) * 0.5f / a0;
    b1 = (1.0f - c) / a0;
    b2 = b0;
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / a0;
}

void StereoFilterRecord::designHighPass (float freqHz, float q, float sampleRate)
{
    const auto [s, c] = angleFor (freqHz, sampleRate);
    const auto alpha = s / (2.0f * q);
    const auto a0 = 1.0f + alpha;
    b0 = (1.0f + c) * 0.5f / a0;
    b1 = -(1.0f + c) / a0;
    b2 = b0;
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / a0;
}

void StereoFilterRecord::designAllPass (float freqHz, float q, float sampleRate)
{
    // b2 is (1 + alpha) / a0, which is exactly 1, and the poles mirror the zeros, so a1 equals b1
    // and a2 equals b0.
    const auto [s, c] = angleFor (freqHz, sampleRate);
    const auto alpha = s / (2.0f * q);
    const auto a0 = 1.0f + alpha;
    b0 = (1.0f - alpha) / a0;
    b1 = -2.0f * c / a0;
    b2 = 1.0f;
    a1 = b1;
    a2 = b0;
}

void StereoFilterRecord::designFirstOrderLowPass (float freqHz, float sampleRate)
{
    const auto f = std::min (freqHz, 0.49f * sampleRate);
    // At a quarter of the sample rate k is 1, which gives b0 = b1 = 0.5 and a1 = 0.
    const auto k = std::tan (float (M_PI) * f / sampleRate);
    b0 = k / (1.0f + k);
    b1 = b0;
    b2 = 0.0f;
    a1 = (k - 1.0f) / (k + 1.0f);
    a2 = 0.0f;
}

void StereoFilterRecord::reset()
{
    for (auto& h : histories)
        h = {};
}

bool StereoFilterRecord::isFinite() const
{
    // process keeps whatever it computes, a NaN included, in the history; this finds such a value
    // so that reset can clear it.
    for (auto& h : histories)
        if (! (std::isfinite (h.x1) && std::isfinite (h.x2) && std::isfinite (h.y1) && std::isfinite (h.y2)))
            return false;

    return true;
}
