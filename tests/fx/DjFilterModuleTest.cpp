#include "ToneMeasurement.h"
#include "fx/DjFilterModule.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

// Settings arrive before prepare, as after a parameter push, so nothing glides.
DjFilterModule makeDjFilter (float position, float resonance = 0.0f, double sampleRate = rate, int blockSize = 512)
{
    DjFilterModule filter;
    filter.setParameter (95, 1.0f);
    filter.setParameter (96, position);
    filter.setParameter (97, resonance);
    filter.prepare (sampleRate, blockSize);
    return filter;
}
} // namespace

TEST (DjFilterModule, MiddlePositionIsFlat)
{
    for (double freq : { 50.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0 })
    {
        auto filter = makeDjFilter (0.5f);
        EXPECT_NEAR (tone::sineGainDb (filter, freq, rate), 0.0, 0.15) << freq << " Hz";
    }
}

TEST (DjFilterModule, SweepResponses)
{
    // 0.25 puts a low-pass and 0.75 a high-pass at 20 * 1000^0.5 = 632.5 Hz; an octave
    // into the stop band a two-pole Butterworth is down 10 log10 (17) = 12.3 dB, and at
    // full resonance (q 20) the cutoff peaks by 26 dB.
    struct Case { float position, resonance; double freq, expectedDb, tolerance; };
    const Case cases[] = {
        { 0.25f, 0.0f, 632.5, -3.01, 0.05 },  { 0.25f, 0.0f, 1265.0, -12.3, 0.1 },
        { 0.75f, 0.0f, 632.5, -3.01, 0.05 },  { 0.75f, 0.0f, 316.0, -12.3, 0.1 },
        { 0.25f, 1.0f, 632.5, 26.02, 0.2 },   { 0.75f, 1.0f, 632.5, 26.02, 0.2 },
        // The inactive side stays open: resonance never colours the top of a low-pass sweep.
        { 0.25f, 1.0f, 50.0, 0.0, 0.15 },
    };

    for (const auto& c : cases)
    {
        auto filter = makeDjFilter (c.position, c.resonance);
        EXPECT_NEAR (tone::sineGainDb (filter, c.freq, rate, 0.01f), c.expectedDb, c.tolerance)
            << "position " << c.position << " resonance " << c.resonance << " at " << c.freq << " Hz";
    }
}

TEST (DjFilterModule, EndsOfTheKnobFadeOut)
{
    for (float position : { 0.0f, 1.0f })
    {
        auto filter = makeDjFilter (0.5f);
        filter.setParameter (96, position);
        EXPECT_LT (tone::sineGainDb (filter, 1000.0, rate), -100.0) << "position " << position;
    }

    for (float position : { 0.01f, 0.99f })
    {
        auto filter = makeDjFilter (0.5f);
        filter.setParameter (96, position);
        std::vector<float> left (24000), right (24000);
        tone::processInBlocks (filter, left, right, 512);
        EXPECT_NEAR (filter.getCore().getGain(), 0.5f, 1e-4f) << "position " << position;
    }
}

TEST (DjFilterModule, CutoffAndFadeGlideWithTwelveMillisecondTimeConstant)
{
    auto filter = makeDjFilter (0.5f);
    const auto start = filter.getCore().getLowCutoff();
    filter.setParameter (96, 0.25f);

    // After one time constant (576 samples) 1 - 1/e of the way is covered.
    std::vector<float> left (576), right (576);
    tone::processInBlocks (filter, left, right, 512);
    const auto target = cutoffPositionFromHz (20.0f * std::pow (1000.0f, 0.5f));
    EXPECT_NEAR ((start - filter.getCore().getLowCutoff()) / (start - target), 1.0 - std::exp (-1.0), 0.002);

    filter.setParameter (96, 0.0f);
    tone::processInBlocks (filter, left, right, 512);
    EXPECT_NEAR (filter.getCore().getGain(), std::exp (-1.0), 0.002);
}

TEST (DjFilterModule, MiddlePositionPassesAudioAtEveryRate)
{
    // Below 40 kHz the fully open low-pass would sit above Nyquist; it must still pass.
    for (double sampleRate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        auto filter = makeDjFilter (0.5f, 0.0f, sampleRate);
        EXPECT_NEAR (tone::sineGainDb (filter, 1000.0, sampleRate), 0.0, 0.2) << sampleRate << " Hz";
    }
}

TEST (DjFilterModule, SpanLongerThanThePreparedBlockMatchesBlockwiseRun)
{
    auto whole = makeDjFilter (0.3f, 0.5f, rate, 64);
    auto blockwise = makeDjFilter (0.3f, 0.5f, rate, 64);
    whole.setParameter (96, 0.2f);
    blockwise.setParameter (96, 0.2f);

    auto left = tone::sine (700.0, rate, 1000, 0.5f), right = left;
    auto left2 = left, right2 = right;

    whole.process (left.data(), right.data(), 0, 1000, 120.0);
    // Resonance is already at its target, so splitting the call changes nothing audible.
    for (int start = 0; start < 1000; start += 64)
        blockwise.process (left2.data(), right2.data(), start, std::min (start + 64, 1000), 120.0);

    EXPECT_EQ (left, left2);
    EXPECT_EQ (right, right2);
}

TEST (DjFilterModule, OwnsItsParameterBlock)
{
    DjFilterModule filter;
    EXPECT_STREQ (filter.getName(), "DjFilter");
    EXPECT_FALSE (filter.isEnabled());
    EXPECT_FALSE (filter.ownsParameter (94));
    EXPECT_TRUE (filter.ownsParameter (95));
    EXPECT_TRUE (filter.ownsParameter (97));
    EXPECT_FALSE (filter.setParameter (98, 1.0f));
}
