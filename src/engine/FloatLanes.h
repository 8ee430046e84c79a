#pragma once

#include <cstring>

// Four float (or int) lanes for the few per-sample loops that read tables at computed
// positions: GCC and Clang vector extensions, which become SSE2 on x86-64 and NEON on ARM.
// Other compilers take the plain loops that stand beside every use.
#if defined(__GNUC__)
 #define ORVANE_FLOAT_LANES 1

typedef float v4f __attribute__ ((vector_size (16)));
typedef float v2f __attribute__ ((vector_size (8)));
typedef int v4i __attribute__ ((vector_size (16)));
typedef double v2d __attribute__ ((vector_size (16)));
typedef int v2i __attribute__ ((vector_size (8)));

inline v4f load4 (const float* p) noexcept
{
    v4f v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, v4f v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline v2f load2 (const float* p) noexcept
{
    v2f v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// DspMath's catmullRom, lane by lane, with the same operations in the same order.
inline v4f catmullRom4 (v4f t, v4f y0, v4f y1, v4f y2, v4f y3) noexcept
{
    return y1 + t * ((y2 - y0) * 0.5f
                     + t * ((2.0f * y2 + y0 - (5.0f * y1 + y3) * 0.5f)
                            + t * ((3.0f * (y1 - y2) - y0 + y3) * 0.5f)));
}

// Four vectors as the rows of a 4 x 4 matrix, transposed in place.
inline void transpose4 (v4f& a, v4f& b, v4f& c, v4f& d) noexcept
{
    const v4f ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const v4f cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
}

#else
 #define ORVANE_FLOAT_LANES 0
#endif
