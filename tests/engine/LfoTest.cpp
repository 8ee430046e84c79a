#include "engine/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

Lfo makeLfo (int wave, bool sync)
{
    Lfo lfo;
    lfo.prepare (rate, block);
    lfo.wave = wave;
    lfo.setSync (sync);
    return lfo;
}

// Renders `seconds` of output in host blocks of `block` samples, each split at `split`.
std::vector<float> renderBlocks (Lfo& lfo, double seconds, bool running, int split = 0)
{
    std::vector<float> out;
    double ppq = 0.0;

    for (int n = 0; n < (int) (seconds * rate / block); ++n)
    {
        if (split > 0)
        {
            lfo.render (0, split, 120.0, ppq, running);
            lfo.render (split, block, 120.0, ppq, running);
        }
        else
        {
            lfo.render (0, block, 120.0, ppq, running);
        }

        out.insert (out.end(), lfo.getValues(), lfo.getValues() + block);

        if (running)
            ppq += block * 2.0 / rate; // 120 bpm
    }

    return out;
}

int countRisingCrossings (const std::vector<float>& x, float level)
{
    int n = 0;

    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < level && x[i] >= level)
            ++n;

    return n;
}
} // namespace

TEST (Lfo, WaveShapesAtQuarterPoints)
{
    // Values before depth and polarity, at p = 0, 0.25, 0.5, 0.75 and 0.875.
    const struct { int wave; float v[5]; } cases[] = {
        { 0, { 0.0f, 0.5f, 1.0f, 0.5f, 0.1464466f } },
        { 1, { 0.5f, 1.0f, 0.5f, 0.0f, 0.25f } },
        { 2, { 0.0f, 0.25f, 0.5f, 0.75f, 0.875f } },
        { 3, { 1.0f, 0.75f, 0.5f, 0.25f, 0.125f } },
        { 4, { 1.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
        { 7, { 0.0f, 0.90465f, 1.0f, 0.09535f, 0.02337f } },
        { 8, { 0.0f, 0.98201f, 1.0f, 0.01799f, 0.00214f } },
        { 9, { 0.0f, 1.0f / 3, 2.0f / 3, 1.0f, 1.0f } },
        { 10, { 1.0f, 2.0f / 3, 1.0f / 3, 0.0f, 0.0f } },
    };
    const float phases[5] = { 0.0f, 0.25f, 0.5f, 0.75f, 0.875f };

    for (const auto& c : cases)
    {
        auto lfo = makeLfo (c.wave, false);

        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (lfo.waveValue (phases[i]), c.v[i], 0.0005f) << "wave " << c.wave << " p " << phases[i];
    }
}

TEST (Lfo, RandomWavesFollowTheirTargets)
{
    auto lfo = makeLfo (5, false);
    lfo.previousTarget = 0.2f;
    lfo.target = 0.6f;
    EXPECT_NEAR (lfo.waveValue (0.125f), 0.4f, 1.0e-6f); // halfway through a quarter
    lfo.wave = 6;
    EXPECT_FLOAT_EQ (lfo.waveValue (0.125f), 0.6f);
}

TEST (Lfo, SymmetryWarpsThePhase)
{
    auto lfo = makeLfo (2, false);
    lfo.symmetry = 0.25f;
    EXPECT_NEAR (lfo.shapedPhase (0.125f), 0.25f, 1.0e-6f);
    EXPECT_NEAR (lfo.shapedPhase (0.25f), 0.5f, 1.0e-6f); // first half of the wave in a quarter cycle
    EXPECT_NEAR (lfo.shapedPhase (0.625f), 0.75f, 1.0e-6f);

    lfo.symmetry = 0.5f;
    lfo.phaseOffset = 0.75f;
    EXPECT_NEAR (lfo.shapedPhase (0.5f), 0.25f, 1.0e-6f);
}

TEST (Lfo, TriangleBipolarStartsAtZeroAndDepthScales)
{
    auto lfo = makeLfo (1, false);
    lfo.setRate (rate / 4.0f / 100.0f); // a quarter cycle every 100 samples
    lfo.depth = 0.5f;
    lfo.render (0, 401, 120.0, 0.0, false);
    const float* v = lfo.getValues();
    EXPECT_NEAR (v[0], 0.0f, 1.0e-6f);
    EXPECT_NEAR (v[100], 0.5f, 1.0e-4f);
    EXPECT_NEAR (v[200], 0.0f, 1.0e-4f);
    EXPECT_NEAR (v[300], -0.5f, 1.0e-4f);

    auto uni = makeLfo (1, false);
    uni.unipolar = true;
    uni.depth = 0.5f;
    uni.render (0, 1, 120.0, 0.0, false);
    EXPECT_NEAR (uni.getValues()[0], 0.25f, 1.0e-6f);
}

TEST (Lfo, RandomWalkStaysInsideUnitRange)
{
    Lfo lfo;
    lfo.prepare (rate, block);

    for (int i = 0; i < 20000; ++i)
    {
        const float before = lfo.target;
        lfo.nextRandomTarget();
        const float step = std::abs (lfo.target - before);
        ASSERT_GE (lfo.target, 0.0f);
        ASSERT_LE (lfo.target, 1.0f);
        ASSERT_GE (step, 0.05f - 1.0e-6f);
        ASSERT_LE (step, 0.5f + 1.0e-6f);
        ASSERT_EQ (lfo.previousTarget, before);
    }
}

// The walk a prepare starts is the same however the oscillator ran and was prepared before: a
// module prepared once and one prepared again after a load sound alike. Each prepare runs on a
// thread of its own, whose draws start from the same seed.
TEST (Lfo, APrepareStartsTheRandomWalkAfresh)
{
    const auto onNewThread = [] (auto&& body) { std::thread (body).join(); };
    Lfo once, again;
    onNewThread ([&] { once.prepare (rate, block); });
    onNewThread ([&]
    {
        again.prepare (rate, block);

        for (int i = 0; i < 7; ++i)
            again.nextRandomTarget();
    });
    onNewThread ([&] { again.prepare (rate, block); });

    EXPECT_EQ (again.previousTarget, once.previousTarget);
    EXPECT_EQ (again.target, once.target);
}

TEST (Lfo, SmoothRandomIsContinuousAndDrawsOncePerQuarterCycle)
{
    auto lfo = makeLfo (5, false);
    lfo.setRate ((float) rate / 400.0f); // 100 samples per quarter
    lfo.unipolar = true;
    std::vector<float> out;

    for (int n = 0; n < 8; ++n)
    {
        lfo.render (0, block, 120.0, 0.0, false);
        out.insert (out.end(), lfo.getValues(), lfo.getValues() + block);
    }

    // Each quarter walks linearly from one target to the next (a step of at most 0.5 over
    // 100 samples), with no jump where a new target is drawn.
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LE (std::abs (out[i] - out[i - 1]), 0.5f / 100.0f + 1.0e-4f) << i;

    float lo = 1.0f, hi = 0.0f;

    for (auto v : out)
    {
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }

    EXPECT_GT (hi - lo, 0.05f); // it does move
}

TEST (Lfo, FreeRateGivesItsFrequency)
{
    auto lfo = makeLfo (2, false);
    lfo.setRate (5.0f);
    const auto out = renderBlocks (lfo, 1.0, false);
    EXPECT_NEAR (countRisingCrossings (out, 0.0f), 5, 1);
}

TEST (Lfo, SyncedPhaseFollowsRunningHostAtEachSpanStart)
{
    auto lfo = makeLfo (2, true); // rising saw
    lfo.unipolar = true;
    lfo.syncIndex = 6; // a quarter cycle per beat

    lfo.render (0, 10, 120.0, 2.0, true);
    EXPECT_NEAR (lfo.getValues()[0], 0.5f, 1.0e-6f); // 2 beats = half a cycle

    // A span that starts 100 samples into the block takes the position of its first sample.
    auto other = makeLfo (2, true);
    other.unipolar = true;
    other.render (100, 200, 120.0, 3.0, true);
    EXPECT_NEAR (other.getValues()[100], std::fmod (0.25 * (3.0 + 100 * 2.0 / rate), 1.0), 1.0e-5f);
}

TEST (Lfo, SplitSpansMatchWholeBlocksWhetherRunningOrStopped)
{
    for (bool running : { true, false })
    {
        auto whole = makeLfo (8, true);
        auto split = makeLfo (8, true);
        whole.syncIndex = split.syncIndex = 15;
        const auto a = renderBlocks (whole, 0.5, running);
        const auto b = renderBlocks (split, 0.5, running, 137);

        ASSERT_EQ (a.size(), b.size());

        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 2.0e-3f) << (running ? "running " : "stopped ") << i;
    }
}

TEST (Lfo, StoppedTransportRunsFreelyAtTheSyncedRate)
{
    // The vibrato's defaults: pulse wave 8, two cycles per beat, 120 bpm: 4 Hz.
    auto lfo = makeLfo (8, true);
    lfo.syncIndex = 15;
    const auto out = renderBlocks (lfo, 1.0, false, 300);

    EXPECT_NEAR (countRisingCrossings (out, 0.0f), 4, 1); // not one restart per block

    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LT (std::abs (out[i] - out[i - 1]), 0.05f) << i; // no jumps at block edges
}

TEST (Lfo, RenderStaysInsideTheBlock)
{
    auto lfo = makeLfo (2, false);
    lfo.render (block - 4, block + 1000, 120.0, 0.0, false); // end limited to the block
    lfo.render (-5, 3, 0.0, std::nan (""), true);
    SUCCEED();

    Lfo unprepared;
    unprepared.render (0, 64, 120.0, 0.0, true);
    EXPECT_EQ (unprepared.getValues(), nullptr);
}
