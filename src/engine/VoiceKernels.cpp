/*
 * Builds the band kernels of a voice together with low-passed copies of each at the higher levels.
 * Each kernel is transformed once, and each level zeroes the bins from a cut-off that halves per
 * level and transforms back. buildVoiceKernels checks its input, sums the energy and lays the rows
 * out with padding. buildKernelLevel returns one level of a single kernel.
 */
#include "VoiceKernels.h"

#include "RealFft.h"
#include "data/VoiceEntry.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
int nextPowerOfTwo (int n)
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

// The cut-off halves per level, e.g. fftSize 64 at level 2 gives floor(0.45 * 64 / 4) = 7, so bins
// 7 and up are zeroed; it never falls below 1, so the DC bin is always kept.
int lowestRemovedBin (int fftSize, int level)
{
    return std::max (1, (int) std::floor (0.45 * fftSize / (double) (1 << level)));
}

// Removes bins [k0, N/2] (and so their mirrors) from the non-negative half of a spectrum of
// size N, stored as (real, imaginary) pairs.
void removeBins (std::vector<float>& bins, int k0)
{
    std::fill (bins.begin() + 2 * k0, bins.end(), 0.0f);
}

int fftOrder (int size)
{
    int order = 0;
    while ((1 << order) < size)
        ++order;
    return order;
}

// Builds levels 1..5 of kernels of one length into the rows that follow their level 0: one
// transform and its buffers serve every band of a voice.
class LevelBuilder
{
public:
    // The transform size is the kernel length rounded up to a power of two (100 gives 128); a
    // length of 1 gives size 1 and no transform.
    explicit LevelBuilder (int kernelLength)
        : length (kernelLength), n (nextPowerOfTwo (kernelLength)),
          fft (n >= 2 ? std::make_unique<RealFft> (fftOrder (n)) : nullptr),
          time ((size_t) n), spectrum ((size_t) n + 2), work ((size_t) n + 2)
    {
    }

    void build (const float* kernel, float* const* levelRows)
    {
        // Without a transform every level is an unchanged copy of the kernel.
        if (fft == nullptr)
        {
            for (int j = 1; j < VoiceKernels::numLevels; ++j)
                std::copy (kernel, kernel + length, levelRows[j]);
            return;
        }

        // Zero-pads the tail beyond the kernel, and only the first `length` samples of each
        // inverse are kept.
        std::fill (time.begin(), time.end(), 0.0f);
        std::copy (kernel, kernel + length, time.begin());
        fft->forward (time.data(), spectrum.data());

        for (int j = 1; j < VoiceKernels::numLevels; ++j)
        {
            // Each level starts again from the untouched spectrum.
            work = spectrum;
            removeBins (work, lowestRemovedBin (n, j));
            fft->inverse (work.data(), time.data());
            std::copy (time.begin(), time.begin() + length, levelRows[j]);
        }
    }

private:
    int length, n;
    std::unique_ptr<RealFft> fft;
    std::vector<float> time, spectrum, work;
};
} // namespace

void VoiceKernels::clear()
{
    numBands = 0;
    kernelLength = 0;
    centreSample = 0;
    rowStride = 0;
    levelZeroEnergy = 0.0;
    samples.clear();
}

void buildKernelLevel (const float* kernel, int kernelLength, int level, float* out)
{
    if (level <= 0)
    {
        std::copy (kernel, kernel + kernelLength, out);
        return;
    }

    // The builder always writes all levels, so scratch holds every level although only one is
    // returned.
    std::vector<float> scratch ((size_t) kernelLength * VoiceKernels::numLevels);
    float* rows[VoiceKernels::numLevels];

    for (int j = 0; j < VoiceKernels::numLevels; ++j)
        rows[j] = scratch.data() + (size_t) j * (size_t) kernelLength;

    LevelBuilder (kernelLength).build (kernel, rows);
    std::copy (rows[level], rows[level] + kernelLength, out);
}

bool buildVoiceKernels (VoiceKernels& kernels, int numBands, int kernelLength, int centreSample,
                        float kernelRate, const float* samples)
{
    // Clearing first means every failed check leaves the kernels empty.
    kernels.clear();

    if (samples == nullptr || numBands < 1 || numBands > VoiceKernels::maxBands
        || kernelLength < 1 || kernelLength > VoiceKernels::maxKernelLength
        || ! (kernelRate > 0.0f) || ! std::isfinite (kernelRate)
        || centreSample < -kernelLength || centreSample > 2 * kernelLength)
        return false;

    const size_t total = (size_t) numBands * (size_t) kernelLength;
    double energy = 0.0;

    for (size_t i = 0; i < total; ++i)
    {
        if (! std::isfinite (samples[i]))
            return false;

        energy += (double) samples[i] * samples[i];
    }

    if (! std::isfinite (energy))
        return false;

    // Each row has one zero before and two after the kernel, e.g. length 32 gives rows of 35 with
    // the samples at 1..32.
    kernels.rowStride = kernelLength + 3;
    kernels.samples.assign ((size_t) numBands * VoiceKernels::numLevels * (size_t) kernels.rowStride, 0.0f);

    LevelBuilder levels (kernelLength);

    for (int b = 0; b < numBands; ++b)
    {
        const float* kernel = samples + (size_t) b * (size_t) kernelLength;
        float* rows[VoiceKernels::numLevels];

        // Rows are band-major: band b, level j starts at (b * numLevels + j) * rowStride.
        for (int j = 0; j < VoiceKernels::numLevels; ++j)
            rows[j] = kernels.samples.data() + ((size_t) b * VoiceKernels::numLevels + (size_t) j) * (size_t) kernels.rowStride + 1;

        std::copy (kernel, kernel + kernelLength, rows[0]);
        levels.build (kernel, rows);
    }

    kernels.numBands = numBands;
    kernels.kernelLength = kernelLength;
    kernels.centreSample = centreSample;
    kernels.kernelRate = kernelRate;
    kernels.levelZeroEnergy = energy;
    return true;
}

bool buildVoiceKernels (VoiceKernels& kernels, const VoiceEntry& voice, const float* samples)
{
    return buildVoiceKernels (kernels, voice.numBands, voice.kernelLength, voice.centreSample, voice.kernelRate, samples);
}
