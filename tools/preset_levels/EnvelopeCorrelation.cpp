/*
 * Measures how closely the output's spectral envelope follows the speech, giving a value from -1
 * to 1. Both signals become 15 third-octave band amplitude envelopes, one frame every 10 ms. Only
 * frames where the speech is within 40 dB of its loudest frame are kept. For each lag from 0 to 12
 * frames, Pearson correlations of 30-frame windows are averaged over all bands and windows, and
 * the best lag's average is returned. Both inputs must hold numSamples samples.
 */
#include "EnvelopeCorrelation.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Order 11 gives a 2048-point FFT.
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;
constexpr int frameLength = 1024;      // 21 ms at 48 kHz, zero-padded to the FFT size
constexpr double hopSeconds = 0.010;
constexpr int segmentFrames = 30;      // 300 ms
constexpr int maximumLagFrames = 12;   // the output may lag the speech by up to 120 ms
constexpr double silenceRangeDb = 40.0;

using Envelopes = std::vector<std::vector<double>>; // [band][frame], amplitudes

struct BandEdges
{
    std::vector<int> first, end; // FFT bins, end exclusive
};

// k runs from -8 to 6, giving 15 bands with edges a sixth of an octave either side of each centre.
// At 48000 Hz the 1 kHz band spans bins round(890.9*2048/48000) = 38 to 48. The end is forced past
// the first bin, so no band is empty when edges round to the same bin.
BandEdges thirdOctaveBands (double sampleRate)
{
    BandEdges edges;

    // 1 kHz * 2^(k/3) for k = -8 (157 Hz) to 6 (4 kHz).
    for (int k = -8; k <= 6; ++k)
    {
        const double centre = 1000.0 * std::pow (2.0, k / 3.0);
        const auto bin = [&] (double hz) { return (int) std::lround (hz * fftSize / sampleRate); };
        edges.first.push_back (bin (centre * std::pow (2.0, -1.0 / 6.0)));
        edges.end.push_back (std::max (bin (centre * std::pow (2.0, 1.0 / 6.0)), edges.first.back() + 1));
    }

    return edges;
}

// At 48000 Hz the hop is 480 samples, and frames = 1 + (numSamples - 1024) / 480; anything shorter
// than one frame gives no frames. Each frame is Hann-windowed. The FFT needs twice fftSize floats
// and leaves magnitudes in the first half. A band's envelope is the square root of its summed
// squared magnitudes, and frameEnergy sums the band energies only.
Envelopes bandEnvelopes (const float* x, int numSamples, double sampleRate, const BandEdges& bands, std::vector<double>& frameEnergy)
{
    juce::dsp::FFT fft (fftOrder);
    const int hop = (int) std::lround (hopSeconds * sampleRate);
    const int frames = numSamples >= frameLength ? 1 + (numSamples - frameLength) / hop : 0;
    Envelopes envelopes (bands.first.size(), std::vector<double> ((size_t) frames, 0.0));
    frameEnergy.assign ((size_t) frames, 0.0);
    std::vector<float> buffer (2 * fftSize);

    for (int f = 0; f < frames; ++f)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);

        for (int i = 0; i < frameLength; ++i)
            buffer[(size_t) i] = x[f * hop + i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / frameLength));

        fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

        for (size_t b = 0; b < bands.first.size(); ++b)
        {
            double energy = 0.0;

            for (int k = bands.first[b]; k < bands.end[b]; ++k)
                energy += (double) buffer[(size_t) k] * buffer[(size_t) k];

            envelopes[b][(size_t) f] = std::sqrt (energy);
            frameEnergy[(size_t) f] += energy;
        }
    }

    return envelopes;
}

// Pearson correlation. A constant series on either side gives 0 instead of dividing by zero.
double correlation (const double* a, const double* b, int n)
{
    double meanA = 0.0, meanB = 0.0;

    for (int i = 0; i < n; ++i)
    {
        meanA += a[i];
        meanB += b[i];
    }

    meanA /= n;
    meanB /= n;
    double ab = 0.0, aa = 0.0, bb = 0.0;

    for (int i = 0; i < n; ++i)
    {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }

    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}
} // namespace

double envelopeCorrelation (const float* speech, const float* output, int numSamples, double sampleRate)
{
    const auto bands = thirdOctaveBands (sampleRate);
    std::vector<double> speechEnergy, outputEnergy;
    const auto x = bandEnvelopes (speech, numSamples, sampleRate, bands, speechEnergy);
    const auto y = bandEnvelopes (output, numSamples, sampleRate, bands, outputEnergy);
    const int frames = (int) speechEnergy.size();

    // At least 43 frames are needed, which at 48000 Hz is 1024 + 42*480 = 21184 samples, about
    // 0.44 s.
    if (frames <= segmentFrames + maximumLagFrames)
        return 0.0;

    // Frames where the speech speaks: within 40 dB of its loudest frame.
    const double loudest = *std::max_element (speechEnergy.begin(), speechEnergy.end());
    std::vector<int> spoken;

    // Frames stop 12 short of the end, so spoken[i] + lag stays inside the output envelopes at
    // every lag.
    for (int f = 0; f + maximumLagFrames < frames; ++f)
        if (speechEnergy[(size_t) f] > loudest * std::pow (10.0, -silenceRangeDb / 10.0))
            spoken.push_back (f);

    if ((int) spoken.size() < segmentFrames)
        return 0.0;

    double best = -1.0;
    std::vector<double> a ((size_t) spoken.size()), b ((size_t) spoken.size());

    for (int lag = 0; lag <= maximumLagFrames; ++lag)
    {
        double sum = 0.0;
        int count = 0;

        for (size_t band = 0; band < x.size(); ++band)
        {
            for (size_t i = 0; i < spoken.size(); ++i)
            {
                a[i] = x[band][(size_t) spoken[i]];
                b[i] = y[band][(size_t) (spoken[i] + lag)];
            }

            // Windows slide one kept frame at a time over the kept frames, so a window can span
            // gaps where silence was dropped.
            for (size_t start = 0; start + segmentFrames <= spoken.size(); ++start)
            {
                sum += correlation (a.data() + start, b.data() + start, segmentFrames);
                ++count;
            }
        }

        // count is always above 0 here, since at least 30 frames were kept.
        best = std::max (best, count > 0 ? sum / count : 0.0);
    }

    return best;
}
