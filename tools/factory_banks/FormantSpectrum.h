#pragma once

#include <cstdint>
#include <vector>

// Spectral envelopes for the factory sequences: vowels as sums of formant resonances over a
// gently falling source, and single sweeping resonances, as level bytes over a sequence's
// bins.

struct Formants
{
    static constexpr int count = 5;
    double hz[count];        // centre frequencies
    double bandwidthHz[count];
    double gainDb[count];    // peak of each resonance, relative to the first
};

// The five vowels "a", "e", "i", "o" and "u" (an adult voice); anything else gives "a".
Formants vowel (char name);

// Formants part of the way from one vowel to another: frequencies on a log scale, bandwidths
// and gains linearly; `amount` 0 gives `from`, 1 gives `to`.
Formants blend (const Formants& from, const Formants& to, double amount);

// The level bytes of `bins` bins spaced `binHz` apart for the envelope of a vowel whose
// loudest resonance peaks at `peakDb` dB of power.
std::vector<std::uint8_t> vowelLevels (const Formants& formants, double peakDb, int bins, double binHz);

// One resonance at `centreHz` a quarter of its frequency wide, over a floor 40 dB below it.
std::vector<std::uint8_t> resonanceLevels (double centreHz, double peakDb, int bins, double binHz);
