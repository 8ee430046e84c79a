/*
 * Runs four biquad bands in series on each channel, in place, in transposed direct form II with
 * double-precision state. setParameter keeps every raw band value in settings, so a change to one
 * field is redesigned together with the other two. setBand redesigns a band only when one of its
 * values actually changes.
 */
#include "EqModule.h"
#include "engine/ParamIndex.h"

#include <cmath>
#include <limits>

namespace
{
// Keeps a register out of the denormal range, and clears it when a non-finite input has
// made it infinite or NaN (both comparisons are false for NaN).
inline double flushed (double s)
{
    // A value is kept only when |s| ≥ 1e-30 and its square is finite; magnitudes above about
    // 1.3e154 also clear, since their square overflows.
    const auto square = s * s;
    return square >= 1.0e-60 && square <= std::numeric_limits<double>::max() ? s : 0.0;
}
} // namespace

EqModule::EqModule()
    : settings { { 60.0f, 0.0f, 0.85f }, { 1000.0f, 0.0f, 1.1f }, { 3000.0f, 0.0f, 1.1f }, { 8000.0f, 0.0f, 0.85f } }
{
}

void EqModule::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    clearStates();

    for (int band = 0; band < numBands; ++band)
        updateBand (band);
}

void EqModule::release()
{
    clearStates();
}

void EqModule::clearStates()
{
    for (auto& band : bands)
        for (int ch = 0; ch < 2; ++ch)
            band.s1[ch] = band.s2[ch] = 0.0;
}

void EqModule::updateBand (int band)
{
    auto& b = bands[band];
    // The band number is passed as its kind: 0 low shelf, 1 peak, 2 (no listed kind) peak, 3 high
    // shelf.
    b.coefficients = designEqBand (band, b.freqHz, b.gainDb, b.q, sampleRate);
}

void EqModule::setBand (int band, float freqHz, float gainDb, float q)
{
    if (band < 0 || band >= numBands)
        return;

    auto& b = bands[band];

    if (b.freqHz == freqHz && b.gainDb == gainDb && b.q == q)
        return;

    b.freqHz = freqHz;
    b.gainDb = gainDb;
    b.q = q;
    updateBand (band);
}

bool EqModule::ownsParameter (unsigned index) const
{
    return index >= ParamIndex::eqEnable && index <= ParamIndex::eqHsQ;
}

bool EqModule::setParameter (unsigned index, float value)
{
    if (! ownsParameter (index))
        return false;

    // A host may send NaN or infinity; kept, it would poison the band coefficients for good.
    if (! std::isfinite (value))
        return true;

    if (index == ParamIndex::eqEnable)
    {
        enabled = value > 0.5f;
        return true;
    }

    // Three values per band from eqLsFreq on, in the order frequency, gain, Q: offset 4 is band
    // 1's gain.
    const auto offset = index - ParamIndex::eqLsFreq;
    const auto band = (int) (offset / 3);
    settings[band][offset % 3] = value;
    setBand (band, settings[band][0], settings[band][1], settings[band][2]);
    return true;
}

void EqModule::process (float* left, float* right, int start, int end, double)
{
    if (! enabled)
        return;

    float* channels[2] = { left, right };

    for (int i = start; i < end; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto x = (double) channels[ch][i];

            for (auto& band : bands)
            {
                const auto& c = band.coefficients;
                // y comes from the input and the first register; the registers then take this
                // sample's terms for the next sample, and y feeds the next band.
                const auto y = c.b0 * x + band.s1[ch];
                band.s1[ch] = flushed (c.b1 * x - c.a1 * y + band.s2[ch]);
                band.s2[ch] = flushed (c.b2 * x - c.a2 * y);
                x = y;
            }

            channels[ch][i] = (float) x;
        }
    }
}
