#include "FxTestSignals.h"

#include "engine/ParamIndex.h"
#include "fx/CompressorGain.h"
#include "fx/CompressorModule.h"

#include <gtest/gtest.h>

#include <limits>

using namespace fxtest;

TEST (CompressorGain, KneeAndRatio)
{
    struct Case { float level, threshold, ratio, knee, expected; };
    const Case cases[] = {
        { -20, -20, 4, 6, -0.5625f },   // middle of the knee: -0.75 * 3^2 / 12
        { -10, -20, 4, 6, -7.5f },      // 10 dB over at 4:1
        { -30, -20, 4, 6, 0.0f },       // well under
        { -20, -20, 4, 0, 0.0f },       // hard knee, exactly at the threshold
        { -14, -20, 4, 0, -4.5f },      // hard knee, 6 dB over
        { 0, -20, 1, 6, 0.0f },         // ratio 1 never changes the gain
        { 0, -60, 20, 6, -57.0f },      // 60 dB over at 20:1
    };

    for (auto& c : cases)
        EXPECT_NEAR (compressorGainDb (c.level, c.threshold, c.ratio, c.knee), c.expected, 1.0e-5f)
            << c.level << " dB, threshold " << c.threshold << ", ratio " << c.ratio << ", knee " << c.knee;
}

TEST (CompressorGain, ContinuousAndMonotonicThroughTheKnee)
{
    // Both knee edges join the straight parts (across 0.0002 dB the gain moves by under
    // 0.0002 dB, its slope being below 1), and the output level never falls as the input rises.
    for (float ratio : { 1.5f, 4.0f, 20.0f })
    {
        EXPECT_NEAR (compressorGainDb (-23.0001f, -20, ratio, 6), compressorGainDb (-22.9999f, -20, ratio, 6), 2.0e-4f);
        EXPECT_NEAR (compressorGainDb (-17.0001f, -20, ratio, 6), compressorGainDb (-16.9999f, -20, ratio, 6), 2.0e-4f);

        float previousOut = -1000.0f;

        for (float level = -40.0f; level <= 0.0f; level += 0.01f)
        {
            const float gain = compressorGainDb (level, -20, ratio, 6);
            EXPECT_LE (gain, 0.0f);
            EXPECT_GE (level + gain, previousOut - 1.0e-4f) << level;
            previousOut = level + gain;
        }
    }
}

namespace
{
struct Compressor
{
    explicit Compressor (double sampleRate = 48000.0, float threshold = -20, float ratio = 4, float attack = 10,
                         float release = 150, float makeup = 0)
    {
        module.setParameter (ParamIndex::compressorThreshold, threshold);
        module.setParameter (ParamIndex::compressorRatio, ratio);
        module.setParameter (ParamIndex::compressorAttack, attack);
        module.setParameter (ParamIndex::compressorRelease, release);
        module.setParameter (ParamIndex::compressorMakeup, makeup);
        module.setParameter (ParamIndex::compressorEnable, 1.0f);
        module.prepare (sampleRate, 512);
    }

    float levelDb()
    {
        float level, gain;
        module.getMeter (level, gain);
        return level;
    }

    float gainDb()
    {
        float level, gain;
        module.getMeter (level, gain);
        return gain;
    }

    CompressorModule module;
};
} // namespace

TEST (CompressorModule, SteadyDcLevels)
{
    // A DC input settles the detector at x (1 + 0.08 x); the output is the input times the
    // computed gain and the make-up. Expected levels worked out by hand:
    // x = 1 gives 1.08 (+0.668 dB): 20.668 dB over -20 at 4:1 is -15.501 dB.
    struct Case { float input, makeupDb, expectedOut; };
    const Case cases[] = {
        { 1.0f, 0.0f, 0.167854f },
        { 1.0f, 6.0f, 0.334913f },
        { 0.5f, 0.0f, 0.145200f },
        { 0.05f, 0.0f, 0.05f },      // -26 dB: below the knee, untouched
        { 0.05f, 12.0f, 0.199054f }, // make-up alone
    };

    for (auto& c : cases)
    {
        Compressor comp (48000, -20, 4, 10, 150, c.makeupDb);
        Stereo s (48000, c.input);
        run (comp.module, s);

        EXPECT_NEAR (s.left.back(), c.expectedOut, 2.0e-4f) << c.input << " with " << c.makeupDb << " dB";
        EXPECT_EQ (s.left.back(), s.right.back());
    }
}

TEST (CompressorModule, AttackAndReleaseTimeConstants)
{
    // A step of 1.0 drives the detector towards 1.08 with the attack's time constant: after
    // exactly 10 ms it stands at 1.08 (1 - 1/e).
    Compressor comp (48000, -20, 4, 10, 150);
    Stereo step (480, 1.0f);
    run (comp.module, step);
    EXPECT_NEAR (comp.levelDb(), toDb (1.08 * (1.0 - std::exp (-1.0))), 0.01);

    Stereo hold (48000, 1.0f);
    run (comp.module, hold);
    EXPECT_NEAR (comp.levelDb(), toDb (1.08), 0.001);

    // Silence lets it fall with the release's time constant: 1/e after 150 ms.
    Stereo silence (7200);
    run (comp.module, silence);
    EXPECT_NEAR (comp.levelDb(), toDb (1.08 * std::exp (-1.0)), 0.01);
}

TEST (CompressorModule, StereoLinkedGain)
{
    // Only the loud left channel drives the detector, yet both channels get the same gain.
    Compressor comp;
    auto s = sine (24000, 440, 48000, 0.9f);
    auto input = s;

    for (auto& r : s.right)
        r *= 0.01f;

    for (auto& r : input.right)
        r *= 0.01f;

    run (comp.module, s);

    for (int i = 12000; i < 24000; ++i)
    {
        if (std::abs (input.left[(size_t) i]) > 0.1f)
        {
            ASSERT_NEAR (s.left[(size_t) i] / input.left[(size_t) i], s.right[(size_t) i] / input.right[(size_t) i], 1.0e-4f) << i;
        }
    }

    EXPECT_LT (comp.gainDb(), -5.0f);
}

TEST (CompressorModule, RatioBelowOneCountsAsOne)
{
    Compressor comp (48000, -40, 0.5f);
    Stereo s (4800, 0.9f);
    run (comp.module, s);
    EXPECT_FLOAT_EQ (s.left.back(), 0.9f);
    EXPECT_EQ (comp.gainDb(), 0.0f);
}

TEST (CompressorModule, MetersAfterSilenceAndEmptySpans)
{
    Compressor comp;
    EXPECT_EQ (comp.levelDb(), CompressorModule::silentLevelDb);

    Stereo loud (4800, 1.0f);
    run (comp.module, loud);
    EXPECT_GT (comp.levelDb(), 0.0f);
    EXPECT_LT (comp.gainDb(), -10.0f);

    // 150 ms release: falling by 13.8 decades to below 0.000001 takes about 14 time constants.
    Stereo silence (48000 * 3);
    run (comp.module, silence);
    EXPECT_EQ (comp.levelDb(), CompressorModule::silentLevelDb);

    float dummy = 0;
    comp.module.process (&dummy, &dummy, 0, 0, 120.0);
    EXPECT_EQ (comp.gainDb(), 0.0f);
}

TEST (CompressorModule, NanBurstDoesNotSwitchCompressionOff)
{
    Compressor comp;
    Stereo s (9600, 1.0f);

    for (int i = 4800; i < 4900; ++i)
        s.left[(size_t) i] = std::numeric_limits<float>::quiet_NaN();

    s.right[4850] = std::numeric_limits<float>::infinity();
    run (comp.module, s);
    EXPECT_TRUE (allFinite (s));

    Stereo after (48000, 1.0f);
    run (comp.module, after);
    EXPECT_NEAR (after.left.back(), 0.167854f, 2.0e-4f);
    EXPECT_GT (comp.levelDb(), 0.0f);
}
