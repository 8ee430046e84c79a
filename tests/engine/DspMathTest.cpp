/*
 * Checks the engine's scalar helpers against hand-worked values: the saturation curve, unit
 * clamping, linear and Catmull-Rom interpolation, the one-pole smoothing coefficient and
 * frequency-to-note conversion.
 */
#include "engine/DspMath.h"

#include <gtest/gtest.h>

TEST (DspMath, SoftSaturateCurve)
{
    EXPECT_NEAR (softSaturate (1.0f), 0.7778f, 0.0001f);
    EXPECT_NEAR (softSaturate (-1.0f), -0.7778f, 0.0001f);
    EXPECT_FLOAT_EQ (softSaturate (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (softSaturate (0.0f), 0.0f);
    // Inputs beyond 4 behave like 4.
    EXPECT_FLOAT_EQ (softSaturate (100.0f), softSaturate (4.0f));
    EXPECT_FLOAT_EQ (softSaturate (-1.0e30f), softSaturate (-4.0f));
    // The double overload must reach 7/9 to double precision, not only the float rounding 0.7778.
    EXPECT_NEAR (softSaturate (1.0), 7.0 / 9.0, 1.0e-12);
}

TEST (DspMath, ClampUnitAndLerp)
{
    for (auto [x, expected] : { std::pair { -1.0f, 0.0f }, { 0.0f, 0.0f }, { 0.3f, 0.3f }, { 1.0f, 1.0f }, { 7.5f, 1.0f } })
        EXPECT_NEAR (clampUnit (x), expected, 1.0e-6f) << x;

    // The fraction comes first: 2 + 0.25 × (6 − 2) = 3.
    EXPECT_FLOAT_EQ (lerp (0.25f, 2.0f, 6.0f), 3.0f);
    EXPECT_DOUBLE_EQ (lerp (0.5, -1.0, 1.0), 0.0);
}

TEST (DspMath, CatmullRomPassesThroughInnerPointsAndKeepsLines)
{
    // Arguments are t and then four points; t = 0 returns the second point and t = 1 the third.
    EXPECT_FLOAT_EQ (catmullRom (0.0f, 5.0f, 1.0f, -2.0f, 8.0f), 1.0f);
    EXPECT_FLOAT_EQ (catmullRom (1.0f, 5.0f, 1.0f, -2.0f, 8.0f), -2.0f);

    // Points on a line give the line.
    for (float t : { 0.1f, 0.5f, 0.9f })
        EXPECT_NEAR (catmullRom (t, 0.0f, 1.0f, 2.0f, 3.0f), 1.0f + t, 1.0e-6f);
}

TEST (DspMath, SmoothingCoefficientSettlesWithinItsTime)
{
    const double rate = 48000.0;
    const float time = 0.01f;
    const float c = smoothingCoefficient (time, rate);
    float y = 0.0f;

    // With 0.01 s at 48 kHz this runs 480 one-pole steps toward 1, so the coefficient must bring y
    // within e^-5 of the target in that time.
    for (int i = 0; i < (int) (time * rate); ++i)
        y += (1.0f - y) * c;

    EXPECT_NEAR (y, 1.0f - std::exp (-5.0f), 0.001f); // 99.3 %
    EXPECT_FLOAT_EQ (hzToNote (440.0f), 69.0f);
    // Doubling the frequency adds 12 notes.
    EXPECT_NEAR (hzToNote (880.0f), 81.0f, 1.0e-5f);
}
