/*
 * Keeps the counters the interposers feed and the tests read: ScopedCallback raises a per-thread
 * depth that marks the audio thread, so calls made inside it are counted as allocations, locks and
 * waits, and the first backtraces are kept in a shared table. noteLocked and noteUnlocked follow
 * the one watched mutex on other threads, timing each hold and counting heap calls and file opens
 * made inside it. The per-thread recording flag keeps the watch's own work out of its counts. A
 * test calls reset, runs the action, then reads the figures.
 */
#include "AudioThreadWatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <execinfo.h>

namespace AudioThreadWatch
{
namespace
{
constexpr int maxRecorded = 16;
constexpr int maxFrames = 24;

enum class Event { allocation, contendedLock, heapCallWhileHeld, fileOpenWhileHeld };

struct Recorded
{
    void* frames[maxFrames];
    int depth;
    Event event;
};

thread_local int callbackDepth = 0;
thread_local bool recording = false; // guards against recording our own work

std::atomic<std::uint64_t> allocations { 0 }, contended { 0 }, locks { 0 };
Recorded recorded[maxRecorded];
std::atomic<int> numRecorded { 0 };

std::atomic<const void*> watchedMutex { nullptr };
thread_local int watchedDepth = 0;
thread_local std::chrono::steady_clock::time_point watchedSince;
std::atomic<std::int64_t> longestHoldNanos { 0 };
std::atomic<std::uint64_t> heldHeapCalls { 0 }, heldFileOpens { 0 };

void capture (Event event) noexcept
{
    // The slot is reserved before it is filled, and the counter keeps rising past the table's
    // size: with 20 events, slots 0 to 15 hold backtraces, numRecorded reads 20, and printRecorded
    // clamps it to 16.
    const int slot = numRecorded.fetch_add (1);

    if (slot >= maxRecorded)
        return;

    recorded[slot].depth = backtrace (recorded[slot].frames, maxFrames);
    recorded[slot].event = event;
}

std::atomic<bool> interposersLinked { false };
} // namespace

ScopedCallback::ScopedCallback() { ++callbackDepth; }
ScopedCallback::~ScopedCallback() { --callbackDepth; }

bool isActive() { return interposersLinked.load(); }

void reset()
{
    allocations = 0;
    contended = 0;
    locks = 0;
    numRecorded = 0;
    longestHoldNanos = 0;
    heldHeapCalls = 0;
    heldFileOpens = 0;
}

Counts counts() { return { allocations.load(), contended.load(), locks.load() }; }

bool isInCallback() noexcept
{
    // Only the interposers call this, so the first interposed call makes isActive true. In builds
    // without them it stays false.
    interposersLinked.store (true, std::memory_order_relaxed);
    // While recording is set, calls made by capture or printing on this thread are not counted
    // again.
    return callbackDepth > 0 && ! recording;
}

void recordAllocation (std::size_t) noexcept
{
    recording = true;
    allocations.fetch_add (1);
    capture (Event::allocation);
    recording = false;
}

void recordContendedLock() noexcept
{
    recording = true;
    contended.fetch_add (1);
    capture (Event::contendedLock);
    recording = false;
}

void recordLock() noexcept
{
    locks.fetch_add (1);
}

void printRecorded (const char* heading)
{
    const int n = std::min (numRecorded.load(), maxRecorded);
    // Anything fprintf or backtrace_symbols_fd does on the heap is not counted as a new event.
    recording = true;

    for (int i = 0; i < n; ++i)
    {
        static const char* const what[] = { "allocation on the audio thread", "contended lock on the audio thread",
                                            "heap call while holding the watched lock",
                                            "file opened while holding the watched lock" };
        std::fprintf (stderr, "%s: %s #%d\n", heading, what[(int) recorded[i].event], i + 1);
        backtrace_symbols_fd (recorded[i].frames, recorded[i].depth, 2);
    }

    recording = false;
}

void watchMutex (const void* mutex) noexcept { watchedMutex = mutex; }

double longestHoldSeconds() noexcept { return (double) longestHoldNanos.load() * 1.0e-9; }

std::uint64_t heapCallsWhileHeld() noexcept { return heldHeapCalls.load(); }

std::uint64_t fileOpensWhileHeld() noexcept { return heldFileOpens.load(); }

// Counts an event of this thread while it holds the watched mutex.
static void countWhileHeld (std::atomic<std::uint64_t>& count, Event event) noexcept
{
    // watchedDepth rises only on threads outside the callback that hold the watched mutex.
    if (watchedDepth > 0 && ! recording)
    {
        recording = true;
        count.fetch_add (1, std::memory_order_relaxed);
        capture (event);
        recording = false;
    }
}

void noteHeapCallOutsideCallback() noexcept { countWhileHeld (heldHeapCalls, Event::heapCallWhileHeld); }

void noteFileOpen() noexcept { countWhileHeld (heldFileOpens, Event::fileOpenWhileHeld); }

void noteLocked (const void* mutex) noexcept
{
    // Holds on the audio thread are left to the callback counts. A nested hold of the same mutex
    // raises the depth, and the timing starts at the outermost hold.
    if (mutex == nullptr || mutex != watchedMutex.load (std::memory_order_relaxed) || callbackDepth > 0)
        return;

    if (watchedDepth++ == 0)
        watchedSince = std::chrono::steady_clock::now();
}

void noteUnlocked (const void* mutex) noexcept
{
    // A zero depth means the lock was taken before it was watched or inside the callback, so there
    // is no start time to measure from.
    if (mutex == nullptr || mutex != watchedMutex.load (std::memory_order_relaxed) || callbackDepth > 0
        || watchedDepth == 0)
        return;

    if (--watchedDepth == 0)
    {
        const auto held = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - watchedSince).count();
        auto previous = longestHoldNanos.load();

        // On failure, compare_exchange_weak reloads previous. The loop ends once this hold is no
        // longer the longest, so concurrent holders keep the maximum.
        while (held > previous && ! longestHoldNanos.compare_exchange_weak (previous, held)) {}
    }
}
} // namespace AudioThreadWatch
