#pragma once

#include <array>
#include <cstdint>

// Level bytes: the one coding of a spectral power in recordings, snapshots and imported
// sequences. Byte 0 is silence; byte b stands for 0.5 * b - 128 dB of power.

// 0 for no (or a non-finite negative) power, else (10 log10 p + 128) * 2 rounded to the
// nearest integer (halves to even), limited to [1, 255].
uint8_t levelToByte (float power) noexcept;

// The 256 decoded powers: entry 0 is 0, entry b is 10^((0.5 b - 128) / 10).
const std::array<float, 256>& levelBytePowers() noexcept;
