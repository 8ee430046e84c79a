#pragma once

#include <vector>

// The FFT layout shared by the live modulator analysis and the analysis of audio files, so a
// file analysed offline reads the same levels as the same audio played into the input: the
// window is half the FFT (the rest zero-padded), the hop a quarter of the window, and stored
// frames keep every second FFT bin, spaced sample rate / window Hz.
struct AnalysisGeometry
{
    int fftOrder = 10;
    int fftSize = 1024;
    int windowLength = 512;
    int hopLength = 128;

    // 1024 points up to 66 kHz, 2048 up to 132 kHz, 4096 above.
    static AnalysisGeometry forSampleRate (double sampleRate) noexcept;

    int numFftBins() const noexcept { return fftSize / 2 + 1; }

    // Bins of a recorded, snapshot or imported frame, and the FFT bins between two of them.
    int storedBins() const noexcept { return windowLength / 2 + 1; }
    int storedBinStep() const noexcept { return fftSize / windowLength; }

    // The periodic Hann window scaled to sum 2, so a bin-centred sine of amplitude A reads a
    // power of A^2 in the unscaled transform.
    std::vector<float> makeWindow() const;
};
