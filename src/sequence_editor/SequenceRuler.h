#pragma once

#include "data/Sequence.h"

#include <juce_core/juce_core.h>

#include <vector>

// The time ruler under the sequence plot: bars and beats when the sequence has a length in
// beats, seconds otherwise. Steps are picked so that at most 16 beat steps (12 second steps)
// are visible; however far a view is zoomed out, or however odd a bank's timing, the marks
// stay few.
struct SequenceRuler
{
    struct Mark
    {
        double frame = 0.0;   // where the tick stands
        int tickLength = 4;   // pixels down from the ruler's top
        juce::String label;   // empty: a tick only
    };

    static constexpr int maxMarks = 64;

    // The marks over the visible frames [visibleStart, visibleEnd] of a valid sequence.
    static std::vector<Mark> marks (const Sequence& sequence, double visibleStart, double visibleEnd);

    // Whether the sequence's beats are long enough, in frames, to count.
    static bool hasBeatRuler (const Sequence& sequence, double visibleEnd);

    static std::vector<Mark> beatMarks (const Sequence& sequence, double visibleStart, double visibleEnd);
    static std::vector<Mark> secondMarks (const Sequence& sequence, double visibleStart, double visibleEnd);
};
