#pragma once

#include "Wavetable.h"

#include <array>

// Read-only signal-processing tables shared by every instance in the process. The first live
// processor builds them and the last one frees them; audio threads only read them.

constexpr int numSharedWavetables = 14;

// The slots that hold a shape; the others stay empty.
enum SharedWavetableSlot
{
    sineWavetable = 0,
    triangleWavetable = 1,
    raisedCosineWavetable = 10,
    detuneWavetable = 11,
    quarterSineWavetable = 12
};

// The slot array (numSharedWavetables entries, empty slots null), or null while no processor
// lives. Code that may run without a processor around it must check.
const Wavetable* const* sharedWavetables() noexcept;

// Start phases of n unison oscillators (n entries, n = 1..8); null for any other n or while
// no processor lives.
const float* unisonPhaseOffsets (int n) noexcept;

// The echo's synchronised time ratios, by its time choice 0..9. Static data, always present.
extern const std::array<float, 10> echoSyncRatios;

// Called by every processor constructor and destructor. Both take one process-wide lock, so
// a build and a free never overlap and the tables live exactly while a processor does.
void buildStaticDspTables();
void releaseStaticDspTables();

// The number of live users of the tables.
int getStaticDspTableUsers() noexcept;

// Holds the tables for a scope, for code that runs engine parts without a processor.
struct ScopedStaticDspTables
{
    ScopedStaticDspTables() { buildStaticDspTables(); }
    ~ScopedStaticDspTables() { releaseStaticDspTables(); }
    ScopedStaticDspTables (const ScopedStaticDspTables&) = delete;
    ScopedStaticDspTables& operator= (const ScopedStaticDspTables&) = delete;
};
