#include "AudioThreadRole.h"

#include <juce_events/juce_events.h>

#include <sched.h>

namespace
{
// What this thread has done, for every instance in the process: a host may process one instance
// on any of its audio threads from one cycle to the next.
thread_local bool processedSamples = false, madeProcessCalls = false;

bool isRealtimeScheduled() noexcept
{
    // Read from the kernel each time: a host (or rtkit, for it) may raise a thread to real time
    // after it started, from another process, where the C library's cached policy would not see it.
    const int policy = sched_getscheduler (0) & ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR
       #ifdef SCHED_DEADLINE
        || policy == SCHED_DEADLINE
       #endif
        ;
}
} // namespace

void AudioThreadRole::processCallStarting (int numSamples) noexcept
{
    madeProcessCalls = true;

    if (numSamples > 0)
        processedSamples = true;
}

bool AudioThreadRole::isMessageThread() noexcept
{
    // JUCE reads its message thread's ID under a lock; it changes only when the host's run loop
    // takes over, so reading the word as it stands is enough and keeps this lock-free.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

bool AudioThreadRole::isOffMessageThread() noexcept
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! isMessageThread();
}

bool AudioThreadRole::isAudioThread() noexcept
{
    // The cheapest test first: the message thread (where most requests come from) makes no
    // system call.
    return ! isMessageThread() && (processedSamples || isRealtimeScheduled());
}

bool AudioThreadRole::runsProcessCalls() noexcept
{
    return madeProcessCalls || isAudioThread();
}
