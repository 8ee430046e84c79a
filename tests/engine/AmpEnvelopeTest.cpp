#include "engine/AmpEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 1000.0;

struct AmpFixture : ::testing::Test
{
    AmpEnvelope env;
    ChannelBuffer buffer;

    void SetUp() override
    {
        buffer.allocate (rate, 4096);
        env.tempoSync = false;
        env.prepare (rate);
    }

    void setTimes (float a, float d, float s, float r)
    {
        env.setAttackTime (a);
        env.setDecayTime (d);
        env.baseSustain = s;
        env.setReleaseTime (r);
    }

    // Renders n samples and returns them.
    std::vector<float> run (int n)
    {
        std::vector<float> out;

        while (n > 0)
        {
            const int chunk = std::min (n, buffer.getSize());
            env.render (buffer, 0, chunk);
            out.insert (out.end(), buffer.getChannel (0), buffer.getChannel (0) + chunk);
            n -= chunk;
        }

        return out;
    }

    // Samples until the state changes from its current value (or the limit).
    int samplesInState (int limit = 100000)
    {
        const int s = env.state;

        for (int i = 1; i <= limit; ++i)
        {
            run (1);

            if (env.state != s)
                return i;
        }

        return -1;
    }
};
} // namespace

TEST_F (AmpFixture, FullVelocityPeaksAtSaturatedOne)
{
    setTimes (0.01f, 0.1f, 0.5f, 0.1f);
    env.gate (1.0f, 0.0f);
    EXPECT_EQ (env.state, AmpEnvelope::stateAttack);
    EXPECT_NEAR (env.peak, 0.7778f, 0.0001f);

    // Linear attack of 10 samples reaches the peak exactly, then decays.
    EXPECT_EQ (samplesInState(), 10);
    EXPECT_EQ (env.state, AmpEnvelope::stateDecay);
    EXPECT_FLOAT_EQ (env.level, env.peak);
}

TEST_F (AmpFixture, StateTimesThroughAWholeNote)
{
    // Decay 0.1 s: the decay multiplier falls below 2^-8 after ln(256) * 100 samples.
    setTimes (0.0f, 0.1f, 0.5f, 0.05f);
    env.gate (1.0f, 0.0f);
    EXPECT_EQ (env.state, AmpEnvelope::stateDecay);
    EXPECT_NEAR (samplesInState(), std::log (256.0) * 100.0, 1.0);
    EXPECT_EQ (env.state, AmpEnvelope::stateSustain);
    EXPECT_NEAR (env.level, 0.5f * env.peak, 0.005f);

    // Release: the level falls by e each 50 samples.
    const float before = env.level;
    env.gate (0.0f, 0.0f);
    EXPECT_EQ (env.state, AmpEnvelope::stateRelease);
    const auto out = run (50);
    EXPECT_NEAR (out[49] / before, std::exp (-1.0f), 0.001f);

    // It ends (the silence floor) well before the float would reach exactly zero.
    EXPECT_GT (samplesInState(), 0);
    EXPECT_EQ (env.state, AmpEnvelope::stateOff);
    EXPECT_EQ (env.level, 0.0f);
}

TEST_F (AmpFixture, ReleaseDuringDecayContinuesTheDecayUntilReleaseIsSteeper)
{
    // A slow release (1 s) during a fast decay (0.1 s): the decay goes on as if the note
    // were held until its slope falls below the release's, then the release takes over.
    AmpEnvelope held;
    held.tempoSync = false;
    held.prepare (rate);

    for (auto* e : { &env, &held })
    {
        e->setDecayTime (0.1f);
        e->baseSustain = 0.5f;
        e->setReleaseTime (1.0f);
        e->gate (1.0f, 0.0f);
    }

    run (10);
    ChannelBuffer other;
    other.allocate (rate, 4096);
    held.render (other, 0, 10);

    env.release();
    EXPECT_EQ (env.state, AmpEnvelope::stateReleaseDuringDecay);

    int decaySamples = 0;

    while (env.state == AmpEnvelope::stateReleaseDuringDecay && decaySamples < 10000)
    {
        const float level = run (1)[0];
        held.render (other, 0, 1);

        if (env.state == AmpEnvelope::stateReleaseDuringDecay)
        {
            ASSERT_FLOAT_EQ (level, other.getChannel (0)[0]) << decaySamples;
        }

        ++decaySamples;
    }

    EXPECT_EQ (env.state, AmpEnvelope::stateRelease);
    // The switch comes when (level - sustain) * (1 - e^-1/100) <= level * (1 - e^-1/1000):
    // level - 0.5 peak below about a tenth of the level, some 150 samples into the decay.
    EXPECT_GT (decaySamples, 100);
    EXPECT_LT (decaySamples, 250);

    // A release while sustaining goes straight to release.
    setTimes (0.0f, 0.0f, 0.5f, 0.02f);
    env.gate (1.0f, 0.0f);
    run (2);
    EXPECT_EQ (env.state, AmpEnvelope::stateSustain);
    env.release();
    EXPECT_EQ (env.state, AmpEnvelope::stateRelease);
}

TEST_F (AmpFixture, SustainPedalHoldsUntilPedalUp)
{
    struct Case { const char* name; float decay; int samplesBeforeOff; int heldState; };
    const Case cases[] = {
        { "released in sustain", 0.0f, 5, AmpEnvelope::statePedalHeld },
        { "released during decay", 0.1f, 20, AmpEnvelope::stateDecay },
    };

    for (const auto& c : cases)
    {
        env.prepare (rate);
        setTimes (0.0f, c.decay, 0.5f, 0.05f);
        env.gate (1.0f, 0.0f);
        run (c.samplesBeforeOff);
        env.holdByPedal();
        EXPECT_EQ (env.state, c.heldState) << c.name;

        run (2000); // a decay under the pedal ends held, not sustaining
        EXPECT_EQ (env.state, AmpEnvelope::statePedalHeld) << c.name;
        EXPECT_NEAR (env.level, 0.5f * env.peak, 0.005f) << c.name;

        env.pedalUp();
        EXPECT_EQ (env.state, AmpEnvelope::stateRelease) << c.name;
    }

    // A note released during its attack under the pedal turns to decay, marked pending.
    env.prepare (rate);
    setTimes (0.05f, 0.1f, 0.5f, 0.05f);
    env.gate (1.0f, 0.0f);
    run (10);
    env.holdByPedal();
    EXPECT_EQ (env.state, AmpEnvelope::stateDecay);
    EXPECT_TRUE (env.pedalPending);
    env.pedalUp();
    EXPECT_TRUE (env.state == AmpEnvelope::stateReleaseDuringDecay || env.state == AmpEnvelope::stateRelease);
    EXPECT_FALSE (env.pedalPending);
}

TEST_F (AmpFixture, NoDecayGoesFromAttackToSustainAndWritesEverySample)
{
    setTimes (0.005f, 0.0f, 0.6f, 0.1f);
    std::fill (buffer.getChannel (0), buffer.getChannel (0) + 20, -1.0f);
    env.gate (1.0f, 0.0f);
    env.render (buffer, 0, 20);

    for (int i = 0; i < 20; ++i)
        EXPECT_GE (buffer.getChannel (0)[i], 0.0f) << i;

    EXPECT_EQ (env.state, AmpEnvelope::stateSustain);
    EXPECT_NEAR (env.level, 0.6f * env.peak, 1.0e-6f);
}

TEST_F (AmpFixture, SustainFadeOfEightSecondsOrMoreHolds)
{
    for (auto [fade, fades] : { std::pair { 8.0f, false }, { 20.0f, false }, { 7.9f, true } })
    {
        env.prepare (rate);
        setTimes (0.0f, 0.0f, 0.5f, 0.1f);
        env.setSustainFadeTime (fade);
        env.gate (1.0f, 0.0f);
        run (2);
        const float start = env.level;
        run (1000);
        EXPECT_EQ (env.level < start * 0.99f, fades) << fade;

        if (fades) // one time constant of the fade per 7.9 s
        {
            EXPECT_NEAR (env.level / start, std::exp (-1000.0f / 7900.0f), 0.001f);
        }
    }
}

TEST_F (AmpFixture, RegateKeepsAHigherLevelAsPeakAndFloorRaisesLevel)
{
    setTimes (0.0f, 0.0f, 1.0f, 0.1f);
    env.gate (1.0f, 0.0f);
    run (1);
    const float high = env.level;
    env.velocitySensitivity = 1.0f;
    env.gate (0.01f, 0.0f); // saturating 0.01 + level gives less than the level itself
    EXPECT_GE (env.peak, high);

    AmpEnvelope other;
    other.prepare (rate);
    other.gate (0.5f, 0.9f);
    EXPECT_GE (other.peak, 0.9f);
}

TEST_F (AmpFixture, LinkedAccumulatorRaisesChordPeaks)
{
    NoteAccumulator acc;
    std::vector<AmpEnvelope> voices (3);
    const float expected[] = { 0.7778f, 0.9841f, 1.0f };

    for (size_t i = 0; i < voices.size(); ++i)
    {
        voices[i].prepare (rate);
        voices[i].sharedLevel = &acc;
        voices[i].gate (1.0f, 0.0f);
        EXPECT_NEAR (voices[i].peak, expected[i], 0.0001f) << i;
        EXPECT_FLOAT_EQ (acc.value, (float) (i + 1));
    }
}

TEST_F (AmpFixture, UnpreparedIgnoresGateAndRelease)
{
    AmpEnvelope cold;
    cold.gate (1.0f, 0.0f);
    EXPECT_EQ (cold.state, AmpEnvelope::stateOff);
    cold.state = AmpEnvelope::stateSustain;
    cold.release();
    cold.holdByPedal();
    EXPECT_EQ (cold.state, AmpEnvelope::stateSustain);
}

TEST_F (AmpFixture, SustainTargetIsSmoothedOverFiveMilliseconds)
{
    buffer.allocate (48000.0, 4800);
    env.prepare (48000.0);
    setTimes (0.0f, 0.0f, 0.2f, 0.1f);
    env.sustainTarget = 0.5f;
    env.gate (1.0f, 0.0f);
    run (240); // one time constant
    EXPECT_NEAR (env.smoothedSustain, 0.5f * (1.0f - std::exp (-1.0f)), 0.002f);
    run (4800);
    EXPECT_NEAR (env.smoothedSustain, 0.5f, 1.0e-5f);
    EXPECT_NEAR (env.level, 0.7f * env.peak, 1.0e-5f);
}
