#include "engine/LogExpLanes.h"

#include <gtest/gtest.h>

#include <cmath>

#if ORVANE_FLOAT_LANES
// Across the range a gain law uses, within a few parts in 10^7 of the true values, and the
// power of 0 exactly 1 (a gain of 0 dB stays exactly unity).
TEST (LogExpLanes, CloseToTheTrueLogarithmAndPower)
{
    double worstLog = 0.0, worstExp = 0.0;

    for (double x = 1.0e-6; x < 1.0e4; x *= 1.0001)
    {
        const v4f in = { (float) x, (float) (x * 1.00003), (float) (x * 0.99997), (float) (x * 1.00001) };
        const v4f out = log2Lanes (in);

        for (int k = 0; k < 4; ++k)
            worstLog = std::max (worstLog, std::abs ((double) out[k] - std::log2 ((double) in[k])));
    }

    for (double x = -40.0; x < 40.0; x += 0.00037)
    {
        const v4f in = { (float) x, (float) (x + 0.0001), (float) (x - 0.0002), (float) -x };
        const v4f out = exp2Lanes (in);

        for (int k = 0; k < 4; ++k)
            worstExp = std::max (worstExp, std::abs ((double) out[k] / std::exp2 ((double) in[k]) - 1.0));
    }

    EXPECT_LT (worstLog, 1.2e-6); // a float of magnitude 13 is itself this coarse
    EXPECT_LT (worstExp, 4.0e-7);

    const v4f unity = exp2Lanes (v4f {});
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (unity[k], 1.0f);
}
#endif
