/*
 * Measures one analyzer layout and its two voice designs against the BankCheck limits.
 * checkAnalyzerAndVoices samples the layout on the 1024-point stored grid and reads each voice
 * through zero-padded spectra of its kernels, keeping the worst deviation of each figure. passes
 * compares those figures with the limits, and describe formats them for a report.
 */
#include "BankChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Floors power at 1e-30, which is −300 dB, so a zero response gives a large finite deviation
// instead of −infinity.
double db (double power) { return 10.0 * std::log10 (std::max (power, 1.0e-30)); }

bool allFinite (const VoiceDesign& v)
{
    for (auto& k : v.kernels)
        for (auto x : k)
            if (! std::isfinite (x))
                return false;

    return true;
}
} // namespace

bool BankCheck::passes (double flatnessDb) const
{
    // Both flatness figures are held to the smaller of the argument and maxFlatnessDb, so a caller
    // can only tighten them.
    return finite && powerSumDeviationDb <= maxPowerSumDeviationDb && responseAbove20k <= maxResponseAbove20k
           && linearFlatnessDb <= std::min (flatnessDb, maxFlatnessDb) && minimumFlatnessDb <= std::min (flatnessDb, maxFlatnessDb);
}

std::string BankCheck::describe() const
{
    // snprintf cuts the text short if it grows past 255 characters.
    char text[256];
    std::snprintf (text, sizeof (text),
                   "power sum within %.3f dB, above 20 kHz %.2g, linear-phase flat within %.3f dB, "
                   "minimum-phase power flat within %.3f dB%s",
                   powerSumDeviationDb, responseAbove20k, linearFlatnessDb, minimumFlatnessDb, finite ? "" : ", NOT FINITE");
    return text;
}

BankCheck checkAnalyzerAndVoices (const BandLayout& layout, const VoiceDesign& linear, const VoiceDesign& minimum)
{
    BankCheck check;
    std::vector<double> a;

    // The stored responses, on their own grid.
    for (int g = 0; g < 1024; ++g)
    {
        const double hz = gridFrequency (g);
        layout.amplitudes (hz, a);
        double power = 0;

        for (auto x : a)
        {
            power += x * x;

            // The largest single band amplitude at or above 20 kHz is the figure compared with
            // maxResponseAbove20k.
            if (hz >= 20000.0)
                check.responseAbove20k = std::max (check.responseAbove20k, std::abs (x));
        }

        if (hz >= 50.0 && hz <= 15000.0)
            check.powerSumDeviationDb = std::max (check.powerSumDeviationDb, std::abs (db (power)));
    }

    check.finite = allFinite (linear) && allFinite (minimum);

    // Finely sampled responses of the voices: eight points per kernel-length bin.
    const int fftSize = 8 * std::max (linear.kernelLength, minimum.kernelLength);
    // Linear-phase kernels are added sample by sample before the transform, so their phases must
    // line up for the total to stay flat. Each kernel must be no longer than kernelLength.
    std::vector<double> sum ((size_t) linear.kernelLength, 0.0);

    for (auto& k : linear.kernels)
        for (size_t i = 0; i < k.size(); ++i)
            sum[i] += k[i];

    const auto linearSpectrum = spectrumOf (sum, fftSize);
    std::vector<double> power ((size_t) fftSize / 2 + 1, 0.0);

    // The minimum-phase kernels are not phase-aligned, so their power spectra are added instead of
    // their samples.
    for (auto& k : minimum.kernels)
    {
        const auto s = spectrumOf (k, fftSize);

        for (size_t i = 0; i < s.size(); ++i)
            power[i] += std::norm (s[i]);
    }

    for (int bin = 0; bin <= fftSize / 2; ++bin)
    {
        // Both voices are read at linear.kernelRate. For example, kernel lengths of 256 and 512
        // give fftSize 4096.
        const double hz = bin * linear.kernelRate / fftSize;

        if (hz < 100.0 || hz > 15000.0)
            continue;

        check.linearFlatnessDb = std::max (check.linearFlatnessDb, std::abs (db (std::norm (linearSpectrum[(size_t) bin]))));
        check.minimumFlatnessDb = std::max (check.minimumFlatnessDb, std::abs (db (power[(size_t) bin])));
    }

    return check;
}
