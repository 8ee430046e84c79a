#pragma once

// Coefficients of one equaliser band, normalised so that a0 = 1.
struct EqBandCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Band kinds understood by designEqBand; any other kind is a peak.
enum EqBandKind
{
    eqLowShelf = 0,
    eqPeak = 1,
    eqHighShelf = 3
};

// One band of the four-band equaliser, shared by the module and its curve display. The
// frequency is kept below 0.49 of the sample rate so the design stays stable at every
// rate; a sample rate of 0 or less gives the identity.
EqBandCoefficients designEqBand (int kind, double freqHz, double gainDb, double q, double sampleRate);

// Magnitude of a band at a frequency (linear), 0 where the denominator vanishes.
double eqBandMagnitude (const EqBandCoefficients& c, double freqHz, double sampleRate);
