/*
 * Keeps the type and resonance beside one ModulatedBiquad stage so that a type change can reset
 * the stage and pass the stored resonance again.
 */
#include "CarrierFilter.h"

#include <cmath>

void CarrierFilter::prepare (double sampleRate, int blockSize)
{
    stage.prepare (sampleRate, blockSize);
}

void CarrierFilter::setType (int newType) noexcept
{
    type = newType;
    // Reset before the new type, so it starts from silence.
    stage.reset();
    stage.setType (newType);
    stage.setResonance (resonance);
}

void CarrierFilter::setResonance (float r) noexcept
{
    resonance = r;
    stage.setResonance (r);
}

// Truncates the clamped value: 1.7 gives lowPass + 1, band-pass.
int CarrierFilter::typeForPass (float passValue) noexcept
{
    // fmax/fmin first so a NaN or huge value never reaches the conversion to int.
    return ModulatedBiquad::lowPass + (int) std::fmin (std::fmax (passValue, 0.0f), 2.0f);
}

void CarrierFilter::process (int start, int end, float* const* channels, float* cutoffs) noexcept
{
    if (cutoffs == nullptr || end <= start)
        return;

    // The caller's cutoffs stay clamped afterwards.
    for (int i = start; i < end; ++i)
        cutoffs[i] = std::fmin (std::fmax (cutoffs[i], 0.0f), 1.0f);

    stage.process (channels, cutoffs, start, end);
}
