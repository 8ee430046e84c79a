#include "StereoBiquad.h"

#include <algorithm>
#include <cmath>

bool StereoBiquad::design (float normalisedFrequency, float q, float& s, float& c, float& a0) noexcept
{
    if (! std::isfinite (normalisedFrequency) || ! (q > 0.0f) || ! std::isfinite (q))
        return false;

    const float f = std::clamp (normalisedFrequency, minimumFrequency, maximumFrequency);
    const float w = 2.0f * 3.14159265358979f * f;
    s = std::sin (w);
    c = std::cos (w);
    const float alpha = s / (2.0f * q);
    a0 = 1.0f + alpha;
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / a0;
    return true;
}

void StereoBiquad::designLowPass (float normalisedFrequency, float q) noexcept
{
    float s, c, a0;

    if (! design (normalisedFrequency, q, s, c, a0))
        return;

    b0 = (1.0f - c) / 2.0f / a0;
    b1 = (1.0f - c) / a0;
    b2 = b0;
}

void StereoBiquad::designHighPass (float normalisedFrequency, float q) noexcept
{
    float s, c, a0;

    if (! design (normalisedFrequency, q, s, c, a0))
        return;

    b0 = (1.0f + c) / 2.0f / a0;
    b1 = -(1.0f + c) / a0;
    b2 = b0;
}

void StereoBiquad::reset() noexcept
{
    history[0] = {};
    history[1] = {};
}

float StereoBiquad::historyPeak() const noexcept
{
    float peak = 0.0f;

    for (const auto& h : history)
        for (const float v : { h.x1, h.x2, h.y1, h.y2 })
            peak = std::max (peak, std::abs (v));

    return peak;
}
