#pragma once

#include "data/Sequence.h"

// The sequence view's level brush: an ellipse over frames and octaves that raises or lowers
// level bytes, strongest (3 steps of 0.5 dB) at its centre and fading to nothing at its rim.
struct LevelBrush
{
    double centreFrame = 0.0;    // fractional frame under the mouse
    double centreOctave = 0.0;   // log2 of the frequency under the mouse
    double radiusFrames = 1.0;   // at least 1
    bool lower = false;

    static constexpr double radiusOctaves = 0.35;
    static constexpr double strongestSteps = 3.0;

    // One dab. Bin 0 is never painted. Raising starts silence from byte 1 and never reaches
    // silence; lowering can reach silence and leaves silence as it is. The number of bytes
    // changed.
    int apply (Sequence& sequence) const;
};
