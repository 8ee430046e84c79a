#include "FormantSpectrum.h"

#include "engine/LevelBytes.h"

#include <algorithm>
#include <cmath>

namespace
{
double dbToPower (double db) { return std::pow (10.0, db / 10.0); }

// A resonance's power at f: 1 at its centre, half at half its bandwidth away.
double resonance (double f, double centre, double bandwidth)
{
    const double x = (f - centre) / (0.5 * bandwidth);
    return 1.0 / (1.0 + x * x);
}

// Below the voice's lowest partials the envelope falls away.
double lowRollOff (double f)
{
    const double x = f / 90.0;
    return x * x / (1.0 + x * x);
}

std::vector<std::uint8_t> toLevels (const std::vector<double>& power)
{
    std::vector<std::uint8_t> bytes (power.size());

    for (size_t k = 0; k < power.size(); ++k)
        bytes[k] = levelToByte ((float) power[k]);

    return bytes;
}

// The vocoder's bands are far wider than a real formant; resonances narrower than a couple of
// bins would flicker in level as they glide between bin centres.
constexpr double minimumBandwidthHz = 170.0;
} // namespace

Formants vowel (char name)
{
    switch (name)
    {
        case 'e': return { { 530, 1840, 2480, 3400, 4200 }, { 70, 100, 160, 250, 300 }, { 0, -10, -15, -25, -30 } };
        case 'i': return { { 270, 2290, 3010, 3400, 4200 }, { 50, 100, 150, 250, 300 }, { 0, -16, -14, -22, -30 } };
        case 'o': return { { 570, 840, 2410, 3400, 4200 }, { 70, 80, 160, 250, 300 }, { 0, -3, -22, -28, -32 } };
        case 'u': return { { 300, 870, 2240, 3400, 4200 }, { 60, 80, 140, 250, 300 }, { 0, -8, -26, -32, -36 } };
        default:  return { { 730, 1090, 2440, 3400, 4200 }, { 90, 110, 160, 250, 300 }, { 0, -5, -18, -24, -30 } };
    }
}

Formants blend (const Formants& from, const Formants& to, double amount)
{
    const double t = std::clamp (amount, 0.0, 1.0);
    Formants out {};

    for (int i = 0; i < Formants::count; ++i)
    {
        out.hz[i] = from.hz[i] * std::pow (to.hz[i] / from.hz[i], t);
        out.bandwidthHz[i] = from.bandwidthHz[i] + (to.bandwidthHz[i] - from.bandwidthHz[i]) * t;
        out.gainDb[i] = from.gainDb[i] + (to.gainDb[i] - from.gainDb[i]) * t;
    }

    return out;
}

std::vector<std::uint8_t> vowelLevels (const Formants& formants, double peakDb, int bins, double binHz)
{
    std::vector<double> power ((size_t) std::max (bins, 0), 0.0);

    for (size_t k = 0; k < power.size(); ++k)
    {
        const double f = (double) k * binHz;
        double sum = dbToPower (-45.0); // breath between the resonances

        for (int i = 0; i < Formants::count; ++i)
            sum += dbToPower (formants.gainDb[i])
                 * resonance (f, formants.hz[i], std::max (formants.bandwidthHz[i], minimumBandwidthHz));

        // The source falls away above the formants.
        const double tilt = 1.0 / (1.0 + std::pow (f / 5000.0, 4.0));
        power[k] = dbToPower (peakDb) * sum * tilt * lowRollOff (f);
    }

    return toLevels (power);
}

std::vector<std::uint8_t> resonanceLevels (double centreHz, double peakDb, int bins, double binHz)
{
    std::vector<double> power ((size_t) std::max (bins, 0), 0.0);

    for (size_t k = 0; k < power.size(); ++k)
    {
        const double f = (double) k * binHz;
        const double peak = resonance (f, centreHz, std::max (0.25 * centreHz, minimumBandwidthHz));
        power[k] = dbToPower (peakDb) * (peak + dbToPower (-40.0)) * lowRollOff (f);
    }

    return toLevels (power);
}
