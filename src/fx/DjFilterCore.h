#pragma once

#include "engine/ModulatedBiquad.h"

#include <vector>

// Signal core of the one-knob DJ filter: below the knob's middle a low-pass closes towards
// 20 Hz, above it a high-pass opens towards 20 kHz, the active side gets the resonance, and
// both ends of the knob fade to silence. Cutoffs glide sample by sample (12 ms).
class DjFilterCore
{
public:
    DjFilterCore();

    // Allocates the per-sample cutoff buffer; the only allocation.
    void prepare (double sampleRate, int blockSize);
    // Clears both stages' states.
    void reset() noexcept;
    // Any span length works: a span longer than the prepared block runs in block-sized parts.
    void process (float* left, float* right, int startSample, int endSample) noexcept;

    void setPosition (float newPosition) noexcept { position = newPosition; }
    void setResonance (float newResonance) noexcept { resonance = newResonance; }

    // Current cutoff positions (0 = 20 Hz, 1 = 20 kHz) and output fade, for inspection.
    float getLowCutoff() const noexcept { return lowCutoff; }
    float getHighCutoff() const noexcept { return highCutoff; }
    float getGain() const noexcept { return gain; }

private:
    void updateTargets() noexcept;
    void processPart (float* left, float* right, int numSamples) noexcept;

    ModulatedBiquad lowPass, highPass;
    double sampleRate = 44100.0;
    int blockSize = 1;
    float position = 0.5f, resonance = 0.0f;
    float lowCutoff = 1.0f, highCutoff = 0.0f;
    float lowTarget = 1.0f, highTarget = 0.0f;
    float smoothing = 1.0f;
    float resonanceSmoothed = 0.0f;
    float gain = 1.0f, gainTarget = 1.0f;
    std::vector<float> cutoffs;
};
