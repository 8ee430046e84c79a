/*
 * Tests BassModule, a low-band boost whose strength, added sub octave, drive and punch are set
 * through parameters 130 to 135. Each test builds a module with makeBass, runs a tone or signal
 * through it in 512-sample blocks and measures gain or single-frequency amplitudes on the left
 * channel. The tests cover bit-exact bypass at amount 0, the first-order shape of the plain boost,
 * the octave below, punch ducking and the harmonics from drive.
 */
#include "ToneMeasurement.h"
#include "fx/BassModule.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

// Prepares at 48 kHz first, then sets the block; the four arguments go to 135, 133, 134 and 132,
// and 130 is set to 1 last.
BassModule makeBass (float amount, float drive, float punch, float sub)
{
    BassModule bass;
    bass.prepare (rate, 512);
    bass.setParameter (131, 100.0f);
    bass.setParameter (132, sub);
    bass.setParameter (133, drive);
    bass.setParameter (134, punch);
    bass.setParameter (135, amount);
    bass.setParameter (130, 1.0f);
    return bass;
}

std::vector<float> run (BassModule& bass, const std::vector<float>& input)
{
    // Both channels get the same input, and only the left result is returned.
    auto left = input, right = input;
    tone::processInBlocks (bass, left, right, 512);
    return left;
}
} // namespace

TEST (BassModule, AmountZeroPassesTheInputBitExactly)
{
    // Drive, punch and sub are nonzero, yet amount 0 must still leave every sample unchanged.
    auto bass = makeBass (0.0f, 0.4f, 0.3f, 1.0f);
    const auto input = tone::sine (60.0, rate, 24000, 0.5f);
    EXPECT_EQ (run (bass, input), input);
}

TEST (BassModule, PlainBoostFollowsTheFirstOrderBand)
{
    // Input plus a first-order low-pass at 100 Hz: |1 + 1 / (1 + j f / 100)|.
    struct Case { double freq, expectedDb, tolerance; };
    // At 20 Hz, 1 + 1/(1 + 0.2j) has a magnitude of 1.971, which is 5.9 dB; at 100 Hz it is 1.581
    // (4.0 dB) and at 1000 Hz 1.015 (0.13 dB).
    const Case cases[] = { { 20.0, 5.9, 0.05 }, { 100.0, 4.0, 0.05 }, { 1000.0, 0.13, 0.01 } };

    for (const auto& c : cases)
    {
        auto bass = makeBass (1.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_NEAR (tone::sineGainDb (bass, c.freq, rate), c.expectedDb, c.tolerance) << c.freq << " Hz";
    }
}

TEST (BassModule, SubMakesTheOctaveBelow)
{
    const auto input = tone::sine (80.0, rate, (int) rate, 0.5f);
    // Only the second half second is measured, so the settling at the start is left out.
    const auto from = (int) rate / 2, to = (int) rate;

    auto withSub = makeBass (1.0f, 0.0f, 0.0f, 1.0f);
    auto withoutSub = makeBass (1.0f, 0.0f, 0.0f, 0.0f);
    // An 80 Hz input measured at 40 Hz, relative to its 0.5 amplitude, shows what sub adds.
    const auto on = tone::toDb (tone::amplitudeAt (run (withSub, input), 40.0, rate, from, to) / 0.5);
    const auto off = tone::toDb (tone::amplitudeAt (run (withoutSub, input), 40.0, rate, from, to) / 0.5);

    EXPECT_GT (on, -12.0);
    EXPECT_LT (off, -80.0);
}

TEST (BassModule, PunchLowersTheBoostWhileTheBandIsLoud)
{
    // A loud 50 Hz tone holds the band follower near its 0.5 peak, so punch 1 scales the
    // added band by about 0.12 / (0.5 + 0.12); punch 0 leaves it whole.
    const auto input = tone::sine (50.0, rate, (int) rate, 0.5f);
    const auto from = (int) rate / 2, to = (int) rate;

    auto addedAmplitude = [&] (float punch)
    {
        auto bass = makeBass (1.0f, 0.0f, punch, 0.0f);
        auto output = run (bass, input);

        for (size_t i = 0; i < output.size(); ++i)
            output[i] -= input[i];

        return tone::amplitudeAt (output, 50.0, rate, from, to);
    };

    // 0.12 / 0.62 is about 0.19, which lies inside the accepted 0.15 to 0.30.
    const auto ratio = addedAmplitude (1.0f) / addedAmplitude (0.0f);
    EXPECT_GT (ratio, 0.15);
    EXPECT_LT (ratio, 0.30);
}

TEST (BassModule, DriveAddsHarmonicsOfTheBand)
{
    const auto input = tone::sine (60.0, rate, (int) rate, 0.3f);
    const auto from = (int) rate / 2, to = (int) rate;

    auto clean = makeBass (1.0f, 0.0f, 0.0f, 0.0f);
    auto driven = makeBass (1.0f, 1.0f, 0.0f, 0.0f);
    // 180 Hz is the third harmonic of the 60 Hz input.
    const auto cleanHarmonic = tone::amplitudeAt (run (clean, input), 180.0, rate, from, to);
    const auto drivenHarmonic = tone::amplitudeAt (run (driven, input), 180.0, rate, from, to);

    EXPECT_LT (tone::toDb (cleanHarmonic / 0.3), -100.0);
    EXPECT_GT (tone::toDb (drivenHarmonic / 0.3), -40.0);
}

TEST (BassModule, OwnsItsParameterBlock)
{
    BassModule bass;
    EXPECT_STREQ (bass.getName(), "Bass");
    EXPECT_FALSE (bass.isEnabled());
    EXPECT_FALSE (bass.ownsParameter (129));
    // The module owns exactly 130 to 135; 129 and 136 lie outside it.
    EXPECT_TRUE (bass.ownsParameter (130));
    EXPECT_TRUE (bass.ownsParameter (135));
    EXPECT_FALSE (bass.setParameter (136, 1.0f));
}
