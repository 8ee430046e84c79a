#pragma once

#include <string>
#include <vector>

// One factory analyzer's band layout: band centres on a warped frequency scale, with smooth
// crossovers between neighbouring centres. The crossovers are power-complementary: the squared
// amplitude responses of all bands add up to the edge taper (1 from 30 Hz to 15.5 kHz).
struct BandLayout
{
    enum class Scale { logarithmic, bark, mel };

    std::string name, description;
    Scale scale = Scale::logarithmic;
    std::vector<double> centresHz;

    int numBands() const { return (int) centresHz.size(); }

    // Amplitude response of every band at f Hz (numBands values).
    void amplitudes (double hz, std::vector<double>& out) const;

    // The fraction of the full band sum that survives the edge tapers at f Hz: 0 below 15 Hz,
    // 1 from 30 Hz to 15.5 kHz, 0 from 19.5 kHz.
    static double edgeTaper (double hz);

    double warp (double hz) const;
};

// The factory analyzers, "Modern/Bark 24" first.
std::vector<BandLayout> makeFactoryLayouts();

// Grid point g of the stored responses: 10 * 2400^(g / 1023) Hz.
double gridFrequency (int g);
