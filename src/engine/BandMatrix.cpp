/*
 * Turns each analyzer band's amplitude response, sampled on a log-frequency grid from 10 Hz to 24
 * kHz, into power weights per FFT bin. Each band keeps the span of bins weighing over 1e-6 and the
 * reciprocal of its weight sum. Bands are then copied into interleaved groups of bandsPerGroup
 * lanes, each group with the union of its bands' spans, and the group with the widest span is
 * recorded.
 */
#include "BandMatrix.h"

#include "data/AnalyzerEntry.h"

#include <algorithm>
#include <cmath>

void buildBandMatrix (BandMatrix& matrix, const AnalyzerEntry& entry, const float* responses,
                      size_t numResponseValues, int bins, double sampleRate)
{
    constexpr int gridPoints = AnalyzerEntry::gridPoints;
    const int bands = entry.numBands;

    matrix.clear();

    // Bad input leaves the matrix cleared; responses must hold gridPoints values per band.
    if (bands < 1 || bands > BandMatrix::maxBands || bins < 2 || ! (sampleRate > 0.0)
        || responses == nullptr || numResponseValues < (size_t) bands * gridPoints)
        return;

    matrix.weights.assign ((size_t) bands * (size_t) bins, 0.0f);

    const double lowest = std::log (10.0), span = std::log (24000.0) - lowest;
    // bins is an FFT's fftSize / 2 + 1, so 513 bins at 48 kHz give 48000 / 1024 = 46.875 Hz per
    // bin.
    const double binHz = sampleRate / (2.0 * bins - 2.0);

    for (int b = 0; b < bands; ++b)
    {
        const float* response = responses + (size_t) b * gridPoints;
        float* row = matrix.weights.data() + (size_t) b * (size_t) bins;
        int first = -1, last = -1;
        double sum = 0.0;

        for (int k = 0; k < bins; ++k)
        {
            const double f = std::clamp (binHz * k, 10.0, 24000.0);
            const double u = (std::log (f) - lowest) / span * (gridPoints - 1);
            // Bin 0 reads as 10 Hz. Clamping i to gridPoints - 2 lets 24 kHz (u = gridPoints - 1)
            // read the last grid value with fraction 1.
            const int i = std::clamp ((int) u, 0, gridPoints - 2);
            const double a = response[i] + (u - i) * ((double) response[i + 1] - response[i]);
            const float w = std::isfinite (a) ? (float) (a * a) : 0.0f; // amplitudes in, powers out

            row[k] = w;
            sum += w;

            if (w > 1.0e-6f)
            {
                if (first < 0)
                    first = k;

                last = k;
            }
        }

        // A band with no weight above 1e-6 gets the span [0, 1), and a negligible sum gives norm
        // 0.
        matrix.firstBin[(size_t) b] = first >= 0 ? first : 0;
        matrix.endBin[(size_t) b] = first >= 0 ? last + 1 : 1;
        matrix.norm[(size_t) b] = sum > 1.0e-12 ? (float) (1.0 / sum) : 0.0f;
    }

    matrix.numBands = bands;
    matrix.numBins = bins;

    constexpr int lanes = BandMatrix::bandsPerGroup;
    matrix.groupWeights.assign ((size_t) matrix.numGroups() * (size_t) bins * lanes, 0.0f);

    for (int g = 0; g < matrix.numGroups(); ++g)
    {
        int first = bins, end = 0;

        for (int b = g * lanes; b < std::min (bands, (g + 1) * lanes); ++b)
        {
            const float* row = matrix.row (b);
            // Band b takes lane b - g * bandsPerGroup, and its bin k sits at k * bandsPerGroup +
            // lane. Bins outside its span and unused lanes stay 0.
            float* interleaved = matrix.groupWeights.data() + (size_t) g * (size_t) bins * lanes + (b - g * lanes);
            first = std::min (first, matrix.firstBin[(size_t) b]);
            end = std::max (end, matrix.endBin[(size_t) b]);

            for (int k = matrix.firstBin[(size_t) b]; k < matrix.endBin[(size_t) b]; ++k)
                interleaved[(size_t) k * lanes] = row[k];
        }

        matrix.groupFirst[(size_t) g] = first;
        matrix.groupEnd[(size_t) g] = end;
    }

    matrix.longestGroup = 0;

    // The comparison is strictly greater, so the first of equally wide groups is kept.
    for (int g = 1; g < matrix.numGroups(); ++g)
        if (matrix.groupEnd[(size_t) g] - matrix.groupFirst[(size_t) g]
            > matrix.groupEnd[(size_t) matrix.longestGroup] - matrix.groupFirst[(size_t) matrix.longestGroup])
            matrix.longestGroup = g;
}
