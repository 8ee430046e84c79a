/*
 * Lays out the waterfall's rows inside an area and turns one frame of a sequence into a line path
 * and a closed fill path. The constructor fixes the row count and the step sizes from the visible
 * width. rowOrigin places a row by its position, and buildRow samples levels along the row through
 * the spectrogram's frequency mapping and bin interpolation.
 */
#include "WaterfallGeometry.h"

#include "SequenceViewGeometry.h"

#include <cmath>

WaterfallGeometry::WaterfallGeometry (juce::Rectangle<float> a, double visibleWidth) : area (a)
{
    const double wanted = std::min (64.0, visibleWidth);
    // Under 3 visible frames still gives 2 rows, so rows - 1 below is never zero; e.g. a visible
    // width of 10.7 gives 10 rows, 200 gives 64.
    rows = wanted >= 3.0 ? (int) wanted : 2;

    const float w = area.getWidth(), h = area.getHeight();
    // Rows take 78% of the width and are spread over the remaining 22% of it and over 55% of the
    // height; the rest of the height minus 6 px is how high a full-scale level reaches.
    rowWidth = w * 0.78f;
    xStep = (w - rowWidth) / (float) (rows - 1);
    yStep = h * 0.55f / (float) (rows - 1);
    amplitudeHeight = h - h * 0.55f - 6.0f;
}

juce::Point<float> WaterfallGeometry::rowOrigin (double n) const noexcept
{
    // Row 0 sits 4 px above the area's bottom; each further row moves right by xStep and up by
    // yStep.
    return { (float) (n * xStep) + area.getX(), area.getHeight() - 4.0f - (float) (n * yStep) + area.getY() };
}

void WaterfallGeometry::buildRow (const Sequence& s, int frame, double n, float floorDb, float ceilingDb,
                                  juce::Path& stroke, juce::Path& fill) const
{
    stroke.clear();
    fill.clear();

    const auto origin = rowOrigin (n);
    const float range = ceilingDb - floorDb;
    fill.startNewSubPath (origin);
    bool first = true;

    // Samples every 2 px; the last sample may fall short of rowWidth, which the closing lineTo
    // covers.
    for (float i = 0.0f; i <= rowWidth; i += 2.0f)
    {
        const double t = juce::jlimit (0.0, 1.0, (double) (i / rowWidth));
        const auto bin = BinPosition::of (SequenceViewGeometry::frequencyAt (t), s);
        // E.g. a floor of -80 dB, a ceiling of 0 dB and a level of -20 dB give 0.75 of
        // amplitudeHeight.
        const float level = juce::jlimit (0.0f, 1.0f, (bin.levelDb (s, frame) - floorDb) / range);
        const juce::Point<float> p (origin.x + i, origin.y - level * amplitudeHeight);

        if (first)
            stroke.startNewSubPath (p);
        else
            stroke.lineTo (p);

        fill.lineTo (p);
        first = false;
    }

    // The fill drops back to the row's floor at its right end and closes to the origin, enclosing
    // the area under the line.
    fill.lineTo (origin.x + rowWidth, origin.y);
    fill.closeSubPath();
}
