#pragma once

#include "FloatLanes.h"
#include "WideLanes.h"

// Eight lanes for the AVX2 twins of the four-lane loops: only functions built with
// ORVANE_WIDE_TARGET, and reached where wide_lanes::enabled(), may use them.
#if ORVANE_FLOAT_LANES && ORVANE_WIDE_LANES
typedef float v8f __attribute__ ((vector_size (32)));
typedef int v8i __attribute__ ((vector_size (32)));
typedef double v4d __attribute__ ((vector_size (32)));

ORVANE_WIDE_TARGET inline v8f load8 (const float* p) noexcept
{
    v8f v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

ORVANE_WIDE_TARGET inline void store8 (float* p, v8f v) noexcept { std::memcpy (p, &v, sizeof (v)); }

// Four floats from `low` and four from `high` as one vector.
ORVANE_WIDE_TARGET inline v8f join (const float* low, const float* high) noexcept
{
    return __builtin_shufflevector (load4 (low), load4 (high), 0, 1, 2, 3, 4, 5, 6, 7);
}

// catmullRom4 on eight lanes, the same operations in the same order.
ORVANE_WIDE_TARGET inline v8f catmullRom8 (v8f t, v8f y0, v8f y1, v8f y2, v8f y3) noexcept
{
    return y1 + t * ((y2 - y0) * 0.5f
                     + t * ((2.0f * y2 + y0 - (5.0f * y1 + y3) * 0.5f)
                            + t * ((3.0f * (y1 - y2) - y0 + y3) * 0.5f)));
}
#endif
