#pragma once

#include "Sequence.h"

#include <vector>

// A step sequence: one held frame per step, each the first frame of that step's sequence
// mapped onto the bins of the first step given (the reference). Null steps are rests and stay
// silent, as do steps that are not valid sequences. With d = stepsPerBeat (1 below 2) a step
// lasts 500 / d ms and the whole run n / d beats; it loops over all its steps.
//
// Without any step (every step a rest, or none at all) the result is an empty sequence.
Sequence buildStepSequence (const std::vector<const Sequence*>& steps, int stepsPerBeat);
