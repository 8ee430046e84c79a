/*
 * Each thread records once, on its first process call, whether it is the message thread, so later
 * checks only read a thread-local value.
 */
#include "ProcessingThread.h"

#include <juce_events/juce_events.h>

namespace
{
enum class Role { unknown, processing, messageThread };

thread_local Role role = Role::unknown;
} // namespace

void ProcessingThread::markCurrent() noexcept
{
    if (role == Role::unknown)
        role = juce::MessageManager::existsAndIsCurrentThread() ? Role::messageThread : Role::processing;
}

bool ProcessingThread::isCurrent() noexcept
{
    // A thread that has never been marked is still unknown, so it does not count as processing.
    return role == Role::processing;
}
