#include "WideLanes.h"

#include <atomic>

namespace
{
std::atomic<bool> allowedFlag { true };

bool cpuHasAvx2() noexcept
{
#if ORVANE_WIDE_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

// Worked out at load time, so that no audio thread waits on a first use.
const bool cpuAvx2 = cpuHasAvx2();
} // namespace

namespace wide_lanes
{
bool enabled() noexcept
{
    return cpuAvx2 && allowedFlag.load (std::memory_order_relaxed);
}

void setAllowed (bool allowed) noexcept { allowedFlag.store (allowed, std::memory_order_relaxed); }
} // namespace wide_lanes
