/*
 * Turns one band's kind, frequency, gain and Q into normalised biquad coefficients, as a low
 * shelf, high shelf or peak. It also evaluates the magnitude response of a set of coefficients on
 * the unit circle.
 */
#include "EqBandDesign.h"

#include <algorithm>
#include <cmath>

EqBandCoefficients designEqBand (int kind, double freqHz, double gainDb, double q, double sampleRate)
{
    // Written negated so that a NaN rate also returns the identity.
    if (! (sampleRate > 0.0))
        return {};

    // Above Nyquist the design's sine turns negative and the poles leave the unit circle.
    const auto f = std::clamp (freqHz, 1.0, 0.49 * sampleRate);
    const auto w = 2.0 * M_PI * f / sampleRate;
    const auto sinW = std::sin (w);
    const auto cosW = std::cos (w);
    // The amplitude is the square root of the linear gain: +6 dB gives a ≈ 1.41.
    const auto a = std::pow (10.0, gainDb / 40.0);

    double b0, b1, b2, a0, a1, a2;

    if (kind == eqLowShelf || kind == eqHighShelf)
    {
        // Flooring Q at 0.1 keeps the divisor away from 0.
        const auto alpha = sinW / (2.0 * std::max (q, 0.1));
        const auto beta = 2.0 * std::sqrt (a) * alpha;

        if (kind == eqLowShelf)
        {
            a0 = (a + 1.0) + (a - 1.0) * cosW + beta;
            b0 = a * ((a + 1.0) - (a - 1.0) * cosW + beta);
            b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW);
            b2 = a * ((a + 1.0) - (a - 1.0) * cosW - beta);
            a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosW);
            a2 = (a + 1.0) + (a - 1.0) * cosW - beta;
        }
        else
        {
            a0 = (a + 1.0) - (a - 1.0) * cosW + beta;
            b0 = a * ((a + 1.0) + (a - 1.0) * cosW + beta);
            b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW);
            b2 = a * ((a + 1.0) + (a - 1.0) * cosW - beta);
            a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosW);
            a2 = (a + 1.0) - (a - 1.0) * cosW - beta;
        }
    }
    else
    {
        // A boosted or cut peak narrows with its gain.
        const auto narrowedQ = std::max (q / (0.4 * std::abs (gainDb) + 1.0), 0.1);
        // Example: Q 1.1 at ±6 dB narrows to 1.1 / 3.4 ≈ 0.32.
        const auto alpha = sinW / (2.0 * narrowedQ);
        a0 = 1.0 + alpha / a;
        b0 = 1.0 + alpha * a;
        b1 = -2.0 * cosW;
        b2 = 1.0 - alpha * a;
        a1 = -2.0 * cosW;
        a2 = 1.0 - alpha / a;
    }

    // Dividing by a0 gives the a0 = 1 form that EqBandCoefficients holds.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

double eqBandMagnitude (const EqBandCoefficients& c, double freqHz, double sampleRate)
{
    const auto w = 2.0 * M_PI * freqHz / sampleRate;
    const auto cos1 = std::cos (w), sin1 = std::sin (w);
    const auto cos2 = std::cos (2.0 * w), sin2 = std::sin (2.0 * w);

    // Numerator and denominator at z = e^{jw}; the imaginary parts share one sign convention,
    // which leaves the magnitude unchanged.
    const auto numRe = c.b0 + c.b1 * cos1 + c.b2 * cos2;
    const auto numIm = c.b1 * sin1 + c.b2 * sin2;
    const auto denRe = 1.0 + c.a1 * cos1 + c.a2 * cos2;
    const auto denIm = c.a1 * sin1 + c.a2 * sin2;

    const auto den = denRe * denRe + denIm * denIm;

    if (den < 1.0e-30)
        return 0.0;

    return std::sqrt ((numRe * numRe + numIm * numIm) / den);
}
