/*
 * Checks the factory analyzer and voice banks in the built bundle. One VoiceLibrary, scanned from
 * the bundle's resources on first use, serves every test. The tests look up each current analyzer
 * by name and check its band count, how its voices are named, and its technique and method. They
 * read the Bark 24 band responses to check power complementarity and band peaks. They read voice
 * kernels and judge flatness: each kernel is zero-padded to a power-of-two FFT chosen by orderFor,
 * its power spectrum is taken, and worstDeviationDb finds the largest dB departure from unity
 * between 100 Hz and 15 kHz.
 */
#include "DataTestHelpers.h"

#include "data/AnalyzerNameAlias.h"
#include "support/BuiltBundle.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
const VoiceLibrary& factoryLibrary()
{
    // A function-local static, so the bundle is scanned once and every test shares the result; the
    // second root passed to rescan is an empty File.
    static VoiceLibrary library = []
    {
        VoiceLibrary l;
        l.rescan (bundleResources(), juce::File());
        return l;
    }();
    return library;
}

// Power spectrum (fftSize / 2 + 1 bins) of a kernel zero-padded to fftSize.
std::vector<double> powerSpectrum (const float* kernel, int length, int fftOrder)
{
    // The real-only transform needs a buffer twice the FFT size. With only non-negative
    // frequencies requested, it leaves interleaved real and imaginary pairs for bins 0 to N/2. The
    // zeros after the copied kernel are the padding. The caller must keep length at or below the
    // FFT size, which orderFor guarantees.
    juce::dsp::FFT fft (fftOrder);
    std::vector<float> data ((size_t) fft.getSize() * 2, 0.0f);
    std::copy (kernel, kernel + length, data.begin());
    fft.performRealOnlyForwardTransform (data.data(), true);

    std::vector<double> power ((size_t) fft.getSize() / 2 + 1);

    // Bin k's power is re² + im². Unit power is 0 dB in worstDeviationDb.
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) data[2 * k] * data[2 * k] + (double) data[2 * k + 1] * data[2 * k + 1];

    return power;
}

int orderFor (int length)
{
    int order = 1;

    // Gives the smallest power of two at least four times the kernel length, for fine frequency
    // spacing. Example: length 300 needs at least 1200; 2^10 = 1024 is too small, so the loop
    // stops at order 11 (2048).
    while ((1 << order) < 4 * length)
        ++order;

    return order;
}

// Largest |dB| of a power curve over 100 Hz .. 15 kHz.
double worstDeviationDb (const std::vector<double>& power, double rate)
{
    // Recovers N from the bin count: (N/2 + 1 - 1) * 2. Bin k then sits at k * rate / N; at 48 kHz
    // with N = 2048, bin 1 is about 23.4 Hz.
    const auto fftSize = (double) (power.size() - 1) * 2;
    double worst = 0;

    for (size_t k = 0; k < power.size(); ++k)
    {
        const double hz = (double) k * rate / fftSize;

        if (hz >= 100.0 && hz <= 15000.0)
            worst = std::max (worst, std::abs (10.0 * std::log10 (std::max (power[k], 1e-30))));
    }

    return worst;
}

// The analyzer names the bundle must contain, as "family/name". The flatness test also walks their
// voices.
const char* const currentNames[] = { "Modern/Bark 24", "Modern/Thirds 24", "Classic/Studio 16", "Classic/Precision 22",
                                     "Classic/Compact 18", "Classic/Ensemble 11", "Classic/Broadcast 20",
                                     "Classic/Modular 15", "Classic/Pedal 14" };
} // namespace

TEST (FactoryBanks, TheBundleHoldsEveryAnalyzerWithAPreciseAndAMinimumPhaseVoice)
{
    EXPECT_TRUE (bundleResources().getChildFile ("Analyzers").isDirectory());
    EXPECT_TRUE (bundleResources().getChildFile ("Voices").isDirectory());

    const auto& library = factoryLibrary();
    // More analyzers than listed are allowed; only these names must be present.
    ASSERT_GE (library.getAnalyzers().size(), std::size (currentNames));

    for (const auto* name : currentNames)
    {
        SCOPED_TRACE (name);
        const int index = library.findAnalyzer (name);
        ASSERT_GE (index, 0);
        EXPECT_EQ (library.getAnalyzers()[(size_t) index].name, name);
        // centresHz must hold one centre per band.
        EXPECT_EQ ((int) library.getAnalyzers()[(size_t) index].centresHz.size(), library.getAnalyzers()[(size_t) index].numBands);

        const auto voices = library.getVoicesForAnalyzer (name);
        int precise = 0, minimum = 0;

        for (int v : voices)
        {
            const auto& voice = library.getVoices()[(size_t) v];
            // A voice name is its analyzer name, "/" and its technique, e.g. "Modern/Bark
            // 24/Precise".
            EXPECT_EQ (voice.name, juce::String (name) + "/" + voice.technique);
            EXPECT_EQ (voice.numBands, library.getAnalyzers()[(size_t) index].numBands);
            precise += voice.technique == "Precise" ? 1 : 0;
            minimum += voice.method == "ifft_min" ? 1 : 0;
        }

        // Every analyzer needs at least one voice with technique "Precise" and one with method
        // "ifft_min", and the Precise voice must also be findable by its full name.
        EXPECT_GE (precise, 1);
        EXPECT_GE (minimum, 1);
        EXPECT_GE (library.findVoice (juce::String (name) + "/Precise"), 0);
    }

    // Every earlier name of the alias table reaches a factory analyzer.
    for (const auto* earlier : { "Studio 16", "Precision 22", "Compact 18", "Compact 18 Lite", "Ensemble 11",
                                 "Broadcast 20", "Modular 15", "Pedal 14", "Thirds 24" })
        EXPECT_EQ (library.getAnalyzers()[(size_t) library.findAnalyzer (earlier)].name, analyzerNameAlias (earlier)) << earlier;
}

TEST (FactoryBanks, Bark24HasPowerComplementaryCriticalBands)
{
    const auto& library = factoryLibrary();
    const int index = library.findAnalyzer ("Modern/Bark 24");
    ASSERT_GE (index, 0);
    EXPECT_EQ (library.getAnalyzers()[(size_t) index].numBands, 24);

    std::vector<float> responses;
    ASSERT_TRUE (library.readAnalyzerResponses (index, responses));

    // The responses are 24 bands of 1024 points each, band-major. Point g sits at 10 *
    // 2400^(g/1023) Hz, log-spaced from 10 Hz (g = 0) to 24 kHz (g = 1023); the midpoint is about
    // 490 Hz.
    for (int g = 0; g < 1024; ++g)
    {
        const double hz = 10.0 * std::pow (2400.0, g / 1023.0);
        double power = 0, largest = 0;
        int bandsAbove1Percent = 0;

        for (int b = 0; b < 24; ++b)
        {
            const double a = responses[(size_t) b * 1024 + (size_t) g];
            power += a * a;
            largest = std::max (largest, std::abs (a));
            bandsAbove1Percent += a > 0.01 ? 1 : 0;
        }

        if (hz >= 50.0 && hz <= 15000.0)
        {
            // The squared magnitudes of all bands must sum to unity within 0.5 dB: the bank is
            // power complementary across the audible band.
            ASSERT_NEAR (10.0 * std::log10 (power), 0.0, 0.5) << hz << " Hz";
        }

        if (hz >= 20000.0)
        {
            // Above 20 kHz every band must have fallen below 1e-6.
            ASSERT_LT (largest, 1e-6) << hz << " Hz";
        }

        // Overlapping: between centres two neighbouring bands share the signal.
        if (hz >= 60.0 && hz <= 13000.0)
        {
            // At most two bands may exceed 0.01 here. The test is on the signed value, not its
            // magnitude.
            ASSERT_LE (bandsAbove1Percent, 2) << hz << " Hz";
        }
    }

    // Each band peaks near its critical-band centre.
    const auto& centres = library.getAnalyzers()[(size_t) index].centresHz;

    // Bands 0 and 23 are left out; only the inner bands are checked against their centres. The
    // search starts from g = 0 as the first candidate and keeps the first largest point.
    for (int b = 1; b < 23; ++b)
    {
        int peak = 0;

        for (int g = 1; g < 1024; ++g)
            if (responses[(size_t) b * 1024 + (size_t) g] > responses[(size_t) b * 1024 + (size_t) peak])
                peak = g;

        const double peakHz = 10.0 * std::pow (2400.0, peak / 1023.0);
        // The peak must be within ±0.05 octave of the centre, about ±3.5 % in frequency.
        EXPECT_NEAR (std::log2 (peakHz / centres[(size_t) b]), 0.0, 0.05) << b;
    }
}

TEST (FactoryBanks, VoicesAreFlatWithEqualBandLevels)
{
    const auto& library = factoryLibrary();

    for (const auto* name : currentNames)
    {
        for (int v : library.getVoicesForAnalyzer (name))
        {
            const auto& voice = library.getVoices()[(size_t) v];
            SCOPED_TRACE (voice.name.toStdString());

            // Only Precise (linear-phase) and ifft_min (minimum-phase) voices are checked. A voice
            // that is both takes the linear branch.
            const bool linear = voice.technique == "Precise";
            const bool minimum = voice.method == "ifft_min";

            if (! linear && ! minimum)
                continue;

            std::vector<float> kernels;
            ASSERT_TRUE (library.readVoiceKernels (v, kernels));
            const int length = voice.kernelLength;
            const int order = orderFor (length);

            if (linear)
            {
                // The kernels add up to one band-limited impulse, flat to 15 kHz...
                std::vector<float> sum ((size_t) length, 0.0f);

                // Kernels are stored band-major, numBands × kernelLength. Summing them sample by
                // sample rebuilds the voice's overall impulse.
                for (int b = 0; b < voice.numBands; ++b)
                    for (int i = 0; i < length; ++i)
                        sum[(size_t) i] += kernels[(size_t) b * (size_t) length + (size_t) i];

                // The summed impulse's spectrum, taken at the voice's kernelRate, must stay within
                // 1 dB of unity from 100 Hz to 15 kHz.
                EXPECT_LE (worstDeviationDb (powerSpectrum (sum.data(), length, order), voice.kernelRate), 1.0);

                // ...which peaks at the kernel centre and is symmetric about it (linear phase).
                const auto c = (size_t) voice.centreSample;
                // max_element returns the first largest sample, so a tie before centreSample would
                // fail this check.
                EXPECT_EQ ((size_t) std::distance (sum.begin(), std::max_element (sum.begin(), sum.end())), c);

                // Pairs are compared outward from the centre until either end is reached; sum[0]
                // itself is never compared.
                for (size_t i = 1; i < c && c + i < sum.size(); ++i)
                    ASSERT_NEAR (sum[c - i], sum[c + i], 1e-5f) << i;
            }
            else
            {
                // Minimum-phase kernels are not summed as signals. Instead their power spectra are
                // added, so flatness here means the bands are power complementary.
                std::vector<double> power;

                for (int b = 0; b < voice.numBands; ++b)
                {
                    const auto p = powerSpectrum (kernels.data() + (size_t) b * (size_t) length, length, order);
                    // All spectra have the same size, so only the first band actually resizes;
                    // zero-filling starts the accumulation at zero.
                    power.resize (p.size(), 0.0);

                    for (size_t k = 0; k < p.size(); ++k)
                        power[k] += p[k];
                }

                EXPECT_LE (worstDeviationDb (power, voice.kernelRate), 1.0);
                // A minimum-phase voice must report centre sample 0.
                EXPECT_EQ (voice.centreSample, 0);
            }
        }
    }
}
