#include "engine/RepeatedSum.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// The plain way: one float addition per step.
float stepByStep (float x, float d, float limit, int& steps)
{
    while (steps > 0 && x + d < limit)
    {
        x += d;
        --steps;
    }

    return x;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}
} // namespace

// Phases anywhere in [0, 1), steps from oscillator increments at every scale (including ones
// that fall halfway between two units of a binade, whose rounding alternates), limits at 1
// and below: the jumps land on exactly the float the single steps reach, with the same count.
TEST (RepeatedSum, MatchesOneAdditionAtATime)
{
    signal_measure::Noise random { 91u };
    int cases = 0;

    for (int trial = 0; trial < 40000; ++trial)
    {
        const float u = 0.5f + 0.5f * random.next(), v = 0.5f + 0.5f * random.next();
        float x = u * u * u;
        float d = std::ldexp (v, -(int) (2.0f + 26.0f * (0.5f + 0.5f * random.next())));

        if (trial % 7 == 0)
            d = std::ldexp (3.0f, -25); // 1.5 units of the binade [0.5, 1): ties
        if (trial % 11 == 0)
            x = 0.0f;

        const float limit = trial % 5 == 0 ? 0.75f : 1.0f;
        const int steps = 1 + (int) (5000.0f * (0.5f + 0.5f * random.next()));

        int expectedLeft = steps, actualLeft = steps;
        const float expected = stepByStep (x, d, limit, expectedLeft);
        const float actual = addRepeatedBelow (x, d, limit, actualLeft);
        ASSERT_TRUE (sameBits (expected, actual)) << "x " << x << " d " << d << " steps " << steps << ": " << expected << " vs " << actual;
        ASSERT_EQ (expectedLeft, actualLeft);
        ++cases;
    }

    EXPECT_EQ (cases, 40000);
}

TEST (RepeatedSum, NonPositiveAndNonFiniteStepsGoOneByOne)
{
    for (const float d : { 0.0f, -1.0e-4f, std::nanf (""), INFINITY })
    {
        int expectedLeft = 300, actualLeft = 300;
        const float expected = stepByStep (0.25f, d, 1.0f, expectedLeft);
        const float actual = addRepeatedBelow (0.25f, d, 1.0f, actualLeft);
        EXPECT_TRUE (sameBits (expected, actual) || (std::isnan (expected) && std::isnan (actual))) << d;
        EXPECT_EQ (expectedLeft, actualLeft) << d;
    }
}
