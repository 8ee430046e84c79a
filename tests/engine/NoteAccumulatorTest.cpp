#include "engine/NoteAccumulator.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (NoteAccumulator, DecaysBetweenNoteOnsByItsTimeAndTempo)
{
    const struct { bool sync; float tempoFactor; float expected; } cases[] = {
        { false, 1.0f, std::exp (-1.0f) },  // 0.1 s after the first note, time 0.1 s
        { true, 1.0f, std::exp (-1.0f) },   // synced at 120 bpm: the same
        { true, 2.0f, std::exp (-0.5f) },   // synced at 60 bpm: twice as long
        { false, 2.0f, std::exp (-1.0f) },  // the tempo does not matter unsynced
    };

    for (const auto& c : cases)
    {
        NoteAccumulator acc;
        acc.sampleRate = 48000.0;
        acc.sync = c.sync;
        acc.tempoFactor = c.tempoFactor;

        acc.decayTo (1000);    // the first note-on: nothing to decay yet
        EXPECT_TRUE (acc.started);
        acc.value += 1.0f;
        acc.decayTo (1000 + 4800);
        EXPECT_NEAR (acc.value, c.expected, 1.0e-5f);
        EXPECT_EQ (acc.lastNoteOnClock, 5800);
    }
}

TEST (NoteAccumulator, ClearKeepsSettings)
{
    NoteAccumulator acc;
    EXPECT_FLOAT_EQ (acc.time, 0.1f);
    EXPECT_FLOAT_EQ (acc.ceiling, 2.0f);
    EXPECT_TRUE (acc.sync);

    acc.value = 3.0f;
    acc.time = 0.5f;
    acc.decayTo (10);
    acc.clear();
    EXPECT_EQ (acc.value, 0.0f);
    EXPECT_FALSE (acc.started);
    EXPECT_EQ (acc.lastNoteOnClock, 0);
    EXPECT_FLOAT_EQ (acc.time, 0.5f);

    // Without a rate nothing decays.
    acc.value = 2.0f;
    acc.decayTo (0);
    acc.decayTo (1000);
    EXPECT_EQ (acc.value, 2.0f);
}
