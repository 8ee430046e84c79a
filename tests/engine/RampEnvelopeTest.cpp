/*
 * Tests RampEnvelope at a 1000 Hz rate, where a time in seconds times 1000 gives samples. The
 * fixture prepares a free-running ramp; each test sets fields, calls updateCoefficient where a
 * glide time matters, then start, and reads the rendered values from channel 0.
 */
#include "engine/RampEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// 0.01 s is 10 samples here, 0.032 s is 32.
constexpr double rate = 1000.0;

struct RampFixture : ::testing::Test
{
    RampEnvelope ramp;
    ChannelBuffer buffer;

    void SetUp() override
    {
        buffer.allocate (rate, 256);
        // Set before prepare so times are not tempo-scaled; the hold test turns sync on later with
        // setSync.
        ramp.tempoSync = false;
        ramp.prepare (rate);
    }

    // The returned pointer is the shared buffer, so the next render overwrites it; no render here
    // asks for more than 256 samples.
    const float* render (int n)
    {
        ramp.render (buffer, 0, n);
        return buffer.getChannel (0);
    }
};
} // namespace

TEST_F (RampFixture, NoAttackJumpsToAmountThenApproachesEnd)
{
    ramp.amount = 1.0f;
    ramp.endValue = 0.0f;
    ramp.glideTime = 0.01f; // 10 samples
    ramp.updateCoefficient();
    ramp.start (1.0f, 0.0f);
    EXPECT_FLOAT_EQ (ramp.value, 1.0f);

    const float* v = render (20);
    // One sample into a 10-sample time constant, falling from 1 towards 0, gives e^(-0.1).
    EXPECT_NEAR (v[0], std::exp (-0.1f), 1.0e-6f);
    EXPECT_NEAR (v[9], std::exp (-1.0f), 1.0e-5f); // one time constant

    ramp.glideTime = 0.0f;
    ramp.updateCoefficient();
    ramp.start (1.0f, 0.0f);
    EXPECT_FLOAT_EQ (render (1)[0], 0.0f); // at the end value after one sample
}

TEST_F (RampFixture, GeometricModeStartsAtFloorAndRisesByCoefficient)
{
    ramp.geometric = true;
    ramp.amount = 0.0f;
    ramp.endValue = 1.0f;
    ramp.glideTime = 0.1f;
    ramp.updateCoefficient();
    ramp.start (1.0f, 0.0f);
    EXPECT_FLOAT_EQ (ramp.value, 0.001f);

    const float* v = render (256);
    // The coefficient is e^(-0.01) for a 100-sample glide, so each sample divides by it.
    EXPECT_NEAR (v[0], 0.001f / ramp.coefficient, 1.0e-7f);
    EXPECT_NEAR (v[1] / v[0], 1.0f / ramp.coefficient, 1.0e-5f);

    // 0.001 * e^(n / 100) reaches 1 after about 691 samples, then stays capped.
    for (int i = 0; i < 3; ++i)
        v = render (256);

    EXPECT_FLOAT_EQ (v[255], 1.0f);
}

TEST_F (RampFixture, AdditiveModeSoftLimitsAboveOne)
{
    ramp.additive = true;
    ramp.amount = 1.0f;
    ramp.value = 0.5f;
    ramp.start (1.0f, 0.0f);
    // 0.5 plus amount 1 gives 1.5, soft-limited to 2 - 1/1.5.
    EXPECT_NEAR (ramp.value, 2.0f - 1.0f / 1.5f, 1.0e-6f); // 1.3333

    ramp.value = -0.5f;
    ramp.amount = -1.0f;
    ramp.start (1.0f, -10.0f);
    EXPECT_NEAR (ramp.value, -2.0f - 1.0f / -1.5f, 1.0e-6f);
}

TEST_F (RampFixture, AttackStepsShrinkAndEndExactlyOnTarget)
{
    ramp.amount = 0.8f;
    ramp.endValue = 0.8f;
    ramp.attackTime = 0.032f; // 32 samples
    ramp.value = 0.2f;
    ramp.start (1.0f, 0.0f);
    EXPECT_EQ (ramp.attackSamples, 32);
    EXPECT_FLOAT_EQ (ramp.value, 0.2f);

    const float* v = render (40);
    float previousStep = v[0] - 0.2f;

    for (int i = 1; i < 31; ++i)
    {
        const float step = v[i] - v[i - 1];
        EXPECT_GT (step, 0.0f) << i;
        EXPECT_LT (step, previousStep) << i;
        previousStep = step;
    }

    // Sample 31 is the 32nd of the attack, snapped exactly to the target.
    EXPECT_EQ (v[31], 0.8f);
    EXPECT_NEAR (v[30], 0.8f, 0.02f); // the geometric steps already add up to the target
    EXPECT_EQ (v[39], 0.8f);
}

TEST_F (RampFixture, HoldDelaysAndTempoStretchesGlide)
{
    ramp.amount = 1.0f;
    ramp.holdTime = 0.0055f; // 5 whole samples
    ramp.glideTime = 0.01f;
    ramp.updateCoefficient();
    ramp.start (1.0f, 0.0f);
    const float* v = render (6);

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (v[i], 1.0f) << i;

    EXPECT_LT (v[5], 1.0f);

    const float freeCoefficient = ramp.coefficient;
    ramp.setSync (true);
    ramp.setTempo (60.0); // half the tempo, twice the time
    // Twice the time constant makes the per-sample coefficient the square root.
    EXPECT_NEAR (ramp.coefficient, std::sqrt (freeCoefficient), 1.0e-6f);
    ramp.setTempo (0.0);
    // A tempo of 0 leaves the factor at 1.
    EXPECT_FLOAT_EQ (ramp.tempoFactor, 1.0f);
}

TEST_F (RampFixture, ReleasedBufferIsSkipped)
{
    // With no channels render writes nothing, and the value stays where start put it.
    buffer.release();
    ramp.amount = 1.0f;
    ramp.start (1.0f, 0.0f);
    ramp.render (buffer, 0, 64);
    EXPECT_EQ (buffer.getNumChannels(), 0);
    EXPECT_FLOAT_EQ (ramp.value, 1.0f);
}
