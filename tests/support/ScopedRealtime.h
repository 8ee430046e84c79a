#pragma once

#include <pthread.h>
#include <sched.h>

// Makes the calling thread real time (SCHED_FIFO, lowest priority) for a scope, as a host makes
// its audio threads, when the machine allows it; `granted` says whether it did.
struct ScopedRealtime
{
    ScopedRealtime()
    {
        pthread_getschedparam (pthread_self(), &policyBefore, &before);
        sched_param realtime {};
        realtime.sched_priority = sched_get_priority_min (SCHED_FIFO);
        granted = pthread_setschedparam (pthread_self(), SCHED_FIFO, &realtime) == 0;
    }

    ~ScopedRealtime()
    {
        if (granted)
            pthread_setschedparam (pthread_self(), policyBefore, &before);
    }

    ScopedRealtime (const ScopedRealtime&) = delete;
    ScopedRealtime& operator= (const ScopedRealtime&) = delete;

    int policyBefore = SCHED_OTHER;
    sched_param before {};
    bool granted = false;
};
