/*
 * Tests the limiter module, its core and its meter. The output must stay under a fixed ceiling for
 * any drive, release and signal, and quiet input must pass bit for bit. Meters must hold peaks
 * until read and lose none to a concurrent reader, and switching off must reset the gain.
 * Smoothing factors must follow the release and attack times, and the eight-lane path must match
 * the four-lane one to the bit. Most tests build the limiter with makeLimiter and feed it through
 * the shared run helper or their own irregular blocks.
 */
#include "FxTestSignals.h"

#include "engine/ParamIndex.h"
#include "engine/WideLanes.h"
#include "fx/LimiterModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

using namespace fxtest;

namespace
{
// Drive and release are set first, then the enable switch, then prepare runs at the given rate
// with blocks of up to 512.
std::unique_ptr<LimiterModule> makeLimiter (float driveDb, float releaseMs, double sampleRate = 48000.0)
{
    auto limiter = std::make_unique<LimiterModule>();
    limiter->setParameter (ParamIndex::limiterDrive, driveDb);
    limiter->setParameter (ParamIndex::limiterRelease, releaseMs);
    limiter->setParameter (ParamIndex::limiterEnable, 1.0f);
    limiter->prepare (sampleRate, 512);
    return limiter;
}

Stereo square (int n, double hz, double sampleRate, float amplitude)
{
    auto s = sine (n, hz, sampleRate, 1.0f);

    for (int i = 0; i < n; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = s.left[(size_t) i] >= 0.0f ? amplitude : -amplitude;

    return s;
}

Stereo impulses (int n, float amplitude)
{
    Stereo s (n);

    // For n = 12000 this places 13 impulses, at 0, 997 and so on up to 11964. The right channel
    // mirrors them from the end with the opposite sign.
    for (int i = 0; i < n; i += 997)
    {
        s.left[(size_t) i] = amplitude;
        s.right[(size_t) (n - 1 - i)] = -amplitude;
    }

    return s;
}
} // namespace

TEST (LimiterModule, CeilingIsMinusPointThreeDb)
{
    // 20 × -0.015 gives -0.3 dB. The comparison is exact, so the constant must round to this same
    // float.
    EXPECT_EQ (LimiterCore::ceiling, (float) std::pow (10.0, -0.015));
}

TEST (LimiterModule, OutputNeverExceedsTheCeiling)
{
    const int n = 12000;
    const Stereo signals[] = { noise (n, 1.0f), sine (n, 1000, 48000, 1.0f), sine (n, 40, 48000, 4.0f),
                               square (n, 100, 48000, 1.0f), impulses (n, 1.0f), noise (n, 1.0e5f, 99) };

    // 4 drives × 3 releases × 6 signals give 72 runs, each on a fresh limiter so no gain carries
    // over from the last run.
    for (float driveDb : { 0.0f, 6.0f, 12.0f, 24.0f })
        for (float releaseMs : { 5.0f, 80.0f, 500.0f })
            for (size_t k = 0; k < std::size (signals); ++k)
            {
                auto held = makeLimiter (driveDb, releaseMs);
    auto& limiter = *held;
                auto s = signals[k];
                run (limiter, s, 480);

                ASSERT_LE (peak (s.left), LimiterCore::ceiling) << "signal " << k << ", drive " << driveDb << ", release " << releaseMs;
                ASSERT_LE (peak (s.right), LimiterCore::ceiling) << "signal " << k << ", drive " << driveDb << ", release " << releaseMs;
            }
}

TEST (LimiterModule, HalfScaleAtZeroDriveIsUntouched)
{
    auto held = makeLimiter (0.0f, 80.0f);
    auto& limiter = *held;
    // A 0.5 peak is below the ceiling at 0 dB drive, so no sample may change, even by rounding,
    // and the gain must stay exactly 1.
    auto s = sine (4800, 997, 48000, 0.5f);
    const auto input = s;
    run (limiter, s);

    EXPECT_EQ (s.left, input.left);
    EXPECT_EQ (s.right, input.right);
    EXPECT_EQ (limiter.getCore().getGain(), 1.0f);
}

TEST (LimiterModule, FullScaleWithFullDrive)
{
    // A full-scale square at +24 dB (15.85) is pulled down to the ceiling: a reduction of
    // 20 log10 (15.85 / 0.96605) = 24.30 dB; the overshoot meter stays within 0..1.
    auto held = makeLimiter (24.0f, 80.0f);
    auto& limiter = *held;
    auto s = square (24000, 50, 48000, 1.0f);
    run (limiter, s);

    float peakLeft, peakRight, overshoot, reductionDb;
    limiter.getMeter (peakLeft, peakRight, overshoot, reductionDb);

    EXPECT_NEAR (reductionDb, 24.0 - 20.0 * std::log10 (LimiterCore::ceiling), 0.05);
    EXPECT_GT (overshoot, 0.0f);
    EXPECT_LE (overshoot, 1.0f);
    EXPECT_GT (peakLeft, 0.9f * LimiterCore::ceiling);
    EXPECT_LE (peakLeft, LimiterCore::ceiling);
    EXPECT_LE (peakRight, LimiterCore::ceiling);
}

TEST (LimiterModule, MetersHoldPeaksUntilRead)
{
    auto held = makeLimiter (0.0f, 80.0f);
    auto& limiter = *held;
    Stereo loud (480, 0.3f), quiet (480, 0.1f);
    loud.right.assign (480, 0.2f);

    run (limiter, loud);
    run (limiter, quiet);

    float peakLeft, peakRight, overshoot, reductionDb;
    limiter.getMeter (peakLeft, peakRight, overshoot, reductionDb);
    EXPECT_FLOAT_EQ (peakLeft, 0.3f);   // the louder earlier span is not lost
    EXPECT_FLOAT_EQ (peakRight, 0.2f);
    EXPECT_EQ (overshoot, 0.0f);
    EXPECT_EQ (reductionDb, 0.0f);

    // Reading resets the held values, so a second read with no audio in between sees zero.
    limiter.getMeter (peakLeft, peakRight, overshoot, reductionDb);
    EXPECT_EQ (peakLeft, 0.0f);
    EXPECT_EQ (peakRight, 0.0f);
    EXPECT_EQ (overshoot, 0.0f);
}

TEST (LimiterModule, ConcurrentReaderLosesNoPeak)
{
    LimiterMeter meter;
    std::atomic<bool> done { false };
    // Written only by the reader thread and read here only after join.
    float largestTaken = 0.0f;
    const int rounds = 200000;

    std::thread reader ([&]
    {
        while (! done.load())
        {
            float l, r, o, red;
            meter.take (l, r, o, red);
            largestTaken = std::max (largestTaken, l);
        }
    });

    // The largest value arrives in the middle, among many smaller ones.
    for (int i = 0; i < rounds; ++i)
        meter.publish (i == rounds / 2 ? 0.99f : 0.5f * (float) (i % 100) / 100.0f, 0.0f, 0.0f, 0.0f);

    done = true;
    reader.join();

    float l, r, o, red;
    meter.take (l, r, o, red);
    // Every other published value is at most 0.5 × 99 / 100 = 0.495. 0.99 shows up only if a take
    // during the run or the final take caught it, so a later smaller publish must not replace a
    // peak that has not been taken.
    EXPECT_EQ (std::max (largestTaken, l), 0.99f);
}

TEST (LimiterModule, SwitchingOffRestartsFromUnityGain)
{
    auto held = makeLimiter (24.0f, 500.0f);
    auto& limiter = *held;
    Stereo s (4800, 1.0f);
    run (limiter, s);
    // At +24 dB a full-scale input needs a gain near 0.966 / 15.85 ≈ 0.061 to reach the ceiling,
    // and the 500 ms release keeps it there.
    EXPECT_LT (limiter.getCore().getGain(), 0.1f);

    limiter.setParameter (ParamIndex::limiterEnable, 0.0f);
    EXPECT_FALSE (limiter.isEnabled());
    // Switching off puts the gain straight back to 1 instead of letting it release, and switching
    // on again keeps it there.
    EXPECT_EQ (limiter.getCore().getGain(), 1.0f);

    limiter.setParameter (ParamIndex::limiterEnable, 1.0f);
    EXPECT_EQ (limiter.getCore().getGain(), 1.0f);
}

TEST (LimiterModule, ReleaseAndAttackFactors)
{
    // Release 80 ms at 48 kHz: 3840 samples; attack 0.35 ms: 16.8 samples. Releases under
    // 1 ms count as 1 ms.
    auto held = makeLimiter (0.0f, 80.0f);
    auto& limiter = *held;
    EXPECT_NEAR (limiter.getCore().getReleaseFactor(), 1.0 - std::exp (-1.0 / 3840.0), 1.0e-7);
    EXPECT_NEAR (limiter.getCore().getAttackFactor(), 1.0 - std::exp (-1.0 / 16.8), 1.0e-6);

    limiter.setParameter (ParamIndex::limiterRelease, 0.01f);
    EXPECT_EQ (limiter.getCore().getReleaseMs(), 1.0f);
    // 0.01 ms is raised to 1 ms, which is 48 samples at 48 kHz.
    EXPECT_NEAR (limiter.getCore().getReleaseFactor(), 1.0 - std::exp (-1.0 / 48.0), 1.0e-6);
}

TEST (LimiterModule, EightLanesGiveTheFourLaneOutputToTheBit)
{
    // Where the processor has AVX2 the resting path goes eight samples at a time: the output
    // and the meters are the same to the bit as four at a time, through quiet passages, bursts
    // over the ceiling (where the gain moves), a NaN, and blocks of every remainder.
    for (const float driveDb : { 0.0f, 12.0f })
    {
        // The meters after every block, as the editor would take them.
        auto render = [driveDb] (bool wide, std::vector<float>& meters)
        {
            // False forces the four-lane path. The switch is set back to true before returning, so
            // later code runs with wide lanes allowed.
            wide_lanes::setAllowed (wide);
            auto limiter = makeLimiter (driveDb, 50.0f);
            auto s = noise (30000, 0.2f);

            // Lifts 300 left samples to peaks of up to 1.6, above the ceiling, so the gain has to
            // move.
            for (int i = 10000; i < 10300; ++i)
                s.left[(size_t) i] *= 8.0f;

            s.right[20000] = std::numeric_limits<float>::quiet_NaN();

            // Block lengths run 1, 6, 11 … 196, 201 and then 6 again. Their remainders modulo
            // eight in the first eight blocks are 1, 6, 3, 0, 5, 2, 7, 4, which covers every
            // remainder.
            for (int start = 0, length = 1; start < s.size(); start += length, length = length % 200 + 5)
            {
                limiter->process (s.left.data(), s.right.data(), start, std::min (start + length, s.size()), 120.0);
                float peakLeft, peakRight, overshoot, reductionDb;
                limiter->getMeter (peakLeft, peakRight, overshoot, reductionDb);
                meters.insert (meters.end(), { peakLeft, peakRight, overshoot, reductionDb });
            }

            wide_lanes::setAllowed (true);
            return s;
        };

        std::vector<float> fourMeters, eightMeters;
        const auto four = render (false, fourMeters), eight = render (true, eightMeters);
        // Compared as raw bytes, so the NaN sample, which never equals itself, still passes when
        // both paths give the same bits.
        EXPECT_EQ (std::memcmp (four.left.data(), eight.left.data(), four.left.size() * sizeof (float)), 0) << driveDb;
        EXPECT_EQ (std::memcmp (four.right.data(), eight.right.data(), four.right.size() * sizeof (float)), 0) << driveDb;
        EXPECT_EQ (fourMeters, eightMeters) << driveDb;
    }
}
