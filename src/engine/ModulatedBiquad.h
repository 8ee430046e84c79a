#pragma once

#include <vector>

// A stereo two-pole filter whose cutoff moves every sample. Cutoff positions 0..1 map to
// 20 Hz..20 kHz on the curve 20 + 19980 * (2^v - 1). Its steady response is exactly the
// cookbook low-, band- (peak gain q) and high-pass biquad; it runs as a trapezoidal
// state-variable filter because a direct-form biquad whose coefficients jump (a square LFO on
// the cutoff) can ring hundreds of times louder than its input. The prewarped gain tan (w / 2)
// comes from a table over the cutoff range built in prepare, so the sample loop calls no
// transcendental function. Shared by the carrier filter and the DjFilter module.
class ModulatedBiquad
{
public:
    static constexpr int lowPass = 2;
    static constexpr int bandPass = 3;
    static constexpr int highPass = 4;
    static constexpr int tableSize = 4096;

    ModulatedBiquad();

    // Rebuilds the gain table for a new rate (in place) and clears the state.
    void prepare (double sampleRate, int blockSize);
    void reset() noexcept;

    // 2 low-pass, 3 band-pass, 4 high-pass; anything else behaves as low-pass.
    void setType (int newType) noexcept { type = newType; }
    int getType() const noexcept { return type; }

    // r = 0 gives q 0.7071, r = 1 gives q 20.
    void setResonance (float r) noexcept;
    void setQ (float newQ) noexcept { q = newQ; }
    float getQ() const noexcept { return q; }

    double getSampleRate() const noexcept { return sampleRate; }
    double getTableSampleRate() const noexcept { return tableSampleRate; }

    // Filters [start, end) of both channels in place; cutoffs[i] is the position of sample i.
    // Either channel pointer may be null. Positions outside [0, 1] (or NaN) are held inside.
    void process (float* const* channels, const float* cutoffs, int start, int end) noexcept;
    void process (float* left, float* right, const float* cutoffs, int start, int end) noexcept;

    // True while both channels' states are zero: silence in then gives silence out and leaves
    // them so.
    bool isAtRest() const noexcept;

    // Zeroes states that have all fallen below `limit` (a tail far below hearing, which in
    // float arithmetic can take seconds to reach zero by itself).
    void settleBelow (float limit) noexcept;

    // The design frequency of a position: 20 + 19980 * (2^v - 1), limited to 0.49 x the rate
    // so the filter stays stable where 20 kHz lies above Nyquist.
    static double designFrequency (double position, double sampleRate) noexcept;

private:
    void buildTable();

    double sampleRate = 44100.0;
    int blockSize = 0;
    int type = lowPass;
    float q = 0.5f;
    template <int filterType>
    void processSpan (float* left, float* right, const float* cutoffs, int start, int end) noexcept;

    float state[2][2] {}; // the two integrator states of each channel
    std::vector<float> table; // tan (w / 2) per cutoff step
    double tableSampleRate = 0.0;
};

// The position whose cutoff is hz: log2 (r + 1) with r = (hz - 20) / 19980 held in [0, 1].
float cutoffPositionFromHz (float hz) noexcept;
// The cutoff of a position v: 20 + 19980 * (2^v - 1).
float cutoffHzFromPosition (float position) noexcept;
