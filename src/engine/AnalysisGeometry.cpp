/*
 * Derives the FFT layout from the sample rate and builds the normalised analysis window.
 */
#include "AnalysisGeometry.h"

#include <juce_core/juce_core.h>

#include <cmath>

AnalysisGeometry AnalysisGeometry::forSampleRate (double sampleRate) noexcept
{
    AnalysisGeometry g;
    // 44.1 or 48 kHz gives FFT 1024, window 512 and hop 128; 96 kHz gives 2048, 1024 and 256.
    g.fftOrder = sampleRate <= 66000.0 ? 10 : (sampleRate <= 132000.0 ? 11 : 12);
    g.fftSize = 1 << g.fftOrder;
    g.windowLength = g.fftSize / 2;
    g.hopLength = g.windowLength / 4;
    return g;
}

std::vector<float> AnalysisGeometry::makeWindow() const
{
    std::vector<float> window ((size_t) windowLength);
    float sum = 0.0f;

    for (int i = 0; i < windowLength; ++i)
    {
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) windowLength);
        sum += window[(size_t) i];
    }

    // An empty window sums to 0 and is left unscaled.
    const float scale = sum > 0.0f ? 2.0f / sum : 1.0f;

    for (auto& w : window)
        w *= scale;

    return window;
}
