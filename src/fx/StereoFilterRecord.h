#pragma once

// A two-channel biquad in direct form I with single-precision coefficients and
// histories, as the enhancer modules use it. It starts as the identity. Every design
// keeps its frequency at or below 0.49 of the sample rate so the filter stays stable.
class StereoFilterRecord
{
public:
    void designLowPass (float freqHz, float q, float sampleRate);
    void designHighPass (float freqHz, float q, float sampleRate);
    void designAllPass (float freqHz, float q, float sampleRate);
    // First-order low-pass (bilinear), with b2 = a2 = 0.
    void designFirstOrderLowPass (float freqHz, float sampleRate);

    // Clears the histories; the coefficients stay.
    void reset();

    // False when a history holds a non-finite value.
    bool isFinite() const;

    inline float process (int channel, float x)
    {
        auto& h = histories[channel];
        const auto y = b0 * x + b1 * h.x1 + b2 * h.x2 - a1 * h.y1 - a2 * h.y2;
        h.x2 = h.x1;
        h.x1 = x;
        h.y2 = h.y1;
        h.y1 = y;
        return y;
    }

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

private:
    struct History { float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f; };

    History histories[2];
};
