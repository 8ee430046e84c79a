#pragma once

#include <cmath>

// Repeats x = x + d in float arithmetic up to `steps` times, stopping before a step whose
// result would reach `limit`; returns x and lowers `steps` by the steps taken. The result is
// the same float the steps one by one give, found in a few operations per binade: within a
// binade every sum rounds to a multiple of the same unit, so each step adds the same amount
// (unless d falls exactly halfway between two multiples, where the rounding alternates; then
// it steps one by one). What an oscillator phase that nobody reads needs to move on exactly.
inline float addRepeatedBelow (float x, float d, float limit, int& steps) noexcept
{
    // Only the plain case jumps: a positive step from a phase at least as large.
    const bool jumps = d > 0.0f && std::isfinite (d) && std::isfinite (limit);

    while (steps > 0)
    {
        const float next = x + d;

        if (! (next < limit))
            return x;

        if (jumps && x >= d && x >= 1.17549435e-38f) // a normal float: its binade has one unit
        {
            int exponent = 0;
            std::frexp (x, &exponent); // x in [2^(exponent - 1), 2^exponent)
            const double top = std::ldexp (1.0, exponent);
            const float unit = std::ldexp (1.0f, exponent - 1 - 23);
            const float amount = next - x; // exact: next lies within a factor of two of x
            const float other = x + unit;

            if (other < top && (float) (other + d) - other == amount && amount > 0.0f)
            {
                // Each step adds `amount` while the exact sum stays inside the binade and below
                // the limit; stop a few steps short and let single steps take the edge.
                const double room = (std::fmin (top, (double) limit) - (double) d - (double) x) / (double) amount;
                const double jump = std::fmin (std::floor (room) - 2.0, (double) steps - 1.0);

                if (jump >= 1.0)
                {
                    x = (float) ((double) x + jump * (double) amount);
                    steps -= (int) jump;
                    continue;
                }
            }
        }

        x = next;
        --steps;
    }

    return x;
}
