#include "RandomGenerator.h"

namespace
{
// Plain data with a constant initialiser: no constructor runs on first use in a thread.
thread_local uint32_t threadState[4] = { 1812433253u, 2588855015u, 1866561399u, 3126196942u };

constexpr uint32_t rotateLeft (uint32_t x, int k) noexcept { return (x << k) | (x >> (32 - k)); }
} // namespace

uint32_t xoshiro128PlusStep (uint32_t (&s)[4]) noexcept
{
    const uint32_t result = s[0] + s[3];
    const uint32_t t = s[1] << 9;

    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotateLeft (s[3], 11);

    return result;
}

uint32_t randomBits() noexcept
{
    return xoshiro128PlusStep (threadState);
}

float randomFloat() noexcept
{
    // The top 128 values of the 31-bit range round up to 1.0f; keep them just below 1.
    const float x = (float) (randomBits() >> 1) * (1.0f / 2147483648.0f);
    return x < 1.0f ? x : 0.99999994f;
}

float randomSign() noexcept
{
    return (randomBits() & 1u) != 0 ? 1.0f : -1.0f;
}
