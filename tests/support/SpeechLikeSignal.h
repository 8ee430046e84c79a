#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A repeatable stand-in for speech on the modulator input: words of two to four syllables,
// each a vowel (a glottal pulse train with a little breath noise through three formant
// resonators) that may begin with a noise consonant, shaped by a syllable envelope; words are
// separated by pauses of digital silence. Everything is computed in double precision from a
// fixed generator, so the same seed gives the same samples on every run.
namespace speech_like
{
struct Generator
{
    std::uint32_t state;

    double uniform() noexcept // [0, 1)
    {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 16777216.0;
    }

    double between (double low, double high) noexcept { return low + (high - low) * uniform(); }
};

// A two-pole resonator at `hz` with bandwidth `bandwidth` Hz, unity gain at its centre.
struct Resonator
{
    double a1 = 0.0, a2 = 0.0, gain = 0.0, y1 = 0.0, y2 = 0.0;

    void set (double hz, double bandwidth, double sampleRate) noexcept
    {
        const double pi = 3.14159265358979323846;
        const double r = std::exp (-pi * bandwidth / sampleRate);
        a1 = -2.0 * r * std::cos (2.0 * pi * hz / sampleRate);
        a2 = r * r;
        gain = 1.0 - r;
    }

    double process (double x) noexcept
    {
        const double y = gain * x - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// `numSamples` of speech-like signal whose loudest sample is `peak`.
inline std::vector<float> render (double sampleRate, int numSamples, std::uint32_t seed, double peak = 0.3)
{
    // Formants (Hz) of five vowels.
    static constexpr double vowels[5][3] = { { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 },
                                             { 570, 840, 2410 },  { 300, 870, 2240 } };
    Generator random { seed };
    std::vector<double> out ((size_t) std::max (0, numSamples), 0.0);
    int position = 0;

    while (position < numSamples)
    {
        const int syllables = 2 + (int) (random.uniform() * 3.0);

        for (int s = 0; s < syllables && position < numSamples; ++s)
        {
            const int length = (int) (random.between (0.12, 0.26) * sampleRate);
            const auto& formants = vowels[(int) (random.uniform() * 5.0)];
            const double pitch = random.between (100.0, 170.0), glide = random.between (-0.2, 0.2);
            const double loudness = random.between (0.5, 1.0);
            const int consonant = random.uniform() < 0.5 ? (int) (0.04 * sampleRate) : 0;
            const int attack = (int) (0.025 * sampleRate), release = (int) (0.04 * sampleRate);

            Resonator resonators[3];
            const double bandwidths[3] = { 80.0, 100.0, 150.0 };

            for (int f = 0; f < 3; ++f)
                resonators[f].set (formants[f], bandwidths[f], sampleRate);

            double phase = 1.0, previousNoise = 0.0;

            for (int i = 0; i < length && position < numSamples; ++i, ++position)
            {
                const double t = (double) i / length;
                phase += pitch * (1.0 + glide * t) / sampleRate;
                double source = 0.0;

                if (phase >= 1.0) // one glottal pulse per period
                {
                    phase -= 1.0;
                    source = 1.0;
                }

                const double noise = random.between (-1.0, 1.0);
                source += 0.02 * noise;
                const double voiced = resonators[0].process (source) + 0.6 * resonators[1].process (source)
                                      + 0.3 * resonators[2].process (source);
                const double hiss = i < consonant ? 0.15 * (noise - previousNoise) : 0.0;
                previousNoise = noise;

                const double pi = 3.14159265358979323846;
                double envelope = 1.0;

                if (i < attack)
                    envelope = 0.5 - 0.5 * std::cos (pi * i / attack);
                else if (i >= length - release)
                    envelope = 0.5 - 0.5 * std::cos (pi * (length - i) / release);

                out[(size_t) position] = loudness * envelope * (voiced + hiss);
            }
        }

        // The pause after a word is exact silence.
        position += (int) (random.between (0.08, 0.25) * sampleRate);
    }

    double loudest = 0.0;

    for (const double x : out)
        loudest = std::max (loudest, std::abs (x));

    std::vector<float> samples (out.size(), 0.0f);

    if (loudest > 0.0)
        for (size_t i = 0; i < out.size(); ++i)
            samples[i] = (float) (out[i] * (peak / loudest));

    return samples;
}
} // namespace speech_like
