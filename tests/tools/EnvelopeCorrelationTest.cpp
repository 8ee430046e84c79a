#include "EnvelopeCorrelation.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

// The intelligibility figure of the preset measuring tool, on the phrase it uses: it must
// rank what keeps the speech's band envelopes above what blurs or loses them.
TEST (EnvelopeCorrelation, RanksTheSpeechAboveWhatBlursItAndNoiseNearZero)
{
    constexpr double rate = 48000.0;
    juce::String error;
    const auto speech = makeSpokenPhrase (rate, error);
    ASSERT_GT (speech.getNumSamples(), (int) rate) << error;

    const int n = speech.getNumSamples();
    const float* dry = speech.getReadPointer (0);
    const auto noise = makeNoise (rate, n / rate);

    const auto figureOf = [&] (auto&& sampleAt)
    {
        std::vector<float> out ((size_t) n);

        for (int i = 0; i < n; ++i)
            out[(size_t) i] = sampleAt (i);

        return envelopeCorrelation (dry, out.data(), n, rate);
    };

    // A smeared copy: each sample the mean of the last 150 ms (a slow follower's blur).
    std::vector<float> smeared ((size_t) n);
    {
        const int span = (int) (0.15 * rate);
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
        {
            sum += std::abs (dry[i]) - (i >= span ? std::abs (dry[i - span]) : 0.0f);
            smeared[(size_t) i] = (float) (sum / span) * noise.getSample (0, i) * 10.0f;
        }
    }

    // Noise shaped by the speech's own wide-band level, followed closely (5 ms).
    std::vector<float> followed ((size_t) n);
    {
        float level = 0.0f;
        const float coefficient = 1.0f - std::exp (-1.0f / (0.005f * (float) rate));

        for (int i = 0; i < n; ++i)
        {
            level += (std::abs (dry[i]) - level) * coefficient;
            followed[(size_t) i] = level * noise.getSample (0, i) * 10.0f;
        }
    }

    const double itself = figureOf ([&] (int i) { return dry[i]; });
    const double quieter = figureOf ([&] (int i) { return 0.1f * dry[i]; });
    const double late = figureOf ([&] (int i) { return i >= 2400 ? dry[i - 2400] : 0.0f; }); // 50 ms
    const double sharp = figureOf ([&] (int i) { return followed[(size_t) i]; });
    const double blurred = figureOf ([&] (int i) { return smeared[(size_t) i]; });
    const double unrelated = figureOf ([&] (int i) { return noise.getSample (0, i); });

    EXPECT_NEAR (itself, 1.0, 1e-6);
    EXPECT_NEAR (quieter, 1.0, 1e-6);  // level alone changes nothing
    EXPECT_NEAR (late, 1.0, 0.02);     // the delay is found
    EXPECT_LT (sharp, 0.9);            // one envelope for all bands is not speech...
    EXPECT_GT (sharp, blurred + 0.1);  // ...but a blurred one is worse
    EXPECT_LT (std::abs (unrelated), 0.1);
}
