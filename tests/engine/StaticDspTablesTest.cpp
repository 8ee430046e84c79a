/*
 * Checks the shared, read-only DSP tables and the two small containers beside them. Wavetable and
 * ChannelBuffer are tested alone, for interpolated reads that wrap and for allocate and release
 * states. The static tables are then tested for their slot contents, the unison offsets and the
 * echo ratios, and for a lifetime counted by users. Users come from buildStaticDspTables and
 * releaseStaticDspTables, from a ScopedStaticDspTables guard, or from OrvaneAudioProcessor
 * instances. Two tests assert that no user is alive when they start, so every test that builds the
 * tables must release them before it ends.
 */
#include "engine/ChannelBuffer.h"
#include "engine/StaticDspTables.h"
#include "processor/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST (Wavetable, ReadsWithInterpolationAndWrap)
{
    Wavetable table;
    EXPECT_EQ (table.getSize(), 8192u);
    EXPECT_EQ (table.getMask(), 8191u);

    // Entry i holds i, so a read returns its own fractional position and the interpolation shows
    // directly in the number read.
    for (uint32_t i = 0; i < table.getSize(); ++i)
        table.getSamples()[i] = (float) i;

    EXPECT_FLOAT_EQ (table.read (0.0f), 0.0f);
    // The phase is scaled by 8191, one less than the size, not by 8192: phase 0.5 gives 0.5 × 8191
    // = 4095.5, and phase 1 lands exactly on the last entry rather than wrapping.
    EXPECT_FLOAT_EQ (table.read (0.5f), 4095.5f); // position = phase * 8191
    EXPECT_NEAR (table.read (0.99999f), 0.99999f * 8191.0f, 0.01f); // between 8190 and 8191
    EXPECT_FLOAT_EQ (table.read (1.0f), 8191.0f); // entry 8191 exactly
    // Phase 1.00005 gives position about 8191.41, past the last entry. The fraction 0.41 blends
    // entry 8191 toward entry 0, giving 8191 × 0.59 ≈ 4836.
    EXPECT_NEAR (table.read (1.00005f), 8191.0f * (1.0f - (1.00005f * 8191.0f - 8191.0f)), 0.5f); // wraps to entry 0
    // Minus half a step wraps backward, to halfway between entry 8191 and entry 0, which averages
    // to 4095.5.
    EXPECT_NEAR (table.read (-0.5f / 8191.0f), 4095.5f, 0.01f); // halfway between 8191 and 0
    // A NaN phase reads exactly 0, not NaN.
    EXPECT_EQ (table.read (std::nanf ("")), 0.0f);
}

TEST (ChannelBuffer, AllocatesOneZeroedChannelAndReleasesToNone)
{
    ChannelBuffer buffer;
    EXPECT_EQ (buffer.getChannel (0), nullptr);

    // Allocating takes a sample rate and a size, and gives exactly one channel of zeros; asking
    // for channel 1 still gives null.
    buffer.allocate (48000.0, 64);
    ASSERT_NE (buffer.getChannel (0), nullptr);
    EXPECT_EQ (buffer.getNumChannels(), 1);
    EXPECT_EQ (buffer.getSize(), 64);
    EXPECT_EQ (buffer.getSampleRate(), 48000.0);
    EXPECT_EQ (buffer.getChannel (1), nullptr);

    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getChannel (0)[i], 0.0f);

    buffer.getChannel (0)[3] = 1.0f;
    // A new rate and size give a fresh zeroed channel: the 1 written at index 3 is gone.
    buffer.allocate (44100.0, 32); // reallocating starts over
    EXPECT_EQ (buffer.getChannel (0)[3], 0.0f);

    // Releasing returns every field to the state of a default-constructed buffer.
    buffer.release();
    EXPECT_EQ (buffer.getChannel (0), nullptr);
    EXPECT_EQ (buffer.getNumChannels(), 0);
    EXPECT_EQ (buffer.getSize(), 0);
    EXPECT_EQ (buffer.getSampleRate(), 0.0);
}

TEST (StaticDspTables, SlotShapes)
{
    // The guard counts as one user for the whole test body, so the tables exist here and are
    // released when it ends.
    ScopedStaticDspTables tables;
    const auto* const* slots = sharedWavetables();
    ASSERT_NE (slots, nullptr);

    // Only slots 0, 1, 10, 11 and 12 hold a table; every other slot of the numSharedWavetables is
    // null.
    for (int s = 0; s < numSharedWavetables; ++s)
        EXPECT_EQ (slots[s] != nullptr, s == 0 || s == 1 || s == 10 || s == 11 || s == 12) << s;

    const auto* sine = slots[sineWavetable]->getSamples();
    // With 8192 entries per cycle, entry 2048 is a quarter cycle (peak 1), entry 1024 an eighth
    // (√0.5) and entry 4096 a half (zero).
    EXPECT_FLOAT_EQ (sine[2048], 1.0f);
    EXPECT_NEAR (sine[1024], std::sqrt (0.5f), 1.0e-6f);
    EXPECT_NEAR (sine[4096], 0.0f, 1.0e-6f);

    // The band-limited triangle: peak 1 at a quarter, linear-ish ramps, odd symmetry.
    const auto* tri = slots[triangleWavetable]->getSamples();
    EXPECT_FLOAT_EQ (tri[2048], 1.0f);
    EXPECT_NEAR (tri[6144], -1.0f, 1.0e-6f);
    // A tolerance of 0.002 rather than 1e-6: the band-limited ramp is only close to linear, so a
    // quarter of the way up is near 0.5, not exactly 0.5.
    EXPECT_NEAR (tri[1024], 0.5f, 0.002f);
    EXPECT_NEAR (tri[0], 0.0f, 1.0e-6f);

    EXPECT_NEAR (slots[raisedCosineWavetable]->read (0.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (slots[raisedCosineWavetable]->read (0.5f), 1.0f, 1.0e-6f);

    // Detune ratios run from a semitone down at entry 0, through 1 at the middle, to just under a
    // semitone up at the last entry.
    const auto* detune = slots[detuneWavetable]->getSamples();
    EXPECT_NEAR (detune[0], std::pow (2.0f, -1.0f / 12.0f), 1.0e-6f);
    EXPECT_NEAR (detune[4096], 1.0f, 1.0e-6f);
    EXPECT_LT (detune[8191], std::pow (2.0f, 1.0f / 12.0f));

    // The quarter sine climbs from 0 to 1 over the whole table; halfway, at entry 4096, it reads
    // sin 45° = √0.5.
    const auto* quarter = slots[quarterSineWavetable]->getSamples();
    EXPECT_EQ (quarter[0], 0.0f);
    EXPECT_NEAR (quarter[4096], std::sqrt (0.5f), 1.0e-6f);
    EXPECT_NEAR (quarter[8191], 1.0f, 1.0e-7f); // just below 1 in double, 1 as a float
}

TEST (StaticDspTables, UnisonOffsetsAndEchoRatios)
{
    ScopedStaticDspTables tables;
    // Counts 0 and 9 give null. For two voices the second sits a quarter cycle late, not half,
    // unlike the k / n spacing used from three voices on (four voices: 0, 0.25, 0.5, 0.75).
    EXPECT_EQ (unisonPhaseOffsets (0), nullptr);
    EXPECT_EQ (unisonPhaseOffsets (9), nullptr);
    EXPECT_EQ (unisonPhaseOffsets (1)[0], 0.0f);
    EXPECT_EQ (unisonPhaseOffsets (2)[0], 0.0f);
    EXPECT_EQ (unisonPhaseOffsets (2)[1], 0.25f); // a quarter cycle late

    for (int n = 3; n <= 8; ++n)
        for (int k = 0; k < n; ++k)
            EXPECT_FLOAT_EQ (unisonPhaseOffsets (n)[k], (float) k / (float) n) << n << " " << k;

    // The ten sync ratios rise from a quarter to 16 and include the third.
    const float ratios[] = { 0.25f, 1.0f / 3.0f, 0.5f, 1, 2, 3, 4, 5, 8, 16 };

    for (size_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (echoSyncRatios[i], ratios[i]);
}

TEST (StaticDspTables, LiveExactlyWhileAUserLives)
{
    // This test builds and releases on its own, so a user left by an earlier test would change
    // every expectation that follows.
    const int before = getStaticDspTableUsers();
    ASSERT_EQ (before, 0);
    EXPECT_EQ (sharedWavetables(), nullptr);

    // The first build allocates; a second build only adds a user and returns the same pointer. The
    // tables live until the release that matches the last build, and the unison offsets vanish
    // with them.
    buildStaticDspTables();
    const auto* first = sharedWavetables();
    EXPECT_NE (first, nullptr);
    buildStaticDspTables(); // a second user shares them
    EXPECT_EQ (sharedWavetables(), first);
    releaseStaticDspTables();
    EXPECT_EQ (sharedWavetables(), first);
    releaseStaticDspTables();
    EXPECT_EQ (sharedWavetables(), nullptr);
    EXPECT_EQ (unisonPhaseOffsets (3), nullptr);

    // A release with no user leaves the count at 0 rather than -1, so the next build still
    // allocates.
    releaseStaticDspTables(); // an unbalanced release frees nothing twice
    EXPECT_EQ (getStaticDspTableUsers(), 0);

    buildStaticDspTables(); // and a later user builds them again
    EXPECT_NE (sharedWavetables(), nullptr);
    releaseStaticDspTables();
    EXPECT_EQ (sharedWavetables(), nullptr);
}

TEST (StaticDspTables, ConcurrentBuildAndReleaseNeverFreeALiveUsersTables)
{
    // Each thread stands for an instance created and destroyed over and over; while it holds
    // the tables they must be present and intact.
    std::atomic<bool> failed { false };

    // Each round checks the tables between its own build and release; if the other thread's
    // release freed them early, the null check or the sine peak read would fail.
    auto instanceLoop = [&]
    {
        for (int i = 0; i < 40; ++i)
        {
            buildStaticDspTables();
            const auto* const* slots = sharedWavetables();

            if (slots == nullptr || slots[sineWavetable] == nullptr
                || slots[sineWavetable]->getSamples()[2048] != 1.0f || unisonPhaseOffsets (2)[1] != 0.25f)
                failed = true;

            releaseStaticDspTables();
        }
    };

    std::thread a (instanceLoop), b (instanceLoop);
    a.join();
    b.join();

    EXPECT_FALSE (failed.load());
    // Every build on both threads is paired with a release, so the count returns to 0 and the
    // tables are freed.
    EXPECT_EQ (getStaticDspTableUsers(), 0);
    EXPECT_EQ (sharedWavetables(), nullptr);
}

TEST (StaticDspTables, FollowProcessorLifetimes)
{
    ASSERT_EQ (sharedWavetables(), nullptr);

    {
        // Constructing a processor adds a user; two live processors make the count 2 and share one
        // set of tables.
        auto first = std::make_unique<OrvaneAudioProcessor>();
        const auto* tables = sharedWavetables();
        ASSERT_NE (tables, nullptr);

        auto second = std::make_unique<OrvaneAudioProcessor>();
        EXPECT_EQ (sharedWavetables(), tables);
        EXPECT_EQ (getStaticDspTableUsers(), 2);

        // Destroying one processor keeps the tables for the other.
        first.reset();
        EXPECT_EQ (sharedWavetables(), tables); // the second still uses them
    }

    EXPECT_EQ (sharedWavetables(), nullptr); // none left between lifetimes

    auto again = std::make_unique<OrvaneAudioProcessor>();
    EXPECT_NE (sharedWavetables(), nullptr);
    again.reset();
    EXPECT_EQ (sharedWavetables(), nullptr);
}

TEST (StaticDspTables, InstancesCreatedAndDestroyedConcurrently)
{
    // Two hosts' threads creating and destroying instances at once: every live instance must
    // see the tables, and none may be left behind. (Also run under ThreadSanitizer.)
    std::atomic<bool> missing { false };

    auto createAndDestroy = [&]
    {
        for (int i = 0; i < 4; ++i)
        {
            // While p is alive the triangle's quarter-cycle peak must read 1, whatever the other
            // thread is constructing or destroying.
            auto p = std::make_unique<OrvaneAudioProcessor>();
            const auto* const* slots = sharedWavetables();

            if (slots == nullptr || slots[triangleWavetable] == nullptr || slots[triangleWavetable]->getSamples()[2048] != 1.0f)
                missing = true;

            p.reset();
        }
    };

    std::thread a (createAndDestroy), b (createAndDestroy);
    a.join();
    b.join();

    EXPECT_FALSE (missing.load());
    EXPECT_EQ (sharedWavetables(), nullptr);
    EXPECT_EQ (getStaticDspTableUsers(), 0);
}
