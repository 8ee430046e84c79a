#pragma once

#include <algorithm>
#include <cmath>

// Decibels as the editor's meters show them: never below -100 dB, silence included.
inline float meterDb (float linear) noexcept
{
    return std::max (-100.0f, 20.0f * std::log10 (std::max (linear, 0.000001f)));
}
