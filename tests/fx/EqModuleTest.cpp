#include "ToneMeasurement.h"
#include "fx/EqBandDesign.h"
#include "fx/EqModule.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Both poles of 1 + a1 z^-1 + a2 z^-2 lie inside the unit circle (the stability triangle).
bool isStable (const EqBandCoefficients& c)
{
    return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
}

EqModule makeEq (double sampleRate)
{
    EqModule eq;
    eq.prepare (sampleRate, 512);
    // A full parameter push with the table's defaults, then the switch.
    const float defaults[] = { 60, 0, 0.85f, 1000, 0, 1.1f, 3000, 0, 1.1f, 8000, 0, 0.85f };

    for (unsigned i = 0; i < 12; ++i)
        eq.setParameter (99 + i, defaults[i]);

    eq.setParameter (98, 1.0f);
    return eq;
}
} // namespace

TEST (EqBandDesign, ZeroGainIsTheIdentityForEveryKind)
{
    for (int kind : { 0, 1, 2, 3 })
        for (double freq : { 20.0, 1000.0, 15000.0, 30000.0 })
            for (double q : { 0.1, 0.85, 8.0 })
            {
                const auto c = designEqBand (kind, freq, 0.0, q, 48000.0);
                SCOPED_TRACE (testing::Message() << "kind " << kind << " freq " << freq << " q " << q);
                EXPECT_DOUBLE_EQ (c.b0, 1.0);
                EXPECT_DOUBLE_EQ (c.b1, c.a1);
                EXPECT_DOUBLE_EQ (c.b2, c.a2);
            }
}

TEST (EqBandDesign, StaysStableWhenTheFrequencyPassesNyquist)
{
    for (double rate : { 22050.0, 32000.0, 44100.0 })
        for (int kind : { 0, 1, 3 })
            for (double gain : { -18.0, 6.0, 18.0 })
            {
                const auto c = designEqBand (kind, 20000.0, gain, 0.85, rate);
                EXPECT_TRUE (isStable (c)) << "rate " << rate << " kind " << kind << " gain " << gain;
            }
}

TEST (EqBandDesign, PeakNarrowsWithItsGain)
{
    // Level of the analog peaking prototype an octave below its centre, for a quality q.
    auto prototypeDb = [] (double gainDb, double q)
    {
        const auto a = std::pow (10.0, gainDb / 40.0), omega = 0.5, d = 1.0 - omega * omega;
        const auto num = d * d + std::pow (a * omega / q, 2.0);
        const auto den = d * d + std::pow (omega / (a * q), 2.0);
        return 10.0 * std::log10 (num / den);
    };

    // A Q of 1.1 acts as 1.1 / 5.8 at +12 dB and 1.1 / 8.2 at +18 dB, never below 0.1:
    // much wider than the plain Q (which gives only +3.5 dB an octave below a +12 dB peak).
    struct Case { double gainDb, q, effectiveQ; };

    for (auto c : { Case { 12.0, 1.1, 1.1 / 5.8 }, Case { 18.0, 1.1, 1.1 / 8.2 }, Case { -12.0, 1.1, 1.1 / 5.8 },
                    Case { 18.0, 0.3, 0.1 } })
    {
        const auto band = designEqBand (1, 1000.0, c.gainDb, c.q, 48000.0);
        EXPECT_NEAR (tone::toDb (eqBandMagnitude (band, 500.0, 48000.0)), prototypeDb (c.gainDb, c.effectiveQ), 0.15)
            << "gain " << c.gainDb;
    }
}

TEST (EqModule, BandGainsAtTheirFrequencies)
{
    struct Case { unsigned freqIndex; float freq, gain, q; double expectedDb; };
    const Case cases[] = {
        { 99, 60.0f, 6.0f, 0.85f, 3.0 },     // low shelf: half its gain at the corner
        { 102, 1000.0f, 12.0f, 1.1f, 12.0 }, // peak: its full gain at the centre
        { 108, 8000.0f, -6.0f, 0.85f, -3.0 },// high shelf
    };

    for (const auto& c : cases)
    {
        auto eq = makeEq (48000.0);
        eq.setParameter (c.freqIndex, c.freq);
        eq.setParameter (c.freqIndex + 1, c.gain);
        eq.setParameter (c.freqIndex + 2, c.q);

        const auto measured = tone::sineGainDb (eq, c.freq, 48000.0);
        EXPECT_NEAR (measured, c.expectedDb, 0.05) << "band at " << c.freq << " Hz";

        // The display's magnitude formula agrees with what the module does.
        const auto band = (int) (c.freqIndex - 99) / 3;
        EXPECT_NEAR (tone::toDb (eqBandMagnitude (eq.getBandCoefficients (band), c.freq, 48000.0)), measured, 0.05);
    }
}

TEST (EqModule, DefaultsAreTransparentAndDisabledDoesNothing)
{
    auto eq = makeEq (48000.0);
    EXPECT_NEAR (tone::sineGainDb (eq, 440.0, 48000.0), 0.0, 1e-4);

    EqModule off;
    off.prepare (48000.0, 512);
    off.setParameter (100, 12.0f);
    EXPECT_FALSE (off.isEnabled());
    auto left = tone::sine (60.0, 48000.0, 4800, 0.5f);
    auto right = left;
    const auto input = left;
    tone::processInBlocks (off, left, right, 512);
    EXPECT_EQ (left, input);
}

TEST (EqModule, GainChangeKeepsTheFilterStateSoNothingClicks)
{
    auto eq = makeEq (48000.0);
    eq.setParameter (100, 12.0f);  // low shelf +12 dB at 60 Hz

    const auto rate = 48000.0;
    auto left = tone::sine (50.0, rate, 9600, 0.2f);
    auto right = left;

    eq.process (left.data(), right.data(), 0, 4800, 120.0);
    eq.setParameter (100, 11.5f);
    eq.process (left.data(), right.data(), 4800, 9600, 120.0);

    // The output of a 50 Hz tone changes by well under 0.01 per sample; a lost state would
    // drop it from about 0.8 towards 0.2 in one step.
    float largestStep = 0.0f;

    for (int i = 4000; i < 5600; ++i)
        largestStep = std::max (largestStep, std::abs (left[(size_t) i] - left[(size_t) i - 1]));

    EXPECT_LT (largestStep, 0.01f);
}

TEST (EqModule, RecoversAtOnceFromANonFiniteSample)
{
    // A wide +18 dB peak: its registers take infinities of opposite signs that never meet.
    auto eq = makeEq (48000.0);
    eq.setParameter (106, 18.0f);
    eq.setParameter (107, 0.1f);
    auto left = tone::sine (1000.0, 48000.0, 1024, 0.5f);
    auto right = left;
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[100] = std::numeric_limits<float>::infinity();

    eq.process (left.data(), right.data(), 0, 1024, 120.0);

    for (int i = 101; i < 1024; ++i)
        ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << "sample " << i;
}

TEST (EqModule, OwnsItsParameterBlock)
{
    EqModule eq;
    EXPECT_STREQ (eq.getName(), "EQ");
    EXPECT_FALSE (eq.ownsParameter (97));
    EXPECT_TRUE (eq.ownsParameter (98));
    EXPECT_TRUE (eq.ownsParameter (110));
    EXPECT_FALSE (eq.ownsParameter (111));
    EXPECT_FALSE (eq.setParameter (111, 1.0f));
}
