#pragma once

#include <cstdint>

// The audio randomness of the whole plug-in: xoshiro128+ (shift 9, rotation 11), seeded with
// four fixed words and never reseeded. Each thread draws from its own copy of that state, so
// instances whose audio threads run at once never race on it and no lock is needed; one
// thread serving several instances interleaves one sequence between them.

// One step; returns (s0 + s3) of the state before the step.
uint32_t randomBits() noexcept;

// One step; a float in [0, 1).
float randomFloat() noexcept;

// One step; +1 when the step's result is odd, else -1.
float randomSign() noexcept;

// The generator's step on an explicit state, for callers and tests that keep their own.
uint32_t xoshiro128PlusStep (uint32_t (&state)[4]) noexcept;
