#pragma once

// Eight float lanes (AVX2) for the voices' hottest loops, chosen at run time: the build's
// baseline stays SSE2, and a loop takes its wide path only where the CPU has AVX2. A wide
// path does the same operations on each lane in the same order as its four-lane twin (no
// fused multiply-add), so both give the same output to the bit.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define ORVANE_WIDE_LANES 1
 #define ORVANE_WIDE_TARGET __attribute__ ((target ("avx2")))
#else
 #define ORVANE_WIDE_LANES 0
 #define ORVANE_WIDE_TARGET
#endif

namespace wide_lanes
{
// True where the CPU has AVX2 and the wide paths are allowed.
bool enabled() noexcept;
// Tests turn the wide paths off to hold them against the four-lane ones.
void setAllowed (bool allowed) noexcept;
} // namespace wide_lanes
