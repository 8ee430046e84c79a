/*
 * Checks a waveshaper at two levels: WaveshaperCore, set up directly through its setters, and
 * WaveshaperModule, driven through parameter indices at 48 kHz with 512-sample blocks. The core
 * tests pin the shape function: full-scale input lands on the output level, curve 0 at zero drive
 * is tanh scaled to reach 1 at x = 1, the lookup tables follow evaluateCurve over [-4, 4],
 * non-finite input gives 0, and passThrough returns the input untouched. The module tests check
 * the dry path's clamping, the removal of the bias offset, and silence from NaN.
 */
#include "FxTestSignals.h"

#include "engine/ParamIndex.h"
#include "fx/WaveshaperModule.h"

#include <gtest/gtest.h>

#include <limits>

using namespace fxtest;

namespace
{
// Applies all five settings in a fixed order and returns the same core, so a test can reconfigure
// one instance on each loop pass; level, bias and mix default to 0 dB, 0 and fully wet.
WaveshaperCore& coreWith (WaveshaperCore& core, int curve, float drive, float levelDb = 0.0f, float bias = 0.0f,
                          float mix = 1.0f)
{
    core.setCurve (curve);
    core.setDrive (drive);
    core.setLevelDb (levelDb);
    core.setBias (bias);
    core.setMix (mix);
    return core;
}

// Prepares the module before setting its parameters, enables it and holds the level parameter at
// 0, so only curve, drive, bias and mix vary between tests.
std::unique_ptr<WaveshaperModule> makeShaper (int curve, float drive, float bias, float mix)
{
    auto shaper = std::make_unique<WaveshaperModule>();
    shaper->prepare (48000, 512);
    shaper->setParameter (ParamIndex::waveshaperEnable, 1.0f);
    shaper->setParameter (ParamIndex::waveshaperCurve, (float) curve);
    shaper->setParameter (ParamIndex::waveshaperDrive, drive);
    shaper->setParameter (ParamIndex::waveshaperBias, bias);
    shaper->setParameter (ParamIndex::waveshaperLevel, 0.0f);
    shaper->setParameter (ParamIndex::waveshaperMix, mix);
    return shaper;
}
} // namespace

TEST (WaveshaperCore, FullScaleInputComesOutAtTheLevel)
{
    WaveshaperCore core;

    for (int curve = 0; curve < WaveshaperCore::numCurves; ++curve)
        for (float drive : { 0.0f, 0.5f, 1.0f })
            for (float levelDb : { 0.0f, -6.0f, 12.0f })
            {
                coreWith (core, curve, drive, levelDb);
                const float level = core.getLevel();
                // One unit in the last place at the level's magnitude, about 1.19e-7 for a level
                // of 1, so only a single rounding step is allowed.
                const float ulp = std::nextafter (level, 2.0f * level) - level;
                EXPECT_LE (std::abs (core.shape (1.0f) - level), ulp)
                    << "curve " << curve << ", drive " << drive << ", level " << levelDb;
            }
}

TEST (WaveshaperCore, CurveZeroAtNoDriveIsNormalisedTanh)
{
    WaveshaperCore core;
    coreWith (core, 0, 0.0f);

    // x gathers rounding error from the repeated 0.001 additions, so the points are not exact
    // thousandths; the reference is computed in double.
    for (float x = -1.0f; x <= 1.0f; x += 0.001f)
        ASSERT_NEAR (core.shape (x), std::tanh ((double) x) / std::tanh (1.0), 1.0e-6) << x;
}

TEST (WaveshaperCore, TablesFollowTheCurves)
{
    // Exact at the sampled points, and the cubic read stays close in between (the kinks of
    // curve 3's inner clamp are the worst place). Curve 2 steps where its inner value a
    // crosses 0 (x = atanh (0.05 tanh 1.5 / 0.95) / 1.5): the table cannot follow a step
    // within the two entries around it.
    WaveshaperCore core;
    const float tubeStep = std::atanh (0.05f * std::tanh (1.5f) / 0.95f) / 1.5f;
    // Neighbouring table entries are 8/4095 ≈ 0.00195 apart.
    const float tableStep = 8.0f / 4095.0f;

    for (int curve = 0; curve < WaveshaperCore::numCurves; ++curve)
    {
        for (int i = 0; i < WaveshaperCore::tableSize; i += 7)
        {
            // i = 0 maps to -4 and i = 4095 maps to 4; at these points the cubic read must return
            // the stored value within 1e-5.
            const float x = (float) i / 4095.0f * 8.0f - 4.0f;
            ASSERT_NEAR (core.lookup (curve, x), WaveshaperCore::evaluateCurve (curve, x), 1.0e-5f) << curve << " at " << x;
        }

        // A step of 0.000731 does not divide the entry spacing, so the points fall at many
        // different offsets between entries.
        for (float x = -4.0f; x <= 4.0f; x += 0.000731f)
        {
            // Skips curve 2 within two entry spacings (about ±0.0039) of its step.
            if (curve != 2 || std::abs (x - tubeStep) > 2.0f * tableStep)
            {
                ASSERT_NEAR (core.lookup (curve, x), WaveshaperCore::evaluateCurve (curve, x), 3.0e-3f) << curve << " at " << x;
            }
        }

        // Inputs past the table's end read the same as its last point, at 4.
        EXPECT_EQ (core.lookup (curve, 9.0f), core.lookup (curve, 4.0f));
        EXPECT_NEAR (WaveshaperCore::evaluateCurve (curve, 0.0f), 0.0f, 1.0e-7f) << curve;
    }
}

TEST (WaveshaperCore, NonFiniteInputAndPassThrough)
{
    WaveshaperCore core;
    coreWith (core, 2, 1.0f, 0.0f, 0.5f, 0.5f);

    EXPECT_EQ (core.shape (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (core.shape (std::numeric_limits<float>::infinity()), 0.0f);
    // Finite input above 4 shapes exactly as 4 does, even with bias and half mix set.
    EXPECT_EQ (core.shape (100.0f), core.shape (4.0f));

    // passThrough skips the clamp as well: 7.5 comes back unchanged.
    core.passThrough = true;
    EXPECT_EQ (core.shape (7.5f), 7.5f);
    EXPECT_EQ (core.shape (-0.25f), -0.25f);
}

TEST (WaveshaperCore, TransferCurveSamplesTheShape)
{
    WaveshaperCore core;
    coreWith (core, 0, 0.7f);
    const auto curve = core.sampleTransferCurve (-1.0f, 1.0f);

    // 128 points spread evenly over [-1, 1]: point i lies at -1 + 2i/127, so index 64 sits at
    // about 0.0079, just above zero.
    ASSERT_EQ (curve.size(), 128u);
    EXPECT_EQ (curve.front(), core.shape (-1.0f));
    EXPECT_EQ (curve.back(), core.shape (1.0f));
    EXPECT_EQ (curve[64], core.shape (-1.0f + 2.0f * 64.0f / 127.0f));

    // Rising, then flat where the driven input reaches the table's end.
    for (size_t i = 1; i < curve.size(); ++i)
        EXPECT_GE (curve[i], curve[i - 1]) << i;

    // Near zero the curve must strictly rise, since drive 0.7 has not yet reached its flat part
    // there.
    EXPECT_GT (curve[64], curve[63]);
}

TEST (WaveshaperModule, MixZeroPassesTheInputClamped)
{
    // Curve 3 at full drive with bias 0.7 and mix 0. A noise amplitude of 6 makes the ±4 clamp
    // bite on the dry path.
    auto shaper = makeShaper (3, 1.0f, 0.7f, 0.0f);
    auto s = noise (4800, 6.0f);
    s.left[10] = std::numeric_limits<float>::quiet_NaN();
    s.right[20] = -std::numeric_limits<float>::infinity();
    const auto input = s;
    run (*shaper, s);

    for (int i = 0; i < s.size(); ++i)
    {
        const float l = input.left[(size_t) i], r = input.right[(size_t) i];
        ASSERT_EQ (s.left[(size_t) i], std::isfinite (l) ? std::clamp (l, -4.0f, 4.0f) : 0.0f) << i;
        ASSERT_EQ (s.right[(size_t) i], std::isfinite (r) ? std::clamp (r, -4.0f, 4.0f) : 0.0f) << i;
    }
}

TEST (WaveshaperModule, BiasOffsetIsRemovedByTheBlocker)
{
    // Bias 1 at drive 0 shifts the curve's input by 1: silence comes out as a step of
    // tanh(1)/tanh(1) = 1 that the 8 Hz blocker (20 ms time constant) takes away.
    auto shaper = makeShaper (0, 0.0f, 1.0f, 1.0f);
    Stereo silence (48000);
    run (*shaper, silence);

    // The first sample carries the full step, before the blocker has decayed it.
    EXPECT_NEAR (silence.left[0], 1.0f, 1.0e-5f);
    // Sample 960 is 20 ms in: exp(-2π·8·0.02) = exp(-1.005) ≈ 0.366, one time constant of decay.
    EXPECT_NEAR (silence.left[960], std::exp (-2.0 * 3.14159265 * 8.0 * 0.02), 0.01);
    EXPECT_LT (std::abs (silence.left.back()), 1.0e-5f);

    // With a sine, the output has no DC either.
    auto s = sine (48000, 100, 48000, 0.5f);
    run (*shaper, s);
    double mean = 0;

    // The mean is taken over the second half, after the blocker has settled on the sine.
    for (int i = 24000; i < 48000; ++i)
        mean += s.left[(size_t) i];

    EXPECT_NEAR (mean / 24000.0, 0.0, 1.0e-3);
}

TEST (WaveshaperModule, NanInputGivesSilence)
{
    // Mix 0.6 blends the shaped and dry paths; both must turn NaN into exact zero.
    auto shaper = makeShaper (1, 0.5f, 0.0f, 0.6f);
    Stereo s (512, std::numeric_limits<float>::quiet_NaN());
    run (*shaper, s);

    EXPECT_TRUE (allFinite (s));
    EXPECT_EQ (peak (s.left), 0.0f);
}
