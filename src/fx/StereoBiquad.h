#pragma once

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
        left = processChannel (history[0], left);
        right = processChannel (history[1], right);
    }

    void reset() noexcept;

    // The largest magnitude held in either channel's history.
    float historyPeak() const noexcept;

private:
    struct History { float x1 = 0, x2 = 0, y1 = 0, y2 = 0; };

    float processChannel (History& h, float x) noexcept
    {
        float y = b0 * x + b1 * h.x1 + b2 * h.x2 - a1 * h.y1 - a2 * h.y2;

        if (! std::isfinite (y))
        {
            h = {};
            return 0.0f;
        }

        h.x2 = h.x1;
        h.x1 = x;
        h.y2 = h.y1;
        h.y1 = y;
        return y;
    }

    bool design (float normalisedFrequency, float q, float& s, float& c, float& a0) noexcept;

    // A new filter passes its input unchanged until it is designed.
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    History history[2];
};
