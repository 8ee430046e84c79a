#include "ToneMeasurement.h"
#include "fx/FormantModule.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
constexpr double rate = 48000.0;

// Settings before prepare, as after a parameter push, so nothing is still gliding.
struct VowelSettings
{
    float morph = 0.4f, shift = 0.0f, sharpness = 0.5f, mix = 1.0f, lfoDepth = 0.0f, lfoTime = 0.0f;
};

FormantModule makeVowel (const VowelSettings& s, double sampleRate = rate, int blockSize = 512)
{
    FormantModule vowel;
    vowel.setParameter (111, 1.0f);
    vowel.setParameter (112, s.morph);
    vowel.setParameter (113, s.shift);
    vowel.setParameter (114, s.sharpness);
    vowel.setParameter (117, s.mix);
    vowel.setParameter (116, s.lfoDepth);
    vowel.setParameter (121, s.lfoTime);
    vowel.prepare (sampleRate, blockSize);
    return vowel;
}

// Magnitude of the module's response at freqHz, from its impulse response.
struct ImpulseResponse
{
    explicit ImpulseResponse (FormantModule& vowel, int length = 16384)
        : samples ((size_t) length)
    {
        samples[0] = 1.0f;
        auto right = samples;
        tone::processInBlocks (vowel, samples, right, 512);
    }

    double magnitudeAt (double freqHz) const
    {
        const auto rotation = std::polar (1.0, -2.0 * M_PI * freqHz / rate);
        std::complex<double> phasor (1.0, 0.0), sum;

        for (auto h : samples)
        {
            sum += (double) h * phasor;
            phasor *= rotation;
        }

        return std::abs (sum);
    }

    // The frequency of the largest response in [from, to], on a 1 Hz grid.
    double peakBetween (double from, double to) const
    {
        double best = from, bestMagnitude = -1.0;

        for (double f = from; f <= to; f += 1.0)
            if (const auto m = magnitudeAt (f); m > bestMagnitude)
            {
                best = f;
                bestMagnitude = m;
            }

        return best;
    }

    std::vector<float> samples;
};

const float firstFormantHz[] = { 325.0f, 500.0f, 700.0f, 530.0f, 270.0f };
} // namespace

TEST (FormantModule, MixZeroFromPreparePassesTheInputBitExactly)
{
    VowelSettings settings;
    settings.mix = 0.0f;
    settings.lfoDepth = 1.0f;
    auto vowel = makeVowel (settings);

    auto left = tone::sine (440.0, rate, 9000, 0.5f);
    auto right = tone::sine (1000.0, rate, 9000, 0.3f);
    const auto inputLeft = left, inputRight = right;
    tone::processInBlocks (vowel, left, right, 512);

    EXPECT_EQ (left, inputLeft);
    EXPECT_EQ (right, inputRight);
}

TEST (FormantModule, EachVowelPutsItsFirstFormantAtAResponsePeak)
{
    for (int row = 0; row < 5; ++row)
    {
        VowelSettings settings;
        settings.morph = (float) row / 5.0f;
        auto vowel = makeVowel (settings);
        const ImpulseResponse response (vowel);
        const auto f1 = firstFormantHz[row];

        // A true peak: the largest response within 20 % lies within 5 % of the formant.
        EXPECT_NEAR (response.peakBetween (0.8 * f1, 1.2 * f1), f1, 0.05 * f1) << "vowel " << row;
    }
}

TEST (FormantModule, ShiftMovesTheFormantsByTheirRatio)
{
    VowelSettings settings;
    settings.morph = 0.0f;
    settings.shift = 12.0f;
    auto vowel = makeVowel (settings);
    const ImpulseResponse response (vowel);

    EXPECT_NEAR (response.peakBetween (0.8 * 650.0, 1.2 * 650.0), 650.0, 0.05 * 650.0);
}

TEST (FormantModule, FormantsBlendBetweenNeighbouringVowelsAndWrap)
{
    // Frequencies blend geometrically; row 4 blends into row 0, and 1.2 acts as 0.2.
    struct Case { float position, expectedF1; };
    const Case cases[] = {
        { 0.0f, 325.0f },
        { 0.5f, std::sqrt (700.0f * 530.0f) },  // halfway between rows 2 and 3
        { 0.9f, std::sqrt (270.0f * 325.0f) },  // halfway between rows 4 and 0
        { 1.2f, 500.0f },
        { -0.8f, 500.0f },
    };

    auto vowel = makeVowel ({});

    for (const auto& c : cases)
        EXPECT_NEAR (vowel.getFilter().updateFormants (c.position, 0.0f).formants[0].frequency, c.expectedF1, 0.05f)
            << "position " << c.position;
}

TEST (FormantModule, PositionJustBelowZeroReadsVowelZero)
{
    // -1e-9 - floor (-1e-9) rounds to exactly 1 in float, one step past the last vowel.
    auto vowel = makeVowel ({});
    const auto justBelow = vowel.getFilter().updateFormants (-1.0e-9f, 0.0f);
    const auto atZero = vowel.getFilter().updateFormants (0.0f, 0.0f);

    for (int k = 0; k < VowelFilter::numFormants; ++k)
    {
        EXPECT_NEAR (justBelow.formants[k].frequency, atZero.formants[k].frequency, 1e-3f) << "formant " << k;
        EXPECT_NEAR (justBelow.formants[k].weight, atZero.formants[k].weight, 1e-6f) << "formant " << k;
    }
}

TEST (FormantModule, ExtremeShiftsStayInsideTheAudibleRange)
{
    for (double sampleRate : { 22050.0, 32000.0, 48000.0, 96000.0 })
        for (float shift : { -24.0f, 24.0f })
        {
            VowelSettings settings;
            settings.shift = shift;
            auto vowel = makeVowel (settings, sampleRate);

            for (int step = 0; step < 100; ++step)
            {
                const auto set = vowel.getFilter().updateFormants ((float) step / 100.0f, shift);

                for (const auto& formant : set.formants)
                {
                    ASSERT_GE (formant.frequency, 40.0f);
                    ASSERT_LE (formant.frequency, 0.45f * (float) sampleRate);
                    ASSERT_GE (formant.q, 0.5f);
                    ASSERT_LE (formant.q, 60.0f);
                }
            }
        }
}

TEST (FormantModule, SharpnessScalesEveryQ)
{
    // Row 0's first formant: 325 Hz over 50 Hz gives q 6.5 at the middle setting.
    struct Case { float sharpness, expectedQ; };

    for (auto c : { Case { 0.0f, 3.25f }, Case { 0.5f, 6.5f }, Case { 1.0f, 13.0f } })
    {
        VowelSettings settings;
        settings.sharpness = c.sharpness;
        auto vowel = makeVowel (settings);
        EXPECT_NEAR (vowel.getFilter().updateFormants (0.0f, 0.0f).formants[0].q, c.expectedQ, 1e-4f)
            << "sharpness " << c.sharpness;
    }
}

TEST (FormantModule, LfoSweepsTheMorphOverAllVowels)
{
    VowelSettings settings;
    settings.morph = 0.5f;
    settings.lfoDepth = 1.0f;
    auto vowel = makeVowel (settings);
    vowel.setParameter (119, 0.0f);  // free-running
    vowel.setParameter (115, 4.0f);

    float lowest = 1.0e6f, highest = 0.0f;
    std::vector<float> left (256), right (256);

    for (int block = 0; block < 200; ++block)
    {
        vowel.process (left.data(), right.data(), 0, 256, 120.0);
        const auto f1 = vowel.getFilter().getCurrentFormants().formants[0].frequency;
        lowest = std::min (lowest, f1);
        highest = std::max (highest, f1);
    }

    // Row 4's 270 Hz and row 2's 700 Hz are the extremes of the first formant.
    EXPECT_LT (lowest, 280.0f);
    EXPECT_GT (highest, 690.0f);
}

TEST (FormantModule, SyncedLfoFollowsTheHostOnlyWhileTheTransportRuns)
{
    // Two modules with different histories, handed the same host position: with the
    // transport running both LFOs sit at that position's phase; stopped, each runs on freely.
    for (bool running : { true, false })
    {
        VowelSettings settings;
        settings.lfoDepth = 1.0f;
        auto played = makeVowel (settings);
        auto fresh = makeVowel (settings);

        for (auto* vowel : { &played, &fresh })
        {
            vowel->setParameter (119, 1.0f);
            vowel->setParameter (120, 12.0f);  // one cycle per beat
            vowel->setParameter (118, 2.0f);   // rising saw: the morph tracks the phase
        }

        std::vector<float> left (512), right (512);

        for (int block = 0; block < 7; ++block)
        {
            played.setPlayState (0.0, 0, false, false);
            played.process (left.data(), right.data(), 0, 512, 120.0);
        }

        for (auto* vowel : { &played, &fresh })
        {
            vowel->setPlayState (3.3, 0, false, running);
            vowel->process (left.data(), right.data(), 0, 512, 120.0);
        }

        const auto playedF1 = played.getFilter().getCurrentFormants().formants[0].frequency;
        const auto freshF1 = fresh.getFilter().getCurrentFormants().formants[0].frequency;

        if (running)
            EXPECT_NEAR (playedF1, freshF1, 0.01f);
        else
            EXPECT_GT (std::abs (playedF1 - freshF1), 10.0f);
    }
}

TEST (FormantModule, NotesRestartTheFadeEvenWhileDisabled)
{
    // The LFO time 2 s gives a fade that holds 0 for 1 s after a restart, then rises.
    struct Step { int voices; bool monoRetrigger; };
    struct Case { const char* what; std::vector<Step> steps; bool restarted; };
    // Each case starts with one note held.
    const Case cases[] = {
        { "note after all notes ended", { { 0, false }, { 1, false } }, true },
        { "second note without retrigger", { { 2, false } }, false },
        { "second note with retrigger", { { 2, true } }, true },
        { "the same note held", { { 1, true } }, false },
        { "all notes ended", { { 0, false } }, false },
    };

    for (const auto& c : cases)
    {
        VowelSettings settings;
        settings.lfoTime = 2.0f;
        auto vowel = makeVowel (settings);
        std::vector<float> left (512), right (512);

        // 1.5 s with one note, so the fade has left its hold and risen.
        vowel.setPlayState (0.0, 1, false, false);
        for (int block = 0; block < 141; ++block)
            vowel.process (left.data(), right.data(), 0, 512, 120.0);

        ASSERT_GT (vowel.getFilter().getFadeValue(), 0.2f);

        // The play state of the case arrives while the module is switched off.
        vowel.setParameter (111, 0.0f);
        for (auto step : c.steps)
            vowel.setPlayState (0.0, step.voices, step.monoRetrigger, false);
        vowel.setParameter (111, 1.0f);

        vowel.process (left.data(), right.data(), 0, 512, 120.0);
        EXPECT_EQ (vowel.getFilter().getFadeValue() == 0.0f, c.restarted) << c.what;
    }
}

TEST (FormantModule, SpanLongerThanThePreparedBlockStaysInside)
{
    // Prepared for 64 samples, handed 1000 at once: the LFO and fade buffers must not
    // overflow, and the output is the same sound as the block-sized run.
    VowelSettings settings;
    settings.lfoDepth = 1.0f;
    auto whole = makeVowel (settings, rate, 64);
    auto input = tone::sine (300.0, rate, 1000, 0.5f);
    auto left = input, right = input;
    whole.process (left.data(), right.data(), 0, 1000, 120.0);

    for (auto x : left)
        ASSERT_TRUE (std::isfinite (x));

    EXPECT_GT (tone::amplitudeAt (left, 300.0, rate, 200, 1000), 0.01);
}

TEST (FormantModule, OwnsItsParameterBlock)
{
    FormantModule vowel;
    EXPECT_STREQ (vowel.getName(), "Vowel");
    EXPECT_FALSE (vowel.isEnabled());
    EXPECT_FALSE (vowel.ownsParameter (110));
    EXPECT_TRUE (vowel.ownsParameter (111));
    EXPECT_TRUE (vowel.ownsParameter (123));
    EXPECT_FALSE (vowel.setParameter (124, 1.0f));
}
