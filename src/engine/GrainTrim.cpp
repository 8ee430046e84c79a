#include "GrainTrim.h"

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr double thresholdShare = 0.000001;

inline double square (float x) noexcept { return (double) x * x; }

#if defined(__SSE2__)
// The squares of a vector's low two floats, and of its high two.
inline __m128d squaresLow (__m128 v) noexcept
{
    const __m128d d = _mm_cvtps_pd (v);
    return _mm_mul_pd (d, d);
}

inline __m128d squaresHigh (__m128 v) noexcept { return squaresLow (_mm_movehl_ps (v, v)); }

inline double sumOf (__m128d v) noexcept { return _mm_cvtsd_f64 (_mm_add_sd (v, _mm_unpackhi_pd (v, v))); }
#endif

// The energy of eight samples, in any order.
inline double energyOfEight (const float* p) noexcept
{
#if defined(__SSE2__)
    const __m128 a = _mm_loadu_ps (p), b = _mm_loadu_ps (p + 4);
    return sumOf (_mm_add_pd (_mm_add_pd (squaresLow (a), squaresHigh (a)), _mm_add_pd (squaresLow (b), squaresHigh (b))));
#else
    double s = 0.0;
    for (int i = 0; i < 8; ++i)
        s += square (p[i]);
    return s;
#endif
}

// The energy of the whole grain, in any order.
double energyOf (const float* x, int length) noexcept
{
    int i = 0;
    double energy = 0.0;

#if defined(__SSE2__)
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;

    for (; i + 8 <= length; i += 8)
    {
        const __m128 a = _mm_loadu_ps (x + i), b = _mm_loadu_ps (x + i + 4);
        s0 = _mm_add_pd (s0, squaresLow (a));
        s1 = _mm_add_pd (s1, squaresHigh (a));
        s2 = _mm_add_pd (s2, squaresLow (b));
        s3 = _mm_add_pd (s3, squaresHigh (b));
    }

    energy = sumOf (_mm_add_pd (_mm_add_pd (s0, s1), _mm_add_pd (s2, s3)));
#endif

    for (; i < length; ++i)
        energy += square (x[i]);

    return energy;
}

// Steps from the start (x[0], x[1], ...) or from the end (x[0], x[-1], ...) to the first sample
// at which the running sum of squares exceeds the threshold, which lies in [low, high]: `count`
// when none of the `count` samples does, -1 when the margin cannot tell.
template <bool fromEnd>
int crossing (const float* x, int count, double low, double high, double slack) noexcept
{
    const double up = 1.0 + slack, down = 1.0 - slack;
    double sum = 0.0;
    int k = 0;

    while (k < count)
    {
        // Whole pieces of eight whose sum surely stays at or below the threshold.
        for (; k + 8 <= count; k += 8)
        {
            const double next = sum + energyOfEight (fromEnd ? x - k - 7 : x + k);

            if (next * up > low)
                break;

            sum = next;
        }

        // Then sample by sample, until the sum is surely above or the piece is done.
        for (const int stop = k + 8 < count ? k + 8 : count; k < stop; ++k)
        {
            sum += square (fromEnd ? x[-k] : x[k]);

            if (sum * up > low)
                return sum * down > high ? k : -1;
        }
    }

    return count;
}
} // namespace

namespace grain_trim
{
Bounds exact (const float* x, int length) noexcept
{
    // Four interleaved running sums, so that the additions do not wait on each other.
    double partial[4] {};
    int i = 0;

    for (; i + 4 <= length; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            partial[lane] += square (x[i + lane]);

    for (; i < length; ++i)
        partial[0] += square (x[i]);

    const double energy = (partial[0] + partial[1]) + (partial[2] + partial[3]);

    if (! (energy > 0.0) || ! std::isfinite (energy))
        return {};

    const double threshold = thresholdShare * energy / 2.0;
    Bounds bounds;
    bounds.first = 0;
    bounds.last = length - 1;

    for (double running = 0.0; bounds.first < length - 1; ++bounds.first)
    {
        running += square (x[bounds.first]);
        if (running > threshold)
            break;
    }

    for (double running = 0.0; bounds.last > bounds.first; --bounds.last)
    {
        running += square (x[bounds.last]);
        if (running > threshold)
            break;
    }

    bounds.keepsAny = true;
    return bounds;
}

Bounds find (const float* x, int length, double slack) noexcept
{
    // The squares of floats are exact in doubles and never overflow a sum of this length, so
    // the energy in any order is above zero and finite exactly where the definition's is.
    const double energy = energyOf (x, length);

    if (! (energy > 0.0) || ! std::isfinite (energy))
        return {};

    // Where the threshold lies: the energy's rounding too is far inside the slack.
    const double threshold = thresholdShare * energy / 2.0;
    const double low = threshold * (1.0 - slack), high = threshold * (1.0 + slack);

    const int first = crossing<false> (x, length - 1, low, high, slack);

    if (first < 0)
        return exact (x, length);

    const int back = crossing<true> (x + length - 1, length - 1 - first, low, high, slack);

    if (back < 0)
        return exact (x, length);

    Bounds bounds;
    bounds.first = first;
    bounds.last = length - 1 - back;
    bounds.keepsAny = true;
    return bounds;
}
} // namespace grain_trim
