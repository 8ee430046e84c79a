#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

// One cycle of a control shape in 8192 samples, read with wrap-around and linear
// interpolation. Every consumer reads through read() so all agree on the mapping
// (position = phase * 8191).
class Wavetable
{
public:
    static constexpr uint32_t tableSize = 8192;
    static constexpr uint32_t tableMask = tableSize - 1;

    Wavetable();

    float* getSamples() noexcept { return samples.get(); }
    const float* getSamples() const noexcept { return samples.get(); }
    uint32_t getSize() const noexcept { return tableSize; }
    uint32_t getMask() const noexcept { return tableMask; }

    // Phases outside [0, 1) wrap through the mask; a non-finite phase reads 0.
    float read (float phase) const noexcept
    {
        const float position = phase * (float) tableMask;

        if (! (position > -2.0e9f && position < 2.0e9f))
            return 0.0f;

        const float floored = std::floor (position);
        const auto i = (uint32_t) (int64_t) floored;
        const float a = samples[i & tableMask];
        const float b = samples[(i + 1) & tableMask];
        return a + (b - a) * (position - floored);
    }

private:
    std::unique_ptr<float[]> samples;
};
