#pragma once

#include "data/Sequence.h"

#include <juce_core/juce_core.h>

// The sequence editor's edits and read-outs that need no window: they work on a Sequence and
// plain numbers, so tests reach them directly.
namespace SequenceEdits
{
// Seconds with two decimals below 10 s and one from there on, then " s" (0.25 s, 12.5 s).
juce::String formatSeconds (double seconds);

// 1000 / frame period rounded, for the info line; any positive period gives a finite count.
int framesPerSecond (float framePeriodMs);

// Frames in reverse order, each frame's bytes unchanged; the trim and loop ranges mirrored
// with them, then normalised. Length in beats, flags and loop mode stay.
void reverse (Sequence& sequence);

// A frame's level: sqrt (sum of its bins' powers / 3). Silence (all bytes 0) is 0.
double frameLevel (const Sequence& sequence, int frame);

// Shifts every non-zero byte by the whole number of 0.5 dB steps that puts the loudest frame
// at -18 dB; a non-zero byte never becomes silence and silence stays. False, changing
// nothing, when every frame is silent (or the sequence is not valid).
bool normaliseLevel (Sequence& sequence);
constexpr double normaliseTargetDb = -18.0;

// The Length combo: id 1 "Free" (no length in beats), id n >= 2 is 2^(n - 2) beats. A stored
// length between the items picks the nearest power of two; lengths far outside give ids the
// combo has no item for (no selection).
int lengthIdForBeats (float beats);
float beatsForLengthId (int id);

// The measure combo: id = sync region + 1 ("Clip" 1, "Whole" 2, "Loop" 3); region 3 shows
// as "Clip", which it plays as.
int measureIdForFlags (int flags);
int flagsWithMeasureId (int flags, int id);
} // namespace SequenceEdits
