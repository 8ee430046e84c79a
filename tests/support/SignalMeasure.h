#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <complex>
#include <vector>

// Small measuring tools for the DSP tests: test tones, their measured amplitude, levels.
namespace signal_measure
{
constexpr double twoPi = 6.283185307179586476925286766559;

inline std::vector<float> sine (double hz, double sampleRate, int numSamples, double amplitude = 1.0)
{
    std::vector<float> out ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (twoPi * hz * i / sampleRate));

    return out;
}

// Amplitude of the component at hz in x[start, end), by correlation with a sine and a cosine.
inline double toneAmplitude (const float* x, int start, int end, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0;

    for (int i = start; i < end; ++i)
    {
        const double phase = twoPi * hz * i / sampleRate;
        re += x[i] * std::cos (phase);
        im += x[i] * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / (double) (end - start);
}

inline double rms (const float* x, int start, int end)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) x[i] * x[i];

    return end > start ? std::sqrt (sum / (end - start)) : 0.0;
}

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-30)); }

// Plain DFT of a real sequence, bins 0..n/2.
inline std::vector<std::complex<double>> dft (const std::vector<double>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> bins (n / 2 + 1);

    for (size_t k = 0; k < bins.size(); ++k)
    {
        std::complex<double> sum;

        for (size_t i = 0; i < n; ++i)
            sum += x[i] * std::polar (1.0, -twoPi * (double) ((k * i) % n) / (double) n);

        bins[k] = sum;
    }

    return bins;
}

// A repeatable white noise in [-1, 1).
struct Noise
{
    std::uint32_t state = 22222u;
    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }
};
} // namespace signal_measure
