#pragma once

// Where a grain's quiet ends stop: the first sample at which the energy summed from the start
// (one sample after the other, in doubles) exceeds half a millionth of the grain's energy, and
// the same from the end. A grain with no energy, or one that is not finite, keeps nothing.
namespace grain_trim
{
struct Bounds
{
    int first = 0, last = -1; // the kept samples, both ends included
    bool keepsAny = false;
};

// The bounds by their definition: a running sum sample by sample.
Bounds exact (const float* samples, int length) noexcept;

// The same bounds, found from sums of eight samples at a time: a running sum in another order
// differs from the one sample by sample by far less than `slack` times itself, so wherever
// that margin decides, it decides alike; where it cannot, the definition does.
Bounds find (const float* samples, int length, double slack = 1.0e-10) noexcept;
} // namespace grain_trim
