/*
 * Tests for the exciter module, which makeExciter sets up with parameters 125 to 129 and then
 * switches on with 124, and excite feeds a one-second sine through in 512-sample blocks. The tests
 * check that a zero amount leaves the signal untouched, that low tones gain almost nothing, that
 * timbre picks the second or third harmonic, how tune is limited, and which parameters the module
 * owns.
 */
#include "ToneMeasurement.h"
#include "fx/ExciterModule.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

// Enabled, with the table's defaults except for the given amount.
ExciterModule makeExciter (float amount, double sampleRate = rate)
{
    ExciterModule exciter;
    exciter.prepare (sampleRate, 512);
    exciter.setParameter (125, 2200.0f);
    exciter.setParameter (126, 0.5f);
    exciter.setParameter (127, 0.4f);
    exciter.setParameter (128, 0.35f);
    exciter.setParameter (129, amount);
    exciter.setParameter (124, 1.0f);
    return exciter;
}

// Runs a sine through the module and returns the output's left channel.
std::vector<float> excite (ExciterModule& exciter, double freqHz, float amplitude)
{
    // Length (int) rate gives one second, 48000 samples at the default rate; only the left channel
    // is returned.
    auto left = tone::sine (freqHz, rate, (int) rate, amplitude);
    auto right = left;
    tone::processInBlocks (exciter, left, right, 512);
    return left;
}
} // namespace

TEST (ExciterModule, AmountZeroPassesTheInputBitExactly)
{
    auto exciter = makeExciter (0.0f);
    const auto input = tone::sine (3000.0, rate, (int) rate, 0.5f);
    // EXPECT_EQ compares the float vectors element by element with ==, so any change at all fails.
    EXPECT_EQ (excite (exciter, 3000.0, 0.5f), input);
}

TEST (ExciterModule, LowToneBelowTheTuneAddsAlmostNothing)
{
    auto exciter = makeExciter (1.0f);
    const auto input = tone::sine (200.0, rate, (int) rate, 0.5f);
    const auto output = excite (exciter, 200.0, 0.5f);

    double added = 0.0, in = 0.0;

    // Only the second half, samples 24000 to 47999, is summed, so the start-up transient is left
    // out.
    for (size_t i = output.size() / 2; i < output.size(); ++i)
    {
        added += std::pow (output[i] - input[i], 2.0);
        in += std::pow (input[i], 2.0);
    }

    // -40 dB means the added energy is below one ten-thousandth of the input's.
    EXPECT_LT (10.0 * std::log10 (added / in), -40.0);
}

TEST (ExciterModule, TimbreChoosesSecondOrThirdHarmonic)
{
    // With drive 0.5 and no density the 3 kHz band reaches about 0.66 after the gain, so
    // the shaper is not clipped and each Chebyshev term yields just its own harmonic.
    struct Case { float timbre; double strongHz, absentHz; };

    for (auto c : { Case { 0.0f, 6000.0, 9000.0 }, Case { 1.0f, 9000.0, 6000.0 } })
    {
        auto exciter = makeExciter (1.0f);
        exciter.setParameter (128, 0.0f);
        exciter.setParameter (127, c.timbre);
        const auto output = excite (exciter, 3000.0, 0.25f);
        const auto from = (int) rate / 2, to = (int) rate;

        // Dividing by the 0.25 input amplitude gives each harmonic's level relative to the input.
        const auto strong = tone::toDb (tone::amplitudeAt (output, c.strongHz, rate, from, to) / 0.25);
        const auto absent = tone::toDb (tone::amplitudeAt (output, c.absentHz, rate, from, to) / 0.25);
        EXPECT_GT (strong, -20.0) << "timbre " << c.timbre;
        EXPECT_LT (absent, strong - 50.0) << "timbre " << c.timbre;
    }
}

TEST (ExciterModule, TuneStaysBelowTheBandTop)
{
    struct Case { double sampleRate; float tune, expected; };
    // The effective tune is capped at 0.8 × rate / 6 (6400 Hz at 48000, so 5000 passes) and held
    // at 20 Hz at least.
    const Case cases[] = {
        { 22050.0, 5000.0f, 2940.0f },  // 0.8 * 22050 / 6
        { 48000.0, 5000.0f, 5000.0f },
        { 48000.0, 10.0f, 20.0f },
    };

    for (const auto& c : cases)
    {
        ExciterModule exciter;
        exciter.prepare (c.sampleRate, 512);
        exciter.setParameter (125, c.tune);
        EXPECT_NEAR (exciter.getCore().getEffectiveTune(), c.expected, 0.01f) << c.tune << " Hz at " << c.sampleRate;
    }
}

TEST (ExciterModule, OwnsItsParameterBlock)
{
    ExciterModule exciter;
    EXPECT_STREQ (exciter.getName(), "Exciter");
    EXPECT_FALSE (exciter.isEnabled());
    EXPECT_FALSE (exciter.ownsParameter (123));
    // The owned block runs from 124 to 129; 130 is refused and setParameter returns false.
    EXPECT_TRUE (exciter.ownsParameter (124));
    EXPECT_TRUE (exciter.ownsParameter (129));
    EXPECT_FALSE (exciter.setParameter (130, 1.0f));
}
