/*
 * Builds each analyzer's band layout and its frequency response. A layout's centres are mapped
 * through `warp` onto its scale. `amplitudes` finds the pair of neighbouring centres around a
 * frequency and splits that frequency between them with a cos/sin crossover, then scales the
 * result by the square root of the edge taper. `makeFactoryLayouts` lists the named factory
 * layouts from fixed tables or from evenly spaced centres. `gridFrequency` gives the frequencies
 * at which the stored responses are sampled.
 */
#include "BandLayout.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793238;

// Rises from 0 at t <= 0 to 1 at t >= 1, flat at both ends.
double smoothStep (double t)
{
    if (t <= 0.0) return 0.0;
    if (t >= 1.0) return 1.0;
    // This is sin² of a quarter turn scaled by t, so t = 0.5 gives 0.5; its slope is zero at both
    // ends, so the curve joins the flat parts smoothly.
    const double s = std::sin (0.5 * pi * t);
    return s * s;
}

// Needs at least two bands: b / (bands - 1) puts band 0 at lowHz and the last band at highHz, with
// one constant ratio between neighbours. For example, 100 to 10000 Hz in 16 bands steps by
// 100^(1/15), about 1.36.
std::vector<double> logSpaced (double lowHz, double highHz, int bands)
{
    std::vector<double> centres ((size_t) bands);

    for (int b = 0; b < bands; ++b)
        centres[(size_t) b] = lowHz * std::pow (highHz / lowHz, (double) b / (bands - 1));

    return centres;
}

// The common mel mapping and its exact inverse, so melSpaced's first and last centres land on
// lowHz and highHz, with equal mel steps between them.
double melOf (double hz) { return 2595.0 * std::log10 (1.0 + hz / 700.0); }
double hzOfMel (double mel) { return 700.0 * (std::pow (10.0, mel / 2595.0) - 1.0); }

std::vector<double> melSpaced (double lowHz, double highHz, int bands)
{
    std::vector<double> centres ((size_t) bands);
    const double lo = melOf (lowHz), hi = melOf (highHz);

    for (int b = 0; b < bands; ++b)
        centres[(size_t) b] = hzOfMel (lo + (hi - lo) * b / (bands - 1));

    return centres;
}
} // namespace

// g = 0 gives 10 Hz and g = 1023 gives 24 kHz, so 1024 points are spaced evenly on a log scale.
double gridFrequency (int g)
{
    return 10.0 * std::pow (2400.0, g / 1023.0);
}

double BandLayout::edgeTaper (double hz)
{
    // Rises over the octave from 15 to 30 Hz. For example, 15·√2 ≈ 21.2 Hz gives t = 0.5 and low =
    // 0.5. The 1e-9 floor keeps the log finite at 0 Hz.
    const double low = smoothStep (std::log (std::max (hz, 1e-9) / 15.0) / std::log (2.0));
    // Falls from 1 at 15.5 kHz to 0 at 19.5 kHz along the same curve, measured in log steps of
    // that ratio.
    const double high = 1.0 - smoothStep (std::log (std::max (hz, 1e-9) / 15500.0) / std::log (19500.0 / 15500.0));
    return low * high;
}

double BandLayout::warp (double hz) const
{
    switch (scale)
    {
        case Scale::bark: return 26.81 * hz / (1960.0 + hz) - 0.53; // Traunmueller
        case Scale::mel:  return melOf (hz);
        case Scale::logarithmic: break;
    }

    // The logarithmic scale falls through to log2, floored so it stays finite at or below 0 Hz.
    // Every scale rises with frequency, which the span search in amplitudes relies on.
    return std::log2 (std::max (hz, 1e-9));
}

void BandLayout::amplitudes (double hz, std::vector<double>& out) const
{
    const int n = numBands();
    out.assign ((size_t) n, 0.0);
    // Takes the square root so that the squares of the band values add up to the taper itself, not
    // to its square.
    const double edge = std::sqrt (edgeTaper (hz));

    // Outside roughly 15 Hz to 19.5 kHz every band stays zero.
    if (edge <= 0.0)
        return;

    const double u = warp (hz);

    // Needs at least one centre. Beyond either end centre the whole response goes to that end
    // band, so the power sum still equals the taper there.
    if (u <= warp (centresHz.front()))
    {
        out.front() = edge;
        return;
    }

    if (u >= warp (centresHz.back()))
    {
        out.back() = edge;
        return;
    }

    // The centres must rise in warped order, so u falls in exactly one [lo, hi) span. For example,
    // u halfway between gives smoothStep 0.5, an angle of π/4, and edge·0.707 in both bands.
    for (int b = 0; b + 1 < n; ++b)
    {
        const double lo = warp (centresHz[(size_t) b]), hi = warp (centresHz[(size_t) b + 1]);

        if (u >= lo && u < hi)
        {
            // cos/sin of the same angle: the two squares add up to one across the crossover.
            const double angle = 0.5 * pi * smoothStep ((u - lo) / (hi - lo));
            out[(size_t) b] = edge * std::cos (angle);
            out[(size_t) b + 1] = edge * std::sin (angle);
            return;
        }
    }
}

std::vector<BandLayout> makeFactoryLayouts()
{
    // The factory presets name these layouts by their exact strings, in both their analyzer and
    // voice fields, so a rename must match there.
    std::vector<BandLayout> layouts;

    // Centres of Zwicker's 24 critical bands.
    layouts.push_back ({ "Modern/Bark 24", "24 critical bands of hearing (Bark scale), 50 Hz to 13.5 kHz",
                         BandLayout::Scale::bark,
                         { 50, 150, 250, 350, 450, 570, 700, 840, 1000, 1170, 1370, 1600, 1850, 2150, 2500, 2900,
                           3400, 4000, 4800, 5800, 7000, 8500, 10500, 13500 } });

    // Preferred third-octave centres.
    layouts.push_back ({ "Modern/Thirds 24", "24 third-octave bands, 63 Hz to 12.5 kHz", BandLayout::Scale::logarithmic,
                         { 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500,
                           3150, 4000, 5000, 6300, 8000, 10000, 12500 } });

    layouts.push_back ({ "Classic/Studio 16", "16 even bands from 100 Hz to 10 kHz, the studio vocoder layout",
                         BandLayout::Scale::logarithmic, logSpaced (100, 10000, 16) });
    layouts.push_back ({ "Classic/Precision 22", "22 narrow bands from 80 Hz to 12 kHz for clear consonants",
                         BandLayout::Scale::logarithmic, logSpaced (80, 12000, 22) });
    layouts.push_back ({ "Classic/Compact 18", "18 bands from 100 Hz to 8 kHz, dense where speech is",
                         BandLayout::Scale::mel, melSpaced (100, 8000, 18) });
    layouts.push_back ({ "Classic/Ensemble 11", "11 wide bands from 90 Hz to 9 kHz, soft and choral",
                         BandLayout::Scale::logarithmic, logSpaced (90, 9000, 11) });
    layouts.push_back ({ "Classic/Broadcast 20", "20 bands from 150 Hz to 7 kHz, tuned to the voice channel",
                         BandLayout::Scale::mel, melSpaced (150, 7000, 20) });
    // 110 × 128 Hz spans seven octaves, so the 14 steps between 15 centres are half an octave
    // each.
    layouts.push_back ({ "Classic/Modular 15", "15 half-octave bands from 110 Hz to 14 kHz",
                         BandLayout::Scale::logarithmic, logSpaced (110, 110 * 128, 15) });
    layouts.push_back ({ "Classic/Pedal 14", "14 bands from 150 Hz to 6 kHz, a midrange pedal voice",
                         BandLayout::Scale::logarithmic, logSpaced (150, 6000, 14) });

    return layouts;
}
