#pragma once

#include <array>
#include <cstddef>

// The sequence editor's fixed measures, in pixels: its layout takes them, and its window's
// smallest size follows from them.
namespace SequenceEditorLayout
{
constexpr int margin = 8;       // around everything, and between the list and the rest
constexpr int listWidth = 240;

// The tool row's slices: from the left "Waterfall", "Brush", "-", "+", "Fit", "Zoom Trim";
// from the right the measure combo, the Length combo, the "Length" label, "Ping-Pong",
// "Loop", "Off", the "Loop" label, the Trigger combo and the "Trigger" label.
constexpr std::array<int, 6> toolRowLeft { 92, 60, 26, 26, 44, 80 };
constexpr std::array<int, 9> toolRowRight { 66, 86, 50, 76, 52, 44, 40, 96, 52 };

template <std::size_t n>
constexpr int total (const std::array<int, n>& widths)
{
    int sum = 0;

    for (auto w : widths)
        sum += w;

    return sum;
}

// The narrowest editor that gives every slice of the tool row its full width, the widest row
// there is; any narrower and the row's right-hand end (the "Trigger" label and box, then the
// "Loop" label and "Off") loses its room. Every other row fits in less.
constexpr int minimumWidth = margin + listWidth + margin + total (toolRowLeft) + total (toolRowRight) + margin;

// Room for the plot under the tool row and above the step and command rows.
constexpr int minimumHeight = 460;
} // namespace SequenceEditorLayout
