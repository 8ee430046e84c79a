#pragma once

#include "BandLayout.h"

#include <complex>
#include <vector>

// In-place radix-2 complex FFT (size a power of two); the inverse is scaled by 1/N.
void fft (std::vector<std::complex<double>>& data, bool inverse);

struct VoiceDesign
{
    int kernelLength = 0;
    int centreSample = 0;
    double kernelRate = 48000.0;
    std::vector<std::vector<double>> kernels; // one per band
};

// Linear-phase kernels centred in the kernel: band b's magnitude is its squared amplitude
// response, so the kernels of all bands add up to a single centred impulse (flat response).
VoiceDesign designLinearPhaseVoice (const BandLayout& layout, int kernelLength, double kernelRate);

// Minimum-phase kernels starting at sample 0: band b's magnitude is its amplitude response, so
// the kernels' powers add up to one across the spectrum.
VoiceDesign designMinimumPhaseVoice (const BandLayout& layout, int kernelLength, double kernelRate);

// Magnitude response of a real kernel on a grid of fftSize / 2 + 1 bins.
std::vector<std::complex<double>> spectrumOf (const std::vector<double>& kernel, int fftSize);
