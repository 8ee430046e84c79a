#include "StereoBiquad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    int i = 0;

#if ORVANE_FLOAT_LANES
    if (numSamples >= 3)
    {
        // Both filters in one vector, the first in lanes 0 and 1, the second in lanes 2 and 3,
        // two samples behind: while the first takes sample i, the second takes sample i - 2,
        // whose input (the first's output) is already in the history. Each lane does what
        // process() does on its channel, so the results are the same to the bit; the one
        // recursion of the vector is then the only chain a sample waits on.
        //
        // The first filter takes the first two samples on its own.
        for (; i < 2; ++i)
            first.process (left[i], right[i]);

        auto pair = [] (const float* a, const float* b) { return v4f { a[0], a[1], b[0], b[1] }; };
        const v4f b0 { first.b0, first.b0, second.b0, second.b0 }, b1 { first.b1, first.b1, second.b1, second.b1 };
        const v4f b2 { first.b2, first.b2, second.b2, second.b2 }, a1 { first.a1, first.a1, second.a1, second.a1 };
        const v4f a2 { first.a2, first.a2, second.a2, second.a2 };
        v4f x1 = pair (first.x1, second.x1), x2 = pair (first.x2, second.x2);
        v4f y1 = pair (first.y1, second.y1), y2 = pair (first.y2, second.y2);

        for (; i < numSamples; ++i)
        {
            // The second filter's input: the first's output two samples back.
            const v4f x { left[i], right[i], y2[0], y2[1] };
            const v4f y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            v4i bits;
            std::memcpy (&bits, &y, sizeof (bits));
            const v4i infinite = (bits & 0x7f800000) == 0x7f800000;

            // A lane turned non-finite (and resets): this sample and the rest the plain way.
            if ((infinite[0] | infinite[1] | infinite[2] | infinite[3]) != 0)
                break;

            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            left[i - 2] = y[2];
            right[i - 2] = y[3];
        }

        // Back into the two filters; the second then catches up with the first.
        auto unpack = [] (v4f v, float* forFirst, float* forSecond)
        {
            forFirst[0] = v[0];
            forFirst[1] = v[1];
            forSecond[0] = v[2];
            forSecond[1] = v[3];
        };
        unpack (x1, first.x1, second.x1);
        unpack (x2, first.x2, second.x2);
        unpack (y1, first.y1, second.y1);
        unpack (y2, first.y2, second.y2);

        for (int k = i - 2; k < i; ++k)
        {
            left[k] = k == i - 2 ? first.y2[0] : first.y1[0];
            right[k] = k == i - 2 ? first.y2[1] : first.y1[1];
            second.process (left[k], right[k]);
        }
    }
#endif

    for (; i < numSamples; ++i)
    {
        first.process (left[i], right[i]);
        second.process (left[i], right[i]);
    }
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
