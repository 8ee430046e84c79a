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
    for (auto* h : { x1, x2, y1, y2 })
        std::fill (h, h + 4, 0.0f);
}

float StereoBiquad::historyPeak() const noexcept
{
    float peak = 0.0f;

    for (const auto* h : { x1, x2, y1, y2 })
        peak = std::max ({ peak, std::abs (h[0]), std::abs (h[1]) });

    return peak;
}
