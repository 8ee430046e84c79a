#pragma once

#include <array>
#include <cstddef>
#include <vector>

struct AnalyzerEntry;

// How the FFT bins of the analysis add up to the bands of one analyzer: one row of power
// weights per band, the range of bins worth visiting, and the normalisation that makes a
// band level the RMS amplitude of its weighted bins.
struct BandMatrix
{
    static constexpr int maxBands = 64;

    int numBands = 0;  // 0 when no analyzer is set
    int numBins = 0;   // FFT bins per row
    std::vector<float> weights;                // numBands rows of numBins
    std::array<int, maxBands> firstBin {};     // first bin whose weight matters
    std::array<int, maxBands> endBin {};       // one past the last
    std::array<float, maxBands> norm {};       // 1 / the row's weight sum, 0 for an empty row

    // The same weights four bands to a group, interleaved bin by bin and zero outside each
    // band's range, so that four bands are summed at once with each lane adding exactly its
    // own band's products in the same order (a zero product leaves a sum as it was).
    static constexpr int bandsPerGroup = 4;
    std::vector<float> groupWeights;                             // per group numBins x 4
    std::array<int, maxBands / bandsPerGroup> groupFirst {};     // the union of the group's ranges
    std::array<int, maxBands / bandsPerGroup> groupEnd {};
    int longestGroup = 0;                                        // the group of the widest union

    const float* row (int band) const noexcept { return weights.data() + (size_t) band * (size_t) numBins; }
    int numGroups() const noexcept { return (numBands + bandsPerGroup - 1) / bandsPerGroup; }
    const float* group (int g) const noexcept
    {
        return groupWeights.data() + (size_t) g * (size_t) numBins * bandsPerGroup;
    }

    // No bands; the storage is kept for the next build.
    void clear() noexcept { numBands = 0; numBins = 0; }

    // Makes sure a build for up to maxBands bands of `bins` bins will not allocate.
    void reserve (int bins)
    {
        weights.reserve ((size_t) maxBands * (size_t) bins);
        groupWeights.reserve ((size_t) maxBands * (size_t) bins);
    }
};

// Builds the matrix of an analyzer for the given FFT bin count and sample rate from its
// responses: numBands rows of 1024 amplitudes on the logarithmic grid from 10 Hz to 24 kHz.
// Responses too short for the entry's band count give no bands; non-finite response values
// count as silence.
void buildBandMatrix (BandMatrix& matrix, const AnalyzerEntry& entry, const float* responses,
                      size_t numResponseValues, int bins, double sampleRate);
