/*
 * Maps a detector level to a gain change in dB, which is zero or below for any ratio of 1 or more,
 * with a quadratic soft knee.
 */
#include "CompressorGain.h"

float compressorGainDb (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept
{
    const float over = levelDb - thresholdDb;
    const float slope = 1.0f / ratio - 1.0f;

    // The negated test also sends a NaN knee to the hard-knee path.
    if (! (kneeDb > 0.0f))
        return over > 0.0f ? slope * over : 0.0f;

    const float halfKnee = kneeDb * 0.5f;

    if (over < -halfKnee)
        return 0.0f;

    if (over > halfKnee)
        return slope * over;

    const float intoKnee = over + halfKnee;
    // For example, threshold −20, knee 6 and ratio 4 at −20 dB give −0.75·9/12 ≈ −0.56 dB; at −17
    // the knee meets the straight line at −2.25.
    return slope * intoKnee * intoKnee / (2.0f * kneeDb);
}
