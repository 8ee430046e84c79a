#include "engine/RandomGenerator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// xoshiro128+ written out from its published description, independent of the engine's copy.
struct ReferenceXoshiro
{
    uint32_t s[4] = { 1812433253u, 2588855015u, 1866561399u, 3126196942u };

    uint32_t next()
    {
        const uint32_t result = s[0] + s[3];
        const uint32_t t = s[1] << 9;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = (s[3] << 11) | (s[3] >> 21);
        return result;
    }
};

// Draws on a fresh thread, which starts from the generator's fixed seed.
std::vector<uint32_t> drawOnNewThread (int count)
{
    std::vector<uint32_t> out;
    std::thread ([&] { for (int i = 0; i < count; ++i) out.push_back (randomBits()); }).join();
    return out;
}
} // namespace

TEST (RandomGenerator, MatchesReferenceSequenceFromTheFixedSeed)
{
    const auto drawn = drawOnNewThread (1000);
    ASSERT_EQ (drawn.size(), 1000u);
    EXPECT_EQ (drawn[0], 643662899u); // 1812433253 + 3126196942 modulo 2^32

    ReferenceXoshiro reference;

    for (size_t i = 0; i < drawn.size(); ++i)
        ASSERT_EQ (drawn[i], reference.next()) << "draw " << i;
}

TEST (RandomGenerator, FloatAndSignFollowTheBits)
{
    std::vector<float> floats, signs;
    std::thread ([&]
    {
        for (int i = 0; i < 500; ++i)
        {
            floats.push_back (randomFloat());
            signs.push_back (randomSign());
        }
    }).join();

    ReferenceXoshiro reference;

    for (size_t i = 0; i < floats.size(); ++i)
    {
        const uint32_t f = reference.next();
        const uint32_t s = reference.next();
        EXPECT_FLOAT_EQ (floats[i], std::min ((float) (f >> 1) / 2147483648.0f, 0.99999994f));
        EXPECT_GE (floats[i], 0.0f);
        EXPECT_LT (floats[i], 1.0f);
        EXPECT_EQ (signs[i], (s & 1u) ? 1.0f : -1.0f);
    }
}

TEST (RandomGenerator, ConcurrentDrawersEachSeeAWholeSequence)
{
    // Two audio threads drawing at once must not corrupt the state (a data race here would
    // also show in a ThreadSanitizer build).
    std::vector<uint32_t> a, b;
    std::thread ta ([&] { for (int i = 0; i < 20000; ++i) a.push_back (randomBits()); });
    std::thread tb ([&] { for (int i = 0; i < 20000; ++i) b.push_back (randomBits()); });
    ta.join();
    tb.join();

    ReferenceXoshiro reference;

    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto expected = reference.next();
        ASSERT_EQ (a[i], expected) << i;
        ASSERT_EQ (b[i], expected) << i;
    }
}

TEST (RandomGenerator, LargestDrawStaysBelowOne)
{
    uint32_t state[4] = { 0xffffffffu, 0, 0, 0 }; // s0 + s3 = 2^32 - 1, the largest result
    const uint32_t bits = xoshiro128PlusStep (state);
    EXPECT_EQ (bits, 0xffffffffu);
    EXPECT_EQ ((float) (bits >> 1) / 2147483648.0f, 1.0f); // why randomFloat limits it
}
