#include "engine/GrainTrim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Grains of the shapes a trim meets: a loud middle between long quiet tails, noise, a lone
// spike, flat runs (every running sum a whole number), an edge that is loud, and lengths from
// one sample up, so every leftover after the pieces of eight turns up.
std::vector<std::vector<float>> grainShapes()
{
    std::mt19937 random (11);
    std::normal_distribution<float> normal;
    std::vector<std::vector<float>> shapes;

    for (int length : { 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 100, 517, 4096 })
    {
        std::vector<float> decaying ((size_t) length), noise ((size_t) length), spike ((size_t) length, 0.0f),
            flat ((size_t) length, 1.0f), edge ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            const double away = std::abs (i - 0.4 * length) / (0.03 * length + 1.0);
            decaying[(size_t) i] = (float) (std::exp (-away) * std::cos (0.3 * i));
            noise[(size_t) i] = normal (random);
            edge[(size_t) i] = (float) std::exp (-0.05 * i) * normal (random);
        }

        spike[(size_t) (length / 3)] = 0.5f;
        for (auto* shape : { &decaying, &noise, &spike, &flat, &edge })
            shapes.push_back (*shape);
    }

    return shapes;
}
} // namespace

TEST (GrainTrim, TheShortcutFindsTheBoundsOfTheRunningSums)
{
    // At its own margin and at a margin so wide that the shortcut often cannot tell and
    // falls back: the same bounds as the sample-by-sample definition either way.
    for (double slack : { 1.0e-10, 0.3 })
        for (const auto& shape : grainShapes())
        {
            const int length = (int) shape.size();
            const auto expected = grain_trim::exact (shape.data(), length);
            const auto found = grain_trim::find (shape.data(), length, slack);
            ASSERT_TRUE (expected.keepsAny) << length;
            EXPECT_EQ (found.keepsAny, expected.keepsAny) << length;
            EXPECT_EQ (found.first, expected.first) << length << ", slack " << slack;
            EXPECT_EQ (found.last, expected.last) << length << ", slack " << slack;
        }
}

TEST (GrainTrim, KeepsTheLoudPartAndNothingOfSilenceOrBadSamples)
{
    // Loud samples 100-199 in a quiet grain of 300: the trim keeps them and little else.
    std::vector<float> grain (300, 1.0e-6f);
    for (int i = 100; i < 200; ++i)
        grain[(size_t) i] = 1.0f;

    const auto bounds = grain_trim::find (grain.data(), (int) grain.size());
    EXPECT_TRUE (bounds.keepsAny);
    EXPECT_EQ (bounds.first, 100);
    EXPECT_EQ (bounds.last, 199);

    std::vector<float> silent (50, 0.0f);
    EXPECT_FALSE (grain_trim::find (silent.data(), 50).keepsAny);
    EXPECT_FALSE (grain_trim::find (silent.data(), 0).keepsAny);

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto spoilt = grain;
        spoilt[150] = bad;
        EXPECT_FALSE (grain_trim::find (spoilt.data(), (int) spoilt.size()).keepsAny) << bad;
        EXPECT_FALSE (grain_trim::exact (spoilt.data(), (int) spoilt.size()).keepsAny) << bad;
    }
}
