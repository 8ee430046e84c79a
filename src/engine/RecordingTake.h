#pragma once

#include "data/Sequence.h"

#include <cstdint>
#include <vector>

// What the analyser's recorder hands over: one row of level bytes per analysis hop.
struct RecordingTake
{
    std::vector<uint8_t> bytes;  // framesRecorded rows of binsPerFrame bytes
    int framesRecorded = 0;
    int binsPerFrame = 0;        // window / 2 + 1 (every second FFT bin)
    double hopPeriodMs = 0.0;
    double binSpacingHz = 0.0;   // sample rate / window
};

// Puts the recorded hops on a 12.5 ms frame grid: each frame is the mean power of the hops
// that fall in it. A take with nothing in it gives a sequence of 0 frames (not valid).
Sequence buildRecordedSequence (const RecordingTake& take);
