#pragma once

#include "data/Sequence.h"

#include <juce_graphics/juce_graphics.h>

// The waterfall's rows: up to 64 spectra, the front one at the bottom left and the rest
// receding to the upper right, each a line of levels over the same logarithmic frequency axis
// as the spectrogram.
struct WaterfallGeometry
{
    WaterfallGeometry (juce::Rectangle<float> area, double visibleWidth);

    int rows = 2;
    float rowWidth = 0, xStep = 0, yStep = 0, amplitudeHeight = 0;
    juce::Rectangle<float> area;

    // The left end of row position n's floor (n may be fractional; 0 is the front row).
    juce::Point<float> rowOrigin (double n) const noexcept;

    // A row's outline for one frame, at row position n, with levels mapped from [floorDb,
    // ceilingDb] onto the amplitude height: the line, and the closed area under it.
    void buildRow (const Sequence& sequence, int frame, double n, float floorDb, float ceilingDb,
                   juce::Path& stroke, juce::Path& fill) const;
};
