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

void StereoBiquad::processSeries (StereoBiquad& first, StereoBiquad& second, float* left, float* right, int numSamples) noexcept
{
#if ORVANE_FLOAT_LANES
    v4f fx1 = load4 (first.x1), fx2 = load4 (first.x2), fy1 = load4 (first.y1), fy2 = load4 (first.y2);
    v4f sx1 = load4 (second.x1), sx2 = load4 (second.x2), sy1 = load4 (second.y1), sy2 = load4 (second.y2);
    // Copies, which the stores to the samples cannot change.
    const float fb0 = first.b0, fb1 = first.b1, fb2 = first.b2, fa1 = first.a1, fa2 = first.a2;
    const float sb0 = second.b0, sb1 = second.b1, sb2 = second.b2, sa1 = second.a1, sa2 = second.a2;

    for (int i = 0; i < numSamples; ++i)
    {
        const v4f x { left[i], right[i], 0.0f, 0.0f };
        v4f y = fb0 * x + fb1 * fx1 + fb2 * fx2 - fa1 * fy1 - fa2 * fy2;

        if (std::isfinite (y[0]) && std::isfinite (y[1]))
        {
            fx2 = fx1;
            fx1 = x;
            fy2 = fy1;
            fy1 = y;
        }
        else
        {
            // The rare reset of a channel: through the one-sample path, from the same state.
            store4 (first.x1, fx1), store4 (first.x2, fx2), store4 (first.y1, fy1), store4 (first.y2, fy2);
            float l = left[i], r = right[i];
            first.process (l, r);
            fx1 = load4 (first.x1), fx2 = load4 (first.x2), fy1 = load4 (first.y1), fy2 = load4 (first.y2);
            y = v4f { l, r, 0.0f, 0.0f };
        }

        const v4f z = sb0 * y + sb1 * sx1 + sb2 * sx2 - sa1 * sy1 - sa2 * sy2;

        if (std::isfinite (z[0]) && std::isfinite (z[1]))
        {
            sx2 = sx1;
            sx1 = y;
            sy2 = sy1;
            sy1 = z;
            left[i] = z[0];
            right[i] = z[1];
        }
        else
        {
            store4 (second.x1, sx1), store4 (second.x2, sx2), store4 (second.y1, sy1), store4 (second.y2, sy2);
            float l = y[0], r = y[1];
            second.process (l, r);
            sx1 = load4 (second.x1), sx2 = load4 (second.x2), sy1 = load4 (second.y1), sy2 = load4 (second.y2);
            left[i] = l;
            right[i] = r;
        }
    }

    store4 (first.x1, fx1), store4 (first.x2, fx2), store4 (first.y1, fy1), store4 (first.y2, fy2);
    store4 (second.x1, sx1), store4 (second.x2, sx2), store4 (second.y1, sy1), store4 (second.y2, sy2);
#else
    for (int i = 0; i < numSamples; ++i)
    {
        first.process (left[i], right[i]);
        second.process (left[i], right[i]);
    }
#endif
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
