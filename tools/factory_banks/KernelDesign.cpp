/*
 * Designs one FIR kernel per band from a BandLayout's amplitude responses and provides the FFT
 * these designs use. The linear-phase design takes each band's squared amplitude as a zero-phase
 * magnitude, delays it to the kernel centre, transforms it back and applies a Hann window. The
 * minimum-phase design works on a grid eight times finer. It takes the log amplitude, folds its
 * real cepstrum onto positive quefrencies, exponentiates and transforms back, then fades the tail.
 * spectrumOf zero-pads a finished kernel to measure its response. Every transform goes through
 * fft, whose twiddle table is cached per thread and rebuilt whenever the size changes.
 */
#include "KernelDesign.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793238;
} // namespace

// Iterative radix-2 transform: a bit-reversal reorder first, then butterfly stages of length 2, 4
// and so on up to n. The size must be a power of two; sizes 0 and 1 return unchanged.
void fft (std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();

    if (n < 2)
        return;

    // Twiddles computed directly rather than by rotation: exact to the last bit on every run.
    static thread_local std::vector<std::complex<double>> twiddles;

    // The cache is thread_local, so concurrent threads never share it. Alternating between sizes,
    // as the two designs do, recomputes it on each change.
    if (twiddles.size() != n / 2)
    {
        twiddles.resize (n / 2);

        for (size_t k = 0; k < n / 2; ++k)
            twiddles[k] = std::polar (1.0, -2.0 * pi * (double) k / (double) n);
    }

    // j steps through the bit-reversed counter. Leading set bits are cleared and the first clear
    // bit is set; for n = 8, i = 1, 2, 3 give j = 4, 2, 6. Swapping only when i < j exchanges each
    // pair once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;

        for (; j & bit; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
            std::swap (a[i], a[j]);
    }

    for (size_t len = 2; len <= n; len <<= 1)
    {
        // twiddles[k] is e^(-2πik/n), so the root e^(-2πik/len) for this stage is twiddles[k * n /
        // len].
        const size_t step = n / len;

        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                // The inverse uses the conjugate roots, that is, the positive exponent.
                const auto w = inverse ? std::conj (twiddles[k * step]) : twiddles[k * step];
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }

    // The 1/N scaling makes an inverse after a forward transform return the input.
    if (inverse)
        for (auto& x : a)
            x /= (double) n;
}

// Zero-pads the kernel to fftSize, truncating a longer kernel. The transform is then cut to bins 0
// to fftSize / 2, since a real input's upper half only mirrors them as conjugates.
std::vector<std::complex<double>> spectrumOf (const std::vector<double>& kernel, int fftSize)
{
    std::vector<std::complex<double>> data ((size_t) fftSize);

    for (size_t i = 0; i < kernel.size() && i < data.size(); ++i)
        data[i] = kernel[i];

    fft (data, false);
    data.resize ((size_t) fftSize / 2 + 1);
    return data;
}

VoiceDesign designLinearPhaseVoice (const BandLayout& layout, int length, double rate)
{
    VoiceDesign v;
    v.kernelLength = length;
    v.centreSample = length / 2;
    v.kernelRate = rate;

    const int bands = layout.numBands();
    // The bin spacing is rate / length; for example, 48000 / 2048 gives 23.4375 Hz.
    const int n = length; // frequency samples, one per kernel sample
    std::vector<std::vector<double>> magnitudes ((size_t) bands, std::vector<double> ((size_t) n / 2 + 1));
    std::vector<double> a;

    for (int k = 0; k <= n / 2; ++k)
    {
        layout.amplitudes (k * rate / n, a);

        for (int b = 0; b < bands; ++b)
            magnitudes[(size_t) b][(size_t) k] = a[(size_t) b] * a[(size_t) b];
    }

    for (int b = 0; b < bands; ++b)
    {
        // Zero-phase spectrum, delayed to the kernel centre, then a Hann window centred there
        // (the same window on every band keeps the sum an impulse).
        std::vector<std::complex<double>> spectrum ((size_t) n);

        for (int k = 0; k <= n / 2; ++k)
        {
            // A phase of -2πk·centre/n delays the zero-phase response by centreSample samples, for
            // example 1024 for a 2048-sample kernel.
            const double phase = -2.0 * pi * k * v.centreSample / n;
            spectrum[(size_t) k] = std::polar (magnitudes[(size_t) b][(size_t) k], phase);

            // DC and the n/2 bin have no mirror. Every other bin's conjugate fills the upper half,
            // so the inverse is real up to rounding and only its real part is kept.
            if (k > 0 && k < n / 2)
                spectrum[(size_t) (n - k)] = std::conj (spectrum[(size_t) k]);
        }

        fft (spectrum, true);
        std::vector<double> kernel ((size_t) length);

        for (int i = 0; i < length; ++i)
            kernel[(size_t) i] = spectrum[(size_t) i].real() * (0.5 - 0.5 * std::cos (2.0 * pi * i / length));

        v.kernels.push_back (std::move (kernel));
    }

    return v;
}

VoiceDesign designMinimumPhaseVoice (const BandLayout& layout, int length, double rate)
{
    VoiceDesign v;
    v.kernelLength = length;
    v.centreSample = 0;
    v.kernelRate = rate;

    // A fine frequency grid keeps the cepstrum from aliasing.
    const int n = 8 * length;
    const int bands = layout.numBands();
    std::vector<std::vector<double>> logMagnitudes ((size_t) bands, std::vector<double> ((size_t) n / 2 + 1));
    std::vector<double> a;

    // With n = 8 · length, a 2048-sample kernel uses a 16384-point grid.
    for (int k = 0; k <= n / 2; ++k)
    {
        layout.amplitudes (k * rate / n, a);

        for (int b = 0; b < bands; ++b)
            logMagnitudes[(size_t) b][(size_t) k] = std::log (std::max (a[(size_t) b], 1.0e-5)); // -100 dB floor
    }

    // The fade covers the last quarter of the kernel, for example 512 of 2048 samples.
    const int fadeLength = length / 4;

    for (int b = 0; b < bands; ++b)
    {
        // Real cepstrum, folded onto positive quefrencies, back to a minimum-phase spectrum.
        std::vector<std::complex<double>> c ((size_t) n);

        // The log magnitude is real and even, so its inverse transform is the real cepstrum.
        for (int k = 0; k <= n / 2; ++k)
        {
            c[(size_t) k] = logMagnitudes[(size_t) b][(size_t) k];

            if (k > 0 && k < n / 2)
                c[(size_t) (n - k)] = c[(size_t) k];
        }

        fft (c, true);

        // Doubling quefrencies 1 to n/2 − 1 and zeroing their mirrors leaves 0 and n/2 as they
        // are. The exponential of the transform is then a minimum-phase spectrum with the same
        // magnitude.
        for (int i = 1; i < n / 2; ++i)
        {
            c[(size_t) i] *= 2.0;
            c[(size_t) (n - i)] = 0.0;
        }

        fft (c, false);

        for (auto& x : c)
            x = std::exp (x);

        fft (c, true);

        // The response has died away long before the end; a short fade removes what is left.
        std::vector<double> kernel ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            const int fromEnd = length - 1 - i;
            // fromEnd is 0 on the last sample, giving fade 0, and the fade rises to 1 at
            // fadeLength samples from the end.
            const double fade = fromEnd < fadeLength ? 0.5 - 0.5 * std::cos (pi * fromEnd / fadeLength) : 1.0;
            kernel[(size_t) i] = c[(size_t) i].real() * fade;
        }

        v.kernels.push_back (std::move (kernel));
    }

    return v;
}
