#pragma once

#include "data/AnalyzerEntry.h"

#include <cmath>
#include <vector>

// A 24-band critical-band analyzer made here, in the shape of the factory's "Modern/Bark 24":
// band b is a Gaussian in Bark centred on b + 0.5, half power at its band edges (a quarter
// of the amplitude at the neighbours' centres), each response given as 1024 amplitudes on
// the log grid from 10 Hz to 24 kHz.
struct BarkAnalyzer
{
    AnalyzerEntry entry;
    std::vector<float> responses;

    static double hzToBark (double hz)
    {
        return 13.0 * std::atan (0.00076 * hz) + 3.5 * std::atan ((hz / 7500.0) * (hz / 7500.0));
    }

    static double barkToHz (double z)
    {
        double lo = 0.0, hi = 30000.0;

        for (int i = 0; i < 60; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (hzToBark (mid) < z ? lo : hi) = mid;
        }

        return 0.5 * (lo + hi);
    }

    static double gridHz (int g) { return 10.0 * std::pow (2400.0, g / 1023.0); }

    explicit BarkAnalyzer (int bands = 24)
    {
        entry.name = "Modern/Bark 24";
        entry.entry = "bark24";
        entry.numBands = bands;

        for (int b = 0; b < bands; ++b)
        {
            entry.centresHz.push_back ((float) barkToHz (b + 0.5));
            entry.makeupGains.push_back (1.0f);

            for (int g = 0; g < AnalyzerEntry::gridPoints; ++g)
            {
                const double d = (hzToBark (gridHz (g)) - (b + 0.5)) / 0.5;
                responses.push_back ((float) std::pow (2.0, -0.5 * d * d));
            }
        }
    }

    float centre (int band) const { return entry.centresHz[(size_t) band]; }
};
