#include "engine/RealFft.h"
#include "engine/WideLanes.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
std::vector<float> noise (int n, std::uint32_t seed)
{
    signal_measure::Noise source { seed };
    std::vector<float> x ((size_t) n);

    for (auto& v : x)
        v = source.next();

    return x;
}
} // namespace

// Every size the plug-in uses and the smallest ones, against a plain DFT in double precision:
// the transform is unscaled, its bins are those of the non-negative frequencies, and the
// inverse brings the samples back.
TEST (RealFft, MatchesAPlainTransformAndInvertsAtEverySize)
{
    for (int order = 1; order <= 13; ++order)
    {
        const int n = 1 << order;
        const auto x = noise (n, 100u + (std::uint32_t) order);
        RealFft fft (order);
        ASSERT_EQ (fft.getSize(), n);
        ASSERT_EQ (fft.getNumBins(), n / 2 + 1);

        std::vector<float> bins ((size_t) n + 2), power ((size_t) n / 2 + 1), back ((size_t) n);
        fft.forward (x.data(), bins.data());
        fft.forwardPower (x.data(), power.data());

        const auto expected = signal_measure::dft (std::vector<double> (x.begin(), x.end()));
        // Rounding grows with log2 n; the sum of n samples of unit size is about sqrt n.
        const double tolerance = 2.0e-6 * std::sqrt ((double) n) * order;

        for (int k = 0; k <= n / 2; ++k)
        {
            EXPECT_NEAR (bins[(size_t) (2 * k)], expected[(size_t) k].real(), tolerance) << "n " << n << " bin " << k;
            EXPECT_NEAR (bins[(size_t) (2 * k + 1)], expected[(size_t) k].imag(), tolerance) << "n " << n << " bin " << k;
            EXPECT_NEAR (power[(size_t) k], std::norm (expected[(size_t) k]), tolerance * (2.0 * std::abs (expected[(size_t) k]) + tolerance))
                << "n " << n << " bin " << k;
        }

        fft.inverse (bins.data(), back.data());

        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (back[(size_t) i], x[(size_t) i], 1.0e-6 * order) << "n " << n << " sample " << i;
    }
}

// The imaginary parts of the first and last bins are not part of a real signal's spectrum:
// the inverse ignores them.
TEST (RealFft, InverseIgnoresTheImaginaryPartsOfTheEdgeBins)
{
    RealFft fft (5);
    const auto x = noise (32, 7u);
    std::vector<float> bins (34), back (32), backDirty (32);
    fft.forward (x.data(), bins.data());
    fft.inverse (bins.data(), back.data());

    bins[1] = 3.0f;
    bins[33] = -5.0f;
    fft.inverse (bins.data(), backDirty.data());
    EXPECT_EQ (back, backDirty);
}

// A cosine on a bin: all of its power there, amplitude N / 2 (unscaled).
TEST (RealFft, ACosineOnABinLandsInThatBin)
{
    const int n = 1024, bin = 37;
    std::vector<float> x ((size_t) n), power ((size_t) n / 2 + 1);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::cos (signal_measure::twoPi * bin * i / n);

    RealFft fft (10);
    fft.forwardPower (x.data(), power.data());
    EXPECT_NEAR (std::sqrt (power[(size_t) bin]), n / 2.0, 1.0e-3);

    for (int k = 0; k <= n / 2; ++k)
    {
        if (k != bin)
        {
            EXPECT_LT (power[(size_t) k], 1.0e-6) << k;
        }
    }
}

// The windowed power spectrum is that of the windowed, zero-padded input, whether the window
// fills half the transform (the analyser's layout, which takes a shorter first stage) or any
// other length.
TEST (RealFft, WindowedPowerMatchesThePaddedInput)
{
    struct Case
    {
        int order, length;
    };

    for (const auto c : { Case { 3, 4 }, Case { 4, 8 }, Case { 10, 512 }, Case { 11, 1024 }, Case { 12, 2048 },
                          Case { 10, 1024 }, Case { 10, 300 }, Case { 10, 0 }, Case { 2, 2 }, Case { 1, 1 } })
    {
        const int n = 1 << c.order;
        const auto x = noise (c.length, 40u + (std::uint32_t) c.length);
        const auto window = noise (c.length, 80u + (std::uint32_t) c.length);
        std::vector<float> padded ((size_t) n, 0.0f), expected ((size_t) n / 2 + 1), power ((size_t) n / 2 + 1, -1.0f);

        for (int i = 0; i < c.length; ++i)
            padded[(size_t) i] = x[(size_t) i] * window[(size_t) i];

        RealFft fft (c.order);
        fft.forwardPower (padded.data(), expected.data());
        fft.forwardPowerWindowed (x.data(), window.data(), c.length, power.data());

        for (int k = 0; k <= n / 2; ++k)
            EXPECT_NEAR (power[(size_t) k], expected[(size_t) k], 1.0e-6 * (1.0 + expected[(size_t) k])) << "n " << n << " length " << c.length << " bin " << k;
    }
}

// Where the processor has AVX2 the longer transforms take eight lanes at a time: every entry
// point gives the same results to the bit as with four lanes, at every size.
TEST (RealFft, EightLanesGiveTheFourLaneResultsToTheBit)
{
    struct Results
    {
        std::vector<float> bins, power, windowed, back;
    };

    auto transform = [] (int order, bool wide)
    {
        const int n = 1 << order;
        const auto x = noise (n, 300u + (std::uint32_t) order);
        const auto window = noise (n / 2, 400u + (std::uint32_t) order);
        Results r { std::vector<float> ((size_t) n + 2), std::vector<float> ((size_t) n / 2 + 1),
                    std::vector<float> ((size_t) n / 2 + 1), std::vector<float> ((size_t) n) };

        wide_lanes::setAllowed (wide);
        RealFft fft (order);
        fft.forward (x.data(), r.bins.data());
        fft.forwardPower (x.data(), r.power.data());
        fft.forwardPowerWindowed (x.data(), window.data(), n / 2, r.windowed.data());
        fft.inverse (r.bins.data(), r.back.data());
        wide_lanes::setAllowed (true);
        return r;
    };

    auto same = [] (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    };

    for (int order = 1; order <= 13; ++order)
    {
        const auto four = transform (order, false), eight = transform (order, true);
        EXPECT_TRUE (same (four.bins, eight.bins)) << "order " << order;
        EXPECT_TRUE (same (four.power, eight.power)) << "order " << order;
        EXPECT_TRUE (same (four.windowed, eight.windowed)) << "order " << order;
        EXPECT_TRUE (same (four.back, eight.back)) << "order " << order;
    }
}
