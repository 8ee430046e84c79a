/*
 * Encodes a power as a level byte in half-decibel steps, and decodes bytes back to powers through
 * a table that is built once, on first use.
 */
#include "LevelBytes.h"

#include <cmath>

uint8_t levelToByte (float power) noexcept
{
    if (! (power > 0.0f)) // NaN included
        return 0;

    // Each decibel is worth two codes. Power 1 gives (0 + 128) * 2 = 256, which is held at 255.
    // Power 1e-6 gives (-60 + 128) * 2 = 136.
    const double code = std::nearbyint ((10.0 * std::log10 ((double) power) + 128.0) * 2.0);

    if (! (code >= 1.0)) // also catches a NaN code
        return 1;

    return code >= 255.0 ? (uint8_t) 255 : (uint8_t) code;
}

const std::array<float, 256>& levelBytePowers() noexcept
{
    static const std::array<float, 256> table = []
    {
        std::array<float, 256> t {};

        // Entry 0 keeps its zero from the initialiser, so byte 0 decodes to silence rather than
        // 10^-12.8.
        for (int b = 1; b < 256; ++b)
            t[(size_t) b] = (float) std::pow (10.0, (0.5 * b - 128.0) / 10.0);

        return t;
    }();

    return table;
}
