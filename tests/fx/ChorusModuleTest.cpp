#include "FxTestSignals.h"

#include "engine/ParamIndex.h"
#include "engine/StaticDspTables.h"
#include "engine/WideLanes.h"
#include "fx/ChorusModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace fxtest;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<ChorusModule> makeChorus (float mix, float intensity)
{
    auto chorus = std::make_unique<ChorusModule>();
    chorus->prepare (rate, 512);
    chorus->setParameter (ParamIndex::chorusWetDry, mix);
    chorus->setParameter (ParamIndex::chorusIntensity, intensity);
    return chorus;
}

// The first sample after an impulse at sample 0 where anything comes back.
int firstWetArrival (const std::vector<float>& out)
{
    for (int i = 1; i < (int) out.size(); ++i)
        if (std::abs (out[(size_t) i]) > 1.0e-6f)
            return i;

    return -1;
}
} // namespace

TEST (ChorusModule, MixZeroPassesTheInputBitExactly)
{
    ScopedStaticDspTables tables;
    auto chorus = makeChorus (0.0f, 1.0f);
    auto s = noise (48000, 1.0f);
    const auto input = s;
    run (*chorus, s);

    EXPECT_EQ (s.left, input.left);
    EXPECT_EQ (s.right, input.right);
}

TEST (ChorusModule, FirstWetArrivalLiesInTheDelayWindow)
{
    // Intensity x: base 2 + 3x ms, depth 1 + 9x ms. The cubic read spans four entries, so the
    // first trace of an impulse may show up to one sample early and three late.
    ScopedStaticDspTables tables;

    for (float intensity : { 0.0f, 0.5f, 1.0f })
    {
        auto chorus = makeChorus (0.5f, intensity);
        Stereo silence ((int) rate * 2); // settles the 300 ms smoothing
        run (*chorus, silence);

        const double base = 0.002 + 0.003 * intensity, depth = 0.001 + 0.009 * intensity;
        auto s = impulse (2000, 1.0f);
        run (*chorus, s);

        EXPECT_FLOAT_EQ (s.left[0], 0.5f);
        EXPECT_FLOAT_EQ (s.right[0], 0.5f);

        for (auto* channel : { &s.left, &s.right })
        {
            const int arrival = firstWetArrival (*channel);
            EXPECT_GE (arrival, (int) (base * rate) - 1) << intensity;
            EXPECT_LE (arrival, (int) ((base + depth) * rate) + 3) << intensity;
        }
    }
}

TEST (ChorusModule, WetSignalIsInvertedOnTheRight)
{
    // An impulse comes back as a positive pulse (the lines hold it low- and high-passed), added
    // on the left and subtracted on the right.
    ScopedStaticDspTables tables;
    auto chorus = makeChorus (0.5f, 0.5f);
    Stereo silence ((int) rate);
    run (*chorus, silence);

    auto s = impulse (2000, 1.0f);
    run (*chorus, s);

    const int left = (int) (std::max_element (s.left.begin() + 1, s.left.end(),
                                              [] (float a, float b) { return std::abs (a) < std::abs (b); }) - s.left.begin());
    const int right = (int) (std::max_element (s.right.begin() + 1, s.right.end(),
                                               [] (float a, float b) { return std::abs (a) < std::abs (b); }) - s.right.begin());
    EXPECT_GT (s.left[(size_t) left], 0.02f);
    EXPECT_LT (s.right[(size_t) right], -0.02f);
}

TEST (ChorusModule, NewChorusStartsInsideItsLine)
{
    // Right after creation and a push of intensity 1 (5 ms + 10 ms), with no time to smooth,
    // an impulse must already come back within 15 ms: the smoothing starts inside the line.
    ScopedStaticDspTables tables;
    auto chorus = makeChorus (0.5f, 1.0f);
    EXPECT_LE ((chorus->getCore().getBase() + chorus->getCore().getDepth()) * rate,
               (double) chorus->getCore().getLineSize() - 4);

    auto s = impulse (2000, 1.0f);
    run (*chorus, s);
    const int arrival = firstWetArrival (s.left);
    EXPECT_GE (arrival, (int) (0.002 * rate) - 1);
    EXPECT_LE (arrival, (int) (0.015 * rate) + 3);
}

TEST (ChorusModule, FullScaleNoiseStaysFiniteAndBounded)
{
    ScopedStaticDspTables tables;
    auto chorus = makeChorus (0.5f, 1.0f);
    auto s = noise (96000, 1.0f);
    run (*chorus, s);

    // Feedback into the lines is held within +-0.95, so the wet part stays near that level.
    EXPECT_TRUE (allFinite (s));
    EXPECT_LT (peak (s.left), 1.7f);
    EXPECT_LT (peak (s.right), 1.7f);
}

TEST (ChorusModule, RunsTheSameWithoutTheSharedTables)
{
    // Outside a processor the raised cosine is computed directly; it matches the table read.
    auto withoutTables = makeChorus (0.5f, 0.7f);
    auto a = noise (24000, 0.5f);
    run (*withoutTables, a);

    ScopedStaticDspTables tables;
    auto withTables = makeChorus (0.5f, 0.7f);
    auto b = noise (24000, 0.5f);
    run (*withTables, b);

    for (int i = 0; i < a.size(); ++i)
    {
        ASSERT_NEAR (a.left[(size_t) i], b.left[(size_t) i], 1.0e-4f) << i;
        ASSERT_NEAR (a.right[(size_t) i], b.right[(size_t) i], 1.0e-4f) << i;
    }
}

TEST (ChorusModule, EightLanesGiveTheFourLaneOutputToTheBit)
{
    // Where the processor has AVX2 the line reads go eight samples at a time: the output is
    // the same to the bit as four at a time, wet or dry, across block lengths that leave
    // every remainder, and through a NaN and an absurd sample in the input.
    ScopedStaticDspTables tables;

    for (const float mix : { 0.5f, 0.0f, 1.0f })
    {
        auto render = [mix] (bool wide)
        {
            wide_lanes::setAllowed (wide);
            auto chorus = makeChorus (mix, 0.3f);
            auto s = noise (20000, 0.8f);
            s.left[5000] = std::numeric_limits<float>::quiet_NaN();
            s.right[9000] = 1.0e30f;

            for (int start = 0, length = 1; start < s.size(); start += length, length = length % 300 + 7)
                chorus->process (s.left.data(), s.right.data(), start, std::min (start + length, s.size()), 120.0);

            wide_lanes::setAllowed (true);
            return s;
        };

        const auto four = render (false), eight = render (true);
        EXPECT_TRUE (allFinite (eight));
        EXPECT_EQ (std::memcmp (four.left.data(), eight.left.data(), four.left.size() * sizeof (float)), 0) << "mix " << mix;
        EXPECT_EQ (std::memcmp (four.right.data(), eight.right.data(), four.right.size() * sizeof (float)), 0) << "mix " << mix;
    }
}
