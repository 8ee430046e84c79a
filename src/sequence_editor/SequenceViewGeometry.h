#pragma once

#include "data/Sequence.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>

// Where the sequence view puts things: the loop bar on top, the plot, the time ruler and the
// scroll bar at the bottom, and the mapping between frames and x and between frequency and y.
// Plain numbers, so the view's hit testing and clamping can be tested without a window.
struct SequenceViewGeometry
{
    int width = 0, height = 0;
    double visibleStart = 0.0, visibleEnd = 1.0;

    static constexpr int scrollBarSize = 12;
    static constexpr int stripSize = 16;
    static constexpr float handleReach = 6.0f;

    int scrollBarHeight() const noexcept { return std::min (scrollBarSize, std::max (0, height)); }
    int aboveScrollBar() const noexcept { return std::max (0, height - scrollBarSize); }        // A
    int stripHeight() const noexcept { return std::min (stripSize, aboveScrollBar()); }         // S
    int rulerTop() const noexcept { return aboveScrollBar() - stripHeight(); }
    int plotTop() const noexcept { return stripSize; }
    int plotHeight() const noexcept { return std::max (0, std::max (0, aboveScrollBar() - stripSize) - stripSize); }
    int plotBottom() const noexcept { return plotTop() + plotHeight(); }
    juce::Rectangle<int> plotBounds() const noexcept { return { 0, plotTop(), std::max (0, width), plotHeight() }; }

    bool isInPlot (juce::Point<float> p) const noexcept;
    bool isAboveScrollBar (juce::Point<float> p) const noexcept;

    double visibleWidth() const noexcept { return visibleEnd - visibleStart; }
    double frameToX (double frame) const noexcept;
    double xToFrame (double x) const noexcept;

    // 60 Hz at the plot's bottom to 20 kHz at its top, logarithmically; y limited to the plot.
    double frequencyAtY (double y) const noexcept;
    static double frequencyAt (double t) noexcept; // t from 0 (bottom) to 1 (top)

    // Which handle lies under a point: 0 none, 1 trim start, 2 trim end (both in the ruler),
    // 3 loop start, 4 loop end, 5 the loop body (in the loop bar). 0 without a valid sequence.
    int hitTest (const Sequence* sequence, juce::Point<float> p) const noexcept;

    // The visible range for a wish of [start, end) over `total` frames: at least 8 frames wide
    // (or all of them when fewer), at most all of them, inside [0, total].
    static std::pair<double, double> clampRange (double start, double end, double total) noexcept;
};

// Where a frequency falls between two bins of a sequence: the lower bin (0 to bins - 2) and
// the weight of the upper one (0 to 1). Any bin spacing, even a wild one, gives bins in range.
struct BinPosition
{
    int lower = 0;
    float weight = 0.0f;

    static BinPosition of (double frequency, const Sequence& sequence) noexcept;

    // The level in dB of a frame there, interpolated in dB (a 0 byte counts as -128 dB).
    float levelDb (const Sequence& sequence, int frame) const noexcept;
};

// The dB a level byte stands for in drawings: b * 0.5 - 128, 0 giving -128.
inline float byteToDb (std::uint8_t b) noexcept { return (float) b * 0.5f - 128.0f; }
