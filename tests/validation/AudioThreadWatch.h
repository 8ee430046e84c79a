#pragma once

#include <cstddef>
#include <cstdint>

// Watches what the audio thread does while it is inside the audio callback: every heap
// allocation and every lock it had to wait for. The validation executable replaces the
// C library's allocation functions, pthread_mutex_lock and the file opens to feed it (see
// AudioThreadInterposers.cpp); other test programs never link those.
namespace AudioThreadWatch
{
    // Marks the calling thread as the audio thread for the scope's lifetime.
    struct ScopedCallback
    {
        ScopedCallback();
        ~ScopedCallback();
    };

    struct Counts
    {
        std::uint64_t allocations = 0;
        std::uint64_t contendedLocks = 0;
        std::uint64_t locks = 0; // every mutex taken, waited for or not
    };

    bool isActive();        // false when the interposers are not linked (sanitizer builds)
    void reset();
    Counts counts();

    // Prints the backtraces of the first recorded events to stderr (symbol names only).
    void printRecorded (const char* heading);

    // For the interposers.
    bool isInCallback() noexcept;
    void recordAllocation (std::size_t bytes) noexcept;
    void noteHeapCallOutsideCallback() noexcept;
    void recordContendedLock() noexcept;
    void recordLock() noexcept;

    // What threads other than the audio thread do while they hold a given mutex: the longest
    // single hold since reset, in seconds, how many heap allocations and releases they made
    // inside it, and how many files they opened inside it.
    void watchMutex (const void* mutex) noexcept;
    double longestHoldSeconds() noexcept;
    std::uint64_t heapCallsWhileHeld() noexcept;
    std::uint64_t fileOpensWhileHeld() noexcept;
    void noteLocked (const void* mutex) noexcept;
    void noteUnlocked (const void* mutex) noexcept;
    void noteFileOpen() noexcept;
}
