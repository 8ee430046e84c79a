#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

// Work that has to run under the callback lock, made by whichever thread gets there first: the
// thread that asks for it, as soon as it can take the lock, or a block that holds the lock and
// serves it meanwhile.
//
// A thread that needs the callback lock while it holds a lock a load needs (the load lock, the
// chain lock) never waits for the callback lock itself: a block that holds it may be waiting for
// that load (an offline block plays what was asked from its first block). The work is posted,
// and the poster tries the lock, sleeping a millisecond between tries, until either it took the
// lock and made the work or a serving block made it. A block that waits serves what is posted,
// so neither ever waits for the other.
//
// Posting neither allocates nor copies the work: the poster's stack holds it until it is made.
class SwapHandOver
{
public:
    explicit SwapHandOver (const juce::CriticalSection& callbackLock) : lock (callbackLock) {}

    // Runs `work` under the callback lock, once, before returning: on this thread or on a block's
    // that serves it. Work made by a block runs with the thread marks the poster had when it was
    // posted (see LoadChange).
    template <typename Work>
    void run (Work&& work)
    {
        Item item (&work, [] (void* w) { (*static_cast<std::remove_reference_t<Work>*> (w))(); });
        runItem (item);
    }

    // On a thread that holds the callback lock (a block): makes the work posted so far. Cheap when
    // nothing is posted. Returns whether it made any.
    bool serve();

    // Whether work is posted now. Lock-free.
    bool hasPosted() const noexcept { return posted.load() > 0; }

    // Sleeps until work is posted or `changed()` is called, at most `ms` milliseconds.
    void waitForWork (int ms);

    // Wakes a thread in waitForWork (a load it waits for has moved on).
    void changed();

private:
    struct Item
    {
        Item (void* w, void (*c) (void*)) noexcept : work (w), call (c) {}

        void* work;
        void (*call) (void*);
        bool asLoad = false;
        bool taken = false, done = false; // under itemsLock
        Item* next = nullptr;
    };

    void runItem (Item& item);
    void unlink (Item& item); // under itemsLock

    const juce::CriticalSection& lock;

    std::mutex itemsLock;
    std::condition_variable itemsChanged;
    Item* first = nullptr;
    std::atomic<int> posted { 0 };
    unsigned wakeUps = 0; // under itemsLock

    JUCE_DECLARE_NON_COPYABLE (SwapHandOver)
};
