#pragma once

#include "KernelDesign.h"

#include <string>

// Measured figures of one analyzer and its voices; the factory banks are only written when
// every figure is within its limit.
struct BankCheck
{
    double powerSumDeviationDb = 0;  // analyzer: |10 log10 (sum of squared responses)|, 50 Hz..15 kHz
    double responseAbove20k = 0;     // analyzer: largest response at or above 20 kHz
    double linearFlatnessDb = 0;     // linear-phase voice: |magnitude of the summed kernels| in dB, 100 Hz..15 kHz
    double minimumFlatnessDb = 0;    // minimum-phase voice: |summed power| in dB, 100 Hz..15 kHz
    bool finite = true;

    static constexpr double maxPowerSumDeviationDb = 0.5;
    static constexpr double maxResponseAbove20k = 1.0e-6;
    static constexpr double maxFlatnessDb = 1.0;

    // Within every limit; `flatnessDb` may ask for more than the required flatness.
    bool passes (double flatnessDb = maxFlatnessDb) const;
    std::string describe() const;
};

BankCheck checkAnalyzerAndVoices (const BandLayout& layout, const VoiceDesign& linear, const VoiceDesign& minimum);
