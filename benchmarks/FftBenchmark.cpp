// The analyser's transform: the plug-in's own real FFT against JUCE's real-only transform
// (on Linux without a vendor library, JUCE's generic fallback), at the three analysis sizes.
// Measured once when the wrapper was chosen (1024 points): JUCE's real-only transform 15.4 us,
// JUCE's complex transform of half the size 8.8 us (before separating the spectra), Debian's
// kissfft (kiss_fftr) 6.1 us, RealFft 2.9 us.
#include "engine/RealFft.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <random>
#include <vector>

namespace
{
std::vector<float> noise (int n)
{
    std::vector<float> x ((size_t) n);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    for (auto& v : x)
        v = uniform (random);

    return x;
}

void fftRealFft (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    const auto x = noise (1 << order);
    RealFft fft (order);
    std::vector<float> power ((size_t) fft.getNumBins());

    for (auto _ : state)
    {
        fft.forwardPower (x.data(), power.data());
        benchmark::DoNotOptimize (power.data());
    }
}

// The analyser's own call: a Hann window over the first half, zeros after.
void fftRealFftWindowed (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    const auto x = noise (1 << (order - 1));
    std::vector<float> window (x.size(), 0.5f);
    RealFft fft (order);
    std::vector<float> power ((size_t) fft.getNumBins());

    for (auto _ : state)
    {
        fft.forwardPowerWindowed (x.data(), window.data(), (int) x.size(), power.data());
        benchmark::DoNotOptimize (power.data());
    }
}

void fftJuceRealOnly (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    const auto x = noise (1 << order);
    juce::dsp::FFT fft (order);
    std::vector<float> buffer (2 * x.size());

    for (auto _ : state)
    {
        std::copy (x.begin(), x.end(), buffer.begin());
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        benchmark::DoNotOptimize (buffer.data());
    }
}
} // namespace

BENCHMARK (fftRealFft)->DenseRange (10, 12)->ArgName ("order");
BENCHMARK (fftRealFftWindowed)->DenseRange (10, 12)->ArgName ("order");
BENCHMARK (fftJuceRealOnly)->DenseRange (10, 12)->ArgName ("order");
