#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A host's UI thread: it runs the tasks handed to it, one after another, until it goes. A host
// that keeps its model on that thread hands it every call a plug-in makes from elsewhere and
// waits until the call ran there.
class HostUiThread
{
public:
    HostUiThread() : thread ([this] { serve(); }) {}

    // Runs what was handed before, then ends.
    ~HostUiThread()
    {
        post (nullptr);
        thread.join();
    }

    bool isThisThread() const { return std::this_thread::get_id() == thread.get_id(); }
    std::thread::id threadId() const { return thread.get_id(); }

    // Hands a task over and returns at once.
    void post (std::function<void()> task)
    {
        const std::lock_guard<std::mutex> hold (lock);
        tasks.push_back (std::move (task));
        changed.notify_all();
    }

    // Hands a task over and returns once it ran (for as long as that takes); on this thread it
    // runs at once.
    void runAndWait (const std::function<void()>& task)
    {
        if (isThisThread())
        {
            task();
            return;
        }

        bool ran = false;
        post ([&]
        {
            task();
            const std::lock_guard<std::mutex> hold (lock);
            ran = true;
            changed.notify_all();
        });

        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [&] { return ran; });
    }

private:
    void serve()
    {
        for (;;)
        {
            std::function<void()> task;

            {
                std::unique_lock<std::mutex> hold (lock);
                changed.wait (hold, [this] { return ! tasks.empty(); });
                task = std::move (tasks.front());
                tasks.pop_front();
            }

            if (! task)
                return;

            task();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    std::thread thread; // last: it starts serving once the rest is made
};
