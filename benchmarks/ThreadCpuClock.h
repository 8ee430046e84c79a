#pragma once

#include <ctime>

// This thread's own CPU time in seconds: unlike the wall clock, it leaves out the time other
// processes held the core.
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
