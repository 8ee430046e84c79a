/*
 * Runs work under the callback lock on whichever thread first can: the caller, or a thread already
 * holding the lock that calls serve. A caller that cannot take the lock links a stack-held Item
 * into a list guarded by itemsLock. It then alternates between trying the lock and waiting a
 * millisecond until it runs the item itself or a server sets done. taken, set under itemsLock,
 * decides which side runs it, so each item runs once.
 */
#include "SwapHandOver.h"

#include "engine/LoadChange.h"

#include <chrono>
#include <optional>

void SwapHandOver::runItem (Item& item)
{
    // The lock free (or held by this thread already): made here at once.
    if (lock.tryEnter())
    {
        item.call (item.work);
        lock.exit();
        return;
    }

    // Read on the posting thread, so a server can run the work inside a LoadChange as this thread
    // would.
    item.asLoad = LoadChange::isActiveOnThisThread();
    {
        const std::lock_guard<std::mutex> hold (itemsLock);
        item.next = first;
        first = &item;
        ++posted;
        ++wakeUps;
    }
    itemsChanged.notify_all();

    for (;;)
    {
        if (lock.tryEnter())
        {
            bool mine = false;
            {
                const std::lock_guard<std::mutex> hold (itemsLock);

                // A server may have claimed it between tries; then this thread only waits for
                // done.
                if (! item.taken)
                {
                    item.taken = true;
                    unlink (item);
                    mine = true;
                }
            }

            if (mine)
                item.call (item.work);

            lock.exit();

            if (mine)
                return;
        }

        // A block that took it makes it while holding the callback lock; it says when it is done.
        std::unique_lock<std::mutex> hold (itemsLock);

        if (itemsChanged.wait_for (hold, std::chrono::milliseconds (1), [&item] { return item.done; }))
            return;
    }
}

void SwapHandOver::unlink (Item& item)
{
    for (auto** link = &first; *link != nullptr; link = &(*link)->next)
        if (*link == &item)
        {
            *link = item.next;
            --posted;
            return;
        }
}

bool SwapHandOver::serve()
{
    bool made = false;

    // posted is read without itemsLock as the cheap check; the list itself is re-read under the
    // lock.
    while (posted.load() > 0)
    {
        Item* item = nullptr;
        {
            const std::lock_guard<std::mutex> hold (itemsLock);

            if ((item = first) == nullptr)
                break;

            item->taken = true;
            unlink (*item);
        }

        {
            std::optional<LoadChange> asLoad;

            if (item->asLoad)
                asLoad.emplace();

            item->call (item->work);
        }

        {
            // The poster may return, and its item go, as soon as this is set.
            const std::lock_guard<std::mutex> hold (itemsLock);
            item->done = true;
        }
        itemsChanged.notify_all();
        made = true;
    }

    return made;
}

void SwapHandOver::waitForWork (int ms)
{
    std::unique_lock<std::mutex> hold (itemsLock);
    const auto seen = wakeUps;
    itemsChanged.wait_for (hold, std::chrono::milliseconds (ms), [this, seen] { return first != nullptr || wakeUps != seen; });
}

void SwapHandOver::changed()
{
    {
        const std::lock_guard<std::mutex> hold (itemsLock);
        ++wakeUps;
    }
    itemsChanged.notify_all();
}
