#pragma once

#include "engine/FloatLanes.h"

#include <cmath>

// A two-channel biquad (direct form I) for the feedback paths of the delay effects. Designs
// are limited to just below Nyquist, so a cutoff meant for 48 kHz stays stable at 22.05 kHz,
// and a channel whose output turns non-finite starts again from silence.
class StereoBiquad
{
public:
    // Highest normalised design frequency: a 20 kHz cutoff at a low sample rate would
    // otherwise cross Nyquist and give an unstable filter.
    static constexpr float maximumFrequency = 0.49f;
    static constexpr float minimumFrequency = 1.0e-5f;

    void designLowPass (float normalisedFrequency, float q) noexcept;
    void designHighPass (float normalisedFrequency, float q) noexcept;

    void process (float& left, float& right) noexcept
    {
#if ORVANE_FLOAT_LANES
        // Both channels side by side, each with the operations of processChannel.
        const v4f x { left, right, 0.0f, 0.0f };
        const v4f px1 = load4 (x1), px2 = load4 (x2), py1 = load4 (y1), py2 = load4 (y2);
        const v4f y = b0 * x + b1 * px1 + b2 * px2 - a1 * py1 - a2 * py2;

        if (std::isfinite (y[0]) && std::isfinite (y[1]))
        {
            store4 (x2, px1);
            store4 (x1, x);
            store4 (y2, py1);
            store4 (y1, y);
            left = y[0];
            right = y[1];
            return;
        }
#endif

        left = processChannel (0, left);
        right = processChannel (1, right);
    }

    // A span of both channels through `first` and then `second`, sample by sample with the
    // operations of process(): the two recursions interleave, and their histories stay in
    // registers for the span.
    static void processSeries (StereoBiquad& first, StereoBiquad& second, float* left, float* right, int numSamples) noexcept;

    void reset() noexcept;

    // The largest magnitude held in either channel's history.
    float historyPeak() const noexcept;

private:
    float processChannel (int c, float x) noexcept
    {
        float y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];

        if (! std::isfinite (y))
        {
            x1[c] = x2[c] = y1[c] = y2[c] = 0.0f;
            return 0.0f;
        }

        x2[c] = x1[c];
        x1[c] = x;
        y2[c] = y1[c];
        y1[c] = y;
        return y;
    }

    bool design (float normalisedFrequency, float q, float& s, float& c, float& a0) noexcept;

    // A new filter passes its input unchanged until it is designed.
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // Each channel's last two inputs and outputs (left, right; two spare lanes).
    float x1[4] {}, x2[4] {}, y1[4] {}, y2[4] {};
};
