#include "RealFft.h"

#include "EightLanes.h"
#include "FloatLanes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

int reverseBits (int value, int bits) noexcept
{
    int result = 0;

    for (int b = 0; b < bits; ++b)
        result |= ((value >> b) & 1) << (bits - 1 - b);

    return result;
}

#if ORVANE_FLOAT_LANES && ORVANE_WIDE_LANES
 #define ORVANE_FFT_EIGHT_LANES 1

ORVANE_WIDE_TARGET inline void split (float* low, float* high, v8f v) noexcept
{
    store4 (low, __builtin_shufflevector (v, v, 0, 1, 2, 3));
    store4 (high, __builtin_shufflevector (v, v, 4, 5, 6, 7));
}

// The transposes of transformHalf, within each half of the vectors.
ORVANE_WIDE_TARGET inline void transposeEight (v8f& a, v8f& b, v8f& c, v8f& d) noexcept
{
    const v8f t0 = __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    const v8f t1 = __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    const v8f t2 = __builtin_shufflevector (c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    const v8f t3 = __builtin_shufflevector (c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    a = __builtin_shufflevector (t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    b = __builtin_shufflevector (t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    c = __builtin_shufflevector (t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    d = __builtin_shufflevector (t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// One butterfly of transformHalf's last passes, twiddles passed by reference (no eight-lane
// vector passes by value).
ORVANE_WIDE_TARGET inline void butterflyEight (v8f& ar, v8f& ai, v8f& cr, v8f& ci, const v8f& tr, const v8f& ti) noexcept
{
    const v8f dr = ar - cr, di = ai - ci;
    ar = ar + cr;
    ai = ai + ci;
    cr = dr * tr - di * ti;
    ci = dr * ti + di * tr;
}
#endif
} // namespace

RealFft::RealFft (int order)
{
    order = std::clamp (order, 1, 16);
    size = 1 << order;
    half = size / 2;

    re.assign ((size_t) half, 0.0f);
    im.assign ((size_t) half, 0.0f);

    // Stage twiddles exp (-2 pi i j / 2h), j in [0, h), for h = half / 2 down to 1.
    for (int h = half / 2; h >= 1; h /= 2)
    {
        for (int j = 0; j < h; ++j)
        {
            const double angle = -twoPi * j / (2.0 * h);
            stageRe.push_back ((float) std::cos (angle));
            stageIm.push_back ((float) std::sin (angle));
        }
    }

    splitRe.resize ((size_t) half + 1);
    splitIm.resize ((size_t) half + 1);

    for (int k = 0; k <= half; ++k)
    {
        const double angle = -twoPi * k / size;
        splitRe[(size_t) k] = (float) std::cos (angle);
        splitIm[(size_t) k] = (float) std::sin (angle);
    }

    reversed.resize ((size_t) half);
    pairRe.resize ((size_t) half);
    pairIm.resize ((size_t) half);
    reversedPower.assign ((size_t) half, 0.0f);

    for (int k = 0; k < half; ++k)
    {
        reversed[(size_t) k] = reverseBits (k, order - 1);
        pairRe[(size_t) k] = splitRe[(size_t) reversed[(size_t) k]];
        pairIm[(size_t) k] = splitIm[(size_t) reversed[(size_t) k]];
    }
}

void RealFft::transformHalf (int firstSpan) noexcept
{
#if defined(ORVANE_FFT_EIGHT_LANES)
    if (half >= 32 && wide_lanes::enabled())
    {
        transformHalfWide (firstSpan);
        return;
    }
#endif

    float* r = re.data();
    float* i = im.data();
    int offset = half - 2 * firstSpan; // the twiddles of the longer spans come first

    int h = firstSpan;

#if ORVANE_FLOAT_LANES
    // With lanes, the stages of spans 8 and 4 run with the last two, inside blocks of 16.
    const int shortestPass = half >= 16 ? 16 : 4;

    // Two stages (spans h and h / 2) in one pass while both are long enough: each value goes
    // through the same butterflies as one stage at a time would take it, with half the loads
    // and stores.
    for (; h >= 2 * shortestPass; h /= 4)
    {
        const int q = h / 2;
        const float* w1r = stageRe.data() + offset;
        const float* w1i = stageIm.data() + offset;
        const float* w2r = w1r + h;
        const float* w2i = w1i + h;

        for (int b = 0; b < half; b += 2 * h)
        {
            float* r0 = r + b;
            float* i0 = i + b;

            for (int j = 0; j < q; j += 4)
            {
                const v4f x0r = load4 (r0 + j), x0i = load4 (i0 + j);
                const v4f x1r = load4 (r0 + j + q), x1i = load4 (i0 + j + q);
                const v4f x2r = load4 (r0 + j + h), x2i = load4 (i0 + j + h);
                const v4f x3r = load4 (r0 + j + h + q), x3i = load4 (i0 + j + h + q);

                // Span h: (x0, x2) turned by w1[j], (x1, x3) by w1[j + q].
                const v4f a0r = x0r + x2r, a0i = x0i + x2i, d0r = x0r - x2r, d0i = x0i - x2i;
                const v4f a1r = x1r + x3r, a1i = x1i + x3i, d1r = x1r - x3r, d1i = x1i - x3i;
                const v4f t0r = load4 (w1r + j), t0i = load4 (w1i + j);
                const v4f t1r = load4 (w1r + j + q), t1i = load4 (w1i + j + q);
                const v4f a2r = d0r * t0r - d0i * t0i, a2i = d0r * t0i + d0i * t0r;
                const v4f a3r = d1r * t1r - d1i * t1i, a3i = d1r * t1i + d1i * t1r;

                // Span q: (a0, a1) and (a2, a3), both turned by w2[j].
                const v4f t2r = load4 (w2r + j), t2i = load4 (w2i + j);
                const v4f e0r = a0r - a1r, e0i = a0i - a1i, e1r = a2r - a3r, e1i = a2i - a3i;
                store4 (r0 + j, a0r + a1r);
                store4 (i0 + j, a0i + a1i);
                store4 (r0 + j + q, e0r * t2r - e0i * t2i);
                store4 (i0 + j + q, e0r * t2i + e0i * t2r);
                store4 (r0 + j + h, a2r + a3r);
                store4 (i0 + j + h, a2i + a3i);
                store4 (r0 + j + h + q, e1r * t2r - e1i * t2i);
                store4 (i0 + j + h + q, e1r * t2i + e1i * t2r);
            }
        }

        offset += h + q;
    }
#else
    const int shortestPass = 4;
#endif

    // The long butterflies, four at a time.
    for (; h >= shortestPass; h /= 2)
    {
        const float* wr = stageRe.data() + offset;
        const float* wi = stageIm.data() + offset;

        for (int b = 0; b < half; b += 2 * h)
        {
            float* r0 = r + b;
            float* i0 = i + b;
            float* r1 = r0 + h;
            float* i1 = i0 + h;

            for (int j = 0; j < h; j += 4)
            {
#if ORVANE_FLOAT_LANES
                const v4f ar = load4 (r0 + j), ai = load4 (i0 + j), cr = load4 (r1 + j), ci = load4 (i1 + j);
                const v4f dr = ar - cr, di = ai - ci, tr = load4 (wr + j), ti = load4 (wi + j);
                store4 (r0 + j, ar + cr);
                store4 (i0 + j, ai + ci);
                store4 (r1 + j, dr * tr - di * ti);
                store4 (i1 + j, dr * ti + di * tr);
#else
                for (int k = j; k < j + 4; ++k)
                {
                    const float dr = r0[k] - r1[k], di = i0[k] - i1[k];
                    r0[k] += r1[k];
                    i0[k] += i1[k];
                    r1[k] = dr * wr[k] - di * wi[k];
                    i1[k] = dr * wi[k] + di * wr[k];
                }
#endif
            }
        }

        offset += h;
    }

    if (half == 2)
    {
        const float r0 = r[0], i0 = i[0];
        r[0] = r0 + r[1];
        i[0] = i0 + i[1];
        r[1] = r0 - r[1];
        i[1] = i0 - i[1];
        return;
    }

    if (half < 4)
        return;

    // The last two stages as one radix-4 step per block of four: the twiddle of the first is
    // -i, the second has none.
    int b = 0;

#if ORVANE_FLOAT_LANES
    // The stages of spans 8 and 4 still to run (h is the longest), on the four vectors of a block.
    auto butterfly = [] (v4f& ar, v4f& ai, v4f& cr, v4f& ci, const float* wr, const float* wi)
    {
        const v4f dr = ar - cr, di = ai - ci, tr = load4 (wr), ti = load4 (wi);
        ar = ar + cr;
        ai = ai + ci;
        cr = dr * tr - di * ti;
        ci = dr * ti + di * tr;
    };
    const float* w8r = stageRe.data() + half - 16;
    const float* w8i = stageIm.data() + half - 16;
    const float* w4r = stageRe.data() + half - 8;
    const float* w4i = stageIm.data() + half - 8;

    for (; b + 16 <= half; b += 16)
    {
        v4f x0r = load4 (r + b), x1r = load4 (r + b + 4), x2r = load4 (r + b + 8), x3r = load4 (r + b + 12);
        v4f x0i = load4 (i + b), x1i = load4 (i + b + 4), x2i = load4 (i + b + 8), x3i = load4 (i + b + 12);

        if (h >= 8)
        {
            butterfly (x0r, x0i, x2r, x2i, w8r, w8i);
            butterfly (x1r, x1i, x3r, x3i, w8r + 4, w8i + 4);
        }

        if (h >= 4)
        {
            butterfly (x0r, x0i, x1r, x1i, w4r, w4i);
            butterfly (x2r, x2i, x3r, x3i, w4r, w4i);
        }

        // Transposed, so that each lane holds one block.
        transpose4 (x0r, x1r, x2r, x3r);
        transpose4 (x0i, x1i, x2i, x3i);

        const v4f y0r = x0r + x2r, y0i = x0i + x2i, y1r = x1r + x3r, y1i = x1i + x3i;
        const v4f y2r = x0r - x2r, y2i = x0i - x2i, y3r = x1i - x3i, y3i = x3r - x1r;

        v4f z0r = y0r + y1r, z0i = y0i + y1i, z1r = y0r - y1r, z1i = y0i - y1i;
        v4f z2r = y2r + y3r, z2i = y2i + y3i, z3r = y2r - y3r, z3i = y2i - y3i;
        transpose4 (z0r, z1r, z2r, z3r);
        transpose4 (z0i, z1i, z2i, z3i);

        store4 (r + b, z0r);
        store4 (r + b + 4, z1r);
        store4 (r + b + 8, z2r);
        store4 (r + b + 12, z3r);
        store4 (i + b, z0i);
        store4 (i + b + 4, z1i);
        store4 (i + b + 8, z2i);
        store4 (i + b + 12, z3i);
    }
#endif

    for (; b < half; b += 4)
    {
        const float y0r = r[b] + r[b + 2], y0i = i[b] + i[b + 2], y1r = r[b + 1] + r[b + 3], y1i = i[b + 1] + i[b + 3];
        const float y2r = r[b] - r[b + 2], y2i = i[b] - i[b + 2], y3r = i[b + 1] - i[b + 3], y3i = r[b + 3] - r[b + 1];
        r[b] = y0r + y1r;
        i[b] = y0i + y1i;
        r[b + 1] = y0r - y1r;
        i[b + 1] = y0i - y1i;
        r[b + 2] = y2r + y3r;
        i[b + 2] = y2i + y3i;
        r[b + 3] = y2r - y3r;
        i[b + 3] = y2i - y3i;
    }
}

#if defined(ORVANE_FFT_EIGHT_LANES)
ORVANE_WIDE_TARGET void RealFft::transformHalfWide (int firstSpan) noexcept
{
    // transformHalf's passes, eight values at a time: the stage pairs and single stages while
    // spans are long, then the last stages inside blocks of 16, two blocks at once (block b in
    // the low four lanes, block b + 16 in the high four).
    float* r = re.data();
    float* i = im.data();
    int offset = half - 2 * firstSpan;
    int h = firstSpan;

    for (; h >= 32; h /= 4)
    {
        const int q = h / 2;
        const float* w1r = stageRe.data() + offset;
        const float* w1i = stageIm.data() + offset;
        const float* w2r = w1r + h;
        const float* w2i = w1i + h;

        for (int b = 0; b < half; b += 2 * h)
        {
            float* r0 = r + b;
            float* i0 = i + b;

            for (int j = 0; j < q; j += 8)
            {
                const v8f x0r = load8 (r0 + j), x0i = load8 (i0 + j);
                const v8f x1r = load8 (r0 + j + q), x1i = load8 (i0 + j + q);
                const v8f x2r = load8 (r0 + j + h), x2i = load8 (i0 + j + h);
                const v8f x3r = load8 (r0 + j + h + q), x3i = load8 (i0 + j + h + q);

                const v8f a0r = x0r + x2r, a0i = x0i + x2i, d0r = x0r - x2r, d0i = x0i - x2i;
                const v8f a1r = x1r + x3r, a1i = x1i + x3i, d1r = x1r - x3r, d1i = x1i - x3i;
                const v8f t0r = load8 (w1r + j), t0i = load8 (w1i + j);
                const v8f t1r = load8 (w1r + j + q), t1i = load8 (w1i + j + q);
                const v8f a2r = d0r * t0r - d0i * t0i, a2i = d0r * t0i + d0i * t0r;
                const v8f a3r = d1r * t1r - d1i * t1i, a3i = d1r * t1i + d1i * t1r;

                const v8f t2r = load8 (w2r + j), t2i = load8 (w2i + j);
                const v8f e0r = a0r - a1r, e0i = a0i - a1i, e1r = a2r - a3r, e1i = a2i - a3i;
                store8 (r0 + j, a0r + a1r);
                store8 (i0 + j, a0i + a1i);
                store8 (r0 + j + q, e0r * t2r - e0i * t2i);
                store8 (i0 + j + q, e0r * t2i + e0i * t2r);
                store8 (r0 + j + h, a2r + a3r);
                store8 (i0 + j + h, a2i + a3i);
                store8 (r0 + j + h + q, e1r * t2r - e1i * t2i);
                store8 (i0 + j + h + q, e1r * t2i + e1i * t2r);
            }
        }

        offset += h + q;
    }

    for (; h >= 16; h /= 2)
    {
        const float* wr = stageRe.data() + offset;
        const float* wi = stageIm.data() + offset;

        for (int b = 0; b < half; b += 2 * h)
        {
            float* r0 = r + b;
            float* i0 = i + b;
            float* r1 = r0 + h;
            float* i1 = i0 + h;

            for (int j = 0; j < h; j += 8)
            {
                const v8f ar = load8 (r0 + j), ai = load8 (i0 + j), cr = load8 (r1 + j), ci = load8 (i1 + j);
                const v8f dr = ar - cr, di = ai - ci, tr = load8 (wr + j), ti = load8 (wi + j);
                store8 (r0 + j, ar + cr);
                store8 (i0 + j, ai + ci);
                store8 (r1 + j, dr * tr - di * ti);
                store8 (i1 + j, dr * ti + di * tr);
            }
        }

        offset += h;
    }

    const float* w8r = stageRe.data() + half - 16;
    const float* w8i = stageIm.data() + half - 16;
    const float* w4r = stageRe.data() + half - 8;
    const float* w4i = stageIm.data() + half - 8;
    const v8f w8r0 = join (w8r, w8r), w8i0 = join (w8i, w8i), w8r1 = join (w8r + 4, w8r + 4), w8i1 = join (w8i + 4, w8i + 4);
    const v8f w4r0 = join (w4r, w4r), w4i0 = join (w4i, w4i);

    for (int b = 0; b < half; b += 32)
    {
        float* rb = r + b;
        float* ib = i + b;
        v8f x0r = join (rb, rb + 16), x1r = join (rb + 4, rb + 20), x2r = join (rb + 8, rb + 24), x3r = join (rb + 12, rb + 28);
        v8f x0i = join (ib, ib + 16), x1i = join (ib + 4, ib + 20), x2i = join (ib + 8, ib + 24), x3i = join (ib + 12, ib + 28);

        if (h >= 8)
        {
            butterflyEight (x0r, x0i, x2r, x2i, w8r0, w8i0);
            butterflyEight (x1r, x1i, x3r, x3i, w8r1, w8i1);
        }

        if (h >= 4)
        {
            butterflyEight (x0r, x0i, x1r, x1i, w4r0, w4i0);
            butterflyEight (x2r, x2i, x3r, x3i, w4r0, w4i0);
        }

        transposeEight (x0r, x1r, x2r, x3r);
        transposeEight (x0i, x1i, x2i, x3i);

        const v8f y0r = x0r + x2r, y0i = x0i + x2i, y1r = x1r + x3r, y1i = x1i + x3i;
        const v8f y2r = x0r - x2r, y2i = x0i - x2i, y3r = x1i - x3i, y3i = x3r - x1r;

        v8f z0r = y0r + y1r, z0i = y0i + y1i, z1r = y0r - y1r, z1i = y0i - y1i;
        v8f z2r = y2r + y3r, z2i = y2i + y3i, z3r = y2r - y3r, z3i = y2i - y3i;
        transposeEight (z0r, z1r, z2r, z3r);
        transposeEight (z0i, z1i, z2i, z3i);

        split (rb, rb + 16, z0r);
        split (rb + 4, rb + 20, z1r);
        split (rb + 8, rb + 24, z2r);
        split (rb + 12, rb + 28, z3r);
        split (ib, ib + 16, z0i);
        split (ib + 4, ib + 20, z1i);
        split (ib + 8, ib + 24, z2i);
        split (ib + 12, ib + 28, z3i);
    }
}

ORVANE_WIDE_TARGET int RealFft::windowFirstStageWide (const float* input, const float* window, int count) noexcept
{
    const int q = half / 2;
    float* r = re.data();
    float* i = im.data();
    const float* wr = stageRe.data();
    const float* wi = stageIm.data();

    for (int n = 0; n < count; n += 8)
    {
        const v8f a = load8 (input + 2 * n) * load8 (window + 2 * n);
        const v8f b = load8 (input + 2 * n + 8) * load8 (window + 2 * n + 8);
        const v8f xr = __builtin_shufflevector (a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        const v8f xi = __builtin_shufflevector (a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        const v8f tr = load8 (wr + n), ti = load8 (wi + n);
        store8 (r + n, xr);
        store8 (i + n, xi);
        store8 (r + q + n, xr * tr - xi * ti);
        store8 (i + q + n, xr * ti + xi * tr);
    }

    return count;
}
#else
void RealFft::transformHalfWide (int firstSpan) noexcept
{
    transformHalf (firstSpan);
}

int RealFft::windowFirstStageWide (const float*, const float*, int) noexcept { return 0; }
#endif

template <typename Emit>
void RealFft::separate (Emit&& emit) const noexcept
{
    // X[k] = E + w^k O with E = (Z[k] + conj Z[h - k]) / 2 and O = -i (Z[k] - conj Z[h - k]) / 2,
    // h = N / 2 and w = exp (-2 pi i / N); Z[h] is Z[0].
    const float* r = re.data();
    const float* i = im.data();

    for (int k = 0; k <= half; ++k)
    {
        const int a = reversed[(size_t) (k == half ? 0 : k)];
        const int m = reversed[(size_t) (k == 0 ? 0 : half - k)];
        const float evenRe = 0.5f * (r[a] + r[m]), evenIm = 0.5f * (i[a] - i[m]);
        const float oddRe = 0.5f * (i[a] + i[m]), oddIm = -0.5f * (r[a] - r[m]);
        const float wRe = splitRe[(size_t) k], wIm = splitIm[(size_t) k];
        emit (k, evenRe + wRe * oddRe - wIm * oddIm, evenIm + wRe * oddIm + wIm * oddRe);
    }
}

namespace
{
// RealFft::separatePower on the bit-reversed result r / i with the split twiddles wr / wi in
// the same order; `out` is room for the power spectrum in that order.
template <bool eightLanes>
__attribute__ ((always_inline)) inline void separatePowerLanes (const float* r, const float* i, const float* wr, const float* wi,
                                                                float* out, const int* reversed, int half, float* power) noexcept
{
    // Position p of the bit-reversed result holds Z[k], k = reverse (p). For p in a block
    // [s, 2s), s a power of two, the partner Z[h - k] sits at 3s - 1 - p: one pass over the
    // first half of each block, read forwards, with its partners read backwards, gives
    // X[k] = E + w^k O and X[h - k] = conj (E - w^k O) from the same E and O (see separate()),
    // each with the operations, in the order, that separate() would use for it.
    // Bins 0 and N / 2, both real, from Z[0].
    const float dc = r[0] + i[0], nyquist = r[0] - i[0];
    out[0] = dc * dc;
    power[half] = nyquist * nyquist;

    auto pairAt = [&] (int a, int m)
    {
        const float evenRe = 0.5f * (r[a] + r[m]), evenIm = 0.5f * (i[a] - i[m]);
        const float oddRe = 0.5f * (i[a] + i[m]), oddIm = -0.5f * (r[a] - r[m]);
        const float u = wr[a] * oddRe, v = wi[a] * oddIm, c = wr[a] * oddIm, d = wi[a] * oddRe;
        const float yr = (evenRe - u) + v, yi = (c - evenIm) + d;
        out[m] = yr * yr + yi * yi; // first, as m may be a (bin N / 4 is its own partner)
        const float xr = (evenRe + u) - v, xi = (evenIm + c) + d;
        out[a] = xr * xr + xi * xi;
    };

    for (int s = 1; s < half; s *= 2)
    {
        const int mirror = 3 * s - 1;
        const int end = s == 1 ? 2 : s + s / 2; // position 1 (bin N / 4) pairs with itself
        int p = s;

#if defined(ORVANE_FFT_EIGHT_LANES)
        if constexpr (eightLanes)
        {
            for (; s >= 16 && p < end; p += 8)
            {
                // Copied in and out rather than through functions, which would pass eight-lane
                // vectors by value outside the eight-lane build of this function.
                const int m = mirror - p - 7; // the partners of p + 7 down to p
                v8f ar, ai, mr, mi, twr, twi;
                std::memcpy (&ar, r + p, sizeof (ar));
                std::memcpy (&ai, i + p, sizeof (ai));
                std::memcpy (&mr, r + m, sizeof (mr));
                std::memcpy (&mi, i + m, sizeof (mi));
                std::memcpy (&twr, wr + p, sizeof (twr));
                std::memcpy (&twi, wi + p, sizeof (twi));
                mr = __builtin_shufflevector (mr, mr, 7, 6, 5, 4, 3, 2, 1, 0);
                mi = __builtin_shufflevector (mi, mi, 7, 6, 5, 4, 3, 2, 1, 0);
                const v8f evenRe = 0.5f * (ar + mr), evenIm = 0.5f * (ai - mi);
                const v8f oddRe = 0.5f * (ai + mi), oddIm = -0.5f * (ar - mr);
                const v8f u = twr * oddRe, v = twi * oddIm, c = twr * oddIm, d = twi * oddRe;
                const v8f xr = (evenRe + u) - v, xi = (evenIm + c) + d;
                const v8f yr = (evenRe - u) + v, yi = (c - evenIm) + d;
                const v8f x = xr * xr + xi * xi;
                v8f y = yr * yr + yi * yi;
                y = __builtin_shufflevector (y, y, 7, 6, 5, 4, 3, 2, 1, 0);
                std::memcpy (out + p, &x, sizeof (x));
                std::memcpy (out + m, &y, sizeof (y));
            }
        }
#endif

#if ORVANE_FLOAT_LANES
        for (; s >= 8 && p < end; p += 4)
        {
            const int m = mirror - p - 3; // the partners of p + 3 down to p
            const v4f ar = load4 (r + p), ai = load4 (i + p);
            const v4f mr = __builtin_shufflevector (load4 (r + m), load4 (r + m), 3, 2, 1, 0);
            const v4f mi = __builtin_shufflevector (load4 (i + m), load4 (i + m), 3, 2, 1, 0);
            const v4f evenRe = 0.5f * (ar + mr), evenIm = 0.5f * (ai - mi);
            const v4f oddRe = 0.5f * (ai + mi), oddIm = -0.5f * (ar - mr);
            const v4f twr = load4 (wr + p), twi = load4 (wi + p);
            const v4f u = twr * oddRe, v = twi * oddIm, c = twr * oddIm, d = twi * oddRe;
            const v4f xr = (evenRe + u) - v, xi = (evenIm + c) + d;
            const v4f yr = (evenRe - u) + v, yi = (c - evenIm) + d;
            const v4f y = yr * yr + yi * yi;
            store4 (out + p, xr * xr + xi * xi);
            store4 (out + m, __builtin_shufflevector (y, y, 3, 2, 1, 0));
        }
#endif

        for (; p < end; ++p)
            pairAt (p, mirror - p);
    }

    // Into frequency order, gathering (bit reversal is its own inverse) so the stores run in order.
    for (int k = 0; k < half; ++k)
        power[k] = out[reversed[k]];
}
} // namespace

void RealFft::separatePower (float* power) noexcept
{
#if defined(ORVANE_FFT_EIGHT_LANES)
    if (half >= 32 && wide_lanes::enabled())
    {
        separatePowerWide (power);
        return;
    }
#endif

    separatePowerLanes<false> (re.data(), im.data(), pairRe.data(), pairIm.data(), reversedPower.data(), reversed.data(), half, power);
}

#if defined(ORVANE_FFT_EIGHT_LANES)
ORVANE_WIDE_TARGET void RealFft::separatePowerWide (float* power) noexcept
{
    separatePowerLanes<true> (re.data(), im.data(), pairRe.data(), pairIm.data(), reversedPower.data(), reversed.data(), half, power);
}
#else
void RealFft::separatePowerWide (float* power) noexcept
{
    separatePowerLanes<false> (re.data(), im.data(), pairRe.data(), pairIm.data(), reversedPower.data(), reversed.data(), half, power);
}
#endif

void RealFft::forward (const float* input, float* bins) noexcept
{
    for (int n = 0; n < half; ++n)
    {
        re[(size_t) n] = input[2 * n];
        im[(size_t) n] = input[2 * n + 1];
    }

    transformHalf();
    separate ([bins] (int k, float xr, float xi)
    {
        bins[2 * k] = xr;
        bins[2 * k + 1] = xi;
    });
}

void RealFft::forwardPower (const float* input, float* power) noexcept
{
    for (int n = 0; n < half; ++n)
    {
        re[(size_t) n] = input[2 * n];
        im[(size_t) n] = input[2 * n + 1];
    }

    transformHalf();
    separatePower (power);
}

void RealFft::forwardPowerWindowed (const float* input, const float* window, int length, float* power) noexcept
{
    length = std::clamp (length, 0, size);
    float* r = re.data();
    float* i = im.data();

    if (length != half || half < 8)
    {
        for (int n = 0; n < half; ++n)
        {
            r[n] = 2 * n < length ? input[2 * n] * window[2 * n] : 0.0f;
            i[n] = 2 * n + 1 < length ? input[2 * n + 1] * window[2 * n + 1] : 0.0f;
        }

        transformHalf();
        separatePower (power);
        return;
    }

    // The second half of the complex sequence is zero, so the first stage's butterflies
    // reduce to a copy and a rotation: done while windowing.
    const int q = half / 2;
    const float* wr = stageRe.data();
    const float* wi = stageIm.data();
    int n = 0;

#if defined(ORVANE_FFT_EIGHT_LANES)
    if (half >= 32 && wide_lanes::enabled())
        n = windowFirstStageWide (input, window, q & ~7);
#endif

#if ORVANE_FLOAT_LANES
    for (; n + 4 <= q; n += 4)
    {
        const v4f a = load4 (input + 2 * n) * load4 (window + 2 * n);
        const v4f b = load4 (input + 2 * n + 4) * load4 (window + 2 * n + 4);
        const v4f xr = __builtin_shufflevector (a, b, 0, 2, 4, 6), xi = __builtin_shufflevector (a, b, 1, 3, 5, 7);
        const v4f tr = load4 (wr + n), ti = load4 (wi + n);
        store4 (r + n, xr);
        store4 (i + n, xi);
        store4 (r + q + n, xr * tr - xi * ti);
        store4 (i + q + n, xr * ti + xi * tr);
    }
#endif

    for (; n < q; ++n)
    {
        const float xr = input[2 * n] * window[2 * n], xi = input[2 * n + 1] * window[2 * n + 1];
        r[n] = xr;
        i[n] = xi;
        r[q + n] = xr * wr[n] - xi * wi[n];
        i[q + n] = xr * wi[n] + xi * wr[n];
    }

    transformHalf (q / 2);
    separatePower (power);
}

void RealFft::inverse (const float* bins, float* output) noexcept
{
    // Z[k] = E + i O with E = (X[k] + conj X[h - k]) / 2 and O = (X[k] - conj X[h - k]) conj (w^k) / 2;
    // the inverse of Z is the conjugate of the forward transform of its conjugate.
    for (int k = 0; k < half; ++k)
    {
        const float xr = bins[2 * k], xi = k == 0 ? 0.0f : bins[2 * k + 1];
        const float mr = bins[2 * (half - k)], mi = k == 0 ? 0.0f : -bins[2 * (half - k) + 1];
        const float evenRe = 0.5f * (xr + mr), evenIm = 0.5f * (xi + mi);
        const float dr = 0.5f * (xr - mr), di = 0.5f * (xi - mi);
        const float wRe = splitRe[(size_t) k], wIm = -splitIm[(size_t) k];
        const float oddRe = dr * wRe - di * wIm, oddIm = dr * wIm + di * wRe;
        re[(size_t) k] = evenRe - oddIm;
        im[(size_t) k] = -(evenIm + oddRe);
    }

    transformHalf();
    const float scale = 1.0f / (float) half;

    for (int n = 0; n < half; ++n)
    {
        const int p = reversed[(size_t) n];
        output[2 * n] = re[(size_t) p] * scale;
        output[2 * n + 1] = -im[(size_t) p] * scale;
    }
}
