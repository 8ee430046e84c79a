#include "fx/CompressorGain.h"
#include "fx/CompressorGainLanes.h"
#include "fx/CompressorModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float detectorFloor = 0.000001f;

struct Levels
{
    std::vector<float> detectors, makeups, gains, gainsDb;
};

// Detector levels from below the floor to far over full scale, in runs of 64 with a make-up
// gain that moves, as the compressor hands them over.
Levels levels()
{
    Levels run;

    for (double x = 1.0e-8; x < 1.0e3; x *= 1.0007)
    {
        run.detectors.push_back ((float) x);
        run.makeups.push_back ((float) (1.0 + 0.5 * std::sin (x)));
    }

    const size_t padded = (run.detectors.size() + 7) / 8 * 8;
    run.detectors.resize (padded, 0.0f);
    run.makeups.resize (padded, 0.0f);
    run.gains.assign (padded, 0.0f);
    run.gainsDb.assign (padded, 0.0f);
    return run;
}

void apply (const CompressorGainLanes& law, Levels& run, bool four)
{
    const int n = (int) run.detectors.size();

    for (int first = 0; first < n; first += 64)
    {
        const int count = std::min (64, n - first);
        const auto at = (size_t) first;
        const auto method = four ? &CompressorGainLanes::applyFour : &CompressorGainLanes::apply;
        (law.*method) (&run.detectors[at], &run.makeups[at], &run.gains[at], &run.gainsDb[at], count);
    }
}
} // namespace

// The gain law as the compressor applies it: within a few parts in 10^7 of compressorGainDb
// in the knee and above; exactly 0 dB (and exactly the make-up gain) below the knee and under
// the floor; and the same, bit for bit, whether the processor takes it eight or four at a time.
TEST (CompressorGainLanes, FollowsTheGainLawInEveryWidth)
{
    struct Setting { float threshold, ratio; };

    for (const Setting s : { Setting { -20, 4 }, Setting { -60, 20 }, Setting { 0, 1.5f }, Setting { -40, 1 }, Setting { -99, 4 } })
    {
        const CompressorGainLanes law (s.threshold, s.ratio, CompressorModule::kneeDb, detectorFloor, CompressorModule::silentLevelDb);
        Levels wide = levels(), four = levels();
        apply (law, wide, false);
        apply (law, four, true);

        EXPECT_EQ (std::memcmp (wide.gains.data(), four.gains.data(), wide.gains.size() * sizeof (float)), 0)
            << "threshold " << s.threshold << (CompressorGainLanes::hasEightLanes() ? " (eight lanes)" : " (four lanes only)");
        EXPECT_EQ (std::memcmp (wide.gainsDb.data(), four.gainsDb.data(), wide.gainsDb.size() * sizeof (float)), 0);

        double worstDb = 0.0;

        for (size_t k = 0; k < four.detectors.size() && four.makeups[k] > 0.0f; ++k)
        {
            const float d = four.detectors[k];
            const float levelDb = d > detectorFloor ? 20.0f * std::log10 (d) : CompressorModule::silentLevelDb;
            const float expected = compressorGainDb (levelDb, s.threshold, s.ratio, CompressorModule::kneeDb);

            if (expected == 0.0f)
            {
                ASSERT_EQ (four.gainsDb[k], 0.0f) << d;
                ASSERT_EQ (four.gains[k], four.makeups[k]) << d;
            }

            worstDb = std::max (worstDb, std::abs ((double) four.gainsDb[k] - expected));
            ASSERT_NEAR (four.gains[k] / four.makeups[k], std::pow (10.0, four.gainsDb[k] / 20.0), 1.0e-6) << d;
        }

        EXPECT_LT (worstDb, 2.0e-5) << "threshold " << s.threshold; // a dB figure of magnitude 100 is this coarse
    }
}
