#pragma once

#include <vector>

// The one FFT of the plug-in: a transform of N real samples (N a power of two, at least 2)
// into the N / 2 + 1 bins of the non-negative frequencies, unscaled, and back, scaled by 1 / N.
// The analyser, the voice kernels and the audio-file analysis all go through it.
//
// Inside, the N real samples are taken as N / 2 complex ones (even samples real, odd samples
// imaginary), transformed by a radix-2 decimation in frequency on separate real and imaginary
// arrays (four butterflies at a time where the lengths allow), and the two interleaved spectra
// are then separated. The power spectrum is separated without first sorting the bit-reversed
// result: in that order the partner of bin k (bin N / 2 - k) sits mirrored within the same
// power-of-two block, so pairs are read four at a time from both ends. Every table is made by
// the constructor; the transforms allocate nothing.
class RealFft
{
public:
    // 2^order real points; order 1 to 16.
    explicit RealFft (int order);

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }

    // `input`: N samples. `bins`: N / 2 + 1 complex values as (real, imaginary) pairs.
    void forward (const float* input, float* bins) noexcept;

    // |X[k]|^2 of every bin k of the forward transform, without the complex values.
    void forwardPower (const float* input, float* power) noexcept;

    // forwardPower of input[n] * window[n] for n < length and zeros after, without building
    // the padded input (length at most N). At length N / 2 the zeros also spare the first stage.
    void forwardPowerWindowed (const float* input, const float* window, int length, float* power) noexcept;

    // `bins` as forward() writes them (the imaginary parts of bins 0 and N / 2 are ignored);
    // `output`: N samples, scaled by 1 / N so that inverse (forward (x)) gives x back.
    void inverse (const float* bins, float* output) noexcept;

private:
    // The complex transform of re / im, bit-reversed out; the stages from butterfly span
    // `firstSpan` down (the earlier ones already done).
    void transformHalf (int firstSpan) noexcept;
    void transformHalf() noexcept { transformHalf (half / 2); }
    // The same with eight lanes (AVX2), for half >= 32: each value goes through the same
    // operations in the same order, so the results are the same to the bit.
    void transformHalfWide (int firstSpan) noexcept;
    // forwardPowerWindowed's windowing with the first stage, eight lanes (AVX2) at a time, for
    // n in [0, count) (count a multiple of 8); returns count.
    int windowFirstStageWide (const float* input, const float* window, int count) noexcept;
    template <typename Emit>
    void separate (Emit&& emit) const noexcept;
    void separatePower (float* power) noexcept;
    // separatePower with eight lanes (AVX2) in the longer blocks, to the bit the same.
    void separatePowerWide (float* power) noexcept;

    int size = 2, half = 1;
    std::vector<float> re, im;             // the complex sequence of half the length
    std::vector<float> stageRe, stageIm;   // twiddles of every stage, one stage after another
    std::vector<float> splitRe, splitIm;   // exp (-2 pi i k / N), k in [0, N / 2]
    std::vector<float> pairRe, pairIm;     // splitRe / splitIm at the bit reversal of each index
    std::vector<float> reversedPower;      // the power spectrum in bit-reversed order
    std::vector<int> reversed;             // bit reversal of [0, N / 2)
};
