/*
 * Keeps one process-wide count of workers and one of processors, both guarded by a single mutex.
 * Workers change their count through begin() and end(), and end() wakes any waiter. When the last
 * ProcessorScope is destroyed while workers still run, it blocks in waitForAll() for up to
 * unloadWaitMs.
 */
#include "BackgroundWorkers.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orv
{
namespace
{
struct Counts
{
    std::mutex lock;
    std::condition_variable changed;
    int workers = 0;
    int processors = 0;
};

Counts& counts()
{
    // A function-local static, so every instance in the process shares one set of counts, built on
    // first use.
    static Counts c;
    return c;
}
} // namespace

void BackgroundWorkers::begin()
{
    auto& c = counts();
    const std::lock_guard<std::mutex> hold (c.lock);
    ++c.workers;
}

void BackgroundWorkers::end()
{
    auto& c = counts();
    {
        const std::lock_guard<std::mutex> hold (c.lock);
        --c.workers;
    }
    // The notification comes after the lock is released, so a woken waiter can take the lock at
    // once.
    c.changed.notify_all();
}

int BackgroundWorkers::running()
{
    auto& c = counts();
    const std::lock_guard<std::mutex> hold (c.lock);
    return c.workers;
}

bool BackgroundWorkers::waitForAll (int timeoutMs)
{
    auto& c = counts();
    std::unique_lock<std::mutex> hold (c.lock);
    // The predicate guards against spurious wakeups; the return value is the predicate's result,
    // true once no worker is counted.
    return c.changed.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&c] { return c.workers <= 0; });
}

BackgroundWorkers::ProcessorScope::ProcessorScope()
{
    auto& c = counts();
    const std::lock_guard<std::mutex> hold (c.lock);
    ++c.processors;
}

BackgroundWorkers::ProcessorScope::~ProcessorScope()
{
    auto& c = counts();
    bool last = false, hadWorkers = false;
    {
        const std::lock_guard<std::mutex> hold (c.lock);
        // Both counts are read under one lock, so the decision reflects a single moment.
        last = --c.processors == 0;
        hadWorkers = c.workers > 0;
    }

    // Only the last processor waits, and only when some worker was running as it went.
    if (! last || ! hadWorkers)
        return;

    waitForAll (unloadWaitMs);

    // A worker's end() is followed by the few instructions that end its thread: give them a
    // moment before the host may unmap the code.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
}
} // namespace orv
