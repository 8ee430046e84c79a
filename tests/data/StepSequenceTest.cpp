#include "data/StepSequence.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One frame whose byte at bin q is q % 250 + 1, so a byte names the bin it came from.
Sequence snapshot (int bins, float spacing)
{
    Sequence s;
    s.frames = 1;
    s.bins = bins;
    s.binSpacing = spacing;
    s.framePeriod = 12.5f;
    s.flags = Sequence::steppedFlag;
    s.trimEnd = s.loopEnd = 1;

    for (int q = 0; q < bins; ++q)
        s.levels.push_back ((uint8_t) (q % 250 + 1));

    return s;
}
} // namespace

TEST (StepSequence, TimingFollowsTheStepsPerBeat)
{
    const auto a = snapshot (257, 86.1328125f);
    const std::vector<const Sequence*> steps { &a, &a, nullptr, &a };

    struct Case
    {
        int stepsPerBeat;
        float framePeriod, beats;
    };

    for (const auto& c : { Case { 4, 125.0f, 1.0f }, Case { 2, 250.0f, 2.0f }, Case { 1, 500.0f, 4.0f },
                           Case { 0, 500.0f, 4.0f }, Case { -3, 500.0f, 4.0f }, Case { 3, 500.0f / 3.0f, 4.0f / 3.0f } })
    {
        SCOPED_TRACE (c.stepsPerBeat);
        const auto s = buildStepSequence (steps, c.stepsPerBeat);

        ASSERT_TRUE (s.isValid());
        EXPECT_EQ (s.frames, 4);
        EXPECT_EQ (s.bins, 257);
        EXPECT_EQ (s.binSpacing, 86.1328125f);
        EXPECT_FLOAT_EQ (s.framePeriod, c.framePeriod);
        EXPECT_FLOAT_EQ (s.beats, c.beats);
        EXPECT_EQ (s.flags, Sequence::steppedFlag);
        EXPECT_EQ (s.getSyncRegion(), 0);
        EXPECT_EQ (s.trimStart, 0);
        EXPECT_EQ (s.trimEnd, 4);
        EXPECT_EQ (s.loopStart, 0);
        EXPECT_EQ (s.loopEnd, 4);
        EXPECT_EQ (s.loopMode, 1);
    }
}

TEST (StepSequence, StepsAreMappedOntoTheReferenceBins)
{
    // The reference (the first step that is not a rest) has 1025 bins at 21.533203 Hz; a
    // snapshot of 513 bins at twice the spacing fills bin k from its bin nearest k / 2,
    // halves going to the even bin, and nothing above its top bin.
    const auto fine = snapshot (1025, 21.533203f);
    const auto coarse = snapshot (513, 43.066406f);
    const auto s = buildStepSequence ({ nullptr, &fine, &coarse, nullptr }, 1);

    ASSERT_EQ (s.frames, 4);
    ASSERT_EQ (s.bins, 1025);
    EXPECT_EQ (s.binSpacing, 21.533203f);

    for (int k = 0; k < 1025; ++k)
    {
        EXPECT_EQ (s.levelAt (0, k), 0) << k;              // rests stay silent
        EXPECT_EQ (s.levelAt (3, k), 0) << k;
        EXPECT_EQ (s.levelAt (1, k), fine.levelAt (0, k)) << k;
        EXPECT_EQ (s.levelAt (2, k), coarse.levelAt (0, (int) std::nearbyint (k / 2.0))) << k;
    }

    EXPECT_EQ (s.levelAt (2, 1), coarse.levelAt (0, 0)); // 0.5 goes to 0
    EXPECT_EQ (s.levelAt (2, 3), coarse.levelAt (0, 2)); // 1.5 goes to 2
    EXPECT_EQ (s.levelAt (2, 5), coarse.levelAt (0, 2)); // 2.5 goes to 2

    // A step finer than the reference takes every fourth bin; a coarser one that ends below
    // the reference's top leaves the bins above it silent.
    const auto wide = snapshot (257, 86.1328125f);
    const auto narrow = snapshot (65, 21.533203f);
    const auto t = buildStepSequence ({ &wide, &fine, &narrow }, 1);
    ASSERT_EQ (t.bins, 257);

    for (int k = 0; k < 257; ++k)
    {
        EXPECT_EQ (t.levelAt (1, k), fine.levelAt (0, 4 * k)) << k;
        EXPECT_EQ (t.levelAt (2, k), k <= 16 ? narrow.levelAt (0, 4 * k) : 0) << k;
    }
}

TEST (StepSequence, OnlyTheFirstFrameOfAStepIsUsed)
{
    auto two = snapshot (257, 86.1328125f);
    two.frames = 2;
    two.levels.insert (two.levels.end(), 257, (uint8_t) 200);
    const auto s = buildStepSequence ({ &two }, 1);

    ASSERT_EQ (s.frames, 1);
    EXPECT_EQ (s.levelAt (0, 7), 8);
}

TEST (StepSequence, NoStepGivesAnEmptySequence)
{
    EXPECT_EQ (buildStepSequence ({}, 4), Sequence());
    EXPECT_EQ (buildStepSequence ({ nullptr, nullptr }, 4), Sequence());

    // A step that is not a valid sequence is silent, and is no reference.
    Sequence broken = snapshot (257, 86.1328125f);
    broken.levels.pop_back();
    const auto good = snapshot (129, 43.066406f);
    EXPECT_EQ (buildStepSequence ({ &broken }, 1), Sequence());

    const auto s = buildStepSequence ({ &broken, &good }, 1);
    ASSERT_TRUE (s.isValid());
    EXPECT_EQ (s.bins, 129);

    for (int k = 0; k < 129; ++k)
        EXPECT_EQ (s.levelAt (0, k), 0);
}
