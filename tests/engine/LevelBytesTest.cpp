/*
 * Checks the byte coding of power levels: levelToByte maps a power onto 0 to 255 by its decibels,
 * and levelBytePowers gives the power each byte decodes to.
 */
#include "engine/LevelBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Converts decibels to a power ratio, so −10 dB gives 0.1.
float dbToPower (double db) { return (float) std::pow (10.0, db / 10.0); }
} // namespace

TEST (LevelBytes, CodesPowersByTable)
{
    // Zero, negative and NaN code as 0, any positive power as at least 1, and 1.0 or more as 255.
    EXPECT_EQ (levelToByte (0.0f), 0);
    EXPECT_EQ (levelToByte (-1.0f), 0);
    EXPECT_EQ (levelToByte (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (levelToByte (std::numeric_limits<float>::denorm_min()), 1);
    EXPECT_EQ (levelToByte (1.0f), 255);
    EXPECT_EQ (levelToByte (std::numeric_limits<float>::infinity()), 255);

    const struct { double db; int byte; } cases[] = {
        { -130.0, 1 }, { -127.3, 1 }, { -127.2, 2 }, { -64.0, 128 }, { -0.8, 254 }, { -0.7, 255 }, { 20.0, 255 },
    };

    for (auto c : cases)
        EXPECT_EQ (levelToByte (dbToPower (c.db)), c.byte) << c.db << " dB";
}

TEST (LevelBytes, DecodingTableInvertsTheCoding)
{
    const auto& powers = levelBytePowers();
    EXPECT_EQ (powers[0], 0.0f);
    EXPECT_NEAR (powers[255], std::pow (10.0f, -0.05f), 1.0e-6f);
    EXPECT_NEAR (powers[1], dbToPower (-127.5), 1.0e-18f);

    // Each decoded power must code back to its own byte.
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ (levelToByte (powers[(size_t) b]), b) << b;
}
