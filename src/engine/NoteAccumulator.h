#pragma once

#include <cstdint>

// A decaying sum of what note-ons add: notes started close together (a chord, a fast run)
// find a larger sum than a lone note. The engine owns two (amp and pitch); voices hold
// non-owning links. The decay is applied in steps, at note-ons, from the engine's clock.
struct NoteAccumulator
{
    double sampleRate = 0.0;
    float value = 0.0f;        // the decayed sum
    float time = 0.1f;         // decay time constant, seconds
    float tempoFactor = 1.0f;  // 120 / bpm
    float ceiling = 2.0f;      // soft limit the note voice applies to its pitch amount
    bool sync = true;          // time follows the tempo factor
    bool started = false;      // lastNoteOnClock holds a note-on's clock
    int64_t lastNoteOnClock = 0;

    // Decays the value to `clock` (a reading of the engine's sample clock) and makes that the
    // clock of the last note-on.
    void decayTo (int64_t clock) noexcept;

    // Value 0, clock 0, not started; time, tempo factor, ceiling and sync stay.
    void clear() noexcept;
};
