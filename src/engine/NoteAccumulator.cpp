/*
 * Decays the accumulated sum exponentially over the samples since the last note-on, then stores
 * the new note-on clock; clear zeroes that state.
 */
#include "NoteAccumulator.h"

#include <cmath>

void NoteAccumulator::decayTo (int64_t clock) noexcept
{
    if (started)
    {
        const double k = sync ? (double) tempoFactor : 1.0;
        const double tau = k * (double) time;
        const auto elapsed = clock - lastNoteOnClock;

        // A zero time constant, unknown rate or non-advancing clock leaves the value unchanged;
        // elapsed equal to tau times the sample rate scales it by 1/e.
        if (tau > 0.0 && sampleRate > 0.0 && elapsed > 0)
            value = (float) ((double) value * std::exp (-(double) elapsed / (tau * sampleRate)));
    }

    lastNoteOnClock = clock;
    started = true;
}

void NoteAccumulator::clear() noexcept
{
    value = 0.0f;
    lastNoteOnClock = 0;
    started = false;
}
