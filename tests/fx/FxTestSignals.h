/*
 * Provides the helpers the effect tests share: a two-channel buffer, sine, impulse and seeded
 * noise generators, a block-wise runner, and peak, RMS and finiteness checks.
 */
#pragma once

#include "fx/IFxModule.h"
#include "support/SignalMeasure.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

// Signals and measurements shared by the effect module tests.
namespace fxtest
{

struct Stereo
{
    // Both channels get n copies of value. size() reads only the left channel, so every helper
    // assumes both channels have the same length.
    explicit Stereo (int n = 0, float value = 0.0f) : left ((size_t) n, value), right ((size_t) n, value) {}
    int size() const { return (int) left.size(); }
    std::vector<float> left, right;
};

inline Stereo sine (int n, double hz, double sampleRate, float amplitude)
{
    Stereo s;
    // Both channels get the same sine, so the module sees identical left and right input.
    s.left = s.right = signal_measure::sine (hz, sampleRate, n, amplitude);
    return s;
}

inline Stereo impulse (int n, float amplitude, int at = 0)
{
    Stereo s (n);
    // at must be below n; every other sample stays zero.
    s.left[(size_t) at] = s.right[(size_t) at] = amplitude;
    return s;
}

// Deterministic white noise in [-amplitude, amplitude), independent per channel.
inline Stereo noise (int n, float amplitude, uint32_t seed = 12345)
{
    Stereo s (n);
    signal_measure::Noise random { seed };

    for (int i = 0; i < n; ++i)
    {
        // Left and right draw in turn from one generator, so the channels differ, yet the same
        // seed always gives the same pair.
        s.left[(size_t) i] = amplitude * random.next();
        s.right[(size_t) i] = amplitude * random.next();
    }

    return s;
}

// Runs a signal through a module in blocks of blockSize, as the rack would.
inline void run (IFxModule& module, Stereo& s, int blockSize = 512, double bpm = 120.0)
{
    for (int start = 0; start < s.size(); start += blockSize)
    {
        // The last block is shorter when the length is not a multiple of blockSize. For example,
        // 1000 samples in blocks of 512 gives 0..512 and 512..1000.
        const int end = std::min (start + blockSize, s.size());
        module.process (s.left.data(), s.right.data(), start, end, bpm);
    }
}

inline double rms (const std::vector<float>& x, int from = 0, int to = -1)
{
    if (to < 0)
        to = (int) x.size();

    return signal_measure::rms (x.data(), from, to);
}

using signal_measure::toDb;

inline float peak (const std::vector<float>& x, int from = 0, int to = -1)
{
    // A negative to means the end of the vector, and the range runs from from up to but not
    // including to.
    if (to < 0)
        to = (int) x.size();

    float p = 0;

    for (int i = from; i < to; ++i)
        p = std::max (p, std::abs (x[(size_t) i]));

    return p;
}

inline bool allFinite (const Stereo& s)
{
    // A NaN or infinity in either channel makes the whole signal fail.
    for (int i = 0; i < s.size(); ++i)
        if (! std::isfinite (s.left[(size_t) i]) || ! std::isfinite (s.right[(size_t) i]))
            return false;

    return true;
}
} // namespace fxtest
