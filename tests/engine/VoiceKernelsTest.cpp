/*
 * Tests how buildVoiceKernels turns per-band sample kernels into a VoiceKernels set whose level 0
 * is the stored kernel and whose higher levels have their spectrum cut above a falling cutoff. The
 * tests check the spectrum of each level against a DFT of the input, the guard zeros around each
 * row, the match with the single-level helper buildKernelLevel, and the inputs the builder must
 * refuse. A refused build must also leave a previously filled set empty.
 */
#include "data/VoiceEntry.h"
#include "engine/VoiceKernels.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace signal_measure;

namespace
{
// Fills numBands rows of length samples each, back to back, from the Noise generator, so a given
// seed always gives the same kernels.
std::vector<float> noiseKernels (int numBands, int length, unsigned seed = 7u)
{
    Noise noise;
    noise.state = seed;
    std::vector<float> samples ((size_t) numBands * (size_t) length);
    for (auto& x : samples) x = noise.next();
    return samples;
}
} // namespace

TEST (VoiceKernels, EachLevelHasNoEnergyAboveItsCutoff)
{
    const int length = 512; // a power of two, so the padded transform is the kernel itself
    auto samples = noiseKernels (2, length);
    VoiceKernels kernels;
    ASSERT_TRUE (buildVoiceKernels (kernels, 2, length, 0, 48000.0f, samples.data()));

    for (int band = 0; band < 2; ++band)
    {
        // Level 0 is the stored kernel.
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (kernels.getLevel (band, 0)[i], samples[(size_t) (band * length + i)]);

        for (int level = 1; level < VoiceKernels::numLevels; ++level)
        {
            const float* row = kernels.getLevel (band, level);
            auto bins = dft (std::vector<double> (row, row + length));
            // Level n is meant for playback 2^n times faster, so only bins below 0.45 of its
            // Nyquist may stay; for length 512 that is bin 115 at level 1 and bin 57 at level 2.
            const int cutoff = (int) std::floor (0.45 * length / (1 << level));

            double kept = 0.0, removed = 0.0, original = 0.0;
            auto reference = dft (std::vector<double> (samples.begin() + band * length,
                                                       samples.begin() + (band + 1) * length));

            // Only bins 0 to length/2 are summed, since a real row's spectrum mirrors around
            // Nyquist.
            for (int k = 0; k <= length / 2; ++k)
            {
                (k >= cutoff ? removed : kept) += std::norm (bins[(size_t) k]);
                if (k < cutoff)
                {
                    original += std::norm (reference[(size_t) k]);
                    // The bins that stay are untouched.
                    ASSERT_NEAR (std::abs (bins[(size_t) k] - reference[(size_t) k]), 0.0,
                                 1e-4 * std::sqrt (std::norm (reference[(size_t) k]) + 1.0)) << level << " bin " << k;
                }
            }

            // The bins at or above the cutoff must hold almost nothing next to what is kept.
            EXPECT_LT (removed, 1e-10 * kept) << "band " << band << " level " << level;
            // The kept energy must equal the input's energy below the cutoff, so nothing is
            // attenuated in the passband.
            EXPECT_NEAR (kept, original, 1e-4 * original);
        }
    }
}

TEST (VoiceKernels, RowsCarryTheirZeroGuards)
{
    const int length = 37;
    auto samples = noiseKernels (3, length);
    VoiceKernels kernels;
    ASSERT_TRUE (buildVoiceKernels (kernels, 3, length, 5, 44100.0f, samples.data()));

    EXPECT_EQ (kernels.numBands, 3);
    EXPECT_EQ (kernels.kernelLength, length);
    EXPECT_EQ (kernels.centreSample, 5);
    EXPECT_EQ (kernels.kernelRate, 44100.0f);
    // Each row carries one guard zero before it and two after it, hence length + 3; rows of 37
    // samples take 40 floats each.
    EXPECT_EQ (kernels.rowStride, length + 3);
    // 3 bands times 6 levels times 40 floats gives 720 floats in all.
    ASSERT_EQ (kernels.samples.size(), (size_t) (3 * 6 * (length + 3)));

    double energy = 0.0;
    for (auto x : samples) energy += (double) x * x;
    // levelZeroEnergy is the sum of squares over every band's input samples together.
    EXPECT_NEAR (kernels.levelZeroEnergy, energy, 1e-9 * energy);

    for (int band = 0; band < 3; ++band)
        for (int level = 0; level < 6; ++level)
        {
            const float* row = kernels.getLevel (band, level);
            // Index -1 is valid because rowStride leaves a guard slot before each row.
            EXPECT_EQ (row[-1], 0.0f);
            EXPECT_EQ (row[length], 0.0f);
            EXPECT_EQ (row[length + 1], 0.0f);
        }

    // The single-kernel helper makes exactly the levels of the set, also for a length that is not a power of two.
    for (int level = 1; level < 6; ++level)
    {
        std::vector<float> alone ((size_t) length);
        // Band 0 is rebuilt alone and must equal the set's band 0 level exactly.
        buildKernelLevel (samples.data(), length, level, alone.data());
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (alone[(size_t) i], kernels.getLevel (0, level)[i]);
    }
}

TEST (VoiceKernels, ALevelPlayedFasterStaysBelowNyquist)
{
    // A tone at 0.3 of the kernel rate survives level 0 and is gone from level 1, which is
    // meant for playback at twice the speed (where it would lie at 0.6, above Nyquist).
    const int length = 1024;
    std::vector<float> tone ((size_t) length);
    for (int i = 0; i < length; ++i)
        tone[(size_t) i] = (float) std::sin (twoPi * 307.0 / 1024.0 * i); // on a DFT bin

    VoiceKernels kernels;
    ASSERT_TRUE (buildVoiceKernels (kernels, 1, length, 0, 48000.0f, tone.data()));
    EXPECT_GT (rms (kernels.getLevel (0, 1), 0, length), 0.0);
    EXPECT_LT (rms (kernels.getLevel (0, 1), 0, length), 1e-3 * rms (tone.data(), 0, length));
    // A unit sine has an rms of sqrt(0.5), so level 0 keeps the tone whole.
    EXPECT_NEAR (rms (kernels.getLevel (0, 0), 0, length), std::sqrt (0.5), 1e-3);
}

TEST (VoiceKernels, RefusesWhatCannotMakeAKernelSet)
{
    auto good = noiseKernels (4, 64);
    auto withNaN = good;
    withNaN[100] = std::nanf ("");
    auto withInf = good;
    withInf[3] = INFINITY;

    struct Case { const char* what; int bands, length, centre; float rate; const float* samples; };
    const Case cases[] = {
        { "no bands", 0, 64, 0, 48000.0f, good.data() },
        { "too many bands", 65, 64, 0, 48000.0f, good.data() },
        { "empty kernel", 4, 0, 0, 48000.0f, good.data() },
        { "kernel too long", 1, 8193, 0, 48000.0f, good.data() },
        { "no samples", 4, 64, 0, 48000.0f, nullptr },
        { "zero rate", 4, 64, 0, 0.0f, good.data() },
        { "negative rate", 4, 64, 0, -48000.0f, good.data() },
        { "NaN rate", 4, 64, 0, std::nanf (""), good.data() },
        { "NaN sample", 4, 64, 0, 48000.0f, withNaN.data() },
        { "infinite sample", 4, 64, 0, 48000.0f, withInf.data() },
        { "centre far before", 4, 64, -65, 48000.0f, good.data() },
        { "centre far after", 4, 64, 129, 48000.0f, good.data() },
    };

    for (auto& c : cases)
    {
        VoiceKernels kernels;
        // Each case starts from a valid set, so a refusal must also clear what was there before.
        ASSERT_TRUE (buildVoiceKernels (kernels, 4, 64, 10, 48000.0f, good.data()));
        // For the "no samples" case the null pointer is passed straight to the builder.
        EXPECT_FALSE (buildVoiceKernels (kernels, c.bands, c.length, c.centre, c.rate, c.samples)) << c.what;
        EXPECT_TRUE (kernels.isEmpty()) << c.what;
        EXPECT_EQ (kernels.kernelLength, 0) << c.what;
        EXPECT_EQ (kernels.centreSample, 0) << c.what;
    }

    // A library entry carries the same four figures.
    VoiceEntry entry;
    entry.numBands = 4;
    entry.kernelLength = 64;
    entry.centreSample = 12;
    entry.kernelRate = 44100.0f;
    VoiceKernels fromEntry;
    // The VoiceEntry overload takes bands, length, centre and rate from the entry and keeps its
    // centre and rate.
    ASSERT_TRUE (buildVoiceKernels (fromEntry, entry, good.data()));
    EXPECT_EQ (fromEntry.centreSample, 12);
    EXPECT_EQ (fromEntry.kernelRate, 44100.0f);
    entry.kernelRate = 0.0f;
    // A zero rate coming from an entry is refused just like a direct one.
    EXPECT_FALSE (buildVoiceKernels (fromEntry, entry, good.data()));

    VoiceKernels largest;
    auto big = noiseKernels (1, 8192);
    // The largest accepted kernel: 8192 samples with the centre at 4095, next to the refused 8193.
    EXPECT_TRUE (buildVoiceKernels (largest, 1, 8192, 4095, 96000.0f, big.data()));
    VoiceKernels single;
    // Sixty-four bands are accepted, next to the refused 65; the temporary vector lives until the
    // end of this full expression.
    EXPECT_TRUE (buildVoiceKernels (single, 64, 1, 0, 48000.0f, noiseKernels (64, 1).data()));
    // A one-sample kernel comes out of level 5 unchanged from level 0.
    EXPECT_EQ (single.getLevel (63, 5)[0], single.getLevel (63, 0)[0]);
}
