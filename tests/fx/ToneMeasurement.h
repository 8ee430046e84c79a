#pragma once

#include "fx/IFxModule.h"
#include "support/SignalMeasure.h"

#include <cmath>
#include <complex>
#include <vector>

// Signal helpers for measuring effect modules with test tones.
namespace tone
{
using signal_measure::sine;
using signal_measure::toDb;

// Amplitude of the component at freqHz in samples [from, to), from a Hann-windowed
// single-bin DFT. Other components leak in only when they lie within a few bins
// (sampleRate / length) of it.
inline double amplitudeAt (const std::vector<float>& x, double freqHz, double sampleRate, int from, int to)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    const auto n = to - from;

    for (int i = 0; i < n; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (i + 0.5) / n);
        const auto phase = 2.0 * M_PI * freqHz * (from + i) / sampleRate;
        sum += w * (double) x[(size_t) (from + i)] * std::complex<double> (std::cos (phase), -std::sin (phase));
        windowSum += w;
    }

    return 2.0 * std::abs (sum) / windowSum;
}

// Runs both channels through a module block by block, as the engine does: each call
// covers [0, n) of a block of at most blockSize samples.
inline void processInBlocks (IFxModule& module, std::vector<float>& left, std::vector<float>& right,
                             int blockSize, double bpm = 120.0)
{
    const auto total = (int) left.size();

    for (int start = 0; start < total; start += blockSize)
        module.process (left.data() + start, right.data() + start, 0, std::min (blockSize, total - start), bpm);
}

// Gain in dB of a module for a steady sine on both channels, measured on the left
// channel after the module has settled for half the run.
inline double sineGainDb (IFxModule& module, double freqHz, double sampleRate, float amplitude = 0.25f,
                          int blockSize = 512)
{
    const auto length = (int) sampleRate;  // one second gives 1 Hz bins
    auto left = sine (freqHz, sampleRate, length, amplitude);
    auto right = left;
    const auto input = left;
    processInBlocks (module, left, right, blockSize);
    const auto from = length / 2;
    return toDb (amplitudeAt (left, freqHz, sampleRate, from, length) / amplitudeAt (input, freqHz, sampleRate, from, length));
}
} // namespace tone
