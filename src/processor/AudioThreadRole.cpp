#include "AudioThreadRole.h"

#include <juce_events/juce_events.h>

#include <sched.h>

namespace
{
// What this thread has done, for every instance in the process: a host may process one instance
// on any of its audio threads from one cycle to the next. And whether it is the message thread, as
// JUCE's own test last found on it (none made: it is not). Kept per thread: a thread's ID may be
// another's that has ended.
thread_local bool processedSamples = false, madeProcessCalls = false, messageThreadHere = false;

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
    // JUCE's own test, under its lock: the host's run loop writes the message thread's ID on
    // every pass while it drives JUCE's messages, so the word is never read bare.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    messageThreadHere = messages != nullptr && messages->isThisTheMessageThread();
    return messageThreadHere;
}

void AudioThreadRole::noteThread() noexcept
{
    isMessageThread();
}

bool AudioThreadRole::isOffMessageThread() noexcept
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! isMessageThread();
}

bool AudioThreadRole::isAudioThread() noexcept
{
    // Neither JUCE's own message thread nor a host's UI thread runs in real time. Otherwise only
    // a thread that has processed samples counts, unless it is the message thread as last found
    // (a host that renders on its UI thread, or a test). No lock either way.
    if (isRealtimeScheduled())
        return true;

    return processedSamples && ! messageThreadHere;
}

bool AudioThreadRole::runsProcessCalls() noexcept
{
    return madeProcessCalls || isAudioThread();
}
